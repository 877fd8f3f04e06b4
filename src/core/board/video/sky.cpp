// The stage sky at the render scale: made once per stage, scale, filter or
// decode (softened and enlarged with the cubic filter, enlarged as it stands,
// or a replacement resampled linearly), then copied into the output in place
// of tile layer 4 with sub-pixel offsets. Both passes of the resampling run
// band by band on the row pool, eight destinations side by side (with AVX2
// where the processor has it), with the sums of the kernels in their order,
// the same as one pixel at a time.
#include "core/board/tavrin.h"
#include "core/board/video/render_switches.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace {

constexpr uint32_t no_pixel = 0xffffffffu;
constexpr int sky_first_row = 48; // the sky starts at tilemap row 6
constexpr int middle_column = 248;

// Destinations computed side by side: one vector of single floats on AVX2.
constexpr int lanes = 8;
static_assert(2048 % lanes == 0, "the scaled sky's width, 2048 x scale, is whole groups");
// Bands of the scaled sky: H / fewest_bands rows each, between 1 and
// most_band_rows, so that a small sky still makes bands enough to share out.
constexpr int most_band_rows = 32;
constexpr int fewest_bands = 32;
// Floats of horizontal-pass rows a participant keeps for a band (256 KB): they
// stay in its cache between the two passes.
constexpr int cached_floats = 64 * 1024;

// The horizontal kernel laid out for lanes destinations side by side: group g
// (destinations lanes * g ...) has the taps first[g] .. first[g + 1], each a
// weight and a source index per lane. A lane past its destination's own pairs
// or past the last destination weighs 0 and reads source 0: adding 0 x a
// channel leaves a sum as it is. A tap whose lanes all read within lanes
// pixels of the row starting at window[t] (-1 when they do not) holds their
// places in that window instead of their sources.
struct lane_kernel {
    std::vector<int> first;
    std::vector<int> window;
    std::vector<float> weight;
    std::vector<int> index;
};

// first[g] for the groups of lanes destinations of k: a group has as many taps
// as its destination with the most pairs.
std::vector<int> group_taps(const resample_kernel& k) {
    const int m = static_cast<int>(k.tap_count.size());
    const int groups = (m + lanes - 1) / lanes;
    std::vector<int> first(static_cast<size_t>(groups) + 1, 0);
    for (int g = 0; g < groups; ++g) {
        int most = 0;
        for (int d = g * lanes; d < std::min(m, (g + 1) * lanes); ++d)
            most = std::max(most, k.tap_count[d]);
        first[g + 1] = first[g] + most;
    }
    return first;
}

// Where tap t's lanes read within a window of the row of sw pixels, if they do.
void place_in_window(lane_kernel& lk, int t, int sw) {
    int* x = lk.index.data() + static_cast<size_t>(t) * lanes;
    const auto [lo, hi] = std::minmax_element(x, x + lanes);
    const int from = std::min(*lo, sw - lanes);
    if (from < 0 || *hi - from >= lanes) return;
    lk.window[t] = from;
    for (int l = 0; l < lanes; ++l) x[l] -= from;
}

// k laid out in groups, for a source row of sw pixels.
lane_kernel lay_out(const resample_kernel& k, int sw) {
    lane_kernel lk;
    lk.first = group_taps(k);
    const size_t taps = static_cast<size_t>(lk.first.back());
    lk.window.assign(taps, -1);
    lk.weight.assign(taps * lanes, 0.0f);
    lk.index.assign(taps * lanes, 0);
    for (int d = 0; d < static_cast<int>(k.tap_count.size()); ++d)
        for (int p = 0; p < k.tap_count[d]; ++p) {
            const size_t at = static_cast<size_t>(lk.first[d / lanes] + p) * lanes + d % lanes;
            lk.weight[at] = k.taps[k.tap_first[d] + 2 * p];
            lk.index[at] = static_cast<int>(k.taps[k.tap_first[d] + 2 * p + 1]);
        }
    for (size_t t = 0; t < taps; ++t) place_in_window(lk, static_cast<int>(t), sw);
    return lk;
}

