// Board operations the host calls that belong to picture features the board does not have
// yet (motion-smoothing history, replacement pictures for the stage skies and screens). Each
// call goes to the board's own operation once it has one; until then the host carries on
// without the feature.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace board_video {

template <class B>
void reset_smoothing(B& b) {
    if constexpr (requires { b.reset_smoothing(); }) b.reset_smoothing();
}

// The keys of the stages and screens that take replacement pictures (none without them).
template <class B>
std::vector<std::string> stage_names() {
    if constexpr (requires { B::stage_names(); })
        return B::stage_names();
    else
        return {};
}

template <class B>
std::vector<std::string> screen_names() {
    if constexpr (requires { B::screen_names(); })
        return B::screen_names();
    else
        return {};
}

template <class B>
bool set_stage_picture(B& b, const std::string& key, std::vector<uint32_t>&& pixels, int w, int h) {
    if constexpr (requires { b.set_stage_picture(key, std::move(pixels), w, h); })
        return b.set_stage_picture(key, std::move(pixels), w, h);
    else
        return false;
}

template <class B>
bool set_screen_picture(B& b, const std::string& key, std::vector<uint32_t>&& pixels, int w,
                        int h) {
    if constexpr (requires { b.set_screen_picture(key, std::move(pixels), w, h); })
        return b.set_screen_picture(key, std::move(pixels), w, h);
    else
        return false;
}

} // namespace board_video
