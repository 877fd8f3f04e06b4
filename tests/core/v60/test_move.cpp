// Two-operand formats and the data-movement instructions.
#include "v60_fixture.h"

using namespace v60_test;

namespace {

using v60_move = v60_fixture;

} // namespace

// Each source value is read from the low part of R1. A result narrower than a word keeps the upper
// bits of R2 (MOVB gives 0xa5a5a5f7), while word results replace all 32 bits. For example, MOVSHW
// sign-extends bit 15, so 0xffff7001 gives 0x00007001.
TEST_F(v60_move, register_destinations_keep_the_other_bits) {
    struct move_case {
        uint8_t opcode;
        uint32_t source;
        uint32_t expect;
    };
    // The source is R1 (low part used), the destination R2 holding 0xa5a5a5a5.
    const move_case cases[] = {
        {op::MOVB, 0x123456f7, 0xa5a5a5f7},   {op::MOVH, 0x1234f6f7, 0xa5a5f6f7},
        {op::MOVW, 0x1234f6f7, 0x1234f6f7},   {op::MOVSBH, 0x00000080, 0xa5a5ff80},
        {op::MOVSBH, 0x0000007f, 0xa5a5007f}, {op::MOVSBW, 0x000000fe, 0xfffffffe},
        {op::MOVSHW, 0x00008001, 0xffff8001}, {op::MOVSHW, 0xffff7001, 0x00007001},
        {op::MOVZBH, 0x000000fe, 0xa5a500fe}, {op::MOVZBW, 0x123456fe, 0x000000fe},
        {op::MOVZHW, 0x1234fffe, 0x0000fffe},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "opcode " << std::hex << int(c.opcode) << " source " << c.source);
        // Both format I orders and format II give the same result.
        for (int form = 0; form < 3; form++) {
            cpu.m_regs[1] = c.source;
            cpu.m_regs[2] = 0xa5a5a5a5;
            set_flags(1, 0, 1, 0);
            const uint32_t len = one([&](assembler& a) {
                if (form == 0)
                    a.f1_reg_first(c.opcode, 1, reg(2));
                else if (form == 1)
                    a.f1_reg_second(c.opcode, reg(1), 2);
                else
                    a.f2(c.opcode, reg(1), reg(2));
            });
            EXPECT_EQ(len, form == 2 ? 4u : 3u);
            EXPECT_EQ(cpu.m_regs[2], c.expect);
            // Moves leave every flag as it was set above.
            expect_flags(1, 0, 1, 0);
        }
    }
}

TEST_F(v60_move, format_fields_and_lengths) {
    // Format I with d clear: R3 is the source, the field at PC + 2 (m = bit 6) the destination.
    cpu.m_regs[3] = 0x11223344;
    cpu.m_regs[4] = 0x5000;
    // Three bytes, and the log shows one 32-bit store at the old R4, after which R4 steps by 4.
    EXPECT_EQ(one([](assembler& a) { a.f1_reg_first(op::MOVW, 3, autoinc(4)); }), 3u);
    EXPECT_EQ(bus.peek32(0x5000), 0x11223344u);
    EXPECT_EQ(cpu.m_regs[4], 0x5004u);
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, true, 32, 0x5000, 0x11223344}}));

    // Format I with d set: the field is the source.
    bus.poke16(0x6000, 0xbeef);
    // Seven bytes: opcode, register byte and a five-byte direct field.
    EXPECT_EQ(one([](assembler& a) { a.f1_reg_second(op::MOVH, direct(0x6000), 7); }), 7u);
    EXPECT_EQ(cpu.m_regs[7] & 0xffff, 0xbeefu);

    // Format II: a 1-byte and a 5-byte field make 8 bytes; the second field's m bit is bit 5.
    cpu.m_regs[5] = 0x7000;
    bus.poke32(0x7000, 0xcafef00d);
    EXPECT_EQ(one([](assembler& a) { a.f2(op::MOVW, autoinc(5), direct(0x7100)); }), 8u);
    EXPECT_EQ(bus.peek32(0x7100), 0xcafef00du);
    EXPECT_EQ(cpu.m_regs[5], 0x7004u);
    // Autodecrement steps R5 back from 0x7004 to 0x7000 before the store.
    EXPECT_EQ(one([](assembler& a) { a.f2(op::MOVW, direct(0x7100), autodec(5)); }), 8u);
    EXPECT_EQ(cpu.m_regs[5], 0x7000u);
    EXPECT_EQ(bus.peek32(0x7000), 0xcafef00du);

    // Immediate source sized by the instruction.
    EXPECT_EQ(one([](assembler& a) { a.f1_reg_second(op::MOVH, imm(0x8765, 16), 9); }), 5u);
    EXPECT_EQ(cpu.m_regs[9] & 0xffff, 0x8765u);
}

