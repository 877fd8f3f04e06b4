// The board's ROM regions from region files in the data folder, or from the user's ROM set.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/board/tavrin.h"
#include "host/romset.h"

// The whole file (a regular one); otherwise "missing <path> (...)" on standard error, saying
// what to do instead, and exit 1.
std::vector<uint8_t> load_region_file(const std::string& path);

// The six required region files (exit 1 when one is missing) and the two optional ones.
tavrin::regions_t load_region_files(const std::string& data_folder);

// What build_romset gives: ok, the message, the regions and which optional regions exist.
struct romset_result {
    bool ok = false;
    std::string message;
    tavrin::regions_t regions;
    bool has_tgp = false;
    bool has_io = false;
};

// Builds the regions from the zips, in the given order.
romset_result build_romset(const std::vector<std::string>& zip_paths);

// The open-file dialog's state: done and the chosen paths (empty names, which zenity gives
// on a cancel, left out). The dialog may call back on another thread, so the fields are
// reached under the lock.
struct dialog_state {
    std::mutex lock;
    bool done = false;
    bool failed = false; // the dialog could not be shown (as opposed to a cancel)
    std::vector<std::string> paths;
};
void collect_dialog_paths(void* userdata, const char* const* filelist, int filter);

// Copies the chosen zips into the roms folder: the game's zip as "qz.zip", others under
// their own names, and a "tavrinio.zip" lying beside a chosen file. Each copy goes to a
// temporary name first and is then renamed into place; it never replaces a file when the
// roms folder held a complete set before and would not afterwards. A file that would add
// nothing to the set (no zip, or a zip without a file of the set) is not copied; the result
// has one line for each such chosen file, naming it. The chosen files are only read.
std::vector<std::string> copy_chosen_zips(const std::vector<std::string>& chosen,
                                          const std::string& roms_folder);

// How the import talks to the user (SDL's message box and open-file dialog in the program).
struct import_dialogs {
    // Shows the message; false when no message box can be shown.
    std::function<bool(const std::string& message)> show_message;
    // The chosen paths, empty on cancel; failed is set when no dialog can be shown.
    std::function<std::vector<std::string>(bool& failed)> choose_zips;
};

// What the user is told when no dialog can ask for the zip: where to put it and QZ_DATA.
std::string no_dialog_explanation(const std::string& roms_folder);

// Builds the regions from the zips in the data folder's "roms" folder; when they do not make
// a complete set, makes that folder, asks the user for the zip, copies it there and tries
// again. False when the user gives up, or when no dialog can be shown: then the reason the
// set was refused (if any) and no_dialog_explanation go to standard error (and into a
// message box when one can be shown), and *no_display is set. While SDL's boxes are up,
// SIGINT, SIGTERM and SIGHUP end the program (signals_end_program).
bool import_romset(const std::string& data_folder, tavrin::regions_t& out,
                   bool* no_display = nullptr);
bool import_romset(const std::string& data_folder, tavrin::regions_t& out,
                   const import_dialogs& dialogs, bool* no_display = nullptr);
