// The user's settings: defaults, the "SteamDeck" overrides, settings.ini and the command line.
#pragma once

#include <map>
#include <string>
#include <vector>

constexpr int control_count = 12;

struct control_name_t {
    const char* key;   // the settings.ini suffix
    const char* label; // what the menu shows
};
extern const control_name_t control_names[control_count];

// SDL gamepad button numbers for the two triggers, which are axes in SDL.
constexpr int pad_left_trigger = 100;
constexpr int pad_right_trigger = 101;

struct player_controls {
    int keys[control_count] = {};    // SDL scancodes, 0 = none
    int pad[control_count] = {};     // SDL gamepad buttons, 100/101 triggers, -1 = none
    std::string pad_choice = "auto"; // "auto", "none" or a gamepad GUID string
};

struct host_settings {
    int scale = 4;
    int picture_shape = 0;
    int volume = 100;
    int music_volume = 100;
    int effects_volume = 100;
    int antialiasing = 1;
    bool fullscreen = false;
    bool frame_timings = false;
    bool arcade_mode = false;
    bool background_filter = false;
    player_controls players[2];

    host_settings();
};

// PC play style, the opposite of the arcade mode: the boot runs silently at each reset and
// Start is direct. The menu's play-style row flips arcade_mode, which is the one record of it.
inline bool pc_mode(const host_settings& s) { return !s.arcade_mode; }

using settings_map = std::map<std::string, std::string>;

// The picture shapes: names and width-to-height ratios (0 fits the window).
constexpr int picture_shape_count = 5;
extern const char* const shape_names[picture_shape_count];
extern const float shape_aspects[picture_shape_count];
// The aspect a picture shape gives in a window of that pixel size: the shape's own, or for
// "auto" the window's, within the board's limits (16:9 while the window has no height).
float picture_shape_aspect(int shape, int window_w, int window_h);
// Whether a new aspect differs from the board's enough to be set (by more than 0.001).
bool aspect_differs(float wanted, float current);

// The overrides used when the environment variable "SteamDeck" is set.
void apply_steamdeck_overrides(host_settings& s);

void read_int_setting(const settings_map& map, const std::string& key, int& out, int min, int max);
void read_bool_setting(const settings_map& map, const std::string& key, bool& out);
void read_player_controls(player_controls& p, const settings_map& map, int player);

// The key/value lines of a settings.ini file; a missing file gives an empty map.
settings_map parse_settings_file(const std::string& path);
// Applies a settings.ini to the record (a missing file changes nothing).
void load_settings(host_settings& s, const std::string& path);
// The text of settings.ini for the record.
std::string settings_text(const host_settings& s);
// Writes settings.ini (through a temporary file); false when it could not be written.
bool save_settings(const host_settings& s, const std::string& path);

// The command line, as far as it concerns the settings and the start-up.
struct command_line {
    int scale = 0;          // 0: not given
    int picture_shape = -1; // -1: not given or not a shape name
    int fullscreen = -1;    // -1: not given, else 0 or 1 (the last option wins)
    bool arcade = false;
    bool interp = false;
    bool help = false;    // "--help": the program prints its command-line summary and ends
    bool version = false; // "--version": it prints its version and ends
    std::string data_folder; // empty: not given; else a folder (the last one named)
    // One line for each argument that is of no use as given (an unknown option, an option
    // without its value, a value out of range or unreadable, an argument that is no folder),
    // saying what is used instead. Such an argument never becomes the data folder.
    std::vector<std::string> warnings;
};
// Reads the arguments, options before or after the data folder. Only arguments that may name
// the data folder are looked up on the disk.
command_line parse_command_line(int argc, const char* const* argv);
// Applies the command-line values after settings.ini.
void apply_command_line(host_settings& s, const command_line& cl);
