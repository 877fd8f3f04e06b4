/*
 * Turns the keyboard state and up to two gamepads into the board's three active-low input bytes
 * once per frame, and opens the players' pads. compose_inputs first sets byte 0's system bits from
 * fixed keys. For each player it then ORs keyboard and pad control bits into that player's byte
 * and drives the coin and Start pulses through per-player counters that persist from frame to
 * frame. read_pad also turns View combinations into a host action that compose_inputs returns.
 * assign_pads closes both pads and reopens them in three passes over the connected gamepads.
 */
#include "host/input_map.h"

#include <SDL3/SDL.h>

#include <string>
#include <vector>

namespace {

struct system_key {
    int scancode;
    int byte;
    uint8_t mask;
};
// These keys set bits of byte 0 directly and do not depend on the players' mapped keys or on the
// pulse counters.
constexpr system_key system_keys[] = {
    {SDL_SCANCODE_5, 0, 0x01},  // player 1 coin
    {SDL_SCANCODE_6, 0, 0x02},  // player 2 coin
    {SDL_SCANCODE_F2, 0, 0x04}, // system inputs
    {SDL_SCANCODE_9, 0, 0x08},
};

// Input bits by control index (up, down, left, right, guard, punch, kick and the three
// pairs and all three); the start control makes a pulse instead.
constexpr uint8_t control_masks[control_count - 1] = {0x20, 0x10, 0x80, 0x40, 0x01, 0x02,
                                                      0x04, 0x03, 0x06, 0x05, 0x07};
// The last control is Start. control_masks has no entry for it, so every loop over the masks stops
// before this index.
constexpr int start_control = control_count - 1;
// Indices below this are directions. read_pad takes them from the D-pad and left stick, so mapped
// pad entries only count from here on.
constexpr int first_button_control = 4;

bool button(SDL_Gamepad* pad, SDL_GamepadButton b) { return SDL_GetGamepadButton(pad, b); }

// A mapped pad entry: -1 never, the triggers above the threshold, else the button.
bool mapped_pressed(SDL_Gamepad* pad, int entry) {
    if (entry < 0) return false;
    if (entry == pad_left_trigger)
        return SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER) > trigger_threshold;
    if (entry == pad_right_trigger)
        return SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) > trigger_threshold;
    return button(pad, SDL_GamepadButton(entry));
}

// PC style asks for Start at once: a delay of 0 raises the Start bit in this same frame. Arcade
// style first pulses the coin for 6 frames and raises Start only on the 13th frame, counting this
// one as the first, so a credit is in before Start.
void request_start(pad_combo_state& c, bool pc_mode) {
    if (pc_mode) {
        c.start_delay = 0;
    } else {
        c.coin_frames = 6;
        c.start_delay = 12;
    }
}

// Directions, buttons and the View combinations of one player's pad.
uint8_t read_pad(SDL_Gamepad* pad, const player_controls& pc, bool pc_mode, pad_combo_state& c,
                 bool& lb_memory, bool& rb_memory, int& action) {
    uint8_t bits = 0;
    const int x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX);
    const int y = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY);
    const bool view = button(pad, SDL_GAMEPAD_BUTTON_BACK);
    const bool mapped_start = mapped_pressed(pad, pc.pad[start_control]);

    // Negative Y is up. The directions are read even while View is held.
    if (button(pad, SDL_GAMEPAD_BUTTON_DPAD_UP) || y < -stick_threshold) bits |= control_masks[0];
    if (button(pad, SDL_GAMEPAD_BUTTON_DPAD_DOWN) || y > stick_threshold) bits |= control_masks[1];
    if (button(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT) || x < -stick_threshold) bits |= control_masks[2];
    if (button(pad, SDL_GAMEPAD_BUTTON_DPAD_RIGHT) || x > stick_threshold) bits |= control_masks[3];

    // While View is held, the mapped buttons and Start do not reach the game. Only the press edges
    // of Start, LB and RB count, and in one frame a later edge's action overrides an earlier one.
    if (view) {
        const bool start = button(pad, SDL_GAMEPAD_BUTTON_START);
        const bool lb = button(pad, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER);
        const bool rb = button(pad, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
        if (start && !c.start_down) {
            c.combo_used = true;
            action = action_menu;
        }
        if (lb && !lb_memory) {
            c.combo_used = true;
            action = action_scale;
        }
        if (rb && !rb_memory) {
            c.combo_used = true;
            action = action_shape;
        }
        c.view_held = true;
        lb_memory = lb;
        rb_memory = rb;
        c.start_down = start;
        return bits;
    }

    for (int i = first_button_control; i < start_control; ++i)
        if (mapped_pressed(pad, pc.pad[i])) bits |= control_masks[i];
    // Start is requested only on the press edge, so holding it does not restart the pulse.
    if (mapped_start && !c.start_down) request_start(c, pc_mode);
    // View pressed and released with no combination: PC style opens the menu, and arcade style
    // inserts a coin for 6 frames.
    if (c.view_held && !c.combo_used) { // View released alone
        if (pc_mode)
            action = action_menu;
        else
            c.coin_frames = 6;
    }
    c.view_held = false;
    c.combo_used = false;
    c.start_down = mapped_start;
    return bits;
}

} // namespace

