// The scaled sky against a plain reading of the resampling: random pictures
// of many sizes (tiny ones, widths of no whole vector, pictures taller and
// wider than the sky) at every filter and at scales up to the largest, on row
// pools of 0, 1, 3 and 7 workers, on the baseline and (where the processor has
// it) the AVX2 loops, give the same pixels bit for bit; and pictures of no
// pixels leave the cache empty.
#include "core/board/video/row_pool.h"
#include "video_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace video_test;

// A product rounded to a float and then added, as the scaling does it; or the
// two fused into one rounding, as a contracted build would do it.
float multiply_add(float sum, float weight, float value, bool fused) {
    if (fused) return std::fma(weight, value, sum);
    const float product = weight * value;
    return sum + product;
}

// The pairs (weight, source) of destination i.
template <class F>
void each_pair(const resample_kernel& k, int i, F&& f) {
    for (int p = 0; p < k.tap_count[i]; ++p)
        f(k.taps[k.tap_first[i] + 2 * p], static_cast<int>(k.taps[k.tap_first[i] + 2 * p + 1]));
}

// The straightforward scaling of a w x h picture to W x H: the whole
// horizontal pass first (per source row, destination column and channel, the
// sum from 0 over the pairs of weight x channel), kept whole, then the
// vertical pass over it, one destination pixel and channel at a time.
std::vector<uint32_t> plain_scaling(const std::vector<uint32_t>& src, int w, int h, int W, int H,
                                    int mode, bool fused) {
    const resample_kernel kx = tavrin::make_resample_kernel(w, W, true, mode);
    const resample_kernel ky = tavrin::make_resample_kernel(h, H, false, mode);
    std::vector<float> middle(static_cast<size_t>(h) * W * 3);
    for (int r = 0; r < h; ++r)
        for (int j = 0; j < W; ++j)
            for (int c = 0; c < 3; ++c) {
                float sum = 0.0f;
                each_pair(kx, j, [&](float weight, int x) {
                    const uint32_t px = src[static_cast<size_t>(r) * w + x];
                    sum = multiply_add(sum, weight, float((px >> (16 - 8 * c)) & 0xff), fused);
                });
                middle[(static_cast<size_t>(r) * W + j) * 3 + c] = sum;
            }
    std::vector<uint32_t> out(static_cast<size_t>(W) * H);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            uint32_t px = 0;
            for (int c = 0; c < 3; ++c) {
                float sum = 0.0f;
                each_pair(ky, i, [&](float weight, int y) {
                    sum = multiply_add(sum, weight,
                                       middle[(static_cast<size_t>(y) * W + j) * 3 + c], fused);
                });
                px |= static_cast<uint32_t>(std::clamp(static_cast<int>(sum + 0.5f), 0, 255))
                      << (16 - 8 * c);
            }
            out[static_cast<size_t>(i) * W + j] = px;
        }
    return out;
}

enum class kind { replacement, softened, nearest };

struct scaling_case {
    const char* name;
    kind what;
    int w, h, rows, scale;
};

std::vector<uint32_t> random_picture(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (uint32_t& p : px) p = static_cast<uint32_t>(rng()); // the top byte is not a channel
    return px;
}

// The sky art of a case, as a replacement or as decoded from the tiles.
tavrin::sky_art art_of(const scaling_case& c, uint32_t seed) {
    tavrin::sky_art art;
    art.rows = c.rows;
    art.width = c.w;
    art.height = c.h;
    art.picture = random_picture(c.w, c.h, seed);
    art.from_rom = c.what != kind::replacement;
    return art;
}

// The scaled sky as the plain scaling makes it for the case's filter.
std::vector<uint32_t> expected_sky(tavrin& b, const scaling_case& c, const tavrin::sky_art& art,
                                   bool fused) {
    const int W = 2048 * c.scale, H = 8 * c.rows * c.scale;
    if (c.what == kind::softened)
        return plain_scaling(b.soften(art.picture, c.w, c.h), c.w, c.h, W, H, resample_cubic,
                             fused);
    const int mode = c.what == kind::nearest ? resample_nearest : resample_linear;
    return plain_scaling(art.picture, c.w, c.h, W, H, mode, fused);
}

std::string first_difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                             int W) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " for " + std::to_string(want.size());
    const auto at = std::mismatch(got.begin(), got.end(), want.begin());
    if (at.first == got.end()) return "";
    const size_t i = static_cast<size_t>(at.first - got.begin());
    return "first difference at x " + std::to_string(i % W) + " y " + std::to_string(i / W);
}

} // namespace

