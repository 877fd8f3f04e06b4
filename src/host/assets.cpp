/*
 * Finds the assets folder by probing candidate folders for the menu file, and decodes replacement
 * pictures. Candidates are tried in a fixed order, and the fallback is "assets".
 * decode_first_picture tries the extensions in turn through decode_picture, which opens the file
 * with open_regular_file and reads it with read_picture. Refusals are reported on standard error,
 * and a missing file is silent.
 */
#include "host/assets.h"

#include <SDL3/SDL.h>

#include <memory>

#include "host/save_files.h"

const char* const installed_assets_folder = GRALBEX_INSTALLED_ASSETS;
const char* const source_assets_folder = GRALBEX_SOURCE_ASSETS;

std::string find_assets_folder(const std::string& base, const std::string& source_folder) {
    for (const std::string& folder :
         {base + "assets", base + "../../assets", base + installed_assets_folder,
          std::string("assets"), source_folder}) {
        // Empty candidates are skipped; with an empty base the first candidate is simply "assets".
        if (folder.empty()) continue;
        // Opening the menu file serves only as an existence check, and the file is closed at once.
        if (FILE* f = open_regular_file(folder + "/ui/menu.rml")) {
            std::fclose(f);
            return folder;
        }
    }
    // Returned even though no candidate held the menu file.
    return "assets";
}

std::string find_assets_folder() {
    // SDL_GetBasePath returns null when the base path is unknown; it then counts as an empty base.
    const char* base = SDL_GetBasePath();
    return find_assets_folder(base ? base : "", source_assets_folder);
}

namespace {

void report_refusal(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "background: %s %s: not used\n", path.c_str(), why.c_str());
}

} // namespace

bool decode_picture(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height,
                    int max_width, int max_height) {
    // The deleter closes the file on every return path below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(open_regular_file(path), std::fclose);
    if (!file) {
        const std::string why = unreadable_file_reason(path);
        // An empty reason means nothing is there, so that case returns false without a message.
        if (!why.empty()) report_refusal(path, why);
        return false;
    }
    decoded_picture p = read_picture(file.get(), max_width, max_height);
    if (!p.refusal.empty()) {
        report_refusal(path, p.refusal);
        return false;
    }
    // The output parameters change only on success.
    pixels = std::move(p.pixels);
    width = p.width;
    height = p.height;
    return true;
}

bool decode_first_picture(const std::string& path_stem, std::string& path,
                          std::vector<uint32_t>& pixels, int& width, int& height) {
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        // On failure, path is left holding the last name tried.
        path = path_stem + ext;
        if (decode_picture(path, pixels, width, height)) return true;
    }
    return false;
}
