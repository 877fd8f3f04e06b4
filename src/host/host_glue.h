// The host's links to the recompiler and to the in-game menu, in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

class v60_device;
class host_app;

// What a successful build of native code reports.
struct native_build_stats {
    size_t functions = 0;
    size_t instructions = 0;
    size_t code_bytes = 0;
    double milliseconds = 0.0;
};

namespace native_code {
// Attaches the recompiler's runtime to the device (again after every board reset).
void start(v60_device& device);
// Runs the recompiled program for the cycles (the board's execute hook).
void run_cycles(int cycles);
// Reads the code map and compiles every function it names from the code image; false when
// the map does not load or a function cannot be compiled.
bool build(const std::vector<uint8_t>& code_image, const std::string& map_path,
           native_build_stats& stats);
} // namespace native_code

// The in-game menu over the host's state; without a menu document every call is inert and
// load() returns false.
class menu_link {
public:
    explicit menu_link(host_app& host);
    ~menu_link();
    menu_link(const menu_link&) = delete;
    menu_link& operator=(const menu_link&) = delete;

    bool load(SDL_Window* window, SDL_Renderer* renderer, const std::string& assets_folder);
    bool loaded() const;
    bool active() const;
    bool handle_event(const SDL_Event& event);
    void open_main_page();
    void refresh();
    void draw();
    // Destroys the menu (before SDL shuts down).
    void close();

private:
    struct impl;
    host_app& host;
    std::unique_ptr<impl> menu;
};
