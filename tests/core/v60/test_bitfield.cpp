// Bit fields (extract and insert, every bit offset 0-7 by every width 0-32) and bit
// strings (search, upward and downward moves) against bit-by-bit models.
#include "ops_fixture.h"

using namespace v60_test;

namespace {

constexpr uint8_t BITSTRING = 0x5b, BITFIELD = 0x5d;
constexpr uint8_t SCH0BSU = 0x00, SCH1BSU = 0x02, MOVBSU = 0x08, MOVBSD = 0x09;
constexpr uint8_t EXTBFS = 0x08, EXTBFZ = 0x09, EXTBFL = 0x0a, INSBFR = 0x18, INSBFL = 0x19;
constexpr uint32_t BASE = 0x3000, DST = 0x5000;

// Bit i of v as 0 or 1; i must lie in 0-31, so callers stop at bit 31 before calling it.
uint32_t bit(uint32_t v, int i) { return (v >> i) & 1; }

// Field of w bits at bit p of one word, bit by bit; bits beyond the word are absent.
uint32_t model_extract(uint8_t code, uint32_t v, int p, int w) {
    uint32_t f = 0;
    // Bits at p + j of 32 or more are skipped and stay 0. For example, v = 0x670, p = 4, w = 8
    // gathers bits 4-11 and gives 0x67.
    for (int j = 0; j < w && p + j < 32; j++) f |= bit(v, p + j) << j;
    // EXTBFS copies the field's top bit upward: 0x0f0, p = 4, w = 4 gives 0xf with bit 3 set, so
    // the result is 0xffffffff. Widths 0 and 32 have no bits to fill.
    if (code == EXTBFS && w > 0 && w < 32 && bit(f, w - 1))
        for (int j = w; j < 32; j++) f |= 1u << j;
    // EXTBFL moves the w field bits to the top of the word. 0x67 with w = 8 becomes 0x67000000, w
    // = 32 leaves f as it is, and w = 0 yields 0.
    if (code == EXTBFL) {
        uint32_t l = 0;
        for (int j = 0; j < w; j++) l |= bit(f, j) << (32 - w + j);
        f = l;
    }
    return f;
}

uint32_t model_insert(uint8_t code, uint32_t word, uint32_t s, int p, int w) {
    for (int j = 0; j < w && p + j < 32; j++) {
        // INSBFR inserts the low w bits of s, and INSBFL inserts the top w bits, 32 - w to 31.
        // Bits that would land past bit 31 are never written.
        const uint32_t b = code == INSBFR ? bit(s, j) : bit(s, 32 - w + j);
        word = (word & ~(1u << (p + j))) | (b << (p + j));
    }
    return word;
}

class v60_bits : public ops_fixture {
protected:
    void bit_op(uint8_t group, uint8_t code, const am& first, std::vector<uint8_t> middle,
                const am& second, std::vector<uint8_t> tail = {}) {
        assembler a(origin);
        // The second byte carries the sub-code in its low bits, plus 0x40 when the first operand's
        // m flag is set and 0x20 when the second's is.
        a.db(group).db(uint8_t(code | (first.m ? 0x40 : 0) | (second.m ? 0x20 : 0)));
        // The encoding runs first operand, middle, second operand, tail. Extracts put the width
        // byte in middle, between the operands, and inserts put it in tail, after the destination.
        a.bytes(first.bytes).bytes(middle).bytes(second.bytes).bytes(tail);
        load(a);
    }
};

TEST_F(v60_bits, extract_every_offset_and_width) {
    const uint32_t words[] = {0x89abcdef, 0x7fffff80, 0xffffffff, 0x00000000, 0x80000001};
    bus.logging = false;
    for (uint8_t code : {EXTBFS, EXTBFZ, EXTBFL})
        for (uint32_t v : words)
            for (int p = 0; p < 8; p++)
                for (int w = 0; w <= 32; w++) {
                    // The displacement is counted in bits, so p from 0 to 7 stays inside the byte
                    // at BASE.
                    bit_op(BITFIELD, code, disp(1, p), {uint8_t(w)}, reg(2));
                    bus.logging = false;
                    bus.poke32(BASE, v);
                    cpu.m_regs[1] = BASE;
                    // R2 starts as a pattern unlike any expected result, so every case, width 0
                    // included, must overwrite the whole register.
                    cpu.m_regs[2] = 0x5a5a5a5a;
                    // The flags set here are checked again after the step: extracts must leave
                    // them exactly as they were.
                    set_flags({1, 0, 1, 0});
                    ASSERT_EQ(exec_one(), 6u);
                    ASSERT_EQ(cpu.m_regs[2], model_extract(code, v, p, w))
                        << std::hex << "code " << int(code) << " word " << v << std::dec
                        << " p=" << p << " w=" << w;
                    ASSERT_EQ(get_flags(), (v60ref::flags{1, 0, 1, 0}));
                }
}

TEST_F(v60_bits, documented_extract_cases_and_wide_widths) {
    const struct {
        uint8_t code;
        uint32_t v;
        int p, w;
        uint32_t r;
    } rows[] = {
        {EXTBFZ, 0x670, 4, 8, 0x67},       {EXTBFS, 0x670, 4, 8, 0x67},
        {EXTBFS, 0x070, 4, 4, 7},          {EXTBFS, 0x0f0, 4, 4, 0xffffffff},
        {EXTBFL, 0x670, 4, 8, 0x67000000}, {EXTBFZ, 0xdeadbeef, 0, 32, 0xdeadbeef},
        {EXTBFZ, 0xffffffff, 0, 0, 0},
    };
    for (const auto& r : rows) {
        bit_op(BITFIELD, r.code, disp(1, r.p), {uint8_t(r.w)}, reg(2));
        bus.poke32(BASE, r.v);
        cpu.m_regs[1] = BASE;
        cpu.step();
        EXPECT_EQ(cpu.m_regs[2], r.r) << int(r.code) << " " << r.w;
    }
    // A width above 32 from a register reads as the whole word, with no wild shift.
    bit_op(BITFIELD, EXTBFL, disp(1, 3), {0x85}, reg(2));
    bus.poke32(BASE, 0xf0000008);
    cpu.m_regs[1] = BASE;
    cpu.m_regs[5] = 40;
    cpu.step();
    EXPECT_EQ(cpu.m_regs[2], 0x1e000001u);
}

TEST_F(v60_bits, insert_every_offset_and_width) {
    const uint32_t sources[] = {0xffffffff, 0x12345678, 0x80000001};
    const uint32_t olds[] = {0x00000000, 0xa5a5a5a5};
    for (uint8_t code : {INSBFR, INSBFL})
        for (uint32_t s : sources)
            for (uint32_t old : olds)
                for (int p = 0; p < 8; p++)
                    for (int w = 0; w <= 32; w++) {
                        bit_op(BITFIELD, code, reg(1), {}, disp(3, p), {uint8_t(w)});
                        bus.logging = false;
                        bus.poke32(BASE, old);
                        // A sentinel in the byte after the word. Fields that reach past bit 31 at
                        // high p must not spill into it.
                        bus.poke8(BASE + 4, 0x99);
                        cpu.m_regs[1] = s;
                        cpu.m_regs[3] = BASE;
                        ASSERT_EQ(exec_one(), 6u);
                        ASSERT_EQ(bus.peek32(BASE), model_insert(code, old, s, p, w))
                            << std::hex << "code " << int(code) << " s " << s << " old " << old
                            << std::dec << " p=" << p << " w=" << w;
                        ASSERT_EQ(bus.peek8(BASE + 4), 0x99); // one word only
                    }
}

TEST_F(v60_bits, insert_finds_the_byte_from_the_bit_displacement) {
    // Displacement 12: bits 4-7 of the byte at base + 1 and nothing else.
    bit_op(BITFIELD, INSBFR, imm(0xff, 32), {}, disp(3, 12), {4});
    cpu.m_regs[3] = BASE;
    cpu.step();
    // 0xff with width 4 puts 0xf in bits 4-7 of the byte at BASE + 1. The log shows a word read
    // and a word write, both at that byte address.
    EXPECT_EQ(bus.peek32(BASE), 0x0000f000u);
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, false, 32, BASE + 1, 0},
                                       {bus_access::mem, true, 32, BASE + 1, 0xf0}}));
    // A negative displacement reaches below the base.
    bit_op(BITFIELD, INSBFR, imm(1, 32), {}, disp(3, -3), {1});
    cpu.step();
    EXPECT_EQ(bus.peek8(BASE - 1), 0x20);
    // Width 0 inserts nothing.
    bit_op(BITFIELD, INSBFL, imm(0xffffffff, 32), {}, disp(3, 0), {0});
    cpu.step();
    EXPECT_EQ(bus.peek32(BASE), 0x0000f000u);
}

