#include "host/region_files.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "host/host_env.h"
#include "host/save_files.h"

namespace fs = std::filesystem;

std::vector<uint8_t> load_region_file(const std::string& path) {
    std::vector<uint8_t> out;
    if (!read_whole_file(path, out)) {
        std::fprintf(stderr,
                     "missing %s (give every region file, or remove them and put your qz.zip "
                     "in the \"roms\" folder instead)\n",
                     path.c_str());
        std::exit(1);
    }
    return out;
}

namespace {

// An optional region file: empty when it does not open, else read as a required one (a file
// that opens but does not read whole ends the program rather than give a partial region).
std::vector<uint8_t> load_optional_region_file(const std::string& path) {
    FILE* f = open_regular_file(path);
    if (!f) return {};
    std::fclose(f);
    return load_region_file(path);
}

} // namespace

tavrin::regions_t load_region_files(const std::string& data_folder) {
    tavrin::regions_t r;
    const std::string base = data_folder + "/";
    r.maincpu = load_region_file(base + "maincpu.bin");
    r.copro_tables = load_region_file(base + "copro_tables.bin");
    r.polygons = load_region_file(base + "polygons.bin");
    r.sndcpu = load_region_file(base + "sndcpu.bin");
    r.pcm1 = load_region_file(base + "pcm1.bin");
    r.pcm2 = load_region_file(base + "pcm2.bin");
    r.tgp_program = load_optional_region_file(base + "tgp_program.bin");
    r.ioboard = load_optional_region_file(base + "ioboard.bin");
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
    // A cancel comes as an empty list or, from zenity, as a list holding one empty name.
    for (const char* const* p = filelist; p && *p; ++p)
        if (**p) state->paths.push_back(*p);
    state->failed = filelist == nullptr;
    state->done = true;
}

namespace {

bool set_complete(const std::vector<std::string>& zips) { return build_romset_slots(zips).ok; }

// Copies a file to target through a temporary name beside it (one that is not listed as a
// zip). Nothing happens when both name the same file (a zip chosen from the roms folder
// itself), and an existing target is kept when the roms folder's set is complete with it
// and would not be with the copy.
void copy_replacing(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const bool replacing = fs::exists(to, ec);
    if (replacing && fs::equivalent(from, to, ec)) return;
    const std::string name = to.filename().string();
    const fs::path temp = to.parent_path() / ("." + name + ".part");
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(temp, ec);
        return;
    }
    if (replacing) {
        const std::vector<std::string> now = list_zip_files(to.parent_path().string());
        std::vector<std::string> after = now;
        std::replace(after.begin(), after.end(), to.string(), temp.string());
        if (set_complete(now) && !set_complete(after)) {
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, to, ec);
    if (ec) fs::remove(temp, ec);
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

bool show_message_box(const std::string& message) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Gralbex", message.c_str(),
                                    nullptr);
}

} // namespace

std::vector<std::string> copy_chosen_zips(const std::vector<std::string>& chosen,
                                          const std::string& roms_folder) {
    const fs::path roms(roms_folder);
    std::error_code ec;
    fs::create_directories(roms, ec);
    std::vector<std::string> unused;
    for (const std::string& path : chosen) {
        const fs::path from(path);
        if (const std::string why = no_part_of_set(path); !why.empty()) {
            unused.push_back("Couldn't use " + path + ": " + why + ".");
            continue;
        }
        copy_replacing(from, roms / (is_game_zip(path) ? fs::path("qz.zip") : from.filename()));
        const fs::path io = from.parent_path() / "tavrinio.zip";
        if (fs::exists(io, ec) && no_part_of_set(io.string()).empty())
            copy_replacing(io, roms / "tavrinio.zip");
    }
    return unused;
}

std::string no_dialog_explanation(const std::string& roms_folder) {
    return "Gralbex needs your copy of the game: ZOLT's \"qz\" set (qz.zip).\n"
           "Put it in " +
           roms_folder +
           " (or set QZ_DATA to a folder whose \"roms\" folder holds it) and start again.";
}

bool import_romset(const std::string& data_folder, tavrin::regions_t& out, bool* no_display) {
    // While a box or the dialog waits for the user, Ctrl+C and SIGTERM end the program (and
    // the box): installed before SDL's video starts, so that SDL keeps them.
    const signals_end_program interrupts;
    // SDL's video starts with the first box; without a display no box can be shown.
    bool video = false;
    const import_dialogs sdl = {[&video](const std::string& message) {
                                    if (!video && !(video = SDL_Init(SDL_INIT_VIDEO))) return false;
                                    return show_message_box(message);
                                },
                                ask_for_zips};
    return import_romset(data_folder, out, sdl, no_display);
}

bool import_romset(const std::string& data_folder, tavrin::regions_t& out,
                   const import_dialogs& dialogs, bool* no_display) {
    if (no_display) *no_display = false;
    const std::string roms = (fs::path(data_folder) / "roms").string();
    std::string reason; // why the last build refused the set
    auto build = [&] {
        romset_result r = build_romset(list_zip_files(roms));
        if (r.ok) out = std::move(r.regions);
        reason = r.message;
        return r.ok;
    };
    auto without_dialog = [&](bool box) {
        const std::string explanation = no_dialog_explanation(roms);
        if (!reason.empty()) std::fprintf(stderr, "%s\n", reason.c_str());
        std::fprintf(stderr, "%s\n", explanation.c_str());
        if (box) dialogs.show_message((reason.empty() ? "" : reason + "\n\n") + explanation);
        if (no_display) *no_display = true;
        return false;
    };
    if (!list_zip_files(roms).empty() && build()) return true;
    // The messages name the roms folder as the zip's place: it is there for the user.
    std::error_code ec;
    fs::create_directories(roms, ec);
    std::string message =
        "Choose your copy of Gralbex: ZOLT's \"qz\" set (qz.zip).\n\nIt's copied into " + roms +
        ", so you only do this once.";
    for (;;) {
        if (!dialogs.show_message(message)) return without_dialog(false);
        bool failed = false;
        std::vector<std::string> chosen = dialogs.choose_zips(failed);
        if (failed) return without_dialog(true);
        if (chosen.empty()) return false;
        const std::vector<std::string> unused = copy_chosen_zips(chosen, roms);
        if (build()) return true;
        message.clear();
        for (const std::string& line : unused) message += line + "\n\n";
        message += reason + "\n\nChoose ZOLT's \"qz\" set (qz.zip).";
    }
}