// lanes floats, ints or pixels side by side.
using float_lanes = float __attribute__((vector_size(lanes * sizeof(float))));
using int_lanes = int32_t __attribute__((vector_size(lanes * sizeof(int32_t))));
using pixel_lanes = uint32_t __attribute__((vector_size(lanes * sizeof(uint32_t))));

// The source pixels of tap t's lanes in row: one load and a shuffle when they
// lie within a window, else one by one.
[[gnu::always_inline]] inline void fetch(const lane_kernel& k, int t, const uint32_t* row,
                                         pixel_lanes& px) {
    const int* x = k.index.data() + size_t(t) * lanes;
    if (k.window[t] < 0) {
        for (int l = 0; l < lanes; ++l) px[l] = row[x[l]];
        return;
    }
    pixel_lanes window, place;
    std::memcpy(&window, row + k.window[t], sizeof window);
    std::memcpy(&place, x, sizeof place);
    px = __builtin_shuffle(window, place);
}

// The horizontal pass of source row `row` for the destination groups
// [g0, g1): per channel c the sums go to plane + c * stride, group after group.
[[gnu::always_inline]] inline void horizontal(const lane_kernel& k, const uint32_t* row, int g0,
                                              int g1, float* plane, int stride) {
    for (int g = g0; g < g1; ++g) {
        float_lanes sum[3] = {};
        for (int t = k.first[g]; t < k.first[g + 1]; ++t) {
            float_lanes w;
            std::memcpy(&w, k.weight.data() + size_t(t) * lanes, sizeof w);
            pixel_lanes px;
            fetch(k, t, row, px);
            for (int c = 0; c < 3; ++c) {
                const int_lanes value = int_lanes((px >> (16 - 8 * c)) & 0xff);
                sum[c] += w * __builtin_convertvector(value, float_lanes);
            }
        }
        for (int c = 0; c < 3; ++c)
            std::memcpy(plane + size_t(c) * stride + size_t(g - g0) * lanes, &sum[c],
                        sizeof sum[c]);
    }
}

// The vertical pass of one destination row over n columns: its pairs (weight,
// source row) read the horizontal-pass rows from row lo on, each three planes
// of stride floats; n is a multiple of lanes.
[[gnu::always_inline]] inline void vertical(const float* pairs, int count, const float* rows,
                                            int lo, int stride, int n, uint32_t* out) {
    for (int j = 0; j < n; j += lanes) {
        float_lanes sum[3] = {};
        for (int p = 0; p < count; ++p) {
            const float w = pairs[2 * p];
            const float* from =
                rows + size_t(static_cast<int>(pairs[2 * p + 1]) - lo) * 3 * stride + j;
            for (int c = 0; c < 3; ++c) {
                float_lanes value;
                std::memcpy(&value, from + size_t(c) * stride, sizeof value);
                sum[c] += w * value;
            }
        }
        pixel_lanes px = {};
        for (int c = 0; c < 3; ++c) {
            int_lanes v = __builtin_convertvector(sum[c] + 0.5f, int_lanes);
            v = v < 0 ? 0 : v;
            v = v > 255 ? 255 : v;
            px |= pixel_lanes(v) << (16 - 8 * c);
        }
        std::memcpy(out + j, &px, sizeof px);
    }
}

// Both passes compiled for each simd_path: the same operations in the same
// order, so the same sums bit for bit.
void horizontal_baseline(const lane_kernel& k, const uint32_t* row, int g0, int g1, float* plane,
                         int stride) {
    horizontal(k, row, g0, g1, plane, stride);
}
[[gnu::target("avx2")]] void horizontal_avx2(const lane_kernel& k, const uint32_t* row, int g0,
                                             int g1, float* plane, int stride) {
    horizontal(k, row, g0, g1, plane, stride);
}
void vertical_baseline(const float* pairs, int count, const float* rows, int lo, int stride, int n,
                       uint32_t* out) {
    vertical(pairs, count, rows, lo, stride, n, out);
}
[[gnu::target("avx2")]] void vertical_avx2(const float* pairs, int count, const float* rows, int lo,
                                           int stride, int n, uint32_t* out) {
    vertical(pairs, count, rows, lo, stride, n, out);
}

