// The simulation's dispatcher: commands wait for all their arguments, invalid
// words are dropped one at a time, the pending skip, the bound on queued
// results, and the angle conversion every angle command shares.
#include "sim_fixture.h"

#include <cmath>

using namespace geometry_test;

TEST_F(Sim, CommandsRunOnceTheirLastArgumentArrives) {
    send(command(0x10)); // no arguments: runs during its own push
    EXPECT_TRUE(sim.tgp_in.words.empty());
    send(command(0x07));
    for (int i = 0; i < 11; ++i) send(bits(9.0f));
    EXPECT_EQ(sim.tgp_in.words.size(), 12u);
    EXPECT_EQ(sim.tgp_matrix[0], 1.0f); // not loaded yet
    send(bits(9.0f));
    EXPECT_TRUE(sim.tgp_in.words.empty());
    EXPECT_EQ(sim.tgp_matrix[11], 9.0f);
}

TEST_F(Sim, BitsBelowTheOpcodeMakeNoDifference) {
    for (uint32_t word : {0x08000000u, 0x087fffffu}) {
        load({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
        send(word);        // identity
        send(0x08ffffffu); // 0x11: read the matrix
        EXPECT_EQ(results(), words_of({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})) << std::hex << word;
    }
}

TEST_F(Sim, InvalidWordsAreDroppedOneAtATime) {
    // Queued together, without the hook: each call drops only the front word.
    sim.tgp_in.notify = nullptr;
    for (uint32_t w : {0x34000000u, 0x02000000u, 0xffffffffu, command(0x25)}) sim.tgp_in.push(w);
    for (size_t left : {3u, 2u, 1u}) {
        sim.tgp_sim_run();
        EXPECT_EQ(sim.tgp_in.words.size(), left);
    }
    EXPECT_TRUE(results().empty());
    sim.tgp_sim_run();
    EXPECT_EQ(results(), std::vector<uint32_t>{0}); // the accumulator
    // Every empty entry of the table is invalid; every filled one is taken.
    int filled = 0;
    for (const auto& entry : tgp_sim::tgp_sim_command_table) filled += entry.handler != nullptr;
    EXPECT_EQ(filled, 71);
}

TEST_F(Sim, SkipDiscardsTheWordsWrittenAfterItsCall) {
    run(0x59, {0, 0, 0, 3});
    run(0x62, {0xdeadbeef});
    send({command(0x25), command(0x32), command(0x10)}); // three discarded
    EXPECT_TRUE(results().empty());
    send(command(0x25)); // the fourth is a command
    EXPECT_EQ(results(), std::vector<uint32_t>{0});
    // The count stays: another 0x62 skips three more.
    run(0x62, {0});
    send({1, 2, 3});
    run(0x32, {0, 0, 0});
    EXPECT_EQ(results(), std::vector<uint32_t>{0xbf800000u});
}

TEST_F(Sim, WordsQueuedBehindTheSkipInTheSameCallAreStillCommands) {
    run(0x59, {0, 0, 0, 1});
    sim.tgp_in.notify = nullptr;
    for (uint32_t w : {command(0x62), 7u, command(0x25), command(0x32)}) sim.tgp_in.push(w);
    sim.tgp_sim_run();
    EXPECT_EQ(results(), std::vector<uint32_t>{0}); // 0x25 ran; 0x32 waits for arguments
    sim.tgp_in.words.clear();
    sim.tgp_in.push(command(0x25));
    sim.tgp_sim_run(); // the pending skip takes this word, then the queue is empty
    EXPECT_TRUE(results().empty());
    EXPECT_EQ(sim.tgp_skip_total, 0u);
}

TEST_F(Sim, SkipOfZeroDiscardsNothing) {
    run(0x62, {0});
    send(command(0x25));
    EXPECT_EQ(results(), std::vector<uint32_t>{0});
}

TEST_F(Sim, ResultsBeyondTheBoundAreDroppedAndReportedOnce) {
    run(0x59, {0, 0, 0, 0xffffffffu}); // a raw count from the game
    testing::internal::CaptureStderr();
    send(command(0x64));
    send(command(0x64));
    run(0x00, {bits(1.0f), bits(1.0f)});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sim.tgp_out.words.size(), tgp_sim::out_limit);
    EXPECT_NE(log.find("tgp: output FIFO full"), std::string::npos);
    EXPECT_EQ(log.find("tgp:"), log.rfind("tgp:")); // once
    // Once drained, results flow again.
    results();
    run(0x00, {bits(1.0f), bits(1.0f)});
    EXPECT_EQ(results(), std::vector<uint32_t>{bits(2.0f)});
}

TEST(AngleSinCos, QuarterTurnsAreExactAndTheRestRoundsFromDouble) {
    struct row {
        int angle;
        float s, c;
    };
    const double k = 3.141592653589793 / 32768.0;
    auto at = [k](int a) {
        return row{a, static_cast<float>(std::sin(a * k)), static_cast<float>(std::cos(a * k))};
    };
    const row rows[] = {
        {0, 0.0f, 1.0f},
        {-32768, 0.0f, -1.0f},
        {16384, 1.0f, 0.0f},
        {-16384, -1.0f, 0.0f},
        at(1),
        at(-1),
        at(8192),
        at(-24576),
        at(16383),
        at(32767),
    };
    for (const row& r : rows) {
        const sin_cos_t sc = angle_sin_cos(static_cast<int16_t>(r.angle));
        EXPECT_EQ(bits(sc.s), bits(r.s)) << r.angle;
        EXPECT_EQ(bits(sc.c), bits(r.c)) << r.angle;
    }
    // Exact values: the generic path would give sin(pi) = 1.2e-16, not 0.
    EXPECT_EQ(bits(angle_sin_cos(-32768).s), 0u);
    EXPECT_EQ(bits(angle_sin_cos(16384).c), 0u);
}
