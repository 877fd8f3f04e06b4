#include "host/assets.h"

#include <SDL3/SDL.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

std::string find_assets_folder(const std::string& base) {
    for (const std::string& folder :
         {base + "assets", base + "../../assets", std::string("assets")}) {
        if (FILE* f = std::fopen((folder + "/ui/menu.rml").c_str(), "rb")) {
            std::fclose(f);
            return folder;
        }
    }
    return "assets";
}

std::string find_assets_folder() {
    const char* base = SDL_GetBasePath();
    return find_assets_folder(base ? base : "");
}

bool decode_picture(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height,
                    int max_side) {
    int w = 0, h = 0, channels = 0;
    if (!stbi_info(path.c_str(), &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || w > max_side || h > max_side) {
        std::fprintf(stderr, "background: %s is %dx%d, larger than %d per side: not used\n",
                     path.c_str(), w, h, max_side);
        return false;
    }
    stbi_uc* rgba = stbi_load(path.c_str(), &w, &h, &channels, 4);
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
