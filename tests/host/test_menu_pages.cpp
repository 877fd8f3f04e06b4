// The menu's pages over a stand-in host: rows, labels, help texts and values; every step and
// activation changes exactly its state and marks the settings changed.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "menu_host_fake.h"

namespace {

using namespace menu_events;

using menu_pages = menu_host;

// One expected row: its label, the text its value function must show (nullptr when the row must
// have no value function at all) and whether it must have a step function.
struct row_want {
    const char* label;
    const char* value; // nullptr: no value
    bool step;
};

// Compares the page's rows in order with the wanted ones. The count is checked with ASSERT first,
// so a short page stops here before p.items[i++] could run past its end. Every row must also have
// a help text and be enabled, and the page must carry no note.
void expect_rows(const menu_page& p, std::initializer_list<row_want> rows) {
    ASSERT_EQ(p.items.size(), rows.size()) << p.title;
    size_t i = 0;
    for (const row_want& r : rows) {
        const menu_item& it = p.items[i++];
        EXPECT_EQ(it.label, r.label);
        EXPECT_FALSE(it.help.empty()) << r.label;
        EXPECT_FALSE(it.disabled) << r.label;
        if (r.value)
            EXPECT_EQ(it.value_text ? it.value_text() : "<none>", r.value) << r.label;
        else
            EXPECT_FALSE(it.value_text) << r.label;
        EXPECT_EQ(bool(it.step), r.step) << r.label;
    }
    // Only the root page has an empty title. Every titled page is a sub-page and must end in the
    // fixed Back row.
    if (!p.title.empty()) {
        EXPECT_EQ(p.items.back().label, "Back");
        EXPECT_EQ(p.items.back().help, "Back to the previous page.");
    }
    EXPECT_TRUE(p.note.empty());
}

// The host state is set before the pages are built, because the shown values are read from it.
// Scale 3 shows "3x", and a board factor of 6 over scale 3 shows antialiasing "2x". Picture shape
// 3 shows "16:9", and the effects volume keeps the fixture's value, which shows "100%".
TEST_F(menu_pages, every_page_has_its_rows_and_values) {
    host.settings.scale = 3;
    host.board_render_scale = 6;
    host.settings.background_filter = true;
    host.settings.volume = 70;
    host.settings.music_volume = 5;
    host.settings.arcade_mode = true;
    host.current_picture_shape = 3;
    const menu_page root = build_main_page(*ctx);
    EXPECT_EQ(root.title, "");
    expect_rows(root, {{"Resume", nullptr, false},
                       {"Display", nullptr, false},
                       {"Sound", nullptr, false},
                       {"Game", nullptr, false},
                       {"Controls", nullptr, false},
                       {"Quit", nullptr, false}});
    // Index 5 is the Quit row, the sixth in the list above.
    EXPECT_EQ(root.items[5].help, "Saves the rankings and settings and closes the game.");
    const menu_page display = build_display_page(*ctx);
    EXPECT_EQ(display.title, "Display");
    expect_rows(display, {{"Render scale", "3x", true},
                          {"Antialiasing", "2x", true},
                          {"Picture shape", "16:9", true},
                          {"Background filter", "Smooth", true},
                          {"Fullscreen", "Off", true},
                          {"Frame timings", "Off", true},
                          {"Back", nullptr, false}});
    EXPECT_EQ(display.items[4].help, "Fill the whole screen, or play in a window (F11).");
    const menu_page sound = build_sound_page(*ctx);
    EXPECT_EQ(sound.title, "Sound");
    expect_rows(sound, {{"Volume", "70%", true},
                        {"Music", "5%", true},
                        {"Effects and voices", "100%", true},
                        {"Back", nullptr, false}});
    const menu_page game = build_game_page(*ctx);
    EXPECT_EQ(game.title, "Game");
    expect_rows(
        game,
        {{"Play style", "Arcade", true}, {"Reset game", nullptr, false}, {"Back", nullptr, false}});
    const menu_page controls = build_controls_page(*ctx);
    EXPECT_EQ(controls.title, "Controls");
    // No pad is connected in the test, so both players show the same any-pad text. These rows open
    // pages, so they have no step.
    expect_rows(controls, {{"Player 1", "Any pad (none connected)", false},
                           {"Player 2", "Any pad (none connected)", false},
                           {"Swap pads", nullptr, false},
                           {"Back", nullptr, false}});
    // Player indices start at 0, so index 1 builds the page titled "Player 2".
    const menu_page player = build_player_page(*ctx, 1);
    EXPECT_EQ(player.title, "Player 2");
    expect_rows(player, {{"Pad", "Any pad (none connected)", true},
                         {"Keyboard", nullptr, false},
                         {"Pad buttons", nullptr, false},
                         {"Reset to defaults", nullptr, false},
                         {"Back", nullptr, false}});
    const menu_page keys = build_keyboard_page(*ctx, 0);
    EXPECT_EQ(keys.title, "Player 1 keyboard");
    expect_rows(keys, {{"Up", "Up", false},
                       {"Down", "Down", false},
                       {"Left", "Left", false},
                       {"Right", "Right", false},
                       {"Guard", "Z", false},
                       {"Punch", "X", false},
                       {"Kick", "C", false},
                       {"Guard + Punch", "-", false},
                       {"Punch + Kick", "-", false},
                       {"Guard + Kick", "-", false},
                       {"All three", "-", false},
                       {"Start", "1", false},
                       {"Back", nullptr, false}});
    const menu_page buttons = build_pad_buttons_page(*ctx, 1);
    EXPECT_EQ(buttons.title, "Player 2 pad buttons");
    expect_rows(buttons, {{"Guard", "X", false},
                          {"Punch", "A", false},
                          {"Kick", "B", false},
                          {"Guard + Punch", "Y", false},
                          {"Punch + Kick", "RB", false},
                          {"Guard + Kick", "LB", false},
                          {"All three", "RT", false},
                          {"Start", "Start", false},
                          {"Back", nullptr, false}});
}

// Each root row must open its page, put that title in the crumb, and return to a single page on
// Back with the selection back on the row that opened it.
TEST_F(menu_pages, root_rows_open_pages_resume_and_quit) {
    struct {
        const char* row;
        const char* title;
    } opens[] = {
        {"Display", "Display"}, {"Sound", "Sound"}, {"Game", "Game"}, {"Controls", "Controls"}};
    for (const auto& o : opens) {
        go({o.row});
        EXPECT_EQ(menu->pages.back().title, o.title);
        EXPECT_EQ(text_of("crumb"), o.title);
        activate_row("Back");
        EXPECT_EQ(menu->pages.size(), 1u);
        EXPECT_EQ(menu->selected, row_of(o.row));
    }
    go({"Controls", "Player 2", "Keyboard"});
    // Nested pages join their titles in the crumb with two spaces on each side of the slash.
    EXPECT_EQ(text_of("crumb"), "Controls  /  Player 2  /  Player 2 keyboard");
    go({"Quit"});
    EXPECT_FALSE(host.running);
    EXPECT_TRUE(menu->active) << "Quit leaves the menu drawn for the rest of the pass";
    go({"Resume"});
    EXPECT_FALSE(menu->active);
    EXPECT_FALSE(host.settings_dirty) << "opening pages, Back, Resume and Quit change no setting";
}

// Each case shows how the board factor follows the two settings. Scale 6 with aa 3 gives board 12,
// and the shown antialiasing is 12 / 6 = "2x" while the stored aa stays 3. Scale 3 stepped to 4
// with aa 3 gives board 12 and "3x". An aa of 1 shows "Off". Stepping at a bound still applies
// once: scale 6 stepped up stays 6 and still records apply_render_scale 6.
TEST_F(menu_pages, render_scale_and_antialiasing_follow_the_board_factor) {
    struct {
        int scale, aa;
        const char* row;
        int d;
        int want_scale, want_aa, board;
        const char* scale_text;
        const char* aa_text;
    } cases[] = {
        {6, 3, "Render scale", +1, 6, 3, 12, "6x", "2x"},
        {6, 3, "Render scale", -1, 5, 3, 10, "5x", "2x"},
        {3, 3, "Render scale", +1, 4, 3, 12, "4x", "3x"},
        {1, 1, "Render scale", -1, 1, 1, 1, "1x", "Off"},
        {1, 1, "Antialiasing", +1, 1, 2, 2, "1x", "2x"},
        {1, 1, "Antialiasing", -1, 1, 1, 1, "1x", "Off"},
        {2, 3, "Antialiasing", +1, 2, 3, 6, "2x", "3x"},
    };
    for (const auto& c : cases) {
        host.settings.scale = c.scale;
        host.settings.antialiasing = c.aa;
        // The board factor is brought in line with the case's settings first. The dirty flag and
        // the recorded calls are then cleared, so only the step's own effects are checked.
        host.apply_render_scale(c.scale);
        host.settings_dirty = false;
        host.calls.clear();
        go({"Display"});
        step_row(c.row, c.d);
        EXPECT_EQ(host.settings.scale, c.want_scale) << c.row << c.scale << c.d;
        EXPECT_EQ(host.settings.antialiasing, c.want_aa);
        EXPECT_EQ(host.board_render_scale, c.board);
        EXPECT_EQ(shown_value("Render scale"), c.scale_text);
        EXPECT_EQ(shown_value("Antialiasing"), c.aa_text);
        EXPECT_TRUE(host.settings_dirty);
        EXPECT_EQ(host.calls,
                  (std::vector<std::string>{"apply_render_scale " + std::to_string(c.want_scale)}));
    }
}

// The five shapes wrap at both ends: 0 stepped down gives 4 ("21:9"), and 4 stepped up gives 0
// ("Fit the window"). The board's aspect must match picture_shape_aspect for the new shape at the
// fixture's window size.
TEST_F(menu_pages, picture_shape_wraps_and_sets_the_aspect) {
    struct {
        int from, d, to;
        const char* text;
    } cases[] = {
        {0, -1, 4, "21:9"}, {4, +1, 0, "Fit the window"}, {1, +1, 2, "16:10"}, {2, -1, 1, "4:3"}};
    for (const auto& c : cases) {
        host.current_picture_shape = c.from;
        host.settings.picture_shape = c.from;
        host.calls.clear();
        go({"Display"});
        step_row("Picture shape", c.d);
        EXPECT_EQ(host.current_picture_shape, c.to);
        EXPECT_EQ(host.settings.picture_shape, c.to);
        EXPECT_EQ(shown_value("Picture shape"), c.text);
        EXPECT_TRUE(host.settings_dirty);
        EXPECT_FLOAT_EQ(host.board_aspect, picture_shape_aspect(c.to, width, height));
    }
    // The steps, in order; an aspect equal to the board's is not set again.
    host.current_picture_shape = 4;
    // The board starts at 4:3. The steps 4→3→2→3 give 16:9, 16:10 and 16:9, and none of these
    // equals 4:3. So each step records all five calls, in this order.
    host.board_aspect = 1.3333334f;
    host.calls.clear();
    step_picture_shape(*ctx, -1);
    step_picture_shape(*ctx, -1);
    step_picture_shape(*ctx, +1);
    const std::vector<std::string> with_aspect{"clear_smoothing_hold", "set_aspect",
                                               "recreate_output_texture", "refresh_title",
                                               "redraw_if_stopped"};
    std::vector<std::string> want;
    for (int i = 0; i < 3; i++) want.insert(want.end(), with_aspect.begin(), with_aspect.end());
    EXPECT_EQ(host.calls, want);
    host.calls.clear();
    host.current_picture_shape = 0;
    host.board_aspect = 1.3333334f;
    step_picture_shape(*ctx, +1); // to 4:3, which the board has
    // Going from shape 0 to shape 1 lands on 4:3, which the board already has, so set_aspect is
    // skipped while the other calls are still expected.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "set_aspect"), 0);
}

// Shape 0 uses the window size. 1920x1200 gives 1.6, but a 4000x1000 window gives 3.5555556 rather
// than 4, and a square one gives 4:3 rather than 1, so the window ratio is held within a range. A
// zero height gives 16:9. Shapes 1 to 4 ignore the size.
TEST(menu_shapes, aspect_of_each_shape) {
    struct {
        int shape, w, h;
        float want;
    } cases[] = {
        {0, 1920, 1200, 1.6f},    {0, 4000, 1000, 3.5555556f}, {0, 1000, 1000, 1.3333334f},
        {0, 1920, 0, 1.7777778f}, {1, 0, 0, 1.3333334f},       {2, 0, 0, 1.6f},
        {3, 0, 0, 1.7777778f},    {4, 0, 0, 2.3703704f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(picture_shape_aspect(c.shape, c.w, c.h), c.want)
            << c.shape << " " << c.w << "x" << c.h;
}

TEST_F(menu_pages, toggles_change_their_state_only) {
    go({"Display"});
    host.calls.clear();
    // The filter row is expected to set both the setting and the host's filter, then redraw a
    // stopped picture; Enter on the same row then flips it off.
    step_row("Background filter", +1);
    EXPECT_TRUE(host.settings.background_filter);
    EXPECT_EQ(host.background_filter, 1);
    EXPECT_EQ(shown_value("Background filter"), "Smooth");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"set_background_filter", "redraw_if_stopped"}));
    activate_row("Background filter"); // Enter on a stepper steps it
    EXPECT_FALSE(host.settings.background_filter);
    EXPECT_EQ(host.background_filter, 0);

