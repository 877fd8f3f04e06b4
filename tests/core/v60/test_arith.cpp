// Integer arithmetic and logic against reference models: every 8-bit operand pair,
// boundary tables at 16 and 32 bits, the documented edge cases and the divide guards.
#include "ops_fixture.h"

#include <functional>

using namespace v60_test;
using v60ref::flags;
using v60ref::outcome;

namespace {

using model_fn = std::function<outcome(int n, uint32_t a, uint32_t b, flags in)>;

// One tested operation: its opcodes at each width, the reference model its results are checked
// against, and whether the sweep varies the incoming carry.
struct binop {
    const char* name;
    // Indexed through width_index, so opcode[0] is the 8-bit form, opcode[1] the 16-bit form and
    // opcode[2] the 32-bit form.
    uint8_t opcode[3]; // byte, halfword, word
    model_fn model;
    // When true, sweep runs each operand pair twice, with CY 0 and CY 1. Otherwise it runs each
    // pair once, with CY taken from the low bit of a ^ b.
    bool carry_in; // sweep CY = 0 and 1
};

// The table is built once, as a function-local static, and shared by both sweep tests. Each lambda
// adapts a shared reference routine to the model_fn signature by fixing its extra argument: with
// or without carry, signed or unsigned, or the divide kind.
const std::vector<binop>& binops() {
    using v60ref::divkind;
    static const std::vector<binop> ops = {
        {"add",
         {0x80, 0x82, 0x84},
         [](int n, uint32_t a, uint32_t b, flags f) { return v60ref::add(n, a, b, f, false); },
         false},
        {"addc",
         {0x90, 0x92, 0x94},
         [](int n, uint32_t a, uint32_t b, flags f) { return v60ref::add(n, a, b, f, true); },
         true},
        {"sub",
         {0xa8, 0xaa, 0xac},
         [](int n, uint32_t a, uint32_t b, flags f) { return v60ref::sub(n, a, b, f, false); },
         false},
        {"subc",
         {0x98, 0x9a, 0x9c},
         [](int n, uint32_t a, uint32_t b, flags f) { return v60ref::sub(n, a, b, f, true); },
         true},
        {"cmp",
         {0xb8, 0xba, 0xbc},
         [](int n, uint32_t a, uint32_t b, flags f) { return v60ref::cmp(n, a, b, f); },
         false},
        {"and",
         {0xa0, 0xa2, 0xa4},
         [](int n, uint32_t a, uint32_t b, flags f) { return v60ref::logic(n, a & b, f); },
         false},
        {"or",
         {0x88, 0x8a, 0x8c},
         [](int n, uint32_t a, uint32_t b, flags f) { return v60ref::logic(n, a | b, f); },
         false},
        {"xor",
         {0xb0, 0xb2, 0xb4},
         [](int n, uint32_t a, uint32_t b, flags f) { return v60ref::logic(n, a ^ b, f); },
         false},
        {"mul",
         {0x81, 0x83, 0x85},
         [](int n, uint32_t a, uint32_t b, flags f) { return v60ref::mul(n, a, b, f, true); },
         false},
        {"mulu",
         {0x91, 0x93, 0x95},
         [](int n, uint32_t a, uint32_t b, flags f) { return v60ref::mul(n, a, b, f, false); },
         false},
        {"div",
         {0xa1, 0xa3, 0xa5},
         [](int n, uint32_t a, uint32_t b, flags f) {
             return v60ref::divide(n, a, b, f, divkind::div);
         },
         false},
        {"divu",
         {0xb1, 0xb3, 0xb5},
         [](int n, uint32_t a, uint32_t b, flags f) {
             return v60ref::divide(n, a, b, f, divkind::divu);
         },
         false},
        {"rem",
         {0x50, 0x52, 0x54},
         [](int n, uint32_t a, uint32_t b, flags f) {
             return v60ref::divide(n, a, b, f, divkind::rem);
         },
         false},
        {"remu",
         {0x51, 0x53, 0x55},
         [](int n, uint32_t a, uint32_t b, flags f) {
             return v60ref::divide(n, a, b, f, divkind::remu);
         },
         false},
    };
    // Returned by reference, so callers iterate the one static vector without copying it.
    return ops;
}

// Any width other than 8 or 16 maps to index 2, so 32 selects opcode[2].
int width_index(int n) { return n == 8 ? 0 : n == 16 ? 1 : 2; }

class v60_arith : public ops_fixture {
protected:
    // One operation at width n over all pairs of the given values.
    void sweep(const binop& op, int n, const std::vector<uint32_t>& values) {
        // The register-register form is loaded once per operation and width, and then reused for
        // every operand pair run below.
        load_reg_reg(op.opcode[width_index(n)]);
        // Labels the mismatches with the operation and width, for example "addc.16".
        mismatch_report rep{std::string(op.name) + "." + std::to_string(n)};
        for (uint32_t a : values)
            for (uint32_t b : values)
                for (uint8_t c = 0; c < (op.carry_in ? 2 : 1); c++) {
                    // For operations without carry-in, a = 3, b = 1 starts with CY 0 and a = 2, b
                    // = 1 starts with CY 1. The incoming carry therefore still varies across
                    // pairs, without doubling the runs.
                    const flags in = start_flags(a, b, op.carry_in ? c : (a ^ b) & 1);
                    // The emulator and the model get the same width, operands and starting flags,
                    // so any difference in the result or in a flag is a mismatch.
                    rep.check(run_reg_reg(n, a, b, in), op.model(n, a, b, in),
                              "a=" + std::to_string(a) + " b=" + std::to_string(b) +
                                  " cy=" + std::to_string(in.cy));
                    // Gives up on this operation and width after the seventh mismatch, so one
                    // broken operation cannot flood the report. The return leaves only sweep, so
                    // the remaining operations are still checked.
                    if (rep.count > 6) return;
                }
    }
};

TEST_F(v60_arith, every_byte_pair_matches_the_flag_rules) {
    std::vector<uint32_t> all(256);
    for (uint32_t i = 0; i < 256; i++) all[i] = i;
    for (const binop& op : binops()) sweep(op, 8, all);
}

// 16- and 32-bit operand pairs are too many to enumerate, so only the pairs drawn from
// boundary_values(n) are run.
TEST_F(v60_arith, halfword_and_word_boundaries_match_the_flag_rules) {
    for (int n : {16, 32})
        for (const binop& op : binops()) sweep(op, n, boundary_values(n));
}

// The documented cases, independent of the reference models.
TEST_F(v60_arith, documented_cases) {
    // r and f are the expected result and flags. Flags are listed in the order CY, OV, S, Z, which
    // matches the failure message below.
    struct row {
        uint8_t opcode;
        int n;
        uint32_t a, b;
        uint8_t cy_in;
        uint32_t r;
        flags f;
    };
    // For example, add.b 0x7f + 0x01 gives 0x80: 127 + 1 overflows the signed byte, so OV = 1; bit
    // 7 gives S = 1; there is no carry out and the result is nonzero. In the div.w by 0 row the
    // dividend is kept, and S = 1 comes from its top bit.
    const row rows[] = {
        {0x80, 8, 0x7f, 0x01, 0, 0x80, {0, 1, 1, 0}},   // add.b overflow
        {0xa8, 8, 0x00, 0x01, 0, 0xff, {1, 0, 1, 0}},   // sub.b borrow
        {0xb8, 8, 0x00, 0x01, 0, 0x00, {1, 0, 1, 0}},   // cmp.b: same flags, nothing written
        {0x98, 8, 0x00, 0x00, 1, 0xff, {1, 0, 1, 0}},   // subc.b with CY
        {0x94, 32, 0xffffffff, 0, 1, 0, {1, 0, 0, 1}},  // addc.w carries to 0
        {0xb4, 32, 0x1234, 0x1234, 1, 0, {1, 0, 0, 1}}, // xor.w of equal words, CY kept
        {0x81, 8, 0xff, 0x01, 0, 0xff, {0, 1, 1, 0}},   // mul.b -1 * 1: OV for a negative product
        {0x91, 8, 16, 16, 0, 0, {0, 1, 0, 1}},          // mulu.b 16 * 16
        {0x83, 16, 2, 3, 0, 6, {0, 0, 0, 0}},           // mul.h 2 * 3
        {0xa1, 8, 0x80, 0xff, 0, 0x80, {0, 1, 1, 0}},   // div.b most negative by -1
        {0xa5, 32, 0x80001234, 0, 0, 0x80001234, {0, 0, 1, 0}}, // div.w by 0
        {0x50, 8, 0xf9, 2, 0, 0xff, {0, 0, 1, 0}},              // rem.b -7 by 2
        {0x51, 8, 7, 0, 0, 7, {0, 0, 0, 0}},                    // remu.b by 0
        {0x52, 16, 0x8000, 0xffff, 0, 0, {0, 0, 0, 1}},         // rem.h most negative by -1
        {0x54, 32, 0x80000000, 0xffffffff, 0, 0x80000000, {0, 1, 1, 0}}, // rem.w: kept, OV
    };
    for (const row& r : rows) {
        load_reg_reg(r.opcode);
        // Each row starts with OV, S and Z at 0 and only CY set from cy_in. Any of those three
        // expected as 1 must therefore be produced by the instruction, and an expected CY of 1
        // with cy_in 1 (as in the xor.w row) means CY was left alone.
        const outcome got = run_reg_reg(r.n, r.a, r.b, {r.cy_in, 0, 0, 0});
        EXPECT_EQ(got, (outcome{r.r, r.f}))
            << "opcode " << std::hex << int(r.opcode) << " a=" << r.a << " b=" << r.b << " got "
            << got.r << " cy" << int(got.f.cy) << " ov" << int(got.f.ov) << " s" << int(got.f.s)
            << " z" << int(got.f.z);
    }
}

// not and neg store the result without reading the destination.
TEST_F(v60_arith, not_and_neg_store_without_reading_the_destination) {
    for (int n : {8, 16, 32}) {
        const uint8_t not_op[] = {0x38, 0x3a, 0x3c}, neg_op[] = {0x39, 0x3b, 0x3d};
        mismatch_report rep{"not/neg." + std::to_string(n)};
        // At 8 bits, every byte value is appended after the boundary values, so some values are
        // run twice.
        std::vector<uint32_t> values = boundary_values(n);
        if (n == 8)
            for (uint32_t i = 0; i < 256; i++) values.push_back(i);
        for (uint32_t b : values) {
            const flags in = start_flags(b, ~b, b & 1);
            load_reg_reg(not_op[width_index(n)]);
            // The first operand, 0x5a, plays no part in either model. A match therefore shows the
            // stored result depends only on b.
            rep.check(run_reg_reg(n, 0x5a, b, in), v60ref::logic(n, ~b, in),
                      "not b=" + std::to_string(b));
            load_reg_reg(neg_op[width_index(n)]);
            rep.check(run_reg_reg(n, 0x5a, b, in), v60ref::neg(n, b, in),
                      "neg b=" + std::to_string(b));
        }
    }
    // Memory destination: one write, no read of the destination.
    assembler a(origin);
    // 0x3b is the 16-bit neg (neg_op[1]), here with R1 as the source and the halfword at 0x3000 as
    // the destination.
    a.op2(0x3b, reg(1), direct(0x3000));
    load(a);
    bus.logging = true;
    // 0x8000 is the most negative halfword: negating it gives 0x8000 again, and the checks below
    // expect both OV and CY set.
    cpu.m_regs[1] = 0x8000;
    cpu.step();
    // Exactly one logged access, a write of 0x8000, shows the destination was never read.
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, true, 16, 0x3000, 0x8000}}));
    EXPECT_EQ(cpu.m_flag_ov, 1);
    EXPECT_EQ(cpu.m_flag_cy, 1);
}

