// Objects of the display list: where they land on screen at each raster,
// back faces, links, counts, depth order, lighting with its light banks and
// specular powers, clipping against the view, and the faults the game never
// makes (zero normals, NaN depths, full pools, data outside its memory).
#include "list_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace list_test;

namespace {

// Pixels of the picture equal to c, and their bounding box.
struct coverage_t {
    int count = 0;
    int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
};
coverage_t coverage(const bitmap_rgb32& p, uint32_t c) {
    coverage_t r;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (pixel(p, x, y) == c) {
                ++r.count;
                r.min_x = std::min(r.min_x, x);
                r.max_x = std::max(r.max_x, x);
                r.min_y = std::min(r.min_y, y);
                r.max_y = std::max(r.max_y, y);
            }
    return r;
}

// A board drawing the given objects (uploaded to object-data RAM one after
// another) with base colours 1, 2, ... by texture addresses attr_base + i.
struct scene_t {
    std::unique_ptr<tavrin> b = polygon_board();
    list_writer w{*b};
    uint32_t next = data_base;
    int objects = 0;

    scene_t() {
        standard_view(w);
        w.attributes(attr_base, {1, 2, 3, 4, 5, 6});
        base_colour(*b, 1, 31, 0, 0);
        base_colour(*b, 2, 0, 31, 0);
        base_colour(*b, 3, 0, 0, 31);
        base_colour(*b, 4, 31, 31, 0);
    }
    // Uploads and draws the object; returns its address.
    uint32_t add(const object_t& o, uint32_t count = 0, uint32_t address = 0) {
        const uint32_t at = address ? address : next;
        w.object_data(at, o.words);
        w.draw(attr_base + static_cast<uint32_t>(objects++), at, count);
        next = std::max(next, at + static_cast<uint32_t>(o.words.size()));
        return at;
    }
    const bitmap_rgb32& draw(int scale = 1) {
        w.end();
        if (scale != b->render_scale) b->set_render_scale(scale);
        b->render_frame();
        return b->output;
    }
};

constexpr uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;

} // namespace

// zoom 248 at depth 8: one world unit is 31 native pixels.
TEST(Objects, LandWhereTheProjectionPutsThem) {
    struct row {
        int scale;
        bool from_rom;
        int x0, x1, y0, y1;
    };
    const row rows[] = {
        {1, false, 217, 279, 161, 223}, // integer filler: both ends inclusive
        {1, true, 217, 279, 161, 223},
        {2, false, 434, 557, 322, 445}, // pixel centres inside the edges
        {3, false, 651, 836, 483, 668},
    };
    for (const row& r : rows) {
        scene_t s;
        const object_t sq = square(0, 0, 1, 8);
        if (r.from_rom) {
            // The polygon ROM holds the object at word 0x100 (little-endian).
            std::memcpy(s.b->regions.polygons.data() + 0x400, sq.words.data(), 4 * sq.words.size());
            s.w.draw(attr_base, 0x100);
        } else {
            s.add(sq);
        }
        const coverage_t c = coverage(s.draw(r.scale), red);
        EXPECT_EQ(c.min_x, r.x0) << r.scale << r.from_rom;
        EXPECT_EQ(c.max_x, r.x1) << r.scale;
        EXPECT_EQ(c.min_y, r.y0) << r.scale;
        EXPECT_EQ(c.max_y, r.y1) << r.scale;
        EXPECT_EQ(c.count, (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1)) << r.scale;
        EXPECT_EQ(s.b->quads_drawn, 1);
    }
}

