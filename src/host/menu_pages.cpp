// The menu's pages: root, display, sound, game and controls, and the player page. Every row
// reads and changes the host's live state through the context; a change marks the settings
// changed, and the host writes settings.ini when the menu closes.
#include "host/menu_pages.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/host_env.h"

namespace {

// Hooks in the context may be empty std::function objects. This calls one only when it is set.
template <class F, class... A>
void call(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}

const char* const back_help = "Back to the previous page.";

menu_item row(std::string label, std::string help) {
    menu_item it;
    it.label = std::move(label);
    it.help = std::move(help);
    return it;
}

// A row that opens a page built by the builder when activated.
template <class B>
menu_item page_row(const menu_context& c, std::string label, std::string help, B build) {
    menu_item it = row(std::move(label), std::move(help));
    it.activate = [&c, build] { c.menu.push_page(build(c)); };
    return it;
}

// A stepper row: its value and its step.
template <class V, class S>
menu_item stepper(std::string label, std::string help, V value, S step) {
    menu_item it = row(std::move(label), std::move(help));
    it.value_text = std::move(value);
    it.step = std::move(step);
    return it;
}

std::string on_off(bool on) { return on ? "On" : "Off"; }

// Moves by 10 per step and clamps to 0 to 100. From 100, one more step up stays at 100.
void step_percent(const menu_context& c, int& value, int d) {
    value = std::clamp(value + 10 * d, 0, 100);
    c.settings_dirty = true;
}

std::string percent(int v) { return std::to_string(v) + "%"; }

} // namespace

menu_item back_row(const menu_context& c) {
    menu_item it = row("Back", back_help);
    // Holds the menu's address rather than the context.
    it.activate = [m = &c.menu] { m->back(); };
    return it;
}

menu_page build_main_page(const menu_context& c) {
    menu_page p;
    menu_item resume = row("Resume", "Back to the game.");
    resume.activate = [m = &c.menu] { m->close(); };
    p.items.push_back(std::move(resume));
    p.items.push_back(
        page_row(c, "Display",
                 "Render scale, picture shape, background filter, fullscreen and frame timings.",
                 build_display_page));
    p.items.push_back(page_row(c, "Sound", "Volume, and the music and the effects on their own.",
                               build_sound_page));
    p.items.push_back(page_row(c, "Game", "Play style (PC or arcade) and reset.", build_game_page));
    p.items.push_back(
        page_row(c, "Controls", "Each player's pad, keys and buttons.", build_controls_page));
    menu_item quit = row("Quit", "Saves the rankings and settings and closes the game.");
    // Clears the frame loop's flag; the menu itself stays open.
    quit.activate = [r = &c.running] { *r = false; };
    p.items.push_back(std::move(quit));
    return p;
}

// ---- Display ----

std::string antialiasing_text(const menu_context& c) {
    // Board scale over settings scale gives the antialiasing factor: 6 over 3 shows "2x", and 3
    // over 3 shows "Off". The max guards a zero setting.
    const int f = c.board_render_scale / std::max(1, c.settings.scale);
    return f == 1 ? "Off" : std::to_string(f) + "x";
}

void step_render_scale(const menu_context& c, int d) {
    // Clamps to 1 to 6 and only passes the value to the hook. settings.scale and settings_dirty
    // are not touched here.
    call(c.apply_render_scale, std::clamp(c.settings.scale + d, 1, 6));
}

void step_antialiasing(const menu_context& c, int d) {
    // Clamps the factor to 1 to 3, then re-applies the unchanged scale so the board takes the new
    // factor.
    c.settings.antialiasing = std::clamp(c.settings.antialiasing + d, 1, 3);
    call(c.apply_render_scale, c.settings.scale);
}

void step_picture_shape(const menu_context& c, int d) {
    // Wraps both ways: from 0 with d = -1 it goes to picture_shape_count - 1.
    const int shape = ((c.current_picture_shape + d) % picture_shape_count + picture_shape_count) %
                      picture_shape_count;
    c.settings.picture_shape = shape;
    c.current_picture_shape = shape;
    c.settings_dirty = true;
    call(c.clear_smoothing_hold);
    int w = 0, h = 0;
    // Only shape 0, fit the window, needs the window's size. Fixed shapes pass 0 by 0.
    if (shape == 0) SDL_GetWindowSizeInPixels(c.window, &w, &h);
    const float aspect = picture_shape_aspect(shape, w, h);
    // The board's aspect is set only when it differs from the new one.
    if (aspect_differs(aspect, c.board_aspect)) call(c.set_aspect, aspect);
    call(c.recreate_output_texture);
    call(c.refresh_title);
    call(c.redraw_if_stopped);
}

