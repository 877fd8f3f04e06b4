// The composed picture path against the straightforward one: random scenes
// (tiles, scroll, line scroll, split modes, windows, polygons in one batch and
// in several, shadows, wide and 4:3 scenes, smoothing moments) at every render
// scale and picture shape and with 0, 1, 3 and 7 row-pool workers give the
// same pixels.
#include "core/board/video/row_pool.h"
#include "list_writer.h"
#include "polygon_scene.h"
#include "video_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace video_test;

struct scene_case {
    uint32_t seed;
    bool wide_scene;
    bool polygons;
    bool batches = false; // the polygons in several batches, with shadows
};

// Three batches (viewport commands between them): opaque squares, some of
// them casting no shadows, with translucent shadows over them; then a narrower
// window with translucent squares over what the first batch blended; then
// screen-space strips, every other record translucent, across the picture.
void batched_polygons(tavrin& b) {
    using namespace list_test;
    colour_tables(b, true);
    for (int i = 1; i <= 4; ++i) base_colour(b, i, 8 * i - 1, 31 - 6 * i, 5 * i);
    show_list(b);
    list_writer w{b};
    standard_view(w);
    w.attributes(attr_base, {1, 2, 3, 4});
    constexpr uint32_t shadow_base = 0x880000; // an address with a shadow bit
    w.object_data(data_base, square(0, 0, 1, 8).words);
    w.object_data(data_base + 0x40, square(0, 0, 1, 8, translucent).words);
    w.object_data(shadow_base, square(0, 0, 1, 8).words);
    w.object_data(shadow_base + 0x40, square(0, 0, 1, 8, translucent).words);
    auto at = [&](float x, float y, float z) { w.matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}); };
    for (int k = 0; k < 6; ++k) {
        at(-3.0f + 1.1f * static_cast<float>(k), 0.4f * static_cast<float>(k % 3) - 0.5f, 2);
        w.draw(attr_base + static_cast<uint32_t>(k % 4), k % 2 ? shadow_base : data_base);
    }
    for (int k = 0; k < 4; ++k) { // shadows, nearer
        at(-2.5f + 1.6f * static_cast<float>(k), 0.2f * static_cast<float>(k), 1.5f);
        w.draw(attr_base + 2, shadow_base + 0x40);
    }
    w.viewport(248, 192, 40, 400, 30, 300);
    for (int k = 0; k < 3; ++k) {
        at(-1.0f + 1.3f * static_cast<float>(k), -0.3f, 1.2f);
        w.draw(attr_base + 3, data_base + 0x40);
    }
    w.full_viewport();
    for (int strip = 0; strip < 6; ++strip) {
        const float x0 = -240.0f + 80.0f * static_cast<float>(strip);
        w.strip(attr_base + static_cast<uint32_t>(strip % 4), {x0, 180, 0}, {x0 + 50, 180, 0});
        for (int r = 0; r < 12; ++r) {
            const float y = 180.0f - 30.0f * static_cast<float>(r + 1);
            w.strip_record(quad_type | link(2) | (r % 2 ? translucent : 0), 200, {x0, y, 0},
                           static_cast<float>(r), {x0 + 50 + 3.0f * r, y, 0});
        }
        w.strip_end();
    }
    w.end();
}

// A random scene: every tile RAM word random, then scroll and control words
// chosen so that normal, line-scroll and split modes all turn up.
void load_scene(tavrin& b, const scene_case& c) {
    randomise(b, c.seed);
    std::mt19937 rng(c.seed * 7 + 1);
    for (int t = 0; t < 4; ++t) {
        const uint16_t h = static_cast<uint16_t>(rng() & 0x3ff);
        poke_a(b, tile_layers::hscroll_base + t, static_cast<uint16_t>(h | (rng() % 3 == 0) << 15));
        uint16_t v = static_cast<uint16_t>(rng() & 0x1ff);
        if ((t & 1) == 0 && rng() % 2) v |= static_cast<uint16_t>((1 + rng() % 3) << 13);
        if (rng() % 8 == 0) v |= 0x8000; // tilemap off
        poke_a(b, tile_layers::vscroll_base + t, v);
    }
    b.write32(0x5017f0, c.wide_scene ? 0x5020f0 : 1); // the wide-scene marker
    if (c.batches)
        batched_polygons(b);
    else if (c.polygons)
        polygon_scene::load(b);
}

