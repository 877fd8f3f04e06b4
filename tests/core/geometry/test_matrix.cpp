// The current matrix, its stack, the slots and the RAM block transfers. The
// expected values are worked out here in plain float arithmetic, in the order
// the commands define.
#include "sim_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace geometry_test;
using matrix_t = tgp_sim::matrix_t;

namespace {

// A matrix whose products round differently in every element.
const matrix_t m0 = {0.7f,  -1.3f, 2.1f,  0.37f, 1.9f,   -0.23f,
                     -2.7f, 0.11f, 1.61f, 10.5f, -3.25f, 7.125f};
const matrix_t a0 = {1.1f, 0.3f, -0.7f, -0.45f, 2.2f, 0.9f, 0.13f, -1.7f, 0.6f, 3.3f, 4.4f, -5.5f};

// a x m into out, element by element: row r of a combines the rows of m,
// translation added to the last. out may be a itself.
void product_into(const float* a, const float* m, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            const int i = 3 * r;
            float v = a[i] * m[c] + a[i + 1] * m[3 + c] + a[i + 2] * m[6 + c];
            if (r == 3) v = v + m[9 + c];
            out[i + c] = v;
        }
}

matrix_t product(const matrix_t& a, const matrix_t& m) {
    matrix_t out{};
    product_into(a.data(), m.data(), out.data());
    return out;
}

// The point transform x*R0 + y*R1 + z*R2 + T.
std::vector<uint32_t> transformed(const matrix_t& m, float x, float y, float z) {
    std::vector<uint32_t> out;
    for (int c = 0; c < 3; ++c)
        out.push_back(bits(x * m[c] + y * m[3 + c] + z * m[6 + c] + m[9 + c]));
    return out;
}

matrix_t with_translation(matrix_t m, const std::vector<uint32_t>& t) {
    for (int c = 0; c < 3; ++c) m[9 + c] = as_float(t[static_cast<size_t>(c)]);
    return m;
}

// Rows p and q rotated: Rp' = c*Rp - s*Rq, Rq' = s*Rp + c*Rq.
matrix_t rotated(matrix_t m, int p, int q, int angle) {
    const double k = 3.141592653589793 / 32768.0;
    const float s = static_cast<float>(std::sin(angle * k)),
                c = static_cast<float>(std::cos(angle * k));
    for (int i = 0; i < 3; ++i) {
        const float rp = m[static_cast<size_t>(3 * p + i)], rq = m[static_cast<size_t>(3 * q + i)];
        m[static_cast<size_t>(3 * p + i)] = c * rp - s * rq;
        m[static_cast<size_t>(3 * q + i)] = s * rp + c * rq;
    }
    return m;
}

matrix_t scaled(matrix_t m, float sx, float sy, float sz) {
    const float s[3] = {sx, sy, sz};
    for (int i = 0; i < 9; ++i) m[static_cast<size_t>(i)] = s[i / 3] * m[static_cast<size_t>(i)];
    return m;
}

} // namespace

TEST_F(Sim, MatrixCommandsChangeTheCurrentMatrix) {
    struct row {
        const char* what;
        int opcode;
        std::vector<uint32_t> args;
        matrix_t expected;
    };
    const row rows[] = {
        {"multiply from the left", 0x09, words_of(a0), product(a0, m0)},
        {"translate", 0x12, floats({1.5f, -2.25f, 0.3f}),
         with_translation(m0, transformed(m0, 1.5f, -2.25f, 0.3f))},
        {"scale rows, keep T", 0x13, floats({2.5f, -0.1f, 3.0f}), scaled(m0, 2.5f, -0.1f, 3.0f)},
        {"rotate about X", 0x14, {angle_word(3000)}, rotated(m0, 1, 2, 3000)},
        {"rotate about Y", 0x15, {angle_word(-7000)}, rotated(m0, 2, 0, -7000)},
        {"rotate about Z", 0x16, {0xabcd0000u | angle_word(12345)}, rotated(m0, 0, 1, 12345)},
        {"identity", 0x10, {}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {"basis reset", 0x4f, {}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 10.5f, -3.25f, 7.125f}},
    };
    for (const row& r : rows) {
        load(m0);
        run(r.opcode, r.args);
        run(0x11);
        EXPECT_EQ(results(), words_of(r.expected)) << r.what;
    }
}

