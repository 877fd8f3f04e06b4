#include "host/host_env.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

int leading_int(const char* text) {
    return int(std::clamp<long long>(std::strtoll(text, nullptr, 10), INT_MIN, INT_MAX));
}

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? leading_int(v) : fallback;
}

std::vector<std::string> split_key_list(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        if (comma > at) out.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

int menu_key_scancode(const std::string& name) {
    static const struct {
        const char* name;
        int scancode;
    } shortcuts[] = {{"esc", SDL_SCANCODE_ESCAPE},  {"up", SDL_SCANCODE_UP},
                     {"down", SDL_SCANCODE_DOWN},   {"left", SDL_SCANCODE_LEFT},
                     {"right", SDL_SCANCODE_RIGHT}, {"enter", SDL_SCANCODE_RETURN}};
    for (const auto& s : shortcuts)
        if (name == s.name) return s.scancode;
    return int(SDL_GetScancodeFromName(name.c_str()));
}
