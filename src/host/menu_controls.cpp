// The players' control rows: key and pad-button capture, the choice of pad, swapping the
// two players' pads and the reset to the default controls.
#include <SDL3/SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/menu_pages.h"

namespace {

// Scancode that capture_key turns into 0, which clears the control instead of binding Backspace.
constexpr int scancode_backspace = 42;
// Pressing this button during pad capture ends the prompt and leaves the old binding as it was.
constexpr int button_view = 4;
// Refused by capture_pad_button. Its slot in pad_button_text's table is null, so its name comes
// from SDL.
constexpr int button_guide = 5;
// The table in pad_button_text covers indices 0 to this value. capture_pad_button refuses any
// higher button index.
constexpr int last_listed_button = 14; // the d-pad's right
constexpr int axis_left_trigger = 4, axis_right_trigger = 5;
// A trigger counts as pressed only once its axis value passes this. Smaller motion is ignored and
// the prompt keeps waiting.
constexpr int trigger_threshold = 16000;
// Controls below this index are the directions. The pad-buttons page and the duplicate clearing in
// capture_pad_button both start here.
constexpr int first_pad_control = 4; // the directions take no pad buttons

// Indexed by player, so player must be 0 or 1.
const std::string player_suffix[2] = {" (player 1)", " (player 2)"};

// The pad's GUID as text, the form a chosen pad is stored in pad_choice and compared in
// step_player_pad and swap_pads.
std::string guid_text(SDL_JoystickID id) {
    char buf[64] = {};
    SDL_GUIDToString(SDL_GetGamepadGUIDForID(id), buf, int(sizeof buf));
    return buf;
}

// Players are counted from 0 in code and from 1 on screen: player 1 gives "Player 2 keyboard".
std::string page_title(int player, const char* what) {
    return "Player " + std::to_string(player + 1) + " " + what;
}

} // namespace

const char* const key_capture_help =
    "Select, then press the key to use. Backspace clears it, Esc keeps it. A key that has no name "
    "cannot be stored and is not taken.";
const char* const pad_capture_help =
    "Select, then press the button (or trigger) to use. View or Esc keeps it. The d-pad and left "
    "stick "
    "always move. The Guide button and buttons beyond the d-pad are not taken.";

// A stored 0 means no key. The clamp keeps an out-of-range stored value inside SDL's scancode
// range before asking for its name.
std::string key_name_text(const menu_context& c, int player, int control) {
    const int key = c.settings.players[player].keys[control];
    if (key == 0) return "-";
    const char* name =
        SDL_GetScancodeName(SDL_Scancode(std::clamp(key, 0, SDL_SCANCODE_COUNT - 1)));
    return name ? name : "";
}

// Maps -1 to "-". The two trigger values get their own names. Indices 0 to 14 come from the table
// unless the entry is null. Other valid SDL buttons get SDL's string, and anything else gets "?".
// For example, 9 gives "LB".
std::string pad_button_text(int button) {
    static const char* const listed[] = {"A",
                                         "B",
                                         "X",
                                         "Y",
                                         "View",
                                         nullptr,
                                         "Start",
                                         "Left stick press",
                                         "Right stick press",
                                         "LB",
                                         "RB",
                                         "D-pad up",
                                         "D-pad down",
                                         "D-pad left",
                                         "D-pad right"};
    if (button == -1) return "-";
    if (button == pad_left_trigger) return "LT";
    if (button == pad_right_trigger) return "RT";
    if (button >= 0 && button <= last_listed_button && listed[button]) return listed[button];
    const char* s = button >= 0 && button < SDL_GAMEPAD_BUTTON_COUNT
                        ? SDL_GetGamepadStringForButton(SDL_GamepadButton(button))
                        : nullptr;
    return s ? s : "?";
}

// Returns false for events it does not take, leaving the binding untouched. Returns true once the
// control holds the new key or is cleared.
bool capture_key(const menu_context& c, int player, int control, const SDL_Event& e) {
    if (e.type != SDL_EVENT_KEY_DOWN) return false;
    int key = int(e.key.scancode);
    // Backspace and any scancode outside SDL's range both clear the control.
    if (key == scancode_backspace || key < 0 || key >= SDL_SCANCODE_COUNT) key = 0;
    // settings.ini stores keys by name: a key without one would be lost at the next start.
    if (key != 0) {
        const char* name = SDL_GetScancodeName(SDL_Scancode(key));
        // A key whose name is missing or empty is refused, because it could not be stored by name.
        if (!name || !*name) return false;
    }
    // A key is bound to at most one control across both players. Any control of either player
    // holding the same scancode is cleared before the assignment below, so that assignment is not
    // wiped. Example: if player 2's punch uses a key and player 1 takes it for kick, player 2's
    // punch becomes 0.
    if (key != 0)
        for (auto& p : c.settings.players)
            for (int& k : p.keys)
                if (k == key) k = 0;
    c.settings.players[player].keys[control] = key;
    c.settings_dirty = true;
    return true;
}

bool capture_pad_button(const menu_context& c, int player, int control, const SDL_Event& e) {
    int value;
    if (e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        const int b = e.gbutton.button;
        // Returns true without changing anything, so the prompt ends with the old button kept.
        if (b == button_view) return true; // keeps the old button
        if (b == button_guide || b > last_listed_button)
            return false; // not one that settings.ini stores
        value = b;
    } else if (e.type == SDL_EVENT_GAMEPAD_AXIS_MOTION) {
        // Triggers arrive as axis motion, not button presses. They are stored as the
        // pad_left_trigger and pad_right_trigger values.
        if (e.gaxis.axis == axis_left_trigger && e.gaxis.value > trigger_threshold)
            value = pad_left_trigger;
        else if (e.gaxis.axis == axis_right_trigger && e.gaxis.value > trigger_threshold)
            value = pad_right_trigger;
        else
            return false;
    } else {
        return false;
    }
    // Unlike keys, duplicates are cleared only among this player's own pad controls, and never in
    // the direction slots below first_pad_control.
    int* pad = c.settings.players[player].pad;
    for (int i = first_pad_control; i < control_count; i++)
        if (pad[i] == value) pad[i] = -1;
    pad[control] = value;
    c.settings_dirty = true;
    return true;
}

