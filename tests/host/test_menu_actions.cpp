// Every menu action and the host paths around the menu, through the real host in process
// (headless): each row of the table opens the menu with Escape on one pass, walks it with
// keys on the next, and checks what the action did to the board, the window, the audio
// stream or the pads. Then the menu closing on a later pass than it opened, F11, the pads'
// View combinations and gamepads coming and going, with virtual gamepads.
#include <SDL3/SDL.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../core/board/video/video_scene.h"
#include "core/sound/tavaudio.h"
#include "host/frame_pacing.h"
#include "host/host_app.h"
#include "host_fixture.h"
#include "menu_fixture.h"

namespace {

using namespace host_test;

// R0 of the program starts again from 0 only when the game is reset.
constexpr uint32_t never_counted = 0x40000000;

// The tile scene (a lit picture without polygons), then the counting loop: R0 counts the
// loop's passes from 0 into the backup RAM.
std::vector<uint8_t> lit_counting_program() {
    return video_scene::scene_program([](assembler& p, const video_scene::put_words_t&) {
        p.op2(op::MOVW, imm(0, 32), reg(0));
        const int loop = p.bound_label();
        p.op2(op::MOVEAW, disp(0, 1), reg(0)); // R0 += 1
        p.op2(op::MOVW, reg(0), direct(counter_address));
        p.bcc8(cc::R, loop);
    });
}

// The host in process over a board running lit_counting_program in a temporary folder, the
// working folder, with the menu's assets and QZ_HIDDEN set.
struct menu_run {
    temp_folder dir{"actions"};
    working_in work{dir.path};
    host_settings settings;
    std::unique_ptr<tavrin> board;
    std::unique_ptr<host_app> host;
    std::vector<SDL_JoystickID> attached;
    SDL_JoystickID given_pad = 0; // the pad a row gave player 1

    menu_run() {
        fs::create_directory_symlink(assets_folder(), dir.path / "assets");
        settings.scale = 2;
    }
    ~menu_run() {
        for (SDL_JoystickID id : attached) SDL_DetachVirtualJoystick(id);
        if (host) host->shut_down();
    }
    menu_run(const menu_run&) = delete;
    menu_run& operator=(const menu_run&) = delete;

    // Start-up as main does it; QZ_HIDDEN is unset first when the window is to be shown.
    void start(bool hidden = true) {
        if (!hidden) unsetenv("QZ_HIDDEN");
        board = std::make_unique<tavrin>(board_test::small_regions(lit_counting_program()));
        board->create_sound_board();
        host = std::make_unique<host_app>(*board, settings, dir.path.string(), true);
        host->prepare_board();
        headless_hints();
        // The pads' buttons count as for a focused window (a hidden one never has focus).
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_TRUE(host->open_host());
    }

    // One pass of the frame loop, with these key presses queued before it: the window's
    // close request queued behind them ends the loop after that pass.
    void pass(const std::vector<SDL_Scancode>& keys = {}) {
        for (SDL_Scancode k : keys) {
            SDL_Event e = menu_events::key(k);
            SDL_PushEvent(&e);
        }
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
        host->run();
        host->running = true;
    }

    // Passes until done() holds, at most max_passes; whether it came to hold.
    bool passes_until(const std::function<bool()>& done, int max_passes = 400) {
        for (int i = 0; i < max_passes && !done(); i++) pass();
        return done();
    }

    // Passes until the game has run n more frames (none run while the menu is open).
    bool frames_run(uint64_t n) {
        const uint64_t until = board->frame_count + n;
        return passes_until([&] { return board->frame_count >= until; });
    }

    // A virtual gamepad; SDL announces it as added.
    SDL_JoystickID attach_pad(Uint16 product) {
        const std::string name = "gralbex test pad " + std::to_string(product);
        const SDL_JoystickID id = attach_virtual_pad(name.c_str(), product);
        EXPECT_NE(id, 0u) << SDL_GetError();
        attached.push_back(id);
        return id;
    }

    void detach_pad(SDL_JoystickID id) {
        SDL_DetachVirtualJoystick(id);
        std::erase(attached, id);
    }

