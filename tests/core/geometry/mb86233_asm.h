// A small MB86233 assembler for the tests: one function per instruction form, built from the
// bit layouts of the instruction word, so that a test program is a few readable lines; and
// program images for the board's DSP, with the echo program.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp_asm {

// ALU codes.
enum alu : uint32_t {
    NOP = 0,
    AND = 1,
    OR = 2,
    XOR = 3,
    NOT = 4,
    FCMP = 5,
    FADD = 6,
    FSUB = 7,
    FMUL = 8,
    FMAC = 9,
    FMSB = 10,
    FABS = 11,
    FADDP = 12,
    FMOVP = 13,
    ITOF = 14,
    FTOI = 15,
    FDIV = 16,
    FNEG = 17,
    FADDAB = 19,
    FSUBBA = 20,
    LSR = 22,
    LSL = 23,
    ASR = 24,
    LSL2 = 25,
    IADD = 26,
    ISUB = 27,
};

// Register numbers.
enum reg : uint32_t {
    BASE0 = 0x00,
    BASE1 = 0x01,
    INDEX0 = 0x02,
    INDEX1 = 0x03,
    INCR0 = 0x05,
    INCR1 = 0x06,
    VSM = 0x0a,
    COUNTER0 = 0x0c,
    COUNTER1 = 0x0d,
    IGNORED = 0x0f,
    A = 0x10,
    A_EXP = 0x11,
    A_SM = 0x12,
    B = 0x13,
    ACC = 0x19,
    PROD = 0x1c,
    SHIFT = 0x1f,
    EXT0 = 0x20,
};

// Branch conditions.
enum cond : uint32_t {
    ZERO = 0,
    NOT_NEGATIVE = 1,
    ZERO_OR_NEGATIVE = 2,
    INPUT0 = 10,
    COUNT0 = 16,
    COUNT1 = 17,
    INPUT3 = 18,
    ALWAYS = 22,
};

constexpr uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

// 9-bit address fields.
constexpr uint32_t direct(uint32_t a) { return a & 0x7f; }
// index + base + offset; the second form then adds the unit's increment to the index.
constexpr uint32_t based(uint32_t offset) { return 0x080 | (offset & 0x7f); }
constexpr uint32_t based_inc(uint32_t offset) { return 0x100 | (offset & 0x7f); }
// The indexed forms, each followed by index += step (-16..15).
enum indexed_mode : uint32_t { INDEX_BASE = 0, INDEX = 1, MASKED_BASE = 2, MASKED = 3 };
constexpr uint32_t indexed(indexed_mode m, int step) {
    return 0x180 | m << 5 | (static_cast<uint32_t>(step) & 0x1f);
}

// Type 0x00: ALU with two loads (op_a from unit 0's u, op_b from unit 1's t).
enum lab_sub : uint32_t { LAB_DATA_IO = 0, LAB_DATA_HIGH = 3, LAB_HIGH_DATA = 4 };
constexpr uint32_t lab(uint32_t code, uint32_t o, uint32_t u, uint32_t t) {
    return code << 21 | o << 18 | t << 9 | u;
}
// Type 0x07: ALU with one transfer from unit 0's u to unit 1's t.
enum mov_sub : uint32_t {
    DATA_TO_IO = 0,
    IO_TO_DATA = 2,
    DATA_TO_HIGH = 3,
    HIGH_TO_DATA = 4,
    ROM_TO_DATA = 5
};
constexpr uint32_t mov(uint32_t code, uint32_t o, uint32_t u, uint32_t t) {
    return 0x07u << 26 | code << 21 | o << 18 | t << 9 | u;
}
// Type 0x07, o = 7: register transfers.
enum reg_sub : uint32_t {
    REG_TO_DATA = 0,
    REG_TO_IO = 1,
    HIGH_TO_REG = 2,
    DATA_TO_REG = 3,
    IO_TO_REG = 4,
    ROM_TO_REG = 5,
    REG_TO_REG = 6
};
constexpr uint32_t movr(uint32_t code, uint32_t sub, uint32_t n, uint32_t u) {
    return mov(code, 7, u, sub << 6 | n);
}
// An ALU code carried by a transfer that moves nothing anywhere (into the ignored register).
constexpr uint32_t alu_op(uint32_t code) { return movr(code, REG_TO_REG, IGNORED, BASE0); }
constexpr uint32_t set_mode(uint32_t v) { return 0x0du << 26 | 5u << 17 | (v & 0xffff); }
enum ldi_target : uint32_t { TO_PROD = 0, TO_A = 1, TO_B = 2, TO_ACC = 3 };
constexpr uint32_t ldi(uint32_t target, uint32_t v) {
    return 0x0eu << 26 | target << 24 | (v & 0xffffff);
}
// Type 0x0f.
constexpr uint32_t misc(uint32_t code, uint32_t e, uint32_t low) {
    return 0x0fu << 26 | code << 20 | e << 17 | low;
}
constexpr uint32_t clear(uint32_t code, bool a, bool b, bool acc) {
    return misc(code, 0, (a ? 4u : 0u) | (b ? 8u : 0u) | (acc ? 16u : 0u));
}
constexpr uint32_t rep(uint32_t n) { return misc(0, 2, n & 0xff); }
constexpr uint32_t rep_reg(uint32_t n) { return misc(0, 2, 0x8000 | n); }
// Types 0x10-0x1f: register = 24-bit value, sign-extended.
constexpr uint32_t ldr(uint32_t n, uint32_t v) { return 1u << 30 | n << 24 | (v & 0xffffff); }
// Types 0x2f (on a true condition) and 0x3f (on a false one).
enum branch_sub : uint32_t {
    JUMP = 0,
    JUMP_VIA = 1,
    CALL = 2,
    CALL_VIA = 3,
    RETURN = 5,
    LOAD_REG = 6
};
constexpr uint32_t branch(uint32_t c, uint32_t e, uint32_t low, bool on_false = false) {
    return (on_false ? 0x3fu : 0x2fu) << 26 | c << 20 | e << 17 | (low & 0xffff);
}
constexpr uint32_t jmp(uint32_t target) { return branch(ALWAYS, JUMP, target); }
constexpr uint32_t call(uint32_t target) { return branch(ALWAYS, CALL, target); }
constexpr uint32_t ret() { return branch(ALWAYS, RETURN, 0); }

// A DSP program image of the given size, the words little-endian from byte 0.
inline std::vector<uint8_t> dsp_image(const std::vector<uint32_t>& words, size_t bytes = 8192) {
    std::vector<uint8_t> image(bytes, 0);
    for (size_t i = 0; i < words.size() && i * 4 + 3 < bytes; ++i)
        for (int b = 0; b < 4; ++b) image[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return image;
}

// The DSP programs use unit 0 with base 0x100 for the input FIFO and unit 1 with base and
// index 0x200 for the output FIFO (based(0): 0x400), leaving the direct forms free.
inline std::vector<uint32_t> fifo_setup() {
    return {ldr(BASE0, 0x100), ldr(BASE1, 0x200), ldr(INDEX1, 0x200)};
}

// Echo: every input word comes back unchanged.
inline std::vector<uint8_t> echo_program() {
    auto p = fifo_setup();
    const auto loop = static_cast<uint32_t>(p.size());
    p.push_back(mov(NOP, DATA_TO_HIGH, based(0), direct(0))); // input FIFO -> 0x200
    p.push_back(movr(NOP, HIGH_TO_REG, A, direct(0)));
    p.push_back(movr(NOP, REG_TO_DATA, A, based(0))); // -> output FIFO
    p.push_back(jmp(loop));
    return dsp_image(p);
}

} // namespace dsp_asm
