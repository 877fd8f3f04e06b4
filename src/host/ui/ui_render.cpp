// Drawing a laid-out document through the SDL renderer (boxes, then text, each scroll
// container clipping and shifting what it holds) and finding the element under a point.
#include <algorithm>
#include <cmath>
#include <optional>

#include "host/ui/ui_internal.h"

namespace ui {

namespace {

// Returns the overlap of the current clip and a box, or the box itself when there is no clip yet;
// width and height floor at 0 when they do not overlap. For example {0,0,100,100} and
// {50,80,100,100} give x0=50, y0=80, x1=100, y1=100, so {50,80,50,20}.
std::optional<rect> intersect(const std::optional<rect>& a, const rect& b) {
    if (!a) return b;
    const float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    const float x1 = std::min(a->x + a->w, b.x + b.w), y1 = std::min(a->y + a->h, b.y + b.h);
    return rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Moves a layout box vertically by the scroll offset gathered from its enclosing scroll
// containers; layout boxes themselves never carry that offset.
rect shifted(const rect& r, float dy) { return {r.x, r.y + dy, r.w, r.h}; }

} // namespace

// Holds the renderer and font engine for one painter::paint call; hit is static and uses neither.
struct painter::run {
    render_interface* out = nullptr;
    font_engine* fonts = nullptr;

    // An empty clip clears the renderer's clip rather than clipping to nothing.
    void apply_clip(const std::optional<rect>& clip) {
        if (clip)
            out->set_clip(&*clip);
        else
            out->set_clip(nullptr);
    }

    // dy is the scroll offset gathered so far and clip the area left visible by the enclosing
    // containers. Drawing order is background, then in-flow children, then this element's own text
    // fragments, then absolutely positioned children, so absolute children end up over the text.
    void paint(element& e, float dy, std::optional<rect> clip) {
        if (e.is_text() || e.style_.display == display_t::none || !e.has_box_) return;
        // A zero-alpha background is skipped instead of being drawn invisibly.
        if (e.style_.background.a) out->fill(shifted(e.box_, dy), e.style_.background);
        float inner_dy = dy;
        // The container's own box is clipped at its position before its scroll is applied; only
        // its contents move up by scroll_top_, so the clip stays put while they scroll under it.
        if (e.style_.overflow != overflow_t::visible) {
            clip = intersect(clip, shifted(e.box_, dy));
            apply_clip(clip);
            inner_dy -= e.scroll_top_;
        }
        for (auto& c : e.children_)
            if (!c->is_text() && c->style_.position != position_t::absolute)
                paint(*c, inner_dy, clip);
        // Fragments are drawn with dx 0, so their x is already a page coordinate; only the scroll
        // offset is added.
        for (const text_fragment& f : e.fragments_) out->draw_text(*fonts, f, 0, inner_dy);
        for (auto& c : e.children_)
            if (!c->is_text() && c->style_.position == position_t::absolute)
                paint(*c, inner_dy, clip);
        if (e.style_.overflow != overflow_t::visible) apply_clip(clip = std::nullopt);
    }

