#include "host/assets.h"

#include <SDL3/SDL.h>

#include <memory>

#include "host/save_files.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

const char* const installed_assets_folder = GRALBEX_INSTALLED_ASSETS;
const char* const source_assets_folder = GRALBEX_SOURCE_ASSETS;

std::string find_assets_folder(const std::string& base, const std::string& source_folder) {
    for (const std::string& folder :
         {base + "assets", base + "../../assets", base + installed_assets_folder,
          std::string("assets"), source_folder}) {
        if (folder.empty()) continue;
        if (FILE* f = open_regular_file(folder + "/ui/menu.rml")) {
            std::fclose(f);
            return folder;
        }
    }
    return "assets";
}

std::string find_assets_folder() {
    const char* base = SDL_GetBasePath();
    return find_assets_folder(base ? base : "", source_assets_folder);
}

bool decode_picture(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height,
                    int max_side) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(open_regular_file(path), std::fclose);
    int w = 0, h = 0, channels = 0;
    if (!file || !stbi_info_from_file(file.get(), &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > max_side || h > max_side) {
        std::fprintf(stderr, "background: %s is %dx%d, larger than %d per side: not used\n",
                     path.c_str(), w, h, max_side);
        return false;
    }
    stbi_uc* rgba = stbi_load_from_file(file.get(), &w, &h, &channels, 4);
    if (!rgba) return false;
    pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const stbi_uc* p = rgba + 4 * i;
        pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    stbi_image_free(rgba);
    width = w;
    height = h;
    return true;
}

bool decode_first_picture(const std::string& path_stem, std::string& path,
                          std::vector<uint32_t>& pixels, int& width, int& height) {
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        path = path_stem + ext;
        if (decode_picture(path, pixels, width, height)) return true;
    }
    return false;
}