void start_key_capture(const menu_context& c, int player, int control) {
    // The closure holds c by reference, so the context must outlive the prompt.
    c.menu.show_prompt(
        "Press a key for " + std::string(control_names[control].label) + player_suffix[player] +
            ". Backspace clears it, Esc keeps it.",
        [&c, player, control](const SDL_Event& e) { return capture_key(c, player, control, e); });
}

void start_pad_capture(const menu_context& c, int player, int control) {
    c.menu.show_prompt("Press a pad button for " + std::string(control_names[control].label) +
                           player_suffix[player] + ". View or Esc keeps it.",
                       [&c, player, control](const SDL_Event& e) {
                           return capture_pad_button(c, player, control, e);
                       });
}

menu_page build_keyboard_page(const menu_context& c, int player) {
    menu_page p;
    p.title = page_title(player, "keyboard");
    // One row for every control, directions included. The value closure reads the settings each
    // time it is called, so the row shows a key just captured.
    for (int control = 0; control < control_count; control++) {
        menu_item it;
        it.label = control_names[control].label;
        it.help = key_capture_help;
        it.value_text = [&c, player, control] { return key_name_text(c, player, control); };
        it.activate = [&c, player, control] { start_key_capture(c, player, control); };
        p.items.push_back(std::move(it));
    }
    p.items.push_back(back_row(c));
    return p;
}

menu_page build_pad_buttons_page(const menu_context& c, int player) {
    menu_page p;
    p.title = page_title(player, "pad buttons");
    // Directions get no rows here; the d-pad and left stick always move.
    for (int control = first_pad_control; control < control_count; control++) {
        menu_item it;
        it.label = control_names[control].label;
        it.help = pad_capture_help;
        it.value_text = [&c, player, control] {
            return pad_button_text(c.settings.players[player].pad[control]);
        };
        it.activate = [&c, player, control] { start_pad_capture(c, player, control); };
        p.items.push_back(std::move(it));
    }
    p.items.push_back(back_row(c));
    return p;
}

// pad_choice is "none", "auto" or a GUID text. name stays empty when no pad is open for this
// player, and that picks the "not connected" wording.
std::string pad_choice_text(const menu_context& c, int player) {
    SDL_Gamepad* pad = c.pads[player];
    std::string name;
    if (pad) {
        const char* n = SDL_GetGamepadName(pad);
        name = n ? n : "Unnamed pad";
    }
    const std::string& choice = c.settings.players[player].pad_choice;
    if (choice == "none") return "None";
    if (choice == "auto") return name.empty() ? "Any pad (none connected)" : "Any pad: " + name;
    return name.empty() ? "Chosen pad (not connected)" : name;
}

void step_player_pad(const menu_context& c, int player, int d) {
    // The cycle runs: "auto", then each connected pad's GUID in the order SDL reports them, then
    // "none".
    std::vector<std::string> candidates{"auto"};
    int count = 0;
    if (SDL_JoystickID* ids = SDL_GetGamepads(&count)) {
        for (int i = 0; i < count; i++) candidates.push_back(guid_text(ids[i]));
        SDL_free(ids);
    }
    candidates.push_back("none");
    const int n = int(candidates.size());
    std::string& choice = c.settings.players[player].pad_choice;
    const auto found = std::find(candidates.begin(), candidates.end(), choice);
    // A choice not in the list, such as a remembered pad that is not connected, counts as "auto"
    // at index 0.
    const int current = found == candidates.end() ? 0 : int(found - candidates.begin());
    // Wraps both ways. With n = 3, current 0 and d = -1: (-1 % 3 + 3) % 3 = 2, which is "none".
    choice = candidates[size_t(((current + d) % n + n) % n)];
    std::string& other = c.settings.players[1 - player].pad_choice;
    // A given pad can be the fixed choice of only one player. The other player falls back to
    // "auto".
    if (choice != "auto" && choice != "none" && other == choice) other = "auto";
    c.settings_dirty = true;
    // The hook may be empty. When set, the pads are reassigned at once to match the new choice.
    if (c.assign_pads) c.assign_pads();
}

void swap_pads(const menu_context& c) {
    // Uses the pads actually open, not the stored choices. A player on "auto" therefore hands over
    // a fixed GUID, and a player without a pad hands over "none".
    auto in_use = [&](int player) {
        return c.pads[player] ? guid_text(SDL_GetGamepadID(c.pads[player])) : std::string("none");
    };
    const std::string a = in_use(0), b = in_use(1);
    c.settings.players[0].pad_choice = b;
    c.settings.players[1].pad_choice = a;
    c.settings_dirty = true;
    if (c.assign_pads) c.assign_pads();
}

void reset_player_controls(const menu_context& c, int player) {
    // A default-constructed host_settings supplies the defaults. This player's keys, pad buttons
    // and pad choice are all replaced.
    const host_settings defaults;
    player_controls& p = c.settings.players[player];
    p = defaults.players[player];
    // Keeps each key bound once: any restored default key is cleared from the other player. Pad
    // buttons are not compared across players.
    for (int key : p.keys)
        if (key != 0)
            for (int& k : c.settings.players[1 - player].keys)
                if (k == key) k = 0;
    c.settings_dirty = true;
    if (c.assign_pads) c.assign_pads();
}