// The two passes of one simd_path.
struct sky_passes {
    decltype(&horizontal_baseline) horizontal;
    decltype(&vertical_baseline) vertical;

    static sky_passes of(simd_path path) {
        if (path == simd_path::avx2) return {horizontal_avx2, vertical_avx2};
        return {horizontal_baseline, vertical_baseline};
    }
};

// The source rows [lo, hi] that destination rows [i0, i1) read.
std::pair<int, int> rows_read(const resample_kernel& ky, int i0, int i1) {
    int lo = INT_MAX, hi = -1;
    for (int i = i0; i < i1; ++i)
        for (int p = 0; p < ky.tap_count[i]; ++p) {
            const int y = static_cast<int>(ky.taps[ky.tap_first[i] + 2 * p + 1]);
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    return {lo, hi};
}

// One scaling: the source picture, both kernels, the scaled sky and its bands.
struct sky_job {
    const uint32_t* src;
    int sw;
    const lane_kernel& kx;
    const resample_kernel& ky;
    uint32_t* out;
    int W, H;
    sky_passes passes;
    int band = std::clamp(H / fewest_bands, 1, most_band_rows); // rows per band

    int bands() const { return (H + band - 1) / band; }

    // Columns per tile for a band that reads span source rows: as many as keep
    // the band's horizontal-pass rows within cached_floats, a multiple of lanes.
    int tile_for(int span) const {
        return std::clamp(cached_floats / (3 * std::max(span, 1)) / lanes * lanes, lanes, W);
    }

    // Floats of horizontal-pass rows that band k needs.
    size_t floats_for(int k) const {
        const auto [lo, hi] = rows_read(ky, k * band, std::min(H, (k + 1) * band));
        const int span = std::max(hi - lo + 1, 0);
        return static_cast<size_t>(span) * 3 * tile_for(span);
    }

    // Both passes for band k, tile after tile of columns, with rows to keep
    // the horizontal-pass rows in.
    void run(int k, float* rows) const {
        const int i0 = k * band, i1 = std::min(H, i0 + band);
        const auto [lo, hi] = rows_read(ky, i0, i1);
        const int tile = tile_for(std::max(hi - lo + 1, 0));
        for (int j0 = 0; j0 < W; j0 += tile) {
            const int n = std::min(tile, W - j0);
            for (int y = lo; y <= hi; ++y)
                passes.horizontal(kx, src + static_cast<size_t>(y) * sw, j0 / lanes,
                                  (j0 + n) / lanes, rows + static_cast<size_t>(y - lo) * 3 * tile,
                                  tile);
            for (int i = i0; i < i1; ++i)
                passes.vertical(ky.taps.data() + ky.tap_first[i], ky.tap_count[i], rows, lo, tile,
                                n, out + static_cast<size_t>(i) * W + j0);
        }
    }
};

// Runs the bands of job on b's row pool: each participant takes the next band
// until none is left, with horizontal-pass rows of its own for the largest
// band. False when a participant could not have them.
bool run_bands(tavrin& b, const sky_job& job) {
    const int bands = job.bands();
    size_t floats = 0;
    for (int k = 0; k < bands; ++k) floats = std::max(floats, job.floats_for(k));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    b.run_rows(bands, [&](int, int) {
        std::vector<float> rows;
        try {
            rows.resize(floats);
        } catch (const std::bad_alloc&) {
            failed = true;
            return;
        }
        for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < bands;)
            job.run(k, rows.data());
    });
    return !failed;
}

// Too large for this machine: the cache stays empty for this stage and scale,
// and layer 4 is drawn from its tiles instead. False.
bool short_of_memory(tavrin& b, const tavrin::sky_art& art) {
    b.drop_scaled_sky();
    b.scaled_sky_owner = &art;
    return false;
}

} // namespace

void advise_huge_pages(void* at, size_t bytes) noexcept {
    constexpr uintptr_t huge = uintptr_t{2} << 20;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(at) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + bytes) & ~(huge - 1);
#ifdef MADV_HUGEPAGE
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

void tavrin::set_background_filter(int mode) {
    background_filter = static_cast<uint8_t>(mode);
    scaled_sky_owner = nullptr;
}

