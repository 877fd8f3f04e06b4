// Render settings and the buffers whose size follows from them: render scale,
// picture shape (side columns), the output and native pictures, the pass
// buffers, the viewport's pixel window, and the blended-row window.
#include "core/board/tavrin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>

#include "core/board/video/render_math.h"
#include "core/board/video/render_switches.h"
#include "core/board/video/row_pool.h"

bool hires_mode = false;
bool subpixel_raster = false;
int blend_row_min = blend_rows_empty_min;
int blend_row_max = blend_rows_empty_max;

// Most pixels of a blended row carry no alpha: a block of them is only read,
// so that its cache lines stay clean.
void clear_alpha_span(uint32_t* px, int n) {
    constexpr int block = 16;
    int x = 0;
    for (; x + block <= n; x += block) {
        uint32_t alpha = 0;
        for (int k = 0; k < block; ++k) alpha |= px[x + k];
        if (alpha >> 24 == 0) continue;
        for (int k = 0; k < block; ++k) px[x + k] &= 0x00ffffffu;
    }
    for (; x < n; ++x) px[x] &= 0x00ffffffu;
}

void tavrin::set_render_scale(int scale) {
    hires_mode = scale > 1;
    subpixel_raster = scale >= 2 && std::getenv("QZ_ZOLT_RASTER") == nullptr;
    render_scale = std::clamp(scale, 1, max_render_scale);
    resize_buffers();
}

void tavrin::set_aspect(float shape) {
    // Written so that NaN, which no comparison admits, takes the 4:3 shape.
    if (!(shape >= min_aspect)) shape = min_aspect;
    aspect = std::min(shape, max_aspect);
    const float wide = aspect * 384.0f * 496.0f * 0.001953125f;
    side_columns = std::max(0L, std::lroundf((wide - 496.0f) * 0.5f));
    resize_buffers();
}

void tavrin::render_frame() {
    screen_update(output, rectangle{0, output.width - 1, 0, output.height - 1});
}

void tavrin::resize_buffers() {
    const int native_w = native_width + 2 * side_columns;
    output.width = render_scale * native_w;
    output.height = render_scale * native_height;
    const size_t out_pixels = static_cast<size_t>(output.width) * output.height;
    output.pixels.assign(out_pixels, 0);
    ++pictures_drawn;
    keep_output = true;

    native_frame.width = native_w;
    native_frame.height = native_height;
    native_frame.pixels.assign(static_cast<size_t>(native_w) * native_height, 0);
    tiles.dest_x = 0;
    column_map.assign(static_cast<size_t>(output.width), 0);

    // The viewport is widened again from the game's own setting, so a game
    // viewport with a negative left edge survives any number of changes.
    view.scale = static_cast<float>(render_scale);
    view.side = static_cast<float>(side_columns);
    const viewport_t& g = game_viewport;
    apply_viewport(g.centre_x, g.centre_y, g.left, g.right, g.top, g.bottom);

    pass_stride = output.width;
    pass_mask = zeroed_array<uint8_t>(out_pixels);
    pass_saved = zeroed_array<uint32_t>(out_pixels);
}

// A viewport spanning the whole 496-pixel width also covers the side columns;
// narrower ones stay as they are. The pixel clip window follows at the
// current scale.
void tavrin::apply_viewport(float centre_x, float centre_y, float left, float right, float top,
                            float bottom) {
    static const bool log_viewport = env_set("QZ_LOG_VIEWPORT");
    if (log_viewport) {
        using key_t = std::tuple<int, int, int, int, int, int>;
        static std::set<key_t> seen; // process-wide: each viewport is printed once
        const key_t key{trunc_to_int(centre_x), trunc_to_int(centre_y), trunc_to_int(left),
                        trunc_to_int(right),    trunc_to_int(top),      trunc_to_int(bottom)};
        if (seen.insert(key).second)
            std::fprintf(stderr, "viewport c=(%g,%g) x=%g..%g y=%g..%g\n", centre_x, centre_y, left,
                         right, top, bottom);
    }
    game_viewport = viewport_t{centre_x, centre_y, left, right, top, bottom};
    view.centre_x = trunc_to_int(centre_x);
    view.centre_y = trunc_to_int(centre_y);
    if (view.side > 0 && left <= 1 && right >= 494) {
        right += view.side;
        left -= view.side;
    }
    view.left = left;
    view.right = right;
    view.top = top;
    view.bottom = bottom;
    view.clip_left = trunc_to_int((left + view.side) * view.scale);
    view.clip_top = trunc_to_int(top * view.scale);
    view.clip_right = trunc_to_int((view.side + right + 1) * view.scale) - 1;
    view.clip_bottom = trunc_to_int((bottom + 1) * view.scale) - 1;
    update_frustum();
}

void tavrin::clear_alpha(bitmap_rgb32& picture, const rectangle& clip) {
    const int first = std::max({clip.min_y, blend_row_min, 0});
    const int last = std::min({clip.max_y, blend_row_max, picture.height - 1});
    blend_row_min = blend_rows_empty_min;
    blend_row_max = blend_rows_empty_max;
    const int x0 = std::max(clip.min_x, 0);
    const int x1 = std::min(clip.max_x, picture.width - 1);
    if (first > last) return;
    run_rows(last - first + 1, [&](int from, int to) {
        for (int y = first + from; y < first + to; ++y)
            clear_alpha_span(picture.pixels.data() + static_cast<size_t>(y) * picture.width + x0,
                             x1 - x0 + 1);
    });
}

void tavrin::clear_alpha_if_hires(bitmap_rgb32& picture, const rectangle& clip) {
    if (hires_mode) clear_alpha(picture, clip);
}

void tavrin::run_rows(int rows, const std::function<void(int first, int last)>& job) {
    if (pool)
        pool->run_rows(rows, job);
    else
        row_pool::run(rows, job);
}
