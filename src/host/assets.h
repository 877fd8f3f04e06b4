// The assets folder and the replacement pictures for the stage skies and the title and
// player-select screens.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/picture_decode.h"

// Where an installed program's assets lie, relative to its own folder, and the assets folder
// of the source tree it was built from (both set by the build).
extern const char* const installed_assets_folder;
extern const char* const source_assets_folder;

// The first of base + "assets", base + "../../assets", base + installed_assets_folder,
// "assets" and source_folder (when not empty) that holds "/ui/menu.rml"; "assets" when none
// does. base is SDL's base path (empty when unknown). The folders beside the program come
// first, so that an installed program takes its installed assets; a program in any build
// folder finds the source tree's.
std::string find_assets_folder(const std::string& base, const std::string& source_folder = "");
// The same with SDL's base path and source_assets_folder.
std::string find_assets_folder();

// A picture file (PNG or JPEG, whatever its name) decoded to 0x00RRGGBB pixels. False when
// nothing is there; false after a message on standard error naming the file when it is no
// regular file (a folder, FIFO, device, link loop), cannot be read, is no PNG or JPEG, does not
// decode, or is wider than max_width or higher than max_height.
bool decode_picture(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height,
                    int max_width = max_picture_width, int max_height = max_picture_height);

// The first of path_stem + ".png", ".jpg", ".jpeg" that decodes; false when none does.
bool decode_first_picture(const std::string& path_stem, std::string& path,
                          std::vector<uint32_t>& pixels, int& width, int& height);

// Hands every replacement picture found in the folder to the board: "stage_<key>" for each
// stage key, "<key>" for each screen key. B is the board (tests use a recording stand-in); it
// declares stage_names, screen_names and the two picture setters.
template <class B>
void load_backgrounds(B& board, const std::string& folder) {
    auto load_all = [&](const std::vector<std::string>& keys, const std::string& prefix,
                        auto&& hand_over) {
        for (const std::string& key : keys) {
            std::string path;
            std::vector<uint32_t> pixels;
            int w = 0, h = 0;
            if (!decode_first_picture(folder + "/" + prefix + key, path, pixels, w, h)) continue;
            if (hand_over(key, std::move(pixels), w, h))
                std::fprintf(stderr, "background: %s (%dx%d)\n", path.c_str(), w, h);
        }
    };
    load_all(B::stage_names(), "stage_",
             [&](const std::string& k, std::vector<uint32_t>&& p, int w, int h) {
                 return board.set_stage_picture(k, std::move(p), w, h);
             });
    load_all(B::screen_names(), "",
             [&](const std::string& k, std::vector<uint32_t>&& p, int w, int h) {
                 return board.set_screen_picture(k, std::move(p), w, h);
             });
}
