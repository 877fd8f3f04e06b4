// The host: everything main owns for the whole run besides the board and the settings
// record, the start-up steps after the board exists, the frame loop and the shutdown.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "core/board/tavrin.h"
#include "host/frame_pacing.h"
#include "host/input_map.h"
#include "host/menu_link.h"
#include "host/picture_output.h"
#include "host/save_files.h"
#include "host/settings.h"

// How often the save files are looked at while the game runs (written when they changed).
constexpr uint64_t save_period_ns = 3'000'000'000;

// Where the program keeps its data when nothing names another folder.
constexpr const char* default_data_folder = "build/qz";

// True when the folder holds the region files (its "maincpu.bin" is a regular file that
// opens).
bool holds_region_files(const std::string& folder);

// The start-up choice of the data folder: "build/qz", or base + "data" when that holds
// "maincpu.bin" (base: SDL's base path, empty when unknown).
std::string initial_data_folder(const std::string& base);

// The data folder for the ROM-set import: QZ_DATA, else base when it has a "roms" folder,
// else the preference path, else "."; trailing slashes removed. pref_path is asked only when
// it is needed (asking SDL creates the folder).
std::string import_data_folder(const char* qz_data, const std::string& base,
                               const std::function<std::string()>& pref_path);

// The line for a data folder named on the command line (named, empty when none was) that
// holds no region files, when the import then looks for the ROM set in another folder
// (import_folder); empty when nothing was named or the import uses that same folder.
std::string unused_folder_warning(const std::string& named, const std::string& import_folder);

class host_app {
public:
    host_app(tavrin& board, host_settings& settings, std::string data_folder,
             bool interpreter_only);
    ~host_app();
    host_app(const host_app&) = delete;
    host_app& operator=(const host_app&) = delete;

    // Start-up steps with the board built: render settings, save files, native code,
    // replacement pictures and the game's preparation (no SDL yet).
    void prepare_board();
    // SDL, window, renderer, texture, audio, pads, loop state and menu. False when SDL does
    // not initialise (after its message).
    bool open_host();
    // The frame loop until the window closes, the menu quits or QZ_QUIT_AFTER passes ran.
    void run();
    // Saves (unless QZ_QUIT_AFTER is set) and shuts SDL and the menu down.
    void shut_down();

    // The operations the frame loop and the menu share.
    void reset_game();
    void apply_render_scale(int scale);
    void recreate_output_texture();
    void refresh_title();
    void redraw_if_stopped();
    void assign_pads();
    void next_picture_shape();

    // State, as main's locals.
    tavrin& board;
    host_settings& settings;
    std::string data_folder;
    bool interpreter_only;
    bool settings_dirty = false;
    bool paused = false;
    bool running = true;
    smoothing_hold hold;
    int current_picture_shape = 0;
    frame_stats stats; // shown: the frame timings are in the title (F9 and the menu)
    SDL_Gamepad* pads[2] = {nullptr, nullptr};
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_AudioStream* stream = nullptr;
    std::string nvram_path;
    std::string eeprom_path;
    std::string settings_path;
    bool hidden = false;

private:
    void load_save_files();
    void save_files();
    void save_settings_now();
    void build_native_code();
    void set_logical_presentation();
    // The aspect of the current picture shape in the window as it is now.
    float current_shape_aspect() const;
    void aspect_changed();
    const uint32_t* output_picture();
    uint8_t* eeprom_image();

    bool pass(); // one pass of the frame loop; false when the loop ends here
    void handle_events();
    void hot_key(int scancode);
    void carry_out(int action);
    int frames_due(bool tab);
    void run_frames(int n, bool tab);
    void after_frame();
    void present_picture(bool stopped, bool tab);
    void capture_window();
    void pace_hidden();
    void raise_window();
    void account_statistics(uint64_t picture_start);
    void write_screenshot();

    menu_link menu;
    picture_output picture;
    pad_combo_state combos[2];
    input_edges edges;
    frame_clock clock;
    bool upload = true;
    int pass_counter = 0;
    int quit_after = -1;
    bool quit_after_set = false;
    std::vector<std::string> menu_keys;
    int screenshot_number = 0;
    int raise_countdown = 120;
    uint64_t hidden_deadline = 0;
    bool sdl_open = false;
    periodic_saver saves{save_period_ns};
    // The PNG file of the last F12, encoded and written away from the frame loop. Declared
    // last so that it is finished first when the host shuts down.
    std::future<void> screenshot_done;
};
