// Device state, bus defaults, the execution loop, interrupts and the PSW stack banks.
#include "v60_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

using namespace v60_test;

namespace {

constexpr uint32_t PSW_IE = 1u << 18, PSW_IS = 1u << 28;

// A bus that provides only the two required operations and logs them.
struct byte_bus : v60_bus {
    std::vector<std::pair<uint32_t, int>> reads; // address, -1 for reads or the byte written
    uint8_t read8(uint32_t a) override {
        reads.push_back({a, -1});
        return uint8_t(a * 3 + 1);
    }
    void write8(uint32_t a, uint8_t v) override { reads.push_back({a, v}); }
};

} // namespace

TEST(v60_bus_defaults, wide_accesses_split_low_half_first) {
    byte_bus b;
    EXPECT_EQ(b.read16(0x100), uint16_t(0x01 | 0x04 << 8));
    EXPECT_EQ(b.reads, (std::vector<std::pair<uint32_t, int>>{{0x100, -1}, {0x101, -1}}));
    b.reads.clear();
    const uint32_t w = b.read32(0x10);
    EXPECT_EQ(w, uint32_t(0x31 | 0x34 << 8 | 0x37 << 16 | 0x3a << 24));
    EXPECT_EQ(b.reads.size(), 4u);
    EXPECT_EQ(b.reads[3].first, 0x13u);
    b.reads.clear();
    b.write32(0x20, 0x44332211);
    EXPECT_EQ(b.reads, (std::vector<std::pair<uint32_t, int>>{
                           {0x20, 0x11}, {0x21, 0x22}, {0x22, 0x33}, {0x23, 0x44}}));
    b.reads.clear();
    // The I/O space reads all ones and ignores writes.
    EXPECT_EQ(b.io_read8(5), 0xff);
    EXPECT_EQ(b.io_read16(5), 0xffff);
    EXPECT_EQ(b.io_read32(5), 0xffffffffu);
    b.io_write8(1, 1);
    b.io_write16(1, 1);
    b.io_write32(1, 1);
    EXPECT_TRUE(b.reads.empty());
}

TEST(v60_space_test, masks_addresses_and_selects_the_slots) {
    ram_bus bus;
    bus.io_ports[0x345678] = 0xa1b2c3d4;
    v60_space mem{&bus, false}, io{&bus, true};
    mem.write32(0xff001000, 0x11223344);
    EXPECT_EQ(bus.peek32(0x001000), 0x11223344u);
    EXPECT_EQ(mem.read16(0x12001002), 0x1122);
    EXPECT_EQ(io.read32(0x12345678), 0xa1b2c3d4u);
    EXPECT_EQ(io.read8(0x12345678), 0xd4);
    io.write16(0xab000010, 0x5566);
    EXPECT_EQ(bus.io_ports[0x10], 0x5566u);
    EXPECT_LE(bus.widest_address, 0xffffffu);
    EXPECT_EQ(bus.log[0], (bus_access{bus_access::mem, true, 32, 0x1000, 0x11223344}));
    EXPECT_EQ(bus.log[2], (bus_access{bus_access::io, false, 32, 0x345678, 0xa1b2c3d4}));
}

using v60_core = v60_fixture;

