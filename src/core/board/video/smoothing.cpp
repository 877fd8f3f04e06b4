// Motion smoothing: in-between pictures drawn from the newer of the last two
// distinct display lists with every object's view matrix blended between the
// two, and tile layer 4 placed where a fit of its recent scroll puts it.
#include "core/board/tavrin.h"
#include "core/board/video/render_switches.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t look_ahead = 8;
constexpr int cut_window = 6;       // frames after an unblendable pair that a cut may hold
constexpr int max_scroll_step = 24; // native pixels

const bool log_smooth = env_set("QZ_LOG_SMOOTH");

constexpr matrix12 identity_matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

uint32_t slot_key(const matrix_slot& s) { return s.objects.empty() ? 0 : s.objects[0]; }

// A move of more than 0.3 of the depth between the two matrices.
bool jumped(const matrix12& p, const matrix12& c) {
    const float dx = c[9] - p[9], dy = c[10] - p[10], dz = c[11] - p[11];
    const float depth = std::max({std::fabs(p[11]), std::fabs(c[11]), 1.0f});
    return dx * dx + dy * dy + dz * dz > 0.09f * depth * depth;
}

// Distance 1..8 after from at which a slot's key is key, or 0 when none is.
size_t find_ahead(const std::vector<matrix_slot>& slots, size_t from, uint32_t key) {
    for (size_t d = 1; d <= look_ahead && from + d < slots.size(); ++d)
        if (slot_key(slots[from + d]) == key) return d;
    return 0;
}

// map[j] = the previous slot paired with current slot j, or -1.
std::vector<int> pair_slots(const std::vector<matrix_slot>& prev,
                            const std::vector<matrix_slot>& cur) {
    std::vector<int> map(cur.size(), -1);
    const size_t np = prev.size(), nc = cur.size();
    size_t i = 0, j = 0;
    while (i < np && j < nc) {
        const uint32_t kp = slot_key(prev[i]), kc = slot_key(cur[j]);
        if (kp == kc) {
            map[j++] = static_cast<int>(i++);
            continue;
        }
        const size_t dp = find_ahead(prev, i, kc), dc = find_ahead(cur, j, kp);
        if (dp == 0 && i + look_ahead >= np && j + 1 == nc) {
            map[j] = static_cast<int>(i); // the look-ahead ran out at the end
            break;
        }
        if (dp != 0 && (dc == 0 || dp <= dc)) {
            i += dp; // the skipped previous slots vanished
        } else if (dc != 0) {
            j += dc; // the skipped current slots are new
        } else {
            map[j++] = static_cast<int>(i++);
        }
    }
    return map;
}

} // namespace

void tavrin::set_smoothing(bool on) {
    if (on == smoothing) return;
    smoothing = on;
    cur_frame = frame_snapshot{};
    prev_frame = cur_frame;
}

void tavrin::reset_smoothing() { prev_frame = cur_frame; }

// The list is walked with the interpreter's own command lengths.
void tavrin::collect_slots(frame_snapshot& snap) {
    snap.slots.assign(1, matrix_slot{identity_matrix, {}});
    snap.object_count = 0;
    if (snap.list.size() < list_words) return;
    const uint16_t* const shown = active_list;
    active_list = snap.list.data();
    uint32_t r = 0;
    for (list_walk walk; walk.more();) {
        const uint32_t length = command_length(r);
        if (length == 0) break;
        walk.walked(length);
        const uint32_t code = list_long(r);
        if (code == 1 || code == 65) {
            snap.slots.back().objects.push_back(list_long(r + 4));
            ++snap.object_count;
        } else if (code == 11) {
            matrix_slot slot;
            for (uint32_t k = 0; k < 12; ++k) slot.matrix[k] = list_float(r + 2 + 2 * k);
            snap.slots.push_back(std::move(slot));
        }
        r += length;
    }
    active_list = shown;
}

void tavrin::capture_frame() {
    const uint64_t n = frame_count;
    const scroll_sample scroll{static_cast<int32_t>(n), tile_ram_a[0x5002], tile_ram_a[0x5006]};
    int objects = 0;
    if ((list_control[1] & 0x1f) == 0x1f) {
        select_active_list();
        frame_snapshot snap;
        snap.list.assign(active_list, active_list + list_words);
        snap.hash = word_hash64(snap.list.data(), snap.list.size());
        snap.frame = static_cast<int32_t>(n);
        collect_slots(snap);
        objects = snap.object_count;
        // An unchanged list is no new snapshot: the pair always differs.
        if (snap.hash != cur_frame.hash) {
            prev_frame = std::move(cur_frame);
            cur_frame = std::move(snap);
        }
    }
    scroll_history[n & 15] = scroll;
    list_rendered = false;
    quads_drawn = objects;
    if (objects != 0) return; // drawn later, by render_smoothed
    // Without polygons there is nothing to blend: the history starts afresh
    // and the frame is drawn at once.
    cur_frame = frame_snapshot{};
    prev_frame = cur_frame;
    render_frame();
}

