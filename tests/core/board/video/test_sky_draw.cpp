// Sky resampling and drawing: kernel weights and tap indices, the softening
// blur, the scaled sky for every filter, sub-pixel offsets, and the side
// columns of the title and player-select screens with their colour gains.
#include "sky_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace sky_test;

namespace {

// One tap of a destination: its weight and the source column or row it reads.
struct pair_t {
    float weight;
    int index;
};

// Taps are stored flat as alternating weight and index, both as floats; destination i has
// tap_count[i] pairs starting at tap_first[i], so pair t sits at tap_first[i] + 2t.
std::vector<pair_t> pairs_of(const resample_kernel& k, int i) {
    std::vector<pair_t> p;
    for (int t = 0; t < k.tap_count[i]; ++t)
        p.push_back(
            {k.taps[k.tap_first[i] + 2 * t], static_cast<int>(k.taps[k.tap_first[i] + 2 * t + 1])});
    return p;
}

// Packs channels as 0x00RRGGBB; red reads back bits 16 to 23.
uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

int red(uint32_t px) { return (px >> 16) & 0xff; }

} // namespace

TEST(ResampleKernel, WeightsSumToOneAndTapsStayInsideTheSource) {
    const struct {
        int n, m;
    } sizes[] = {{2048, 4096}, {2048, 24576}, {4096, 2048}, {7, 3},
                 {3, 7},       {1, 5},        {5, 1},       {768, 96}};
    // Enlarging, reducing and single-pixel sizes in every mode, with and without wrapping: each
    // has exactly m destinations whose weights sum to 1 within 1e-5 and whose indices stay in
    // 0..n-1.
    for (auto [n, m] : sizes)
        for (int mode : {resample_linear, resample_nearest, resample_cubic})
            for (bool wrap : {false, true}) {
                const resample_kernel k = tavrin::make_resample_kernel(n, m, wrap, mode);
                ASSERT_EQ(k.tap_count.size(), static_cast<size_t>(m));
                for (int i = 0; i < m; ++i) {
                    double sum = 0;
                    for (const pair_t& p : pairs_of(k, i)) {
                        sum += p.weight;
                        ASSERT_GE(p.index, 0);
                        ASSERT_LT(p.index, n) << n << "->" << m << " mode " << mode;
                    }
                    ASSERT_NEAR(sum, 1.0, 1e-5) << n << "->" << m << " mode " << mode << " wrap "
                                                << wrap << " destination " << i;
                }
            }
}

TEST(ResampleKernel, EmptySizesGiveNoPairs) {
    // No destinations gives no tap counts; no source still gives one count per destination, each
    // zero, with no tap storage.
    EXPECT_TRUE(tavrin::make_resample_kernel(5, 0, true, resample_cubic).tap_count.empty());
    const resample_kernel k = tavrin::make_resample_kernel(0, 4, true, resample_linear);
    EXPECT_EQ(k.tap_count, std::vector<int>(4, 0));
    EXPECT_TRUE(k.taps.empty());
}

