// Character strings: compare (plain, fill, stop), moves upward and downward with fill
// and stop, search and skip, with the R27/R28 results and register lengths.
#include "ops_fixture.h"

#include <string>

using namespace v60_test;
using v60ref::flags;

namespace {

constexpr uint8_t BYTES = 0x58, HALVES = 0x5a;
constexpr uint8_t CMPC = 0x00, CMPCF = 0x01, CMPCS = 0x02, MOVCU = 0x08, MOVCD = 0x09,
                  MOVCFU = 0x0a, MOVCFD = 0x0b, MOVCS = 0x0c, SCHCU = 0x18, SCHCD = 0x19,
                  SKPCU = 0x1a, SKPCD = 0x1b;
constexpr uint32_t S1 = 0x3000, S2 = 0x4000;

struct compare_row {
    std::string a, b;
    uint8_t len1, len2;
    uint8_t s, z;
    uint32_t stop; // index where R28 and R27 end
};

class v60_string : public ops_fixture {
protected:
    // Byte compares of the rows; the fill character (R26) is ' '. Nothing is ever written.
    void check_compares(uint8_t code, const std::vector<compare_row>& rows) {
        for (const compare_row& r : rows) {
            put(S1, r.a + "????");
            put(S2, r.b + "!!!!");
            cpu.m_regs[26] = 0x12345620;
            two(BYTES, code, r.len1, r.len2);
            set_flags({1, 1, 1, 1});
            EXPECT_EQ(exec_one(), 14u);
            EXPECT_EQ(get_flags(), (flags{1, 1, r.s, r.z})) << r.a << " / " << r.b;
            EXPECT_EQ(cpu.m_regs[28], S1 + r.stop) << r.a << " / " << r.b;
            EXPECT_EQ(cpu.m_regs[27], S2 + r.stop) << r.a << " / " << r.b;
            EXPECT_FALSE(wrote_memory()) << r.a << " / " << r.b;
        }
    }
    // Two strings at S1 and S2 (direct addresses) with their length bytes.
    void two(uint8_t group, uint8_t code, uint8_t len1, uint8_t len2) {
        assembler a(origin);
        const am s1 = direct(S1), s2 = direct(S2);
        a.db(group).db(code).bytes(s1.bytes).db(len1).bytes(s2.bytes).db(len2);
        load(a);
    }
    // A string at S1 with its length byte, then the character as an immediate.
    void search(uint8_t group, uint8_t code, uint8_t len1, uint32_t ch) {
        assembler a(origin);
        const am s1 = direct(S1), c = imm(ch, group == BYTES ? 8 : 16);
        a.db(group).db(code).bytes(s1.bytes).db(len1).bytes(c.bytes);
        load(a);
    }
    void put(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); i++) bus.poke8(at + uint32_t(i), uint8_t(s[i]));
    }
    void put16s(uint32_t at, const std::vector<uint16_t>& v) {
        for (size_t i = 0; i < v.size(); i++) bus.poke16(at + 2 * uint32_t(i), v[i]);
    }
    std::string get(uint32_t at, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; i++) s += char(bus.peek8(at + uint32_t(i)));
        return s;
    }
    bool wrote_memory() {
        for (const bus_access& x : bus.data_log())
            if (x.write) return true;
        return false;
    }
};

TEST_F(v60_string, compare_stops_at_the_first_difference) {
    check_compares(CMPC, {
                             {"ABC", "ABD", 3, 3, 0, 0, 2},
                             {"ABD", "ABC", 3, 3, 1, 0, 2},
                             {"AB", "ABC", 2, 3, 0, 0, 2}, // ran through: the longer second string
                             {"ABC", "AB", 3, 2, 1, 0, 2},
                             {"ABC", "ABC", 3, 3, 0, 1, 3},
                             {"", "", 0, 0, 0, 1, 0},
                             {"\xff", "\x01", 1, 1, 1, 0, 0}, // unsigned
                             {"A", "A  ", 1, 3, 0, 0, 1},     // no fill in the plain form
                         });
}

// The shorter string counts as continued by the fill character; memory is not written.
TEST_F(v60_string, compare_with_fill_extends_the_shorter_string_without_writing) {
    check_compares(CMPCF, {
                              {"A", "A  ", 1, 3, 0, 1, 3},
                              {"A  ", "A", 3, 1, 0, 1, 3},
                              {"A", "A x", 1, 3, 0, 0, 2},   // fill ' ' < 'x'
                              {"A", "A\x01", 1, 2, 1, 0, 1}, // fill ' ' > 0x01
                              {"AB", "AC", 2, 2, 0, 0, 1},
                          });
}

TEST_F(v60_string, compare_with_stop_clears_cy_at_the_stop_character) {
    put16s(S1, {0x0101, 0x0202, 0xbeef, 0x0404});
    put16s(S2, {0x0101, 0x0202, 0xbeef, 0x0505});
    cpu.m_regs[26] = 0xffffbeef;
    two(HALVES, CMPCS, 4, 4);
    set_flags({0, 0, 1, 1});
    cpu.step();
    EXPECT_EQ(get_flags(), (flags{0, 0, 0, 0}));
    EXPECT_EQ(cpu.m_regs[28], S1 + 4);
    EXPECT_EQ(cpu.m_regs[27], S2 + 4);
    // Without the stop character the difference decides and CY stays 1.
    cpu.m_regs[26] = 0x7777;
    two(HALVES, CMPCS, 4, 4);
    cpu.step();
    EXPECT_EQ(get_flags(), (flags{1, 0, 0, 0}));
    EXPECT_EQ(cpu.m_regs[28], S1 + 6);
}