TEST_F(v60_bits, search_for_a_set_or_clear_bit) {
    // SCH1BSU over 10 zero bits: nothing found.
    bit_op(BITSTRING, SCH1BSU, disp(3, 0), {10}, reg(2));
    cpu.m_regs[3] = BASE;
    // R28 is cleared first, so the address the search stores there can be seen.
    cpu.m_regs[28] = 0;
    EXPECT_EQ(exec_one(), 6u);
    // When nothing is found, the length goes to the destination, Z is set, and R28 holds the byte
    // of the last bit examined: bits 0-9 end in BASE + 1.
    EXPECT_EQ(cpu.m_regs[2], 10u);
    EXPECT_EQ(cpu.m_flag_z, 1);
    EXPECT_EQ(cpu.m_regs[28], BASE + 1);
    // Over the byte 0x10 from bit 0 it stops at 4.
    bus.poke8(BASE, 0x10);
    bit_op(BITSTRING, SCH1BSU, disp(3, 0), {10}, reg(2));
    cpu.step();
    EXPECT_EQ(cpu.m_regs[2], 4u);
    EXPECT_EQ(cpu.m_flag_z, 0);
    EXPECT_EQ(cpu.m_regs[28], BASE);
    // SCH0BSU from bit 6 of 0xff, 0xff, 0xf7: the clear bit 3 of the third byte is 13 on.
    bus.poke8(BASE, 0xff);
    bus.poke8(BASE + 1, 0xff);
    bus.poke8(BASE + 2, 0xf7);
    bit_op(BITSTRING, SCH0BSU, disp(3, 6), {30}, reg(2));
    cpu.step();
    // From bit 6: two set bits in the first byte, eight in the second, then bit 3 of the third, so
    // 2 + 8 + 3 = 13.
    EXPECT_EQ(cpu.m_regs[2], 13u);
    EXPECT_EQ(cpu.m_regs[28], BASE + 2);
    // Length 0: R28 untouched, Z set, 0 stored; the first byte is still read.
    bit_op(BITSTRING, SCH0BSU, disp(3, 0), {0}, reg(2));
    cpu.m_regs[28] = 0x77;
    cpu.step();
    EXPECT_EQ(cpu.m_regs[2], 0u);
    EXPECT_EQ(cpu.m_flag_z, 1);
    EXPECT_EQ(cpu.m_regs[28], 0x77u);
    EXPECT_EQ(bus.data_log(), (std::vector<bus_access>{{bus_access::mem, false, 8, BASE, 0xff}}));
}

