// Bringing a tile layer to the output picture: straight at render scale 1 in
// the 4:3 shape, otherwise drawn at native resolution and copied up to the
// render scale, stretched across the whole width for the background layers of
// wide scenes, with the side columns filled from the picture's edges.
#include "core/board/tavrin.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int whole_layer = tile_layers::whole_layer;

// Floor division for a positive divisor.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// A native column from a float position, kept within the 496 screen columns
// placed at side (the clamp comes before the conversion to int).
int native_column(float position, int side) {
    const float lo = static_cast<float>(side);
    const float hi = static_cast<float>(side + tavrin::native_width - 1);
    return static_cast<int>(std::clamp(std::floor(position), lo, hi));
}

uint32_t* row_of(bitmap_rgb32& b, int y) {
    return b.pixels.data() + static_cast<size_t>(y) * b.width;
}

// Fixed-length inner loops let the compiler turn each block into vector
// stores: rows are filled eight pixels at a time, and a run of native pixels
// is widened with the scale known at compile time where it is a common one.
void fill_row(uint32_t* dst, size_t n, uint32_t colour) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (size_t k = 0; k < 8; ++k) dst[i + k] = colour;
    for (; i < n; ++i) dst[i] = colour;
}

template <int S>
void widen_fixed(const uint32_t* src, uint32_t* dst, int n) {
    for (int c = 0; c < n; ++c, dst += S)
        for (int k = 0; k < S; ++k) dst[k] = src[c];
}

void widen_any(const uint32_t* src, uint32_t* dst, int n, int scale) {
    for (int c = 0; c < n; ++c) std::fill_n(dst + static_cast<size_t>(c) * scale, scale, src[c]);
}

// Each of src's n pixels becomes scale pixels of dst.
void widen(const uint32_t* src, uint32_t* dst, int n, int scale) {
    switch (scale) {
        case 2: widen_fixed<2>(src, dst, n); break;
        case 3: widen_fixed<3>(src, dst, n); break;
        case 4: widen_fixed<4>(src, dst, n); break;
        case 6: widen_fixed<6>(src, dst, n); break;
        case 8: widen_fixed<8>(src, dst, n); break;
        case 12: widen_fixed<12>(src, dst, n); break;
        default: widen_any(src, dst, n, scale); break;
    }
}

// px where it is drawn, else under; a mask instead of a branch, since drawn
// and empty pixels alternate unpredictably.
uint32_t over(uint32_t px, uint32_t under) {
    const uint32_t drawn = 0u - static_cast<uint32_t>(px != tavrin::transparent_key);
    return (px & drawn) | (under & ~drawn);
}

// The drawn pixels of src over merged; returns how many there were.
int merge_row(const uint32_t* src, uint32_t* merged, int n) {
    int drawn = 0;
    for (int c = 0; c < n; ++c) {
        merged[c] = over(src[c], merged[c]);
        drawn += src[c] != tavrin::transparent_key;
    }
    return drawn;
}

int drawn_count(const uint32_t* src, int n) {
    int drawn = 0;
    for (int c = 0; c < n; ++c) drawn += src[c] != tavrin::transparent_key;
    return drawn;
}

// Native rows composed in one go: as many as keep their output rows within
// a few hundred kilobytes, so that they are still in cache for the polygons
// drawn over them, the layers over those and the averaging that follows.
int rows_per_band(const bitmap_rgb32& out, int scale) {
    constexpr size_t cached = 384 * 1024;
    const size_t bytes = static_cast<size_t>(out.width) * scale * sizeof(uint32_t);
    return static_cast<int>(std::clamp<size_t>(cached / std::max<size_t>(bytes, 1), 1, 8));
}

// A row job's own buffer for the bands it hands out without storing them in
// the picture; kept from picture to picture, so that its pages stay mapped.
thread_local std::vector<uint32_t> band_pixels;

