// Motion smoothing: capture of display lists into snapshots and matrix
// slots, pairing of slots across inserted and removed objects, in-between
// pictures against pictures drawn from matrices blended by hand, the scroll
// fit of layer 4, and the fall-backs to plain frames.
#include "list_writer.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace list_test;

namespace {

struct placed {
    float x, z; // translation of the object's matrix
};

// One frame's list: the standard view, a red square, and per object a matrix
// translated by (x, 0, z) followed by the square drawn at data_base + address.
void write_scene(tavrin& b, std::initializer_list<placed> objects, uint32_t first_address = 0) {
    list_writer w{b};
    standard_view(w);
    w.attributes(attr_base, {1});
    w.object_data(data_base, square(0, 0, 1, 0).words);
    for (const placed& p : objects) {
        w.matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, p.x, 0, p.z});
        w.draw(attr_base, data_base + first_address);
    }
    w.end();
}

std::unique_ptr<tavrin> smoothing_board() {
    auto b = polygon_board();
    base_colour(*b, 1, 31, 0, 0);
    b->set_render_scale(2);
    b->set_smoothing(true);
    return b;
}

// The picture a board without smoothing draws for the scene.
bitmap_rgb32 plain_picture(std::initializer_list<placed> objects) {
    auto b = polygon_board();
    base_colour(*b, 1, 31, 0, 0);
    b->set_render_scale(2);
    write_scene(*b, objects);
    b->render_frame();
    return b->output;
}

int differing(const bitmap_rgb32& a, const bitmap_rgb32& b) {
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

// A slot with the given first object (0: none) and translation.
tavrin::matrix_slot slot(uint32_t key, float x, float z = 10) {
    tavrin::matrix_slot s;
    s.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, z};
    if (key) s.objects = {key, key + 1};
    return s;
}

tavrin::frame_snapshot snapshot(std::vector<tavrin::matrix_slot> slots, int frame) {
    tavrin::frame_snapshot s;
    s.list.assign(0x8000, 0);
    s.frame = frame;
    s.slots = std::move(slots);
    return s;
}

} // namespace

TEST(SmoothingCapture, SlotsFollowTheMatricesAndObjectsOfTheList) {
    auto b = smoothing_board();
    list_writer w{*b};
    standard_view(w);
    w.draw(0xffffffffu, 0x11); // before any matrix: the identity slot (drawing nothing)
    w.strip(attr_base, {0, 0, 1}, {1, 0, 1});
    w.strip_record(flat_type | link(1), 63, {1, 1, 1});
    w.strip_end();
    w.matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    w.draw(0xffffffffu, 0x22);
    w.draw(0xffffffffu, 0x33, 0, 65); // skipped by the interpreter, still an object
    w.matrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    w.end();
    w.draw(attr_base, 0x44); // after the end: not read
    b->run_frame();

    const tavrin::frame_snapshot& s = b->cur_frame;
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.object_count, 3);
    EXPECT_EQ(b->quads_drawn, 3);
    ASSERT_EQ(s.slots.size(), 3u);
    EXPECT_EQ(s.slots[0].objects, std::vector<uint32_t>{0x11});
    EXPECT_EQ(s.slots[0].matrix[0], 1.0f);
    EXPECT_EQ(s.slots[1].objects, (std::vector<uint32_t>{0x22, 0x33}));
    EXPECT_EQ(s.slots[1].matrix[11], 12.0f);
    EXPECT_TRUE(s.slots[2].objects.empty());
    EXPECT_EQ(s.frame, 0);
    EXPECT_EQ(s.hash, word_hash64(b->display_list0.data(), 0x8000));
}

TEST(SmoothingCapture, UnchangedListsAreDroppedAndFramesWithoutPolygonsDrawnAtOnce) {
    auto b = smoothing_board();
    write_scene(*b, {{0, 10}});
    b->run_frame();
    b->run_frame(); // the same list again
    EXPECT_EQ(b->cur_frame.frame, 0);
    EXPECT_TRUE(b->prev_frame.empty());
    write_scene(*b, {{1, 10}});
    b->run_frame();
    EXPECT_EQ(b->prev_frame.frame, 0);
    EXPECT_EQ(b->cur_frame.frame, 2);
    EXPECT_EQ(b->scroll_history[2].frame, 2);

    // Turning smoothing on again changes nothing; off and on empties the snapshots.
    b->set_smoothing(true);
    EXPECT_FALSE(b->prev_frame.empty());

    // Register 1 not ready: the frame is drawn at once and the history emptied.
    video_test::poke_colour(*b, 0, 0, 31, 0);
    b->write16(control_base + 2, 0x0f);
    b->run_frame();
    EXPECT_TRUE(b->cur_frame.empty());
    EXPECT_TRUE(b->prev_frame.empty());
    EXPECT_EQ(b->quads_drawn, 0);
    EXPECT_EQ(pixel(b->output, 0, 0), 0x00ff00u);
    EXPECT_EQ(b->scroll_history[3].frame, 3);
}

