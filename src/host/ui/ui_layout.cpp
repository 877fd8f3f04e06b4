// Layout: blocks stacked downwards, inline text broken into lines at spaces within the
// block's width, floats at the top of the inline run that holds them, absolutely positioned
// boxes within their nearest positioned ancestor (or the viewport), scroll containers.
#include <algorithm>
#include <cmath>

#include "host/ui/ui_internal.h"

namespace ui {

// State of one layout pass: fonts, density, viewport size, and the absolutely positioned boxes met
// during normal flow, which are placed only after the flow has finished so that their containing
// boxes are final.
struct layout_engine::run {
    font_engine& fonts;
    float density;
    float view_w, view_h;
    struct pending {
        element* e;
        element* containing; // null: the viewport
    };
    std::vector<pending> absolutes;

    // One unit for line breaking: a word, a single collapsed space, or a br. st gives the line
    // height (and, for br, the break), owner is the element whose box grows to cover the token,
    // and w is the measured width.
    struct token {
        std::u32string text;
        bool space = false;
        bool line_break = false;
        const style* st = nullptr;
        element* owner = nullptr;
        float w = 0;
    };

    // A negative value is a multiple of the font size (-1.5 at 16 px gives 24), a positive one is
    // a length, and 0 means 1.2 times the font size (16 px gives 19.2).
    static float line_height(const style& s) {
        if (s.line_height < 0) return -s.line_height * s.font_size;
        return s.line_height > 0 ? s.line_height : 1.2f * s.font_size;
    }
    // Font sizes are rounded to whole pixels with a minimum of 1: 13.6 gives 14 and 0.3 gives 1.
    static int px_size(const style& s) { return std::max(1, int(std::lround(s.font_size))); }
    int face(const style& s) const {
        return fonts.find_face(s.font_family, s.font_weight, s.italic);
    }

    static bool shown(const element& c) {
        return c.is_text() || c.style_.display != display_t::none;
    }
    static bool is_absolute(const element& c) {
        return !c.is_text() && c.style_.position == position_t::absolute;
    }
    // Absolute positioning takes precedence over float, and floats and absolute boxes never count
    // as blocks, whatever their display.
    static bool is_float(const element& c) {
        return !c.is_text() && c.style_.floating != float_side::none && !is_absolute(c);
    }
    static bool is_block(const element& c) {
        return !c.is_text() && c.style_.display == display_t::block && !is_float(c) &&
               !is_absolute(c);
    }

    float len(const length& l, float ref, float fallback) const {
        return resolve(l, ref, density, fallback);
    }

    // Boxes are reset before each pass because lines() grows inline element boxes as unions and
    // would otherwise merge them with old positions.
    static void clear_boxes(element& e) {
        e.box_ = {};
        e.has_box_ = false;
        e.fragments_.clear();
        for (auto& c : e.children_) clear_boxes(*c);
    }

    // The inline tokens of one child of e (text takes e's style).
    void collect_child(element& e, element& c, std::vector<token>& out) {
        // An inline child element adds its content to the same token stream, and its text is owned
        // by that child. A br adds a line-break token, while hidden and absolute children add
        // nothing.
        if (!c.is_text()) {
            if (!shown(c) || is_absolute(c)) return;
            if (c.tag_ != "br") {
                collect(c, out);
                return;
            }
            token b;
            b.line_break = true;
            b.st = &c.style_;
            b.owner = &c;
            out.push_back(b);
            return;
        }
        token word;
        word.st = &e.style_;
        word.owner = &e;
        auto add = [&](token t) {
            // Tokens are measured with the parent's font, which is also the style recorded in st.
            t.w = fonts.measure(face(e.style_), px_size(e.style_), t.text);
            out.push_back(std::move(t));
        };
        for (char32_t ch : decode_utf8(c.text_)) {
            if (ch != U' ' && ch != U'\t' && ch != U'\n' && ch != U'\r') {
                word.text.push_back(ch);
                continue;
            }
            if (!word.text.empty()) add(word);
            word.text.clear();
            // Whitespace collapses: a run of spaces, tabs or newlines gives one space token, and
            // none when the previous token is already a space from the same element. For example,
            // "a  \n b" gives "a", " ", "b".
            if (out.empty() || !out.back().space || out.back().owner != &e) {
                token sp = word;
                sp.text.assign(1, U' ');
                sp.space = true;
                add(sp);
            }
        }
        if (!word.text.empty()) add(word);
    }

    // The inline tokens of an element's content.
    void collect(element& e, std::vector<token>& out) {
        for (auto& c : e.children_) collect_child(e, *c, out);
    }