TEST(Objects, BackFacesLinksAndCounts) {
    // The square seen from behind (first points exchanged) is dropped unless
    // the record asks for no back-face test.
    for (uint32_t extra : {0u, two_sided}) {
        scene_t s;
        object_t back({-1, 1, 8}, {1, 1, 8});
        back.record(quad_type | link(1) | extra, {0, 0, -1}, {-1, -1, 8}, {1, -1, 8}).end();
        s.add(back);
        s.draw();
        EXPECT_EQ(s.b->quads_drawn, extra ? 1 : 0);
    }

    // Link 0 makes nothing but moves both points: the second record's quad
    // hangs from the first record's p0 and p1 (a strip of two squares).
    scene_t s;
    object_t strip({1, 2, 8}, {-1, 2, 8});
    strip.record(quad_type | link(0), {0, 0, -1}, {1, 1, 8}, {-1, 1, 8});
    strip.record(quad_type | link(2), {0, 0, -1}, {1, 0, 8}, {-1, 0, 8});
    strip.record(quad_type | link(2), {0, 0, -1}, {1, -1, 8}, {-1, -1, 8});
    strip.record(quad_type | link(2), {0, 0, -1}, {1, -2, 8}, {-1, -2, 8}); // beyond the count
    s.add(strip.end(), 3);
    const coverage_t c = coverage(s.draw(), red);
    EXPECT_EQ(s.b->quads_drawn, 2);
    EXPECT_EQ(c.min_y, 161); // y = 1 .. -1: the first record drew nothing
    EXPECT_EQ(c.max_y, 223);
}

TEST(Objects, DepthModesAndDrawingOrder) {
    // Red far, green near, overlapping: whatever the list order, the nearer
    // covers the farther. Depth mode 0 takes the last depth, 3 puts it in front.
    struct row {
        const char* name;
        uint32_t mode_second;
        float z_first, z_second;
        uint32_t centre; // colour where they overlap
    };
    const row rows[] = {
        {"far first", depth_mode(1), 16, 8, green},
        {"near first", depth_mode(1), 8, 16, red},
        {"second takes the last depth: pool order", depth_mode(0), 8, 16, green},
        {"mode 3 is nearest", depth_mode(3), 8, 16, green},
        {"maximum depth", depth_mode(2), 16, 8, green},
    };
    for (const row& r : rows) {
        scene_t s;
        s.add(square(0, 0, r.z_first / 8, r.z_first));
        object_t second({1, 1, r.z_second}, {-1, 1, r.z_second});
        second.record(quad_type | link(1) | r.mode_second, {0, 0, -1}, {1, -1, r.z_second},
                      {-1, -1, r.z_second});
        s.add(second.end());
        EXPECT_EQ(pixel(s.draw(), 248, 192), r.centre) << r.name;
    }
}

TEST(Objects, LightingBanksUnlitAndRotatedColours) {
    struct row {
        const char* name;
        uint32_t flags;
        uint16_t attribute;
        bool odd_frame;
        uint32_t colour;
    };
    // Light 5 is dark (nothing), light 133 (bank bit + 5) full diffuse.
    const row rows[] = {
        {"dark light", light_index(5), 4, false, 0x000000},
        {"light bank", light_index(133), 4, false, 0xffff00},
        {"unlit attribute", light_index(5), 0x400 | 4, false, 0xffff00},
        {"rotated on odd frames", light_index(5), 0x400 | 1, true, 0x0000ff},
        {"not rotated on even frames", light_index(5), 0x400 | 1, false, 0xff0000},
        {"bits 10 and 11 both set: unlit, not rotated", light_index(133), 0xc00 | 1, true, red},
    };
    for (const row& r : rows) {
        auto b = polygon_board();
        colour_tables(*b, true);
        base_colour(*b, 1, 31, 0, 0);
        base_colour(*b, 4, 31, 31, 0);
        list_writer w{*b};
        standard_view(w);
        w.lights(5, {list_writer::light_entry(0, 0, 0, 0)});
        w.lights(133, {list_writer::light_entry(0, 255, 0, 0)});
        w.attributes(attr_base, {r.attribute});
        w.object_data(data_base, square(0, 0, 1, 8, r.flags).words);
        w.draw(attr_base, data_base);
        w.end();
        b->frame_count = r.odd_frame ? 7 : 6;
        b->render_frame();
        EXPECT_EQ(pixel(b->output, 248, 192), r.colour) << r.name;
    }
}

