// Data-table queries of the native geometry simulation. The board has no
// data-table ROM, so every lookup reads 0 there; the commands work on a table
// of any size.
#include "core/geometry/tgp_sim.h"

#include <bit>

namespace {

// 32-bit index arithmetic that wraps.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

} // namespace

uint32_t tgp_sim::table_word(int32_t index) const {
    const std::vector<uint32_t>& t = *tgp_data_rom;
    return index >= 0 && static_cast<size_t>(index) < t.size() ? t[static_cast<size_t>(index)] : 0;
}

void tgp_sim::cmd_set_bank() { tgp_bank = static_cast<int32_t>(tgp_in.pop()); }

uint32_t tgp_sim::records_base() const { return table_word(wrap(int64_t{tgp_bank} + 32)); }

void tgp_sim::push_record(uint32_t n, int first, int last) {
    const int32_t b = wrap(int64_t{static_cast<int32_t>(n)} * 16 + records_base());
    for (int i = first; i < last; ++i) push_word(table_word(wrap(int64_t{b} + i)));
}

void tgp_sim::cmd_read_record() { push_record(tgp_in.pop(), 0, 12); }

void tgp_sim::cmd_read_centre() { push_record(tgp_in.pop(), 12, 15); }

void tgp_sim::cmd_read_table_word() { push_record(tgp_in.pop() & 0xffff, 15, 16); }

// The height of the surface under (x, z) nearest to the reference height y:
// each record of the surface list is searched as four triangles around its
// centre. Results go to RAM words 0-2.
void tgp_sim::cmd_surface_height() {
    const float y = pop_float();
    const int32_t n = static_cast<int32_t>(tgp_in.pop());
    const float x = pop_float(), z = pop_float();

    const uint32_t base = records_base();
    const int32_t a = wrap(int64_t{n} + table_word(wrap(int64_t{tgp_bank} + 16)));
    const size_t size = tgp_data_rom->size();
    auto inside = [size](int32_t i) { return i >= 0 && static_cast<size_t>(i) < size; };
    auto f = [this](uint32_t index) {
        return std::bit_cast<float>(table_word(static_cast<int32_t>(index)));
    };

    float best_dist = -1.0f, best_height = 0.0f;
    uint32_t best_index = 0;
    const int32_t g = static_cast<int32_t>(table_word(a));
    if (inside(a) && g > 0) {
        for (int32_t k = 1; k <= g; ++k) {
            const int32_t i = wrap(int64_t{a} + k);
            const uint32_t m = table_word(i);
            const uint32_t rb = base + 16 * m;
            const float cx = f(rb + 12), cy = f(rb + 13), cz = f(rb + 14);
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t p = rb + 3 * j, q = rb + 3 * ((j + 1) % 4);
                const float px = f(p) - cx, py = f(p + 1) - cy, pz = f(p + 2) - cz;
                const float nx = f(q) - cx, ny = f(q + 1) - cy, nz = f(q + 2) - cz;
                const float den = px * nz - nx * pz;
                const float u = (nz * (x - cx) - nx * (z - cz)) / den;
                if (!(u >= 0.0f)) continue;
                const float v = (px * (z - cz) - pz * (x - cx)) / den;
                if (!(v >= 0.0f) || !(u + v <= 1.0f)) continue;
                const float h = v * ny + (u * py + cy);
                const float dist = (y - h) * (y - h);
                if (best_dist == -1.0f || dist < best_dist) {
                    best_dist = dist;
                    best_height = h;
                    best_index = static_cast<uint32_t>(i) + m - static_cast<uint32_t>(a) - 1;
                }
            }
            // Every entry past the table's end names the same record: one is enough.
            if (!inside(i)) break;
        }
    }
    tgp_ram[0] = 0;
    tgp_ram[1] = std::bit_cast<uint32_t>(best_height);
    tgp_ram[2] = best_index;
}