// The expected pairs place destination j at source position (j + 0.5) * n / m - 0.5: at 2048 to
// 4096, destination 0 sits at -0.25, so wrapped linear takes a quarter of column 2047 and three
// quarters of column 0. Cubic reads the four columns around that position; clamped, -2 and -1
// become 0, and wrapped, they become 6 and 7. Destination 15 at 7.25 clamps 8 and 9 to 7 and
// mirrors the weights.
TEST(ResampleKernel, NearestLinearAreaAndCubicCases) {
    const struct {
        const char* name;
        int n, m;
        bool wrap;
        int mode, destination;
        std::vector<pair_t> pairs;
    } cases[] = {
        {"nearest doubles: 0", 2048, 4096, true, resample_nearest, 0, {{1, 0}}},
        {"nearest doubles: 3", 2048, 4096, true, resample_nearest, 3, {{1, 1}}},
        {"nearest doubles: 4095", 2048, 4096, true, resample_nearest, 4095, {{1, 2047}}},
        {"linear wraps to the last column",
         2048,
         4096,
         true,
         resample_linear,
         0,
         {{0.25f, 2047}, {0.75f, 0}}},
        {"linear clamps at the first column",
         2048,
         4096,
         false,
         resample_linear,
         0,
         {{1, 0}, {0, 1}}},
        {"area 4 to 2", 4, 2, false, resample_linear, 1, {{0.5f, 2}, {0.5f, 3}}},
        {"cubic clamped at the start",
         8,
         16,
         false,
         resample_cubic,
         0,
         {{-0.0234375f, 0}, {0.2265625f, 0}, {0.8671875f, 0}, {-0.0703125f, 1}}},
        {"cubic wrapped at the start",
         8,
         16,
         true,
         resample_cubic,
         0,
         {{-0.0234375f, 6}, {0.2265625f, 7}, {0.8671875f, 0}, {-0.0703125f, 1}}},
        {"cubic clamped at the end",
         8,
         16,
         false,
         resample_cubic,
         15,
         {{-0.0703125f, 6}, {0.8671875f, 7}, {0.2265625f, 7}, {-0.0234375f, 7}}},
    };
    for (const auto& c : cases) {
        const auto got =
            pairs_of(tavrin::make_resample_kernel(c.n, c.m, c.wrap, c.mode), c.destination);
        ASSERT_EQ(got.size(), c.pairs.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            // Pairs are compared in order, so the order of taps is part of what the kernel must
            // keep.
            EXPECT_EQ(got[i].index, c.pairs[i].index) << c.name << " pair " << i;
            EXPECT_FLOAT_EQ(got[i].weight, c.pairs[i].weight) << c.name << " pair " << i;
        }
    }
}

TEST(Soften, GaussianWeightsWrapAcrossAndClampDown) {
    auto b = video_board();
    // One bright pixel at (4, 4) of a 9 x 9 black picture: 169 after the
    // horizontal pass (0.66382), then 112 in the centre, 28 beside it.
    std::vector<uint32_t> dot(81, 0);
    dot[4 * 9 + 4] = rgb(255, 0, 0);
    const std::vector<uint32_t> s = b->soften(dot, 9, 9);
    // 169 * 0.66382 rounds to 112 in the centre, and 169 * 0.16552 rounds to 28 beside it, both
    // across and down.
    EXPECT_EQ(red(s[4 * 9 + 4]), 112);
    EXPECT_EQ(red(s[4 * 9 + 3]), 28);
    EXPECT_EQ(red(s[4 * 9 + 5]), 28);
    EXPECT_EQ(red(s[3 * 9 + 4]), 28);
    // Two columns away the horizontal pass gives 255 * 0.00257, rounded to 1, and the vertical
    // pass keeps it at 1, so each pass rounds to whole levels.
    EXPECT_EQ(red(s[4 * 9 + 6]), 1);

    // At the left edge the blur wraps to the right edge; at the top row the
    // rows above repeat the top row (0.00257 + 0.16552 + 0.66382 of 169).
    std::vector<uint32_t> corner(81, 0);
    corner[0] = rgb(255, 0, 0);
    const std::vector<uint32_t> c = b->soften(corner, 9, 9);
    // Column 8 wraps around to sit beside column 0, so it gets what column 1 gets.
    EXPECT_EQ(red(c[8]), red(c[1]));
    EXPECT_GT(red(c[8]), 0);
    // 169 * (0.00257 + 0.16552 + 0.66382) = 140.6, rounded to 141.
    EXPECT_EQ(red(c[0]), 141);
    // Rows do not wrap, so the bottom row gets nothing from the dot in the top row.
    EXPECT_EQ(red(c[8 * 9]), 0);

    const std::vector<uint32_t> flat(6 * 5, rgb(13, 200, 77));
    // Weights that sum to one bring a flat colour back unchanged through both roundings.
    EXPECT_EQ(b->soften(flat, 6, 5), flat);
}