    // Frame timings on through the environment while the setting is off.
    host.perf_title = true;
    host.settings.frame_timings = false;
    menu->refresh();
    EXPECT_EQ(shown_value("Frame timings"), "On");
    host.calls.clear();
    step_row("Frame timings", -1);
    EXPECT_FALSE(host.perf_title);
    EXPECT_FALSE(host.settings.frame_timings);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"refresh_title"}));
    // Turning the timings on records no further call, so the call list keeps only the earlier
    // refresh_title.
    step_row("Frame timings", +1);
    EXPECT_TRUE(host.settings.frame_timings);
    EXPECT_EQ(host.calls.size(), 1u) << "the host's timing title takes over";

    // Fullscreen follows the window's own state.
    host.settings_dirty = false;
    // The setting is stored even if the window does not become fullscreen, for example without a
    // real display. The shown value is read from the window's flags instead.
    step_row("Fullscreen", +1);
    EXPECT_TRUE(host.settings.fullscreen);
    EXPECT_TRUE(host.settings_dirty);
    const bool is_full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    EXPECT_EQ(shown_value("Fullscreen"), is_full ? "On" : "Off");
}

// A real audio stream is needed so the master volume can be read back as the stream's gain. ctx is
// built again once the stream exists.
TEST_F(menu_pages, volumes_step_by_ten_within_bounds) {
    SDL_AudioSpec format{SDL_AUDIO_S16, 2, 48000};
    host.stream = SDL_CreateAudioStream(&format, &format);
    ASSERT_NE(host.stream, nullptr) << SDL_GetError();
    ctx = std::make_unique<menu_context>(host.context(*menu));
    struct {
        const char* row;
        int* field;
        int from, d, to;
    } cases[] = {
        {"Volume", &host.settings.volume, 100, +1, 100},
        {"Volume", &host.settings.volume, 5, -1, 0},
        {"Volume", &host.settings.volume, 5, +1, 15},
        {"Music", &host.settings.music_volume, 0, -1, 0},
        {"Music", &host.settings.music_volume, 40, +1, 50},
        {"Effects and voices", &host.settings.effects_volume, 73, -1, 63},
    };
    for (const auto& c : cases) {
        *c.field = c.from;
        host.settings_dirty = false;
        go({"Sound"});
        step_row(c.row, c.d);
        EXPECT_EQ(*c.field, c.to) << c.row << " " << c.from;
        EXPECT_EQ(shown_value(c.row), std::to_string(c.to) + "%");
        EXPECT_TRUE(host.settings_dirty);
    }
    // These gains come from the last case of each row: volume 15 gives 0.15, music 50 gives 0.5
    // and effects 63 gives 0.63.
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(host.stream), 0.15f);
    EXPECT_FLOAT_EQ(host.music_gain, 0.5f);
    EXPECT_FLOAT_EQ(host.effects_gain, 0.63f);
    // With QZ_HIDDEN the stream stays as it was; the volume is still stored.
    setenv("QZ_HIDDEN", "1", 1);
    step_volume(*ctx, +1);
    unsetenv("QZ_HIDDEN");
    EXPECT_EQ(host.settings.volume, 25);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(host.stream), 0.15f);
    SDL_DestroyAudioStream(host.stream);
    host.stream = nullptr;
    step_volume(*ctx, +1);
    EXPECT_EQ(host.settings.volume, 35) << "without an audio stream the volume still changes";
}