// OV is set when the dropped high bits are not the sign extension of the kept part. 0xff80 to 0x80
// keeps OV clear, while 0x0080 sets it.
TEST_F(v60_move, movt_truncates_and_sets_ov) {
    struct movt_case {
        uint8_t opcode;
        uint32_t source;
        uint32_t stored;
        uint8_t ov;
    };
    const movt_case cases[] = {
        {op::MOVTHB, 0xff80, 0x80, 0},       {op::MOVTHB, 0x0080, 0x80, 1},
        {op::MOVTHB, 0xfe7f, 0x7f, 1},       {op::MOVTHB, 0x007f, 0x7f, 0},
        {op::MOVTWB, 0xffffff80, 0x80, 0},   {op::MOVTWB, 0x7fffff80, 0x80, 1},
        {op::MOVTWB, 0x0000017f, 0x7f, 1},   {op::MOVTWH, 0xffff8000, 0x8000, 0},
        {op::MOVTWH, 0x00008000, 0x8000, 1}, {op::MOVTWH, 0x00007fff, 0x7fff, 0},
    };
    for (const movt_case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.opcode) << " " << c.source);
        cpu.m_regs[1] = c.source;
        cpu.m_regs[2] = 0xa5a5a5a5;
        // OV goes in opposite to the expected value (0 when OV should be set, 4 when it should be
        // clear), so both setting and clearing are checked. The other flags stay 1.
        set_flags(1, c.ov ? 0 : 4, 1, 1);
        one([&](assembler& a) { a.f1_reg_first(c.opcode, 1, reg(2)); });
        // Byte results keep the upper 24 bits of R2, and the halfword result keeps the upper 16.
        const uint32_t keep = c.opcode == op::MOVTWH ? 0xffff0000 : 0xffffff00;
        EXPECT_EQ(cpu.m_regs[2], (0xa5a5a5a5 & keep) | c.stored);
        expect_flags(1, c.ov, 1, 1);
    }
}

TEST_F(v60_move, movea_stores_the_decoded_address) {
    cpu.m_regs[1] = 0x3000;
    cpu.m_regs[2] = 5;
    // Register first operand: its number.
    one([](assembler& a) { a.f2(op::MOVEAW, reg(17), reg(3)); });
    EXPECT_EQ(cpu.m_regs[3], 17u);
    // Immediate: its value.
    one([](assembler& a) { a.f2(op::MOVEAW, imm(0x12345678, 32), reg(3)); });
    EXPECT_EQ(cpu.m_regs[3], 0x12345678u);
    // Indexed modes scale by the mnemonic's size.
    one([](assembler& a) { a.f2(op::MOVEAB, indexed(3, 2, 1), reg(3)); });
    EXPECT_EQ(cpu.m_regs[3], 0x3005u);
    one([](assembler& a) { a.f2(op::MOVEAH, indexed(3, 2, 1), reg(3)); });
    EXPECT_EQ(cpu.m_regs[3], 0x300au);
    one([](assembler& a) { a.f2(op::MOVEAW, indexed(0, 2, 1, -4), reg(3)); });
    EXPECT_EQ(cpu.m_regs[3], 0x3010u);
    // Autoincrement steps by the size, the address is taken before the step.
    one([](assembler& a) { a.f2(op::MOVEAH, autoinc(1), reg(4)); });
    EXPECT_EQ(cpu.m_regs[4], 0x3000u);
    EXPECT_EQ(cpu.m_regs[1], 0x3002u);
    // Taking the address through autoincrement made no data access.
    EXPECT_TRUE(bus.data_log().empty());
    // Format I with d clear stores into memory.
    one([](assembler& a) { a.f1_reg_first(op::MOVEAW, 9, direct(0x6000)); });
    EXPECT_EQ(bus.peek32(0x6000), 9u);
}

