// Single-number arithmetic, the accumulator, square root, sine and cosine of
// angles and the angle of a vector, for the native geometry simulation.
#include "core/geometry/tgp_sim.h"

#include <bit>
#include <cmath>

namespace {

// r times the sine and cosine of an angle; at the quarter turns the products
// by 1 and -1 are r and -r themselves and the zeros are float products.
sin_cos_t scaled_sin_cos(int16_t angle, float r) {
    switch (angle) {
        case 0: return {r * 0.0f, r};
        case -32768: return {r * 0.0f, -r};
        case 16384: return {r, r * 0.0f};
        case -16384: return {-r, r * 0.0f};
        default: break;
    }
    const sin_cos_t u = angle_sin_cos(angle);
    return {u.s * r, u.c * r};
}

// The 16-bit angle of the vector (x, y), sign-extended to a word.
uint32_t vector_angle(float x, float y) {
    int16_t angle;
    if (y == 0.0f) {
        angle = x >= 0.0f ? 0 : -0x8000;
    } else if (x == 0.0f) {
        angle = y >= 0.0f ? 0x4000 : -0x4000;
    } else {
        const double t = std::atan2(static_cast<double>(y), static_cast<double>(x)) * 32768.0 /
                         3.141592653589793;
        // A NaN gives angle 0; the rest is held inside int32 before truncating.
        const double held =
            std::isnan(t) ? 0.0 : std::fmax(-2147483648.0, std::fmin(2147483647.0, t));
        angle = static_cast<int16_t>(static_cast<uint32_t>(static_cast<int32_t>(held)));
    }
    return static_cast<uint32_t>(static_cast<int32_t>(angle));
}

} // namespace

// ---- two numbers ----

void tgp_sim::cmd_add() {
    const float a = pop_float(), b = pop_float();
    push_float(a + b);
}

void tgp_sim::cmd_sub() {
    const float a = pop_float(), b = pop_float();
    push_float(a - b);
}

void tgp_sim::cmd_mul() {
    const float a = pop_float(), b = pop_float();
    push_float(a * b);
}

void tgp_sim::cmd_div() {
    const float a = pop_float(), b = pop_float();
    if (b == 0.0f) return push_float(0.0f);
    const float r = 1.0f / b;
    push_float(r * a);
}

// ---- accumulator ----

void tgp_sim::cmd_acc_load() { tgp_acc = tgp_in.pop(); }

void tgp_sim::cmd_acc_read() { push_word(tgp_acc); }

void tgp_sim::cmd_acc_add() {
    const float f = pop_float();
    tgp_acc = std::bit_cast<uint32_t>(f + std::bit_cast<float>(tgp_acc));
}

void tgp_sim::cmd_acc_sub() {
    const float f = pop_float();
    tgp_acc = std::bit_cast<uint32_t>(std::bit_cast<float>(tgp_acc) - f);
}

void tgp_sim::cmd_acc_mul() {
    const float f = pop_float();
    tgp_acc = std::bit_cast<uint32_t>(f * std::bit_cast<float>(tgp_acc));
}

void tgp_sim::cmd_acc_div() {
    const float f = pop_float();
    tgp_acc = std::bit_cast<uint32_t>(std::bit_cast<float>(tgp_acc) / f);
}

void tgp_sim::cmd_sqrt() { push_float(std::sqrt(pop_float())); }

// ---- angles ----

void tgp_sim::cmd_sin() { push_float(angle_sin_cos(pop_angle()).s); }

void tgp_sim::cmd_cos() { push_float(angle_sin_cos(pop_angle()).c); }

void tgp_sim::cmd_r_sin() {
    const int16_t a = pop_angle();
    const float r = pop_float();
    push_float(scaled_sin_cos(a, r).s);
}

void tgp_sim::cmd_r_cos() {
    const int16_t a = pop_angle();
    const float r = pop_float();
    push_float(scaled_sin_cos(a, r).c);
}

void tgp_sim::cmd_polar() {
    const int16_t a = pop_angle();
    const float r = pop_float(), x0 = pop_float(), z0 = pop_float();
    const sin_cos_t sc = scaled_sin_cos(a, r);
    push_float(sc.s);
    push_float(sc.c);
    push_float(sc.s + x0);
    push_float(sc.c + z0);
}

void tgp_sim::cmd_angle() {
    const float x = pop_float(), y = pop_float();
    push_word(vector_angle(x, y));
}

void tgp_sim::cmd_angle_between() {
    const float x1 = pop_float(), y1 = pop_float(), x2 = pop_float(), y2 = pop_float();
    push_word(vector_angle(x1 - x2, y1 - y2));
}