TEST_F(v60_arith, memory_destination_is_read_then_written_and_cmp_only_reads) {
    assembler a(origin);
    a.op2(0x82, imm(0x0102, 16), direct(0x3000)); // add.h #0x102, [0x3000]
    a.op2(0xba, imm(0x0102, 16), direct(0x3000)); // cmp.h
    load(a);
    // 0xfeff + 0x0102 = 0x10001. The halfword keeps 0x0001 and the carry out sets CY.
    bus.poke16(0x3000, 0xfeff);
    cpu.step();
    EXPECT_EQ(bus.peek16(0x3000), 0x0001);
    EXPECT_EQ(cpu.m_flag_cy, 1);
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, false, 16, 0x3000, 0xfeff},
                                       {bus_access::mem, true, 16, 0x3000, 0x0001}}));
    // Clearing the log means the next check sees only the cmp's accesses.
    bus.log.clear();
    cpu.step();
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, false, 16, 0x3000, 0x0001}}));
    // cmp works out 0x0001 - 0x0102, which borrows. A single read in the log above shows the
    // result is not stored.
    EXPECT_EQ(cpu.m_flag_cy, 1); // 1 < 0x102
    // Both instructions have the same encoding length, so after two steps the PC has advanced by
    // two lengths of 10 bytes.
    EXPECT_EQ(cpu.pc(), origin + 2 * 10);
}

