// Small programs that chain the instruction families through loops, calls with stack frames
// and memory operands, checked against the same computation done in C++.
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

// A self-checking program: loops, calls with stack frames, indexed and indirect memory
// operands; its final memory is compared with the values computed here.
namespace {

constexpr uint32_t FIB = 0x5000, OUT = 0x5080, ARRAY = 0x6000;
constexpr int AP = 29, FP = 30, SP = 31;

} // namespace

TEST_F(v60_programs, calls_frames_and_indexed_memory_leave_the_expected_memory) {
    assembler a(origin);

    // leaf: [OUT + 0x34] += 1 through a double displacement, marker word at OUT + 0x30.
    const uint32_t leaf = a.here();
    a.op2(op::MOVW, imm(OUT + 0x34, 32), reg(11));
    a.op2(op::MOVEAB, dbl_disp(11, 0, 1), reg(12)); // R12 = [R11] + 1
    a.op2(op::MOVW, reg(12), regind(11));
    a.op2(op::MOVW, imm(0x1234, 32), direct(OUT + 0x30));
    a.db(op::RSR);

    // reverse(pointer, half count): swaps words from both ends, calling leaf each step.
    const uint32_t reverse = a.here();
    a.op1(op::PREPARE, immq(4));
    a.op2(op::MOVW, disp(FP, 12), reg(4));       // pointer
    a.op2(op::MOVW, disp(FP, 16), reg(5));       // half count
    a.op2(op::MOVEAW, indexed(3, 5, 4), reg(6)); // middle = pointer + half * 4
    a.op2(op::MOVEAW, indexed(3, 5, 6), reg(6)); // end = middle + half * 4
    const int swap = a.bound_label();
    a.f2(op::XCHW, autoinc(4), autodec(6));
    const int to_leaf = a.label();
    a.bsr(to_leaf);
    a.dbcc(0xc6, 5, 5, swap); // DBR R5
    a.db(op::DISPOSE);
    a.op1(op::RET, immq(8));
    a.bind(to_leaf);
    a.op1(op::JMP, direct(leaf)); // tail jump: leaf returns to the BSR

    // main
    const uint32_t main = a.here();
    a.op2(op::MOVW, imm(FIB, 32), reg(10));
    a.op2(op::MOVW, immq(0), reg(1));
    a.op2(op::MOVW, immq(1), reg(2));
    a.f1_reg_first(op::MOVW, 1, autoinc(10));
    a.f1_reg_first(op::MOVW, 2, autoinc(10));
    a.op2(op::MOVW, immq(14), reg(9));
    const int fib = a.bound_label();
    a.op2(op::MOVEAB, indexed(3, 2, 1), reg(3)); // R3 = R1 + R2
    a.f1_reg_first(op::MOVW, 3, autoinc(10));
    a.op2(op::MOVW, reg(2), reg(1));
    a.op2(op::MOVW, reg(3), reg(2));
    a.dbcc(0xc6, 5, 9, fib);

    // Memory counter: [OUT + 0x40] += 5, ten times, through a pointer in R11.
    a.op2(op::MOVW, imm(OUT + 0x40, 32), reg(11));
    a.op2(op::MOVW, immq(10), reg(9));
    const int count = a.bound_label();
    a.op2(op::MOVEAB, dbl_disp(11, 0, 5), reg(12));
    a.op2(op::MOVW, reg(12), regind(11));
    a.dbcc(0xc6, 5, 9, count);

    // reverse(ARRAY, 4): arguments, then AP, then the call.
    a.f1_reg_first(op::MOVW, 9, autodec(SP)); // R9 is 0 here: pad word
    a.f2(op::MOVW, immq(4), autodec(SP));
    a.f2(op::MOVW, imm(ARRAY, 32), autodec(SP));
    a.f1_reg_first(op::MOVW, AP, autodec(SP));
    a.op1(op::JSR, direct(reverse));
    a.op2(op::MOVW, autoinc(SP), reg(0)); // drop the pad word

    a.f2(op::MOVD, direct(ARRAY), direct(OUT));
    a.f2(op::MOVSBW, direct(ARRAY), direct(OUT + 0x10));
    a.f2(op::MOVZHW, direct(ARRAY + 4), direct(OUT + 0x14));
    a.f2(op::MOVTWH, imm(0x00018000, 32), direct(OUT + 0x18));
    a.op1(op::GETPSW, direct(OUT + 0x20));
    a.f1_reg_first(op::MOVW, SP, direct(OUT + 0x24));
    a.f1_reg_first(op::MOVW, 9, direct(OUT + 0x28));
    const int end = a.bound_label();
    a.br(end);

    // Data: the array to reverse.
    for (uint32_t i = 0; i < 8; i++) bus.poke32(ARRAY + 4 * i, 0x11111111u * (i + 1));
    load(a);
    cpu.pc() = main;
    cpu.m_regs[AP] = 0xa0a0;
    for (int slice = 0; slice < 100 && cpu.pc() != a.address_of(end); slice++) cpu.run(656);
    ASSERT_EQ(cpu.pc(), a.address_of(end));

    // Expected memory.
    std::vector<uint8_t> expect_out(0x100, 0), expect_array(0x20, 0);
    const auto put = [](std::vector<uint8_t>& m, uint32_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) m[at + i] = uint8_t(v >> (8 * i));
    };
    uint32_t f0 = 0, f1 = 1;
    put(expect_out, 0, f0, 4);
    put(expect_out, 4, f1, 4);
    for (uint32_t i = 2; i < 16; i++) {
        const uint32_t f2 = f0 + f1;
        put(expect_out, 4 * i, f2, 4);
        f0 = f1;
        f1 = f2;
    }
    for (uint32_t i = 0; i < 8; i++) put(expect_array, 4 * i, 0x11111111u * (8 - i), 4);
    put(expect_out, 0x80, 0x88888888, 4);
    put(expect_out, 0x84, 0x77777777, 4);
    put(expect_out, 0x90, 0xffffff88, 4);
    put(expect_out, 0x94, 0x7777, 4);
    put(expect_out, 0x98, 0x8000, 2);
    put(expect_out, 0xa0, 0x10000004, 4); // IS, OV from movt
    put(expect_out, 0xa4, stack_top, 4);
    put(expect_out, 0xa8, 0, 4);
    put(expect_out, 0xb0, 0x1234, 4);
    put(expect_out, 0xb4, 4, 4);
    put(expect_out, 0xc0, 50, 4);

    const std::vector<uint8_t> out(bus.ram.begin() + FIB, bus.ram.begin() + FIB + 0x100);
    const std::vector<uint8_t> array(bus.ram.begin() + ARRAY, bus.ram.begin() + ARRAY + 0x20);
    EXPECT_EQ(out, expect_out);
    EXPECT_EQ(array, expect_array);
    EXPECT_EQ(cpu.m_regs[AP], 0xa0a0u);
    EXPECT_EQ(cpu.m_regs[FP], 0u);
}
