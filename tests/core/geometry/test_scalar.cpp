// Single-number commands, the accumulator, sine and cosine of angles and the
// angle of a vector, with the IEEE corners the commands pass through.
#include "sim_fixture.h"

#include <cmath>
#include <limits>

using namespace geometry_test;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan_f = std::numeric_limits<float>::quiet_NaN();
// NaN compares unequal to itself as a float, so the NaN cases are written and compared as raw
// words; this is the host's quiet NaN pattern.
const uint32_t nan_bits = bits(nan_f);

// One command run: its opcode, its argument words, the answer words wanted, and a label printed
// when they differ.
struct case_t {
    const char* what;
    int opcode;
    std::vector<uint32_t> args;
    std::vector<uint32_t> expected;
};

// Angles count 32768 units per half turn, so 0x4000 is a quarter turn (16384 * pi / 32768 = pi /
// 2); the sine is taken in double and rounded once to float.
float sin_of(int a) { return static_cast<float>(std::sin(a * (3.141592653589793 / 32768.0))); }
float cos_of(int a) { return static_cast<float>(std::cos(a * (3.141592653589793 / 32768.0))); }

// The angle the commands give for a generic (x, y).
uint32_t atan_angle(float x, float y) {
    // atan2 gives radians in (-pi, pi], scaled here to the same angle units: (1, 1) gives pi / 4,
    // that is 8192 = 0x2000.
    const double t =
        std::atan2(static_cast<double>(y), static_cast<double>(x)) * 32768.0 / 3.141592653589793;
    // Truncates toward zero, keeps the low 16 bits as a signed value and sign-extends them to a
    // word, so a quarter turn clockwise (-16384) becomes 0xffffc000.
    return static_cast<uint32_t>(
        static_cast<int32_t>(static_cast<int16_t>(static_cast<int32_t>(t))));
}

} // namespace

TEST_F(Sim, ScalarCommands) {
    const float third = 1.0f / 3.0f;
    // Quotients are the divisor's reciprocal times the dividend, not a direct division, so 0.7 /
    // 0.3 expects (1 / 0.3) * 0.7 with float roundings; dividing by either zero gives +0, and by
    // -infinity gives 6 * -0 = -0.
    const case_t cases[] = {
        {"sum", 0x00, floats({0.1f, 0.2f}), floats({0.1f + 0.2f})},
        {"difference", 0x01, floats({0.1f, 0.7f}), floats({0.1f - 0.7f})},
        {"product", 0x02, floats({0.1f, 0.7f}), floats({0.1f * 0.7f})},
        {"quotient through the reciprocal", 0x03, floats({1.0f, 3.0f}), floats({third * 1.0f})},
        {"quotient 0.7 / 0.3", 0x03, floats({0.7f, 0.3f}), floats({(1.0f / 0.3f) * 0.7f})},
        {"quotient by +0", 0x03, floats({6.0f, 0.0f}), floats({0.0f})},
        {"quotient by -0", 0x03, floats({6.0f, -0.0f}), floats({0.0f})},
        {"quotient by NaN", 0x03, {bits(6.0f), nan_bits}, {nan_bits}},
        {"quotient by infinity", 0x03, floats({6.0f, -inf}), floats({-0.0f})},
        {"square root", 0x2d, floats({2.0f}), floats({std::sqrt(2.0f)})},
        {"square root of -0", 0x2d, floats({-0.0f}), floats({-0.0f})},
        {"square root of infinity", 0x2d, floats({inf}), floats({inf})},
        {"sum of infinities", 0x00, floats({inf, -inf}), {bits(inf + -inf)}},
    };
    for (const case_t& c : cases) {
        run(c.opcode, c.args);
        EXPECT_EQ(results(), c.expected) << c.what;
    }
    // For the square root of -1 only NaN-ness is checked; its bit pattern is left open.
    run(0x2d, floats({-1.0f}));
    EXPECT_TRUE(std::isnan(as_float(results().at(0))));
}

TEST_F(Sim, Accumulator) {
    // 0x24 loads the accumulator, 0x26 adds the argument to it, 0x29 divides it by the argument
    // and 0x25 reads it back.
    run(0x24, {0x40400000}); // 3.0, bit for bit
    run(0x26, floats({1.0f}));
    run(0x29, floats({2.0f}));
    run(0x25);
    EXPECT_EQ(results(), std::vector<uint32_t>{0x40000000}); // (3 + 1) / 2
    // The accumulator still holds 2.0: 0x27 subtracts the argument from it (2 - 0.3), then 0x28
    // multiplies by 0.7, each step rounded to float.
    run(0x27, floats({0.3f}));
    run(0x28, floats({0.7f}));
    run(0x25);
    EXPECT_EQ(results(), floats({0.7f * (2.0f - 0.3f)}));
    // Any word loads and reads back unchanged, NaN payloads included.
    run(0x24, {0x7fc12345});
    run(0x25);
    EXPECT_EQ(results(), std::vector<uint32_t>{0x7fc12345});
    // Division by zero is not tested for.
    run(0x24, {bits(5.0f)});
    // 5 / +0 follows IEEE float division and gives +infinity.
    run(0x29, floats({0.0f}));
    run(0x25);
    EXPECT_EQ(results(), floats({inf}));
    // A zero word is +0, and 0 / 0 gives a NaN whose bits are not pinned, so only isnan is
    // checked.
    run(0x24, {0});
    run(0x29, floats({0.0f}));
    run(0x25);
    EXPECT_TRUE(std::isnan(as_float(results().at(0))));
}

