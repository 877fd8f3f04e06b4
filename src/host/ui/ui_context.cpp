// The library (interfaces, fonts, contexts) and the context: its documents, layout upkeep,
// drawing and the mouse events, which bubble from the element under the pointer to the
// document.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/ui/ui_internal.h"

namespace ui {

library::library() = default;

library::~library() { shutdown(); }

bool library::initialise() {
    initialised_ = true;
    return true;
}

void library::shutdown() {
    contexts_.clear();
    initialised_ = false;
}

bool library::load_font_face(const std::string& path) {
    return initialised_ && fonts_.load_face(path);
}

context* library::create_context(const std::string& name, int width, int height) {
    if (!initialised_ || get_context(name) || width < 0 || height < 0) return nullptr;
    contexts_.push_back(std::make_unique<context>(*this, name, width, height));
    return contexts_.back().get();
}

bool library::remove_context(const std::string& name) {
    const auto n = std::erase_if(contexts_, [&](const auto& c) { return c->name() == name; });
    return n > 0;
}

context* library::get_context(const std::string& name) const {
    for (const auto& c : contexts_)
        if (c->name() == name) return c.get();
    return nullptr;
}

context::context(library& lib, std::string name, int width, int height)
    : lib_(lib), name_(std::move(name)), width_(width), height_(height) {}

context::~context() = default;

void context::set_dimensions(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    for (auto& d : documents_) d->mark_dirty();
}

void context::set_density_independent_pixel_ratio(float ratio) {
    if (ratio == density_) return;
    density_ = ratio;
    for (auto& d : documents_) d->mark_dirty();
}

document* context::load_document_from_memory(std::string_view markup,
                                             const std::string& base_folder) {
    auto d = std::make_unique<document>(this);
    if (!d->load_markup(markup, base_folder)) return nullptr;
    documents_.push_back(std::move(d));
    return documents_.back().get();
}

document* context::load_document(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return nullptr;
    std::ostringstream ss;
    ss << f.rdbuf();
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return load_document_from_memory(ss.str(), base);
}

void document::update_layout() {
    if (!dirty_) return;
    dirty_ = false;
    layout_engine::layout(*this, context_->lib().fonts(), float(context_->width()),
                          float(context_->height()), context_->density_independent_pixel_ratio());
}

void context::update() {
    for (auto& d : documents_) d->update_layout();
    if (dispatch_depth_ == 0) forget_detached();
}

void context::render() {
    render_interface* r = lib_.get_render_interface();
    if (!r) return;
    for (auto& d : documents_) {
        if (!d->is_visible()) continue;
        d->update_layout();
        painter::paint(*d, *r, lib_.fonts());
    }
}

element* context::element_at(float x, float y) {
    for (auto it = documents_.rbegin(); it != documents_.rend(); ++it) {
        document& d = **it;
        if (!d.is_visible()) continue;
        d.update_layout();
        if (element* e = painter::hit(d, x, y)) return e;
    }
    return nullptr;
}

// Pointers into elements that left the tree are dropped before those elements go.
void context::forget_detached() {
    auto attached = [](element* e) {
        while (e->parent()) e = e->parent();
        return e == e->owner_document();
    };
    if (hover_ && !attached(hover_)) hover_ = nullptr;
    if (pressed_ && !attached(pressed_)) pressed_ = nullptr;
    for (auto& d : documents_) d->release_detached();
}

void context::dispatch(const std::string& type, element* target) {
    if (!target) return;
    dispatch_depth_++;
    event ev{type, target, nullptr, false};
    // Capture listeners from the document down, then bubbling from the target up.
    std::vector<element*> chain;
    for (element* e = target; e; e = e->parent()) chain.push_back(e);
    auto call = [&](element* e, bool capture) {
        ev.current = e;
        const auto listeners = e->listeners_; // a listener may add or remove listeners
        for (const auto& l : listeners)
            if (l.type == type && l.capture == capture && !ev.stopped)
                l.listener->process_event(ev);
    };
    for (auto it = chain.rbegin(); it != chain.rend() && !ev.stopped; ++it) call(*it, true);
    for (element* e : chain) {
        if (ev.stopped) break;
        call(e, false);
    }
    if (--dispatch_depth_ == 0) forget_detached();
}

void context::process_mouse_move(int x, int y, int) {
    mouse_x_ = x;
    mouse_y_ = y;
    element* e = element_at(float(x), float(y));
    if (e == hover_) return;
    hover_ = e;
    dispatch("mouseover", e);
}

void context::process_mouse_button_down(int button, int) {
    if (button != 0) return;
    hover_ = element_at(float(mouse_x_), float(mouse_y_));
    pressed_ = hover_;
    dispatch("mousedown", pressed_);
}

void context::process_mouse_button_up(int button, int) {
    if (button != 0) return;
    element* e = element_at(float(mouse_x_), float(mouse_y_));
    element* pressed = pressed_;
    pressed_ = nullptr;
    dispatch_depth_++; // both events see the same elements
    dispatch("mouseup", e);
    if (e && e == pressed) dispatch("click", e);
    if (--dispatch_depth_ == 0) forget_detached();
}

} // namespace ui
