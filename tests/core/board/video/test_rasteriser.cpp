// The rasteriser: exact coverage of the sub-pixel and the integer fillers,
// lines for quads that collapse to two positions, translucency at both
// resolutions, the shadow-depth test, and the pictures as wholes: golden
// scenes, scale against scale 1, worker counts, and the widest shape's centre.
#include "core/board/video/render_switches.h"
#include "core/board/video/row_pool.h"
#include "list_writer.h"
#include "polygon_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace list_test;

namespace {

// A quad of the pool with corners at the given exact positions (output
// pixels), drawn at once with the board's view.
struct corner_t {
    float x, y;
};
void draw_quad(tavrin& b, std::initializer_list<corner_t> corners, uint32_t colour,
               uint32_t tag = 0) {
    tavrin::quad_slot q{{}, 1.0f, colour, tag};
    int k = 0;
    for (corner_t c : corners) {
        tavrin::point_t* p = b.take_point();
        *p = tavrin::point_t{0, 0, 1, 0, 0, static_cast<int>(c.x), static_cast<int>(c.y), c.x, c.y};
        q.corners[k++] = p;
    }
    b.add_quad(q);
}

void render_pool(tavrin& b) {
    b.sort_quads();
    b.render_quads(b.output, rectangle{0, b.output.width - 1, 0, b.output.height - 1});
    b.quads_used = b.points_used = 0;
}

// A board whose view covers the whole output, backdrop black.
std::unique_ptr<tavrin> raster_board(int scale) {
    auto b = polygon_board(scale);
    b->view.clip_left = b->view.clip_top = 0;
    b->view.clip_right = b->output.width - 1;
    b->view.clip_bottom = b->output.height - 1;
    return b;
}

std::vector<std::pair<int, int>> pixels_of(const bitmap_rgb32& p, uint32_t c) {
    std::vector<std::pair<int, int>> r;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pixel(p, x, y) == c) r.emplace_back(x, y);
    return r;
}

} // namespace

TEST(Raster, SubpixelFillCoversPixelCentresInsideTheEdges) {
    auto b = raster_board(2);
    draw_quad(*b, {{10, 5}, {20, 5}, {20, 9}, {10, 9}}, 0x123456);
    // A neighbour sharing the edge x = 20: no pixel is drawn twice or missed.
    draw_quad(*b, {{20, 5}, {30.6f, 5}, {30.6f, 9}, {20, 9}}, 0x654321);
    render_pool(*b);
    const auto first = pixels_of(b->output, 0x123456);
    ASSERT_EQ(first.size(), 40u);
    EXPECT_EQ(first.front(), std::make_pair(10, 5));
    EXPECT_EQ(first.back(), std::make_pair(19, 8));
    const auto second = pixels_of(b->output, 0x654321);
    EXPECT_EQ(second.size(), 44u); // columns 20..30
    EXPECT_EQ(second.front(), std::make_pair(20, 5));
}

TEST(Raster, IntegerFillerEdgesAndClipRows) {
    auto b = raster_board(1);
    b->view.clip_top = 10;
    // Not flat, largest row on clip_top: nothing.
    draw_quad(*b, {{10, 5}, {20, 5}, {20, 10}, {10, 10}}, 0xaaaaaa);
    // Flat: one row, from the smallest to the largest column.
    draw_quad(*b, {{30, 12}, {25, 12}, {40, 12}, {35, 12}}, 0xbbbbbb);
    // A triangle (repeated corner), both ends inclusive.
    draw_quad(*b, {{50, 20}, {60, 30}, {40, 30}, {40, 30}}, 0xcccccc);
    render_pool(*b);
    EXPECT_TRUE(pixels_of(b->output, 0xaaaaaa).empty());
    const auto flat = pixels_of(b->output, 0xbbbbbb);
    ASSERT_EQ(flat.size(), 16u);
    EXPECT_EQ(flat.front(), std::make_pair(25, 12));
    const auto tri = pixels_of(b->output, 0xcccccc);
    EXPECT_EQ(tri.front(), std::make_pair(50, 20));
    EXPECT_EQ(tri.back(), std::make_pair(60, 30));
    EXPECT_EQ(pixel(b->output, 40, 30), 0xccccccu);
    EXPECT_EQ(pixel(b->output, 45, 25), 0xccccccu);
    EXPECT_EQ(pixel(b->output, 44, 24), 0u);
}