bool layer_skipped(int layer) {
    static const uint32_t skip = parse_tile_skip(std::getenv("QZ_TILE_SKIP"));
    return (skip >> (layer & 31)) & 1;
}

} // namespace

void tavrin::draw_tiles(bitmap_rgb32& out, const rectangle& clip, int layer, int flags) {
    if (layer_skipped(layer)) return;
    if (render_scale == 1 && side_columns == 0) {
        tiles.dest_x = 0;
        tiles.draw_layer(out, clip, layer, flags);
        return;
    }
    const int native_w = native_width + 2 * side_columns;
    if (out.width != render_scale * native_w || out.height != render_scale * native_height)
        return; // not a picture of the current settings

    // Layer 4 of a wide scene is captured for stage detection: where a known
    // stage sky shows, the sky is drawn from its own picture instead.
    bool captured = false;
    if (layer == 4) {
        if (stages.empty()) build_stage_table();
        captured = !stages.empty() && (flags & whole_layer) && wide_active;
    }
    const bool stretch = side_columns != 0 && (flags & whole_layer) && wide_active;
    // Motion smoothing supplies fractional offsets for the whole layer 4
    // during in-between pictures; the frame's own picture has none.
    const bool whole_4 = layer == 4 && (flags & whole_layer);
    float dx = 0, dy = 0;
    if (whole_4) scroll_offset(dx, dy);
    if (!captured && !straightforward_picture && dx == 0 && dy == 0) {
        queue_draw(out, layer, flags, stretch);
        return;
    }
    if (captured) {
        capture_layer4();
        detect_stage();
    } else {
        draw_native(layer, flags, nullptr);
    }
    if (whole_4) {
        if (captured && current_stage) {
            flush_copies(out);
            if (draw_sky(out, dx, dy)) return;
        }
        if (dx != 0 || dy != 0) {
            flush_copies(out);
            fractional_copy(out, dx, dy, stretch);
            return;
        }
    }
    if (straightforward_picture)
        plain_copy(out, stretch);
    else
        queue_copy(out, stretch);
}

// Sizes a native picture for the current shape; true when all of it must be
// cleared. Layers draw only the 496 middle columns, so once the side columns
// hold the key (their first pixel tells) only the middle needs clearing.
bool tavrin::prepare_native(bitmap_rgb32& frame) const {
    const int native_w = native_width + 2 * side_columns;
    const size_t pixels = static_cast<size_t>(native_w) * native_height;
    if (frame.width != native_w || frame.height != native_height || frame.pixels.size() != pixels)
        frame = bitmap_rgb32{native_w, native_height, {}};
    const bool whole =
        side_columns == 0 || frame.pixels.empty() || frame.pixels[0] != transparent_key;
    frame.pixels.resize(pixels);
    return whole;
}

// Rows [first, last) of a prepared native picture cleared to the key and
// drawn with layer.
void tavrin::draw_native_rows(bitmap_rgb32& frame, bool whole_clear, int layer, int flags,
                              int first, int last) {
    for (int y = first; y < last; ++y) {
        uint32_t* row = row_of(frame, y);
        if (whole_clear)
            std::fill_n(row, frame.width, transparent_key);
        else
            std::fill_n(row + side_columns, native_width, transparent_key);
    }
    tiles.draw_layer(frame, rectangle{0, frame.width - 1, 0, native_height - 1}, layer, flags,
                     first, last);
}

void tavrin::draw_native(int layer, int flags, uint32_t* capture) {
    const bool whole_clear = prepare_native(native_frame);
    tiles.dest_x = side_columns;
    tiles.source_map = capture;
    run_rows(native_height, [&](int first, int last) {
        draw_native_rows(native_frame, whole_clear, layer, flags, first, last);
    });
    tiles.source_map = nullptr;
    tiles.dest_x = 0;
}

void tavrin::capture_layer4() {
    layer_capture.assign(static_cast<size_t>(native_width + 2 * side_columns) * native_height,
                         0xffffffffu);
    draw_native(4, whole_layer, layer_capture.data());
}