TEST(Objects, SpecularPowers) {
    auto b = polygon_board();
    b->view.specular_on = true;
    const float n[3] = {0, 0, 1}, light[3] = {0, 0, 0.5f};
    // f = 2 d n.z - light.z = 1.1 with d = 0.8.
    struct row {
        int power;
        float specular;
        float want;
    };
    const row rows[] = {
        {1, 0.5f, 0.55f},    {2, 0.5f, 0.605f}, {3, 0.5f, 0.605f}, {4, 0.5f, 0.73205f},
        {6, 0.5f, 0.73205f}, {7, 0.5f, 1.0f},   {0, 0.5f, 0.0f},   {2, 0.0f, 0.0f},
    };
    for (const row& r : rows) {
        b->view.lights[9] = {0, 0, r.specular, r.power};
        EXPECT_NEAR(b->specular_term(n, light, 0.8f, 9), r.want, 1e-5f) << r.power;
    }
    EXPECT_EQ(b->specular_term(n, light, 0.2f, 9), 0.0f); // f = -0.1
    b->view.specular_on = false;
    EXPECT_EQ(b->specular_term(n, light, 0.8f, 9), 0.0f);
}

TEST(Objects, SpecularLightsASurfaceThroughTheList) {
    for (bool on : {false, true}) {
        auto b = polygon_board();
        colour_tables(*b, true);
        base_colour(*b, 1, 31, 31, 31);
        list_writer w{*b};
        standard_view(w);
        w.specular(on);
        // Ambient 0, diffuse 0, specular 255, power 1: only the specular term.
        w.lights(0, {list_writer::light_entry(0, 0, 255, 1)});
        w.light(0, 0, 1); // n.z = -1, d = -1: f = 2 - 1 = 1
        w.attributes(attr_base, {1});
        w.object_data(data_base, square(0, 0, 1, 8).words);
        w.draw(attr_base, data_base);
        w.end();
        b->render_frame();
        EXPECT_EQ(pixel(b->output, 248, 192), on ? 0xffffffu : 0u) << on;
    }
}

TEST(Objects, FaultsTheGameNeverMakesStayDefined) {
    // A zero normal lights as ambient only: no NaN colour.
    {
        auto b = polygon_board();
        colour_tables(*b, true);
        base_colour(*b, 1, 31, 31, 31);
        list_writer w{*b};
        standard_view(w);
        w.lights(0, {list_writer::light_entry(255, 0, 0, 0)});
        object_t o({1, 1, 8}, {-1, 1, 8});
        o.record(quad_type | link(1), {0, 0, 0}, {1, -1, 8}, {-1, -1, 8});
        w.attributes(attr_base, {1});
        w.object_data(data_base, o.end().words);
        w.draw(attr_base, data_base);
        w.light(0, 0, 0); // a zero light direction too
        w.draw(attr_base, data_base);
        w.end();
        b->render_frame();
        EXPECT_EQ(pixel(b->output, 248, 192), 0xffffffu);
    }
    // Objects read past the end of the polygon ROM and of the object-data
    // RAM: reads give 0 and an unlimited chain ends with the data.
    {
        scene_t s;
        object_t o({1, 1, 8}, {-1, 1, 8});
        for (int k = 0; k < 3; ++k)
            o.record(quad_type | link(2), {0, 0, -1}, {1, 0, 8}, {-1, 0, 8});
        s.w.object_data(data_base + 0x3fffff - 30, o.words); // no end record
        s.w.draw(attr_base, data_base + 0x3fffff - 30, 0);
        s.w.draw(attr_base, 0x3ffff0, 0); // the ROM's last words
        s.w.draw(attr_base, 0x7fffff, 0);
        s.draw();
        EXPECT_EQ(s.b->quads_drawn, 2); // the third record would pass the end
    }
    // A NaN depth keeps the sort's order defined: NaN quads go first (as the
    // farthest), the others by depth, ties in pool order.
    {
        auto b = polygon_board();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float depths[] = {1, nan, 3, 2, nan, 3};
        for (float d : depths) b->add_quad(tavrin::quad_slot{{}, d, 0, 0});
        b->sort_quads();
        const int want[] = {1, 4, 2, 5, 3, 0};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(b->quad_order[i], &b->quad_pool[want[i]]) << i;
        b->quads_used = 0;
    }
    // Full pools: no point or quad is written past their ends.
    {
        auto b = polygon_board();
        b->points_used = tavrin::point_pool_size - 1;
        EXPECT_NE(b->take_point(), nullptr);
        EXPECT_EQ(b->take_point(), nullptr);
        b->quads_used = tavrin::quad_pool_size;
        b->add_quad(tavrin::quad_slot{});
        EXPECT_EQ(b->quads_used, tavrin::quad_pool_size);
        b->quads_used = b->points_used = 0;
    }
}