TEST_F(v60_core, reset_state) {
    for (uint32_t& r : cpu.m_regs) r = 0xdeadbeef;
    cpu.m_flag_cy = cpu.m_flag_ov = cpu.m_flag_s = cpu.m_flag_z = 1;
    cpu.m_irq_line = cpu.m_nmi_line = 1;
    cpu.m_cycles = -5;
    cpu.m_io_stall = 1;
    cpu.m_op1 = cpu.m_am_result = cpu.m_bit_offset = cpu.m_write_word = 7;
    cpu.m_mode_size = cpu.m_amflag = cpu.m_subop_byte = 3;
    cpu.m_irq_taken = 1;
    cpu.m_prev_pc = 0x1234;
    cpu.m_start_pc = 0xfffffff0;
    cpu.reset();

    for (int i = 0; i < V60_NUM_REGS; i++) {
        uint32_t expect = 0;
        switch (i) {
            case V60_PC: expect = 0xfffff0; break;
            case V60_PSW: expect = 0x10000000; break;
            case V60_SYCW: expect = 0x70; break;
            case V60_TKCW: expect = 0xe000; break;
            case V60_PIR: expect = 0x6000; break;
            case V60_PSW2: expect = 0xf002; break;
            default: break;
        }
        EXPECT_EQ(cpu.m_regs[i], expect) << "register " << i;
    }
    EXPECT_EQ(cpu.m_flag_cy | cpu.m_flag_ov | cpu.m_flag_s | cpu.m_flag_z, 0);
    EXPECT_EQ(cpu.m_irq_line | cpu.m_nmi_line, 0);
    EXPECT_EQ(cpu.m_cycles, 0);
    EXPECT_EQ(cpu.m_io_stall, 0);
    EXPECT_EQ(cpu.m_op1 | cpu.m_am_result | cpu.m_bit_offset | cpu.m_write_word, 0u);
    EXPECT_EQ(cpu.m_mode_size | cpu.m_amflag | cpu.m_subop_byte, 0);
    // Reset leaves these as they are.
    EXPECT_EQ(cpu.m_irq_taken, 1);
    EXPECT_EQ(cpu.m_prev_pc, 0x1234u);
    EXPECT_EQ(cpu.m_cycles_ptr, &cpu.m_cycles);
    EXPECT_EQ(cpu.m_program, &cpu.m_program_space);
    EXPECT_EQ(cpu.m_io, &cpu.m_io_space);
    EXPECT_TRUE(cpu.m_io_space.io);
    EXPECT_FALSE(cpu.m_program_space.io);
}

TEST_F(v60_core, field_order_for_native_code) {
    const auto at = [&](const void* p) {
        return reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(&cpu);
    };
    EXPECT_EQ(at(&cpu.m_cycles_ptr), 0);
    EXPECT_LT(at(&cpu.m_cycles_ptr), at(&cpu.m_irq_taken));
    EXPECT_LT(at(&cpu.m_irq_taken), at(&cpu.m_fetch));
    EXPECT_LT(at(&cpu.m_fetch), at(&cpu.m_program));
    EXPECT_LT(at(&cpu.m_program), at(&cpu.m_regs));
    EXPECT_EQ(at(&cpu.m_flag_cy), at(&cpu.m_regs) + 68 * 4);
    EXPECT_EQ(at(&cpu.m_flag_ov), at(&cpu.m_flag_cy) + 1);
    EXPECT_EQ(at(&cpu.m_flag_s), at(&cpu.m_flag_cy) + 2);
    EXPECT_EQ(at(&cpu.m_flag_z), at(&cpu.m_flag_cy) + 3);
    EXPECT_EQ(at(&cpu.m_irq_line), at(&cpu.m_flag_cy) + 4);
}

class v60_run : public v60_fixture {
protected:
    int executed = 0;
    std::vector<uint32_t> hooked;

    void SetUp() override {
        v60_fixture::SetUp();
        for (uint32_t a = origin; a < origin + 0x1000; a++) bus.poke8(a, op::NOP);
        cpu.m_insn_hook = [this](uint32_t pc) {
            executed++;
            hooked.push_back(pc);
        };
    }
};

TEST_F(v60_run, cycle_budget_and_carry) {
    EXPECT_EQ(cpu.run(656), 656);
    EXPECT_EQ(executed, 82);
    EXPECT_EQ(cpu.m_cycles, 0);

    executed = 0;
    hooked.clear();
    EXPECT_EQ(cpu.run(10), 10);
    EXPECT_EQ(executed, 2);
    EXPECT_EQ(cpu.m_cycles, -6);
    EXPECT_EQ(cpu.run(10), 10);
    EXPECT_EQ(executed, 3);
    EXPECT_EQ(cpu.m_cycles, -4);

    // No instruction runs while the overshoot exceeds the slice; the argument still returns.
    cpu.m_cycles = -20;
    EXPECT_EQ(cpu.run(7), 7);
    EXPECT_EQ(executed, 3);
    EXPECT_EQ(cpu.m_cycles, -13);

    // Each instruction's address goes to the hook, in order, and m_prev_pc follows.
    EXPECT_EQ(hooked, (std::vector<uint32_t>{origin + 82, origin + 83, origin + 84}));
    EXPECT_EQ(cpu.m_prev_pc, origin + 84);
}

