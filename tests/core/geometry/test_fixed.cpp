// Repeat count, pseudo-random numbers and the commands that answer without
// computing: each takes exactly its argument words, so the next command
// word lines up.
#include "sim_fixture.h"

using namespace geometry_test;

TEST_F(Sim, RandomNumbersFollowTheRepeatCount) {
    run(0x59, {7, 8, 9, 2});
    EXPECT_EQ(sim.tgp_count, 2u);
    run(0x64);
    EXPECT_EQ(results(), floats({8.38f, 7.58f}));
    EXPECT_EQ(sim.tgp_seed, 1103527590u * 1103515245u + 12345u);
    // The same generator, continued, as the command defines it.
    uint32_t seed = sim.tgp_seed;
    run(0x59, {0, 0, 0, 5});
    run(0x64);
    std::vector<uint32_t> expected;
    for (int i = 0; i < 5; ++i) {
        seed = seed * 1103515245u + 12345u;
        expected.push_back(bits(static_cast<float>(((seed >> 16) & 0x7fff) % 1000 / 100.0)));
    }
    EXPECT_EQ(results(), expected);
    run(0x59, {0, 0, 0, 0});
    run(0x64);
    EXPECT_TRUE(results().empty());
}

TEST_F(Sim, FixedAnswersTakeTheirArgumentsAndAnswerTheSame) {
    struct row {
        int opcode;
        int args;
        std::vector<uint32_t> expected;
    };
    const row rows[] = {
        {0x50, 0, {}},
        {0x63, 0, {}},
        {0x5d, 1, {}},
        {0x5e, 1, {}},
        {0x5c, 4, {}},
        {0x31, 12, {}},
        {0x32, 3, {0xbf800000u}},
        {0x2a, 3, std::vector<uint32_t>(6, 0)},
        {0x2b, 6, std::vector<uint32_t>(4, 0)},
    };
    for (const row& r : rows) {
        // Arguments that look like commands are still arguments; a read of
        // the accumulator follows and must come out right after.
        run(r.opcode, std::vector<uint32_t>(static_cast<size_t>(r.args), command(0x25)));
        run(0x25);
        std::vector<uint32_t> expected = r.expected;
        expected.push_back(0);
        EXPECT_EQ(results(), expected) << std::hex << r.opcode;
        EXPECT_TRUE(sim.tgp_in.words.empty());
    }
}
