// Core rules: wide accesses split by the bus defaults at the top of memory, and an
// interrupt taken while an IN waits for its device.
#include "v60_fixture.h"

#include <algorithm>

using namespace v60_test;

namespace {

// 16 MB behind the two byte slots only: every halfword and word access, data or
// instruction stream, reaches it through the default splitting. Records the largest
// address it was handed.
struct byte_ram_bus : v60_bus {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x1000000, 0);
    uint32_t widest = 0;
    uint8_t read8(uint32_t a) override { return ram[note(a)]; }
    void write8(uint32_t a, uint8_t v) override { ram[note(a)] = v; }
    uint32_t note(uint32_t a) {
        widest = std::max(widest, a);
        return a & 0xffffff;
    }
};

TEST(v60_audit_core, split_accesses_at_the_top_of_memory_wrap_within_24_bits) {
    byte_ram_bus bus;
    v60_device cpu(&bus, 0x1000);
    cpu.reset();
    const auto poke = [&](uint32_t a, const std::vector<uint8_t>& b) {
        std::copy(b.begin(), b.end(), bus.ram.begin() + a);
    };
    // Data: a word read at 0xfffffe and a word written at 0xffffff.
    poke(0xfffffe, {0x11, 0x22});
    poke(0x000000, {0x33, 0x44});
    assembler a(0x1000);
    a.op2(op::MOVW, direct(0xfffffe), reg(0));
    a.op2(op::MOVW, reg(0), direct(0xffffff));
    poke(0x1000, a.finish());
    cpu.step();
    EXPECT_EQ(cpu.m_regs[0], 0x44332211u);
    cpu.step();
    EXPECT_EQ(bus.ram[0xffffff], 0x11);
    EXPECT_EQ((std::vector<uint8_t>{bus.ram[0], bus.ram[1], bus.ram[2]}),
              (std::vector<uint8_t>{0x22, 0x33, 0x44}));

    // Instruction stream: the absolute address of "mov.w [A32], R1" at 0xfffffc starts at
    // the last byte of memory and continues at 0.
    assembler b(0xfffffc);
    b.op2(op::MOVW, direct(0x00203000), reg(1));
    const std::vector<uint8_t> code = b.finish();
    poke(0xfffffc, {code.begin(), code.begin() + 4});
    poke(0, {code.begin() + 4, code.end()});
    poke(0x203000, {0x78, 0x56, 0x34, 0x12});
    cpu.pc() = 0xfffffc;
    cpu.step();
    EXPECT_EQ(cpu.m_regs[1], 0x12345678u);
    EXPECT_LE(bus.widest, 0xffffffu);
}

} // namespace

using v60_audit_run = v60_fixture;

TEST_F(v60_audit_run, an_interrupt_after_a_stalled_in_returns_to_the_in) {
    constexpr uint8_t INW = 0x24;
    constexpr uint32_t table = 0x10000, handler = 0x6000;
    cpu.m_regs[V60_SBR] = table;
    bus.poke32(table + 0x40 * 4, handler);
    bus.load(handler, {op::RETIS, 0xe0}); // retis #0
    cpu.write_psw(0x10040000);            // interrupt stack, IE
    assembler a(origin);
    a.op2(INW, direct(0x50), reg(4));
    load(a);
    bus.io_ports[0x50] = 0x12345678;
    bus.stall_port = 0x50;
    bus.stall_reads = 1;
    // The request arrives while the IN runs; the IN's port read stalls.
    cpu.m_insn_hook = [this](uint32_t) {
        if (bus.stall_reads) cpu.set_irq_line(2);
    };
    cpu.run(8);
    EXPECT_EQ(cpu.pc(), handler);
    EXPECT_EQ(bus.peek32(cpu.sp()), origin); // the IN itself is where the handler returns
    EXPECT_EQ(cpu.m_regs[4], 0u);
    cpu.run(8);
    EXPECT_EQ(cpu.pc(), origin);
    cpu.run(8);
    EXPECT_EQ(cpu.pc(), origin + 7);
    EXPECT_EQ(cpu.m_regs[4], 0x12345678u);
    EXPECT_EQ(cpu.sp(), stack_top);
}