TEST(Objects, AListWithoutAnEndIsWalkedOnceRound) {
    // Nothing ends the list: the words after the draw command are no-ops
    // (code 0) round the whole ring. A walk stops after one pass, so the
    // object is drawn once, and counted once when smoothing captures the list.
    for (const bool captured : {false, true}) {
        scene_t s;
        object_t o({1, 1, 8}, {-1, 1, 8});
        o.record(quad_type | link(1), {0, 0, -1}, {1, -1, 8}, {-1, -1, 8});
        s.add(o.end());
        if (captured)
            s.b->capture_frame();
        else
            s.b->render_frame();
        EXPECT_EQ(s.b->quads_drawn, 1) << (captured ? "captured" : "drawn");
    }
}

TEST(Clipping, QuadsAreCutAtTheViewEdges) {
    // A viewport whose left edge (native 200) cuts a diamond through one
    // corner: two quads, the second a triangle, nothing left of the edge.
    scene_t s;
    s.w.viewport(248, 192, 200, 495, 0, 383);
    object_t diamond({0, 2, 8}, {-2, 0, 8});
    diamond.record(quad_type | link(1), {0, 0, -1}, {2, 0, 8}, {0, -2, 8});
    s.w.object_data(data_base, diamond.end().words);
    s.w.draw(attr_base, data_base);
    const bitmap_rgb32& o = s.draw();
    const coverage_t c = coverage(o, red);
    EXPECT_EQ(s.b->quads_drawn, 2);
    EXPECT_EQ(c.min_x, 200);
    EXPECT_EQ(c.max_x, 248 + 62);
    EXPECT_EQ(pixel(o, 200, 192), red);

    // Points at and behind the eye are clipped by the four sides alone.
    scene_t behind;
    object_t through({1, 1, 8}, {-1, 1, 8});
    through.record(quad_type | link(1) | two_sided, {0, 0, -1}, {1, -1, -4}, {-1, -1, 0});
    behind.add(through.end());
    const coverage_t cb = coverage(behind.draw(2), red);
    EXPECT_GT(cb.count, 0);
    EXPECT_GE(cb.min_x, 0);
}

TEST(Clipping, FrustumReachesOnePixelFurtherWithTheSubpixelRaster) {
    for (int scale : {1, 2}) {
        auto b = polygon_board();
        b->set_render_scale(scale);
        list_writer w{*b};
        standard_view(w);
        w.end();
        b->render_frame();
        const float e = scale == 2 ? 1.0f : 0.0f;
        EXPECT_FLOAT_EQ(b->view.slope_right, (495 + e - 248) / 248.0f);
        EXPECT_FLOAT_EQ(b->view.slope_bottom, (192 - (383 + e)) / 248.0f);
        EXPECT_FLOAT_EQ(b->view.slope_left, -248 / 248.0f);
        EXPECT_FLOAT_EQ(b->view.slope_top, 192 / 248.0f);
    }
}

// Every way the left side can cut a quad: the pieces and where their
// corners lie (a corner on the plane counts as inside, within rounding). The
// uncut quad is the only pattern whose first x is 0.
TEST(Clipping, EachCornerPatternAgainstOneSide) {
    struct row {
        const char* name;
        float xs[4]; // x of the corners at z = 8; the side is at x = -1.5484
        size_t pieces;
    };
    const row rows[] = {
        {"none out", {0, 1, 1, 0}, 1},           {"one out", {-3, 1, 1, 0}, 2},
        {"two adjacent out", {-3, -3, 1, 0}, 1}, {"opposite two out", {-3, 1, -3, 0}, 2},
        {"three out", {-3, -3, -3, 0}, 1},       {"all out", {-3, -3, -3, -3}, 0},
    };
    const float ys[4] = {1, 1, -1, -1};
    for (const row& r : rows) {
        auto b = polygon_board();
        list_writer w{*b};
        standard_view(w);
        w.viewport(248, 192, 200, 495, 0, 383);
        w.end();
        b->render_frame();
        for (int shift = 0; shift < 4; ++shift) { // the pattern from every starting corner
            tavrin::quad_slot q{{}, 5, 0x123, 0x800000};
            for (int k = 0; k < 4; ++k) {
                tavrin::point_t* p = b->take_point();
                *p = tavrin::point_t{
                    r.xs[(k + shift) & 3], ys[(k + shift) & 3], 8, 0, 0, 0, 0, 0, 0};
                b->project(*p);
                q.corners[k] = p;
            }
            b->clip_quad(0, q);
            EXPECT_EQ(b->quads_used, r.pieces) << r.name << " " << shift;
            for (size_t i = 0; i < b->quads_used; ++i) {
                const tavrin::quad_slot& piece = b->quad_pool[i];
                EXPECT_EQ(piece.depth, 5.0f);
                EXPECT_EQ(piece.colour, 0x123u);
                // Cut pieces lose the tag; an uncut quad keeps it.
                EXPECT_EQ(piece.object_tag, r.xs[0] == 0 ? 0x800000u : 0u) << r.name;
                for (const tavrin::point_t* c : piece.corners)
                    EXPECT_GE(c->exact_x, 199.999f) << r.name << " " << shift;
            }
            b->quads_used = b->points_used = 0;
        }
    }
}

