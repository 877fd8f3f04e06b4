// The video's environment switches, which are read once per process: each
// case runs in a child process of its own with the variables set.
#include "../stderr_capture.h"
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
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [&] {
        for (auto [name, value] : env) setenv(name, value, 1);
        const std::string problem = check();
        if (!problem.empty()) {
            std::fprintf(stdout, "%s\n", problem.c_str());
            std::fflush(stdout);
            std::_Exit(1);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

std::string expect_text(const std::string& got, const std::string& want) {
    return got == want ? "" : "got:\n" + got + "want:\n" + want;
}

std::string format(const char* fmt, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

} // namespace

TEST(VideoSwitches, TileSkipLeavesOutTheLayersOfItsBits) {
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
        b->write32(0x5017f0, 0xa1b2c3d4);
        std::string want;
        const std::string got = stderr_of([&] {
            b->render_frame();
            want +=
                format("frame 5 backdrop %08x scroll 1234 0042 cam a1b2c3d4\n", b->backdrop_hash());
            b->render_frame();          // unchanged: nothing
            poke_a(*b, 0x3000, 0x1111); // outside the hashed words: nothing
            b->render_frame();
            b->frame_count = 6;
            poke_a(*b, 0x2fff, 0x0001);
            b->render_frame();
            want +=
                format("frame 6 backdrop %08x scroll 1234 0042 cam a1b2c3d4\n", b->backdrop_hash());
        });
        return expect_text(got, want);
    });
}

TEST(VideoSwitches, WideLogPrintsEachChangeOfTheScene) {
    in_child({{"QZ_LOG_WIDE", ""}}, [] {
        auto b = video_board();
        const std::string got = stderr_of([&] {
            b->write32(0x5017f0, 1);
            b->render_frame(); // no side columns: not looked at
            b->set_aspect(1.6f);
            b->frame_count = 3;
            b->render_frame();
            b->render_frame();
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