void toggle_background_filter(const menu_context& c) {
    c.settings.background_filter = !c.settings.background_filter;
    c.settings_dirty = true;
    call(c.set_background_filter, c.settings.background_filter ? 1 : 0);
    call(c.redraw_if_stopped);
}

void toggle_fullscreen(const menu_context& c) {
    // Reads the window's actual state rather than the setting, so it stays right after a toggle
    // made elsewhere.
    const bool on = (SDL_GetWindowFlags(c.window) & SDL_WINDOW_FULLSCREEN) == 0;
    c.settings.fullscreen = on;
    c.settings_dirty = true;
    SDL_SetWindowFullscreen(c.window, on);
    // Waits for the window to finish the change.
    SDL_SyncWindow(c.window);
}

void toggle_frame_timings(const menu_context& c) {
    c.perf_title = !c.perf_title;
    c.settings.frame_timings = c.perf_title;
    c.settings_dirty = true;
    // The title is refreshed only when turning off, to take the timings out of it.
    if (!c.perf_title) call(c.refresh_title);
}

menu_page build_display_page(const menu_context& c) {
    menu_page p;
    p.title = "Display";
    p.items.push_back(stepper(
        "Render scale",
        "How many times the arcade's resolution the picture is drawn at. Above 1x the motion is "
        "smoothed to "
        "your screen's refresh rate; 1x is the arcade's own picture, pixel for pixel (F5).",
        [&c] { return std::to_string(c.settings.scale) + "x"; },
        [&c](int d) { step_render_scale(c, d); }));
    p.items.push_back(stepper(
        "Antialiasing",
        "Smooths the polygons' stair-stepped edges: the picture is drawn 2 or 3 times larger each "
        "way and "
        "averaged down. Costs 4 or 9 times the drawing; lower the render scale if it slows.",
        [&c] { return antialiasing_text(c); }, [&c](int d) { step_antialiasing(c, d); }));
    p.items.push_back(stepper(
        "Picture shape",
        "Fit the window: the fights fill whatever shape the window is. Or a fixed shape, with "
        "black bars "
        "around it; 4:3 is the cabinet's screen. The title and player select stay 4:3 (F6).",
        [&c] {
            const int s = c.current_picture_shape;
            return s == 0 ? std::string("Fit the window")
                          : std::string(s > 0 && s < picture_shape_count ? shape_names[s] : "?");
        },
        [&c](int d) { step_picture_shape(c, d); }));
    p.items.push_back(stepper(
        "Background filter",
        "Smooth: the stage skies softened and smoothly enlarged. Off: their original pixels. Above "
        "1x (your "
        "own backgrounds, when there are any, are always drawn as they are).",
        [&c] { return std::string(c.settings.background_filter ? "Smooth" : "Off"); },
        [&c](int) { toggle_background_filter(c); }));
    p.items.push_back(stepper(
        "Fullscreen", "Fill the whole screen, or play in a window (F11).",
        [&c] { return on_off((SDL_GetWindowFlags(c.window) & SDL_WINDOW_FULLSCREEN) != 0); },
        [&c](int) { toggle_fullscreen(c); }));
    p.items.push_back(stepper(
        "Frame timings",
        "Shows in the title bar how long each frame takes to make and draw. The game has 17.4 ms "
        "per frame; "
        "past that the sound breaks up (F9).",
        [&c] { return on_off(c.perf_title); }, [&c](int) { toggle_frame_timings(c); }));
    p.items.push_back(back_row(c));
    return p;
}

// ---- Sound ----

void step_volume(const menu_context& c, int d) {
    step_percent(c, c.settings.volume, d);
    // The setting always changes. The gain reaches the stream only when there is one and QZ_HIDDEN
    // is not set. The percent becomes a gain of 0 to 1: 70 gives 0.7.
    if (c.audio_stream && !env_set("QZ_HIDDEN"))
        SDL_SetAudioStreamGain(c.audio_stream, float(c.settings.volume) / 100.0f);
}

void step_music_volume(const menu_context& c, int d) {
    step_percent(c, c.settings.music_volume, d);
    // Both gains are passed on every change, so music and effects stay in step with their
    // settings.
    call(c.set_volumes, float(c.settings.music_volume) / 100.0f,
         float(c.settings.effects_volume) / 100.0f);
}