TEST_F(v60_string, upward_moves_with_stop_and_fill) {
    // MOVCU: min(len1, len2) bytes.
    put(S1, "abcdef");
    put(S2, "......");
    two(BYTES, MOVCU, 6, 4);
    set_flags({1, 0, 1, 0});
    cpu.step();
    EXPECT_EQ(get(S2, 6), "abcd..");
    EXPECT_EQ(cpu.m_regs[28], S1 + 4);
    EXPECT_EQ(cpu.m_regs[27], S2 + 4);
    EXPECT_EQ(get_flags(), (flags{1, 0, 1, 0}));

    // MOVCS: up to and including the stop byte; R28/R27 point at it.
    put(S2, "......");
    cpu.m_regs[26] = 'c';
    two(BYTES, MOVCS, 6, 6);
    cpu.step();
    EXPECT_EQ(get(S2, 6), "abc...");
    EXPECT_EQ(cpu.m_regs[28], S1 + 2);
    EXPECT_EQ(cpu.m_regs[27], S2 + 2);

    // MOVCFU: the rest of the longer destination is filled; R27 past its end.
    put(S2, "........");
    cpu.m_regs[26] = '*';
    two(BYTES, MOVCFU, 3, 7);
    cpu.step();
    EXPECT_EQ(get(S2, 8), "abc****.");
    EXPECT_EQ(cpu.m_regs[28], S1 + 3);
    EXPECT_EQ(cpu.m_regs[27], S2 + 7);
}

TEST_F(v60_string, downward_moves_copy_the_last_element_first) {
    // Overlapping move one byte up: correct only when copied from the top down.
    put(S1, "12345.");
    assembler a(origin);
    const am s1 = direct(S1), s2 = direct(S1 + 1);
    a.db(BYTES).db(MOVCD).bytes(s1.bytes).db(5).bytes(s2.bytes).db(5);
    load(a);
    cpu.step();
    EXPECT_EQ(get(S1, 6), "112345");
    EXPECT_EQ(cpu.m_regs[28], S1 + uint32_t(5 - 1 - 5));
    EXPECT_EQ(cpu.m_regs[27], S1 + 1 + uint32_t(5 - 1 - 5));

    // MOVCFD.H, len1 = 2, len2 = 5: halfwords 1 and 0, then fill 4, 3, 2.
    put16s(S1, {0x1111, 0x2222});
    put16s(S2, {0, 0, 0, 0, 0, 0x9999});
    cpu.m_regs[26] = 0xabcd;
    two(HALVES, MOVCFD, 2, 5);
    cpu.step();
    std::vector<uint32_t> writes;
    for (const bus_access& x : bus.data_log())
        if (x.write) writes.push_back(x.address);
    EXPECT_EQ(writes, (std::vector<uint32_t>{S2 + 2, S2, S2 + 8, S2 + 6, S2 + 4}));
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(bus.peek16(S2 + 2 * i),
                  (std::vector<uint16_t>{0x1111, 0x2222, 0xabcd, 0xabcd, 0xabcd, 0x9999}[i]));
    EXPECT_EQ(cpu.m_regs[27], S2 - 2);
    EXPECT_EQ(cpu.m_regs[28], S1 + 2 * uint32_t(2 - 1 - 2));
}

TEST_F(v60_string, search_and_skip_in_both_directions) {
    put(S1, "xyzy");
    struct row {
        uint8_t code;
        uint32_t ch;
        uint8_t z;
        uint32_t index;
    } rows[] = {
        {SCHCU, 'q', 1, 4}, {SCHCD, 'q', 1, 0xffffffff}, {SCHCU, 'y', 0, 1}, {SCHCD, 'y', 0, 3},
        {SKPCU, 'x', 0, 1}, {SKPCD, 'y', 0, 2},          {SKPCU, 'w', 0, 0},
    };
    for (const row& r : rows) {
        search(BYTES, r.code, 4, r.ch);
        set_flags({1, 1, 1, uint8_t(!r.z)});
        EXPECT_EQ(exec_one(), 10u);
        EXPECT_EQ(cpu.m_regs[27], r.index) << int(r.code) << " " << char(r.ch);
        EXPECT_EQ(cpu.m_regs[28], S1 + r.index) << int(r.code) << " " << char(r.ch);
        EXPECT_EQ(get_flags(), (flags{1, 1, 1, r.z})) << int(r.code) << " " << char(r.ch);
    }
    // Halfwords: SKPCU.H stops at once when the first halfword differs.
    put16s(S1, {0x1234, 0x5555});
    search(HALVES, SKPCU, 2, 0x5555);
    EXPECT_EQ(exec_one(), 11u);
    EXPECT_EQ(cpu.m_regs[27], 0u);
    EXPECT_EQ(cpu.m_flag_z, 0);
    // A downward scan of an empty string reads nothing.
    search(BYTES, SCHCD, 0, 'x');
    cpu.step();
    EXPECT_TRUE(bus.data_log().empty());
    EXPECT_EQ(cpu.m_regs[27], 0xffffffffu);
}

TEST_F(v60_string, a_length_byte_with_bit_7_names_a_register) {
    put(S1, "abcdefgh");
    put(S2, "........");
    cpu.m_regs[5] = 6;
    cpu.m_regs[6] = 0x100;
    two(BYTES, MOVCU, 0x85, 0x86);
    cpu.step();
    EXPECT_EQ(get(S2, 8), "abcdef..");
}

TEST_F(v60_string, undefined_codes_stop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    two(BYTES, 0x03, 1, 1);
    EXPECT_DEATH(cpu.step(), "Unhandled 58 opcode at PC: /001000");
    two(HALVES, 0x1f, 1, 1);
    EXPECT_DEATH(cpu.step(), "Unhandled 5A opcode at PC: /001000");
}

} // namespace