TEST(SkyScaling, EqualsThePlainResamplingForEveryFilterSizeScaleAndPool) {
    const scaling_case cases[] = {
        {"one pixel", kind::replacement, 1, 1, 1, 1},
        {"2 x 3", kind::replacement, 2, 3, 2, 3},
        {"narrow, largest scale", kind::replacement, 13, 5, 1, 12},
        {"odd width, enlarged", kind::replacement, 333, 7, 3, 5},
        {"wider and taller: area both ways", kind::replacement, 5000, 100, 1, 1},
        {"taller than the sky, one row", kind::replacement, 17, 500, 1, 2},
        {"area down by two, enlarged across", kind::replacement, 3001, 64, 2, 2},
        {"sky width at scale 6", kind::replacement, 12288, 30, 1, 6},
        {"much taller: narrow tiles", kind::replacement, 3, 2500, 1, 1},
        {"bands of 5 rows, the last one short", kind::replacement, 2047, 389, 7, 3},
        {"bands of 32 rows, the last one short", kind::replacement, 700, 300, 43, 3},
        {"many bands at the largest scale", kind::replacement, 1999, 37, 2, 12},
        {"softened, scale 3", kind::softened, 2048, 8, 1, 3},
        {"softened, scale 7", kind::softened, 2048, 24, 3, 7},
        {"softened, largest scale", kind::softened, 2048, 16, 2, 12},
        {"softened, odd size", kind::softened, 37, 5, 1, 2},
        {"softened, reduced: area", kind::softened, 3000, 40, 1, 1},
        {"softened, tiny", kind::softened, 2, 3, 1, 4},
        {"nearest, scale 5", kind::nearest, 2048, 8, 1, 5},
        {"nearest, odd size", kind::nearest, 99, 7, 2, 4},
        {"nearest, reduced", kind::nearest, 3000, 40, 1, 1},
        {"nearest, one pixel", kind::nearest, 1, 1, 1, 9},
    };
    const int worker_counts[] = {0, 1, 3, 7};
    std::unique_ptr<row_pool> pools[4];
    for (int k = 0; k < 4; ++k) pools[k] = std::make_unique<row_pool>(worker_counts[k]);
    std::vector<simd_path> paths = {simd_path::baseline};
    if (fastest_simd_path() == simd_path::avx2) paths.push_back(simd_path::avx2);
    auto b = video_board();
    size_t fused_differences = 0;
    uint32_t seed = 1;
    for (const scaling_case& c : cases) {
        const int k = static_cast<int>(seed % 4); // the pools in turn
        const tavrin::sky_art art = art_of(c, seed++);
        b->pool = pools[k].get();
        b->render_scale = c.scale; // all scale_sky reads; no pictures are drawn
        b->set_background_filter(c.what == kind::softened);
        const std::vector<uint32_t> want = expected_sky(*b, c, art, false);
        for (simd_path path : paths) {
            const std::string what = std::string(c.name) + ", workers " +
                                     std::to_string(worker_counts[k]) +
                                     (path == simd_path::avx2 ? ", AVX2" : ", baseline");
            ASSERT_TRUE(b->scale_sky(art, path)) << what;
            const std::vector<uint32_t> got(b->scaled_sky.begin(), b->scaled_sky.end());
            EXPECT_EQ(first_difference(got, want, 2048 * c.scale), "") << what;
        }
        const std::vector<uint32_t> fused = expected_sky(*b, c, art, true);
        for (size_t i = 0; i < want.size(); ++i) fused_differences += want[i] != fused[i];
    }
    // The pictures tell a fused multiply-add apart: a scaling that contracted
    // its products and sums would not pass.
    EXPECT_GT(fused_differences, 0u);
}

TEST(SkyScaling, PicturesOfNoPixelsLeaveTheCacheEmpty) {
    const struct {
        int w, h;
        size_t pixels;
    } cases[] = {{0, 5, 0}, {5, 0, 0}, {-3, 4, 12}, {4, -3, 12}, {3, 3, 8}};
    auto b = video_board();
    b->set_render_scale(2);
    for (const auto& c : cases) {
        tavrin::sky_art art;
        art.rows = 2;
        art.width = c.w;
        art.height = c.h;
        art.picture.assign(c.pixels, 0x123456);
        art.from_rom = false;
        tavrin::sky_art shown = art_of({"shown", kind::replacement, 4, 4, 2, 2}, 9);
        ASSERT_TRUE(b->scale_sky(shown));
        EXPECT_FALSE(b->scale_sky(art)) << c.w << "x" << c.h;
        EXPECT_TRUE(b->scaled_sky.empty()) << c.w << "x" << c.h;
        EXPECT_EQ(b->scaled_sky_owner, &art); // not made again for this art at this scale
    }
}
