// Decimal instructions: every pair of packed bytes through add and both subtracts with
// carry, invalid digits, the sticky Z, the zoned conversions and their log lines.
#include "ops_fixture.h"

#include <cstdlib>
#include <string>

using namespace v60_test;
using v60ref::flags;

namespace {

constexpr uint8_t DECIMAL = 0x59, ADDDC = 0x00, SUBDC = 0x01, SUBRDC = 0x02, CVTDPZ = 0x10,
                  CVTDZP = 0x18;

uint8_t bcd(int v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

class v60_decimal : public ops_fixture {
protected:
    void dec_op(uint8_t code, const am& src, const am& dst, uint8_t ext) {
        assembler a(origin);
        a.db(DECIMAL)
            .db(uint8_t(code | (src.m ? 0x40 : 0) | (dst.m ? 0x20 : 0)))
            .bytes(src.bytes)
            .bytes(dst.bytes)
            .db(ext);
        load(a);
    }
    // "op R1, R2" on bytes; returns R2's low byte, checks the length and the high bits.
    uint8_t run(uint8_t s, uint8_t d, const flags& in) {
        cpu.m_regs[1] = 0xabcdef00 | s;
        cpu.m_regs[2] = 0x12345600 | d;
        set_flags(in);
        cpu.pc() = origin;
        cpu.step();
        EXPECT_EQ(cpu.pc(), origin + 5);
        EXPECT_EQ(cpu.m_regs[2] >> 8, 0x123456u);
        return uint8_t(cpu.m_regs[2]);
    }
};

// Decimal arithmetic on the values 0-99, with carry in and out.
TEST_F(v60_decimal, every_packed_pair_adds_and_subtracts_in_decimal) {
    const struct {
        uint8_t code;
        int (*value)(int s, int d, int c);
    } ops[] = {
        {ADDDC, [](int s, int d, int c) { return d + s + c; }},
        {SUBDC, [](int s, int d, int c) { return d - s - c; }},
        {SUBRDC, [](int s, int d, int c) { return s - d - c; }},
    };
    for (const auto& op : ops) {
        dec_op(op.code, reg(1), reg(2), 0);
        bus.logging = false;
        int bad = 0;
        for (int s = 0; s < 100; s++)
            for (int d = 0; d < 100; d++)
                for (uint8_t c : {0, 1, 8}) {
                    const int v = op.value(s, d, c ? 1 : 0);
                    const bool carry = v < 0 || v > 99;
                    const int r = (v + 100) % 100;
                    // Z starts set: it stays so only while every result is zero.
                    const uint8_t got = run(bcd(s), bcd(d), {c, 1, 1, 1});
                    const flags want{uint8_t(carry), 1, 1, uint8_t(!carry && r == 0)};
                    if ((got != bcd(r) || get_flags() != want) && bad++ < 5)
                        ADD_FAILURE() << "code " << int(op.code) << " s=" << s << " d=" << d
                                      << " c=" << int(c) << " got " << std::hex << int(got)
                                      << " want " << int(bcd(r));
                }
    }
}

TEST_F(v60_decimal, documented_cases_and_invalid_digits) {
    const struct {
        uint8_t code, s, d;
        flags in;
        uint8_t r;
        flags out;
    } rows[] = {
        {ADDDC, 0x45, 0x55, {0, 0, 0, 1}, 0x00, {1, 0, 0, 0}},
        {ADDDC, 0x00, 0x00, {0, 0, 0, 0}, 0x00, {0, 0, 0, 0}}, // Z left as it was
        {ADDDC, 0x00, 0x00, {0, 0, 0, 1}, 0x00, {0, 0, 0, 1}},
        {SUBDC, 0x01, 0x00, {0, 0, 0, 1}, 0x99, {1, 0, 0, 0}},
        {SUBRDC, 0x01, 0x00, {0, 0, 0, 1}, 0x01, {0, 0, 0, 0}},
        // Digits above 9 count with their value; results stay in the byte.
        {ADDDC, 0xff, 0xff, {1, 0, 0, 1}, 0x75, {0, 0, 0, 0}}, // 331 kept modulo 256
        {ADDDC, 0x0a, 0x00, {0, 0, 0, 1}, 0x10, {0, 0, 0, 0}},
        {SUBDC, 0xc8, 0x00, {0, 0, 0, 1}, 0xf8, {1, 0, 0, 0}},  // -128 + 100 = -28
        {SUBRDC, 0x00, 0xff, {1, 0, 0, 1}, 0x90, {0, 0, 0, 0}}, // -166 wraps to 90 in a byte
    };
    dec_op(ADDDC, reg(1), reg(2), 0);
    for (const auto& r : rows) {
        bus.ram[origin + 1] = r.code | 0x60;
        EXPECT_EQ(run(r.s, r.d, r.in), r.r) << int(r.code) << " " << int(r.s) << " " << int(r.d);
        EXPECT_EQ(get_flags(), r.out) << int(r.code) << " " << int(r.s) << " " << int(r.d);
    }
}

TEST_F(v60_decimal, packed_and_zoned_conversions) {
    // CVTD.PZ of 0x47 with pattern 0x30 into memory: bytes 0x34, 0x37.
    dec_op(CVTDPZ, imm(0x47, 8), direct(0x3000), 0x30);
    set_flags({1, 1, 1, 1});
    EXPECT_EQ(exec_one(), 10u);
    EXPECT_EQ(bus.peek8(0x3000), 0x34);
    EXPECT_EQ(bus.peek8(0x3001), 0x37);
    EXPECT_EQ(get_flags(), (flags{1, 1, 1, 0}));
    // Into a register: only the low halfword changes; the pattern from R5.
    dec_op(CVTDPZ, imm(0x09, 8), reg(2), 0x85);
    cpu.m_regs[2] = 0xdddd0000;
    cpu.m_regs[5] = 0x30;
    cpu.step();
    EXPECT_EQ(cpu.m_regs[2], 0xdddd3930u);
    // CVTD.ZP back: 0x3734 with pattern 0x30 gives 0x47; the register keeps its upper bits.
    dec_op(CVTDZP, imm(0x3734, 16), reg(2), 0x30);
    cpu.m_regs[2] = 0xeeeeee00;
    set_flags({0, 0, 0, 1});
    EXPECT_EQ(exec_one(), 7u);
    EXPECT_EQ(cpu.m_regs[2], 0xeeeeee47u);
    EXPECT_EQ(get_flags(), (flags{0, 0, 0, 0}));
    // Zero converts with Z kept.
    dec_op(CVTDZP, imm(0x3030, 16), reg(2), 0x30);
    set_flags({0, 0, 0, 1});
    cpu.step();
    EXPECT_EQ(cpu.m_regs[2] & 0xff, 0u);
    EXPECT_EQ(cpu.m_flag_z, 1);
}

TEST_F(v60_decimal, pattern_and_digit_faults_are_only_logged) {
    const char* was = std::getenv("V60_LOG");
    const std::string saved = was ? was : "";
    setenv("V60_LOG", "1", 1);
    const struct {
        uint8_t code;
        am src;
        uint8_t pattern;
        const char* log;
        uint32_t r;
    } rows[] = {
        {CVTDZP, imm(0x3734, 16), 0x20, "CVTD.ZP Decimal exception #1!\n", 0x47},
        {CVTDZP, imm(0x3a34, 16), 0x30, "CVTD.ZP Decimal exception #2!\n", 0x4a},
        {CVTDZP, imm(0x3734, 16), 0x30, "", 0x47},
        {ADDDC, imm(0x12, 8), 0x07, "ADDDC 12 (pat: 7)\n", 0x12},
        {SUBDC, imm(0x12, 8), 0x01, "SUBDC 12 (pat: 1)\n", 0x88},
        {SUBRDC, imm(0x12, 8), 0x02, "SUBRDC 12 (pat: 2)\n", 0x12},
    };
    for (const auto& r : rows) {
        dec_op(r.code, r.src, reg(2), r.pattern);
        cpu.m_regs[2] = 0;
        set_flags({});
        testing::internal::CaptureStderr();
        cpu.step();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.log);
        EXPECT_EQ(cpu.m_regs[2], r.r) << r.log;
    }
    if (was)
        setenv("V60_LOG", saved.c_str(), 1);
    else
        unsetenv("V60_LOG");
}

TEST_F(v60_decimal, undefined_codes_stop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dec_op(0x03, reg(1), reg(2), 0);
    EXPECT_DEATH(cpu.step(), "Unhandled 59 opcode at PC: /001000");
}

} // namespace