// A chain whose next corner lies above the current row draws no row there and
// keeps both chains where they are; the rows below follow the corners as given.
// The self-crossing quad's rows, per row: the first and last column drawn.
TEST(Raster, IntegerFillerChainsThatTurnBackUp) {
    struct row {
        int y, first, last;
    };
    for (const int workers : {0, 3}) {
        row_pool pool(workers); // bands of rows: the shortcut over rows outside a band too
        auto b = raster_board(1);
        b->pool = &pool;
        draw_quad(*b, {{100, 100}, {300, 200}, {200, 130}, {20, 300}}, 0xdddddd);
        render_pool(*b);
        for (const row r : {row{100, 100, 100}, row{130, 60, 200}, row{250, 12, 72},
                            row{300, 0, 20}}) {
            std::vector<int> xs;
            for (int x = 0; x < b->output.width; ++x)
                if (pixel(b->output, x, r.y) == 0xddddddu) xs.push_back(x);
            ASSERT_FALSE(xs.empty()) << "row " << r.y;
            EXPECT_EQ(xs.front(), r.first) << "row " << r.y << ", " << workers << " workers";
            EXPECT_EQ(xs.back(), r.last) << "row " << r.y << ", " << workers << " workers";
            EXPECT_EQ(xs.size(), size_t(r.last - r.first + 1)) << "row " << r.y;
        }
    }
}

TEST(Raster, QuadsOnTwoPositionsAreLines) {
    struct row {
        int scale;
        uint32_t colour;
        size_t pixels;
    };
    // (10, 10) to (20, 15): 11 steps along x. Translucent: only even x ^ y.
    const row rows[] = {{1, 0x224466, 11}, {2, 0x224466, 11}, {1, 0x1224466, 5}, {2, 0x1224466, 5}};
    for (const row& r : rows) {
        auto b = raster_board(r.scale);
        draw_quad(*b, {{10, 10}, {10, 10}, {20.7f, 15.2f}, {20, 15}}, r.colour);
        render_pool(*b);
        const auto line = pixels_of(b->output, 0x224466);
        EXPECT_EQ(line.size(), r.pixels) << r.scale << " " << r.colour;
        for (auto [x, y] : line) EXPECT_EQ((x ^ y) & (r.colour >> 24), 0) << x << "," << y;
    }
    // Clipped to the window: from the window's edge on.
    auto b = raster_board(1);
    b->view.clip_left = 15;
    draw_quad(*b, {{10, 10}, {20, 10}, {20, 10}, {10, 10}}, 0x224466);
    render_pool(*b);
    const auto line = pixels_of(b->output, 0x224466);
    ASSERT_EQ(line.size(), 6u);
    EXPECT_EQ(line.front(), std::make_pair(15, 10));
}

TEST(Raster, TranslucentQuadsBlendOncePerPicture) {
    auto b = raster_board(2);
    std::fill(b->output.pixels.begin(), b->output.pixels.end(), 0x808080u);
    draw_quad(*b, {{10, 10}, {30, 10}, {30, 20}, {10, 20}}, 0x1ff0000);
    draw_quad(*b, {{20, 10}, {40, 10}, {40, 20}, {20, 20}}, 0x10000ff);
    render_pool(*b);
    EXPECT_EQ(pixel(b->output, 15, 15), 0x1bf4040u); // red over grey, marked
    EXPECT_EQ(pixel(b->output, 25, 15), 0x1bf4040u); // not blended again
    EXPECT_EQ(pixel(b->output, 35, 15), 0x14040bfu); // blue over grey
    EXPECT_EQ(blend_row_min, 10);
    EXPECT_EQ(blend_row_max, 19);
    b->clear_alpha(b->output, rectangle{0, b->output.width - 1, 0, b->output.height - 1});
    EXPECT_EQ(pixel(b->output, 25, 15), 0xbf4040u);
}