// The straightforward board draws on the caller alone; the composed one on a
// pool of the given size.
struct picture_board {
    std::unique_ptr<tavrin> board = list_test::polygon_board();
    row_pool pool;
    picture_board(bool straightforward, int workers) : pool(workers) {
        board->pool = &pool;
        board->straightforward_picture = straightforward;
    }
};

// Scales and shapes together: the shape's side columns make the picture
// wider, and every scale up to the largest takes its own paths.
struct setting {
    int scale;
    float shape;
};
const setting settings[] = {
    {1, 4.0f / 3.0f},  {1, 64.0f / 27.0f}, {2, 1.6f},
    {2, 16.0f / 9.0f}, {3, 4.0f / 3.0f},   {3, 64.0f / 27.0f},
    {4, 4.0f / 3.0f},  {4, 16.0f / 9.0f},  {4, 64.0f / 27.0f},
    {5, 1.6f},         {6, 4.0f / 3.0f},   {6, 64.0f / 27.0f},
    {8, 16.0f / 9.0f}, {12, 4.0f / 3.0f},  {2, tavrin::max_aspect},
};

std::string label(const setting& s, const scene_case& c, int workers) {
    return "scale " + std::to_string(s.scale) + " shape " + std::to_string(s.shape) + " seed " +
           std::to_string(c.seed) + (c.wide_scene ? " wide" : " 4:3") +
           (c.batches    ? " batches"
            : c.polygons ? " polygons"
                         : "") +
           " workers " + std::to_string(workers);
}

size_t first_difference(const bitmap_rgb32& a, const bitmap_rgb32& b) {
    if (a.width != b.width || a.height != b.height) return 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) return i;
    return a.pixels.size();
}

void expect_same(const picture_board& plain, const picture_board& fast, const std::string& what) {
    const bitmap_rgb32& a = plain.board->output;
    const bitmap_rgb32& b = fast.board->output;
    const size_t at = first_difference(a, b);
    EXPECT_EQ(at, a.pixels.size())
        << what << ": first difference at x " << at % a.width << " y " << at / a.width;
}

TEST(PicturePaths, ComposedPicturesEqualLayerByLayerOnes) {
    const scene_case scenes[] = {{1, true, false}, {2, false, true}, {3, true, true}};
    const int workers[] = {0, 1, 3, 7};
    size_t k = 0;
    for (const setting& s : settings)
        for (const scene_case& c : scenes) {
            const int w = workers[k++ % 4];
            picture_board plain(true, 0), fast(false, w);
            for (picture_board* p : {&plain, &fast}) {
                load_scene(*p->board, c);
                p->board->set_aspect(s.shape);
                p->board->set_render_scale(s.scale);
                p->board->render_frame();
            }
            expect_same(plain, fast, label(s, c, w));
        }
}

// The decoded tile cache after writes to a few tile words and characters (some
// of them writing the value already there) equals one decoded whole.
TEST(PicturePaths, TileCacheAfterWritesEqualsAWholeDecode) {
    auto b = video_board();
    randomise(*b, 5);
    b->render_frame();
    std::mt19937 rng(6);
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < 40; ++k) {
            const int word = static_cast<int>(rng() % 0x4000);
            poke_a(*b, word, k % 4 == 0 ? b->tile_ram_a[word] : static_cast<uint16_t>(rng()));
            const uint32_t c = rng() % 0x4000, at = 16 * c + rng() % 16;
            b->write16(tile_b_base + 2 * at, static_cast<uint16_t>(rng()));
        }
        if (round == 3) // one character shown by many tiles
            for (int i = 0; i < 0x4000; i += 3) poke_a(*b, i, 0x1234);
        b->write16(tile_b_base + 2 * (16 * 0x1234 + 5), static_cast<uint16_t>(rng()));
        b->render_frame();
        bool dirty = true;
        tile_layers whole(b->tile_ram_a, b->tile_ram_b, dirty);
        whole.refresh(b->palette_colours);
        for (int t = 0; t < 4; ++t) {
            ASSERT_EQ(b->tiles.pixmaps[t], whole.pixmaps[t])
                << "round " << round << " tilemap " << t;
            ASSERT_EQ(b->tiles.categories[t], whole.categories[t]) << "round " << round;
        }
    }
}

