// The test encoder against byte sequences of known instructions.
#include "v60_fixture.h"

using namespace v60_test;

// The expected bytes fix the encoding of each mode. The 16-bit immediate follows its 0xf4 mode
// byte low byte first (0x1234 gives 0x34, 0x12), and the 16-bit displacement -1 of dbl_disp
// becomes 0xff, 0xff. Among the modes here, only indexed is checked for m, and fp and dec_op turn
// m into a bit of the second instruction byte.
TEST(v60_encoder, mode_bytes_match_known_encodings) {
    EXPECT_EQ(indexed(0, 2, 5, -4).bytes, (std::vector<uint8_t>{0xc2, 0x05, 0xfc}));
    EXPECT_TRUE(indexed(0, 2, 5, -4).m);
    EXPECT_EQ(reg(3).bytes, (std::vector<uint8_t>{0x63}));
    EXPECT_EQ(autoinc(3).bytes, (std::vector<uint8_t>{0x83}));
    EXPECT_EQ(immq(5).bytes, (std::vector<uint8_t>{0xe5}));
    EXPECT_EQ(imm(0x1234, 16).bytes, (std::vector<uint8_t>{0xf4, 0x34, 0x12}));
    EXPECT_EQ(indexed_7a(3, 1, 0x00123456).bytes,
              (std::vector<uint8_t>{0xc1, 0xf3, 0x56, 0x34, 0x12, 0x00}));
    EXPECT_EQ(dbl_disp(4, 2, -1, 16).bytes, (std::vector<uint8_t>{0x24, 0x02, 0x00, 0xff, 0xff}));
}

TEST(v60_encoder, formats_and_branches) {
    assembler a(0x100);
    a.op2(op::MOVW, reg(1), regind(2));     // format I, register first
    a.op2(op::MOVW, regind(2), reg(1));     // format I, register second
    a.f2(op::MOVW, autoinc(3), disp(4, 8)); // format II
    int top = a.bound_label();
    a.bcc8(cc::NE, top);
    const auto code = a.finish();
    EXPECT_EQ(code, (std::vector<uint8_t>{0x2d, 0x01, 0x62, 0x2d, 0x21, 0x62, 0x2d, 0xc0, 0x83,
                                          0x04, 0x08, 0x65, 0x00}));
}

// A read of stall_port while stall_reads is 1 yields 0 and raises cpu.m_io_stall, and the next
// read returns the port's value. The cycle count then falls from 10 to 8 over two reads at
// charge_address and one read beside it.
TEST(v60_test_bus, io_stall_and_charged_reads) {
    ram_bus bus;
    v60_device cpu(&bus);
    bus.cpu = &cpu;
    bus.io_ports[0x40] = 0x1234;
    bus.stall_port = 0x40;
    bus.stall_reads = 1;
    EXPECT_EQ(bus.io_read16(0x40), 0);
    EXPECT_EQ(cpu.m_io_stall, 1);
    cpu.m_io_stall = 0;
    EXPECT_EQ(bus.io_read16(0x40), 0x1234);
    EXPECT_EQ(cpu.m_io_stall, 0);
    EXPECT_EQ(bus.io_read8(0x41), 0); // unset ports read io_default

    bus.charge_address = 0x100;
    cpu.m_cycles = 10;
    bus.read8(0x100);
    bus.read32(0x100);
    bus.read8(0x101);
    EXPECT_EQ(cpu.m_cycles, 8);
}
