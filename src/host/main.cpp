// Gralbex: start-up in a fixed order, the frame loop and the shutdown.
#include <SDL3/SDL.h>

#include <cstdlib>
#include <string>

#include "core/board/tavrin.h"
#include "host/host_app.h"
#include "host/region_files.h"
#include "host/settings.h"

namespace {

std::string sdl_base_path() {
    const char* base = SDL_GetBasePath();
    return base ? base : "";
}

std::string sdl_pref_path() {
    char* pref = SDL_GetPrefPath(nullptr, "Gralbex Zideva");
    std::string out = pref ? pref : "";
    SDL_free(pref);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const std::string base = sdl_base_path();
    std::string data_folder = initial_data_folder(base);
    const command_line cl = parse_command_line(argc, argv);
    if (!cl.data_folder.empty()) data_folder = cl.data_folder;

    tavrin::regions_t regions;
    if (holds_region_files(data_folder)) {
        regions = load_region_files(data_folder);
    } else {
        data_folder = import_data_folder(std::getenv("QZ_DATA"), base, sdl_pref_path);
        bool no_display = false;
        if (!import_romset(data_folder, regions, &no_display)) return no_display ? 1 : 0;
    }

    host_settings settings;
    if (std::getenv("SteamDeck")) apply_steamdeck_overrides(settings);
    load_settings(settings, data_folder + "/settings.ini");
    apply_command_line(settings, cl);

    tavrin board(std::move(regions));
    board.create_sound_board();

    host_app host(board, settings, data_folder, cl.interp);
    host.prepare_board();
    if (!host.open_host()) return 1;
    host.run();
    host.shut_down();
    return 0;
}