// A board at the given scale whose "lake_mountain" sky (3 rows) is on screen
// at scroll 0, offset 0, with the given replacement picture (or decoded from
// the tiles when pixels is empty).
std::unique_ptr<tavrin> sky_scene(int scale, std::vector<uint32_t> pixels, int w, int h,
                                  float aspect = 1.0f) {
    const sky_layout sky{3, unique_columns};
    auto b = sky_board({{3, sky}});
    b->set_aspect(aspect);
    b->set_render_scale(scale);
    if (!pixels.empty()) {
        EXPECT_TRUE(b->set_stage_picture("lake_mountain", std::move(pixels), w, h));
    }
    show_sky(*b, sky, 0, 0);
    // Frames are rendered so the sky is on screen before current_stage is checked; a null stage
    // fails the calling test.
    for (int i = 0; i < 6; ++i) b->render_frame();
    EXPECT_NE(b->current_stage, nullptr);
    return b;
}

TEST(SkyScaling, AFlatSkyStaysFlatWithEveryFilter) {
    const uint32_t colour = rgb(40, 90, 250);
    const struct {
        const char* name;
        int w, h, filter;
    } cases[] = {{"replacement enlarged", 300, 7, 0},
                 {"replacement reduced", 5000, 100, 1},
                 {"decoded, filter off", 0, 0, 0},
                 {"decoded, smooth", 0, 0, 1}};
    for (const auto& c : cases) {
        // Cases with w of zero pass an empty picture, so the sky is decoded from the tiles
        // instead.
        auto b =
            sky_scene(2, std::vector<uint32_t>(static_cast<size_t>(c.w) * c.h, colour), c.w, c.h);
        if (c.w == 0) { // decoded: every tile pen shows the same colour
            // Each of the 0x1000 words from 0x900000 gets the same value, then frames run so the
            // decoded sky picks the change up.
            for (int i = 0; i < 0x1000; ++i)
                b->write16(0x900000 + 2 * i, 0x8000 | 31 << 10 | 11 << 5 | 5);
            for (int i = 0; i < 7; ++i) b->render_frame();
        }
        b->set_background_filter(c.filter);
        b->render_frame();
        // Scale 2 and the 3-row sky give 2048 * 2 = 4096 columns by 3 * 8 * 2 = 48 rows.
        ASSERT_EQ(b->scaled_sky.size(), 4096u * 48) << c.name;
        const uint32_t expect = c.w ? colour : b->palette_colours[0];
        for (uint32_t px : b->scaled_sky) ASSERT_EQ(px, expect) << c.name;
    }
}

TEST(SkyScaling, NearestKeepsPixelEdgesAndSmoothSoftensThem) {
    auto b = sky_scene(3, {}, 0, 0);
    paint_characters(*b, 0x4000);
    for (int i = 0; i < 7; ++i) b->render_frame();
    const tavrin::sky_art& art = *b->current_stage;
    ASSERT_FALSE(art.picture.empty());
    b->set_background_filter(0);
    b->render_frame();
    // At scale 3 the sky is 6144 wide; nearest makes each source pixel a 3 x 3 block, and the loop
    // checks the block's diagonal.
    const int W = 2048 * 3;
    for (int y : {0, 5, 23})
        for (int x : {0, 1, 100, 2047})
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(b->scaled_sky[size_t(3 * y + k) * W + 3 * x + k],
                          art.picture[y * 2048 + x]);
    // scaled_sky_owner names the art the cache was built from; changing the filter clears it.
    b->set_background_filter(1);
    EXPECT_EQ(b->scaled_sky_owner, nullptr); // rebuilt at the next drawing
    b->render_frame();
    EXPECT_EQ(b->scaled_sky_owner, &art);
    int differing = 0;
    for (int x = 0; x < 2048; ++x)
        differing += b->scaled_sky[size_t(3 * 5 + 1) * W + 3 * x + 1] != art.picture[5 * 2048 + x];
    EXPECT_GT(differing, 1000);
}

