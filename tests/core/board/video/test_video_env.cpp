// The video's environment switches, which are read once per process: each
// case runs in a child process of its own with the variables set.
#include "../stderr_capture.h"
#include "list_writer.h"
#include "video_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

using namespace video_test;

namespace {

using env_list = std::initializer_list<std::pair<const char*, const char*>>;

// Runs check in a child process with the variables set; the child exits with
// 0 when check returns an empty text, else prints the text and exits with 1.
void in_child(env_list env, const std::function<std::string()>& check) {
    // Under the threadsafe style the death test re-runs the test binary for this one test, so the
    // child reads the environment switches for the first time after the setenv calls below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&] {
        // The third argument 1 overwrites any value the parent environment already holds for the
        // variable.
        for (auto [name, value] : env) setenv(name, value, 1);
        const std::string problem = check();
        if (!problem.empty()) {
            std::fprintf(stdout, "%s\n", problem.c_str());
            // std::_Exit skips the flushing of stdio buffers, so without this flush the problem
            // text could be lost.
            std::fflush(stdout);
            std::_Exit(1);
        }
        // Leaving through _Exit also skips the destructors of the board and of static state in the
        // child.
        std::_Exit(0);
    };
    // The empty pattern matches any stderr output, so only the exit code decides whether the case
    // passes.
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// An empty result means a match, which in_child reads as success; otherwise both texts are
// returned for the failure message.
std::string expect_text(const std::string& got, const std::string& want) {
    return got == want ? "" : "got:\n" + got + "want:\n" + want;
}

// Text longer than 255 characters is cut short by snprintf, which still ends it with a terminator.
std::string format(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

} // namespace

TEST(VideoSwitches, TileSkipLeavesOutTheLayersOfItsBits) {
    // The bare and the 0x-prefixed spelling of 0x41 must leave out the same layers (bits 0 and 6)
    // as the composed model given that mask.
    for (const char* text : {"41", "0x41"}) {
        in_child({{"QZ_TILE_SKIP", text}}, [] {
            auto b = video_board();
            randomise(*b, 5);
            b->render_frame();
            const bitmap_rgb32 want = composed_model(*b, 0x41);
            return b->output.pixels == want.pixels ? "" : "picture differs";
        });
    }
}

TEST(VideoSwitches, BackdropLogPrintsOnTheFirstPictureAndOnChanges) {
    in_child({{"QZ_LOG_BACKDROP", "1"}}, [] {
        auto b = video_board();
        b->frame_count = 5;
        poke_a(*b, 0x5002, 0x1234);
        poke_a(*b, 0x5006, 0x0042);
        // This is the work-RAM long that the log prints after "cam".
        b->write32(0x5017f0, 0xa1b2c3d4);
        std::string want;
        const std::string got = stderr_of([&] {
            b->render_frame();
            // The hash is read right after the render, so it matches the state the line was
            // printed for.
            want +=
                format("frame 5 backdrop %08x scroll 1234 0042 cam a1b2c3d4\n", b->backdrop_hash());
            b->render_frame();          // unchanged: nothing
            poke_a(*b, 0x3000, 0x1111); // outside the hashed words: nothing
            b->render_frame();
            b->frame_count = 6;
            // Unlike the write at 0x3000, this word is hashed: the hash changes, so frame 6 prints
            // a second line.
            poke_a(*b, 0x2fff, 0x0001);
            b->render_frame();
            want +=
                format("frame 6 backdrop %08x scroll 1234 0042 cam a1b2c3d4\n", b->backdrop_hash());
        });
        return expect_text(got, want);
    });
}

TEST(VideoSwitches, WideLogPrintsEachChangeOfTheScene) {
    // An empty value still counts as the switch being set.
    in_child({{"QZ_LOG_WIDE", ""}}, [] {
        auto b = video_board();
        const std::string got = stderr_of([&] {
            b->write32(0x5017f0, 1);
            b->render_frame(); // no side columns: not looked at
            // Shape 1.6 gives side columns, so the scene is logged from frame 3. The repeated
            // render at frame 3 prints nothing because the scene has not changed.
            b->set_aspect(1.6f);
            b->frame_count = 3;
            b->render_frame();
            b->render_frame();
            // The wide-scene value switches the logged scene to wide at frame 4.
            b->write32(0x5017f0, 0x5020f0);
            b->frame_count = 4;
            b->render_frame();
        });
        return expect_text(got, "frame 3: 4:3\nframe 4: wide\n");
    });
}

TEST(VideoSwitches, ScrollLogPrintsTheScrollAndControlWordsEveryPicture) {
    in_child({{"QZ_LOG_SCROLL", "1"}}, [] {
        auto b = video_board();
        // Register i holds 0x1110*i+1, so register 2 gives 2221 and register 6 gives 6661. The
        // line shows registers 2 and 6 for tm2, 3 and 7 for tm3, and 4 and 6 as the control words.
        for (int i = 0; i < 8; ++i) poke_a(*b, 0x5000 + i, static_cast<uint16_t>(0x1110 * i + 1));
        b->frame_count = 9;
        const std::string got = stderr_of([&] {
            b->render_frame();
            b->render_frame();
        });
        const std::string line = "frame 9 tm2 h 2221 v 6661 tm3 h 3331 v 7771 ctrl 4441 6661\n";
        return expect_text(got, line + line);
    });
}

namespace {

// A list with one red square in the middle (drawn in pass 0), or drawn by
// command 65 (the second pass) when second is set.
std::unique_ptr<tavrin> square_board(bool second = false) {
    using namespace list_test;
    auto b = polygon_board();
    base_colour(*b, 1, 31, 0, 0);
    list_writer w{*b};
    standard_view(w);
    w.attributes(attr_base, {1});
    w.object_data(data_base, square(0, 0, 1, 8).words);
    // The last argument picks the drawing command: 1 draws in pass 0, 65 in the second pass.
    w.draw(attr_base, data_base, 0, second ? 65 : 1);
    w.end();
    return b;
}

} // namespace

TEST(VideoSwitches, NoPolysReadsNoListAndDrawsNoPass) {
    // Both the pass-0 square and the second-pass square must be left out.
    for (bool second : {false, true}) {
        in_child({{"QZ_NO_POLYS", ""}}, [second] {
            auto b = square_board(second);
            b->render_frame();
            if (b->quads_drawn != 0) return std::string("quads drawn");
            if (b->list_rendered) return std::string("list read");
            // 248,192 is the middle of the 496x384 output, inside the square.
            if (list_test::pixel(b->output, 248, 192) != 0) return std::string("square drawn");
            return std::string();
        });
    }
}

TEST(VideoSwitches, PickPrintsEachQuadThatChangesThePixelOnItsFrameOnly) {
    // The switch names pixel 248,192 and frame 300, so the render at frame 299 must print nothing.
    in_child({{"QZ_PICK", "248,192,300"}}, [] {
        auto b = square_board();
        const std::string got = stderr_of([&] {
            b->frame_count = 299;
            b->render_frame();
            b->frame_count = 300;
            b->render_frame();
        });
        return expect_text(got, "pick: quad 0/1 obj 800000 col ff0000 z 8.00: (217,161 z8.00) "
                                "(279,161 z8.00) (279,223 z8.00) (217,223 z8.00)\n");
    });
}

TEST(VideoSwitches, ViewportLogPrintsEachViewportOnce) {
    in_child({{"QZ_LOG_VIEWPORT", "1"}}, [] {
        auto b = square_board();
        const std::string got = stderr_of([&] {
            b->render_frame();
            // The viewport is unchanged, so the second render adds no line.
            b->render_frame();
        });
        return expect_text(got, "viewport c=(248,192) x=0..495 y=0..383\n");
    });
}

TEST(VideoSwitches, NoShadowDepthLetsShadowsFallEverywhere) {
    for (bool off : {true, false}) {
        // Even the case without the switch runs in a child, so each process reads the switch once
        // with a known setting.
        auto check = [off] {
            auto b = list_test::polygon_board(2);
            b->view.clip_right = b->output.width - 1;
            b->view.clip_bottom = b->output.height - 1;
            tavrin::point_t* p = b->point_pool.data();
            const float xy[8][2] = {{10, 10}, {20, 10}, {20, 20}, {10, 20},
                                    {5, 12},  {40, 12}, {40, 18}, {5, 18}};
            for (int k = 0; k < 8; ++k)
                p[k] = tavrin::point_t{0,        0,       1, 0, 0, int(xy[k][0]), int(xy[k][1]),
                                       xy[k][0], xy[k][1]};
            b->add_quad(tavrin::quad_slot{{p, p + 1, p + 2, p + 3}, 2, 0x00ff00, 0x100000});
            b->add_quad(tavrin::quad_slot{{p + 4, p + 5, p + 6, p + 7}, 1, 0x1000000, 0x080000});
            b->sort_quads();
            b->render_quads(b->output, rectangle{0, b->output.width - 1, 0, b->output.height - 1});
            // Where the second quad overlaps the first at 15,15: with the switch the green is
            // halved from 0xff to 0x7f and the 0x1000000 bit is kept; without it the pixel stays
            // plain green.
            const uint32_t want = off ? 0x1007f00u : 0x00ff00u;
            return list_test::pixel(b->output, 15, 15) == want ? std::string() : "shadow rule";
        };
        if (off)
            in_child({{"QZ_NO_SHADOW_DEPTH", ""}}, check);
        else
            in_child({}, check);
    }
}
