/*
 * Keeps the program's settings: the tables of control and picture-shape names, settings.ini read
 * and written as "key = value" lines, and the command line. load_settings starts from whatever the
 * host_settings already holds and changes only the keys the file gives, clamping numbers into
 * range. settings_text writes every setting back in the form parse_line reads. parse_command_line
 * only records what the arguments ask for, and apply_command_line lays that over the loaded
 * settings, so the command line wins over the file.
 */
#include "host/settings.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/board/tavrin.h"
#include "host/host_env.h"
#include "host/save_files.h"

const control_name_t control_names[control_count] = {
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"guard", "Guard"},
    {"punch", "Punch"},
    {"kick", "Kick"},
    {"guard_punch", "Guard + Punch"},
    {"punch_kick", "Punch + Kick"},
    {"guard_kick", "Guard + Kick"},
    {"all_three", "All three"},
    {"start", "Start"},
};

// The two tables share indices: shape k is named shape_names[k] and has shape_aspects[k]. Shape 0
// is "auto", and its aspect comes from the window instead.
const char* const shape_names[picture_shape_count] = {"auto", "4:3", "16:10", "16:9", "21:9"};
const float shape_aspects[picture_shape_count] = {0.0f, 4.0f / 3.0f, 1.6f, 16.0f / 9.0f,
                                                  64.0f / 27.0f};

float picture_shape_aspect(int shape, int window_w, int window_h) {
    // shape indexes shape_aspects directly, so it must lie from 0 to picture_shape_count - 1.
    if (shape != 0) return shape_aspects[shape];
    // A window with no height gives the 16:9 entry instead of dividing by zero; otherwise a 1920
    // by 1080 window gives about 1.778, clamped to tavrin's bounds.
    if (window_h < 1) return shape_aspects[3];
    return std::clamp(float(window_w) / float(window_h), tavrin::min_aspect, tavrin::max_aspect);
}

// Ratios that differ only by float rounding count as equal, so 1.7778 against 16.0f / 9.0f is no
// change.
bool aspect_differs(float wanted, float current) { return std::fabs(wanted - current) > 0.001f; }

namespace {

// One row per player, indexed like control_names; 0 means no key and is written as "none".
constexpr int default_keys[2][control_count] = {
    {82, 81, 80, 79, 29, 27, 6, 0, 0, 0, 0, 30},
    {12, 14, 13, 15, 5, 17, 16, 0, 0, 0, 0, 31},
};
// Both players start from this one row; a negative entry has no button and is written as "none".
constexpr int default_pad[control_count] = {-1, -1, -1, -1, 2, 0, 1, 3, 10, 9, 101, 6};

// The first control whose pad button settings.ini stores (the directions come from the
// stick and the d-pad).
constexpr int first_stored_pad_control = 4;

const char* prefix_of(int player) { return player == 0 ? "p1_" : "p2_"; }

// The two triggers have values of their own and are named before SDL's button lookup.
std::string pad_button_name(int button) {
    if (button == pad_left_trigger) return "lefttrigger";
    if (button == pad_right_trigger) return "righttrigger";
    if (button < 0) return "none";
    const char* name = SDL_GetGamepadStringForButton(SDL_GamepadButton(button));
    return name && *name ? name : "none";
}

int pad_button_from_name(const std::string& name) {
    if (name == "lefttrigger") return pad_left_trigger;
    if (name == "righttrigger") return pad_right_trigger;
    return int(SDL_GetGamepadButtonFromString(name.c_str()));
}

// Past spaces, tabs and line ends.
const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    return p;
}

// One "key = value" line as settings.ini holds it: a key of lower-case letters, digits and
// underscores (at most 63), blanks around "=", a value of 1 to 159 characters to the line end.
bool parse_line(const char* line, std::string& key, std::string& value) {
    const char* p = skip_blanks(line);
    // Keys may hold only a-z, 0-9 and _, so a line that starts with "#" (such as the header
    // settings_text writes) or with an upper-case letter has no key and is skipped.
    const char* k = p;
    while ((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_') ++p;
    size_t klen = size_t(p - k);
    if (klen == 0) return false;
    if (klen > 63) return false; // the key field stops at 63 characters, and the next one is no "="
    p = skip_blanks(p);
    if (*p != '=') return false;
    p = skip_blanks(p + 1);
    // A value longer than 159 characters is cut there rather than refused, and blanks at its end
    // stay part of it; "scale = 2" gives the key scale and the value 2.
    const char* v = p;
    while (*p && *p != '\r' && *p != '\n' && p - v < 159) ++p;
    if (p == v) return false;
    key.assign(k, klen);
    value.assign(v, size_t(p - v));
    return true;
}

} // namespace

host_settings::host_settings() {
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < control_count; ++i) {
            players[p].keys[i] = default_keys[p][i];
            players[p].pad[i] = default_pad[i];
        }
}

