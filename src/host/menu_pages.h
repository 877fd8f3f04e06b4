// The menu's pages: the root page and the display, sound, game and controls pages with the
// players' keyboard and pad-button pages. Every row is a closure over the host's live state,
// reached through one menu_context that the host fills at start-up and keeps for the run.
#pragma once

#include <SDL3/SDL.h>

#include <functional>
#include <string>

#include "host/menu.h"
#include "host/settings.h"

struct menu_context {
    host_menu& menu;

    // Shared by every page.
    host_settings& settings;
    bool& settings_dirty;
    bool& running; // the frame loop's flag; "Quit" clears it

    // Display.
    SDL_Window*& window;
    int& current_picture_shape;
    bool& perf_title;                      // the frame timings are shown in the title
    const int& board_render_scale;         // the board's render scale (settings scale x antialias)
    const float& board_aspect;             // the board's picture aspect
    std::function<void(float)> set_aspect; // the board's aspect setter
    std::function<void(int)> set_background_filter; // the board's sky filter (0 off, 1 smooth)
    std::function<void(int)> apply_render_scale;
    std::function<void()> recreate_output_texture;
    std::function<void()> refresh_title;
    std::function<void()> redraw_if_stopped;
    std::function<void()> clear_smoothing_hold; // not holding, counters zero

    // Sound.
    SDL_AudioStream*& audio_stream;                // null without sound
    std::function<void(float, float)> set_volumes; // the board's music and effects gains

    // Game.
    std::function<void()> reset_game;

    // Controls.
    SDL_Gamepad* (&pads)[2];
    std::function<void()> assign_pads;
};

menu_page build_main_page(const menu_context& c);
// The last row of every page but the root: back to the previous page.
menu_item back_row(const menu_context& c);
menu_page build_display_page(const menu_context& c);
menu_page build_sound_page(const menu_context& c);
menu_page build_game_page(const menu_context& c);
menu_page build_controls_page(const menu_context& c);
menu_page build_player_page(const menu_context& c, int player);
menu_page build_keyboard_page(const menu_context& c, int player);
menu_page build_pad_buttons_page(const menu_context& c, int player);

// Display steps.
void step_render_scale(const menu_context& c, int d);
void step_antialiasing(const menu_context& c, int d);
void step_picture_shape(const menu_context& c, int d);
void toggle_background_filter(const menu_context& c);
void toggle_fullscreen(const menu_context& c);
void toggle_frame_timings(const menu_context& c);
std::string antialiasing_text(const menu_context& c);

// Sound steps.
void step_volume(const menu_context& c, int d);
void step_music_volume(const menu_context& c, int d);
void step_effects_volume(const menu_context& c, int d);

// Game rows.
void toggle_play_style(const menu_context& c);
void reset_game_action(const menu_context& c);

// Controls (capture and pad choice); the rows' labels are control_names[].label.
std::string key_name_text(const menu_context& c, int player, int control);
std::string pad_button_text(int button);
// The row help texts of the capture pages.
extern const char* const key_capture_help;
extern const char* const pad_capture_help;
void start_key_capture(const menu_context& c, int player, int control);
void start_pad_capture(const menu_context& c, int player, int control);
bool capture_key(const menu_context& c, int player, int control, const SDL_Event& e);
bool capture_pad_button(const menu_context& c, int player, int control, const SDL_Event& e);
std::string pad_choice_text(const menu_context& c, int player);
void step_player_pad(const menu_context& c, int player, int d);
void swap_pads(const menu_context& c);
void reset_player_controls(const menu_context& c, int player);