void tavrin::match_frames() {
    const float a = blend;
    const std::vector<matrix_slot>& cur = cur_frame.slots;
    const std::vector<matrix_slot>& prev = prev_frame.slots;
    blended_matrices.assign(cur.size(), matrix12{});
    slot_paired.assign(cur.size(), 0);
    no_blend = false;
    if (a >= 1 || prev.empty()) return;

    const std::vector<int> map = pair_slots(prev, cur);
    int paired = 0, jumps = 0, missing = 0;
    for (size_t j = 0; j < cur.size(); ++j) {
        if (cur[j].objects.empty()) continue;
        if (map[j] < 0) {
            ++missing;
            continue;
        }
        const matrix12& p = prev[map[j]].matrix;
        const matrix12& c = cur[j].matrix;
        ++paired;
        for (int k = 0; k < 12; ++k) blended_matrices[j][k] = p[k] + (c[k] - p[k]) * a;
        slot_paired[j] = 1;
        if (jumped(p, c)) ++jumps;
    }
    if (paired < 2 * jumps || missing != 0) {
        no_blend = true;
        std::fill(slot_paired.begin(), slot_paired.end(), 0);
    }
    jumped_count = jumps;
    if (log_smooth && (jumps != 0 || missing != 0))
        std::fprintf(stderr, "M jumps %d missing %d paired %d slots %zu/%zu\n", jumps, missing,
                     paired, prev.size(), cur.size());
    for (size_t j = 0; j < cur.size(); ++j)
        if (!cur[j].objects.empty()) ++(slot_paired[j] ? blended_count : unmatched_count);
}

void tavrin::render_smoothed(double t) {
    smooth_time = t - 2;
    if (cur_frame.empty()) {
        render_frame();
        return;
    }
    interpolating = true;
    unmatched_count = jumped_count = blended_count = 0;
    double a = 1;
    const int32_t c = cur_frame.frame, p = prev_frame.frame;
    // Two snapshots of the same frame number show the newer list (no
    // division by a zero interval).
    if (!prev_frame.empty() && p < c) a = std::clamp((t - c) / (double(c) - p), 0.0, 1.0);
    blend = static_cast<float>(a);
    match_frames();
    hold_previous = no_blend; // only with a < 1: the older frame is shown whole
    if (no_blend) {
        cut_frame = c;
    } else if (cut_frame >= 0 && t < cut_frame + cut_window && camera_cut()) {
        interpolating = false;
        blend = 1.0f;
        return; // the output keeps the picture it had
    }
    const int quads = quads_drawn;
    const bool rendered = list_rendered;
    render_frame();
    quads_drawn = quads;
    list_rendered = rendered;
    interpolating = false;
    hold_previous = false;
    if (log_smooth && a < 1)
        std::fprintf(stderr, "R %.2f a=%.2f unmatched %d jumped %d blended %d\n", t, a,
                     unmatched_count, jumped_count, blended_count);
    blend = 1.0f;
}

bool tavrin::camera_cut() const {
    const int64_t n = static_cast<int64_t>(frame_count);
    const scroll_sample& s1 = scroll_history[(n - 1) & 15];
    const scroll_sample& s2 = scroll_history[(n - 2) & 15];
    if (s1.frame != static_cast<int32_t>(n - 1) || s2.frame != static_cast<int32_t>(n - 2))
        return false;
    const int dh = ((s1.h - s2.h + 256) & 511) - 256;
    const int dv = ((s1.v - s2.v + 512) & 1023) - 512;
    return std::abs(dh) > 8 || std::abs(dv) > 8;
}

void tavrin::scroll_offset(float& dx, float& dy) const {
    dx = dy = 0;
    if (!interpolating) return;
    const int h = tile_ram_a[0x5002] & 0x1ff;
    const int v = tile_ram_a[0x5006] & 0x3ff;
    dx = static_cast<float>(h - fit_scroll(h, 512, true));
    dy = static_cast<float>(fit_scroll(v, 1024, false) - v);
    if (std::fabs(dx) > max_scroll_step || std::fabs(dy) > max_scroll_step) dx = dy = 0;
}

double tavrin::fit_scroll(int current, int m, bool horizontal) const {
    const int64_t n = static_cast<int64_t>(frame_count);
    const double T = smooth_time + 2;
    int d = current;
    double e = current;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (int64_t i = n - 1; i >= std::max<int64_t>(n - 16, 0); --i) {
        const scroll_sample& s = scroll_history[i & 15];
        if (s.frame != static_cast<int32_t>(i)) break;
        const int g = horizontal ? (s.h & 0x1ff) : (s.v & 0x3ff);
        const int step = (((g - d + m / 2) % m) + m) % m - m / 2;
        if (std::abs(step) > max_scroll_step || T - 4 > static_cast<double>(i)) break;
        e += step;
        const double x = static_cast<double>(i) - T;
        sx += x;
        sy += e;
        sxx += x * x;
        sxy += x * e;
        ++count;
        d = g;
    }
    if (count < 2) return current;
    const double D = count * sxx - sx * sx;
    const double slope = D > 1e-9 ? (count * sxy - sx * sy) / D : 0;
    return (sy - slope * sx) / count;
}

bool tavrin::blended_matrix(float out[12]) const {
    if (hold_previous || current_slot < 0 || current_slot >= static_cast<int>(slot_paired.size()) ||
        !slot_paired[current_slot])
        return false;
    std::copy(blended_matrices[current_slot].begin(), blended_matrices[current_slot].end(), out);
    return true;
}