TEST_F(Sim, MatrixCommandsWithResults) {
    struct row {
        const char* what;
        std::vector<uint32_t> words; // commands and arguments after loading m0
        std::vector<uint32_t> expected;
    };
    const row rows[] = {
        {"transform",
         {command(0x1a), bits(0.5f), bits(-1.75f), bits(3.1f)},
         transformed(m0, 0.5f, -1.75f, 3.1f)},
        {"read translation", {command(0x52)}, floats({10.5f, -3.25f, 7.125f})},
        {"identity then translate then transform",
         {command(0x10), command(0x12), bits(1), bits(2), bits(3), command(0x1a), 0, 0, 0},
         floats({1, 2, 3})},
        {"quarter turn about Z",
         {command(0x10), command(0x16), 0x4000, command(0x1a), bits(1), 0, 0},
         floats({0, -1, 0})},
        {"scale keeps the translation",
         {command(0x10), command(0x12), bits(5), bits(6), bits(7), command(0x13), bits(2), bits(3),
          bits(4), command(0x52)},
         floats({5, 6, 7})},
        {"translate and echo",
         {command(0x10), command(0x66), bits(1), bits(2), bits(3), 4, 5, 6, 7, 8, command(0x52)},
         {bits(3), 4, 5, 6, 7, 8, bits(1), bits(2), bits(3)}},
    };
    for (const row& r : rows) {
        load(m0);
        send(r.words);
        EXPECT_EQ(results(), r.expected) << r.what;
    }
}

TEST_F(Sim, RotationsByAQuarterTurnUseExactSineAndCosine) {
    // The zero cosine multiplies as a float: 0 times an infinite element of
    // R2 makes the new R2 element NaN.
    load({1, 0, 0, 0, 1, 0, 0, std::numeric_limits<float>::infinity(), 1, 0, 0, 0});
    run(0x14, {0x4000}); // R1 = 0*R1 - 1*R2, R2 = 1*R1 + 0*R2
    run(0x11);
    const std::vector<uint32_t> m = results();
    EXPECT_EQ(as_float(m[4]), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(as_float(m[7]))); // 1*1 + 0*inf
}