    // Presses or releases a button of player 1's pad (the event follows at the next pass).
    void press(SDL_GamepadButton b, bool down) {
        ASSERT_NE(host->pads[0], nullptr);
        SDL_SetJoystickVirtualButton(SDL_GetGamepadJoystick(host->pads[0]), b, down);
    }

    SDL_JoystickID pad_id(int player) const {
        return host->pads[player] ? SDL_GetGamepadID(host->pads[player]) : 0;
    }

    std::string title() const { return SDL_GetWindowTitle(host->window); }
};

class menu_actions : public testing::Test {
protected:
    void SetUp() override {
        if (!fonts_present()) GTEST_SKIP() << "fonts not set up (scripts/setup.sh)";
        run = std::make_unique<menu_run>();
    }
    void TearDown() override { run.reset(); }

    std::unique_ptr<menu_run> run;
};

// ---------------------------------------------------------------- the menu's rows

constexpr SDL_Scancode down = SDL_SCANCODE_DOWN, left = SDL_SCANCODE_LEFT,
                       right = SDL_SCANCODE_RIGHT, enter = SDL_SCANCODE_RETURN;

struct menu_action {
    const char* name;
    std::vector<SDL_Scancode> keys; // from the root page, on the pass after Escape
    std::function<void(menu_run&)> check;
    std::function<void(host_settings&)> config = {}; // settings before start-up
    std::function<void(menu_run&)> before = {};      // after start-up, before Escape
    bool hidden = true;                              // QZ_HIDDEN set
    bool closes_menu = false;
};

void PrintTo(const menu_action& a, std::ostream* os) { *os << a.name; }

// Picture shape "4:3" from "Fit the window", while the menu holds the game stopped.
void check_picture_shape(menu_run& r) {
    tavrin& b = *r.board;
    EXPECT_EQ(r.host->current_picture_shape, 1);
    EXPECT_FLOAT_EQ(b.aspect, 4.0f / 3.0f) << "the board's aspect";
    EXPECT_EQ(b.output.width, 2 * 496);
    float w = 0, h = 0;
    ASSERT_NE(r.host->texture, nullptr);
    SDL_GetTextureSize(r.host->texture, &w, &h);
    EXPECT_EQ(int(w), b.output.width) << "the output texture follows the picture";
    EXPECT_EQ(int(h), b.output.height);
    EXPECT_EQ(r.title(), "Gralbex  2x  4:3");
    int lw = 0, lh = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    SDL_GetRenderLogicalPresentation(r.host->renderer, &lw, &lh, &mode);
    EXPECT_EQ(lw, 512) << "the presentation takes the new shape";
    EXPECT_TRUE(picture_lit(b.output)) << "the resized picture is drawn again while stopped";
    EXPECT_FALSE(r.host->hold.holding) << "the picture hold is cleared";
}

void check_background_filter(menu_run& r) {
    EXPECT_TRUE(r.settings.background_filter);
    EXPECT_EQ(r.board->background_filter, 1);
    EXPECT_TRUE(picture_lit(r.board->output)) << "the picture is drawn again while stopped";
}

void check_volumes(menu_run& r, float music, float effects) {
    ASSERT_NE(r.board->audio, nullptr);
    EXPECT_FLOAT_EQ(r.board->audio->music_gain, music);
    EXPECT_FLOAT_EQ(r.board->audio->effects_gain, effects);
}

void check_stream_gain(menu_run& r, float gain) {
    ASSERT_NE(r.host->stream, nullptr);
    EXPECT_EQ(r.settings.volume, 90);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(r.host->stream), gain);
}

// Player 1 with a pad, player 2 without.
void give_player_1_a_pad(menu_run& r) {
    const SDL_JoystickID id = r.attach_pad(1);
    r.pass();
    ASSERT_EQ(r.pad_id(0), id);
    ASSERT_EQ(r.pad_id(1), 0u);
    r.given_pad = id;
}

