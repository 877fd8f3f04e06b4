// Shifts and rotates against one-bit-at-a-time models over every count, the single-bit
// instructions, the reversals and setf.
#include "ops_fixture.h"

#include <functional>

using namespace v60_test;
using v60ref::flags;
using v60ref::outcome;

namespace {

// Each entry pairs a family with its three opcodes and a reference model. The opcodes are indexed
// 0 for byte, 1 for halfword and 2 for word. The model takes the width n, the operand a, the
// signed count k and the incoming flags.
struct shiftop {
    const char* name;
    uint8_t opcode[3];
    std::function<outcome(int n, uint32_t a, int k, flags in)> model;
};

// The list is built once, as a function-local static, so every test walks the same four families
// in the same order. Only the rotc model reads the incoming flags; the other three ignore them.
const std::vector<shiftop>& shiftops() {
    static const std::vector<shiftop> ops = {
        {"shl",
         {0xa9, 0xab, 0xad},
         [](int n, uint32_t a, int k, flags) { return v60ref::shl(n, a, k); }},
        {"sha",
         {0xb9, 0xbb, 0xbd},
         [](int n, uint32_t a, int k, flags) { return v60ref::sha(n, a, k); }},
        {"rot",
         {0x89, 0x8b, 0x8d},
         [](int n, uint32_t a, int k, flags) { return v60ref::rot(n, a, k); }},
        {"rotc",
         {0x99, 0x9b, 0x9d},
         [](int n, uint32_t a, int k, flags f) { return v60ref::rotc(n, a, k, f); }},
    };
    return ops;
}

class v60_shift : public ops_fixture {
protected:
    // Loads one register-to-register instruction of width n. It runs each value with every count
    // from -128 to 127 and three carry inputs, comparing the result and flags with the model. It
    // stops after more than six mismatches so one broken family does not flood the output.
    void sweep(const shiftop& op, int n, const std::vector<uint32_t>& values) {
        load_reg_reg(op.opcode[n == 8 ? 0 : n == 16 ? 1 : 2]);
        mismatch_report rep{std::string(op.name) + "." + std::to_string(n)};
        for (uint32_t a : values)
            for (int k = -128; k < 128; k++)
                for (uint8_t c : {0, 1, 8}) {
                    const flags in = start_flags(a, uint32_t(k), c);
                    // The count is the low byte of the first operand only.
                    const uint32_t count = 0x3700 | uint8_t(k);
                    rep.check(run_reg_reg(n, a, count, in), op.model(n, a, k, in),
                              "a=" + std::to_string(a) + " k=" + std::to_string(k) +
                                  " cy=" + std::to_string(c));
                    if (rep.count > 6) return;
                }
    }
};

// At byte width every operand is tried, giving 256 values × 256 counts × 3 carries per family.
TEST_F(v60_shift, every_byte_and_count_matches_the_bitwise_models) {
    std::vector<uint32_t> all(256);
    for (uint32_t i = 0; i < 256; i++) all[i] = i;
    for (const shiftop& op : shiftops()) sweep(op, 8, all);
}

// Wider widths use boundary_values rather than every operand; the counts and carries are still
// swept in full.
TEST_F(v60_shift, halfword_and_word_boundaries_over_every_count) {
    for (int n : {16, 32})
        for (const shiftop& op : shiftops()) sweep(op, n, boundary_values(n));
}

// The documented cases, independent of the models.
TEST_F(v60_shift, documented_cases) {
    // Fields are opcode, width, operand, signed count and incoming CY, then the expected result
    // and CY, OV, S, Z.
    struct row {
        uint8_t opcode;
        int n;
        uint32_t a;
        int k;
        uint8_t cy_in;
        uint32_t r;
        uint8_t cy, ov, s, z;
    };
    // Negative counts shift the other way. For example, shl 0x81 by -1 gives 0x40 and CY 1 from
    // the bit that falls out at the bottom. For sha, counts past the width keep filling with the
    // sign: 0x80 by -20 gives 0xff.
    const row rows[] = {
        {0xa9, 8, 0x81, 1, 0, 0x02, 1, 0, 0, 0},
        {0xa9, 8, 0x81, -1, 0, 0x40, 1, 0, 0, 0},
        {0xab, 16, 0x8001, 16, 0, 0, 1, 0, 0, 1},
        {0xab, 16, 0xffff, 20, 0, 0, 0, 0, 0, 1},
        {0xb9, 8, 0xc0, 1, 0, 0x80, 1, 0, 1, 0},
        {0xb9, 8, 0x40, 1, 0, 0x80, 0, 0, 1, 0}, // only the bit that leaves counts
        {0xb9, 8, 0x80, 1, 0, 0x00, 1, 0, 0, 1},
        {0xb9, 8, 0xa0, 2, 0, 0x80, 0, 1, 1, 0},
        {0xb9, 8, 0x80, -3, 0, 0xf0, 0, 0, 1, 0},
        {0xb9, 8, 0x80, -8, 0, 0xff, 1, 0, 1, 0},
        {0xb9, 8, 0x80, -20, 0, 0xff, 1, 0, 1, 0},
        {0xad, 32, 0x80000001, 0, 1, 0x80000001, 0, 0, 1, 0}, // count 0: CY and OV cleared
        {0x89, 8, 0x81, 1, 0, 0x03, 1, 0, 0, 0},
        {0x89, 8, 0x01, -1, 0, 0x80, 1, 0, 1, 0},
        {0x8b, 16, 0x1235, 16, 0, 0x1235, 1, 0, 0, 0},
        {0x99, 8, 0x80, 1, 0, 0x00, 1, 0, 0, 1},
        {0x99, 8, 0x80, 9, 1, 0x80, 1, 0, 1, 0},
    };
    for (const row& r : rows) {
        load_reg_reg(r.opcode);
        // uint8_t(k) turns -1 into 0xff. OV starts at 1, so rows expecting OV 0 prove the
        // instruction clears it.
        const outcome got = run_reg_reg(r.n, r.a, uint8_t(r.k), {r.cy_in, 1, 0, 0});
        EXPECT_EQ(got, (outcome{r.r, {r.cy, r.ov, r.s, r.z}}))
            << std::hex << "opcode " << int(r.opcode) << " a=" << r.a << " k=" << std::dec << r.k
            << std::hex << " got " << got.r << " cy" << int(got.f.cy) << " ov" << int(got.f.ov)
            << " s" << int(got.f.s) << " z" << int(got.f.z);
    }
}

// With count 0 the byte is still read and written back unchanged. The only flag left is S, since
// 0x9c has bit 7 set.
TEST_F(v60_shift, a_zero_count_still_writes_the_operand_back) {
    assembler a(origin);
    a.op2(0xa9, immq(0), direct(0x3000));
    load(a);
    bus.poke8(0x3000, 0x9c);
    cpu.step();
    EXPECT_EQ(bus.data_log(), (std::vector<bus_access>{{bus_access::mem, false, 8, 0x3000, 0x9c},
                                                       {bus_access::mem, true, 8, 0x3000, 0x9c}}));
    EXPECT_EQ(get_flags(), (flags{0, 0, 1, 0}));
}

TEST_F(v60_shift, single_bit_instructions_use_the_bit_number_modulo_32_on_a_word) {
    struct row {
        uint8_t opcode;
        uint32_t bitno, word, after;
        uint8_t cy;
    } rows[] = {
        {0x97, 35, 0x00000000, 0x00000008, 0}, // set1 bit 35 -> bit 3
        {0x97, 3, 0x00000008, 0x00000008, 1},
        {0xa7, 31, 0x80000001, 0x00000001, 1}, // clr1
        {0xa7, 30, 0x80000001, 0x80000001, 0},
        {0xb7, 0, 0x00000001, 0x00000000, 1}, // not1
        {0xb7, 64 + 16, 0x00000000, 0x00010000, 0},
        {0x87, 31, 0x80000000, 0x80000000, 1}, // test1 writes nothing
        {0x87, 1, 0x80000000, 0x80000000, 0},
    };
    for (const row& r : rows) {
        assembler a(origin);
        a.op2(r.opcode, reg(1), reg(2));
        load(a);
        // Bit numbers wrap modulo 32, so 35 selects bit 3 and 64 + 16 selects bit 16.
        cpu.m_regs[1] = r.bitno;
        cpu.m_regs[2] = r.word;
        // CY and Z start opposite to what each row expects, with OV and S set. The check therefore
        // shows that CY takes the old bit, Z its inverse, and OV and S are left alone.
        set_flags({uint8_t(!r.cy), 1, 1, uint8_t(r.cy)});
        EXPECT_EQ(exec_one(), 3u);
        EXPECT_EQ(cpu.m_regs[2], r.after)
            << std::hex << int(r.opcode) << " bit " << std::dec << r.bitno;
        EXPECT_EQ(get_flags(), (flags{r.cy, 1, 1, uint8_t(!r.cy)}));
    }
    // Memory: one 32-bit read and one 32-bit write, whatever the bit.
    assembler a(origin);
    // The operand sits at the odd address 0x3001. Setting bit 9 turns 0x11111111 into 0x11111311.
    a.op2(0x97, immq(9), direct(0x3001));
    load(a);
    bus.poke32(0x3001, 0x11111111);
    cpu.step();
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, false, 32, 0x3001, 0x11111111},
                                       {bus_access::mem, true, 32, 0x3001, 0x11111311}}));
}