TEST_F(Sim, StackKeepsThirtyTwoMatrices) {
    for (int i = 0; i < 33; ++i) {
        run(0x07, floats({float(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        run(0x05);
    }
    EXPECT_EQ(sim.tgp_stack_top, 32);
    run(0x06);
    EXPECT_EQ(sim.tgp_matrix[0], 31.0f); // the 32nd, not the ignored 33rd
    for (int i = 0; i < 40; ++i) run(0x06);
    EXPECT_EQ(sim.tgp_matrix[0], 0.0f);
    EXPECT_EQ(sim.tgp_stack_top, 0);
    // Emptying the stack keeps the entries; popping from empty changes nothing.
    run(0x05);
    load(m0);
    run(0x08);
    run(0x06);
    EXPECT_EQ(sim.tgp_matrix, m0);
}

TEST_F(Sim, ReadPointerAndTranslationFromRam) {
    struct row {
        int opcode;
        uint32_t arg;
        uint16_t pointer;
    };
    const row rows[] = {{0x56, 0x8010, 0x0010},
                        {0x56, 0x0010, 0x8010},
                        {0x56, 0xffff8010u, 0x0010},
                        {0x67, 0x8010, 0x0011},
                        {0x67, 0x7fff, 0x0000}};
    for (const row& r : rows) {
        run(r.opcode, {r.arg});
        EXPECT_EQ(sim.tgp_read_ptr, r.pointer) << std::hex << r.arg;
    }
    // The pointer wraps inside the RAM and advances by three (16-bit).
    sim.tgp_ram[0x7ffe] = bits(1.0f);
    sim.tgp_ram[0x7fff] = bits(2.0f);
    sim.tgp_ram[0x0000] = bits(3.0f);
    run(0x56, {0xfffe}); // 0x7ffe
    load(m0);
    run(0x61);
    EXPECT_EQ(sim.tgp_read_ptr, 0x8001);
    run(0x52);
    EXPECT_EQ(results(), transformed(m0, 1.0f, 2.0f, 3.0f));
}

TEST_F(Sim, SlotsStoreLoadAndRead) {
    load(m0);
    run(0x4a, {20});
    run(0x4a, {21}); // beyond the last slot: nothing
    run(0x10);
    run(0x4b, {20});
    EXPECT_EQ(sim.tgp_matrix, m0);
    run(0x4b, {0xffffffffu});
    EXPECT_EQ(sim.tgp_matrix, m0);
    run(0x4e, {20});
    EXPECT_EQ(results(), words_of(m0));
    run(0x4e, {21});
    EXPECT_EQ(results(), std::vector<uint32_t>(12, 0));
}

TEST_F(Sim, SlotProducts) {
    sim.tgp_slots[2] = a0;
    run(0x10);
    run(0x4d, {2, 3}); // times the identity: a copy
    EXPECT_EQ(sim.tgp_slots[3], a0);
    load(m0);
    run(0x4d, {2, 4});
    EXPECT_EQ(sim.tgp_slots[4], product(a0, m0));
    run(0x4d, {2, 21}); // out of range: nothing
    run(0x4d, {21, 2});
    EXPECT_EQ(sim.tgp_slots[2], a0);
    // Same slot: element by element in place, later elements of a row seeing
    // the earlier ones already replaced.
    matrix_t s = a0;
    product_into(s.data(), m0.data(), s.data());
    run(0x4d, {2, 2});
    EXPECT_EQ(sim.tgp_slots[2], s);
    EXPECT_NE(s, product(a0, m0));
}

TEST_F(Sim, FlattenZeroesTheMiddleOfEachSlotRow) {
    for (size_t k = 0; k < 21; ++k) sim.tgp_slots[k] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    run(0x10);
    run(0x5f);
    EXPECT_EQ(sim.tgp_slots[0], (matrix_t{1, 0, 3, 4, 0, 6, 7, 0, 9, 10, 0, 12}));
    EXPECT_EQ(sim.tgp_slots[15], sim.tgp_slots[0]);
    EXPECT_EQ(sim.tgp_slots[16], (matrix_t{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})); // untouched
    // The zero multiplies R1 as a float: an infinite R1 gives NaN.
    sim.tgp_slots[1] = a0;
    matrix_t m = m0;
    m[4] = std::numeric_limits<float>::infinity();
    load(m);
    run(0x5f);
    matrix_t flat = a0;
    for (int r = 0; r < 4; ++r) flat[static_cast<size_t>(3 * r + 1)] = 0.0f;
    const matrix_t expected = product(flat, m);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(bits(sim.tgp_slots[1][i]), bits(expected[i])) << i;
    EXPECT_TRUE(std::isnan(sim.tgp_slots[1][1]));
}

TEST_F(Sim, SlotBlocksMoveBetweenSlotsAndRam) {
    for (size_t k = 0; k < 21; ++k)
        for (size_t j = 0; j < 12; ++j) sim.tgp_slots[k][j] = static_cast<float>(k * 100 + j);
    std::fill(sim.tgp_ram.begin(), sim.tgp_ram.end(), 0xeeeeeeeeu);
    run(0x54, {0x100});
    for (uint32_t k = 0; k < 16; ++k) {
        for (uint32_t j = 0; j < 16; ++j) {
            const uint32_t expected = j < 12 ? bits(static_cast<float>(k * 100 + j)) : 0xeeeeeeeeu;
            EXPECT_EQ(sim.tgp_ram[0x100 + 16 * k + j], expected) << k << " " << j;
        }
    }
    EXPECT_EQ(sim.tgp_ram[0x200], 0xeeeeeeeeu);
    const auto saved = sim.tgp_slots;
    for (auto& slot : sim.tgp_slots) slot.fill(0);
    run(0x55, {0x100});
    for (size_t k = 0; k < 16; ++k) EXPECT_EQ(sim.tgp_slots[k], saved[k]) << k;
    EXPECT_EQ(sim.tgp_slots[16], matrix_t{}); // slots 16-20 take no part
}

TEST_F(Sim, BlocksNearTheEndOfRamWrapInsideIt) {
    for (size_t j = 0; j < 12; ++j) sim.tgp_slots[15][j] = static_cast<float>(j + 1);
    run(0x54, {0x7f10}); // slot 15 at 0x8000-0x800b: RAM words 0-11
    for (uint32_t j = 0; j < 12; ++j) EXPECT_EQ(sim.tgp_ram[j], bits(static_cast<float>(j + 1)));
    run(0x55, {0xffffff10u});
    EXPECT_EQ(sim.tgp_slots[15][11], 12.0f);
    // The matrix from RAM: e0 from word base, e11 from base + 11, wrapping.
    for (uint32_t j = 0; j < 12; ++j)
        sim.tgp_ram[(0x7ffa + j) & 0x7fff] = bits(static_cast<float>(j) * 0.5f);
    run(0x60, {0x7ffa});
    for (size_t j = 0; j < 12; ++j) EXPECT_EQ(sim.tgp_matrix[j], static_cast<float>(j) * 0.5f);
    for (uint32_t j = 0; j < 12; ++j) sim.tgp_ram[8 + j] = bits(static_cast<float>(j) + 40.0f);
    run(0x60, {8});
    EXPECT_EQ(sim.tgp_matrix[0], 40.0f);
    EXPECT_EQ(sim.tgp_matrix[11], 51.0f);
}