// Moves of n bits between every pair of start bits, against a bit-by-bit copy.
TEST_F(v60_bits, moves_copy_exactly_the_bits_in_both_directions) {
    const uint8_t pattern[] = {0x3c, 0xa5, 0x0f, 0x96, 0x71, 0xe8};
    for (uint8_t code : {MOVBSU, MOVBSD})
        for (int p1 = 0; p1 < 8; p1++)
            for (int p2 = 0; p2 < 8; p2++)
                for (int n : {0, 1, 5, 8, 12, 21}) {
                    // Each pass restores the source pattern and fills the destination with 0x55,
                    // so bits outside the n copied ones show up if disturbed.
                    for (uint32_t i = 0; i < 6; i++) {
                        bus.poke8(BASE + i, pattern[i]);
                        bus.poke8(DST + i, 0x55);
                    }
                    bit_op(BITSTRING, code, disp(3, p1), {uint8_t(n)}, disp(4, p2));
                    bus.logging = false;
                    cpu.m_regs[3] = BASE;
                    cpu.m_regs[4] = DST;
                    // A marker value: with n = 0 both registers must keep it.
                    cpu.m_regs[27] = cpu.m_regs[28] = 0xeeee;
                    // Two displacement operands; the search encoding with a register destination
                    // counted 6.
                    ASSERT_EQ(exec_one(), 7u);
                    uint8_t want[6];
                    for (int i = 0; i < 6; i++) want[i] = 0x55;
                    // Source and destination do not overlap, so both directions expect the same
                    // bytes. The largest bit used is 7 + 20 = 27, within the six bytes.
                    for (int j = 0; j < n; j++) {
                        const int s = p1 + j, d = p2 + j;
                        const int b = (pattern[s / 8] >> (s % 8)) & 1;
                        want[d / 8] = uint8_t((want[d / 8] & ~(1 << (d % 8))) | (b << (d % 8)));
                    }
                    for (uint32_t i = 0; i < 6; i++)
                        ASSERT_EQ(bus.peek8(DST + i), want[i])
                            << "code " << int(code) << " p1=" << p1 << " p2=" << p2 << " n=" << n
                            << " byte " << i;
                    // The byte addresses of the last bits processed.
                    const int last1 = code == MOVBSU ? p1 + n - 1 : p1,
                              last2 = code == MOVBSU ? p2 + n - 1 : p2;
                    ASSERT_EQ(cpu.m_regs[28], n ? BASE + uint32_t(last1 / 8) : 0xeeee);
                    ASSERT_EQ(cpu.m_regs[27], n ? DST + uint32_t(last2 / 8) : 0xeeee);
                }
}