    // The horizontal margins and padding of an element.
    float side_edges(const element& e, float cbw) const {
        const style& s = e.style_;
        // Percentages resolve against the containing width, and auto counts as 0.
        return len(s.margin[1], cbw, 0) + len(s.margin[3], cbw, 0) + len(s.padding[1], cbw, 0) +
               len(s.padding[3], cbw, 0);
    }

    // The widest the element's margin box gets without breaking lines.
    float max_content(element& e, float cbw) {
        const style& s = e.style_;
        const float edges = side_edges(e, cbw);
        if (s.width.unit != length::automatic) return len(s.width, cbw, 0) + edges;
        float inline_w = 0, widest = 0;
        std::vector<token> tokens;
        for (auto& c : e.children_) {
            if (!shown(*c) || is_absolute(*c)) continue;
            if (is_block(*c) || is_float(*c))
                widest = std::max(widest, max_content(*c, cbw));
            else
                collect_child(e, *c, tokens);
        }
        for (const token& t : tokens) inline_w += t.w;
        return std::max(widest, inline_w) + edges;
    }

    // Lays out a block-level box at (x, y) in a containing block cbw wide (cbh high, or
    // below 0 when that is not known); returns its margin-box height. A forced width or
    // height (0 or more) replaces the content size that the style would give.
    float block(element& e, float x, float y, float cbw, float cbh, element* positioned,
                float forced_w = -1, float forced_h = -1) {
        const style& s = e.style_;
        float m[4], p[4];
        for (int i = 0; i < 4; i++) {
            m[i] = len(s.margin[i], cbw, 0);
            p[i] = len(s.padding[i], cbw, 0);
        }
        float w = forced_w;
        // Auto margins are resolved only for an explicit width. With both auto, a 300 wide
        // containing block, width 100 and padding 10 + 10, the spare 180 gives margins of 90 each.
        // With only the left auto, it takes what the right margin leaves. A right auto margin
        // alone stays 0.
        if (w < 0 && s.width.unit != length::automatic) {
            w = len(s.width, cbw, 0);
            const float spare = cbw - w - p[1] - p[3];
            const bool auto_l = s.margin[3].unit == length::automatic;
            const bool auto_r = s.margin[1].unit == length::automatic;
            if (auto_l && auto_r)
                m[1] = m[3] = std::max(0.0f, (spare) / 2);
            else if (auto_l)
                m[3] = std::max(0.0f, spare - m[1]);
        }
        // An auto width fills the containing block after margins and padding, never going below 0.
        if (w < 0) w = std::max(0.0f, cbw - m[1] - m[3] - p[1] - p[3]);
        float h = forced_h;
        // A percentage height needs a known containing height; otherwise the height is left to the
        // content.
        if (h < 0 && s.height.unit != length::automatic &&
            (s.height.unit != length::percent || cbh >= 0))
            h = len(s.height, cbh, 0);
        e.box_.x = x + m[3];
        e.box_.y = y + m[0];
        // The box covers content and padding but not margins.
        e.box_.w = w + p[1] + p[3];
        e.has_box_ = true;
        // A non-static element becomes the containing block for absolute descendants.
        element* inner_positioned = s.position != position_t::static_position ? &e : positioned;
        const float content = children(e, e.box_.x + p[3], e.box_.y + p[0], w, h, inner_positioned);
        e.box_.h = (h >= 0 ? h : content) + p[0] + p[2];
        // The scroll range covers content that overflows a fixed height, and the current scroll
        // position is clamped again to the new range.
        e.scroll_height_ = std::max(e.box_.h, content + p[0] + p[2]);
        e.set_scroll_top(e.scroll_top_);
        // Margins add up without collapsing: a bottom margin of 10 above a top margin of 20 leaves
        // a gap of 30.
        return e.box_.h + m[0] + m[2];
    }

    float children(element& e, float cx, float cy, float cw, float ch, element* positioned) {
        float y = cy;
        size_t i = 0;
        const size_t n = e.children_.size();
        // Blocks stack at y, and each maximal stretch of non-block children (text, inline
        // elements, floats, hidden or absolute ones) is laid out together as one inline run.
        while (i < n) {
            element& c = *e.children_[i];
            if (!shown(c)) {
                i++;
            } else if (is_absolute(c)) {
                absolutes.push_back({&c, positioned});
                i++;
            } else if (is_block(c)) {
                y += block(c, cx, y, cw, ch, positioned);
                i++;
            } else {
                size_t j = i;
                while (j < n && !is_block(*e.children_[j])) j++;
                y += inline_run(e, i, j, cx, y, cw, positioned);
                i = j;
            }
        }
        return y - cy;
    }