// Lists of random commands with random parameters (NaN, infinities, huge
// counts and addresses among them) over random object data: every walk ends,
// and nothing is read or written outside the board's memory (the sanitizer
// build checks the second).
TEST(RandomLists, AlwaysEndAndStayInsideTheirMemory) {
    int drawn = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        auto any = [&] { return static_cast<uint32_t>(rng()); };
        auto small = [&](int n) { return static_cast<uint32_t>(rng() % n); };
        auto value = [&]() -> uint32_t {
            switch (small(5)) {
                case 0: return any();
                case 1: return bits(std::numeric_limits<float>::quiet_NaN());
                case 2: return bits(small(2) ? std::numeric_limits<float>::infinity() : 0.0f);
                default: return bits(static_cast<float>(static_cast<int>(small(400)) - 200) / 16);
            }
        };
        auto b = polygon_board(1 + static_cast<int>(seed % 3));
        list_writer w{*b};
        standard_view(w);
        std::vector<uint32_t> data(200);
        for (uint32_t& d : data) d = small(4) == 0 ? any() : value();
        w.object_data(data_base, data);
        const uint32_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 65};
        for (int c = 0; c < 300 && w.pos < 0x7000; ++c) {
            const uint32_t code = codes[small(14)];
            switch (code) {
                case 1:
                case 65:
                    w.draw(small(2) ? attr_base + small(8) : any(),
                           small(3) ? data_base + small(150) : any(), small(3) ? small(30) : any(),
                           code);
                    break;
                case 2:
                    w.strip(any(), {0, 0, 0}, {1, 1, 0});
                    for (int r = small(6); r > 0; --r) {
                        const uint32_t flags = (any() & ~3u) | (1 + small(3));
                        w.u32(flags), w.u32(any()), w.u32(0);
                        for (int k = 0; k < ((flags & 3) == 2 ? 3 : 7); ++k) w.u32(value());
                    }
                    w.strip_end();
                    break;
                case 3: w.cmd(3, {any(), any(), any(), any(), any(), any(), any()}); break;
                case 4:
                case 5:
                case 6: {
                    const uint32_t n = small(8);
                    w.cmd(code, {small(2) ? any() : attr_base + small(16), code == 4 ? n - 1 : n});
                    for (uint32_t k = 0; k < n; ++k) w.u32(any());
                    break;
                }
                case 7:
                case 8: w.cmd(code, {any()}); break;
                case 9:
                case 12: w.cmd(code, {value(), value()}); break;
                case 10: w.cmd(code, {value(), value(), value()}); break;
                case 11:
                    w.u32(11);
                    for (int k = 0; k < 12; ++k) w.u32(value());
                    break;
                default: w.cmd(code); break;
            }
        }
        w.end();
        b->render_frame();
        b->vblank_list_swap(true);
        b->frame_count = 1;
        b->render_frame();
        EXPECT_EQ(b->output.pixels.size(), static_cast<size_t>(b->output.width) * b->output.height);
        drawn += b->quads_drawn;
    }
    EXPECT_GT(drawn, 100); // the lists reach the rasteriser, not only the walk
}
