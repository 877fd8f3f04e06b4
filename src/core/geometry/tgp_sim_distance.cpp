// Distances and range tests of the native geometry simulation: point to
// point, to a stored sphere or circle, the closest approach of two moving
// points, and a transformed point against stored X and Z limits.
#include "core/geometry/tgp_sim.h"

#include <cmath>

namespace {

float square(float v) { return v * v; }

} // namespace

void tgp_sim::cmd_set_sphere() {
    for (float& e : tgp_sphere) e = pop_float();
}

void tgp_sim::cmd_sphere_distance() {
    const float x = pop_float(), y = pop_float(), z = pop_float();
    const auto& s = tgp_sphere;
    push_float(std::sqrt(square(x - s[0]) + square(y - s[1]) + square(z - s[2])) - s[3]);
}

void tgp_sim::cmd_set_circle() {
    for (float& e : tgp_circle) e = pop_float();
}

void tgp_sim::cmd_circle_distance() {
    const float x = pop_float(), z = pop_float();
    const auto& c = tgp_circle;
    push_float(std::sqrt(square(x - c[0]) + square(z - c[1])) - c[2]);
}

void tgp_sim::cmd_distance_xz() {
    const float x1 = pop_float(), z1 = pop_float(), x2 = pop_float(), z2 = pop_float();
    push_float(std::sqrt(square(z2 - z1) + square(x2 - x1)));
}

void tgp_sim::cmd_distance() {
    float p[6];
    for (float& e : p) e = pop_float();
    push_float(std::sqrt(square(p[0] - p[3]) + square(p[1] - p[4]) + square(p[2] - p[5])));
}

// Per axis the words are: first point at the start and the end of the step,
// then the second point likewise.
void tgp_sim::cmd_closest_approach() {
    float d0[3], d1[3], v[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float a0 = pop_float(), a1 = pop_float(), b0 = pop_float(), b1 = pop_float();
        d0[axis] = a0 - b0;
        d1[axis] = a1 - b1;
        v[axis] = (a1 - a0) - (b1 - b0);
    }
    const float vv = square(v[0]) + square(v[1]) + square(v[2]);
    float t = 0.0f;
    if (!(vv < 0.001f)) {
        t = -(v[0] * d0[0] + v[1] * d0[1] + v[2] * d0[2]) / vv;
        if (t > 1.0f) t = 1.0f;
    }
    float q[3];
    for (int axis = 0; axis < 3; ++axis)
        q[axis] = t < 0.0f ? d1[axis] * 0.0f + d0[axis] : d1[axis] * t + d0[axis] * (1.0f - t);
    push_float(std::sqrt(square(q[0]) + square(q[1]) + square(q[2])));
}

// Words 1-3 are not used; then x_max, x_min, z_max, z_min.
void tgp_sim::cmd_set_limits() {
    for (int i = 0; i < 3; ++i) tgp_in.pop();
    tgp_limits[1] = pop_float();
    tgp_limits[0] = pop_float();
    tgp_limits[3] = pop_float();
    tgp_limits[2] = pop_float();
}

// 0 inside the bounds (bounds included), 1 outside or NaN; the middle word
// is always 1.
void tgp_sim::cmd_test_limits() {
    const float x = pop_float(), y = pop_float(), z = pop_float();
    float p[3];
    transform(x, y, z, p);
    auto outside = [](float v, float lo, float hi) -> uint32_t {
        return lo <= v && !(v > hi) ? 0 : 1;
    };
    push_word(outside(p[0], tgp_limits[0], tgp_limits[1]));
    push_word(1);
    push_word(outside(p[2], tgp_limits[2], tgp_limits[3]));
}
