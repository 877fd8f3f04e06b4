// Pacing by the audio queue and by the clock, the in-between moment, the picture hold and
// the frame-timing title.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/frame_pacing.h"

TEST(FramePacing, FramesForTheQueuedBytes) {
    const struct {
        int queued;
        int frames;
    } cases[] = {{0, 2}, {3335, 2}, {3336, 1}, {6671, 1}, {6672, 0}, {7000, 0}};
    for (const auto& c : cases) EXPECT_EQ(frames_for_queue(c.queued), c.frames) << c.queued;
}

TEST(FramePacing, ClockCountsWholePeriodsAndResynchronises) {
    frame_clock fc{1000};
    EXPECT_EQ(fc.due(1000 + frame_period_ns - 1), 0);
    EXPECT_EQ(fc.due(1000 + 3 * frame_period_ns + 5), 3);
    EXPECT_EQ(fc.clock, 1000 + 3 * frame_period_ns);
    EXPECT_NEAR(fc.phase(fc.clock + frame_period_ns / 4), 0.25, 1e-9);

    // Behind by more than four periods: one frame, the clock one period ahead of now.
    const uint64_t now = fc.clock + 10 * frame_period_ns;
    EXPECT_EQ(fc.due(now), 1);
    EXPECT_EQ(fc.clock, now + frame_period_ns);
    // Now lies before the clock: nothing is due (an unsigned difference would see a huge
    // count here), and the phase stays at 0.
    EXPECT_EQ(fc.due(now + 1000), 0);
    EXPECT_EQ(fc.clock, now + frame_period_ns);
    EXPECT_EQ(fc.phase(now + 1000), 0.0);
    EXPECT_EQ(fc.due(now + 2 * frame_period_ns), 1);
}

TEST(FramePacing, InBetweenMoment) {
    // From the queue: base + 2 - queued / 3336, never past the newest frame.
    EXPECT_NEAR(smoothing_moment(100, true, 7000, 0), 99 + 2 - 7000 / 3336.0, 1e-12);
    EXPECT_DOUBLE_EQ(smoothing_moment(100, true, 3336, 0), 100.0);
    EXPECT_DOUBLE_EQ(smoothing_moment(100, true, 0, 0), 100.0);
    // From the clock: base + phase.
    EXPECT_DOUBLE_EQ(smoothing_moment(100, false, 0, 0.25), 99.25);
    EXPECT_DOUBLE_EQ(smoothing_moment(100, false, 0, 3.0), 100.0);
}

namespace {

bitmap_rgb32 picture_with(uint32_t pixel_at_97) {
    bitmap_rgb32 b;
    b.width = 20;
    b.height = 10;
    b.pixels.assign(200, 0x0c0c0c); // channels of 12 are not lit
    b.pixels[97] = pixel_at_97;
    b.pixels[98] = 0xffffff; // not sampled
    return b;
}

} // namespace

TEST(PictureHold, LitTestSamplesEvery97thPixel) {
    EXPECT_FALSE(picture_lit(picture_with(0x0c0c0c)));
    EXPECT_TRUE(picture_lit(picture_with(0x0d0000)));
    EXPECT_TRUE(picture_lit(picture_with(0x000d00)));
    EXPECT_TRUE(picture_lit(picture_with(0x00000d)));
    EXPECT_TRUE(picture_lit(picture_with(0xff000000 | 0x00000d)));
    EXPECT_FALSE(picture_lit(picture_with(0xff0c0c0c))); // top byte is no colour
    EXPECT_FALSE(picture_lit(bitmap_rgb32{}));
}

// Bands of a picture tested one by one find what the whole picture's test finds: a single
// bright pixel, sampled or not, at the edges of bands of several heights.
TEST(PictureHold, LitTestOfBandsAgreesWithTheWholePicture) {
    constexpr int width = 50, height = 40;
    for (int at : {0, 96, 97, 98, 194, 1000, 1067, 1068, 1999}) {
        bitmap_rgb32 b{width, height, std::vector<uint32_t>(width * height, 0x0c0c0c)};
        b.pixels[size_t(at)] = 0x0d0000;
        const bool whole = picture_lit(b);
        EXPECT_EQ(whole, at % 97 == 0) << at;
        for (int rows : {1, 3, 7, 40}) {
            bool any = false;
            for (int y = 0; y < height; y += rows) {
                const size_t first = size_t(y) * width;
                const size_t count = size_t(std::min(rows, height - y)) * width;
                any |= pixels_lit(b.pixels.data() + first, first, count);
            }
            EXPECT_EQ(any, whole) << "pixel " << at << ", bands of " << rows << " rows";
        }
    }
}

TEST(PictureHold, StartsWithoutPolygonsAndEndsWhenTheyHaveSettled) {
    smoothing_hold h;
    // Black pictures are always shown and never hold.
    hold_result r = update_hold(h, 0, false);
    EXPECT_TRUE(r.upload);
    EXPECT_FALSE(h.holding);
    // A lit picture with polygons is shown.
    r = update_hold(h, 50, true);
    EXPECT_TRUE(r.upload);
    // Lit without polygons: the hold starts and the picture stays frozen.
    r = update_hold(h, 0, true);
    EXPECT_TRUE(h.holding);
    EXPECT_FALSE(r.upload);
    // Polygons back, but not yet settled against the count two frames before (0).
    r = update_hold(h, 100, true);
    EXPECT_TRUE(h.holding);
    r = update_hold(h, 120, true); // two before: 0
    EXPECT_TRUE(h.holding);
    // 4 x |125 - 100| = 100 <= 125: settled.
    r = update_hold(h, 125, true);
    EXPECT_FALSE(h.holding);
    EXPECT_TRUE(r.upload);
    EXPECT_TRUE(r.reset_smoothing);
}

TEST(PictureHold, EndsAfter45FramesAndDoesNotReArmWithoutPolygons) {
    smoothing_hold h;
    h.start(); // as reset_game does
    int frames = 0;
    hold_result r;
    do {
        r = update_hold(h, 0, true);
        ++frames;
    } while (h.holding && frames < 100);
    EXPECT_EQ(frames, 45);
    EXPECT_TRUE(r.reset_smoothing);
    // The lit screen without polygons lasts: it is shown, not frozen again.
    for (int i = 0; i < 100; ++i) {
        r = update_hold(h, 0, true);
        ASSERT_FALSE(h.holding) << i;
        ASSERT_TRUE(r.upload);
    }
    // After polygons were seen again, a screen without them holds again.
    update_hold(h, 10, true);
    update_hold(h, 0, true);
    EXPECT_TRUE(h.holding);
    h.clear();
    EXPECT_FALSE(h.holding);
    EXPECT_EQ(h.hold_frames, 0);
}

TEST(FrameStats, TitleText) {
    frame_stats st;
    st.window_start_ns = 1'000'000'000;
    st.dropouts = 3;
    st.game_ns = uint64_t(57.52416014726185 * 2 * 1e6); // 2 s, 1 ms per frame
    st.longest_game_ns = 4'500'000;
    st.picture_ns = 240'000'000; // 2 ms per picture
    EXPECT_EQ(timing_title(st, 4, 3'000'000'000),
              "Gralbex  4x  60 pictures/s  game 1.0 ms/frame (max 4.5)  picture 2.0 ms  "
              "sound dropouts 3");
}
