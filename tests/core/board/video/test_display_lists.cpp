// Display lists: the active list and the vblank step, command lengths and the
// end of a list, uploads (also outside their RAMs), strips of command 2, and
// the second pass of command 65.
#include "list_writer.h"

#include <gtest/gtest.h>

#include <bit>

using namespace list_test;

TEST(ListControl, SelectionAndAutomaticFlip) {
    struct row {
        uint16_t control0;
        uint16_t after; // register 0 after the selection
        bool list1;
    };
    const row rows[] = {
        {0x0008, 0x0048, true},  // bit 3 shown when not flipping
        {0x0040, 0x0000, false}, // bit 6 alone follows bit 3
        {0x0044, 0x0044, true},  // flipping: bit 6 stays
        {0x0004, 0x0004, false},
    };
    for (const row& r : rows) {
        auto b = polygon_board();
        b->write16(control_base, r.control0);
        b->select_active_list();
        EXPECT_EQ(b->list_control[0], r.after) << r.control0;
        EXPECT_EQ(b->active_list, r.list1 ? b->list1_data : b->list0_data) << r.control0;
        EXPECT_EQ(b->read16(control_base), r.after | 0x30);
    }

    // With bit 2 set, bit 6 flips at the vblank of odd frames only.
    auto b = polygon_board();
    b->write16(control_base, 0x0004);
    uint16_t seen[4];
    for (int f = 0; f < 4; ++f) {
        b->frame_count = static_cast<uint64_t>(f);
        b->vblank_list_swap(true);
        seen[f] = b->list_control[0] & 0x40;
    }
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 0x40);
    EXPECT_EQ(seen[2], 0x40);
    EXPECT_EQ(seen[3], 0);
    b->vblank_list_swap(false); // does nothing
    EXPECT_EQ(b->list_control[0] & 0x40, 0);

    // The frame loop swaps after line 383, also with the vblank interrupt
    // masked (the idle board never unmasks it).
    b->frame_count = 0;
    b->run_frame(); // frame 0: even
    EXPECT_EQ(b->list_control[0] & 0x40, 0);
    b->run_frame(); // frame 1: odd
    EXPECT_EQ(b->list_control[0] & 0x40, 0x40);
    EXPECT_EQ(b->irq_pending & 2, 0);
}

TEST(ListControl, UndrawnListsHaveTheirUploadsAtVblank) {
    auto b = polygon_board();
    list_writer w{*b};
    w.attributes(attr_base + 5, {0x123});
    w.end();
    b->render_enabled = false;
    b->run_frame(); // the list is not drawn: the vblank performs the upload
    EXPECT_EQ(b->poly_attr_ram[5], 0x123);

    // A list drawn since the last vblank is left to the interpreter.
    b->render_enabled = true;
    b->run_frame();
    b->poly_attr_ram[5] = 0;
    b->vblank_list_swap(true);
    EXPECT_EQ(b->poly_attr_ram[5], 0);
    EXPECT_FALSE(b->list_rendered);
    // Register 1 not ready: nothing is uploaded.
    b->write16(control_base + 2, 0x0f);
    b->vblank_list_swap(true);
    EXPECT_EQ(b->poly_attr_ram[5], 0);
}

// Each case writes one command, then a zoom command that shows whether the
// walk found the right next position.
TEST(ListWalk, CommandLengthsAndEnds) {
    struct row {
        const char* name;
        void (*write)(list_writer&);
        bool reaches_zoom;
    };
    const row rows[] = {
        {"attributes N=0 take 8 words", [](list_writer& w) { w.attributes(attr_base, {7}); }, true},
        {"skipped object", [](list_writer& w) { w.draw(0xffffffffu, data_base, 1); }, true},
        {"object above the count limit",
         [](list_writer& w) { w.draw(attr_base, data_base, 0x1000000); }, true},
        {"negative data count ends",
         [](list_writer& w) {
             w.cmd(5, {data_base, 0xfffffffdu});
         },
         false},
        {"zero data count takes 6",
         [](list_writer& w) {
             w.cmd(5, {data_base, 0});
         },
         true},
        {"invalid code ends", [](list_writer& w) { w.cmd(13); }, false},
        {"strip",
         [](list_writer& w) {
             w.strip(attr_base, {0, 0, 0}, {1, 0, 0});
             w.strip_record(flat_type, 0, {1, 1, 0});
             w.strip_end();
         },
         true},
    };
    for (const row& r : rows) {
        auto b = polygon_board();
        list_writer w{*b};
        r.write(w);
        w.zoom(100, 50);
        w.end();
        b->render_frame();
        EXPECT_EQ(b->view.zoom_x, r.reaches_zoom ? 100.0f : 0.0f) << r.name;
    }
}