// arcade_mode flips on each step, and pc_mode is expected to read as its opposite.
TEST_F(menu_pages, play_style_and_reset) {
    host.settings.arcade_mode = false;
    go({"Game"});
    step_row("Play style", +1);
    EXPECT_TRUE(host.settings.arcade_mode);
    EXPECT_FALSE(pc_mode(host.settings));
    EXPECT_EQ(shown_value("Play style"), "Arcade");
    step_row("Play style", -1);
    EXPECT_FALSE(host.settings.arcade_mode);
    EXPECT_TRUE(pc_mode(host.settings));
    EXPECT_TRUE(host.settings_dirty);
    host.settings_dirty = false;
    host.calls.clear();
    // Reset game is an action, not a setting, so the dirty flag must stay false.
    activate_row("Reset game");
    EXPECT_FALSE(menu->active);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"reset_game"}))
        << "the menu closes before the reset";
    EXPECT_FALSE(host.settings_dirty);
}

// Every step function on the three settings pages, in both directions, must mark the settings
// changed, even at a bound where the value stays the same.
TEST_F(menu_pages, every_step_marks_the_settings_changed) {
    using builder = menu_page (*)(const menu_context&);
    for (builder b : {build_display_page, build_sound_page, build_game_page}) {
        const menu_page p = b(*ctx);
        for (const menu_item& it : p.items) {
            if (!it.step) continue;
            for (int d : {-1, +1}) {
                host.settings_dirty = false;
                it.step(d);
                EXPECT_TRUE(host.settings_dirty) << p.title << " / " << it.label << " " << d;
            }
        }
    }
}

