// A V60 program in a synthetic ROM drives the geometry window as the game
// does: command and argument words written whole or as two halves, results
// read back, vectors and slots moved through the RAM port with
// auto-increment. After one frame its work-RAM copies hold the answers.
#include "board_fixture.h"

#include <gtest/gtest.h>

#include "../geometry/geometry_words.h"

using namespace board_test;
using geometry_test::bits;
using geometry_test::command;

namespace {

constexpr uint32_t out = 0x500100; // where the program stores what it reads
constexpr uint32_t done_flag = 0x5000fc;

std::vector<uint8_t> geometry_program() {
    auto rom = program_image();
    assembler p(program_base);
    uint32_t next = out;
    auto send = [&p](std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) p.op2(op::MOVW, imm(w, 32), direct(0xd80000));
    };
    auto take = [&p, &next](int n) {
        for (int i = 0; i < n; ++i, next += 4) p.op2(op::MOVW, direct(0xd80000), direct(next));
    };

    // A matrix built up step by step, then a point through it.
    send({command(0x10), command(0x12), bits(1.5f), bits(2.0f), bits(-3.0f)});
    send({command(0x16), 0x4000, command(0x1a), bits(1.0f), bits(0.5f), bits(0.25f)});
    take(3);
    // A vector written into RAM word 0x20 onwards, then a translation by it.
    p.op2(op::MOVH, imm(0x8020, 16), direct(0xd00000));
    for (float v : {10.0f, 20.0f, 30.0f}) p.op2(op::MOVW, imm(bits(v), 32), direct(0xd20000));
    send({command(0x56), 0x8020, command(0x61), command(0x52)});
    take(3);
    // A sum whose words go over as separate halves, read back as halves.
    for (uint32_t w : {command(0x00), bits(0.75f), bits(0.5f)}) {
        p.op2(op::MOVH, imm(w & 0xffff, 16), direct(0xd80000));
        p.op2(op::MOVH, imm(w >> 16, 16), direct(0xd80002));
    }
    p.op2(op::MOVH, direct(0xd80000), direct(next));
    p.op2(op::MOVH, direct(0xd80002), direct(next + 2));
    next += 4;
    // The repeat count and two random numbers.
    send({command(0x59), 7, 8, 9, 2, command(0x64)});
    take(2);
    // The matrix into slot 0, the slots into RAM at 0x100, read back in sequence.
    send({command(0x4a), 0, command(0x54), 0x100});
    p.op2(op::MOVH, imm(0x8100, 16), direct(0xd00000));
    for (int i = 0; i < 4; ++i, next += 4) p.op2(op::MOVW, direct(0xd20000), direct(next));
    p.op2(op::MOVW, imm(1, 32), direct(done_flag));
    const int self = p.bound_label();
    p.bcc8(cc::R, self);
    place(rom, p);
    return rom;
}

} // namespace

TEST(GeometryProgram, V60CodeGetsTheSimulationsAnswers) {
    auto b = make_board(geometry_program());
    b->render_enabled = false;
    b->run_frame();
    ASSERT_EQ(work_ram_word(*b, done_flag), 1u);

    // After the quarter turn R0 = (0, -1, 0), R1 = (1, 0, 0), T = (1.5, 2, -3).
    const uint32_t expected[] = {
        bits(2.0f),  bits(1.0f),  bits(-2.75f),             // (1, 0.5, 0.25) transformed
        bits(21.5f), bits(-8.0f), bits(27.0f),              // T + 10 R0 + 20 R1 + 30 R2
        bits(1.25f),                                        // 0.75 + 0.5
        bits(8.38f), bits(7.58f),                           // from the construction-time seed
        bits(0.0f),  bits(-1.0f), bits(0.0f),   bits(1.0f), // slot 0's first four elements
    };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(work_ram_word(*b, out + 4 * static_cast<uint32_t>(i)), expected[i]) << i;
    EXPECT_EQ(b->tgp_addr, 0x8104);
    EXPECT_TRUE(b->tgp_out.words.empty());
    EXPECT_FALSE(b->tgp_out.starved);
}