void tavrin::drop_scaled_sky() {
    decltype(scaled_sky)().swap(scaled_sky);
    scaled_sky_owner = nullptr;
}

bool tavrin::scale_sky(const sky_art& art, simd_path path) {
    const int s = render_scale;
    const int64_t W = int64_t{2048} * s;
    const int64_t H = int64_t{art.rows} * 8 * s;
    drop_scaled_sky(); // the old sky goes before the new one is made
    scaled_sky_owner = &art;
    scaled_sky_scale = s;

    const bool replacement = !art.from_rom;
    const bool soft = !replacement && background_filter != 0;
    const int mode = replacement ? resample_linear : soft ? resample_cubic : resample_nearest;
    const int sw = art.width, sh = art.height;
    if (sw < 1 || sh < 1 || art.picture.size() < static_cast<uint64_t>(sw) * sh) return false;
    std::vector<uint32_t> softened;
    resample_kernel ky;
    lane_kernel kx;
    try {
        if (soft) softened = soften(art.picture, sw, sh);
        kx = lay_out(make_resample_kernel(sw, static_cast<int>(W), true, mode), sw);
        ky = make_resample_kernel(sh, static_cast<int>(H), false, mode);
        scaled_sky.resize(static_cast<size_t>(W * H)); // written by the bands
    } catch (const std::bad_alloc&) {
        return short_of_memory(*this, art);
    }
    const uint32_t* src = soft ? softened.data() : art.picture.data();
    const sky_job job{src, sw, kx, ky, scaled_sky.data(), int(W), int(H), sky_passes::of(path)};
    return run_bands(*this, job) || short_of_memory(*this, art);
}

bool tavrin::draw_sky(bitmap_rgb32& out, float dx, float dy) {
    static const bool log_sky = env_set("QZ_LOG_SKY");
    const sky_art* art = current_stage;
    if (!art) return false;
    const int s = render_scale;
    if (art != scaled_sky_owner || s != scaled_sky_scale) scale_sky(*art);
    if (scaled_sky.empty()) return false;

    const int side = side_columns;
    const int nw = native_frame.width;
    const int W = 2048 * s;
    const int H = art->rows * 8 * s;
    auto capture_at = [&](int row) {
        return layer_capture[static_cast<size_t>(row) * nw + side + middle_column];
    };
    if (layer_capture.size() < static_cast<size_t>(nw) * native_height) return true;

    int anchor = -1, sky_row = 0;
    for (int i = 0; i < native_height && anchor < 0; ++i) {
        const uint32_t word = capture_at(i);
        const int y = static_cast<int>((word >> 9) & 0x1ff) - sky_first_row;
        if (word != no_pixel && (word >> 18) == 2 && y >= 0 && y < art->rows * 8) {
            anchor = i;
            sky_row = y;
        }
    }
    if (anchor < 0) return true; // nothing of the sky is in the middle column

    const float fs = static_cast<float>(s);
    const long x =
        std::lroundf((static_cast<float>(sky_base) + dx - static_cast<float>(side)) * fs);
    const int x0 = static_cast<int>(((x % W) + W) % W);
    if (log_sky)
        std::fprintf(stderr, "K %.3f base %d dx %.3f x %.3f dy %.3f\n", smooth_time, sky_base,
                     double(dx), double(static_cast<float>(sky_base) + dx), double(dy));
    const int y0 = (sky_row - anchor) * s + static_cast<int>(std::lroundf(fs * dy));

    run_rows(s * native_height, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            const int n = std::clamp(static_cast<int>(std::floor((dy * fs + float(r)) / fs)), 0,
                                     native_height - 1);
            if (capture_at(n) == no_pixel) continue;
            const uint32_t* src =
                scaled_sky.data() + static_cast<size_t>(std::clamp(r + y0, 0, H - 1)) * W;
            uint32_t* dst = out.pixels.data() + static_cast<size_t>(r) * out.width;
            for (int done = 0, from = x0; done < out.width; from = 0) {
                const int n_px = std::min(out.width - done, W - from);
                std::memcpy(dst + done, src + from, sizeof(uint32_t) * n_px);
                done += n_px;
            }
        }
    });
    return true;
}