// The alpha clearing takes the top byte off every pixel of the blended rows
// within the clip, sparse or dense, and leaves every other pixel alone.
TEST(Raster, AlphaClearedOnlyInTheBlendedRowsWithinTheClip) {
    auto b = raster_board(2);
    std::mt19937 rng(5);
    for (uint32_t& px : b->output.pixels) // the blend mark alone, or any top byte
        px = (rng() & 0x00ffffffu) | (rng() % 40 == 0   ? 0x01000000u
                                      : rng() % 40 == 0 ? rng() & 0xff000000u
                                                        : 0u);
    for (int x = 40; x < 300; ++x) b->output.pixels[size_t(20) * b->output.width + x] &= 0xffffff;
    const std::vector<uint32_t> before = b->output.pixels;
    blend_row_min = 10;
    blend_row_max = 30;
    const rectangle clip{3, 700, 0, 25}; // odd ends, rows cut at the bottom
    b->clear_alpha(b->output, clip);
    for (int y = 0; y < b->output.height; ++y)
        for (int x = 0; x < b->output.width; ++x) {
            const size_t i = size_t(y) * b->output.width + x;
            const bool inside = y >= 10 && y <= 25 && x >= 3 && x <= 700;
            ASSERT_EQ(b->output.pixels[i], inside ? before[i] & 0xffffff : before[i])
                << x << "," << y;
        }
    EXPECT_GT(blend_row_min, blend_row_max); // emptied
}

// Shadows (translucent quads of objects tagged with any of bits 19..22)
// blend only over receivers: pixels last written by untagged quads, the
// backdrop and the tiles.
TEST(Raster, ShadowsFallOnlyOnReceivers) {
    auto b = raster_board(2);
    std::fill(b->output.pixels.begin(), b->output.pixels.end(), 0x808080u);
    draw_quad(*b, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, 0x00ff00, 0x100000); // no receiver
    draw_quad(*b, {{20, 10}, {30, 10}, {30, 20}, {20, 20}}, 0x00ff00, 0x800000); // receiver
    b->quad_pool[0].depth = b->quad_pool[1].depth = 2; // both behind the shadow
    draw_quad(*b, {{5, 12}, {40, 12}, {40, 18}, {5, 18}}, 0x1000000, 0x080000);
    render_pool(*b);
    EXPECT_EQ(pixel(b->output, 15, 15), 0x00ff00u);  // left alone
    EXPECT_EQ(pixel(b->output, 25, 15), 0x1007f00u); // darkened, marked
    EXPECT_EQ(pixel(b->output, 35, 15), 0x1404040u); // over the background
    EXPECT_EQ(pixel(b->output, 15, 10), 0x00ff00u);  // outside the shadow
}

// Which quad last wrote a pixel counts only within its own batch: a later
// batch's shadow falls on what an earlier batch's non-receiver drew, and a
// batch drawn while the window is narrower leaves nothing behind either.
TEST(Raster, ShadowsSeeOnlyTheirOwnBatch) {
    auto b = raster_board(2);
    std::fill(b->output.pixels.begin(), b->output.pixels.end(), 0x808080u);
    draw_quad(*b, {{10, 10}, {30, 10}, {30, 20}, {10, 20}}, 0x00ff00, 0x100000); // no receiver
    render_pool(*b);
    b->view.clip_right = 19; // a narrower window, then the whole picture again
    draw_quad(*b, {{10, 30}, {30, 30}, {30, 40}, {10, 40}}, 0x00ff00, 0x100000);
    render_pool(*b);
    b->view.clip_right = b->output.width - 1;
    draw_quad(*b, {{5, 12}, {40, 12}, {40, 38}, {5, 38}}, 0x1000000, 0x080000);
    render_pool(*b);
    EXPECT_EQ(pixel(b->output, 15, 15), 0x1007f00u); // darkened, marked
    EXPECT_EQ(pixel(b->output, 15, 35), 0x1007f00u);
    EXPECT_EQ(pixel(b->output, 25, 35), 0x1404040u); // outside the narrow window: background

    // Batches are told apart by a serial number that comes round again after
    // 4095 batches: the non-receiver is drawn again, and the shadow falls on
    // it 4095 batches later all the same.
    draw_quad(*b, {{50, 10}, {60, 10}, {60, 20}, {50, 20}}, 0x00ff00, 0x100000);
    render_pool(*b);
    for (int k = 0; k < 4094; ++k) render_pool(*b);
    draw_quad(*b, {{45, 12}, {65, 12}, {65, 18}, {45, 18}}, 0x1000000, 0x080000);
    render_pool(*b);
    EXPECT_EQ(pixel(b->output, 55, 15), 0x1007f00u);
}