TEST(ListWalk, ListsWrapAndAListWithoutAnEndStops) {
    auto b = polygon_board();
    // A fresh list is all no-ops without an end: one bounded walk, then stop.
    b->render_frame();
    b->vblank_list_swap(true);

    // An upload long enough to reach word 0x7ffc, then a zoom whose second
    // parameter wraps to word 0 (the upload's code, 4) and the next command to
    // word 2 (its address, 0xff: the end).
    list_writer w{*b};
    w.cmd(4, {0xff, 0x3ffa});
    w.pos = 0x7ffc;
    w.u32(9);
    w.f32(16);
    b->render_frame();
    EXPECT_EQ(b->view.zoom_x, 64.0f);
    EXPECT_EQ(b->view.zoom_y, std::bit_cast<float>(4u) * 4);
}

TEST(Uploads, StoreInTheirRamsAndDropWhatLiesOutside) {
    auto b = polygon_board();
    list_writer w{*b};
    w.attributes(attr_base - 1, {0x11, 0x22, 0x33}); // first value before the RAM
    w.attributes(attr_base + 0xbffff, {0x44, 0x55}); // second value past it
    w.object_data(data_base + 0x3ffffe, {1, 2, 3});  // third value past it
    w.object_data(data_base - 2, {4, 5, 6});         // first two before it
    w.lights(254, {w.light_entry(1, 2, 3, 4), w.light_entry(5, 6, 7, 8), 9});
    w.end();
    b->render_frame();
    EXPECT_EQ(b->poly_attr_ram[0], 0x22);
    EXPECT_EQ(b->poly_attr_ram[1], 0x33);
    EXPECT_EQ(b->poly_attr_ram[0xbffff], 0x44);
    EXPECT_EQ(b->poly_data_ram[0x3ffffe], 1u);
    EXPECT_EQ(b->poly_data_ram[0x3fffff], 2u);
    EXPECT_EQ(b->poly_data_ram[0], 6u);
    EXPECT_EQ(b->view.lights[254].power, 4);
    EXPECT_FLOAT_EQ(b->view.lights[254].ambient, 1 / 255.0f);
    EXPECT_FLOAT_EQ(b->view.lights[254].diffuse, 2 / 255.0f);
    EXPECT_FLOAT_EQ(b->view.lights[254].specular, 3 / 255.0f);
    EXPECT_EQ(b->view.lights[255].power, 8);
}

