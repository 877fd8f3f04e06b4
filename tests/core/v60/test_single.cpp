// Single-operand and stack instructions: inc, dec, test, tasi, push, pop, pushm, popm.
#include "ops_fixture.h"

using namespace v60_test;
using v60ref::flags;
using v60ref::outcome;

namespace {

constexpr uint8_t DECB = 0xd0, DECH = 0xd2, DECW = 0xd4, INCB = 0xd8, INCH = 0xda, INCW = 0xdc,
                  TASI = 0xe0, POPM = 0xe4, POP = 0xe6, PUSHM = 0xec, PUSH = 0xee, TESTB = 0xf0,
                  TESTH = 0xf2, TESTW = 0xf4;

class v60_single : public ops_fixture {
protected:
    // "op R2" on R2 = x (n bits, junk above); returns R2's n bits and the flags.
    outcome run_reg(uint8_t opcode, int n, uint32_t x, const flags& in) {
        assembler a(origin);
        a.op1(opcode, reg(2));
        load(a);
        // Bits above n come from high_junk, so the check after the step proves that only the low n
        // bits were written. For example, at n = 8 the upper 24 bits must still equal high_junk's.
        const uint32_t mask = uint32_t(v60ref::mask_of(n));
        cpu.m_regs[2] = (high_junk & ~mask) | (x & mask);
        set_flags(in);
        EXPECT_EQ(exec_one(), 2u);
        EXPECT_EQ(cpu.m_regs[2] & ~mask, high_junk & ~mask);
        // The result is masked to n bits, so callers compare only the operand width.
        return {cpu.m_regs[2] & mask, get_flags()};
    }
};

TEST_F(v60_single, inc_and_dec_match_add_and_subtract_of_one) {
    for (int n : {8, 16, 32}) {
        const uint8_t inc = n == 8    ? INCB
                            : n == 16 ? INCH
                                      : INCW,
                      dec = n == 8    ? DECB
                            : n == 16 ? DECH
                                      : DECW;
        std::vector<uint32_t> values = boundary_values(n);
        // At byte width, all 256 values are added on top of the boundary values.
        if (n == 8)
            for (uint32_t i = 0; i < 256; i++) values.push_back(i);
        mismatch_report rep{"inc/dec." + std::to_string(n)};
        for (uint32_t x : values) {
            // The third start_flags argument follows the low bit of x, so consecutive values start
            // from different flag states.
            const flags in = start_flags(x, 0, x & 1);
            rep.check(run_reg(inc, n, x, in), v60ref::add(n, x, 1, in, false),
                      "inc " + std::to_string(x));
            rep.check(run_reg(dec, n, x, in), v60ref::sub(n, x, 1, in, false),
                      "dec " + std::to_string(x));
        }
    }
}

TEST_F(v60_single, documented_inc_dec_and_test_cases) {
    // 0xff + 1 wraps to 0, setting CY and Z; the incoming OV is cleared.
    EXPECT_EQ(run_reg(INCB, 8, 0xff, {0, 1, 1, 0}), (outcome{0, {1, 0, 0, 1}}));
    // 0 - 1 borrows, giving 0xffffffff with CY and S set and Z cleared.
    EXPECT_EQ(run_reg(DECW, 32, 0, {0, 1, 0, 1}), (outcome{0xffffffff, {1, 0, 1, 0}}));
    // TEST leaves the operand as it was. It sets S and Z from the value and clears CY and OV
    // whatever they were before.
    EXPECT_EQ(run_reg(TESTW, 32, 0x80000000, {1, 1, 0, 1}), (outcome{0x80000000, {0, 0, 1, 0}}));
    EXPECT_EQ(run_reg(TESTB, 8, 0, {1, 1, 1, 0}), (outcome{0, {0, 0, 0, 1}}));
    EXPECT_EQ(run_reg(TESTH, 16, 0x7fff, {1, 1, 1, 1}), (outcome{0x7fff, {0, 0, 0, 0}}));

    // DEC.H of a memory halfword 0x8000.
    assembler a(origin);
    a.op1(DECH, direct(0x3000));
    load(a);
    bus.poke16(0x3000, 0x8000);
    EXPECT_EQ(exec_one(), 6u);
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, false, 16, 0x3000, 0x8000},
                                       {bus_access::mem, true, 16, 0x3000, 0x7fff}}));
    // 0x8000 - 1 = 0x7fff crosses from the most negative halfword to the most positive, so only OV
    // is set.
    EXPECT_EQ(get_flags(), (flags{0, 1, 0, 0}));
}