// Native row r becomes output rows r * scale .. r * scale + scale - 1.
void tavrin::plain_copy(bitmap_rgb32& out, bool stretch) {
    const int scale = render_scale;
    const int side = side_columns;
    const int out_w = out.width;
    if (stretch) stretch_columns(out_w);
    const bool edge_fill = side > 0 && wide_active;

    run_rows(native_height, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            const uint32_t* src = row_of(native_frame, r);
            uint32_t* dst = row_of(out, r * scale);
            if (stretch) {
                for (int i = 0; i < out_w; ++i) {
                    const uint32_t px = src[column_map[i]];
                    if (px != transparent_key) dst[i] = px;
                }
                for (int k = 1; k < scale; ++k)
                    std::memcpy(dst + static_cast<size_t>(k) * out_w, dst,
                                sizeof(uint32_t) * out_w);
                continue;
            }
            // Runs of drawn pixels: widen into the first output row, then copy
            // the run to the rows below.
            int opaque = 0;
            for (int c = 0; c < native_frame.width;) {
                if (src[c] == transparent_key) {
                    ++c;
                    continue;
                }
                const int start = c;
                for (; c < native_frame.width && src[c] != transparent_key; ++c) {
                    std::fill_n(dst + static_cast<size_t>(c) * scale, scale, src[c]);
                    if (c >= side && c < side + native_width) ++opaque;
                }
                const size_t at = static_cast<size_t>(start) * scale;
                const size_t n = static_cast<size_t>(c - start) * scale;
                for (int k = 1; k < scale; ++k)
                    std::memcpy(dst + static_cast<size_t>(k) * out_w + at, dst + at,
                                sizeof(uint32_t) * n);
            }
            // A row that is drawn nearly across, edge to edge, continues into
            // the side columns with its edge colours.
            const uint32_t left = src[side];
            const uint32_t right = src[side + native_width - 1];
            if (!edge_fill || left == transparent_key || right == transparent_key ||
                opaque * 10 <= 4463)
                continue;
            for (int k = 0; k < scale; ++k) {
                uint32_t* row = dst + static_cast<size_t>(k) * out_w;
                std::fill(row, row + side * scale, left);
                std::fill(row + (side + native_width) * scale, row + out_w, right);
            }
        }
    });
}

void tavrin::stretch_columns(int out_w) {
    column_map.resize(static_cast<size_t>(out_w));
    for (int i = 0; i < out_w; ++i)
        column_map[i] = side_columns + static_cast<int>((static_cast<float>(i) + 0.5f) *
                                                        static_cast<float>(native_width) /
                                                        static_cast<float>(out_w));
}

void tavrin::queue_copy(bitmap_rgb32& out, bool stretch) {
    if (queued_copies.size() == layer_frames.size()) flush_copies(out);
    const int k = static_cast<int>(queued_copies.size());
    std::swap(native_frame, layer_frames[k]);
    queued_copies.push_back(queued_copy{k, stretch});
}

void tavrin::queue_draw(bitmap_rgb32& out, int layer, int flags, bool stretch) {
    if (queued_copies.size() == layer_frames.size()) flush_copies(out);
    const int k = static_cast<int>(queued_copies.size());
    const bool whole_clear = prepare_native(layer_frames[k]);
    queued_copies.push_back(queued_copy{k, stretch, layer, flags, whole_clear});
}

// The native rows [first, last) of every layer still to be drawn.
void tavrin::draw_queued_rows(int first, int last) {
    for (const queued_copy& q : queued_copies)
        if (q.layer >= 0)
            draw_native_rows(layer_frames[q.frame], q.whole_clear, q.layer, q.flags, first, last);
}