    // Children [from, to) of e: floats and inline content. Returns the height used.
    float inline_run(element& e, size_t from, size_t to, float cx, float y, float cw,
                     element* positioned) {
        // Floats are placed first, all at the run's top and in order, each narrowing the free
        // span; the run's text then flows around them.
        struct side_box {
            float x0, x1, bottom;
        };
        std::vector<side_box> floats;
        float left = cx, right = cx + cw, bottom = y;
        std::vector<token> tokens;
        for (size_t i = from; i < to; i++) {
            element& c = *e.children_[i];
            if (is_absolute(c)) {
                absolutes.push_back({&c, positioned});
                continue;
            }
            if (!shown(c)) continue;
            if (is_float(c)) {
                // A float is as wide as its content but no wider than the space left: with 200
                // left and 250 of content it gets 200.
                const float mw = std::min(max_content(c, cw), std::max(0.0f, right - left));
                const bool at_left = c.style_.floating == float_side::left;
                const float fx = at_left ? left : right - mw;
                const float fh =
                    block(c, fx, y, cw, -1, positioned, std::max(0.0f, mw - side_edges(c, cw)));
                floats.push_back({fx, fx + mw, y + fh});
                (at_left ? left : right) += at_left ? mw : -mw;
                bottom = std::max(bottom, y + fh);
                continue;
            }
            collect_child(e, c, tokens);
        }
        const float line_bottom = lines(e, tokens, floats, cx, cw, y);
        // The run is as tall as the lower of its last line and its lowest float.
        return std::max(bottom, line_bottom) - y;
    }

    template <class F>
    float lines(element& e, const std::vector<token>& tokens, const F& floats, float cx, float cw,
                float y) {
        const float strut = line_height(e.style_);
        std::vector<const token*> line;
        float line_y = y;
        // Only floats reaching below the given line top narrow the line. One starting at the
        // content's left edge (within half a pixel) pushes the left side; any other pulls the
        // right side in.
        auto edges = [&](float at, float& l, float& r) {
            l = cx;
            r = cx + cw;
            for (const auto& f : floats) {
                if (f.bottom <= at) continue;
                if (f.x0 <= cx + 0.5f)
                    l = std::max(l, f.x1);
                else
                    r = std::min(r, f.x0);
            }
        };
        // Trailing spaces are dropped. The line is as tall as the tallest line height among its
        // tokens, and never shorter than the block's own line height, and alignment shifts it
        // within the space that floats leave.
        auto finish = [&] {
            while (!line.empty() && line.back()->space) line.pop_back();
            if (line.empty()) return;
            float lh = strut;
            float used = 0;
            for (const token* t : line) {
                lh = std::max(lh, line_height(*t->st));
                used += t->w;
            }
            float l, r;
            edges(line_y, l, r);
            float x = l;
            if (e.style_.text_align == align_t::center)
                x += std::max(0.0f, (r - l - used) / 2);
            else if (e.style_.text_align == align_t::right)
                x += std::max(0.0f, r - l - used);
            for (const token* t : line) {
                if (t->line_break) continue;
                const float tlh = line_height(*t->st);
                const int f = face(*t->st);
                const font_engine::metrics m = fonts.face_metrics(f, px_size(*t->st));
                // Each token is centred vertically in the line, and its glyph box is centred in
                // its own line height. With lh and tlh 24, ascender 15 and descender 5, the
                // baseline is line_y + 2 + 15 = line_y + 17 after rounding.
                const float top = line_y + (lh - tlh) / 2;
                const float baseline =
                    std::round(top + (tlh - (m.ascender + m.descender)) / 2 + m.ascender);
                text_fragment* last = e.fragments_.empty() ? nullptr : &e.fragments_.back();
                // Touching tokens of the same owner, top and face extend the previous fragment, so
                // "a b" becomes one fragment rather than three.
                if (last && last->owner == t->owner && last->y == top && last->x + last->w == x &&
                    last->face == f) {
                    last->text += t->text;
                    last->w += t->w;
                } else {
                    text_fragment frag;
                    frag.text = t->text;
                    frag.x = x;
                    frag.y = top;
                    frag.w = t->w;
                    frag.h = tlh;
                    frag.baseline = baseline;
                    frag.face = f;
                    frag.size = px_size(*t->st);
                    frag.text_colour = t->st->text_colour;
                    frag.owner = t->owner;
                    e.fragments_.push_back(frag);
                }
                x += t->w;
            }
            line_y += lh;
            line.clear();
        };
        float x = 0;
        for (const token& t : tokens) {
            if (t.line_break) {
                // A br on an empty line still advances by one line height, so consecutive br
                // elements leave blank lines.
                if (line.empty()) line_y += strut;
                finish();
                x = 0;
                continue;
            }
            if (t.space && line.empty()) continue;
            float l, r;
            edges(line_y, l, r);
            // A word that would overflow the free width starts a new line; a word alone on a line
            // stays there even when it is wider than the line.
            if (!t.space && !line.empty() && x + t.w > r - l) {
                finish();
                x = 0;
            }
            line.push_back(&t);
            x += t.w;
        }
        finish();
        // Inline elements take the union of their fragments as their box.
        for (const text_fragment& f : e.fragments_) {
            // Every inline element between a fragment's owner and e, e excluded, grows its box to
            // cover the fragment.
            for (element* o = f.owner; o && o != &e; o = o->parent_) {
                const rect r{f.x, f.y, f.w, f.h};
                if (!o->has_box_) {
                    o->box_ = r;
                    o->has_box_ = true;
                } else {
                    const float x0 = std::min(o->box_.x, r.x), y0 = std::min(o->box_.y, r.y);
                    const float x1 = std::max(o->box_.x + o->box_.w, r.x + r.w);
                    const float y1 = std::max(o->box_.y + o->box_.h, r.y + r.h);
                    o->box_ = {x0, y0, x1 - x0, y1 - y0};
                }
            }
        }
        // This is the y of the last line's bottom, not a height; inline_run subtracts its start
        // from it.
        return line_y;
    }