TEST_F(v60_single, tasi_sets_the_byte_after_comparing_with_all_ones) {
    for (uint32_t x = 0; x < 256; x++) {
        // Every byte ends as 0xff. The flags equal those of subtracting 0xff from the old value:
        // 0x00 borrows and sets CY, and 0xff gives Z.
        const outcome got = run_reg(TASI, 8, x, {0, 0, 0, 0});
        const outcome model = v60ref::sub(8, x, 0xff, {}, false);
        EXPECT_EQ(got, (outcome{0xff, model.f})) << x;
    }
    EXPECT_EQ(run_reg(TASI, 8, 0xff, {}).f, (flags{0, 0, 0, 1}));
    EXPECT_EQ(run_reg(TASI, 8, 0x00, {}).f, (flags{1, 0, 0, 0}));
    assembler a(origin);
    a.op1(TASI, direct(0x3000));
    load(a);
    cpu.step();
    // Memory starts at 0, so the instruction reads 0 and then writes 0xff to the same byte.
    EXPECT_EQ(bus.data_log(), (std::vector<bus_access>{{bus_access::mem, false, 8, 0x3000, 0},
                                                       {bus_access::mem, true, 8, 0x3000, 0xff}}));
}

TEST_F(v60_single, push_sees_sp_before_and_pop_after_it_moves) {
    assembler a(origin);
    a.op1(PUSH, disp(31, 0)); // push [SP]
    a.op1(POP, disp(31, 0));  // pop to the new top of stack
    load(a);
    bus.poke32(stack_top, 0x11111111);
    bus.poke32(stack_top + 4, 0x22222222);
    // The source [SP] is read before SP drops, so the word from stack_top is pushed to stack_top -
    // 4.
    EXPECT_EQ(exec_one(), 3u);
    EXPECT_EQ(cpu.sp(), stack_top - 4);
    EXPECT_EQ(bus.peek32(stack_top - 4), 0x11111111u);
    bus.poke32(stack_top - 4, 0x33333333);
    // POP raises SP before evaluating its operand, so [SP] names the old stack_top slot, which
    // receives 0x33333333.
    EXPECT_EQ(exec_one(), 3u);
    EXPECT_EQ(cpu.sp(), stack_top);
    EXPECT_EQ(bus.peek32(stack_top), 0x33333333u);
}

TEST_F(v60_single, pushm_and_popm_keep_register_order_and_the_low_psw_half) {
    assembler a(origin);
    // Mask bits 0 and 1 select R0 and R1, and bit 31 selects the PSW. The PSW is stored highest,
    // at stack_top - 4, and R0 lowest.
    a.op1(PUSHM, imm(0x80000003, 32));
    a.op1(POPM, imm(0x80000003, 32));
    load(a);
    cpu.m_regs[0] = 0xa0;
    cpu.m_regs[1] = 0xa1;
    set_flags({1, 0, 1, 0});
    const uint32_t psw = cpu.read_psw();
    EXPECT_EQ(exec_one(), 6u);
    EXPECT_EQ(cpu.sp(), stack_top - 12);
    EXPECT_EQ(bus.peek32(stack_top - 4), psw);
    EXPECT_EQ(bus.peek32(stack_top - 8), 0xa1u);
    EXPECT_EQ(bus.peek32(stack_top - 12), 0xa0u);
    // Change what popm brings back: registers and the PSW word (upper half ignored).
    bus.poke32(stack_top - 12, 0xb0);
    bus.poke32(stack_top - 8, 0xb1);
    // The upper half of this word is ignored. The low half 0x0005 sets Z (bit 0) and OV (bit 2)
    // and clears CY.
    bus.poke32(stack_top - 4, 0xfe000005);
    const uint32_t high = cpu.read_psw() & 0xffff0000;
    EXPECT_EQ(exec_one(), 6u);
    EXPECT_EQ(cpu.m_regs[0], 0xb0u);
    EXPECT_EQ(cpu.m_regs[1], 0xb1u);
    EXPECT_EQ(cpu.sp(), stack_top);
    EXPECT_EQ(cpu.read_psw(), high | 0x0005);
    EXPECT_EQ(get_flags().cy, 0);
    EXPECT_NE(get_flags().ov, 0);
    EXPECT_NE(get_flags().z, 0);
}

TEST_F(v60_single, pushm_of_r30_to_r0_leaves_r0_lowest) {
    assembler a(origin);
    // Mask bits 0 to 30 select R0 to R30, so 31 words are pushed, with R0 at the new SP and R30 at
    // the top.
    a.op1(PUSHM, imm(0x7fffffff, 32));
    load(a);
    for (int i = 0; i < 31; i++) cpu.m_regs[i] = 0x100 + uint32_t(i);
    cpu.step();
    for (uint32_t i = 0; i < 31; i++) EXPECT_EQ(bus.peek32(cpu.sp() + 4 * i), 0x100 + i);
    EXPECT_EQ(cpu.sp(), stack_top - 31 * 4);
}

} // namespace
