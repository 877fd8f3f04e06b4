// The code analyser: kinds and targets by opcode, edge cleaning, function walks, code
// ranges and the reset entry.
#include "core/recompiler/rec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using kind = rec::instruction_kind;

class rec_analyser : public ::testing::Test {
protected:
    std::vector<uint8_t> image = std::vector<uint8_t>(0x1000000, 0);

    // Unused code space holds returns (so no walk runs on through it) and the reset
    // address an undefined opcode (no reset function).
    void SetUp() override {
        std::fill(image.begin() + 0x200000, image.begin() + 0x300000, 0xCA);
        std::fill(image.begin() + 0xF80000, image.end(), 0xCA);
        image[0xFFFFF0] = 0x06;
    }
    void put(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); i++) image[at + i] = bytes[i];
    }
    rec::analysis analyse(const rec::code_map& map) { return rec::analyse(image, map, true); }
    static std::vector<uint32_t> entries(const rec::analysis& a) {
        std::vector<uint32_t> out;
        for (const rec::function& f : a.functions) out.push_back(f.entry);
        return out;
    }
};

struct kind_case {
    std::vector<uint8_t> bytes;
    kind expected;
    std::vector<uint32_t> targets;
};

TEST_F(rec_analyser, kind_and_direct_targets_by_opcode) {
    constexpr uint32_t at = 0x200100;
    const kind_case cases[] = {
        {{0x48, 0x00, 0x01}, kind::call, {0x200200}}, // bsr
        {{0x49, 0x80, 0xF3, 0x00, 0x03, 0x20, 0x00, 0xF3, 0, 0x02, 0x10, 0},
         kind::call,
         {0x200300}},                                                   // call abs, abs
        {{0x49, 0x3D, 0xF0, 0x10}, kind::call, {0x200110}},             // call [PC], AP
        {{0x64, 0xF0}, kind::branch, {0x2000F0}},                       // be short
        {{0x6A, 0x10}, kind::jump, {0x200110}},                         // br short
        {{0x75, 0x00, 0x80}, kind::branch, {0x1F8100}},                 // bne long
        {{0x7A, 0x00, 0x01}, kind::jump, {0x200200}},                   // br long
        {{0xC6, 0xA5, 0x10, 0x00}, kind::branch, {0x200110}},           // dbr
        {{0xC9}, kind::call, {}},                                       // brkv
        {{0xF8, 0xF4, 0xA3}, kind::call, {}},                           // trap
        {{0xCA}, kind::ret, {}},                                        // rsr
        {{0xE2, 0xE4}, kind::ret, {}},                                  // ret
        {{0xEA, 0xF4, 0x08, 0x00}, kind::ret, {}},                      // retiu
        {{0xFB, 0x7F}, kind::ret, {}},                                  // retis
        {{0xD6, 0xF0, 0x10}, kind::jump, {0x200110}},                   // jmp [PC]
        {{0xD6, 0xF3, 0x00, 0x00, 0xF8, 0x00}, kind::jump, {0xF80000}}, // jmp abs
        {{0xD6, 0x67}, kind::jump, {}},                                 // jmp [R7]
        {{0xE8, 0xF3, 0x00, 0x00, 0xF8, 0x00}, kind::call, {0xF80000}}, // jsr abs
        {{0xE9, 0x83}, kind::call, {}},                                 // jsr [R3+]
        {{0x87, 0x23, 0xE5}, kind::normal, {}},                         // test1
        {{0x06}, kind::bad, {}},                                        // undefined
        // read by the disassembler, not run by the interpreter: getra, movf.l, cvt.ls
        {{0x03, 0x25, 0x61}, kind::bad, {}},
        {{0x5E, 0x68, 0x61, 0x62}, kind::bad, {}},
        {{0x5F, 0x08, 0xF4, 0x34, 0x12, 0xF4, 0x56}, kind::bad, {}},
    };
    for (const kind_case& c : cases) {
        std::fill(image.begin() + at, image.begin() + at + 32, 0xCA);
        put(at, c.bytes);
        rec::code_map map;
        map.pcs.insert(at);
        const rec::analysis a = analyse(map);
        const rec::instruction& insn = a.instructions.at(at);
        SCOPED_TRACE(insn.text);
        EXPECT_EQ(insn.kind, c.expected);
        EXPECT_EQ(insn.targets, c.targets);
        EXPECT_EQ(insn.opcode, c.bytes[0]);
        EXPECT_EQ(insn.length, c.bytes.size());
    }
}

