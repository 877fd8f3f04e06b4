// Current matrix, matrix stack, slots and RAM block transfers of the native
// geometry simulation. A point p transforms as x*R0 + y*R1 + z*R2 + T.
#include "core/geometry/tgp_sim.h"

#include <bit>

namespace {

// out = A x M, element by element, row by row. out may be A itself: each
// element then sees the ones already replaced before it. M must not alias out.
void product(const float* a, const float* m, float* out) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            const float* row = a + 3 * r;
            float v = row[0] * m[c] + row[1] * m[3 + c] + row[2] * m[6 + c];
            if (r == 3) v = v + m[9 + c];
            out[3 * r + c] = v;
        }
    }
}

} // namespace

void tgp_sim::transform(float x, float y, float z, float out[3]) const {
    const matrix_t& m = tgp_matrix;
    for (int c = 0; c < 3; ++c) out[c] = x * m[c] + y * m[3 + c] + z * m[6 + c] + m[9 + c];
}

void tgp_sim::translate_by(float x, float y, float z) {
    float t[3];
    transform(x, y, z, t);
    for (int c = 0; c < 3; ++c) tgp_matrix[9 + c] = t[c];
}

// Rows p and q from their old values: Rp = c*Rp - s*Rq, Rq = s*Rp + c*Rq.
void tgp_sim::rotate(int p, int q, int16_t angle) {
    const sin_cos_t sc = angle_sin_cos(angle);
    float* rp = &tgp_matrix[static_cast<size_t>(3 * p)];
    float* rq = &tgp_matrix[static_cast<size_t>(3 * q)];
    for (int i = 0; i < 3; ++i) {
        const float old_p = rp[i], old_q = rq[i];
        rp[i] = sc.c * old_p - sc.s * old_q;
        rq[i] = sc.s * old_p + sc.c * old_q;
    }
}

// ---- current matrix and stack ----

void tgp_sim::cmd_push_matrix() {
    if (tgp_stack_top < stack_depth) tgp_stack[static_cast<size_t>(tgp_stack_top++)] = tgp_matrix;
}

void tgp_sim::cmd_pop_matrix() {
    if (tgp_stack_top > 0) tgp_matrix = tgp_stack[static_cast<size_t>(--tgp_stack_top)];
}

void tgp_sim::cmd_load_matrix() {
    for (float& e : tgp_matrix) e = pop_float();
}

void tgp_sim::cmd_empty_stack() { tgp_stack_top = 0; }

void tgp_sim::cmd_multiply() {
    matrix_t a;
    for (float& e : a) e = pop_float();
    matrix_t out;
    product(a.data(), tgp_matrix.data(), out.data());
    tgp_matrix = out;
}

void tgp_sim::cmd_identity() { tgp_matrix = identity; }

void tgp_sim::cmd_read_matrix() {
    for (float e : tgp_matrix) push_float(e);
}

void tgp_sim::cmd_translate() {
    const float x = pop_float(), y = pop_float(), z = pop_float();
    translate_by(x, y, z);
}

void tgp_sim::cmd_scale() {
    for (int r = 0; r < 3; ++r) {
        const float s = pop_float();
        for (int c = 0; c < 3; ++c) tgp_matrix[static_cast<size_t>(3 * r + c)] *= s;
    }
}

void tgp_sim::cmd_rotate_x() { rotate(1, 2, pop_angle()); }

// R0 = c*R0 + s*R2 and R2 = c*R2 - s*R0: the pair (R2, R0) in rotate's form.
void tgp_sim::cmd_rotate_y() { rotate(2, 0, pop_angle()); }

void tgp_sim::cmd_rotate_z() { rotate(0, 1, pop_angle()); }

void tgp_sim::cmd_transform() {
    const float x = pop_float(), y = pop_float(), z = pop_float();
    float p[3];
    transform(x, y, z, p);
    for (float v : p) push_float(v);
}

void tgp_sim::cmd_reset_basis() {
    for (int i = 0; i < 9; ++i) tgp_matrix[static_cast<size_t>(i)] = i % 4 == 0 ? 1.0f : 0.0f;
}

void tgp_sim::cmd_read_translation() {
    for (int c = 9; c < 12; ++c) push_float(tgp_matrix[static_cast<size_t>(c)]);
}

void tgp_sim::cmd_read_ptr() {
    tgp_read_ptr = static_cast<uint16_t>((tgp_in.pop() & 0xffff) - 0x8000);
}

void tgp_sim::cmd_read_ptr_next() {
    tgp_read_ptr = static_cast<uint16_t>((tgp_in.pop() & 0xffff) - 0x7fff);
}

void tgp_sim::cmd_translate_from_ram() {
    float v[3];
    for (float& e : v) e = std::bit_cast<float>(ram_at(tgp_read_ptr++));
    translate_by(v[0], v[1], v[2]);
}

void tgp_sim::cmd_translate_echo() {
    const uint32_t x = tgp_in.pop(), y = tgp_in.pop(), z = tgp_in.pop();
    translate_by(std::bit_cast<float>(x), std::bit_cast<float>(y), std::bit_cast<float>(z));
    push_word(z);
    for (int i = 0; i < 5; ++i) push_word(tgp_in.pop());
}

// ---- slots and RAM blocks ----

void tgp_sim::cmd_store_slot() {
    const uint32_t n = tgp_in.pop();
    if (n < slot_count) tgp_slots[n] = tgp_matrix;
}

void tgp_sim::cmd_load_slot() {
    const uint32_t n = tgp_in.pop();
    if (n < slot_count) tgp_matrix = tgp_slots[n];
}

// Same slot for source and destination: computed in place (see product).
void tgp_sim::cmd_slot_product() {
    const uint32_t s = tgp_in.pop(), d = tgp_in.pop();
    if (s < slot_count && d < slot_count)
        product(tgp_slots[s].data(), tgp_matrix.data(), tgp_slots[d].data());
}

void tgp_sim::cmd_read_slot() {
    const uint32_t n = tgp_in.pop();
    for (int i = 0; i < 12; ++i)
        push_word(n < slot_count ? std::bit_cast<uint32_t>(tgp_slots[n][static_cast<size_t>(i)])
                                 : 0);
}

// Slot k of 0-15 sits in the 12 words from base + 16*k; every index wraps
// inside the RAM.
void tgp_sim::cmd_slots_to_ram() {
    const uint32_t base = tgp_in.pop();
    for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t j = 0; j < 12; ++j)
            ram_at(base + 16 * k + j) = std::bit_cast<uint32_t>(tgp_slots[k][j]);
}

void tgp_sim::cmd_slots_from_ram() {
    const uint32_t base = tgp_in.pop();
    for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t j = 0; j < 12; ++j)
            tgp_slots[k][j] = std::bit_cast<float>(ram_at(base + 16 * k + j));
}

// Slots 0-15 become S' x M, S' being the slot with the middle element of
// each row zeroed.
void tgp_sim::cmd_flatten() {
    for (uint32_t k = 0; k < 16; ++k) {
        matrix_t s = tgp_slots[k];
        for (int r = 0; r < 4; ++r) s[static_cast<size_t>(3 * r + 1)] = 0.0f;
        product(s.data(), tgp_matrix.data(), tgp_slots[k].data());
    }
}

void tgp_sim::cmd_matrix_from_ram() {
    const uint32_t base = tgp_in.pop();
    for (uint32_t j = 0; j < 12; ++j) tgp_matrix[j] = std::bit_cast<float>(ram_at(base + j));
}
