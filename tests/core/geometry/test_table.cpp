// Data-table queries: with the board's empty table every answer is zero; a
// table of the test's own shows the record reads and the surface search.
#include "sim_fixture.h"

#include <limits>

using namespace geometry_test;

TEST_F(Sim, EmptyTableAnswersZeros) {
    for (int32_t bank : {0, 100, -5}) {
        run(0x0d, {static_cast<uint32_t>(bank)});
        EXPECT_EQ(sim.tgp_bank, bank);
        sim.tgp_ram[0] = sim.tgp_ram[1] = sim.tgp_ram[2] = 0xffffffff;
        run(0x18, {3});
        run(0x2c, {3});
        run(0x30, {3});
        run(0x36, {bits(1.0f), 7, bits(2.0f), bits(3.0f)});
        EXPECT_EQ(results(), std::vector<uint32_t>(16, 0)) << bank;
        EXPECT_EQ(sim.tgp_ram[0], 0u);
        EXPECT_EQ(sim.tgp_ram[1], 0u);
        EXPECT_EQ(sim.tgp_ram[2], 0u);
    }
}

namespace {

// A table with one bank at 0: word 16 is the list offset (0), word 32 the
// record base. Records are 16 words: corners P0-P3 and the centre C.
struct table_builder {
    std::vector<uint32_t> words = std::vector<uint32_t>(64, 0);

    explicit table_builder(uint32_t record_base) { words[32] = record_base; }

    // A square of half-size h around (cx, cz), corner heights given, centre at cy.
    void record(uint32_t base, uint32_t m, float cx, float cz, float h, const float (&ys)[4],
                float cy) {
        const float corners[4][2] = {
            {cx - h, cz - h}, {cx + h, cz - h}, {cx + h, cz + h}, {cx - h, cz + h}};
        const uint32_t at = base + 16 * m;
        if (words.size() < at + 16) words.resize(at + 16, 0);
        for (uint32_t j = 0; j < 4; ++j) {
            words[at + 3 * j] = bits(corners[j][0]);
            words[at + 3 * j + 1] = bits(ys[j]);
            words[at + 3 * j + 2] = bits(corners[j][1]);
        }
        words[at + 12] = bits(cx);
        words[at + 13] = bits(cy);
        words[at + 14] = bits(cz);
        words[at + 15] = 0x1234; // read only by 0x30
    }
    void list(uint32_t at, std::initializer_list<int32_t> entries) {
        if (words.size() < at + entries.size() + 1) words.resize(at + entries.size() + 1, 0);
        words[at] = static_cast<uint32_t>(static_cast<int32_t>(entries.size()));
        uint32_t i = at + 1;
        for (int32_t m : entries) words[i++] = static_cast<uint32_t>(m);
    }
};

} // namespace

TEST_F(Sim, RecordReadsFromATable) {
    table_builder t(64);
    t.record(64, 1, 5, 6, 1, {1, 2, 3, 4}, 2.5f);
    sim.tgp_data_rom = &t.words;
    run(0x18, {1});
    std::vector<uint32_t> expected(t.words.begin() + 80, t.words.begin() + 92);
    EXPECT_EQ(results(), expected);
    run(0x2c, {1});
    EXPECT_EQ(results(), floats({5, 2.5f, 6}));
    run(0x30, {0xabcd0001}); // only the low 16 bits of n
    EXPECT_EQ(results(), std::vector<uint32_t>{0x1234});
    run(0x18, {2}); // past the end: zeros
    EXPECT_EQ(results(), std::vector<uint32_t>(12, 0));
    // The bank selects the word that holds the record base.
    t.words[48] = 80;
    run(0x0d, {16});
    run(0x2c, {0});
    EXPECT_EQ(results(), floats({5, 2.5f, 6}));
    run(0x30, {0x10000}); // n & 0xffff = 0: word 80 + 15
    EXPECT_EQ(results(), std::vector<uint32_t>{0x1234});
}

TEST_F(Sim, SurfaceHeightFindsTheNearestTriangleUnderThePoint) {
    table_builder t(128);
    // Record 0: flat at height 1 around (0, 0); record 1: a slope around
    // (0, 0) too, higher; record 2 far away.
    t.record(128, 0, 0, 0, 2, {1, 1, 1, 1}, 1);
    t.record(128, 1, 0, 0, 2, {4, 6, 8, 6}, 6);
    t.record(128, 2, 50, 50, 1, {9, 9, 9, 9}, 9);
    t.list(40, {2, 0, 1});
    sim.tgp_data_rom = &t.words;

    struct row {
        const char* what;
        float y, x, z;
        uint32_t list_at;
        float height;
        uint32_t index;
    };
    const row rows[] = {
        {"near the flat one", 1.5f, 0.5f, 0.25f, 40, 1.0f, 1},
        {"outside every triangle", 1.0f, 30, 30, 40, 0.0f, 0},
        {"empty list", 1.0f, 0, 0, 44, 0.0f, 0},
    };
    for (const row& r : rows) {
        run(0x36, {bits(r.y), r.list_at, bits(r.x), bits(r.z)});
        EXPECT_EQ(sim.tgp_ram[0], 0u) << r.what;
        EXPECT_EQ(as_float(sim.tgp_ram[1]), r.height) << r.what;
        EXPECT_EQ(sim.tgp_ram[2], r.index) << r.what;
    }
    // Near the slope: the height is v*(N.y - C.y) + (u*(P.y - C.y) + C.y) of
    // the triangle holding the point (edge 0: P0 = (-2, -2), P1 = (2, -2)).
    const float x = 0.5f, z = -1.0f;
    const float px = -2, pz = -2, nx = 2, nz = -2; // relative to the centre
    const float den = px * nz - nx * pz;
    const float u = (nz * (x - 0) - nx * (z - 0)) / den;
    const float v = (px * (z - 0) - pz * (x - 0)) / den;
    const float h = v * (6.0f - 6.0f) + (u * (4.0f - 6.0f) + 6.0f);
    run(0x36, {bits(7.0f), 40, bits(x), bits(z)});
    EXPECT_EQ(sim.tgp_ram[1], bits(h));
    EXPECT_EQ(sim.tgp_ram[2], 3u); // i + m - a - 1 with i = 43, m = 1, a = 40
    // The list offset of the bank moves the list.
    t.words[16] = 4;
    run(0x36, {bits(1.5f), 36, bits(0.5f), bits(0.25f)});
    EXPECT_EQ(sim.tgp_ram[2], 1u);
}

TEST_F(Sim, SurfaceHeightKeepsTheFirstOfEqualDistances) {
    table_builder t(128);
    t.record(128, 0, 0, 0, 2, {3, 3, 3, 3}, 3);
    t.record(128, 1, 0, 0, 2, {3, 3, 3, 3}, 3);
    t.list(40, {1, 0});
    sim.tgp_data_rom = &t.words;
    run(0x36, {bits(0.0f), 40, bits(0.1f), bits(0.1f)});
    EXPECT_EQ(as_float(sim.tgp_ram[1]), 3.0f);
    EXPECT_EQ(sim.tgp_ram[2], 1u); // i = 41 with m = 1
    // A count far beyond the table ends at the table's end.
    t.list(40, {0});
    t.words[40] = 0x7fffffff;
    run(0x36, {bits(0.0f), 40, bits(0.1f), bits(0.1f)});
    EXPECT_EQ(as_float(sim.tgp_ram[1]), 3.0f);
    EXPECT_EQ(sim.tgp_ram[2], 0u);
}