// Player 1 chose no pad, and the pads were assigned again: player 2 has it.
void check_pad_moved_to_player_2(menu_run& r) {
    EXPECT_EQ(r.settings.players[0].pad_choice, "none");
    EXPECT_EQ(r.pad_id(0), 0u);
    EXPECT_EQ(r.pad_id(1), r.given_pad);
}

const menu_action menu_actions_table[] = {
    {.name = "picture_shape",
     .keys = {down, enter, down, down, right},
     .check = check_picture_shape,
     // The hold from the start-up reset may have ended in the frames run so far.
     .before = [](menu_run& r) { r.host->hold.start(); }},
    {.name = "background_filter",
     .keys = {down, enter, down, down, down, right},
     .check = check_background_filter,
     // Black until drawn again: the open menu stops the frames that would draw it.
     .before = [](menu_run& r) { std::ranges::fill(r.board->output.pixels, 0u); }},
    {.name = "frame_timings_off",
     .keys = {down, enter, down, down, down, down, down, right},
     .check =
         [](menu_run& r) {
             EXPECT_FALSE(r.host->stats.shown);
             EXPECT_EQ(r.title(), "Gralbex  2x  auto") << "the plain title comes back";
         },
     .config = [](host_settings& s) { s.frame_timings = true; },
     .before = [](menu_run& r) { SDL_SetWindowTitle(r.host->window, "timings"); }},
    {.name = "music_volume",
     .keys = {down, down, enter, down, left},
     .check = [](menu_run& r) { check_volumes(r, 0.9f, 1.0f); }},
    {.name = "effects_volume",
     .keys = {down, down, enter, down, down, left},
     .check = [](menu_run& r) { check_volumes(r, 1.0f, 0.9f); }},
    {.name = "volume",
     .keys = {down, down, enter, left},
     .check = [](menu_run& r) { check_stream_gain(r, 0.9f); },
     .hidden = false},
    // A hidden run stays silent whatever the volume.
    {.name = "volume_hidden",
     .keys = {down, down, enter, left},
     .check = [](menu_run& r) { check_stream_gain(r, 0.0f); }},
    {.name = "reset_game",
     .keys = {down, down, down, enter, down, enter},
     .check =
         [](menu_run& r) {
             EXPECT_LT(r.board->v60.m_regs[0], never_counted) << "the program started again";
         },
     .before = [](menu_run& r) { r.board->v60.m_regs[0] = never_counted; },
     .closes_menu = true},
    {.name = "swap_pads",
     .keys = {down, down, down, down, enter, down, down, enter},
     .check = check_pad_moved_to_player_2,
     .before = give_player_1_a_pad},
    // Player 1's Pad row: "auto", then the pad's GUID, then "none".
    {.name = "player_pad_none",
     .keys = {down, down, down, down, enter, enter, right, right},
     .check = check_pad_moved_to_player_2,
     .before = give_player_1_a_pad},
};

class menu_action_rows : public menu_actions, public testing::WithParamInterface<menu_action> {};

TEST_P(menu_action_rows, the_action_reaches_the_host) {
    const menu_action& a = GetParam();
    if (a.config) a.config(run->settings);
    run->start(a.hidden);
    ASSERT_TRUE(run->frames_run(2));
    if (a.before) a.before(*run);
    ASSERT_FALSE(HasFatalFailure());
    run->pass({SDL_SCANCODE_ESCAPE});
    const uint64_t frames = run->board->frame_count;
    run->pass(a.keys);
    a.check(*run);
    if (a.closes_menu)
        EXPECT_TRUE(run->frames_run(1)) << "the menu closed";
    else
        EXPECT_EQ(run->board->frame_count, frames) << "the menu is still open";
}

INSTANTIATE_TEST_SUITE_P(rows, menu_action_rows, testing::ValuesIn(menu_actions_table),
                         [](const testing::TestParamInfo<menu_action>& i) {
                             return std::string(i.param.name);
                         });

// ---------------------------------------------------------------- host paths