TEST_F(v60_run, bus_charges_through_the_cycle_pointer) {
    // mov.b [charge address], R0 in a loop: each read costs one more cycle.
    assembler a(origin);
    const int top = a.bound_label();
    a.op2(op::MOVB, direct(0x7000), reg(0));
    a.br(top);
    load(a);
    bus.charge_address = 0x7000;
    cpu.run(17); // 17 - 8 - 1 (mov) - 8 (br) = 0: two instructions instead of three
    EXPECT_EQ(executed, 2);
    EXPECT_EQ(cpu.m_cycles, 0);

    // Re-pointed counter: charges go there, the loop's budget is untouched.
    int32_t other = 100;
    cpu.m_cycles_ptr = &other;
    executed = 0;
    cpu.m_cycles = 0;
    cpu.run(16);
    EXPECT_EQ(executed, 2);
    EXPECT_EQ(cpu.m_cycles, 0);
    EXPECT_EQ(other, 99);
}

TEST_F(v60_run, step_returns_the_address_executed) {
    assembler a(origin);
    const int target = a.label();
    a.db(op::NOP);
    a.bcc8(cc::R, target);
    a.db(op::NOP).db(op::NOP);
    a.bind(target);
    a.db(op::NOP);
    load(a);
    EXPECT_EQ(cpu.step(), origin);
    EXPECT_EQ(cpu.pc(), origin + 1);
    EXPECT_EQ(cpu.step(), origin + 1);
    EXPECT_EQ(cpu.pc(), a.address_of(target));
    EXPECT_EQ(cpu.m_cycles, 0); // step charges nothing
    EXPECT_EQ(executed, 0);     // and calls no hook
}

// ---- interrupts ----

class v60_irq : public v60_run {
protected:
    static constexpr uint32_t table = 0x10000, handler = 0x6000, isp = 0x9000;
    void SetUp() override {
        v60_run::SetUp();
        cpu.m_regs[V60_SBR] = table | 0x123; // the low 12 bits do not count
        for (int v = 0; v < 128; v++) bus.poke32(table + 4 * v, handler + 0x10 * v);
        cpu.m_regs[V60_ISP] = isp;
    }
    uint32_t vector_pc(int v) const { return handler + 0x10 * v; }
};

TEST_F(v60_irq, line_waits_for_ie_and_level_stays_raised) {
    cpu.set_irq_line(1);
    cpu.run(80);
    EXPECT_EQ(executed, 10);
    EXPECT_EQ(cpu.m_irq_line, 1);
    EXPECT_EQ(cpu.m_irq_taken, 0);

    // RETIS to origin with IE in the restored PSW: the interrupt enters right after it.
    assembler a(0x3000);
    a.op1(op::RETIS, immq(0));
    load(a);
    cpu.sp() -= 8;
    bus.poke32(cpu.sp(), origin + 0x40);
    bus.poke32(cpu.sp() + 4, PSW_IS | PSW_IE);
    const uint32_t sp_before = cpu.sp();
    cpu.run(8);
    EXPECT_EQ(cpu.pc(), vector_pc(0x40));
    EXPECT_EQ(cpu.m_irq_taken, 1);
    EXPECT_EQ(cpu.m_irq_line, 1); // a level stays until the owner lowers it
    EXPECT_EQ(cpu.sp(), sp_before + 8 - 8);
    EXPECT_EQ(bus.peek32(cpu.sp()), origin + 0x40);       // next instruction
    EXPECT_EQ(bus.peek32(cpu.sp() + 4), PSW_IS | PSW_IE); // PSW before entry
    EXPECT_EQ(cpu.m_regs[V60_PSW], 0x90000000u);
}