// 64-bit forms on the register pair R3:R4 and in memory.
TEST_F(v60_arith, mulx_and_mulux_write_both_words) {
    // p is the 64-bit product; the checks below expect its low word in R3 and its high word in R4.
    // For example, signed 0xfffffffe × 3 is -2 × 3 = -6, which is 0xfffffffffffffffa, while
    // unsigned it is 0x2fffffffa.
    struct row {
        uint8_t opcode;
        uint32_t a, b;
        uint64_t p;
        uint8_t s, z;
    } rows[] = {
        {0x86, 0xfffffffe, 3, 0xfffffffffffffffaull, 1, 0},
        {0x96, 0xfffffffe, 3, 0x2fffffffaull, 0, 0},
        {0x86, 0x80000000, 0x80000000, 0x4000000000000000ull, 0, 0},
        {0x96, 0xffffffff, 0xffffffff, 0xfffffffe00000001ull, 1, 0},
        {0x86, 0x12345678, 0, 0, 0, 1},
    };
    for (const row& r : rows) {
        assembler a(origin);
        a.op2(r.opcode, reg(1), reg(3));
        load(a);
        cpu.m_regs[1] = r.b;
        cpu.m_regs[3] = r.a;
        cpu.m_regs[4] = 0x77777777; // never read
        // CY and OV start set, and the expected flags keep both at 1. S follows bit 63 of the
        // product and Z is set only for a zero product.
        set_flags({1, 1, 0, 0});
        cpu.step();
        EXPECT_EQ(cpu.m_regs[3], uint32_t(r.p));
        EXPECT_EQ(cpu.m_regs[4], uint32_t(r.p >> 32));
        EXPECT_EQ(get_flags(), (flags{1, 1, r.s, r.z}));
    }
    assembler a(origin);
    // The memory destination is read as a word, then the low word is written at 0x3000 and the
    // high word at 0x3004.
    a.op2(0x86, imm(0xfffffffe, 32), direct(0x3000));
    load(a);
    bus.poke32(0x3000, 3);
    cpu.step();
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, false, 32, 0x3000, 3},
                                       {bus_access::mem, true, 32, 0x3000, 0xfffffffa},
                                       {bus_access::mem, true, 32, 0x3004, 0xffffffff}}));
}