// The sound pauses while the menu is open; closing it on a later pass than it opened writes
// settings.ini there and then.
TEST_F(menu_actions, closing_the_menu_writes_the_changed_settings) {
    run->start();
    const fs::path ini = run->dir.path / "settings.ini";
    SDL_AudioStream* stream = run->host->stream;
    ASSERT_NE(stream, nullptr);
    run->pass({SDL_SCANCODE_ESCAPE});
    EXPECT_TRUE(SDL_AudioStreamDevicePaused(stream)) << "the sound stops with the menu";
    run->pass({down, down, enter, left}); // Sound: volume 90
    EXPECT_FALSE(fs::exists(ini)) << "nothing is written while the menu is open";
    EXPECT_TRUE(run->host->settings_dirty);
    run->pass({SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE});
    EXPECT_FALSE(SDL_AudioStreamDevicePaused(stream));
    ASSERT_TRUE(fs::exists(ini)) << "written when the menu closed";
    EXPECT_NE(read_text(ini).find("\nvolume = 90\n"), std::string::npos) << read_text(ini);
    EXPECT_FALSE(run->host->settings_dirty);
}

// The pad's View closes the menu and is still held when it does: releasing it afterwards is
// no View pressed alone, so the menu stays closed and the game runs on.
TEST_F(menu_actions, a_view_still_held_when_the_menu_closes_does_nothing) {
    run->start();
    run->attach_pad(2);
    run->pass();
    run->pass({SDL_SCANCODE_ESCAPE});
    run->press(SDL_GAMEPAD_BUTTON_BACK, true);
    ASSERT_TRUE(run->frames_run(2)) << "View closed the menu";
    run->press(SDL_GAMEPAD_BUTTON_BACK, false);
    EXPECT_TRUE(run->frames_run(10)) << "the menu opened again";
}

TEST_F(menu_actions, f11_switches_the_window_to_fullscreen_and_back) {
    run->start();
    for (bool on : {true, false}) {
        run->pass({SDL_SCANCODE_F11});
        EXPECT_EQ((SDL_GetWindowFlags(run->host->window) & SDL_WINDOW_FULLSCREEN) != 0, on);
        EXPECT_EQ(run->settings.fullscreen, on);
        EXPECT_TRUE(run->host->settings_dirty);
    }
}

// View + LB steps the render scale 1..4, View + RB the picture shape.
TEST_F(menu_actions, the_pads_view_combinations) {
    struct combination {
        SDL_GamepadButton with;
        std::function<bool(menu_run&)> done;
    };
    const combination cases[] = {
        {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER,
         [](menu_run& r) { return r.settings.scale == 3 && r.board->render_scale == 3; }},
        {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER,
         [](menu_run& r) {
             return r.host->current_picture_shape == 1 && r.board->aspect == 4.0f / 3.0f;
         }},
    };
    run->start();
    run->attach_pad(3);
    run->pass();
    for (const combination& c : cases) {
        SCOPED_TRACE(c.with);
        run->press(SDL_GAMEPAD_BUTTON_BACK, true);
        run->press(c.with, true);
        EXPECT_TRUE(run->passes_until([&] { return c.done(*run); }));
        EXPECT_TRUE(run->host->settings_dirty);
        run->press(c.with, false);
        run->press(SDL_GAMEPAD_BUTTON_BACK, false);
        ASSERT_TRUE(run->frames_run(2));
    }
    EXPECT_EQ(run->settings.scale, 3) << "each combination acted once";
    EXPECT_EQ(run->host->current_picture_shape, 1);
}

// A gamepad added or removed assigns the pads again.
TEST_F(menu_actions, gamepads_added_and_removed_are_assigned_again) {
    run->start();
    const SDL_JoystickID first = run->attach_pad(4);
    run->pass();
    EXPECT_EQ(run->pad_id(0), first);
    const SDL_JoystickID second = run->attach_pad(5);
    run->pass();
    EXPECT_EQ(run->pad_id(1), second);
    run->detach_pad(first);
    run->pass();
    EXPECT_EQ(run->pad_id(0), second) << "player 1 takes the pad left";
    EXPECT_EQ(run->pad_id(1), 0u);
}

} // namespace