// The doubleword moves as two 32-bit halves, low address first: both reads, then both writes. A
// register destination fills R6 and R7.
TEST_F(v60_move, movd_moves_64_bits) {
    bus.poke32(0x5000, 0x11111111);
    bus.poke32(0x5004, 0x22222222);
    one([](assembler& a) { a.f2(op::MOVD, direct(0x5000), direct(0x6000)); });
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, false, 32, 0x5000, 0x11111111},
                                       {bus_access::mem, false, 32, 0x5004, 0x22222222},
                                       {bus_access::mem, true, 32, 0x6000, 0x11111111},
                                       {bus_access::mem, true, 32, 0x6004, 0x22222222}}));
    one([](assembler& a) { a.f2(op::MOVD, direct(0x6000), reg(6)); });
    EXPECT_EQ(cpu.m_regs[6], 0x11111111u);
    EXPECT_EQ(cpu.m_regs[7], 0x22222222u);
    // Autoincrement steps by 8.
    cpu.m_regs[1] = 0x5000;
    one([](assembler& a) { a.f2(op::MOVD, autoinc(1), direct(0x6100)); });
    EXPECT_EQ(cpu.m_regs[1], 0x5008u);
    // A pair starting at R31 takes the PC slot as its high word.
    cpu.sp() = 0x7ff0;
    // The value set through sp() comes back as the R31 half of the pair.
    one([](assembler& a) { a.f2(op::MOVD, reg(31), direct(0x6200)); });
    EXPECT_EQ(bus.peek32(0x6200), 0x7ff0u);
    EXPECT_EQ(bus.peek32(0x6204), origin);
}

TEST_F(v60_move, xch_order_and_parts) {
    bus.poke32(0x5000, 0xaaaaaaaa);
    bus.poke32(0x6000, 0xbbbbbbbb);
    // Twelve bytes, and both operands are read before either is written, first operand first.
    EXPECT_EQ(one([](assembler& a) { a.f2(op::XCHW, direct(0x5000), direct(0x6000)); }), 12u);
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, false, 32, 0x5000, 0xaaaaaaaa},
                                       {bus_access::mem, false, 32, 0x6000, 0xbbbbbbbb},
                                       {bus_access::mem, true, 32, 0x5000, 0xbbbbbbbb},
                                       {bus_access::mem, true, 32, 0x6000, 0xaaaaaaaa}}));
    cpu.m_regs[1] = 0x11223344;
    cpu.m_regs[2] = 0x55667788;
    one([](assembler& a) { a.f1_reg_first(op::XCHB, 1, reg(2)); });
    // XCHB swaps only the low bytes 0x44 and 0x88.
    EXPECT_EQ(cpu.m_regs[1], 0x11223388u);
    EXPECT_EQ(cpu.m_regs[2], 0x55667744u);
    one([](assembler& a) { a.f1_reg_second(op::XCHH, direct(0x5000), 2); });
    EXPECT_EQ(cpu.m_regs[2], 0x5566bbbbu);
    // XCHH swaps R2's low halfword 0x7744 with the halfword at 0x5000, and the upper halfword
    // 0xbbbb in memory stays.
    EXPECT_EQ(bus.peek32(0x5000), 0xbbbb7744u);
}