TEST_F(v60_irq, one_shot_values_and_acknowledge) {
    cpu.write_psw(PSW_IS | PSW_IE);
    cpu.set_irq_line(2);
    cpu.try_interrupt();
    EXPECT_EQ(cpu.m_irq_line, 0);
    EXPECT_EQ(cpu.pc(), vector_pc(0x40)); // no acknowledge function: vector 0x40

    std::vector<std::tuple<int, uint32_t, uint32_t>> hooks;
    cpu.m_irq_hook = [&](int v, uint32_t from, uint32_t to) { hooks.emplace_back(v, from, to); };
    cpu.m_irq_ack = [] { return 3; };
    cpu.write_psw(cpu.read_psw() | PSW_IE);
    const uint32_t from = cpu.pc();
    cpu.set_irq_line(0x101); // only the low 8 bits are kept: 1
    EXPECT_EQ(cpu.m_irq_line, 1);
    cpu.try_interrupt();
    EXPECT_EQ(cpu.pc(), bus.peek32(table + 0x10c));
    EXPECT_EQ(hooks,
              (std::vector<std::tuple<int, uint32_t, uint32_t>>{{0x43, from, vector_pc(0x43)}}));
    // IE is now clear: the raised line is not entered again.
    cpu.try_interrupt();
    EXPECT_EQ(hooks.size(), 1u);
}

TEST_F(v60_irq, entry_from_a_level_stack_and_back) {
    cpu.write_psw(0x02040000); // EL 2, IE, IS clear: SP comes from L2SP
    cpu.m_regs[V60_ISP] = isp;
    cpu.sp() = 0x7000;
    cpu.m_flag_z = 1;
    cpu.set_irq_line(5);
    bus.load(vector_pc(0x40), {op::RETIS, 0xe0});
    cpu.m_irq_taken = 0;
    cpu.try_interrupt();
    EXPECT_EQ(cpu.m_irq_taken, 1);
    EXPECT_EQ(cpu.m_regs[V60_L0SP + 2], 0x7000u);
    EXPECT_EQ(cpu.sp(), isp - 8);
    EXPECT_EQ(bus.peek32(isp - 4), 0x02040001u);
    EXPECT_EQ(bus.peek32(isp - 8), origin);
    EXPECT_EQ(cpu.m_regs[V60_PSW], 0x90000001u); // EL 0, IS, bit 31, flags kept

    // RETIS restores PC and PSW; the adjusted SP goes back to ISP and SP to L2SP.
    cpu.step();
    EXPECT_EQ(cpu.pc(), origin);
    EXPECT_EQ(cpu.read_psw(), 0x02040001u);
    EXPECT_EQ(cpu.m_regs[V60_ISP], isp);
    EXPECT_EQ(cpu.sp(), 0x7000u);
}

TEST_F(v60_irq, entry_on_the_interrupt_stack_and_nesting) {
    cpu.write_psw(PSW_IS | PSW_IE);
    cpu.sp() = 0x8800;
    cpu.m_regs[V60_ISP] = 0x1234; // not used: IS is already set
    cpu.set_irq_line(2);
    cpu.try_interrupt();
    EXPECT_EQ(cpu.sp(), 0x8800u - 8);
    EXPECT_EQ(cpu.m_regs[V60_ISP], 0x1234u);
    // The handler enables interrupts; a second request nests below the first frame.
    cpu.write_psw(cpu.read_psw() | PSW_IE);
    cpu.m_irq_ack = [] { return 1; };
    cpu.set_irq_line(2);
    const uint32_t first_handler = cpu.pc();
    cpu.try_interrupt();
    EXPECT_EQ(cpu.sp(), 0x8800u - 16);
    EXPECT_EQ(bus.peek32(cpu.sp()), first_handler);
    EXPECT_EQ(cpu.pc(), vector_pc(0x41));
    // Unwind both with RETIU at each handler.
    bus.load(vector_pc(0x41), {op::RETIU, 0xe0});
    bus.load(first_handler, {op::RETIS, 0xe0});
    cpu.step();
    EXPECT_EQ(cpu.pc(), first_handler);
    cpu.step();
    EXPECT_EQ(cpu.pc(), origin);
    EXPECT_EQ(cpu.sp(), 0x8800u);
    EXPECT_EQ(cpu.m_regs[V60_PSW], PSW_IS | PSW_IE);
}

