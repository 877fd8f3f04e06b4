// Small programs that chain the instruction families through loops and memory operands,
// checked against the same computation done in C++.
#include "ops_fixture.h"

#include <bit>

using namespace v60_test;

namespace {

using v60_programs = ops_fixture;

constexpr uint8_t ADDDC_GROUP = 0x59, FLOAT = 0x5c, MOVZBW = 0x0d, XORW = 0xb4, SHLW = 0xad,
                  ADDFS = 0x78, DIVFS = 0x7b, MULFS = 0x7a, MOVW = 0x2d;

uint32_t crc32(const std::vector<uint8_t>& data) {
    uint32_t crc = 0xffffffff;
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; i++) crc = (crc >> 1) ^ ((crc & 1) ? 0xedb88320u : 0);
    }
    return ~crc;
}

// CRC-32 of a buffer: byte loads with autoincrement, xor, a right shift whose carry picks
// the polynomial, and two decrement-and-branch loops.
TEST_F(v60_programs, crc32_with_shifts_and_carry) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 37; i++) data.push_back(uint8_t(i * 29 + 3));
    bus.load(0x3000, data);

    assembler a(origin);
    a.op2(MOVW, imm(0x3000, 32), reg(1));
    a.op2(MOVW, imm(uint32_t(data.size()), 32), reg(5));
    a.op2(MOVW, imm(0xffffffff, 32), reg(0));
    const int next_byte = a.bound_label();
    a.op2(MOVZBW, autoinc(1), reg(3));
    a.op2(XORW, reg(3), reg(0));
    a.op2(MOVW, imm(8, 32), reg(4));
    const int next_bit = a.bound_label();
    const int no_poly = a.label();
    a.op2(SHLW, imm(0xff, 8), reg(0)); // shift right by 1; CY = the bit out
    a.bcc8(cc::NL, no_poly);
    a.op2(XORW, imm(0xedb88320, 32), reg(0));
    a.bind(no_poly);
    a.dbcc(0xc6, 5, 4, next_bit);  // dbr R4
    a.dbcc(0xc6, 5, 5, next_byte); // dbr R5
    a.op2(XORW, imm(0xffffffff, 32), reg(0));
    const uint32_t end = a.here();
    load(a);
    bus.logging = false;
    for (int i = 0; i < 100000 && cpu.pc() != end; i++) cpu.step();
    ASSERT_EQ(cpu.pc(), end);
    EXPECT_EQ(cpu.m_regs[0], crc32(data));
}

// A 10-digit packed-decimal sum, lowest byte first, through a chain of ADDDC with
// autoincrement operands; the sticky Z tells whether the whole sum is zero.
TEST_F(v60_programs, multi_byte_decimal_sum_with_carry_and_sticky_zero) {
    const struct {
        uint64_t x, y;
    } sums[] = {{1234567890, 9876543210}, {9999999999, 1}, {0, 0}, {5000000000, 5000000000}};
    for (const auto& s : sums) {
        const auto put_bcd = [&](uint32_t at, uint64_t v) {
            for (uint32_t i = 0; i < 5; i++, v /= 100)
                bus.poke8(at + i, uint8_t(((v / 10 % 10) << 4) | (v % 10)));
        };
        put_bcd(0x3000, s.x);
        put_bcd(0x3100, s.y);
        assembler a(origin);
        a.op2(MOVW, imm(0x3000, 32), reg(1));
        a.op2(MOVW, imm(0x3100, 32), reg(2));
        a.op2(MOVW, imm(5, 32), reg(6));
        const int loop = a.bound_label();
        a.db(ADDDC_GROUP)
            .db(0x60)
            .bytes(autoinc(1).bytes)
            .bytes(autoinc(2).bytes)
            .db(0); // adddc [R1+], [R2+]
        a.dbcc(0xc6, 5, 6, loop);
        const uint32_t end = a.here();
        load(a);
        set_flags(0, 0, 0, 1);
        for (int i = 0; i < 100 && cpu.pc() != end; i++) cpu.step();
        ASSERT_EQ(cpu.pc(), end);
        const uint64_t total = s.x + s.y;
        uint64_t got = 0;
        for (int i = 4; i >= 0; i--) {
            const uint8_t b = bus.peek8(0x3100 + uint32_t(i));
            got = got * 100 + (b >> 4) * 10 + (b & 15);
        }
        EXPECT_EQ(got, total % 10000000000ull) << s.x << " + " << s.y;
        EXPECT_EQ(cpu.m_flag_cy, total >= 10000000000ull) << s.x << " + " << s.y;
        EXPECT_EQ(cpu.m_flag_z, total % 10000000000ull == 0 && total < 10000000000ull)
            << s.x << " + " << s.y;
    }
}

// Newton's square root in single precision, operands in memory; bit-identical to the
// same float expression in C++.
TEST_F(v60_programs, newton_square_root_in_single_precision) {
    const float value = 1234.5678f;
    bus.poke32(0x3000, std::bit_cast<uint32_t>(value)); // a
    bus.poke32(0x3004, std::bit_cast<uint32_t>(0.5f));
    assembler a(origin);
    a.op2(MOVW, imm(std::bit_cast<uint32_t>(1.0f), 32), reg(1)); // x
    a.op2(MOVW, imm(12, 32), reg(7));
    const int loop = a.bound_label();
    a.op2(MOVW, direct(0x3000), reg(2));                           // t = a
    a.db(FLOAT).db(DIVFS).bytes(reg(1).bytes).bytes(reg(2).bytes); // t = t / x
    a.db(FLOAT).db(ADDFS).bytes(reg(2).bytes).bytes(reg(1).bytes); // x = x + t
    a.db(FLOAT)
        .db(uint8_t(MULFS & ~0x40))
        .bytes(direct(0x3004).bytes)
        .bytes(reg(1).bytes); // x = x * 0.5
    a.dbcc(0xc6, 5, 7, loop);
    const uint32_t end = a.here();
    load(a);
    for (int i = 0; i < 200 && cpu.pc() != end; i++) cpu.step();
    ASSERT_EQ(cpu.pc(), end);
    float x = 1.0f;
    for (int i = 0; i < 12; i++) x = (x + value / x) * 0.5f;
    EXPECT_EQ(cpu.m_regs[1], std::bit_cast<uint32_t>(x));
}

} // namespace