TEST_F(Sim, SineCosineAndTheirRadiusProducts) {
    // The angle's low 16 bits choose it: 0x18000 acts as 0x8000 (a half turn, cosine -1) and
    // 0x10000 as 0. 0x1d scales the sine by the second word r and 0x1e the cosine, so at angle 0 r
    // sine is -2 * +0 = -0, and a half turn's sine is an exact +0. 0x47 answers r sine, r cosine
    // and those two plus the third and fourth words: at angle 0 with r 5, (0, 5, 0 + 1, 5 + 2).
    const case_t cases[] = {
        {"sine of a quarter turn", 0x1b, {0x4000}, floats({1.0f})},
        {"cosine of a quarter turn", 0x1c, {0x4000}, floats({0.0f})},
        {"cosine of a half turn, high half ignored", 0x1c, {0x18000}, floats({-1.0f})},
        {"sine of a full turn", 0x1b, {0x10000}, floats({0.0f})},
        {"sine of -1234", 0x1b, {angle_word(-1234)}, floats({sin_of(-1234)})},
        {"cosine of 5000", 0x1c, {5000}, floats({cos_of(5000)})},
        {"r sine at 0", 0x1d, {0, bits(-2.0f)}, floats({-0.0f})},
        {"r cosine at 0", 0x1e, {0, bits(-2.0f)}, floats({-2.0f})},
        {"r cosine, quarter turn, r = -2", 0x1e, {0x4000, bits(-2.0f)}, floats({-0.0f})},
        {"r sine, quarter turn", 0x1d, {0x4000, bits(-2.5f)}, floats({-2.5f})},
        {"r sine, minus a quarter turn", 0x1d, {0xc000, bits(2.5f)}, floats({-2.5f})},
        {"r cosine, half turn", 0x1e, {0x8000, bits(2.5f)}, floats({-2.5f})},
        {"r sine, half turn", 0x1d, {0x8000, bits(2.5f)}, floats({0.0f})},
        {"r sine generic", 0x1d, {777, bits(3.3f)}, floats({sin_of(777) * 3.3f})},
        {"r cosine generic",
         0x1e,
         {angle_word(-20000), bits(3.3f)},
         floats({cos_of(-20000) * 3.3f})},
        {"polar offset at 0", 0x47, {0, bits(5.0f), bits(1.0f), bits(2.0f)}, floats({0, 5, 1, 7})},
        {"polar offset generic",
         0x47,
         {900, bits(1.7f), bits(0.1f), bits(-0.2f)},
         floats({sin_of(900) * 1.7f, cos_of(900) * 1.7f, sin_of(900) * 1.7f + 0.1f,
                 cos_of(900) * 1.7f + -0.2f})},
    };
    for (const case_t& c : cases) {
        run(c.opcode, c.args);
        EXPECT_EQ(results(), c.expected) << c.what;
    }
    // r times an exact zero is a float product: infinite r gives NaN.
    for (uint32_t angle : {0x4000u, 0x0000u}) {
        // The non-zero angle is the quarter turn, whose cosine is exactly 0, so it goes to 0x1e;
        // angle 0 has sine exactly 0 and goes to 0x1d.
        run(angle ? 0x1e : 0x1d, {angle, bits(inf)});
        EXPECT_TRUE(std::isnan(as_float(results().at(0)))) << angle;
    }
}

TEST_F(Sim, AngleOfAVector) {
    struct row {
        float x, y;
        uint32_t angle;
    };
    // 0x0a takes x, then y. Half turns come out as 0xffff8000 and quarter turns below the axis as
    // 0xffffc000, the same sign-extended form as atan_angle; infinities follow atan2: (inf, inf)
    // is pi / 4 = 0x2000 and (-inf, -1) is -pi = 0xffff8000.
    const row rows[] = {
        {1, 0, 0},
        {-1, 0, 0xffff8000},
        {0, 1, 0x4000},
        {0, -1, 0xffffc000},
        {1, 1, 0x2000},
        {-1, -1, 0xffffa000},
        {0, 0, 0},
        {-0.0f, 0, 0}, // -0 >= 0
        {-0.0f, -0.0f, 0},
        {nan_f, 0, 0xffff8000}, // y zero, x NaN: not >= 0
        {0, nan_f, 0xffffc000}, // x zero, y NaN counts as non-zero and is not >= 0
        {nan_f, 1, 0},          // NaN from atan2: angle 0
        {1, nan_f, 0},
        {-1, 1e-30f, 0xffff8000}, // just below a half turn: 32768 truncates, low half 0x8000
        {3, 4, atan_angle(3, 4)},
        {-5, 0.25f, atan_angle(-5, 0.25f)},
        {inf, inf, 0x2000},
        {-inf, -1, 0xffff8000},
    };
    for (const row& r : rows) {
        run(0x0a, floats({r.x, r.y}));
        EXPECT_EQ(results(), std::vector<uint32_t>{r.angle}) << r.x << ", " << r.y;
    }
    // Of a difference: each coordinate rounded to float first.
    run(0x0f, floats({1.1f, 0.3f, 0.2f, 2.9f}));
    EXPECT_EQ(results(), std::vector<uint32_t>{atan_angle(1.1f - 0.2f, 0.3f - 2.9f)});
    // (2 - 2, 5 - 3) = (0, 2) points straight along +y: a quarter turn.
    run(0x0f, floats({2, 5, 2, 3}));
    EXPECT_EQ(results(), std::vector<uint32_t>{0x4000});
}