    // The deepest element under (x, y), the later sibling first (it is drawn on top).
    static element* hit(element& e, float x, float y, float dy, std::optional<rect> clip) {
        // Skips the same elements that paint skips, so nothing hidden or unlaid can be hit.
        if (e.is_text() || e.style_.display == display_t::none || !e.has_box_) return nullptr;
        const rect r = shifted(e.box_, dy);
        // A point outside the inherited clip rules out this element and its whole subtree at once.
        if (clip && !clip->contains(x, y)) return nullptr;
        float inner_dy = dy;
        // Narrows the clip and applies scroll exactly as paint does, so scrolled-out content
        // cannot be hit.
        if (e.style_.overflow != overflow_t::visible) {
            clip = intersect(clip, r);
            inner_dy -= e.scroll_top_;
        }
        for (auto it = e.children_.rbegin(); it != e.children_.rend(); ++it)
            if (element* h = hit(**it, x, y, inner_dy, clip)) return h;
        // The element itself is returned only when none of its children claims the point.
        return r.contains(x, y) ? &e : nullptr;
    }
};

// Top-level elements start with no offset and no clip; the clip is cleared at the end so the
// renderer's owner does not inherit one.
void painter::paint(document& doc, render_interface& r, font_engine& fonts) {
    run p{&r, &fonts};
    for (auto& c : doc.children_) p.paint(*c, 0, std::nullopt);
    r.set_clip(nullptr);
}

// Falls back to the document itself when the point is inside its box but no element claims it.
element* painter::hit(document& doc, float x, float y) {
    for (auto it = doc.children_.rbegin(); it != doc.children_.rend(); ++it)
        if (element* h = run::hit(**it, x, y, 0, std::nullopt)) return h;
    return doc.box_.contains(x, y) ? &doc : nullptr;
}

render_interface::render_interface(SDL_Renderer* renderer) : renderer_(renderer) {}

// Destroys every page texture that page_texture created and cached.
render_interface::~render_interface() {
    for (auto& t : textures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
}

// Saves the owner's draw colour and blend mode for end_frame, which must follow, then resets the
// viewport and clip to the whole target so box coordinates map directly to it.
void render_interface::begin_frame_keep() {
    SDL_GetRenderDrawColor(renderer_, &saved_colour_[0], &saved_colour_[1], &saved_colour_[2],
                           &saved_colour_[3]);
    SDL_GetRenderDrawBlendMode(renderer_, &saved_blend_);
    SDL_SetRenderViewport(renderer_, nullptr);
    SDL_SetRenderClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, blend_mode);
}

// The renderer's draw colour and blend mode go back to what its owner had set.
void render_interface::end_frame() {
    // The clip is cleared here rather than restored.
    SDL_SetRenderClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, saved_colour_[0], saved_colour_[1], saved_colour_[2],
                           saved_colour_[3]);
    SDL_SetRenderDrawBlendMode(renderer_, saved_blend_);
}

// The draw colour is set on every call; the blend mode chosen in begin_frame_keep decides how its
// alpha mixes.
void render_interface::fill(const rect& r, colour c) {
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    const SDL_FRect f{r.x, r.y, r.w, r.h};
    SDL_RenderFillRect(renderer_, &f);
}

// A null rect clears the clip. Otherwise the box is rounded outward, floor for its start and ceil
// for its end, so partly covered pixels stay inside. For example x=10.4, w=5.2 gives x0=10 and
// x1=ceil(15.6)=16, so width 6.
void render_interface::set_clip(const rect* r) {
    if (!r) {
        SDL_SetRenderClipRect(renderer_, nullptr);
        return;
    }
    // Held within what an int holds (a runaway layout gives a huge box, and not a number is
    // taken as 0).
    auto to_int = [](float v) { return v == v ? int(std::clamp(v, -1e9f, 1e9f)) : 0; };
    const int x0 = to_int(std::floor(r->x)), y0 = to_int(std::floor(r->y));
    const int x1 = to_int(std::ceil(r->x + r->w)), y1 = to_int(std::ceil(r->y + r->h));
    const SDL_Rect c{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    SDL_SetRenderClipRect(renderer_, &c);
}

// Creates one texture per font atlas page on first use and re-uploads it whenever the page's
// version changes. It returns nullptr for a page outside fonts.pages() or when creation fails.
// textures_ grows to page + 1 entries.
SDL_Texture* render_interface::page_texture(font_engine& fonts, int page) {
    if (page < 0 || size_t(page) >= fonts.pages().size()) return nullptr;
    if (textures_.size() <= size_t(page)) textures_.resize(size_t(page) + 1);
    page_texture_t& t = textures_[size_t(page)];
    const font_engine::page& p = fonts.pages()[size_t(page)];
    if (!t.texture) {
        t.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                      font_engine::page_size, font_engine::page_size);
        if (!t.texture) return nullptr;
        SDL_SetTextureBlendMode(t.texture, blend_mode);
        // Nearest scaling keeps glyph texels from being blurred by filtering.
        SDL_SetTextureScaleMode(t.texture, SDL_SCALEMODE_NEAREST);
    }
    if (t.version != p.version) {
        // White glyphs whose alpha is the coverage; the vertex colour tints them.
        std::vector<uint32_t> pixels(p.coverage.size());
        // Alpha goes in the top byte of ARGB8888: coverage 128 becomes 0x80ffffff.
        for (size_t i = 0; i < pixels.size(); i++)
            pixels[i] = (uint32_t(p.coverage[i]) << 24) | 0xffffffu;
        // The row pitch is page_size pixels of four bytes each.
        SDL_UpdateTexture(t.texture, nullptr, pixels.data(), font_engine::page_size * 4);
        // Recording the version makes later calls skip the upload until the font engine changes
        // the page.
        t.version = p.version;
    }
    return t.texture;
}

// Builds a textured quad per glyph and batches consecutive glyphs from the same atlas page into
// one SDL_RenderGeometry call. A batch is flushed whenever the page changes and once at the end.
void render_interface::draw_text(font_engine& fonts, const text_fragment& f, float dx, float dy) {
    const SDL_FColor c{f.text_colour.r / 255.0f, f.text_colour.g / 255.0f, f.text_colour.b / 255.0f,
                       f.text_colour.a / 255.0f};
    // Multiplying atlas pixel positions by inv gives texture coordinates in 0..1.
    constexpr float inv = 1.0f / float(font_engine::page_size);
    // The pen starts on a whole pixel and each advance is rounded, so every glyph origin stays on
    // an integer x.
    float pen = std::round(f.x + dx);
    const float base = f.baseline + dy;
    std::vector<SDL_Vertex> verts;
    std::vector<int> index;
    // -1 means no batch is open yet; flush does nothing while verts is empty.
    int page = -1;
    auto flush = [&] {
        if (!verts.empty())
            SDL_RenderGeometry(renderer_, page_texture(fonts, page), verts.data(),
                               int(verts.size()), index.data(), int(index.size()));
        verts.clear();
        index.clear();
    };
    for (char32_t ch : f.text) {
        const font_engine::glyph& g = fonts.get_glyph(f.face, f.size, ch);
        // Glyphs with no atlas page draw nothing but still advance the pen.
        if (g.page >= 0) {
            if (g.page != page) {
                flush();
                page = g.page;
            }
            // left offsets the bitmap from the pen and top lifts it above the baseline. For
            // example pen 10, left 1, baseline 20, top 12, w 6, h 9 give the quad (11,8) to
            // (17,17).
            const float x0 = pen + float(g.left), y0 = base - float(g.top);
            const float x1 = x0 + float(g.w), y1 = y0 + float(g.h);
            const float u0 = float(g.x) * inv, v0 = float(g.y) * inv;
            const float u1 = float(g.x + g.w) * inv, v1 = float(g.y + g.h) * inv;
            const int b = int(verts.size());
            verts.push_back({{x0, y0}, c, {u0, v0}});
            verts.push_back({{x1, y0}, c, {u1, v0}});
            verts.push_back({{x1, y1}, c, {u1, v1}});
            verts.push_back({{x0, y1}, c, {u0, v1}});
            // Two triangles, 0-1-2 and 0-2-3, cover the quad; b offsets them because one vertex
            // array holds the whole batch.
            for (int k : {0, 1, 2, 0, 2, 3}) index.push_back(b + k);
        }
        pen += std::round(g.advance);
    }
    flush();
}

} // namespace ui