// The dividend is R4:R3 and the divisor is R1. Afterwards R3 holds the quotient and R4 the
// remainder. Quotients truncate: -7 / 2 gives -3 with remainder -1, and 100 / -7 gives -14 with
// remainder 2.
TEST_F(v60_arith, divx_and_divux_give_quotient_and_remainder_and_guard_the_host) {
    struct row {
        uint8_t opcode;
        uint64_t dividend;
        uint32_t divisor;
        uint32_t low, high;
        flags f; // from {CY 1, OV 0, S 0, Z 0}
    } rows[] = {
        {0xa6, uint64_t(-7), 2, uint32_t(-3), uint32_t(-1), {1, 0, 1, 0}},
        {0xa6, 100, uint32_t(-7), uint32_t(-14), 2, {1, 0, 1, 0}},
        {0xb6, 0x100000005ull, 2, 0x80000002, 1, {1, 0, 1, 0}},
        {0xb6, 0x300000000ull, 1, 0, 0, {1, 0, 0, 1}}, // the quotient's low word only
        {0xa6, 5, 7, 0, 5, {1, 0, 0, 1}},
        // Guards: the dividend stays, OV is set, S and Z describe the low word.
        {0xa6, 0x8000000000000000ull, 0xffffffff, 0, 0x80000000, {1, 1, 0, 1}},
        {0xa6, 0x1234567887654321ull, 0, 0x87654321, 0x12345678, {1, 1, 1, 0}},
        {0xb6, 0x0000000100000000ull, 0, 0, 1, {1, 1, 0, 1}},
    };
    for (const row& r : rows) {
        assembler a(origin);
        a.op2(r.opcode, reg(1), reg(3));
        load(a);
        cpu.m_regs[1] = r.divisor;
        cpu.m_regs[3] = uint32_t(r.dividend);
        cpu.m_regs[4] = uint32_t(r.dividend >> 32);
        // Every expected flag set keeps CY at 1, so CY is never touched, whether or not the guard
        // trips.
        set_flags({1, 0, 0, 0});
        // Every row must report 3u, guarded rows included.
        EXPECT_EQ(exec_one(), 3u);
        EXPECT_EQ(cpu.m_regs[3], r.low) << std::hex << r.dividend << " / " << r.divisor;
        EXPECT_EQ(cpu.m_regs[4], r.high) << std::hex << r.dividend << " / " << r.divisor;
        EXPECT_EQ(get_flags(), r.f) << std::hex << r.dividend << " / " << r.divisor;
    }
}

} // namespace
