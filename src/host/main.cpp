// Gralbex: start-up in a fixed order, the frame loop and the shutdown.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/board/tavrin.h"
#include "host/host_app.h"
#include "host/region_files.h"
#include "host/settings.h"

namespace {

// Printed on --help and followed by exit status 0.
const char* const command_line_summary =
    "Usage: gralbex [options] [data-folder]\n"
    "\n"
    "  --scale N         render scale, N times the board's resolution (1 to 6; default 4)\n"
    "  --interp          run the game's code on the interpreter instead of translating it\n"
    "  --arcade          arcade play style (the game as on the arcade board) instead of the\n"
    "                    PC style\n"
    "  --aspect SHAPE    picture shape: auto, 4:3, 16:10, 16:9 or 21:9 (default auto: fits\n"
    "                    the window, between 4:3 and 32:9)\n"
    "  --fullscreen      start full screen\n"
    "  --window          start in a window (the default)\n"
    "  --help            print this summary and end\n"
    "  --version         print the version and end\n"
    "  data-folder       the folder of the region files (used when it holds \"maincpu.bin\")\n"
    "\n"
    "Options may stand before or after the data folder. Command-line values override\n"
    "settings.ini.\n";

std::string sdl_base_path() {
    const char* base = SDL_GetBasePath();
    return base ? base : "";
}

// SDL_GetPrefPath returns an allocated string that must be freed. A null result becomes an empty
// path.
std::string sdl_pref_path() {
    char* pref = SDL_GetPrefPath(nullptr, "Gralbex Zideva");
    std::string out = pref ? pref : "";
    SDL_free(pref);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const command_line cl = parse_command_line(argc, argv);
    // Warnings are printed even when --help or --version ends the run next.
    for (const std::string& warning : cl.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    if (cl.help || cl.version) {
        // When both are given, --help wins over --version.
        std::fputs(cl.help ? command_line_summary : "gralbex " GRALBEX_VERSION "\n", stdout);
        return 0;
    }

    const std::string base = sdl_base_path();
    std::string data_folder = initial_data_folder(base);
    // A data folder named on the command line overrides the initial folder.
    if (!cl.data_folder.empty()) data_folder = cl.data_folder;

    tavrin::regions_t regions;
    // Region files already in the folder are loaded directly. Otherwise the folder comes from an
    // import, using QZ_DATA, the base path and the preference path.
    if (holds_region_files(data_folder)) {
        regions = load_region_files(data_folder);
    } else {
        data_folder = import_data_folder(std::getenv("QZ_DATA"), base, sdl_pref_path);
        const std::string unused = unused_folder_warning(cl.data_folder, data_folder);
        if (!unused.empty()) std::fprintf(stderr, "%s\n", unused.c_str());
        bool no_display = false;
        // When the import fails, the exit status is 1 only if it reports no display; otherwise it
        // is 0.
        if (!import_romset(data_folder, regions, &no_display)) return no_display ? 1 : 0;
    }

    host_settings settings;
    // The layers apply in order, each overriding the one before: Steam Deck defaults, then
    // settings.ini, then the command line.
    if (std::getenv("SteamDeck")) apply_steamdeck_overrides(settings);
    load_settings(settings, data_folder + "/settings.ini");
    apply_command_line(settings, cl);

    // The regions are moved into the board and not used after this.
    tavrin board(std::move(regions));
    board.create_sound_board();

    host_app host(board, settings, data_folder, cl.interp);
    host.prepare_board();
    // If the host cannot open, the program returns 1 without calling shut_down.
    if (!host.open_host()) return 1;
    host.run();
    host.shut_down();
    return 0;
}
