#include "host/region_files.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "host/save_files.h"

namespace fs = std::filesystem;

std::vector<uint8_t> load_region_file(const std::string& path) {
    std::vector<uint8_t> out;
    if (!read_whole_file(path, out)) {
        std::fprintf(stderr, "missing %s (run tools/romset on your qz.zip)\n", path.c_str());
        std::exit(1);
    }
    return out;
}

tavrin::regions_t load_region_files(const std::string& data_folder) {
    tavrin::regions_t r;
    const std::string base = data_folder + "/";
    r.maincpu = load_region_file(base + "maincpu.bin");
    r.copro_tables = load_region_file(base + "copro_tables.bin");
    r.polygons = load_region_file(base + "polygons.bin");
    r.sndcpu = load_region_file(base + "sndcpu.bin");
    r.pcm1 = load_region_file(base + "pcm1.bin");
    r.pcm2 = load_region_file(base + "pcm2.bin");
    read_whole_file(base + "tgp_program.bin", r.tgp_program);
    read_whole_file(base + "ioboard.bin", r.ioboard);
    return r;
}

romset_result build_romset(const std::vector<std::string>& zip_paths) {
    romset_build b = build_romset_slots(zip_paths);
    romset_result r;
    r.ok = b.ok;
    r.message = std::move(b.message);
    if (!r.ok) return r;
    r.regions.maincpu = std::move(b.slots[0]);
    r.regions.copro_tables = std::move(b.slots[1]);
    r.regions.polygons = std::move(b.slots[7]);
    r.regions.sndcpu = std::move(b.slots[4]);
    r.regions.pcm1 = std::move(b.slots[5]);
    r.regions.pcm2 = std::move(b.slots[6]);
    r.has_tgp = !b.tgp_program.empty();
    r.has_io = !b.ioboard.empty();
    r.regions.tgp_program = std::move(b.tgp_program);
    r.regions.ioboard = std::move(b.ioboard);
    return r;
}

void collect_dialog_paths(void* userdata, const char* const* filelist, int) {
    auto* state = static_cast<dialog_state*>(userdata);
    std::lock_guard<std::mutex> hold(state->lock);
    for (const char* const* p = filelist; p && *p; ++p) state->paths.push_back(*p);
    state->failed = filelist == nullptr;
    state->done = true;
}

namespace {

// Copies a file over target, unless both name the same file (a zip chosen from the roms
// folder itself), which a copy would destroy.
void copy_replacing(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) return;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

} // namespace

void copy_chosen_zips(const std::vector<std::string>& chosen, const std::string& roms_folder) {
    const fs::path roms(roms_folder);
    std::error_code ec;
    fs::create_directories(roms, ec);
    for (const std::string& path : chosen) {
        fs::path from(path);
        copy_replacing(from, roms / (is_game_zip(path) ? fs::path("qz.zip") : from.filename()));
        fs::path io = from.parent_path() / "tavrinio.zip";
        if (fs::exists(io, ec)) copy_replacing(io, roms / "tavrinio.zip");
    }
}

namespace {

void explain_without_display(const std::string& roms) {
    std::fprintf(stderr,
                 "Gralbex needs your copy of the game: ZOLT's \"qz\" set (qz.zip).\n"
                 "Put it in %s (or set QZ_DATA to a folder whose \"roms\" folder holds it) "
                 "and start again.\n",
                 roms.c_str());
}

// Shows the open-file dialog and waits for it; the chosen paths, empty on cancel; failed is
// set when the dialog could not be shown.
std::vector<std::string> ask_for_zips(bool& failed) {
    dialog_state state;
    const SDL_DialogFileFilter filter = {"ZOLT ROM sets (zip)", "zip"};
    SDL_ShowOpenFileDialog(collect_dialog_paths, &state, nullptr, &filter, 1, nullptr, true);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(state.lock);
            if (state.done) {
                failed = state.failed;
                return state.paths;
            }
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        SDL_Delay(10);
    }
}

} // namespace

bool import_romset(const std::string& data_folder, tavrin::regions_t& out, bool* no_display) {
    if (no_display) *no_display = false;
    const fs::path roms = fs::path(data_folder) / "roms";
    auto without_display = [&] {
        explain_without_display(roms.string());
        if (no_display) *no_display = true;
        return false;
    };
    auto zips = list_zip_files(roms.string());
    if (!zips.empty()) {
        romset_result r = build_romset(zips);
        if (r.ok) {
            out = std::move(r.regions);
            return true;
        }
    }
    if (!SDL_Init(SDL_INIT_VIDEO)) return without_display();
    std::string message =
        "Choose your copy of Gralbex: ZOLT's \"qz\" set (qz.zip).\n\nIt's copied into " +
        roms.string() + ", so you only do this once.";
    for (;;) {
        if (!SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Gralbex", message.c_str(),
                                      nullptr))
            return without_display();
        bool failed = false;
        std::vector<std::string> chosen = ask_for_zips(failed);
        if (failed) return without_display();
        if (chosen.empty()) return false;
        copy_chosen_zips(chosen, roms.string());
        romset_result r = build_romset(list_zip_files(roms.string()));
        if (r.ok) {
            out = std::move(r.regions);
            return true;
        }
        message = r.message + "\n\nChoose ZOLT's \"qz\" set (qz.zip).";
    }
}
