// The wide-screen side columns of the title and player-select screens, filled
// from the screen's replacement picture, each side's colour matched to the
// game's picture along its edge of the 4:3 area.
#include "core/board/tavrin.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int middle_column = 248;
constexpr int edge_depth = 8; // game columns sampled inside each edge

using gains_t = std::array<float, 3>;

int channel_of(uint32_t px, int c) { return static_cast<int>((px >> (16 - 8 * c)) & 0xff); }

// Gains that bring the replacement's sums q to the game's sums n: within 8 %
// of 1 they stay 1, and never above 2.
gains_t gains_for(const std::array<double, 3>& n, const std::array<double, 3>& q) {
    gains_t g{1, 1, 1};
    for (int c = 0; c < 3; ++c) {
        if (!(q[c] > 0)) continue;
        float v = static_cast<float>(n[c] / q[c]);
        if (std::fabs(v - 1.0f) < 0.08f) v = 1.0f;
        g[c] = std::min(v, 2.0f);
    }
    return g;
}

uint32_t apply(uint32_t px, const gains_t& g) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= static_cast<uint32_t>(std::min(float(channel_of(px, c)) * g[c] + 0.5f, 255.0f))
               << (16 - 8 * c);
    return out;
}

} // namespace

void tavrin::draw_screen_sides(bitmap_rgb32& out) {
    if (current_screen < 0 || current_screen >= static_cast<int>(screens.size())) return;
    const screen_picture& pic = screens[current_screen];
    const int s = render_scale, side = side_columns, w = pic.width, h = pic.height;
    const double k = h / static_cast<double>(native_height); // picture pixels per native pixel
    auto picture_at = [&](double column, double row) {
        const int x = std::clamp(static_cast<int>(column), 0, w - 1);
        const int y = std::clamp(static_cast<int>(row), 0, h - 1);
        return pic.pixels[static_cast<size_t>(y) * w + x];
    };
    // Picture column of a position in native columns of the 4:3 area.
    auto picture_column = [&](double q) { return (q - middle_column) * k + w * 0.5; };

    // Game pixels just inside each edge against replacement pixels just outside.
    std::array<gains_t, 2> gains;
    for (int right = 0; right < 2; ++right) {
        std::array<double, 3> n{}, q{};
        for (int y = 0; y < native_height; y += 2)
            for (int j = 0; j < edge_depth; ++j) {
                const int gx = right ? side + native_width - 1 - j : side + j;
                const uint32_t game =
                    native_frame.pixels[static_cast<size_t>(y) * native_frame.width + gx];
                if (game == transparent_key) continue;
                const double qx = right ? native_width + j + 0.5 : -j - 0.5;
                const uint32_t repl = picture_at(picture_column(qx), (y + 0.5) * k);
                for (int c = 0; c < 3; ++c) {
                    n[c] += channel_of(game, c);
                    q[c] += channel_of(repl, c);
                }
            }
        gains[right] = gains_for(n, q);
    }

    const int left_end = std::min(side * s, out.width);
    const int right_start = std::min((side + native_width) * s, out.width);
    run_rows(s * native_height, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            const double row = (r + 0.5) / s * k;
            uint32_t* dst = out.pixels.data() + static_cast<size_t>(r) * out.width;
            auto fill = [&](int c0, int c1, const gains_t& g) {
                for (int c = c0; c < c1; ++c)
                    dst[c] = apply(picture_at(picture_column((c + 0.5) / s - side), row), g);
            };
            fill(0, left_end, gains[0]);
            fill(right_start, out.width, gains[1]);
        }
    });
}
