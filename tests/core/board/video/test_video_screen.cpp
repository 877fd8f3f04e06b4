// Screen composition and the copies of the tile layers to the output: the
// layer order around the polygon passes, the backdrop, the wide-scene state
// and side columns, pictures at other scales and shapes compared with the
// native picture, the edge fill, stretching, fractional offsets, the layer-4
// capture, and the same pictures drawn with several row-pool workers.
#include "list_writer.h"
#include "video_fixture.h"

#include "core/board/video/render_switches.h"
#include "core/board/video/row_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

using namespace video_test;

namespace {

int differences(const bitmap_rgb32& a, const bitmap_rgb32& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

void set_long(tavrin& b, uint32_t address, uint32_t v) { b.write32(address, v); }

// Work-RAM long that tells the board whether the scene may be widened.
constexpr uint32_t scene_long = 0x5017f0;
constexpr uint32_t wide_scene = 0x5020f0;

// Tilemaps 0..3 on (bit set) or off through their vertical scroll registers.
void tilemaps_on(tavrin& b, int mask) {
    for (int t = 0; t < 4; ++t) poke_a(b, 0x5004 + t, (mask >> t) & 1 ? 0 : 0x8000);
}

bitmap_rgb32 picture_at(tavrin& b, int scale, float shape) {
    b.set_aspect(shape);
    b.set_render_scale(scale);
    b.render_frame();
    return b.output;
}

} // namespace

TEST(ScreenComposition, LayersStackInPriorityOrderOverTheBackdrop) {
    const int tilemap_sets[] = {0xf, 0x3, 0x5, 0x0};
    auto b = video_board();
    randomise(*b, 99);
    for (int on : tilemap_sets) {
        tilemaps_on(*b, on);
        b->render_frame();
        EXPECT_EQ(differences(b->output, composed_model(*b, 0)), 0) << "tilemaps " << on;
    }
    // All off: the backdrop colour, palette entry 0, everywhere.
    for (uint32_t px : b->output.pixels) ASSERT_EQ(px, b->palette_colours[0]);
    EXPECT_EQ(b->quads_drawn, 0);
}

TEST(ScreenComposition, FrameLoopDrawsThePictureWhenRenderingIsEnabled) {
    auto b = video_board();
    poke_colour(*b, 0, 31, 0, 0);
    b->run_frame();
    EXPECT_EQ(b->output.pixels[0], 0xff0000u);
    EXPECT_EQ(b->output.pixels.back(), 0xff0000u);

    // With smoothing the frame loop leaves a picture with polygons to the
    // smoothed drawing (an object that draws nothing still counts).
    b->set_render_scale(2);
    b->set_smoothing(true);
    list_test::show_list(*b);
    list_test::list_writer w{*b};
    w.draw(0xffffffffu, list_test::data_base);
    w.end();
    b->run_frame();
    EXPECT_EQ(b->output.pixels[0], 0u);
    b->render_smoothed(static_cast<double>(b->frame_count) - 0.5);
    EXPECT_EQ(b->output.pixels[0], 0xff0000u);
    EXPECT_EQ(b->output.pixels.back(), 0xff0000u);
}

// Sampling is nearest everywhere outside the stretched layers, so a picture
// at scale s is the scale-1 picture enlarged s times, whichever pool draws it.
TEST(ScaledPictures, ScaleSEqualsTheNativePictureEnlarged) {
    auto b = video_board();
    randomise(*b, 7);
    const bitmap_rgb32 one = picture_at(*b, 1, 1.0f);
    for (int s : {2, 3, 5})
        EXPECT_EQ(differences(picture_at(*b, s, 1.0f), enlarge(one, s)), 0) << "scale " << s;
}

TEST(ScaledPictures, EveryWorkerCountDrawsTheSamePicture) {
    auto b = video_board();
    randomise(*b, 8);
    b->write16(0x5017f0, 0); // wide scene (kept from construction)
    const bitmap_rgb32 one_thread = picture_at(*b, 3, 16.0f / 9.0f);
    for (int workers : {0, 1, 3, 7}) {
        row_pool pool(workers);
        b->pool = &pool;
        EXPECT_EQ(differences(picture_at(*b, 3, 16.0f / 9.0f), one_thread), 0) << workers;
        b->draw_native(4, whole, nullptr);
        b->fractional_copy(b->output, 0.4f, -0.7f, false);
        const uint32_t fractional = checksum(b->output);
        b->pool = nullptr;
        b->render_frame();
        b->draw_native(4, whole, nullptr);
        b->fractional_copy(b->output, 0.4f, -0.7f, false);
        EXPECT_EQ(checksum(b->output), fractional) << workers;
    }
}

// The widest shape shows the 4:3 picture in its middle: outside wide scenes
// with black sides, in wide scenes for the layers that are not stretched.
TEST(ScaledPictures, WidestShapeCentreIsThe43Picture) {
    struct row {
        uint32_t scene;
        int tilemaps;
        bool black_sides;
    };
    const row rows[] = {{0x12345678, 0xf, true}, {wide_scene, 0x3, false}};
    for (const row& r : rows) {
        auto b = video_board();
        randomise(*b, 21);
        tilemaps_on(*b, r.tilemaps);
        set_long(*b, scene_long, r.scene);
        const bitmap_rgb32 narrow = picture_at(*b, 1, 1.0f);
        for (int s : {1, 2}) {
            const bitmap_rgb32 wide = picture_at(*b, s, 3.5555556f);
            ASSERT_EQ(wide.width, 1322 * s);
            EXPECT_EQ(differences(columns(wide, 413 * s, 496 * s), enlarge(narrow, s)), 0)
                << r.scene << " scale " << s;
            if (!r.black_sides) continue;
            EXPECT_EQ(checksum(columns(wide, 0, 413 * s)), checksum(blank(413 * s, 384 * s, 0)));
            EXPECT_EQ(checksum(columns(wide, 909 * s, 413 * s)),
                      checksum(blank(413 * s, 384 * s, 0)));
        }
    }
}

TEST(WideScene, FollowsTheWorkRamLongOnlyWithSideColumns) {
    struct row {
        uint32_t value;
        bool before, side_after, no_side_after;
    };
    const row rows[] = {
        {wide_scene, false, true, false}, {wide_scene ^ 1, true, false, true},
        {0x12345678, true, false, true},  {0, true, true, true},
        {0, false, false, false},
    };
    auto b = video_board();
    for (const row& r : rows) {
        set_long(*b, scene_long, r.value);
        b->set_aspect(1.6f);
        b->wide_active = r.before;
        b->render_frame();
        EXPECT_EQ(b->wide_active, r.side_after) << std::hex << r.value;
        b->set_aspect(1.0f);
        b->wide_active = r.before;
        b->render_frame();
        EXPECT_EQ(b->wide_active, r.no_side_after) << std::hex << r.value;
    }
}

// Tilemap 2 carries a column pattern: every screen column has its own colour,
// so a picture shows which native column each output pixel came from.
class ColumnPattern : public ::testing::Test {
protected:
    void SetUp() override {
        b = video_board();
        const uint32_t pens[8] = {0x12345678, 0x12345678, 0x12345678, 0x12345678,
                                  0x12345678, 0x12345678, 0x12345678, 0x12345678};
        for (int tx = 0; tx < 64; ++tx) {
            const uint16_t word = static_cast<uint16_t>(tx << 7 | 1);
            poke_char(*b, word & 0x3fff, pens);
            for (int ty = 0; ty < 64; ++ty) poke_tile(*b, 2, tx, ty, word);
            for (int px = 0; px < 8; ++px)
                poke_colour(*b, tx << 4 | (px + 1), tx & 31, (tx >> 5) * 8 + px, 31);
        }
        tilemaps_on(*b, 0x4);
    }
    // Screen column shown by a pixel of the pattern, -1 for anything else.
    int column_of(uint32_t px) const {
        for (int x = 0; x < 496; ++x)
            if (b->palette_colours[(x >> 3) << 4 | ((x & 7) + 1)] == px) return x;
        return -1;
    }
    std::unique_ptr<tavrin> b;
};

TEST_F(ColumnPattern, StretchedLayerSamplesAcrossTheWholeWidth) {
    const bitmap_rgb32 out = picture_at(*b, 3, 16.0f / 9.0f); // 1986 wide, side 83
    ASSERT_EQ(out.width, 1986);
    EXPECT_EQ(column_of(out.pixels[0]), 0);      // native column 83
    EXPECT_EQ(column_of(out.pixels[1985]), 495); // native column 578
    for (int i = 0; i < 1986; ++i) {
        const int want = static_cast<int>((static_cast<float>(i) + 0.5f) * 496.0f / 1986.0f);
        ASSERT_EQ(column_of(out.pixels[i]), want) << i;
        for (int k = 1; k < 3; ++k)
            ASSERT_EQ(out.pixels[static_cast<size_t>(k) * 1986 + i], out.pixels[i]);
    }
    // Outside wide scenes the layer keeps its place and the sides go black.
    set_long(*b, scene_long, 1);
    const bitmap_rgb32 narrow = picture_at(*b, 3, 16.0f / 9.0f);
    EXPECT_EQ(narrow.pixels[0], 0u);
    EXPECT_EQ(column_of(narrow.pixels[83 * 3]), 0);
    EXPECT_EQ(column_of(narrow.pixels[578 * 3 + 2]), 495);
    EXPECT_EQ(narrow.pixels[1985], 0u);
}

TEST_F(ColumnPattern, FractionalOffsetsShiftByOutputPixels) {
    b->set_aspect(16.0f / 9.0f);
    b->set_render_scale(2);
    b->wide_active = false; // no edge fill in the plain copy
    b->tiles.refresh(b->palette_colours);
    const int x0 = 83 * 2, x1 = (83 + 496) * 2;
    auto copy = [&](float dx, float dy) {
        b->output.pixels.assign(b->output.pixels.size(), 0);
        b->draw_native(4, whole, nullptr);
        if (dx == 0 && dy == 0)
            b->plain_copy(b->output, false);
        else
            b->fractional_copy(b->output, dx, dy, false);
        return b->output;
    };
    const bitmap_rgb32 plain = copy(0, 0);
    auto at = [](const bitmap_rgb32& p, int x, int y) {
        return p.pixels[static_cast<size_t>(y) * p.width + x];
    };
    // Half a native pixel right: one output pixel; the last column repeats.
    const bitmap_rgb32 right = copy(0.5f, 0);
    for (int y : {0, 100, 767}) {
        for (int x = x0; x < x1 - 1; ++x)
            ASSERT_EQ(at(right, x, y), at(plain, x + 1, y)) << x << "," << y;
        EXPECT_EQ(at(right, x1 - 1, y), at(plain, x1 - 1, y));
        EXPECT_EQ(at(right, x0 - 1, y), 0u); // side columns untouched
    }
    // A native pixel up: two output rows; the top rows repeat native row 0.
    poke_char(*b, 1,
              {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x77777777,
               0x88888888});
    b->tiles.refresh(b->palette_colours);
    const bitmap_rgb32 plain_rows = copy(0, 0);
    const bitmap_rgb32 up = copy(0, -1.0f);
    for (int y = 0; y < 768; ++y)
        ASSERT_EQ(at(up, x0 + 5, y), at(plain_rows, x0 + 5, std::max(y - 2, 0))) << y;
}

TEST_F(ColumnPattern, StretchedFractionalCopyWithoutOffsetMatchesThePlainCopy) {
    b->set_aspect(1.6f);
    b->set_render_scale(2);
    b->tiles.refresh(b->palette_colours);
    b->draw_native(4, whole, nullptr);
    b->plain_copy(b->output, true);
    const uint32_t plain = checksum(b->output);
    b->output.pixels.assign(b->output.pixels.size(), 0);
    b->fractional_copy(b->output, 0, 0, true);
    EXPECT_EQ(checksum(b->output), plain);
    b->fractional_copy(b->output, 1e9f, 0, true); // far off: clamped to the last column
    EXPECT_EQ(column_of(b->output.pixels[0]), 495);
}

// A row drawn nearly edge to edge continues into the side columns with its
// edge colours: 447 drawn pixels of 496 are enough, 446 are not.
TEST(EdgeFill, RowsWithAtLeast447DrawnPixelsFillTheSides) {
    auto b = video_board();
    const uint32_t full[8] = {0x11111111, 0x11111111, 0x11111111, 0x11111111,
                              0x11111111, 0x11111111, 0x11111111, 0x11111111};
    poke_char(*b, 1, full);
    poke_char(*b, 0x101, full);
    const uint32_t holes2[8] = {0x01111110, 0x01111110, 0x01111110, 0x01111110,
                                0x01111110, 0x01111110, 0x01111110, 0x01111110};
    const uint32_t holes1[8] = {0x01111111, 0x01111111, 0x01111111, 0x01111111,
                                0x01111111, 0x01111111, 0x01111111, 0x01111111};
    poke_char(*b, 2, holes2);
    poke_char(*b, 3, holes1);
    // Tile row 0: 446 drawn pixels, tile row 1: 447. Tile columns 10..15 use the
    // empty character 0; the right edge has colour bank 2.
    for (int ty = 0; ty < 2; ++ty) {
        for (int tx = 0; tx < 62; ++tx) {
            uint16_t w = 1;
            if (tx >= 10 && tx < 16)
                w = 0;
            else if (tx == 20)
                w = ty == 0 ? 2 : 3;
            else if (tx == 61)
                w = 0x101;
            poke_tile(*b, 0, tx, ty, w);
        }
    }
    poke_colour(*b, 0, 0, 0, 9);
    poke_colour(*b, 1, 31, 0, 0);
    poke_colour(*b, 0x21, 0, 31, 0);
    tilemaps_on(*b, 0x1);
    const bitmap_rgb32 out = picture_at(*b, 2, 1.6f); // side 50
    const uint32_t backdrop = b->palette_colours[0];
    const uint32_t left = b->palette_colours[1], right = b->palette_colours[0x21];
    for (int y : {0, 15}) {
        EXPECT_EQ(out.pixels[static_cast<size_t>(y) * out.width], backdrop) << y;
        EXPECT_EQ(out.pixels[static_cast<size_t>(y) * out.width + 1191], backdrop) << y;
    }
    for (int y : {16, 31}) {
        const uint32_t* row = &out.pixels[static_cast<size_t>(y) * out.width];
        for (int x = 0; x < 100; ++x) ASSERT_EQ(row[x], left) << x << "," << y;
        for (int x = 1092; x < 1192; ++x) ASSERT_EQ(row[x], right) << x << "," << y;
    }
    EXPECT_EQ(out.pixels[static_cast<size_t>(32) * out.width], backdrop); // undrawn rows
}

// Layer 4 drawn whole into the native picture records each pixel's source:
// (tilemap << 18) | source row * 512 + source column; pixels the window hides
// and the side columns keep 0xffffffff.
TEST(LayerCapture, RecordsTheSourceOfEveryDrawnPixel) {
    auto b = video_board();
    randomise(*b, 4);
    poke_a(*b, 0x5002, 0x8000); // line scroll for tilemap 2
    poke_a(*b, 0x5006, 77);
    b->set_render_scale(2);
    b->set_aspect(16.0f / 9.0f);
    b->tiles.refresh(b->palette_colours);
    b->capture_layer4();
    ASSERT_EQ(b->layer_capture.size(), 662u * 384u);
    for (int y = 0; y < 384; ++y) {
        const int h = b->tile_ram_a[0x4400 + y] & 0x1ff;
        for (int x = -83; x < 496 + 83; ++x) {
            uint32_t colour = 0;
            const bool drawn = x >= 0 && x < 496 && layer_model(*b, 4, whole, x, y, colour);
            const uint32_t want =
                drawn ? (2u << 18 | (((y + 77) & 511) * 512u + ((x - h) & 511))) : 0xffffffffu;
            const size_t at = static_cast<size_t>(y) * 662 + 83 + x;
            ASSERT_EQ(b->layer_capture[at], want) << x << "," << y;
            ASSERT_EQ(b->native_frame.pixels[at], drawn ? colour : tavrin::transparent_key);
        }
    }
    EXPECT_EQ(b->tiles.source_map, nullptr);
    EXPECT_EQ(b->tiles.dest_x, 0);
}

TEST(SecondPass, SurvivesOnlyOnPixelsThatWereNearlyBlack) {
    const std::pair<uint32_t, bool> cases[] = {
        {0x000000, true},  {0x080808, true},  {0x01080808, true}, // the mark is not colour
        {0x090000, false}, {0x000900, false}, {0x000009, false},  {0xffffff, false}};
    auto b = video_board();
    bitmap_rgb32& out = b->output;
    for (size_t i = 0; i < std::size(cases); ++i) out.pixels[i] = cases[i].first;
    out.pixels[496] = 0x123456; // outside the clip: kept whatever is drawn
    b->masked_pass(out, rectangle{0, 20, 0, 0}, [&] {
        for (int i = 0; i < 600; ++i) out.pixels[i] = 0xabcdef;
    });
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(out.pixels[i], cases[i].second ? 0xabcdefu : cases[i].first) << i;
    EXPECT_EQ(out.pixels[496], 0xabcdefu); // the clip limits only what is saved
}