void step_effects_volume(const menu_context& c, int d) {
    step_percent(c, c.settings.effects_volume, d);
    // Same pair as the music step; only the effects value has moved.
    call(c.set_volumes, float(c.settings.music_volume) / 100.0f,
         float(c.settings.effects_volume) / 100.0f);
}

menu_page build_sound_page(const menu_context& c) {
    menu_page p;
    p.title = "Sound";
    p.items.push_back(stepper(
        "Volume", "The game's volume, from silent to full, in steps of 10%.",
        [&c] { return percent(c.settings.volume); }, [&c](int d) { step_volume(c, d); }));
    p.items.push_back(stepper(
        "Music", "The music's own volume, under the main volume, in steps of 10%.",
        [&c] { return percent(c.settings.music_volume); },
        [&c](int d) { step_music_volume(c, d); }));
    p.items.push_back(stepper(
        "Effects and voices",
        "Hits, voices and the announcer, under the main volume, in steps of 10%.",
        [&c] { return percent(c.settings.effects_volume); },
        [&c](int d) { step_effects_volume(c, d); }));
    p.items.push_back(back_row(c));
    return p;
}

// ---- Game ----

void toggle_play_style(const menu_context& c) {
    // Only the setting flips; nothing in the running game changes here.
    c.settings.arcade_mode = !c.settings.arcade_mode;
    c.settings_dirty = true;
}

void reset_game_action(const menu_context& c) {
    // The menu closes before the game resets.
    c.menu.close();
    call(c.reset_game);
}

menu_page build_game_page(const menu_context& c) {
    menu_page p;
    p.title = "Game";
    p.items.push_back(stepper(
        "Play style",
        "PC: no boot screen, always free play, and Start just starts. Arcade: the boot "
        "screen, coins and credits, as on the cabinet. Fully applies the next time the "
        "game starts.",
        [&c] { return std::string(c.settings.arcade_mode ? "Arcade" : "PC"); },
        [&c](int) { toggle_play_style(c); }));
    menu_item reset =
        row("Reset game",
            "Starts the game over, like switching the cabinet off and on. Rankings and settings "
            "are kept (F3).");
    reset.activate = [&c] { reset_game_action(c); };
    p.items.push_back(std::move(reset));
    p.items.push_back(back_row(c));
    return p;
}

// ---- Controls ----

menu_page build_controls_page(const menu_context& c) {
    menu_page p;
    p.title = "Controls";
    // A row for each of the two players. Its value shows the pad choice without opening the page.
    for (int player = 0; player < 2; player++) {
        const std::string name = "Player " + std::to_string(player + 1);
        menu_item it =
            page_row(c, name, name + "'s pad, keys and buttons.",
                     [player](const menu_context& ctx) { return build_player_page(ctx, player); });
        it.value_text = [&c, player] { return pad_choice_text(c, player); };
        p.items.push_back(std::move(it));
    }
    menu_item swap = row("Swap pads", "Player 1 takes player 2's pad and the other way round.");
    // Swaps the pads in use, not the stored choices; see swap_pads.
    swap.activate = [&c] { swap_pads(c); };
    p.items.push_back(std::move(swap));
    p.items.push_back(back_row(c));
    return p;
}

menu_page build_player_page(const menu_context& c, int player) {
    menu_page p;
    p.title = "Player " + std::to_string(player + 1);
    p.items.push_back(stepper(
        "Pad",
        "Which pad this player uses: any free pad, a particular one (it is remembered), or none.",
        [&c, player] { return pad_choice_text(c, player); },
        [&c, player](int d) { step_player_pad(c, player, d); }));
    p.items.push_back(
        page_row(c, "Keyboard", "This player's keys.",
                 [player](const menu_context& ctx) { return build_keyboard_page(ctx, player); }));
    p.items.push_back(page_row(
        c, "Pad buttons", "Which pad buttons guard, punch, kick, the combinations and Start.",
        [player](const menu_context& ctx) { return build_pad_buttons_page(ctx, player); }));
    menu_item reset =
        row("Reset to defaults", "This player's keys and buttons as they came, and any free pad.");
    // Resets this player only. The other player loses any key that a restored default takes.
    reset.activate = [&c, player] { reset_player_controls(c, player); };
    p.items.push_back(std::move(reset));
    p.items.push_back(back_row(c));
    return p;
}
