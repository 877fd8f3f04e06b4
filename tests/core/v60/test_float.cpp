// Single-precision floating point and conversions: IEEE cases (signed zeros, NaNs,
// infinities, gradual underflow, ties to even), the flag rules, every TKCW rounding mode
// of cvt.sw and the guarded scale and conversion ranges.
#include "ops_fixture.h"

#include <bit>
#include <cmath>
#include <limits>

using namespace v60_test;
using v60ref::flags;

namespace {

constexpr uint8_t FLOAT = 0x5c, CONVERT = 0x5f;
// CMPF to DIVF are entries of the FLOAT group, and CVTWS and CVTSW are entries of the CONVERT
// group. The entry value shares the second instruction byte with the operands' m bits.
constexpr uint8_t CMPF = 0x00, MOVF = 0x08, NEGF = 0x09, ABSF = 0x0a, SCLF = 0x10, ADDF = 0x18,
                  SUBF = 0x19, MULF = 0x1a, DIVF = 0x1b, CVTWS = 0x00, CVTSW = 0x01;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
const uint32_t NEG0 = 0x80000000, INF = 0x7f800000, NINF = 0xff800000, QNAN = 0x7fc00000,
               NNAN = 0xffc12345;

// Emits group byte, entry byte, first field, second field. The first operand's m sets bit 6 (0x40)
// of the entry byte and the second operand's m sets bit 5 (0x20), so an entry must leave those two
// bits clear.
void fp(assembler& a, uint8_t group, uint8_t entry, const am& first, const am& second) {
    a.db(group)
        .db(uint8_t(entry | (first.m ? 0x40 : 0) | (second.m ? 0x20 : 0)))
        .bytes(first.bytes)
        .bytes(second.bytes);
}

class v60_float : public ops_fixture {
protected:
    // "op R1, R2" with R1 = x, R2 = y; returns R2 afterwards, flags in `f`.
    uint32_t run(uint8_t group, uint8_t entry, uint32_t x, uint32_t y, flags in = {1, 1, 1, 1}) {
        assembler a(origin);
        fp(a, group, entry, reg(1), reg(2));
        load(a);
        cpu.m_regs[1] = x;
        cpu.m_regs[2] = y;
        set_flags(in);
        // Four bytes: group, entry and two one-byte register fields.
        EXPECT_EQ(exec_one(), 4u);
        f = get_flags();
        return cpu.m_regs[2];
    }
    // Holds the flags left by the last run, read by each test after run returns.
    flags f;
};

// Each row lists y (R2, the destination) before x (R1), while run takes x first. The expected
// flags have CY and OV clear, S from bit 31, and Z only for the all-zero word, so a -0 result
// (0x80000000) reads S=1, Z=0.
TEST_F(v60_float, arithmetic_follows_ieee_single_precision) {
    struct row {
        uint8_t entry;
        uint32_t y, x, r;
    } rows[] = {
        {ADDF, NEG0, NEG0, NEG0},
        {ADDF, bits(1.0f), bits(-1.0f), 0},
        {ADDF, bits(1.0f), bits(0x1p-24f), bits(1.0f)},                       // tie to even (down)
        {ADDF, bits(1.0f + 0x1p-23f), bits(0x1p-24f), bits(1.0f + 0x1p-22f)}, // tie to even (up)
        {ADDF, bits(3.0e38f), bits(3.0e38f), INF},
        {ADDF, INF, bits(-5.0f), INF},
        {SUBF, bits(5.0f), bits(3.0f), bits(2.0f)}, // second minus first
        {SUBF, 0, 0, 0},
        {SUBF, NEG0, 0, NEG0},
        {MULF, bits(2.0f), bits(3.0f), bits(6.0f)},
        {MULF, 0x00800000, bits(0.5f), 0x00400000}, // gradual underflow
        {MULF, 0x00000001, bits(0.5f), 0},          // tie to even: 0
        {MULF, bits(-2.0f), 0, NEG0},
        {DIVF, bits(6.0f), bits(3.0f), bits(2.0f)}, // second by first
        {DIVF, bits(1.0f), 0, INF},
        {DIVF, bits(-1.0f), 0, NINF},
        {DIVF, bits(1.0f), NEG0, NINF},
        {DIVF, bits(1.0f), bits(3.0f), bits(1.0f / 3.0f)},
    };
    for (const row& r : rows) {
        const uint32_t got = run(FLOAT, r.entry, r.x, r.y);
        EXPECT_EQ(got, r.r) << std::hex << "entry " << int(r.entry) << " y=" << r.y << " x=" << r.x;
        EXPECT_EQ(f, (flags{0, 0, uint8_t(r.r >> 31), uint8_t(r.r == 0)}))
            << std::hex << "entry " << int(r.entry) << " y=" << r.y << " x=" << r.x;
    }
    // Invalid operations give a NaN; Z is a bit test, so never set.
    const uint32_t nan_cases[][3] = {{ADDF, INF, NINF},        {SUBF, INF, INF},
                                     {MULF, INF, 0},           {DIVF, 0, 0},
                                     {ADDF, QNAN, bits(1.0f)}, {MULF, bits(2.0f), NNAN}};
    for (const auto& c : nan_cases) {
        // Each nan_cases row is {entry, y, x}, so c[2] goes to R1 and c[1] to R2.
        const uint32_t got = run(FLOAT, uint8_t(c[0]), c[2], c[1]);
        EXPECT_TRUE(std::isnan(std::bit_cast<float>(got))) << std::hex << got;
        EXPECT_EQ(f.z, 0);
        EXPECT_EQ(f.s, got >> 31);
    }
}

// CMPF leaves R2 unchanged and sets S and Z from y - x with CY and OV cleared. -0 against 0 counts
// as equal (Z=1), and a NaN on either side gives S=0, Z=0.
TEST_F(v60_float, compare_sets_sign_and_zero_of_second_minus_first) {
    struct row {
        uint32_t y, x;
        uint8_t s, z;
    } rows[] = {
        {NEG0, 0, 0, 1},
        {bits(1.0f), bits(2.0f), 1, 0},
        {bits(2.0f), bits(1.0f), 0, 0},
        {QNAN, bits(1.0f), 0, 0},
        {bits(1.0f), QNAN, 0, 0},
        {NINF, bits(1.0f), 1, 0},
        {0x00000001, 0x00000002, 1, 0}, // denormals differ
    };
    for (const row& r : rows) {
        assembler a(origin);
        fp(a, FLOAT, CMPF, reg(1), reg(2));
        load(a);
        cpu.m_regs[1] = r.x;
        cpu.m_regs[2] = r.y;
        set_flags({1, 1, 1, 1});
        cpu.step();
        EXPECT_EQ(get_flags(), (flags{0, 0, r.s, r.z})) << std::hex << r.y << " - " << r.x;
        EXPECT_EQ(cpu.m_regs[2], r.y);
    }
}

// These rows show that NEGF and ABSF change only the sign bit, or nothing. ABSF leaves -0 and the
// negative NaN as they are, and -0 then reads S=1, Z=1. The preset 0x12345678 in R2 shows that
// each entry overwrites the whole destination word.
TEST_F(v60_float, negate_absolute_and_move_handle_zeros_and_nans_by_their_bits) {
    struct row {
        uint8_t entry;
        uint32_t x, r;
        flags f;
    } rows[] = {
        {NEGF, 0, NEG0, {0, 0, 1, 1}},
        {NEGF, bits(2.0f), bits(-2.0f), {1, 0, 1, 0}},
        {NEGF, bits(-2.0f), bits(2.0f), {0, 0, 0, 0}},
        {NEGF, QNAN, QNAN | 0x80000000, {0, 0, 1, 0}},
        {NEGF, NINF, INF, {0, 0, 0, 0}},
        {ABSF, NEG0, NEG0, {0, 0, 1, 1}},
        {ABSF, bits(-3.0f), bits(3.0f), {0, 0, 0, 0}},
        {ABSF, NNAN, NNAN, {0, 0, 1, 0}},
        {ABSF, NINF, INF, {0, 0, 0, 0}},
        {MOVF, NNAN, NNAN, {1, 1, 1, 1}}, // flags kept
    };
    for (const row& r : rows) {
        EXPECT_EQ(run(FLOAT, r.entry, r.x, 0x12345678), r.r)
            << std::hex << int(r.entry) << " " << r.x;
        EXPECT_EQ(f, r.f) << std::hex << int(r.entry) << " " << r.x;
    }
}

// The count is a 16-bit immediate. For example, 2.0 scaled by 127 gives 2^128, which overflows to
// INF. -149 reaches the smallest denormal, and -150 lands halfway below it and rounds to even 0.
TEST_F(v60_float, scale_by_a_power_of_two_over_the_whole_count_range) {
    struct row {
        int16_t c;
        uint32_t y, r;
    } rows[] = {
        {-1, bits(3.0f), bits(1.5f)},
        {3, bits(3.0f), bits(24.0f)},
        {0, bits(-7.0f), bits(-7.0f)},
        {31, bits(1.0f), bits(0x1p31f)}, // no sign flip at the top of a word
        {32, bits(1.0f), bits(0x1p32f)},
        {-31, bits(1.0f), bits(0x1p-31f)},
        {-40, bits(1.0f), bits(0x1p-40f)},
        {127, bits(2.0f), INF},
        {-150, bits(1.0f), 0}, // below the smallest denormal
        {-149, bits(1.0f), 0x00000001},
        {32767, 0, 0},
        {-32768, NEG0, NEG0},
    };
    for (const row& r : rows) {
        assembler a(origin);
        fp(a, FLOAT, SCLF, imm(uint16_t(r.c), 16), reg(2));
        load(a);
        cpu.m_regs[2] = r.y;
        // Six bytes: two opcode bytes, a three-byte 16-bit immediate field and one register field.
        EXPECT_EQ(exec_one(), 6u);
        EXPECT_EQ(cpu.m_regs[2], r.r) << "c=" << r.c;
        EXPECT_EQ(get_flags(), (flags{0, 0, uint8_t(r.r >> 31), uint8_t(r.r == 0)})) << "c=" << r.c;
    }
}

// 2^24+1 lies halfway between 2^24 and 2^24+2 and rounds to the even 2^24. 2^24+3 goes up to
// 2^24+4 in the same way, and 0x7fffffff rounds up to 2^31. OV goes in set and comes out clear,
// and CY follows the sign.
TEST_F(v60_float, word_to_single_rounds_to_nearest_even) {
    struct row {
        int32_t w;
        float r;
    } rows[] = {{(1 << 24) + 1, 16777216.0f},
                {(1 << 24) + 3, 16777220.0f},
                {-1, -1.0f},
                {0, 0.0f},
                {std::numeric_limits<int32_t>::min(), -0x1p31f},
                {0x7fffffff, 0x1p31f}};
    for (const row& r : rows) {
        const uint32_t got = run(CONVERT, CVTWS, uint32_t(r.w), 0xffffffff, {0, 1, 0, 0});
        EXPECT_EQ(got, bits(r.r)) << r.w;
        EXPECT_EQ(f, (flags{uint8_t(r.r < 0), 0, uint8_t(r.r < 0), uint8_t(r.w == 0)})) << r.w;
    }
}

TEST_F(v60_float, single_to_word_in_every_rounding_mode) {
    // Modes 0-3 (4-7 act as 3): nearest with halves away, down, up, toward zero.
    struct row {
        float x;
        int32_t r[4];
    } rows[] = {
        {2.5f, {3, 2, 3, 2}},
        {-2.5f, {-3, -3, -2, -2}},
        {0.5f, {1, 0, 1, 0}},
        {-0.4f, {0, -1, 0, 0}},
        {1.75f, {2, 1, 2, 1}},
        {8388609.0f, {8388609, 8388609, 8388609, 8388609}}, // beyond 2^23: already integral
        {-0.0f, {0, 0, 0, 0}},
    };
    for (const row& r : rows)
        for (uint32_t mode = 0; mode < 8; mode++) {
            cpu.m_regs[V60_TKCW] = 0xe000 | mode;
            const int32_t want = r.r[mode > 3 ? 3 : mode];
            const uint32_t got = run(CONVERT, CVTSW, bits(r.x), 0x5555, {1, 1, 1, 1});
            EXPECT_EQ(int32_t(got), want) << r.x << " mode " << mode;
            EXPECT_EQ(f, (flags{1, 0, uint8_t(want < 0), uint8_t(want == 0)}))
                << r.x << " mode " << mode;
        }
}

// TKCW 0xe000 selects mode 0. -2^31 converts exactly with OV clear, while everything beyond either
// limit, and every NaN, saturates by sign with OV set.
TEST_F(v60_float, single_to_word_outside_the_word_range) {
    struct row {
        uint32_t x;
        uint32_t r;
        uint8_t ov;
    } rows[] = {
        // Outside the word's range, and NaNs, saturate to the word's limit on their side
        // with OV: an overflow never reads as a plain result such as 0.
        {bits(0x1p31f), 0x7fffffff, 1},
        {bits(0x1p32f), 0x7fffffff, 1},
        {bits(-0x1p31f), 0x80000000, 0}, // the lowest word itself is in range
        {bits(-0x1p32f), 0x80000000, 1},
        {bits(0x1p63f), 0x7fffffff, 1},
        {INF, 0x7fffffff, 1},
        {NINF, 0x80000000, 1},
        {bits(-0x1p70f), 0x80000000, 1},
        {QNAN, 0x7fffffff, 1},
        {NNAN, 0x80000000, 1},
    };
    for (const row& r : rows) {
        cpu.m_regs[V60_TKCW] = 0xe000;
        const uint32_t got = run(CONVERT, CVTSW, r.x, 0x5555, {0, 0, 0, 0});
        EXPECT_EQ(got, r.r) << std::hex << r.x;
        EXPECT_EQ(f, (flags{0, r.ov, uint8_t(r.r >> 31), uint8_t(r.r == 0)})) << std::hex << r.x;
    }
}

// Twelve bytes: two opcode bytes and two five-byte direct fields. The log shows both operands read
// as whole words, first then second, and then 1.5 + 2.0 = 3.5 written back to the second.
TEST_F(v60_float, memory_operands_are_whole_words) {
    assembler a(origin);
    fp(a, FLOAT, ADDF, direct(0x3000), direct(0x3010));
    load(a);
    bus.poke32(0x3000, bits(1.5f));
    bus.poke32(0x3010, bits(2.0f));
    EXPECT_EQ(exec_one(), 12u);
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, false, 32, 0x3000, bits(1.5f)},
                                       {bus_access::mem, false, 32, 0x3010, bits(2.0f)},
                                       {bus_access::mem, true, 32, 0x3010, bits(3.5f)}}));
}

TEST_F(v60_float, unimplemented_entries_stop) {
    // Threadsafe death tests re-run the test binary in a child process, which checks the logged
    // message for the unhandled entry at origin 0x1000.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    assembler a(origin);
    fp(a, FLOAT, 0x01, reg(1), reg(2));
    load(a);
    EXPECT_DEATH(cpu.step(), "Unhandled 5C opcode at 00001000");
    assembler b(origin);
    fp(b, CONVERT, 0x08, reg(1), reg(2)); // cvt.ls: no double precision
    load(b);
    EXPECT_DEATH(cpu.step(), "Unhandled 5F opcode at 00001000");
}

} // namespace