// The same pixels as the backdrop fill followed by plain_copy of each queued
// layer, with each output pixel written about once. Layers queued undrawn are
// drawn in the same row job, a band of rows ahead of their composition, so the
// pool runs once for the lot and the native rows are still in cache. Polygon
// batches left pending by the first pass are drawn on each band between the
// layers under them and those over them.
bool tavrin::flush_copies(bitmap_rgb32& out, bool last_into_native, bool tell) {
    if (queued_copies.empty() && !backdrop_queued && pending_batches.empty()) return false;
    const int scale = render_scale;
    for (const queued_copy& q : queued_copies)
        if (q.stretch) {
            stretch_columns(out.width);
            break;
        }
    const size_t groups = queued_copies.size();
    const bool polygons = !pending_batches.empty();
    const size_t split = polygons ? std::min(pending_split, groups) : groups;
    // After the first pass the blend marks go as soon as a band is drawn.
    const bool clear_marks = !defer_batches;
    const int band = rows_per_band(out, scale);

    const int bands = (native_height + band - 1) / band;
    std::atomic<int> next_band{0};
    // Starting from the backdrop, the flush depends on nothing out holds.
    const bool handed_out = tell && !keep_output && backdrop_queued;
    const size_t row_pixels = static_cast<size_t>(out.width) * scale; // of a native row

    tiles.dest_x = side_columns;
    // Each participant takes the next band until none is left, whichever
    // chunk of the bands it was handed: bands differ widely in their polygons,
    // and so no participant waits for another with a share of the busiest.
    run_rows(bands, [&](int, int) {
        std::vector<uint32_t> merged(static_cast<size_t>(native_width + 2 * side_columns));
        if (handed_out) band_pixels.resize(row_pixels * static_cast<size_t>(band));
        for (int i; (i = next_band.fetch_add(1, std::memory_order_relaxed)) < bands;) {
            const int r0 = i * band;
            const int r1 = std::min(r0 + band, native_height);
            uint32_t* rows = handed_out ? band_pixels.data()
                                        : out.pixels.data() + static_cast<size_t>(r0) * row_pixels;
            auto compose = [&](size_t from, size_t to, bool backdrop) {
                for (int r = r0; r < r1; ++r)
                    compose_row(rows + static_cast<size_t>(r - r0) * row_pixels, out.width, r, from,
                                to, backdrop, merged);
            };
            draw_queued_rows(r0, r1);
            compose(0, split, backdrop_queued);
            if (polygons) {
                draw_pending_rows(out, r0 * scale, r1 * scale - 1, clear_marks,
                                  handed_out ? rows : nullptr);
                compose(split, groups, false);
            }
            if (tell) rows_final(r0, r1, rows);
        }
    });
    tiles.dest_x = 0;
    if (last_into_native && !queued_copies.empty())
        std::swap(native_frame, layer_frames[queued_copies.back().frame]);
    queued_copies.clear();
    pending_batches.clear();
    pending_quads.clear();
    backdrop_queued = false;
    return true;
}