    void place_absolute(const pending& a) {
        element& e = *a.e;
        const style& s = e.style_;
        // Without a positioned ancestor, the viewport is the containing block.
        const rect cb = a.containing ? a.containing->box_ : rect{0, 0, view_w, view_h};
        float m[4], p[4];
        for (int i = 0; i < 4; i++) {
            m[i] = len(s.margin[i], cb.w, 0);
            p[i] = len(s.padding[i], cb.w, 0);
        }
        const bool has_l = s.left.unit != length::automatic,
                   has_r = s.right.unit != length::automatic;
        const bool has_t = s.top.unit != length::automatic,
                   has_b = s.bottom.unit != length::automatic;
        const float l = len(s.left, cb.w, 0), r = len(s.right, cb.w, 0);
        const float t = len(s.top, cb.h, 0), b = len(s.bottom, cb.h, 0);
        // Width comes from an explicit width, or is stretched between left and right when both are
        // set, or else shrinks to the max-content width.
        float w;
        if (s.width.unit != length::automatic)
            w = len(s.width, cb.w, 0);
        else if (has_l && has_r)
            w = std::max(0.0f, cb.w - l - r - m[1] - m[3] - p[1] - p[3]);
        else
            w = std::max(0.0f, max_content(e, cb.w) - m[1] - m[3] - p[1] - p[3]);
        float h = -1;
        if (s.height.unit != length::automatic)
            h = len(s.height, cb.h, 0);
        else if (has_t && has_b)
            h = std::max(0.0f, cb.h - t - b - m[0] - m[2] - p[0] - p[2]);
        const float outer_w = w + m[1] + m[3] + p[1] + p[3];
        // Left wins over right, and with neither the box sits at the containing block's left edge;
        // for example, right 20 and outer width 100 in a 400 wide block give x = cb.x + 280.
        const float x = has_l ? cb.x + l : has_r ? cb.x + cb.w - r - outer_w : cb.x;
        float y = has_t ? cb.y + t : cb.y;
        // Bottom positions the box only when its height is known; otherwise the box starts at the
        // top of the containing block.
        if (!has_t && has_b && h >= 0) y = cb.y + cb.h - b - (h + m[0] + m[2] + p[0] + p[2]);
        // Forced sizes are passed, so block() skips its own auto-margin and auto-width rules here.
        block(e, x, y, cb.w, cb.h, a.containing, w, h);
    }
};

void layout_engine::layout(document& doc, font_engine& fonts, float width, float height,
                           float density) {
    // Styles have to be computed before boxes are cleared and laid out, because every step below
    // reads style_.
    compute_styles(doc, density);
    run r{fonts, density, width, height, {}};
    run::clear_boxes(doc);
    doc.box_ = {0, 0, width, height};
    doc.has_box_ = true;
    const float content = r.children(doc, 0, 0, width, height, nullptr);
    // Placing a box can queue more absolutes from its own subtree, so the loop re-reads the size
    // on each pass instead of iterating a range.
    for (size_t i = 0; i < r.absolutes.size(); i++) r.place_absolute(r.absolutes[i]);
    // The document scrolls only when its content is taller than the viewport.
    doc.scroll_height_ = std::max(height, content);
}

} // namespace ui