TEST_F(rec_analyser, reset_entry_is_a_function_when_it_decodes) {
    EXPECT_TRUE(analyse({}).functions.empty());
    put(0xFFFFF0, {0xCA}); // rsr
    const rec::analysis a = analyse({});
    ASSERT_EQ(a.functions.size(), 1u);
    EXPECT_EQ(a.functions[0].entry, 0xFFFFF0u);
    EXPECT_EQ(a.functions[0].pcs, std::vector<uint32_t>{0xFFFFF0});
}

TEST_F(rec_analyser, edge_cleaning) {
    // 200000: bsr 200010; 200003: nop; 200004: rsr
    put(0x200000, {0x48, 0x10, 0x00, 0xCD, 0xCA});
    put(0x200010, {0xCA});
    // 200020: jmp [R7] with a target at its fall-through and a real one.
    put(0x200020, {0xD6, 0x67, 0xCA});
    put(0x200030, {0xCA});
    put(0x200100, {0xCA});
    rec::code_map map;
    map.entries = {0x200000, 0x200020};
    map.edges[0x200000] = {0x200003};           // call to its own fall-through
    map.edges[0x200003] = {0x200100};           // from a normal instruction
    map.edges[0x200020] = {0x200022, 0x200030}; // jump: the fall-through goes
    map.edges[0x200040] = {0x200100};           // never decoded
    const rec::analysis a = analyse(map);
    const std::map<uint32_t, std::set<uint32_t>> cleaned{{0x200020, {0x200030}}};
    EXPECT_EQ(a.edges, cleaned);
    // The call's fall-through was a seed in the first pass and stays a function entry.
    EXPECT_EQ(entries(a), (std::vector<uint32_t>{0x200000, 0x200003, 0x200010, 0x200020}));
    // The normal instruction's edge was never followed in the second pass.
    EXPECT_EQ(a.instructions.count(0x200100), 0u);
    EXPECT_EQ(a.instructions.at(0x200020).edge_targets, std::vector<uint32_t>{0x200030});
    EXPECT_EQ(a.functions[3].pcs, (std::vector<uint32_t>{0x200020, 0x200030}));
}

TEST_F(rec_analyser, function_walks) {
    // 200000: be 200008; nop; jmp [R3]; (200005:) nop, never reached
    // 200008: test1 #5, R3; undefined 06
    put(0x200000, {0x64, 0x08, 0xCD, 0xD6, 0x63, 0xCD});
    put(0x200008, {0x87, 0x23, 0xE5, 0x06});
    // A pc line inside the function decodes more but makes no function.
    put(0x200050, {0xCD, 0xCA});
    // A call target outside the code ranges is a seed but never a function.
    put(0x200060, {0xE8, 0xF3, 0x00, 0x00, 0x10, 0x00, 0xCA});
    rec::code_map map;
    map.entries = {0x200000, 0x200060};
    map.pcs = {0x200050};
    const rec::analysis a = analyse(map);
    EXPECT_EQ(entries(a), (std::vector<uint32_t>{0x200000, 0x200060}));
    EXPECT_EQ(a.functions[0].pcs, (std::vector<uint32_t>{0x200000, 0x200002, 0x200003, 0x200008}));
    EXPECT_EQ(a.instructions.count(0x200005), 0u);
    EXPECT_EQ(a.instructions.at(0x20000B).kind, kind::bad);
    EXPECT_EQ(a.instructions.count(0x200050), 1u);
    EXPECT_EQ(a.instructions.count(0x100000), 0u);
}

TEST_F(rec_analyser, decoding_stops_at_the_end_of_each_range) {
    for (uint32_t end : {0x300000u, 0x1000000u}) {
        SCOPED_TRACE(end);
        put(end - 2, {0xCD, 0xCD}); // nop, nop
        if (end < 0x1000000) put(end, {0xCD, 0xCD});
        rec::code_map map;
        map.entries = {end - 2};
        const rec::analysis a = analyse(map);
        ASSERT_FALSE(a.functions.empty());
        EXPECT_EQ(a.functions.back().pcs, (std::vector<uint32_t>{end - 2, end - 1}));
        EXPECT_EQ(a.instructions.count(end), 0u);
    }
}

TEST_F(rec_analyser, shared_code_belongs_to_each_function) {
    // Two entries branching into the same tail.
    put(0x200000, {0x6A, 0x10});       // br 200010
    put(0x200008, {0xCD, 0x6A, 0x07}); // nop; br 200010
    put(0x200010, {0xCA});
    rec::code_map map;
    map.entries = {0x200000, 0x200008};
    const rec::analysis a = analyse(map);
    ASSERT_EQ(a.functions.size(), 2u);
    EXPECT_EQ(a.functions[0].pcs, (std::vector<uint32_t>{0x200000, 0x200010}));
    EXPECT_EQ(a.functions[1].pcs, (std::vector<uint32_t>{0x200008, 0x200009, 0x200010}));
}

} // namespace