TEST_F(v60_shift, reversals) {
    assembler a(origin);
    a.op2(0x08, reg(1), reg(2)); // rvbit
    a.op2(0x2c, reg(3), reg(4)); // rvbyt
    load(a);
    cpu.m_regs[1] = 0x1234560b;
    cpu.m_regs[2] = 0xffffffff;
    cpu.m_regs[3] = 0x11223344;
    set_flags({1, 0, 1, 0});
    steps(2);
    // Only the low byte changes: 0x0b, which is 00001011, reverses to 11010000 = 0xd0, and R2
    // keeps its upper 24 bits.
    EXPECT_EQ(cpu.m_regs[2], 0xffffffd0);
    EXPECT_EQ(cpu.m_regs[4], 0x44332211u);
    // Neither reversal touches the flags.
    EXPECT_EQ(get_flags(), (flags{1, 0, 1, 0}));
}

TEST_F(v60_shift, setf_stores_each_condition_as_a_byte) {
    // For each flag combination (as 0/1 and as the bytes a PSW write leaves) and each code.
    for (uint32_t psw = 0; psw < 16; psw++)
        for (int code = 0; code < 16; code++) {
            assembler a(origin);
            a.op2(0x47, immq(code), reg(2));
            load(a);
            cpu.m_regs[2] = 0xabcdef77;
            // The four flags are the low PSW bits, Z in bit 0 up to CY in bit 3; the other PSW
            // bits are kept.
            cpu.write_psw((cpu.read_psw() & ~0xfu) | psw); // flag bytes 8, 4, 2, 1
            const bool cy = psw & 8, ov = psw & 4, s = psw & 2, z = psw & 1;
            // Indexed by condition code, in pairs of a condition and its negation. For example,
            // code 6 is CY or Z, and code 12 is S differing from OV.
            const bool want[16] = {
                ov, !ov, cy,   !cy,   z,       !z,      cy || z,      !cy && !z,
                s,  !s,  true, false, s != ov, s == ov, z || s != ov, !z && s == ov};
            cpu.step();
            // Only the low byte of R2 is replaced, by 0 or 1, and the flags come out unchanged.
            EXPECT_EQ(cpu.m_regs[2], 0xabcdef00u | want[code]) << "psw " << psw << " code " << code;
            EXPECT_EQ(get_flags(), (flags{cy, ov, s, z})) << "psw " << psw << " code " << code;
        }
}

} // namespace