TEST_F(v60_bits, upward_move_writes_each_destination_byte_it_leaves) {
    // 12 bits from bit 4 to bit 0: two destination bytes, the second keeps bits 4-7.
    bus.poke8(BASE, 0xab);
    bus.poke8(BASE + 1, 0xcd);
    bus.poke8(DST + 1, 0xf0);
    bit_op(BITSTRING, MOVBSU, disp(3, 4), {12}, disp(4, 0));
    cpu.m_regs[3] = BASE;
    cpu.m_regs[4] = DST;
    cpu.step();
    // Source bits 4-15 of bytes 0xab, 0xcd are 0xcda. The low 8 bits, 0xda, fill DST. The nibble
    // 0xc joins the kept high bits of 0xf0, making 0xfc.
    EXPECT_EQ(bus.peek8(DST), 0xda);
    EXPECT_EQ(bus.peek8(DST + 1), 0xfc);
    int writes = 0;
    for (const bus_access& x : bus.data_log()) writes += x.write;
    // One write per destination byte, not one per bit.
    EXPECT_EQ(writes, 2);
}

TEST_F(v60_bits, unimplemented_codes_stop) {
    // Threadsafe style re-runs the test in the child, so each death happens from the same fixture
    // state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bit_op(BITFIELD, 0x00, disp(1, 0), {8}, reg(2)); // CMPBFS
    // The message names the group byte and the PC of the instruction, the origin used by bit_op.
    EXPECT_DEATH(cpu.step(), "Unhandled 5D opcode at PC: /001000");
    bit_op(BITSTRING, 0x01, disp(3, 0), {8}, reg(2)); // SCH0BSD
    EXPECT_DEATH(cpu.step(), "Unhandled 5B opcode at PC: /001000");
}

} // namespace