void apply_steamdeck_overrides(host_settings& s) {
    s.fullscreen = true;
    s.scale = 2;
    s.picture_shape = 2;
}

void read_int_setting(const settings_map& map, const std::string& key, int& out, int min, int max) {
    auto it = map.find(key);
    // A missing key leaves out as it was; a present one is clamped to the nearer end of min..max.
    if (it != map.end()) out = std::clamp(leading_int(it->second.c_str()), min, max);
}

void read_bool_setting(const settings_map& map, const std::string& key, bool& out) {
    // The current value goes in so that a missing key keeps it; a number above 1 is clamped to 1
    // and reads as true, and one below 0 reads as false.
    int v = out ? 1 : 0;
    read_int_setting(map, key, v, 0, 1);
    out = v != 0;
}

void read_player_controls(player_controls& p, const settings_map& map, int player) {
    const std::string prefix = prefix_of(player);
    for (int i = 0; i < control_count; ++i) {
        auto key = map.find(prefix + "key_" + control_names[i].key);
        // "none" is the name settings_text writes for key 0; any other name goes through SDL's
        // scancode lookup.
        if (key != map.end())
            p.keys[i] =
                key->second == "none" ? 0 : int(SDL_GetScancodeFromName(key->second.c_str()));
        auto pad = map.find(prefix + "pad_" + control_names[i].key);
        if (pad != map.end()) p.pad[i] = pad_button_from_name(pad->second);
    }
    auto choice = map.find(prefix + "pad");
    if (choice != map.end()) p.pad_choice = choice->second;
}

settings_map parse_settings_file(const std::string& path) {
    settings_map map;
    FILE* f = open_regular_file(path); // a FIFO or folder in its place is no file
    if (!f) return map;
    char line[256];
    std::string key, value;
    // fgets reads at most 255 characters at a time, so a longer line arrives in pieces, each
    // parsed as a line of its own; a key given twice keeps its last value.
    while (std::fgets(line, sizeof line, f))
        if (parse_line(line, key, value)) map[key] = value;
    std::fclose(f);
    return map;
}

void load_settings(host_settings& s, const std::string& path) {
    settings_map map = parse_settings_file(path);
    read_int_setting(map, "scale", s.scale, 1, 6);
    read_int_setting(map, "picture_shape", s.picture_shape, 0, 4);
    read_int_setting(map, "volume", s.volume, 0, 100);
    read_int_setting(map, "antialiasing", s.antialiasing, 1, 3);
    read_int_setting(map, "music_volume", s.music_volume, 0, 100);
    read_int_setting(map, "effects_volume", s.effects_volume, 0, 100);
    read_bool_setting(map, "fullscreen", s.fullscreen);
    read_bool_setting(map, "frame_timings", s.frame_timings);
    read_bool_setting(map, "arcade_mode", s.arcade_mode);
    read_bool_setting(map, "background_filter", s.background_filter);
    read_player_controls(s.players[0], map, 0);
    read_player_controls(s.players[1], map, 1);
}

std::string settings_text(const host_settings& s) {
    std::string out = "# Gralbex settings (the in-game menu writes these)\n";
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "scale = %d\npicture_shape = %d\nfullscreen = %d\nframe_timings = %d\n"
                  "volume = %d\narcade_mode = %d\nbackground_filter = %d\nmusic_volume = %d\n"
                  "effects_volume = %d\nantialiasing = %d\n",
                  s.scale, s.picture_shape, int(s.fullscreen), int(s.frame_timings), s.volume,
                  int(s.arcade_mode), int(s.background_filter), s.music_volume, s.effects_volume,
                  s.antialiasing);
    out += buf;
    // For each player this writes the pad choice, every control's key, then the pad buttons from
    // first_stored_pad_control on, under the names read_player_controls reads back.
    for (int p = 0; p < 2; ++p) {
        const std::string prefix = prefix_of(p);
        const player_controls& pc = s.players[p];
        out += prefix + "pad = " + pc.pad_choice + "\n";
        for (int i = 0; i < control_count; ++i) {
            // A null name leaves the value empty, and parse_line refuses a line with no value, so
            // on loading that control keeps its current key.
            const char* name = pc.keys[i] ? SDL_GetScancodeName(SDL_Scancode(pc.keys[i])) : "none";
            out += prefix + "key_" + control_names[i].key + " = " + (name ? name : "") + "\n";
        }
        for (int i = first_stored_pad_control; i < control_count; ++i)
            out +=
                prefix + "pad_" + control_names[i].key + " = " + pad_button_name(pc.pad[i]) + "\n";
    }
    return out;
}

bool save_settings(const host_settings& s, const std::string& path) {
    std::string text = settings_text(s);
    return save_bytes(path, text.data(), text.size());
}