// A title screen recognised by its tilemap: its replacement picture fills the
// side columns between the background and the foreground layers.
TEST(PicturePaths, ScreenSidesEqualLayerByLayerOnes) {
    for (int scale : {1, 3}) {
        picture_board plain(true, 0), fast(false, 3);
        for (picture_board* p : {&plain, &fast}) {
            tavrin& b = *p->board;
            load_scene(b, scene_case{21, false, false});
            b.write32(0x5017f0, 1); // a 4:3 scene
            for (int t = 0; t < 4; ++t) poke_a(b, tile_layers::vscroll_base + t, 0);
            ASSERT_TRUE(
                b.set_screen_picture("title", std::vector<uint32_t>(64 * 48, 0x336699), 64, 48));
            ASSERT_TRUE(forge_backdrop_hash(b, 0x6e31a62b));
            b.set_aspect(16.0f / 9.0f);
            b.set_render_scale(scale);
            b.render_frame();
            ASSERT_EQ(b.current_screen, 0);
        }
        expect_same(plain, fast, "title screen, scale " + std::to_string(scale));
    }
}

// In-between pictures: the layer 4 scroll and the polygons move from frame to
// frame, and the pictures at moments between the frames are compared.
TEST(PicturePaths, SmoothedPicturesEqualLayerByLayerOnes) {
    const int workers[] = {0, 1, 3, 7};
    for (int scale : {2, 4})
        for (int w : workers) {
            picture_board plain(true, 0), fast(false, w);
            for (picture_board* p : {&plain, &fast}) {
                tavrin& b = *p->board;
                load_scene(b, scene_case{static_cast<uint32_t>(10 + w), true, true});
                poke_a(b, tile_layers::vscroll_base + 2, 0x20); // tilemap 2 in normal mode
                b.set_aspect(16.0f / 9.0f);
                b.set_render_scale(scale);
                b.set_smoothing(true);
                for (int f = 0; f < 4; ++f) {
                    poke_a(b, tile_layers::hscroll_base + 2, static_cast<uint16_t>(3 * f));
                    b.run_frame();
                }
            }
            for (double t : {2.25, 2.5, 2.75, 3.0}) {
                plain.board->render_smoothed(t);
                fast.board->render_smoothed(t);
                expect_same(plain, fast,
                            "scale " + std::to_string(scale) + " workers " + std::to_string(w) +
                                " t " + std::to_string(t));
            }
        }
}

// Polygon scenes, in one batch and in several, at every scale and shape, each
// drawn with 0, 1, 3 and 7 workers.
TEST(PicturePaths, PolygonPicturesEqualLayerByLayerOnesForEveryWorkerCount) {
    const scene_case scenes[] = {{31, true, true}, {32, false, true, true}, {33, true, true, true}};
    for (const setting& s : settings)
        for (const scene_case& c : scenes) {
            picture_board plain(true, 0);
            load_scene(*plain.board, c);
            plain.board->set_aspect(s.shape);
            plain.board->set_render_scale(s.scale);
            plain.board->render_frame();
            EXPECT_GT(plain.board->quads_drawn, 0) << label(s, c, 0);
            for (int w : {0, 1, 3, 7}) {
                picture_board fast(false, w);
                load_scene(*fast.board, c);
                fast.board->set_aspect(s.shape);
                fast.board->set_render_scale(s.scale);
                fast.board->render_frame();
                expect_same(plain, fast, label(s, c, w));
                EXPECT_EQ(fast.board->quads_drawn, plain.board->quads_drawn);
            }
        }
}

// A consumer of finished rows: how often each native row was told, and a copy
// of its output rows taken when it was.
struct row_recorder {
    tavrin& b;
    std::unique_ptr<std::atomic<int>[]> told { new std::atomic<int>[ tavrin::native_height ] };
    bitmap_rgb32 copy;

    explicit row_recorder(tavrin& board) : b(board) {
        b.rows_final = [this](int first, int last, const uint32_t* rows) {
            const size_t row = static_cast<size_t>(b.output.width) * b.render_scale;
            for (int r = first; r < last; ++r) {
                ++told[r];
                std::copy_n(rows + (r - first) * row, row,
                            copy.pixels.begin() + static_cast<ptrdiff_t>(r * row));
            }
        };
    }
    void draw() {
        for (int r = 0; r < tavrin::native_height; ++r) told[r] = 0;
        copy = bitmap_rgb32{b.output.width, b.output.height,
                            std::vector<uint32_t>(b.output.pixels.size(), 0xdeadbeef)};
        b.render_frame();
    }
    void expect_told_final(const std::string& what) {
        for (int r = 0; r < tavrin::native_height; ++r)
            ASSERT_EQ(told[r].load(), 1) << what << ": native row " << r;
        const size_t at = first_difference(copy, b.output);
        EXPECT_EQ(at, copy.pixels.size()) << what << ": changed after it was told, x "
                                          << at % copy.width << " y " << at / copy.width;
    }
};