// Releasing View after the menu then counts as a used combination and does nothing. A Start still
// held does not count as a new press, and any pending coin or Start pulse is dropped.
void pad_combo_state::after_menu() {
    view_held = true;
    combo_used = true;
    start_down = true;
    coin_frames = 0;
    start_delay = -1;
    start_frames = 0;
}

int compose_inputs(const key_state& keys, SDL_Gamepad* const pads[2], const host_settings& s,
                   bool pc_mode, pad_combo_state combos[2], input_edges& edges, uint8_t inputs[3]) {
    // The bytes are built active-high and inverted only at the end.
    uint8_t bytes[3] = {0, 0, 0};
    int action = action_none;
    for (const system_key& k : system_keys)
        if (keys.down(k.scancode)) bytes[k.byte] |= k.mask;

    for (int p = 0; p < 2; ++p) {
        const player_controls& pc = s.players[p];
        pad_combo_state& c = combos[p];
        uint8_t& mine = bytes[1 + p];
        // Player 1 gets coin 0x01 and Start 0x10 in byte 0, and player 2 gets coin 0x02 and Start
        // 0x20.
        const uint8_t coin_mask = uint8_t(0x01 << p);
        const uint8_t start_mask = uint8_t(0x10 << p);

        for (int i = 0; i < start_control; ++i)
            if (keys.down(pc.keys[i])) mine |= control_masks[i];
        const bool start_key = keys.down(pc.keys[start_control]);
        // The keyboard's Start edge is kept in edges, separate from the pad's start_down, so each
        // source needs its own fresh press.
        if (start_key && !edges.start_key[p]) request_start(c, pc_mode);
        edges.start_key[p] = start_key;

        // Both players write to the same action, so player 2's request replaces player 1's.
        if (pads[p]) mine |= read_pad(pads[p], pc, pc_mode, c, edges.lb[p], edges.rb[p], action);

        if (c.coin_frames > 0) {
            bytes[0] |= coin_mask;
            --c.coin_frames;
        }
        // Example with start_delay 12: each frame counts it down until it reads 0. That frame
        // raises Start and sets start_frames to 5, and the next five frames keep Start up, six
        // frames in all.
        if (c.start_delay >= 0) {
            if (c.start_delay-- == 0) {
                c.start_frames = 5;
                bytes[0] |= start_mask;
            }
        } else if (c.start_frames > 0) {
            bytes[0] |= start_mask;
            --c.start_frames;
        }
    }
    // Inverting makes a pressed input read as a 0 bit; for example, 0x11 becomes 0xEE.
    for (int i = 0; i < 3; ++i) inputs[i] = uint8_t(~bytes[i]);
    return action;
}

void assign_pads(const host_settings& s, SDL_Gamepad* pads[2]) {
    for (int p = 0; p < 2; ++p) {
        // Both slots are emptied first, so a player whose choice finds no pad ends with null.
        if (pads[p]) SDL_CloseGamepad(pads[p]);
        pads[p] = nullptr;
    }
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    if (!ids) return;
    // A taken flag per gamepad keeps one pad from going to both players.
    std::vector<bool> taken(size_t(count), false);
    auto give = [&](int player, auto&& fits) {
        for (int i = 0; i < count; ++i) {
            if (taken[size_t(i)] || !fits(ids[i])) continue;
            pads[player] = SDL_OpenGamepad(ids[i]);
            taken[size_t(i)] = true;
            return;
        }
    };
    // Pass 1 gives each player their pad by GUID. Pass 2 gives "auto" players any free pad. Pass 3
    // gives any free pad to a player still without one, unless the choice is "none". Within each
    // pass, player 1 picks before player 2.
    for (int pass = 1; pass <= 3; ++pass)
        for (int p = 0; p < 2; ++p) {
            const std::string& choice = s.players[p].pad_choice;
            if (pads[p] || choice == "none") continue;
            const bool is_auto = choice == "auto";
            if (pass == 1 && !is_auto)
                give(p, [&](SDL_JoystickID id) {
                    // A GUID's text form is 32 hex digits plus the terminator, so 64 bytes is
                    // enough.
                    char guid[64];
                    SDL_GUIDToString(SDL_GetGamepadGUIDForID(id), guid, sizeof guid);
                    return choice == guid;
                });
            else if ((pass == 2 && is_auto) || pass == 3)
                give(p, [](SDL_JoystickID) { return true; });
        }
    // The ID array from SDL_GetGamepads is freed only once every pad has been opened.
    SDL_free(ids);
}