// Start to finish: the menu opened with Escape's page, the render scale and the volume
// changed by keys, the menu closed; the host's close writes settings.ini, which a new start
// reads back.
TEST_F(menu_pages, changes_reach_settings_ini_when_the_menu_closes) {
    namespace fs = std::filesystem;
    // The process id keeps the folder apart from other runs of the test at the same time.
    const fs::path dir = fs::temp_directory_path() / ("menu_ini_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "settings.ini").string();
    host.settings.scale = 2;
    host.settings.volume = 100;
    menu->open(build_main_page(*ctx));
    bool was_active = menu->active;
    // The file is written only on the pass where the menu goes from active to closed with changed
    // settings. The dirty flag is cleared only if save_settings succeeds, so a failed write is
    // tried again on a later close.
    auto host_pass = [&] { // the host's check of the falling edge
        if (was_active && !menu->active && host.settings_dirty &&
            save_settings(host.settings, path))
            host.settings_dirty = false;
        was_active = menu->active;
    };
    auto press = [&](int k) {
        send(key(k));
        host_pass();
    };
    // The menu stays open through all ten presses, so host_pass never sees the falling edge and
    // the file must not exist yet.
    for (int k : {81, 40, 79, 79, 41, 81, 40, 80, 80, 80}) // Display: scale +2; Sound: volume -30
        press(k);
    EXPECT_EQ(host.settings.scale, 4);
    EXPECT_EQ(host.settings.volume, 70);
    EXPECT_FALSE(fs::exists(path)) << "nothing is written while the menu is open";
    // These two presses close the menu, and the pass after the closing one writes the file.
    press(41);
    press(41);
    EXPECT_FALSE(menu->active);
    EXPECT_FALSE(host.settings_dirty);
    // A fresh settings object loaded from the file stands for the next start of the game.
    host_settings again;
    load_settings(again, path);
    EXPECT_EQ(again.scale, 4);
    EXPECT_EQ(again.volume, 70);
    fs::remove_all(dir);
}

} // namespace