// Polygons drawn again in the second pass, where the picture stayed black.
void second_pass_scene(tavrin& b) {
    b.write16(video_test::palette_base, 0x8000 | 1); // a nearly black backdrop
    list_test::base_colour(b, 1, 0, 31, 0);
    list_test::list_writer w{b};
    list_test::standard_view(w);
    w.attributes(list_test::attr_base, {1});
    w.object_data(list_test::data_base, list_test::square(0, 0, 1, 8).words);
    w.draw(list_test::attr_base, list_test::data_base, 0, 65);
    w.end();
}

// A scene at a setting: the scene, or the second-pass scene when there is none.
void set_up(tavrin& b, const scene_case* scene, const setting& s) {
    if (scene)
        load_scene(b, *scene);
    else
        second_pass_scene(b);
    b.set_aspect(s.shape);
    b.set_render_scale(s.scale);
}

} // namespace

// Handed out band by band without being kept in the output, pictures have the
// pixels the straightforward path leaves in its output. The settings take the
// scenes in turn (tiles alone, polygons in one batch and in several with
// shadows, and the second pass, which keeps the output), and the worker counts
// 0, 1, 3 and 7 in turn, so that each scene is drawn at three scales.
TEST(PicturePaths, PicturesHandedOutBandByBandEqualKeptOnes) {
    const scene_case scenes[] = {
        {41, true, false}, {42, false, true}, {43, true, true}, {44, true, true, true}};
    constexpr int second_pass = 4;
    const int workers[] = {0, 1, 3, 7};
    for (size_t k = 0; k < std::size(settings); ++k) {
        const setting& s = settings[k];
        const int c = static_cast<int>(k % (second_pass + 1));
        const int w = workers[k % 4];
        picture_board plain(true, 0), handed(false, w);
        for (picture_board* p : {&plain, &handed})
            set_up(*p->board, c < second_pass ? &scenes[c] : nullptr, s);
        plain.board->render_frame();
        tavrin& b = *handed.board;
        row_recorder rec(b);
        b.keep_output = false;
        rec.draw();
        const std::string what = c < second_pass ? label(s, scenes[c], w) : "second pass";
        for (int r = 0; r < tavrin::native_height; ++r)
            ASSERT_EQ(rec.told[r].load(), 1) << what << ": native row " << r;
        const size_t at = first_difference(plain.board->output, rec.copy);
        EXPECT_EQ(at, rec.copy.pixels.size())
            << what << ": first difference at x " << at % rec.copy.width << " y "
            << at / rec.copy.width;
        const bool composed = s.scale > 1 || s.shape != 4.0f / 3.0f;
        if (c == 2 && composed) { // the output was left as the resize cleared it
            EXPECT_EQ(std::count(b.output.pixels.begin(), b.output.pixels.end(), 0u),
                      static_cast<ptrdiff_t>(b.output.pixels.size()))
                << what;
        }
    }
}

// Every native row is told once, with the pixels it ends with, whichever path
// draws the picture: composed or straightforward, with the second pass or the
// cleared side columns after the layers, at every scale and worker count.
TEST(PicturePaths, FinishedRowsAreToldOnceWithTheirLastPixels) {
    const scene_case scenes[] = {
        {4, true, false}, {5, false, true}, {6, true, true}, {7, true, true, true}};
    constexpr int second_pass = 4;
    const int workers[] = {0, 1, 3, 7};
    size_t k = 0;
    for (const setting& s : settings)
        for (bool straightforward : {false, true})
            for (int c = 0; c <= second_pass; ++c) {
                if (straightforward && s.scale > 3) continue; // one path at every scale
                const int w = workers[k++ % 4];
                picture_board p(straightforward, w);
                tavrin& b = *p.board;
                set_up(b, c < second_pass ? &scenes[c] : nullptr, s);
                row_recorder rec(b);
                rec.draw();
                const std::string what =
                    (c < second_pass ? label(s, scenes[c], w) : "second pass") +
                    (straightforward ? " straightforward" : "");
                rec.expect_told_final(what);
                if (c == second_pass) {
                    EXPECT_TRUE(b.second_pass_requested) << what;
                }
            }
}
