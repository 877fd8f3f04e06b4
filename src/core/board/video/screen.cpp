// Screen composition: the backdrop, the eight tile layers in priority order
// around the polygon passes, and the side columns of wide pictures, with the
// scroll, wide-scene and backdrop logs.
#include "core/board/tavrin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "core/board/startup_patches.h"
#include "core/board/video/render_switches.h"

namespace {

constexpr int whole_layer = tile_layers::whole_layer;

uint32_t last_backdrop_hash = 0; // for the backdrop log, process-wide

// clip limited to the picture.
rectangle within(const bitmap_rgb32& b, const rectangle& clip) {
    return rectangle{std::max(clip.min_x, 0), std::min(clip.max_x, b.width - 1),
                     std::max(clip.min_y, 0), std::min(clip.max_y, b.height - 1)};
}

// Any of the three colour channels above 8.
bool visible(uint32_t px) {
    return ((px >> 16) & 0xff) > 8 || ((px >> 8) & 0xff) > 8 || (px & 0xff) > 8;
}

} // namespace

void tavrin::screen_update(bitmap_rgb32& out, const rectangle& clip) {
    static const bool log_scroll = env_set("QZ_LOG_SCROLL");
    static const bool log_wide = env_set("QZ_LOG_WIDE");
    static const bool log_backdrop = env_set("QZ_LOG_BACKDROP");
    static const bool no_polys = env_set("QZ_NO_POLYS");
    const unsigned long long frame = frame_count;
    if (&out == &output) ++pictures_drawn;
    const bool telling = rows_final && &out == &output;
    const uint16_t* a = tile_ram_a.data();

    tiles.refresh(palette_colours);
    const rectangle area = within(out, clip);
    // A whole scaled picture has its backdrop filled together with the
    // background layers' copies.
    const bool whole = area.min_x == 0 && area.min_y == 0 && area.max_x == out.width - 1 &&
                       area.max_y == out.height - 1;
    const bool scaled = render_scale != 1 || side_columns != 0;
    const bool composed = !straightforward_picture && whole && scaled &&
                          out.width == render_scale * (native_width + 2 * side_columns) &&
                          out.height == render_scale * native_height;
    if (composed) {
        backdrop_queued = true;
        backdrop_colour = palette_colours[0];
    } else {
        for (int y = area.min_y; y <= area.max_y; ++y) {
            uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * out.width;
            std::fill(row + area.min_x, row + area.max_x + 1, palette_colours[0]);
        }
    }

    if (log_scroll)
        std::fprintf(stderr, "frame %llu tm2 h %04x v %04x tm3 h %04x v %04x ctrl %04x %04x\n",
                     frame, a[0x5002], a[0x5006], a[0x5003], a[0x5007], a[0x5004], a[0x5006]);
    if (side_columns != 0) {
        const bool was = wide_active;
        wide_active = is_wide();
        if (log_wide && wide_active != was)
            std::fprintf(stderr, "frame %llu: %s\n", frame, wide_active ? "wide" : "4:3");
    }
    if (log_backdrop) {
        const uint32_t hash = backdrop_hash();
        if (hash != last_backdrop_hash)
            std::fprintf(stderr, "frame %llu backdrop %08x scroll %04x %04x cam %08x\n", frame,
                         hash, a[0x5002], a[0x5006], startup_patches::boot_marker(work_ram));
        last_backdrop_hash = hash;
    }
    // The title and player-select screens recognised by their tilemap fill
    // the side columns of a 4:3 scene with their replacement pictures.
    current_screen = -1;
    if (side_columns != 0 && !wide_active && !screens.empty())
        current_screen = find_screen(backdrop_hash());

    draw_tiles(out, clip, 6, whole_layer);
    draw_tiles(out, clip, 4, whole_layer);
    if (current_screen >= 0) {
        flush_copies(out, true); // the sides match layer 4's edges
        draw_screen_sides(out);
    }
    for (int layer : {2, 0}) draw_tiles(out, clip, layer, 0);
    // In a composed picture the layers under the polygons wait, and so do the
    // batches of the first pass: the last flush draws them all band by band,
    // each band in cache from its backdrop to its top layer, and removes the
    // blend marks as it goes (nothing under the polygons carries one).
    defer_batches = composed;
    if (!defer_batches) flush_copies(out);

    // Polygons between the background and the foreground layers; command 65
    // objects of the list may ask for a second pass over what stayed black.
    second_pass_requested = false;
    quad_counter = 0;
    if (!no_polys) run_display_list(out, clip, 0);
    defer_batches = false;
    clear_alpha_if_hires(out, clip);

    for (int layer : {7, 5, 3, 1}) draw_tiles(out, clip, layer, 0);
    // Unless the second pass or the clearing of the side columns follows (the
    // only drawing after it), this flush writes the rows' last pixels and
    // tells them as it goes.
    const bool second_pass = second_pass_requested && !no_polys;
    const bool clears_sides = side_columns != 0 && !wide_active && current_screen < 0;
    const bool tell = telling && !second_pass && !clears_sides;
    const bool told = flush_copies(out, false, tell) && tell;

    if (second_pass) masked_pass(out, clip, [&] { run_display_list(out, clip, 1); });
    clear_alpha_if_hires(out, clip);
    quads_drawn = quad_counter;

    if (clears_sides) clear_side_columns(out, clip);
    if (telling && !told)
        run_rows(native_height, [&](int first, int last) {
            rows_final(first, last,
                       out.pixels.data() + static_cast<size_t>(first) * render_scale * out.width);
        });
}

void tavrin::masked_pass(bitmap_rgb32& out, const rectangle& clip,
                         const std::function<void()>& draw) {
    rectangle area = within(out, clip);
    area.max_x = std::min(area.max_x, pass_stride - 1);
    area.max_y = std::min(area.max_y, static_cast<int>(pass_mask.size() / pass_stride) - 1);
    auto each = [&](auto&& fn) {
        for (int y = area.min_y; y <= area.max_y; ++y) {
            uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * out.width;
            const size_t at = static_cast<size_t>(y) * pass_stride;
            for (int x = area.min_x; x <= area.max_x; ++x) fn(row[x], at + x);
        }
    };
    each([&](uint32_t& px, size_t i) {
        pass_saved[i] = px;
        pass_mask[i] = visible(px) ? 1 : 0;
    });
    draw();
    each([&](uint32_t& px, size_t i) {
        if (pass_mask[i]) px = pass_saved[i];
    });
}

// Outside wide scenes nothing may show in the side columns; the clip's
// columns do not limit this.
void tavrin::clear_side_columns(bitmap_rgb32& out, const rectangle& clip) {
    const int y0 = std::max(clip.min_y, 0);
    const int y1 = std::min(clip.max_y, out.height - 1);
    const int left = std::min(side_columns * render_scale, out.width);
    const int right = std::min((side_columns + native_width) * render_scale, out.width);
    for (int y = y0; y <= y1; ++y) {
        uint32_t* row = out.pixels.data() + static_cast<size_t>(y) * out.width;
        std::fill(row, row + left, 0u);
        std::fill(row + right, row + out.width, 0u);
    }
}
