// The menu over the running host, headless and in process: opened with Escape, the render
// scale and the volume changed, closed; settings.ini holds the new values and a second start
// takes them up.
#include <SDL3/SDL.h>

#include "host/assets.h"
#include "host/host_app.h"
#include "host_fixture.h"
#include "menu_fixture.h"

namespace {

using namespace host_test;

class menu_end_to_end : public host_board_test {
protected:
    menu_end_to_end() : host_board_test("menu") {}
    working_in work{dir.path};

    void SetUp() override {
        if (!fonts_present()) GTEST_SKIP() << "fonts not set up (scripts/setup.sh)";
        // The host finds the menu's assets in the working folder.
        fs::create_directory_symlink(assets_folder(), dir.path / "assets");
    }

    static void push_keys(std::initializer_list<SDL_Scancode> keys) {
        for (SDL_Scancode k : keys) {
            SDL_Event e = menu_events::key(k);
            SDL_PushEvent(&e);
        }
    }
};

TEST_F(menu_end_to_end, changes_made_in_the_menu_are_stored_and_read_back) {
    settings.scale = 2;
    settings.volume = 100;
    {
        board = counting_board();
        host_app host(*board, settings, dir.path.string(), true);
        host.prepare_board();
        headless_hints();
        ASSERT_TRUE(host.open_host());
        // Escape opens the menu; Display: scale +1; Sound: volume -10; Escape twice closes it.
        push_keys({SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN, SDL_SCANCODE_RIGHT,
                   SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN, SDL_SCANCODE_LEFT,
                   SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE});
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
        host.run();
        EXPECT_EQ(settings.scale, 3);
        EXPECT_EQ(board->render_scale, 3);
        EXPECT_EQ(settings.volume, 90);
        host.shut_down();
    }
    const std::string ini = read_text(dir.path / "settings.ini");
    EXPECT_NE(ini.find("\nscale = 3\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nvolume = 90\n"), std::string::npos) << ini;

    host_settings again;
    load_settings(again, (dir.path / "settings.ini").string());
    EXPECT_EQ(again.scale, 3);
    EXPECT_EQ(again.volume, 90);
    board = counting_board();
    host_app second(*board, again, dir.path.string(), true);
    second.prepare_board();
    EXPECT_EQ(board->render_scale, 3);
}

// "Frame timings" in the menu switches the timing title the host shows, as F9 does.
TEST_F(menu_end_to_end, frame_timings_from_the_menu_switch_the_timing_title) {
    board = counting_board();
    host_app host(*board, settings, dir.path.string(), true);
    host.prepare_board();
    headless_hints();
    ASSERT_TRUE(host.open_host());
    ASSERT_FALSE(host.stats.shown);
    // Escape opens the menu; Display: five rows down to "Frame timings", on; Escape twice.
    push_keys({SDL_SCANCODE_ESCAPE, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN, SDL_SCANCODE_DOWN,
               SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN,
               SDL_SCANCODE_RIGHT, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE});
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
    host.run();
    EXPECT_TRUE(settings.frame_timings);
    EXPECT_TRUE(host.stats.shown);
    host.shut_down();
}

// The real program: Escape fed on pass 30 opens the menu, which the window picture of pass
// 40 shows over the game; the two runs differ only in that key.
TEST_F(menu_end_to_end, the_program_shows_the_menu_after_escape) {
    std::vector<uint32_t> shots[2];
    int w = 0, h = 0;
    for (int run = 0; run < 2; run++) {
        const fs::path cwd = dir.path / ("run" + std::to_string(run));
        write_region_files(cwd / "build" / "qz");
        fs::create_directory_symlink(assets_folder(), cwd / "assets");
        run_result r = run_gralbex(cwd, {},
                                   {{"QZ_HIDDEN", "1"},
                                    {"QZ_QUIT_AFTER", "40"},
                                    {"QZ_MENU_KEYS", run ? "esc,down" : "f,down"}});
        ASSERT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_EQ(r.errors.find("menu: couldn't load"), std::string::npos) << r.errors;
        ASSERT_TRUE(decode_picture((cwd / "build/host_window.png").string(), shots[run], w, h));
    }
    ASSERT_EQ(shots[0].size(), shots[1].size());
    // Around the middle of the window the menu's panel covers the picture.
    size_t differ = 0;
    for (int y = h / 4; y < h * 3 / 4; y++)
        for (int x = w / 3; x < w * 2 / 3; x++)
            differ += shots[0][size_t(y) * size_t(w) + size_t(x)] !=
                      shots[1][size_t(y) * size_t(w) + size_t(x)];
    EXPECT_GT(differ, size_t(w / 3) * size_t(h / 2) / 2);
    EXPECT_FALSE(fs::exists(dir.path / "run1/build/qz/settings.ini"))
        << "nothing is saved with QZ_QUIT_AFTER";
}

} // namespace
