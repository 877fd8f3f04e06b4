// Distances, the stored sphere and circle, the closest approach of two moving
// points and the limit test of a transformed point.
#include "sim_fixture.h"

#include <cmath>
#include <limits>

using namespace geometry_test;

namespace {

float sq(float v) { return v * v; }

// The closest approach as the command defines it, per axis (a0, a1, b0, b1).
float closest(const float (&w)[12]) {
    // Per axis, d0 is a's offset from b at the start, d1 at the end, and v the relative motion
    // over the step; for "crossing at half the step" (a 0→10, b 5), d0 = -5, d1 = 5, v = 10.
    float d0[3], d1[3], v[3];
    for (int i = 0; i < 3; ++i) {
        const float* p = &w[4 * i];
        d0[i] = p[0] - p[2];
        d1[i] = p[1] - p[3];
        v[i] = (p[1] - p[0]) - (p[3] - p[2]);
    }
    const float vv = sq(v[0]) + sq(v[1]) + sq(v[2]);
    float t = 0.0f;
    // Negated so that a NaN vv still takes the division; below the threshold word, t stays 0 and
    // the start distance results.
    if (!(vv < std::bit_cast<float>(0x3a83126fu))) {
        // t minimises |d0 + v·t|: with d0 = -5 and v = 10, vv = 100 and t = 0.5, giving distance
        // 0. Only the upper bound is clamped here; a negative t is handled by the blend below.
        t = -(v[0] * d0[0] + v[1] * d0[1] + v[2] * d0[2]) / vv;
        if (t > 1.0f) t = 1.0f;
    }
    float q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = t < 0.0f ? d1[i] * 0.0f + d0[i] : d1[i] * t + d0[i] * (1.0f - t);
    return std::sqrt(sq(q[0]) + sq(q[1]) + sq(q[2]));
}

std::vector<uint32_t> words12(const float (&w)[12]) {
    std::vector<uint32_t> out;
    for (float v : w) out.push_back(bits(v));
    return out;
}

} // namespace

TEST_F(Sim, DistancesToPointsSphereAndCircle) {
    struct row {
        const char* what;
        std::vector<uint32_t> words;
        float expected;
    };
    // The rows share the simulation's state: "sphere centre" reuses the sphere (0,0,0,1) stored by
    // the first row, so a point at its centre gives 0 - 1 = -1, and reordering the rows changes
    // the results.
    const row rows[] = {
        {"sphere (0,0,0,1), point (3,4,0)",
         {command(0x0e), 0, 0, 0, bits(1), command(0x2e), bits(3), bits(4), 0},
         4.0f},
        {"sphere centre", {command(0x2e), 0, 0, 0}, -1.0f},
        {"sphere generic",
         {command(0x0e), bits(0.1f), bits(0.2f), bits(0.3f), bits(0.05f), command(0x2e), bits(1.7f),
          bits(-2.3f), bits(0.9f)},
         std::sqrt(sq(1.7f - 0.1f) + sq(-2.3f - 0.2f) + sq(0.9f - 0.3f)) - 0.05f},
        {"circle (1,1,2), point (4,5)",
         {command(0x40), bits(1), bits(1), bits(2), command(0x41), bits(4), bits(5)},
         3.0f},
        {"circle generic",
         {command(0x40), bits(0.3f), bits(-0.6f), bits(0.25f), command(0x41), bits(2.2f),
          bits(1.1f)},
         std::sqrt(sq(2.2f - 0.3f) + sq(1.1f - -0.6f)) - 0.25f},
        {"X-Z plane", {command(0x43), 0, 0, bits(3), bits(4)}, 5.0f},
        {"X-Z plane generic",
         {command(0x43), bits(0.3f), bits(1.9f), bits(-2.2f), bits(0.7f)},
         std::sqrt(sq(0.7f - 1.9f) + sq(-2.2f - 0.3f))},
        {"two points",
         {command(0x1f), bits(0.1f), bits(0.2f), bits(0.3f), bits(1.4f), bits(-0.5f), bits(2.6f)},
         std::sqrt(sq(0.1f - 1.4f) + sq(0.2f - -0.5f) + sq(0.3f - 2.6f))},
    };
    for (const row& r : rows) {
        send(r.words);
        EXPECT_EQ(results(), floats({r.expected})) << r.what;
    }
}

TEST_F(Sim, ClosestApproachOfTwoMovingPoints) {
    struct row {
        const char* what;
        float w[12];    // per axis: a0, a1, b0, b1
        float expected; // NaN: only the formula's value is known
    };
    // A NaN expected value makes the second check below skip that row.
    const float formula = std::numeric_limits<float>::quiet_NaN();
    const row rows[] = {
        {"crossing at half the step", {0, 10, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0f},
        {"standing still: the start distance", {1, 1, 4, 4, 2, 2, 6, 6, 0, 0, 0, 0}, 5.0f},
        {"moving apart (t < 0): the start distance", {1, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0}, 3.0f},
        {"closest after the step (t > 1): the end distance",
         {0, 1, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0},
         9.0f},
        {"slow motion below the threshold counts as still",
         {0, 0.01f, 3, 3, 0, 0.01f, 4, 4, 0, 0, 0, 0},
         5.0f},
        {"generic",
         {0.3f, 1.7f, 2.2f, 0.4f, -1.1f, 0.6f, 0.9f, -0.3f, 2.5f, 2.4f, -0.8f, 1.9f},
         formula},
    };
    for (const row& r : rows) {
        run(0x48, words12(r.w));
        const std::vector<uint32_t> got = results();
        // Every row is compared bit for bit with the reference above; the hand-worked value is
        // checked as well where one is given.
        EXPECT_EQ(got, floats({closest(r.w)})) << r.what;
        if (!std::isnan(r.expected)) {
            EXPECT_EQ(got, floats({r.expected})) << r.what;
        }
    }
}

TEST_F(Sim, LimitsOfATransformedPoint) {
    // Bounds are sent as 10, -10, 20, -20, and the identity loaded next lets points pass through
    // unchanged.
    run(0x65, {0, 0, 0, bits(10), bits(-10), bits(20), bits(-20)});
    run(0x10);
    struct row {
        float x, y, z;
        std::vector<uint32_t> expected;
    };
    const float nan_f = std::numeric_limits<float>::quiet_NaN();
    // Each expected triple is x out of range, a constant 1, then z out of range; the bounds
    // themselves count as inside, while 11 > 10 and 25 > 20 give {1, 1, 1}.
    const row rows[] = {
        {5, 0, 0, {0, 1, 0}},
        {11, 0, 25, {1, 1, 1}},
        {-10, 0, -20, {0, 1, 0}}, // bounds inside
        {10, 0, 20, {0, 1, 0}},
        {-10.5f, 0, 0, {1, 1, 0}},
        {0, 0, -21, {0, 1, 1}},
        {nan_f, 0, 0, {1, 1, 1}}, // NaN reaches both axes through the matrix
    };
    for (const row& r : rows) {
        run(0x57, floats({r.x, r.y, r.z}));
        EXPECT_EQ(results(), r.expected) << r.x << " " << r.z;
    }
    // The point goes through the current matrix first.
    run(0x12, floats({30, 0, 0}));
    // After the translation by 30, x = -25 becomes 5, inside the bounds, although -25 itself is
    // not.
    run(0x57, floats({-25, 0, 0}));
    EXPECT_EQ(results(), (std::vector<uint32_t>{0, 1, 0}));
    // The limits are held as low then high per axis, whatever order they were sent in.
    EXPECT_EQ(sim.tgp_limits, (std::array<float, 4>{-10, 10, -20, 20}));
}