TEST_F(v60_irq, nmi_is_edge_triggered_and_ignores_ie) {
    cpu.write_psw(PSW_IS); // IE clear
    cpu.sp() = 0x8000;
    cpu.set_nmi_line(1);
    EXPECT_EQ(cpu.pc(), vector_pc(2));
    EXPECT_EQ(cpu.sp(), 0x8000u - 8);
    cpu.set_nmi_line(1);
    EXPECT_EQ(cpu.sp(), 0x8000u - 8);
    cpu.set_nmi_line(0);
    cpu.set_nmi_line(1);
    EXPECT_EQ(cpu.sp(), 0x8000u - 16);
    cpu.set_nmi_line(7); // anything but 1 lowers the edge memory
    EXPECT_EQ(cpu.m_nmi_line, 0);
}

// ---- PSW ----

TEST_F(v60_core, psw_flags_round_trip) {
    cpu.write_psw(0x1000000f);
    EXPECT_EQ(cpu.m_flag_cy, 8);
    EXPECT_EQ(cpu.m_flag_ov, 4);
    EXPECT_EQ(cpu.m_flag_s, 2);
    EXPECT_EQ(cpu.m_flag_z, 1);
    EXPECT_EQ(cpu.read_psw(), 0x1000000fu);
    cpu.m_flag_cy = 0;
    cpu.m_flag_s = 0x80;
    EXPECT_EQ(cpu.read_psw(), 0x10000007u);
    EXPECT_EQ(cpu.m_regs[V60_PSW], 0x10000007u);
}

TEST_F(v60_core, psw_stack_banks) {
    cpu.sp() = 0x100; // interrupt stack (IS set after reset)
    cpu.m_regs[V60_L0SP + 1] = 0x211;
    cpu.m_regs[V60_L0SP + 3] = 0x233;
    cpu.write_psw(0x01000000); // IS clear, EL 1
    EXPECT_EQ(cpu.m_regs[V60_ISP], 0x100u);
    EXPECT_EQ(cpu.sp(), 0x211u);
    cpu.sp() = 0x2110;
    cpu.write_psw(0x03000000); // EL 1 -> 3 with IS clear: banks switch
    EXPECT_EQ(cpu.m_regs[V60_L0SP + 1], 0x2110u);
    EXPECT_EQ(cpu.sp(), 0x233u);
    cpu.write_psw(0x13000000); // IS set: SP saved to L3SP, loaded from ISP
    EXPECT_EQ(cpu.m_regs[V60_L0SP + 3], 0x233u);
    EXPECT_EQ(cpu.sp(), 0x100u);
    cpu.write_psw(0x12000000); // EL change while IS stays set: no move
    EXPECT_EQ(cpu.sp(), 0x100u);
    EXPECT_EQ(cpu.m_regs[V60_L0SP + 2], 0u);
    cpu.sp() = 0x111;
    cpu.write_psw(0x12000005); // flags only
    EXPECT_EQ(cpu.sp(), 0x111u);
}

TEST_F(v60_core, psw_for_exception) {
    cpu.write_psw(0x6d070000 | 0x5); // IS clear, EL 1, bits 29, 27, 18-16 set, OV and Z
    cpu.sp() = 0x700;
    cpu.m_regs[V60_ISP] = 0x900;
    EXPECT_EQ(cpu.psw_for_exception(0, 2), 0x6d070005u);
    EXPECT_EQ(cpu.m_regs[V60_PSW], 0xc6000005u);
    EXPECT_EQ(cpu.m_regs[V60_L0SP + 1], 0x700u);
    cpu.psw_for_exception(1, 0);
    EXPECT_EQ(cpu.m_regs[V60_PSW], 0xd4000005u);
    EXPECT_EQ(cpu.sp(), 0x900u);
}

