// A self-checking program: loops, calls with stack frames, indexed and indirect memory
// operands; its final memory is compared with the values computed here.
#include "v60_fixture.h"

using namespace v60_test;

namespace {

constexpr uint32_t FIB = 0x5000, OUT = 0x5080, ARRAY = 0x6000;
constexpr int AP = 29, FP = 30, SP = 31;

} // namespace

using v60_program = v60_fixture;

TEST_F(v60_program, final_memory_matches) {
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
