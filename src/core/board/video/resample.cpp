// Resampling weights for one dimension (nearest, linear, cubic and area) and
// the small Gaussian blur that softens a sky decoded from the tiles.
#include "core/board/tavrin.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Index x placed inside n samples: around the end with wrap, else clamped.
int place(int64_t x, int n, bool wrap) {
    // Wrap takes the remainder twice so negative indices land inside, e.g. x = -1, n = 8 gives
    // ((-1 % 8) + 8) % 8 = 7; both paths need n > 0, which make_resample_kernel checks first.
    if (wrap) return static_cast<int>(((x % n) + n) % n);
    return static_cast<int>(std::clamp<int64_t>(x, 0, n - 1));
}

// Each pair is stored flat as two floats, weight then source index, so make_resample_kernel halves
// the growth of taps to get tap_count.
void add_pair(resample_kernel& k, double weight, int index) {
    k.taps.push_back(static_cast<float>(weight));
    k.taps.push_back(static_cast<float>(index));
}

// Catmull-Rom weights for the four sources around fraction t.
std::array<double, 4> cubic_weights(double t) {
    // The four weights sum to 1 for any t; at t = 0 they are 0, 1, 0, 0, so source b alone is
    // taken.
    return {((-0.5 * t + 1) * t - 0.5) * t, (1.5 * t - 2.5) * t * t + 1,
            ((2 - 1.5 * t) * t + 0.5) * t, (0.5 * t - 0.5) * t * t};
}

// The pairs of destination i.
void destination_pairs(resample_kernel& k, int i, int n, double ratio, bool wrap, int mode) {
    if (mode == resample_nearest) {
        // The destination centre is mapped into the source and floored, e.g. n = 4, m = 8 (ratio
        // 0.5), i = 3 gives floor(1.75) = 1.
        add_pair(k, 1, place(static_cast<int64_t>(std::floor((i + 0.5) * ratio)), n, wrap));
    } else if (mode == resample_cubic && ratio <= 1) {
        const double u = (i + 0.5) * ratio - 0.5;
        const double b = std::floor(u);
        const std::array<double, 4> w = cubic_weights(u - b);
        for (int j = 0; j < 4; ++j)
            add_pair(k, w[j], place(static_cast<int64_t>(b) - 1 + j, n, wrap));
    } else if (ratio > 1) { // area: each source weighted by how much of it i covers
        // Example with n = 3, m = 2 (ratio 1.5) and i = 0, which covers [0, 1.5): source 0 gets 1
        // / 1.5 = 2/3, and source 1 gets 0.5 / 1.5 = 1/3.
        const double lo = i * ratio, hi = (i + 1) * ratio;
        for (int64_t x = static_cast<int64_t>(std::floor(lo));
             x < static_cast<int64_t>(std::ceil(hi)); ++x) {
            const double overlap =
                std::min(static_cast<double>(x + 1), hi) - std::max(static_cast<double>(x), lo);
            if (overlap > 0) add_pair(k, overlap / ratio, place(x, n, wrap));
        }
    } else { // linear
        double u = (i + 0.5) * ratio - 0.5;
        // Without wrap, clamping u to [0, n - 1] sets t = 0 at the right edge, so the second
        // pair's index n is clamped by place and carries weight 0.
        if (!wrap) u = std::clamp(u, 0.0, static_cast<double>(n - 1));
        const double b = std::floor(u);
        const double t = u - b;
        add_pair(k, 1 - t, place(static_cast<int64_t>(b), n, wrap));
        add_pair(k, t, place(static_cast<int64_t>(b) + 1, n, wrap));
    }
}

// Gaussian weights for offsets -2..2, normalised to sum 1.
std::array<float, 5> soften_weights() {
    std::array<float, 5> g{};
    float sum = 0;
    // Each weight is stored and added to the sum in one step; the divisor is twice 0.36, which
    // gives a standard deviation of 0.6.
    for (int k = -2; k <= 2; ++k) sum += g[k + 2] = std::exp(-0.5f * float(k * k) / 0.36f);
    for (float& v : g) v /= sum;
    return g;
}

} // namespace

resample_kernel tavrin::make_resample_kernel(int n, int m, bool wrap, int mode) {
    resample_kernel k;
    // With no destinations the kernel is empty, and with no sources each of the m destinations
    // gets zero pairs.
    if (m <= 0) return k;
    k.tap_first.assign(static_cast<size_t>(m), 0);
    k.tap_count.assign(static_cast<size_t>(m), 0);
    if (n <= 0) return k; // nothing to sample: every destination has no pairs
    const double ratio = static_cast<double>(n) / m;
    for (int i = 0; i < m; ++i) {
        // tap_first counts floats in taps, not pairs.
        k.tap_first[i] = static_cast<int>(k.taps.size());
        destination_pairs(k, i, n, ratio, wrap, mode);
        k.tap_count[i] = (static_cast<int>(k.taps.size()) - k.tap_first[i]) / 2;
    }
    return k;
}

std::vector<uint32_t> tavrin::soften(const std::vector<uint32_t>& picture, int w, int h) {
    // The weights are computed once per process.
    static const std::array<float, 5> g = soften_weights();
    auto pass = [&](const std::vector<uint32_t>& src, bool horizontal) {
        std::vector<uint32_t> dst(static_cast<size_t>(w) * h, 0);
        run_rows(h, [&](int first, int last) {
            for (int y = first; y < last; ++y)
                for (int x = 0; x < w; ++x) {
                    float r = 0, gr = 0, b = 0;
                    for (int k = -2; k <= 2; ++k) {
                        // Horizontally the picture wraps around its width, while vertically the
                        // rows are clamped at the top and bottom.
                        const int sx = horizontal ? ((x + k) % w + w) % w : x;
                        const int sy = horizontal ? y : std::clamp(y + k, 0, h - 1);
                        const uint32_t px = src[static_cast<size_t>(sy) * w + sx];
                        r += g[k + 2] * float((px >> 16) & 0xff);
                        gr += g[k + 2] * float((px >> 8) & 0xff);
                        b += g[k + 2] * float(px & 0xff);
                    }
                    // Each channel is rounded to the nearest integer, and the top byte of the
                    // result is always 0.
                    dst[static_cast<size_t>(y) * w + x] = uint32_t(int(r + 0.5f)) << 16 |
                                                          uint32_t(int(gr + 0.5f)) << 8 |
                                                          uint32_t(int(b + 0.5f));
                }
        });
        return dst;
    };
    // A size smaller than w * h, or an empty picture, returns an empty vector; the lambda above
    // runs only after this check.
    if (w < 1 || h < 1 || picture.size() < static_cast<uint64_t>(w) * h) return {};
    return pass(pass(picture, true), false);
}