TEST(SkyDrawing, OffsetsMoveThePictureBySubPixels) {
    // A replacement the size of the ROM sky with a distinct colour per column.
    std::vector<uint32_t> stripes(2048 * 24);
    // Red is the column's low byte, green its high bits and blue the row, so every pixel of a row
    // is distinct.
    for (size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = rgb(int(i % 2048) & 0xff, int(i % 2048) >> 8, int(i / 2048));
    auto b = sky_scene(2, stripes, 2048, 24);
    bitmap_rgb32 still = blank(b->output.width, b->output.height, 0);
    bitmap_rgb32 moved = still, down = still;
    ASSERT_TRUE(b->draw_sky(still, 0, 0));
    ASSERT_TRUE(b->draw_sky(moved, 0.5f, 0));
    ASSERT_TRUE(b->draw_sky(down, 0, 1.0f));
    const int w = still.width;
    // (Rows 96..141 stay clear of the sky's clamped bottom row when moved down.)
    for (int y : {96, 100, 140})
        for (int x = 0; x + 1 < w; x += 37) {
            // At scale 2 an offset of 0.5 native pixel is one output pixel, so moved at x matches
            // still at x + 1; an offset of 1.0 down is two output rows.
            ASSERT_EQ(moved.pixels[size_t(y) * w + x], still.pixels[size_t(y) * w + x + 1]) << x;
            ASSERT_EQ(down.pixels[size_t(y) * w + x], still.pixels[size_t(y + 2) * w + x]) << y;
        }
    // Output row 96 is the sky's top row, anchored at native row 48.
    EXPECT_EQ(still.pixels[size_t(96) * w + 7], b->scaled_sky[7]);
}

TEST(SkyDrawing, TheSkyReplacesLayerFourInTheComposedPicture) {
    // Rows 0 and 700 lie outside the sky's output rows 96..143 at scale 2, so they show its
    // repeated edge rows.
    auto b = sky_scene(2, std::vector<uint32_t>(4, rgb(1, 2, 3)), 2, 2);
    // Native rows 48..71 show the sky's rows; above and below repeat its edges.
    for (int y : {0, 100, 143, 700})
        EXPECT_EQ(b->output.pixels[size_t(y) * b->output.width + 300], rgb(1, 2, 3)) << y;
}

// Per channel, the expected gain is game over replacement: gains above 2 give 2 (130/50 and
// 255/1), a gain of 0.3 turns 200 into 60, and a red gain of 255/200 turns 200 into 255.
TEST(ScreenSides, GainsMatchTheGameAtTheEdges) {
    const struct {
        uint32_t game, replacement, drawn;
    } cases[] = {
        {rgb(100, 105, 130), rgb(50, 100, 50), rgb(100, 100, 100)},  // gains 2, 1.05 -> 1, 2.6 -> 2
        {rgb(0, 0, 0), rgb(10, 20, 30), rgb(0, 0, 0)},               // gain 0
        {tavrin::transparent_key, rgb(10, 20, 30), rgb(10, 20, 30)}, // nothing sampled: gain 1
        {rgb(60, 60, 60), rgb(200, 200, 200), rgb(60, 60, 60)},
        {rgb(255, 255, 255), rgb(200, 1, 0), rgb(255, 2, 0)},
    };
    for (const auto& c : cases) {
        auto b = video_board();
        b->set_aspect(16.0f / 9.0f);
        b->set_render_scale(2);
        ASSERT_TRUE(b->set_screen_picture("select", std::vector<uint32_t>(800 * 600, c.replacement),
                                          800, 600));
        std::fill(b->native_frame.pixels.begin(), b->native_frame.pixels.end(), c.game);
        b->current_screen = 0;
        bitmap_rgb32 out = blank(b->output.width, b->output.height, 0x777777);
        b->draw_screen_sides(out);
        // At scale 2 each side is side_columns * 2 wide; the checks take the outer and inner
        // column of both sides on the top, middle and bottom rows.
        const int side = b->side_columns * 2;
        for (int y : {0, 383, 767})
            for (int x : {0, side - 1, out.width - side, out.width - 1})
                ASSERT_EQ(out.pixels[size_t(y) * out.width + x], c.drawn)
                    << std::hex << c.game << " " << x;
        EXPECT_EQ(out.pixels[size_t(5) * out.width + side], 0x777777u); // the 4:3 area is untouched
    }
}

TEST(ScreenSides, APictureOfTheWideShapeMapsColumnForColumn) {
    auto b = video_board();
    b->set_aspect(16.0f / 9.0f);
    b->set_render_scale(1);
    const int w = b->native_frame.width;
    std::vector<uint32_t> px(size_t(w) * 384);
    // Each pixel mixes its column and row, so a picture drawn a column or row off would not match.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i % w) << 8 | uint32_t(i / w);
    ASSERT_TRUE(b->set_screen_picture("title", std::vector<uint32_t>(px), w, 384));
    // An all-transparent native frame leaves nothing to sample, so the gain stays 1 and the
    // picture shows as it is.
    std::fill(b->native_frame.pixels.begin(), b->native_frame.pixels.end(),
              tavrin::transparent_key);
    b->current_screen = 0;
    bitmap_rgb32 out = blank(w, 384, 0);
    b->draw_screen_sides(out);
    for (int y : {0, 200, 383})
        for (int x : {0, 40, b->side_columns - 1, w - b->side_columns, w - 1})
            EXPECT_EQ(out.pixels[size_t(y) * w + x], px[size_t(y) * w + x]) << x << "," << y;
}

TEST(ScreenSides, TheTitleScreenFillsTheSidesOfItsPicture) {
    auto b = video_board();
    b->set_aspect(16.0f / 9.0f);
    b->set_render_scale(2);
    b->write32(0x5017f0, 1); // a 4:3 scene: the sides are not the game's
    poke_colour(*b, 0, 31, 0, 0);
    ASSERT_TRUE(b->set_screen_picture("title", std::vector<uint32_t>(64 * 48, 0xff0000), 64, 48));
    const int side = b->side_columns * 2;
    auto side_pixel = [&] { return b->output.pixels[size_t(300) * b->output.width + side / 2]; };

    // Before the backdrop hash matches, this is not the title screen, and the sides come out 0.
    b->render_frame();
    EXPECT_EQ(side_pixel(), 0u); // another screen: the sides are cleared
    // A matching backdrop hash makes the board take this scene for the title screen, index 0,
    // whose red picture then fills the sides.
    ASSERT_TRUE(forge_backdrop_hash(*b, 0x6e31a62b));
    b->render_frame();
    EXPECT_EQ(b->current_screen, 0);
    EXPECT_EQ(side_pixel(), 0xff0000u);
    // With the wide value in 0x5017f0, current_screen goes back to -1.
    b->write32(0x5017f0, 0x5020f0); // a wide scene draws its own sides
    b->render_frame();
    EXPECT_EQ(b->current_screen, -1);
}

TEST(SkyScaling, TheCacheFollowsTheStageOnScreenAndTheScale) {
    const sky_layout low{3, unique_columns};
    const sky_layout high{5, twin_columns};
    auto b = sky_board({{0, low}, {4, high}});
    b->set_render_scale(2);
    ASSERT_TRUE(b->set_stage_picture("beach_clouds", std::vector<uint32_t>(4, 1), 2, 2));
    ASSERT_TRUE(b->set_stage_picture("desert_dunes", std::vector<uint32_t>(4, 2), 2, 2));
    const struct {
        const sky_layout& sky;
        int scale;
        const char* key;
        uint32_t colour;
    } steps[] = {
        {low, 2, "beach_clouds", 1}, {high, 2, "desert_dunes", 2}, {high, 3, "desert_dunes", 2}};
    // The steps first change the stage, then the scale; each time the cache must belong to the
    // stage on screen and be 2048 * scale by rows * 8 * scale, for example 6144 x 120 for the
    // 5-row sky at scale 3.
    for (const auto& s : steps) {
        b->set_render_scale(s.scale);
        show_sky(*b, s.sky, 0, 0);
        b->render_frame();
        ASSERT_NE(b->current_stage, nullptr) << s.key;
        EXPECT_EQ(b->current_stage->key, s.key);
        EXPECT_EQ(b->scaled_sky_owner, b->current_stage);
        EXPECT_EQ(b->scaled_sky.size(), size_t(2048 * s.scale) * s.sky.rows * 8 * s.scale) << s.key;
        // The first pixel tells the two replacements apart: 1 for the beach sky and 2 for the
        // desert sky.
        EXPECT_EQ(b->scaled_sky[0], s.colour);
    }
}