TEST(SmoothingPicture, InBetweenEqualsMatricesBlendedByHand) {
    auto b = smoothing_board();
    write_scene(*b, {{-2, 10}});
    b->run_frame();             // frame 0
    write_scene(*b, {{2, 10}}); // moves 4 in x at depth 10: not a jump (16 > 9 is, 4 is not)
    b->run_frame();             // frame 1
    write_scene(*b, {{-0.5f, 10}});
    b->run_frame(); // frame 2: prev 1 at x = 2, cur 2 at x = -0.5 (6.25 < 9: no jump)
    ASSERT_EQ(b->prev_frame.frame, 1);

    const struct {
        double t;
        float x;
    } cases[] = {{2.0, 2.0f}, {2.25, 1.375f}, {2.5, 0.75f}, {3.0, -0.5f}, {7.0, -0.5f}};
    for (const auto& c : cases) {
        b->render_smoothed(c.t);
        const bitmap_rgb32 expect = plain_picture({{c.x, 10}});
        EXPECT_EQ(differing(b->output, expect), 0) << "t = " << c.t;
        EXPECT_FALSE(b->interpolating);
        EXPECT_EQ(b->blend, 1.0f);
    }
    // The picture moves: the ends differ from the middle.
    EXPECT_GT(differing(plain_picture({{2, 10}}), plain_picture({{0.75f, 10}})), 0);

    // After reset_smoothing the newest frame is shown whole at any moment.
    b->reset_smoothing();
    b->render_smoothed(2.5);
    EXPECT_EQ(differing(b->output, plain_picture({{-0.5f, 10}})), 0);
}

TEST(SmoothingPicture, AnUnblendablePairShowsTheOlderFrameWhole) {
    auto b = smoothing_board();
    write_scene(*b, {{0, 10}});
    b->run_frame();
    write_scene(*b, {{0, 10}, {1, 10}}, 0); // one more slot: missing in the previous list
    b->run_frame();
    b->render_smoothed(1.5);
    EXPECT_TRUE(b->no_blend);
    EXPECT_EQ(b->cut_frame, 1);
    EXPECT_EQ(b->unmatched_count, 2);
    EXPECT_EQ(b->blended_count, 0);
    EXPECT_EQ(differing(b->output, plain_picture({{0, 10}})), 0);
}

TEST(SmoothingPicture, SnapshotsOfOneFrameNumberShowTheNewerList) {
    auto b = smoothing_board();
    write_scene(*b, {{3, 10}});
    b->run_frame();
    b->prev_frame = snapshot({slot(0, 0), slot(data_base, -3)}, b->cur_frame.frame);
    b->render_smoothed(0.5);
    EXPECT_EQ(b->blend, 1.0f);
    EXPECT_EQ(differing(b->output, plain_picture({{3, 10}})), 0);
}

TEST(SmoothingPairing, SlotsPairAcrossInsertedAndRemovedObjects) {
    using slots = std::vector<tavrin::matrix_slot>;
    const struct {
        const char* name;
        slots prev, cur;
        std::vector<uint8_t> paired;
        bool no_blend;
        int jumps;
    } cases[] = {
        {"same keys",
         {slot(0, 0), slot(10, 0), slot(20, 0)},
         {slot(0, 0), slot(10, 1), slot(20, 1)},
         {0, 1, 1},
         false,
         0},
        {"a slot vanished",
         {slot(0, 0), slot(10, 0), slot(15, 0), slot(20, 0)},
         {slot(0, 0), slot(10, 1), slot(20, 1)},
         {0, 1, 1},
         false,
         0},
        {"a slot inserted",
         {slot(0, 0), slot(10, 0), slot(20, 0)},
         {slot(0, 0), slot(10, 1), slot(15, 1), slot(20, 1)},
         {0, 0, 0, 0},
         true,
         0},
        {"keys differ: paired by position",
         {slot(0, 0), slot(10, 0), slot(20, 0)},
         {slot(0, 0), slot(11, 0), slot(20, 0)},
         {0, 1, 1},
         false,
         0},
        {"last slot pairs with what is left",
         {slot(10, 0), slot(30, 0)},
         {slot(10, 0), slot(40, 0)},
         {1, 1},
         false,
         0},
        {"move of 2 at depth 10 is no jump", {slot(10, 0)}, {slot(10, 2)}, {1}, false, 0},
        {"move of 4 at depth 10 jumps",
         {slot(10, 0), slot(20, 0)},
         {slot(10, 4), slot(20, 0)},
         {1, 1},
         false,
         1},
        {"two of three jumped",
         {slot(10, 0), slot(20, 0), slot(30, 0)},
         {slot(10, 4), slot(20, 4), slot(30, 0)},
         {0, 0, 0},
         true,
         2},
        {"nothing previous", {}, {slot(10, 0)}, {0}, false, 0},
    };
    for (const auto& c : cases) {
        auto b = polygon_board();
        b->prev_frame = snapshot(c.prev, 1);
        b->cur_frame = snapshot(c.cur, 2);
        b->blend = 0.25f;
        b->match_frames();
        EXPECT_EQ(b->slot_paired, c.paired) << c.name;
        EXPECT_EQ(b->no_blend, c.no_blend) << c.name;
        EXPECT_EQ(b->jumped_count, c.jumps) << c.name;
    }
    // Blended by a: previous + (current - previous) * a, and nothing at a = 1.
    auto b = polygon_board();
    b->prev_frame = snapshot({slot(10, 2, 8)}, 1);
    b->cur_frame = snapshot({slot(10, 4, 10)}, 2);
    b->blend = 0.25f;
    b->match_frames();
    EXPECT_FLOAT_EQ(b->blended_matrices[0][9], 2.5f);
    EXPECT_FLOAT_EQ(b->blended_matrices[0][11], 8.5f);
    b->blend = 1.0f;
    b->match_frames();
    EXPECT_EQ(b->slot_paired, std::vector<uint8_t>{0});
}