// Native row r of the queued layers [from, to) over the output, the backdrop
// first when asked. Consecutive layers with the same mapping are merged at
// native resolution (later layers win; side columns take the edge colours of
// the last layer that fills them), then widened into the first output row of
// the native row. With the backdrop under them every output row of the band
// ends up the same, so the first row is copied down once; without it only
// what a layer draws is copied down.
void tavrin::compose_row(uint32_t* dst, int out_w, int r, size_t from, size_t to, bool backdrop,
                         std::vector<uint32_t>& merged) {
    const int scale = render_scale;
    const int side = side_columns;
    const bool edge_fill = side > 0 && wide_active;
    if (backdrop) fill_row(dst, static_cast<size_t>(out_w), backdrop_colour);
    auto copy_down = [&](size_t at, size_t n) {
        if (backdrop) return;
        for (int k = 1; k < scale; ++k)
            std::memcpy(dst + static_cast<size_t>(k) * out_w + at, dst + at, sizeof(uint32_t) * n);
    };
    for (size_t g = from; g < to;) {
        const bool stretch = queued_copies[g].stretch;
        const bool count_edges = !stretch && edge_fill;
        size_t end = g;
        while (end < to && queued_copies[end].stretch == stretch) ++end;
        // A layer alone is used as it is; several are merged.
        const uint32_t* row_px = row_of(layer_frames[queued_copies[g].frame], r);
        if (end - g > 1) {
            std::fill(merged.begin(), merged.end(), transparent_key);
            row_px = merged.data();
        }
        bool edges = false;
        uint32_t left = 0, right = 0;
        for (; g < end; ++g) {
            const uint32_t* src = row_of(layer_frames[queued_copies[g].frame], r);
            int opaque = 0;
            if (row_px == merged.data())
                opaque = merge_row(src + side, merged.data() + side, native_width);
            else if (count_edges)
                opaque = drawn_count(src + side, native_width);
            const uint32_t l = src[side], rt = src[side + native_width - 1];
            if (count_edges && l != transparent_key && rt != transparent_key &&
                opaque * 10 > 4463) {
                edges = true;
                left = l;
                right = rt;
            }
        }
        if (stretch) {
            for (int i = 0; i < out_w; ++i) {
                const uint32_t px = row_px[column_map[i]];
                if (px != transparent_key) dst[i] = px;
            }
            copy_down(0, static_cast<size_t>(out_w));
            continue;
        }
        for (int c = side; c < side + native_width;) {
            if (row_px[c] == transparent_key) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < side + native_width && row_px[c] != transparent_key) ++c;
            widen(row_px + start, dst + static_cast<size_t>(start) * scale, c - start, scale);
            copy_down(static_cast<size_t>(start) * scale, static_cast<size_t>(c - start) * scale);
        }
        if (!edges) continue;
        std::fill(dst, dst + side * scale, left);
        std::fill(dst + (side + native_width) * scale, dst + out_w, right);
        copy_down(0, static_cast<size_t>(side) * scale);
        copy_down(static_cast<size_t>(side + native_width) * scale,
                  static_cast<size_t>(out_w - (side + native_width) * scale));
    }
    if (backdrop)
        for (int k = 1; k < scale; ++k)
            std::memcpy(dst + static_cast<size_t>(k) * out_w, dst, sizeof(uint32_t) * out_w);
}

void tavrin::fractional_copy(bitmap_rgb32& out, float dx, float dy, bool stretch) {
    const int scale = render_scale;
    const int side = side_columns;
    const int out_w = out.width;
    if (out_w != scale * native_frame.width || out.height != scale * native_height) return;
    // Offsets are a few native pixels; the bound keeps the arithmetic defined.
    dx = std::clamp(dx, -4096.0f, 4096.0f);
    dy = std::clamp(dy, -4096.0f, 4096.0f);
    const float fscale = static_cast<float>(scale);
    const int shift_x = static_cast<int>(std::lroundf(dx * fscale));
    const int shift_y = static_cast<int>(std::lroundf(dy * fscale));

    int x0 = 0, x1 = out_w;
    column_map.resize(static_cast<size_t>(out_w));
    if (stretch) {
        for (int j = x0; j < x1; ++j)
            column_map[j] = native_column(
                static_cast<float>(side) +
                    std::floor((static_cast<float>(j) + 0.5f) * static_cast<float>(native_width) /
                                   static_cast<float>(out_w) +
                               dx),
                side);
    } else {
        x0 = side * scale;
        x1 = (side + native_width) * scale;
        for (int j = x0; j < x1; ++j)
            column_map[j] =
                std::clamp(floor_div(j + shift_x, scale), side, side + native_width - 1);
    }

    run_rows(scale * native_height, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const int r = std::clamp(floor_div(i + shift_y, scale), 0, native_height - 1);
            const uint32_t* src = row_of(native_frame, r);
            uint32_t* dst = row_of(out, i);
            for (int j = x0; j < x1; ++j) {
                const uint32_t px = src[column_map[j]];
                if (px != transparent_key) dst[j] = px;
            }
        }
    });
}