// The checksums were taken from pictures looked at by eye
// (GRALBEX_VIDEO_PNG=<folder> writes them as PNG files).
TEST(GoldenPictures, PolygonSceneDrawnFromAList) {
    struct row {
        const char* name;
        int scale;
        uint32_t crc;
    };
    const row rows[] = {
        {"polygons_scale1", 1, 0xb3de3e8},
        {"polygons_scale2", 2, 0x1f3cc752},
    };
    for (const row& r : rows) {
        auto b = polygon_board(r.scale);
        polygon_scene::load(*b);
        b->render_frame();
        video_test::dump_png(b->output, r.name);
        EXPECT_EQ(video_test::checksum(b->output), r.crc) << r.name;
    }
}

TEST(Metamorphic, ScaledPicturesAgreeWithScaleOneAwayFromEdges) {
    auto one = polygon_board(1);
    polygon_scene::load(*one);
    one->render_frame();
    const bitmap_rgb32 base = one->output;
    auto edge = [&](int x, int y) {
        const uint32_t c = pixel(base, x, y);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = std::clamp(x + dx, 0, base.width - 1);
                const int ny = std::clamp(y + dy, 0, base.height - 1);
                if (pixel(base, nx, ny) != c) return true;
            }
        return false;
    };
    for (int s : {2, 4, 6}) {
        auto b = polygon_board(s);
        polygon_scene::load(*b);
        b->render_frame();
        int differ = 0, checked = 0;
        for (int y = 0; y < base.height; ++y)
            for (int x = 0; x < base.width; ++x) {
                if (edge(x, y)) continue;
                ++checked;
                // The translucent sheet blends at high resolution, so only
                // opaque colours are compared exactly.
                const uint32_t want = pixel(base, x, y);
                const uint32_t got = pixel(b->output, s * x + s / 2, s * y + s / 2);
                if (!(want & 0x1000000) && got != want) ++differ;
            }
        EXPECT_GT(checked, 150000) << s;
        EXPECT_EQ(differ, 0) << s;
    }
}

TEST(Metamorphic, WorkerCountsAndTheWidestShapeDrawTheSamePicture) {
    // Each worker draws the whole batch on its own band of rows: both fillers
    // give the same picture for any split.
    for (int scale : {1, 2, 3}) {
        std::vector<uint32_t> first;
        for (int workers : {0, 1, 3, 7}) {
            row_pool pool(workers);
            auto b = polygon_board(scale);
            b->pool = &pool;
            video_test::randomise(*b, 11);
            polygon_scene::load(*b);
            b->render_frame();
            if (first.empty())
                first = b->output.pixels;
            else
                EXPECT_TRUE(b->output.pixels == first) << scale << " " << workers;
            b->pool = nullptr;
        }
    }

    // (At scale 1 the 413 side columns would shift the translucent checker
    // by one column, so the shapes are compared at high resolution.)
    for (int scale : {2, 4}) {
        auto narrow = polygon_board(scale);
        polygon_scene::load(*narrow);
        narrow->render_frame();
        auto wide = polygon_board(scale);
        wide->set_aspect(3.5555556f);
        polygon_scene::load(*wide);
        wide->render_frame();
        const int side = wide->side_columns * scale;
        EXPECT_TRUE(video_test::columns(wide->output, side, narrow->output.width).pixels ==
                    narrow->output.pixels)
            << scale;
    }
}

// End to end: a V60 program copies the list over the tile scene and asks for
// it; the board shows it from the next vertical blank on.
TEST(GoldenPictures, PolygonsOverTheTileSceneFromAV60Program) {
    auto b = board_test::make_board(polygon_scene::program());
    b->set_render_scale(1);
    for (int f = 0; f < 10; ++f) b->run_frame();
    EXPECT_EQ(b->list_control[0] & 0x40, 0x40); // list 1 shown
    EXPECT_GT(b->quads_drawn, 4);
    video_test::dump_png(b->output, "polygons_over_tiles");
    // The host's picture, which the same constant checks, has no top byte;
    // the translucent sheet's pixels carry its bit 24 here.
    bitmap_rgb32 colours = b->output;
    for (uint32_t& p : colours.pixels) p &= 0xffffff;
    EXPECT_EQ(video_test::checksum(colours), polygon_scene::picture_4x3_crc);
}