namespace {

const char* const see_help = " (--help lists the options)";

bool is_folder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// "--scale" VALUE: the scale (0: the setting's own), with a warning when the value is not a
// whole number from 1 to 6. A value with a number in front uses that number.
int read_scale(const std::string& value, std::vector<std::string>& warnings) {
    char* end = nullptr;
    // strtoll is called only for end: whole means the entire text is one number.
    std::strtoll(value.c_str(), &end, 10);
    const bool whole = !value.empty() && *end == '\0';
    const int v = leading_int(value.c_str());
    if (whole && v >= 1 && v <= 6) return v;
    // With v as 9, the text is whole but past 6, so 6 is used and the warning says out of range.
    // With v as 0, the scale setting is kept.
    const int used = v == 0 ? 0 : std::clamp(v, 1, 6);
    const std::string instead =
        used == 0 ? "the scale setting is kept" : "using " + std::to_string(used);
    warnings.push_back("gralbex: --scale " + value +
                       (whole ? " is out of range (1 to 6); " : " is not a number; ") + instead);
    return used;
}

int shape_index(const std::string& name) {
    for (int k = 0; k < picture_shape_count; ++k)
        if (name == shape_names[k]) return k;
    return -1;
}

// "--aspect" VALUE: the shape's index, or -1 with a warning when it names no shape.
int read_shape(const std::string& value, std::vector<std::string>& warnings) {
    const int k = shape_index(value);
    if (k < 0)
        warnings.push_back("gralbex: --aspect " + value +
                           " is not a picture shape (auto, 4:3, 16:10, 16:9 or 21:9); the "
                           "picture shape setting is kept");
    return k;
}

// Whether the option at i is missing its value: no argument follows, or an option does, or
// a folder that reads as no value for it (the data folder, after a forgotten value).
bool value_missing(const std::string& option, int i, int argc, const char* const* argv) {
    if (i + 1 >= argc) return true;
    const std::string next = argv[i + 1];
    // An argument starting with "--" is always taken as the next option, never as a value.
    if (next.rfind("--", 0) == 0) return true;
    const bool reads = option == "--scale" ? leading_int(next.c_str()) != 0 : shape_index(next) >= 0;
    // A folder whose name also reads as a value is taken as the value. With "--aspect data" where
    // data is a folder, the value counts as missing. data then stays for the loop's next turn,
    // which takes it as the data folder.
    return !reads && is_folder(next);
}

// An argument that is no option: the data folder when it is a folder, else a warning.
void take_data_folder(command_line& cl, const std::string& arg) {
    // A lone "-" is not taken for an option and may name a folder.
    if (arg.size() > 1 && arg[0] == '-') {
        cl.warnings.push_back("gralbex: unknown option " + arg + " ignored" + see_help);
    } else if (!is_folder(arg)) {
        cl.warnings.push_back("gralbex: " + arg + " is not a folder; ignored as the data folder");
    } else {
        // The last folder given wins; naming the same folder again gives no warning.
        if (!cl.data_folder.empty() && cl.data_folder != arg)
            cl.warnings.push_back("gralbex: more than one data folder given; using " + arg +
                                  ", not " + cl.data_folder);
        cl.data_folder = arg;
    }
}

} // namespace

command_line parse_command_line(int argc, const char* const* argv) {
    // Each switch sets its command_line field to true through a pointer to member, so giving a
    // switch twice changes nothing.
    static const struct {
        const char* name;
        bool command_line::*flag;
    } switches[] = {{"--interp", &command_line::interp},
                    {"--arcade", &command_line::arcade},
                    {"--help", &command_line::help},
                    {"--version", &command_line::version}};
    command_line cl;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" || arg == "--aspect") {
            // The value is consumed (++i) only when present, so a missing value never swallows the
            // option after it.
            if (value_missing(arg, i, argc, argv)) {
                cl.warnings.push_back("gralbex: " + arg + " needs a value; ignored" + see_help);
            } else if (arg == "--scale") {
                cl.scale = read_scale(argv[++i], cl.warnings);
            } else if (const int shape = read_shape(argv[++i], cl.warnings); shape >= 0) {
                cl.picture_shape = shape;
            }
            continue;
        }
        if (arg == "--fullscreen" || arg == "--window") {
            // Whichever of --fullscreen and --window comes last wins.
            cl.fullscreen = arg == "--fullscreen";
            continue;
        }
        const auto* on = std::find_if(std::begin(switches), std::end(switches),
                                      [&arg](const auto& s) { return arg == s.name; });
        if (on != std::end(switches))
            cl.*(on->flag) = true;
        else
            take_data_folder(cl, arg);
    }
    return cl;
}

void apply_command_line(host_settings& s, const command_line& cl) {
    // The unset marks (scale 0, picture_shape below 0, fullscreen below 0) leave the loaded
    // settings alone, and --arcade can only turn arcade mode on.
    if (cl.scale != 0) s.scale = cl.scale;
    if (cl.picture_shape >= 0) s.picture_shape = cl.picture_shape;
    if (cl.fullscreen >= 0) s.fullscreen = cl.fullscreen != 0;
    if (cl.arcade) s.arcade_mode = true;
}
