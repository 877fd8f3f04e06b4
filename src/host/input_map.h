// Keyboard and gamepads to the board's three input bytes (active low), the coin and Start
// pulses of both play styles, the pads' View combinations, and the players' pad assignment.
#pragma once

#include <cstdint>

#include "host/settings.h"

struct SDL_Gamepad;

// Per-player state of the View combinations and the pulses.
struct pad_combo_state {
    bool view_held = false;
    bool combo_used = false;
    bool start_down = false;
    int coin_frames = 0;
    int start_delay = -1;
    int start_frames = 0;

    // What the frame loop sets when the menu closes: buttons still held then do nothing.
    void after_menu();
};

// Edge memories that live for the whole run, one per player.
struct input_edges {
    bool start_key[2] = {false, false};
    bool lb[2] = {false, false};
    bool rb[2] = {false, false};
};

// Host actions the pads' View combinations request.
enum pad_action : int { action_none = 0, action_menu = 1, action_scale = 2, action_shape = 3 };

// Stick and trigger thresholds.
constexpr int stick_threshold = 12000;
constexpr int trigger_threshold = 16000;

// The keyboard state (SDL_GetKeyboardState: key_count entries by scancode).
struct key_state {
    const bool* keys = nullptr;
    int key_count = 0;
    bool down(int scancode) const { return scancode > 0 && scancode < key_count && keys[scancode]; }
};

// One frame's composition: writes the three bytes inverted into inputs and returns the pad
// action (player 2's request overrides player 1's).
int compose_inputs(const key_state& keys, SDL_Gamepad* const pads[2], const host_settings& s,
                   bool pc_mode, pad_combo_state combos[2], input_edges& edges, uint8_t inputs[3]);

// Closes both pads and opens them anew by the players' pad choices: a GUID choice first gets
// its own pad, then "auto" players, then every player but a "none" one any free pad.
void assign_pads(const host_settings& s, SDL_Gamepad* pads[2]);
