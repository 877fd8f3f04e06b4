// Render scale and picture shape: clamping, the two process-wide switches,
// the size of every buffer that follows from them, the viewport's widening
// and pixel window, and the removal of blend marks.
#include "video_fixture.h"

#include "core/board/video/render_switches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace video_test;

// Each row sets QZ_ZOLT_RASTER only around its own call; the rows show an argument below 1
// becoming 1 and 13 becoming 12, and with the variable set, a scale of 4 turns hires on but leaves
// subpixel off.
TEST(RenderScale, ClampsAndSetsTheSwitchesFromTheArgument) {
    struct row {
        int arg;
        bool zolt;
        int scale;
        bool hires, subpixel;
    };
    const row rows[] = {
        {0, false, 1, false, false}, {-5, false, 1, false, false}, {1, false, 1, false, false},
        {2, false, 2, true, true},   {13, false, 12, true, true},  {4, true, 4, true, false},
    };
    auto b = video_board();
    for (const row& r : rows) {
        if (r.zolt) setenv("QZ_ZOLT_RASTER", "1", 1);
        b->set_render_scale(r.arg);
        // The variable is unset at once so that later rows see both switches follow the scale
        // alone: both off at 1, both on from 2.
        unsetenv("QZ_ZOLT_RASTER");
        EXPECT_EQ(b->render_scale, r.scale) << r.arg;
        EXPECT_EQ(hires_mode, r.hires) << r.arg;
        EXPECT_EQ(subpixel_raster, r.subpixel) << r.arg;
    }
    // Scale 1 without the variable clears both process-wide switches, as the first rows show, so
    // later tests start with them off.
    b->set_render_scale(1);
}

TEST(PictureShape, SideColumnsFollowTheAspect) {
    struct row {
        float arg;
        float aspect;
        int side;
    };
    // The expected side counts fit half of (496 × aspect / (4/3) − 496), rounded; for 16:9 that is
    // (661.3 − 496) / 2 = 82.7, so 83. Arguments below 4:3, NaN and −∞ fall back to 4:3, and
    // anything above 3.5555556 is cut to it.
    const row rows[] = {
        {1.0f, 1.3333334f, 0},
        {4.0f / 3.0f, 1.3333334f, 0},
        {1.6f, 1.6f, 50},
        {16.0f / 9.0f, 1.7777778f, 83},
        {7.0f / 3.0f, 2.3333333f, 186},
        {64.0f / 27.0f, 64.0f / 27.0f, 193}, // the host's 21:9
        {3.5555556f, 3.5555556f, 413},
        {10.0f, 3.5555556f, 413},
        {NAN, 1.3333334f, 0},
        {-INFINITY, 1.3333334f, 0},
    };
    auto b = video_board();
    for (const row& r : rows) {
        b->set_aspect(r.arg);
        EXPECT_EQ(b->aspect, r.aspect) << r.arg;
        EXPECT_EQ(b->side_columns, r.side) << r.arg;
        // At scale 1 both the native frame and the output gain one strip of side columns on each
        // side.
        EXPECT_EQ(b->native_frame.width, 496 + 2 * r.side) << r.arg;
        EXPECT_EQ(b->output.width, 496 + 2 * r.side) << r.arg;
    }
}

TEST(RenderBuffers, EveryBufferIsSizedAndClearedByEitherSetter) {
    auto b = video_board();
    EXPECT_EQ(b->pass_mask.size(), 496u * 384u); // from construction
    EXPECT_EQ(b->pass_saved.size(), 496u * 384u);
    b->set_aspect(16.0f / 9.0f);
    // These marks are made before the scale change so that the test can show the resize also
    // zeroes old contents.
    b->output.pixels[7] = 0x123456;
    b->pass_mask[7] = 1;
    b->pass_saved[7] = 0x123456;
    b->set_render_scale(3);
    // Scale 3 at 16:9 gives a width of (496 + 2 × 83) × 3 = 1986 and a height of 384 × 3 = 1152,
    // while the native frame stays at scale 1.
    EXPECT_EQ(b->output.width, 1986);
    EXPECT_EQ(b->output.height, 1152);
    EXPECT_EQ(b->native_frame.width, 662);
    EXPECT_EQ(b->native_frame.height, 384);
    const size_t out_pixels = 1986u * 1152u;
    EXPECT_EQ(b->output.pixels.size(), out_pixels);
    EXPECT_EQ(b->native_frame.pixels.size(), 662u * 384u);
    EXPECT_EQ(b->pass_stride, 1986);
    EXPECT_EQ(b->pass_mask.size(), out_pixels);
    EXPECT_EQ(b->pass_saved.size(), out_pixels);
    EXPECT_EQ(b->column_map.size(), 1986u);
    EXPECT_EQ(b->output.pixels[7], 0u);
    EXPECT_EQ(b->pass_mask[7], 0u);
    EXPECT_EQ(b->pass_saved[7], 0u);
    // Back to the smallest picture: everything shrinks again.
    b->set_render_scale(1);
    b->set_aspect(1.0f);
    EXPECT_EQ(b->output.pixels.size(), 496u * 384u);
    EXPECT_EQ(b->pass_mask.size(), 496u * 384u);
    EXPECT_EQ(b->column_map.size(), 496u);
}

