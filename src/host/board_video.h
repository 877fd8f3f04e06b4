// The board's render operations as the host calls them. Each call goes to the board's own
// operation; a board built without that operation keeps the host working: the settings are
// still recorded where the board has a field for them, and nothing new is drawn.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace board_video {

template <class B>
void set_render_scale(B& b, int scale) {
    if constexpr (requires { b.set_render_scale(scale); })
        b.set_render_scale(scale);
    else
        b.render_scale = std::clamp(scale, 1, 12);
}

template <class B>
void set_smoothing(B& b, bool on) {
    if constexpr (requires { b.set_smoothing(on); })
        b.set_smoothing(on);
    // Without motion smoothing the board keeps drawing every frame itself.
}

template <class B>
void set_aspect(B& b, float aspect) {
    if constexpr (requires { b.set_aspect(aspect); })
        b.set_aspect(aspect);
    else
        b.aspect = std::clamp(aspect, 1.3333334f, 3.5555556f);
}

template <class B>
void set_background_filter(B& b, int mode) {
    if constexpr (requires { b.set_background_filter(mode); })
        b.set_background_filter(mode);
}

template <class B>
void render_frame(B& b) {
    if constexpr (requires { b.render_frame(); })
        b.render_frame();
}

template <class B>
void render_smoothed(B& b, double t) {
    if constexpr (requires { b.render_smoothed(t); })
        b.render_smoothed(t);
}

template <class B>
void reset_smoothing(B& b) {
    if constexpr (requires { b.reset_smoothing(); })
        b.reset_smoothing();
}

template <class B>
int quads_drawn(const B& b) {
    if constexpr (requires { b.quads_drawn; })
        return int(b.quads_drawn);
    else
        return 0;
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
bool set_screen_picture(B& b, const std::string& key, std::vector<uint32_t>&& pixels, int w, int h) {
    if constexpr (requires { b.set_screen_picture(key, std::move(pixels), w, h); })
        return b.set_screen_picture(key, std::move(pixels), w, h);
    else
        return false;
}

}  // namespace board_video