// Strips are screen-space: a two-record strip makes two quads whose pixels
// the integer filler covers exactly, with colours from the colour tables.
TEST(Strips, QuadsLinksAndColours) {
    auto b = polygon_board();
    colour_tables(*b, true);
    base_colour(*b, 3, 31, 0, 0);
    base_colour(*b, 4, 0, 31, 0);
    list_writer w{*b};
    w.full_viewport();
    w.attributes(attr_base, {3, 4});
    // a = (-40, 40), b = (-20, 40); the first record's p0 = (-40, 20) and
    // p1 = (-20, 20) close the quad (b, a, p0, p1).
    w.strip(attr_base, {-40, 40, 0}, {-20, 40, 0});
    w.strip_record(quad_type | link(2), 252, {-40, 20, 0}, 1, {-20, 20, 0});
    // Link 2: the next quad hangs from the record above; brightness 64 gives
    // level (2 * 64) >> 2 = 32, so 31 * 32 / 63 = 15 through the tables.
    w.strip_record(quad_type | link(2) | next_texture, 64, {-40, 0, 0}, 1, {-20, 0, 0});
    w.strip_end();
    w.end();
    b->render_frame();
    const bitmap_rgb32& o = b->output;
    EXPECT_EQ(pixel(o, 208, 152), 0xff0000u); // first quad: x 208..228, y 152..172
    EXPECT_EQ(pixel(o, 228, 172), 0x007b00u); // the second quad drawn later shares row 172
    EXPECT_EQ(pixel(o, 228, 171), 0xff0000u);
    EXPECT_EQ(pixel(o, 218, 180), 0x007b00u);
    EXPECT_EQ(pixel(o, 229, 160), 0u);
    EXPECT_EQ(pixel(o, 207, 160), 0u);
    EXPECT_EQ(pixel(o, 218, 193), 0u);
    EXPECT_EQ(b->quads_drawn, 2);
}

TEST(Strips, TranslucentStripsAtBothResolutions) {
    for (int scale : {1, 2}) {
        auto b = polygon_board();
        b->set_render_scale(scale);
        b->write16(video_test::palette_base, 0x8000 | 31); // backdrop red
        base_colour(*b, 2, 0, 0, 31);
        list_writer w{*b};
        w.full_viewport();
        w.attributes(attr_base, {2, 0});
        w.strip(attr_base, {-40, 40, 0}, {-20, 40, 0});
        w.strip_record(quad_type | link(1) | translucent, 252, {-40, 20, 0}, 1, {-20, 20, 0});
        // A translucent quad on a single pixel position is dropped.
        w.strip_record(quad_type | link(0), 252, {5, 5, 0}, 1, {5, 5, 0});
        w.strip_record(quad_type | link(1) | translucent, 252, {5, 5, 0}, 1, {5, 5, 0});
        // Attribute index 0 takes the backdrop colour.
        w.strip_record(quad_type | link(0), 252, {40, 40, 0}, 1, {60, 40, 0});
        w.strip_record(quad_type | link(1) | translucent | next_texture, 252, {40, 20, 0}, 1,
                       {60, 20, 0});
        w.strip_end();
        w.end();
        b->render_frame();
        const bitmap_rgb32& o = b->output;
        const int x = 218 * scale, y = 160 * scale;
        if (scale == 1) { // every other pixel, unblended
            EXPECT_EQ(pixel(o, x, y) & 0xffffff, 0x0000ffu);
            EXPECT_EQ(pixel(o, x + 1, y), 0xff0000u);
        } else { // blended once, marks removed
            EXPECT_EQ(pixel(o, x, y), 0x7f007fu);
            EXPECT_EQ(pixel(o, x + 1, y), 0x7f007fu);
            EXPECT_EQ(pixel(o, 298 * scale, 162 * scale), 0xfe0000u);
        }
        EXPECT_EQ(b->quads_drawn, 2);
    }
}

TEST(SecondPass, DrawsOnlyWhereThePictureWasBlack) {
    auto b = polygon_board();
    b->write16(video_test::palette_base, 0x8000 | 9); // backdrop: red 9 >> ... = 74
    base_colour(*b, 1, 0, 31, 0);
    list_writer w{*b};
    standard_view(w);
    w.attributes(attr_base, {1});
    w.object_data(data_base, square(0, 0, 1, 8).words);
    w.draw(attr_base, data_base, 0, 65);
    w.end();
    b->render_frame();
    EXPECT_EQ(pixel(b->output, 248, 192), b->palette_colours[0]); // not black: kept
    EXPECT_EQ(b->quads_drawn, 1);

    b->write16(video_test::palette_base, 0x8000 | 1); // nearly black backdrop
    b->render_frame();
    EXPECT_EQ(pixel(b->output, 248, 192), 0x00ff00u);
}