TEST(RenderSettings, SmoothingAndBackgroundFilterAreStored) {
    auto b = video_board();
    b->set_smoothing(true);
    EXPECT_TRUE(b->smoothing);
    // Setting the same value twice must leave it set, not toggle it.
    b->set_smoothing(true);
    EXPECT_TRUE(b->smoothing);
    b->set_smoothing(false);
    EXPECT_FALSE(b->smoothing);
    b->set_background_filter(1);
    EXPECT_EQ(b->background_filter, 1);
    b->set_background_filter(0);
    EXPECT_EQ(b->background_filter, 0);
}

// The viewport of the game, the shape and the scale in several orders: the
// widened edges and the pixel window always follow from the game's own
// viewport and the current settings.
TEST(Viewport, FullWidthViewportsWidenFromTheGamesOwnEdges) {
    auto b = video_board();
    b->set_aspect(16.0f / 9.0f);
    b->set_render_scale(2);
    b->apply_viewport(248, 192, 0, 495, 0, 383);
    // The full-width edges 0..495 widen by 83 side columns each way; clip_right is (496 + 166) × 2
    // − 1 = 1323 and clip_bottom is 384 × 2 − 1 = 767.
    EXPECT_EQ(b->view.left, -83.0f);
    EXPECT_EQ(b->view.right, 578.0f);
    EXPECT_EQ(b->view.clip_left, 0);
    EXPECT_EQ(b->view.clip_right, 1323);
    EXPECT_EQ(b->view.clip_top, 0);
    EXPECT_EQ(b->view.clip_bottom, 767);
    EXPECT_EQ(b->view.centre_x, 248);

    b->set_aspect(3.5555556f); // re-widened from 0..495, not from -83..578
    EXPECT_EQ(b->view.left, -413.0f);
    EXPECT_EQ(b->view.right, 908.0f);
    // At the widest shape the width is 496 + 2 × 413 = 1322, doubled by scale 2.
    EXPECT_EQ(b->view.clip_right, 2 * 1322 - 1);
    b->set_aspect(1.0f);
    EXPECT_EQ(b->view.left, 0.0f);
    EXPECT_EQ(b->view.right, 495.0f);

    // Narrower viewports stay as set, a negative left edge included.
    const float lefts[] = {2.0f, -10.0f};
    for (float left : lefts) {
        b->set_aspect(16.0f / 9.0f);
        b->apply_viewport(248, 192, left, 300, 0, 383);
        b->set_aspect(1.6f);
        b->set_render_scale(3);
        EXPECT_EQ(b->view.left, left);
        EXPECT_EQ(b->view.right, 300.0f);
        // The clip window is worked out again after later shape and scale changes; for −10 it is
        // (−10 + 50) × 3 = 120.
        EXPECT_EQ(b->view.clip_left, static_cast<int>((left + 50) * 3));
    }
}

TEST(Viewport, OutlandishValuesGiveDefinedWindows) {
    auto b = video_board();
    b->set_render_scale(3);
    // Only the result's signs and zeros are checked, since the exact clip values for such extremes
    // are not pinned.
    b->apply_viewport(NAN, 1e30f, -1e30f, 1e30f, NAN, INFINITY);
    EXPECT_EQ(b->view.centre_x, 0);
    EXPECT_EQ(b->view.clip_top, 0);
    EXPECT_LT(b->view.clip_left, 0);
    EXPECT_GT(b->view.clip_right, 0);
}

// The blend row window is process-wide, so each test hands it back empty to the next.
class BlendMarks : public ::testing::Test {
protected:
    void TearDown() override {
        blend_row_min = blend_rows_empty_min;
        blend_row_max = blend_rows_empty_max;
    }
};

TEST_F(BlendMarks, EmptyWindowTouchesNothing) {
    auto b = video_board();
    bitmap_rgb32 pic = blank(16, 8, 0x01abcdef);
    b->clear_alpha(pic, rectangle{0, 15, 0, 7});
    for (uint32_t px : pic.pixels) EXPECT_EQ(px, 0x01abcdefu);
    // This relies on the window being empty when the test starts; clear_alpha leaves it that way.
    EXPECT_GT(blend_row_min, blend_row_max);
}

TEST_F(BlendMarks, OnlyRowsInBothWindowAndClipAreClearedAndTheWindowEmpties) {
    auto b = video_board();
    bitmap_rgb32 pic = blank(32, 400, 0x01000080);
    blend_row_min = 10;
    blend_row_max = 20;
    // Only rows 15..20 lie in both the window 10..20 and the clip, so those 6 rows × 24 columns
    // lose their top byte.
    b->clear_alpha(pic, rectangle{4, 27, 15, 400});
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool cleared = y >= 15 && y <= 20 && x >= 4 && x <= 27;
            EXPECT_EQ(pic.pixels[y * 32 + x], cleared ? 0x80u : 0x01000080u) << x << "," << y;
        }
    }
    EXPECT_EQ(blend_row_min, blend_rows_empty_min);
    EXPECT_EQ(blend_row_max, blend_rows_empty_max);

    // Only in high-resolution mode does the screen update's variant act.
    blend_row_min = 0;
    blend_row_max = 399;
    hires_mode = false;
    b->clear_alpha_if_hires(pic, rectangle{0, 31, 0, 399});
    EXPECT_EQ(pic.pixels[0], 0x01000080u);
    hires_mode = true;
    b->clear_alpha_if_hires(pic, rectangle{0, 31, 0, 399});
    EXPECT_EQ(pic.pixels[0], 0x80u);
    // hires_mode is process-wide, so it is switched off again here.
    hires_mode = false;
}