// ---- opcode table, fatal and log paths ----

TEST(v60_table, unimplemented_first_bytes) {
    const std::vector<int> unhandled = {
        0x03, 0x04, 0x05, 0x06, 0x07, 0x0e, 0x0f, 0x11, 0x14, 0x15, 0x16, 0x17, 0x18, 0x1a,
        0x1e, 0x1f, 0x26, 0x27, 0x28, 0x2a, 0x2e, 0x2f, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
        0x36, 0x37, 0x3e, 0x46, 0x4c, 0x56, 0x57, 0x5e, 0x6b, 0x7b, 0x8e, 0x8f, 0x9e, 0x9f,
        0xae, 0xaf, 0xbe, 0xbf, 0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xce, 0xcf};
    for (int i = 0; i < 256; i++) {
        const bool expect = std::find(unhandled.begin(), unhandled.end(), i) != unhandled.end();
        EXPECT_EQ(v60_device::opcode_table[i] == &v60_device::op_unhandled, expect)
            << "opcode " << i;
    }
}

using v60_core_death = v60_fixture;

TEST_F(v60_core_death, unhandled_opcode_stops) {
    for (uint8_t opcode : {0x03, 0x5e, 0x6b, 0x7b, 0xcf}) {
        load_bytes({opcode, 0x45});
        char expect[96];
        std::snprintf(expect, sizeof expect, "Unhandled OpCode found : 45%02x at 00001000\n\n",
                      opcode);
        EXPECT_DEATH(cpu.step(), expect);
    }
}

TEST_F(v60_core, log_only_with_v60_log) {
    load_bytes({op::BRK, op::CLRTLBA, op::BRK});
    unsetenv("V60_LOG");
    testing::internal::CaptureStderr();
    cpu.step();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    setenv("V60_LOG", "", 1); // set, even when empty
    testing::internal::CaptureStderr();
    cpu.step();
    cpu.step();
    const std::string out = testing::internal::GetCapturedStderr();
    unsetenv("V60_LOG");
    EXPECT_EQ(out, "Skipping CLRTLBA opcode! PC=1001\nSkipping BRK opcode! PC=1002");
    EXPECT_EQ(cpu.pc(), origin + 3);
}

TEST_F(v60_core, addresses_stay_within_24_bits) {
    // Execution that runs off the top of the address space continues at 0.
    bus.load(0xfffffe, {op::NOP, op::NOP});
    bus.load(0, {op::NOP});
    cpu.pc() = 0xfffffe;
    steps(3);
    const auto& last = bus.log.back();
    EXPECT_EQ(last, (bus_access{bus_access::fetch, false, 8, 0, op::NOP}));
    // Jumps, calls and returns land inside the 24-bit space.
    assembler a(origin);
    a.op1(op::JMP, direct(0x12003000));
    load(a);
    bus.load(0x3000, {op::JSR, 0xf3, 0x00, 0x40, 0x00, 0xab}); // jsr [0xab004000]
    bus.load(0x4000, {op::RSR});
    cpu.step();
    EXPECT_EQ(cpu.pc(), 0x3000u);
    cpu.step();
    EXPECT_EQ(cpu.pc(), 0x4000u);
    EXPECT_EQ(bus.peek32(cpu.sp()), 0x3006u);
    bus.poke32(cpu.sp(), 0xff005000);
    cpu.step();
    EXPECT_EQ(cpu.pc(), 0x5000u);
    EXPECT_LE(bus.widest_address, 0xffffffu);
}

// Wide accesses split by the bus defaults at the top of memory, and an interrupt taken while
// an IN waits for its device.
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

TEST(v60_bus_defaults, split_accesses_at_the_top_of_memory_wrap_within_24_bits) {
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

using v60_irq_during_in = v60_fixture;

TEST_F(v60_irq_during_in, an_interrupt_after_a_stalled_in_returns_to_the_in) {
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