TEST(SmoothingScroll, FitOfTheRecentScrollPositions) {
    auto b = polygon_board();
    auto history = [&](uint64_t n, std::initializer_list<int> h, std::initializer_list<int> v) {
        b->frame_count = n;
        int i = static_cast<int>(n) - static_cast<int>(h.size());
        auto vi = v.begin();
        for (int x : h) {
            b->scroll_history[i & 15] = {i, static_cast<uint16_t>(x), static_cast<uint16_t>(*vi++)};
            ++i;
        }
    };
    const struct {
        const char* name;
        std::initializer_list<int> h, v;
        int live_h, live_v;
        double t;
        float dx, dy;
    } cases[] = {
        // Wrapping samples 506..0 unwrap to -6..0; the fit at the newest frame is 2.
        {"wrap", {506, 508, 510, 0}, {5, 5, 5, 5}, 0, 5, 40.0, -2.0f, 0.0f},
        {"linear, between frames",
         {100, 103, 106, 109},
         {20, 18, 16, 14},
         109,
         14,
         39.5,
         -1.5f,
         -1.0f},
        {"a step of 25 ends the history", {0, 25, 26, 27}, {0, 0, 0, 0}, 27, 0, 40.0, -1.0f, 0.0f},
        {"one sample: live scroll", {0, 100, 200, 300}, {0, 0, 0, 0}, 300, 0, 40.0, 0.0f, 0.0f},
        {"offsets beyond 24 are given up", {0, 20, 40, 60}, {0, 0, 0, 0}, 60, 0, 41.5, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        history(40, c.h, c.v);
        video_test::poke_a(*b, 0x5002, static_cast<uint16_t>(c.live_h));
        video_test::poke_a(*b, 0x5006, static_cast<uint16_t>(c.live_v));
        b->smooth_time = c.t - 2;
        float dx = 9, dy = 9;
        b->scroll_offset(dx, dy);
        EXPECT_EQ(dx, 0.0f) << c.name << ": outside an in-between picture";
        b->interpolating = true;
        b->scroll_offset(dx, dy);
        b->interpolating = false;
        EXPECT_NEAR(dx, c.dx, 1e-4) << c.name;
        EXPECT_NEAR(dy, c.dy, 1e-4) << c.name;
    }
}

TEST(SmoothingPicture, ACameraCutSoonAfterAnUnblendablePairKeepsThePicture) {
    for (int jump : {8, 9}) {
        auto b = smoothing_board();
        write_scene(*b, {{0, 10}});
        b->run_frame(); // frame 0
        write_scene(*b, {{0, 10}, {1, 10}});
        b->run_frame(); // frame 1: one more slot
        b->render_smoothed(1.5);
        ASSERT_EQ(b->cut_frame, 1);
        video_test::poke_a(*b, 0x5002, static_cast<uint16_t>(jump));
        write_scene(*b, {{0.5f, 10}, {1, 10}});
        b->run_frame(); // frame 2: pairs with frame 1, the tilemap moved by jump pixels
        std::fill(b->output.pixels.begin(), b->output.pixels.end(), 0x123456u);
        b->render_smoothed(2.5);
        EXPECT_FALSE(b->interpolating);
        if (jump > 8)
            EXPECT_EQ(pixel(b->output, 5, 5), 0x123456u) << "a cut: the picture stays";
        else
            EXPECT_NE(pixel(b->output, 5, 5), 0x123456u) << "no cut: the picture is drawn";
    }
}
