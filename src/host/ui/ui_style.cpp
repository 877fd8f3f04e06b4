// Style sheets: rules with tag, class and id selectors (combined and descendant), and the
// cascade that computes each element's style, inheriting the text properties.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/ui/ui_internal.h"

namespace ui {

// compute stores each finished style on its element through set.
struct style_engine {
    static void set(element& e, const style& s) { e.style_ = s; }
};

namespace {

// Returns a copy without leading and trailing whitespace; an all-space input gives an empty
// string.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(uint8_t(s[b]))) b++;
    while (e > b && std::isspace(uint8_t(s[e - 1]))) e--;
    return std::string(s.substr(b, e - b));
}

// Lowercases byte by byte; the cast to uint8_t keeps negative char values away from tolower.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return char(std::tolower(uint8_t(c))); });
    return s;
}

std::string strip_comments(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text.substr(i, 2) == "/*") {
            const size_t e = text.find("*/", i + 2);
            if (e == std::string_view::npos) break;
            i = e + 1;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Parses one compound such as "div.a.b#x": a tag or '*', then any run of .class and #id parts. '*'
// or a missing tag leaves tag empty, which matches any tag. Tags are lowercased but classes and
// ids keep their case. A second #id replaces the first. It fails on an empty name after '.' or '#'
// and on any other character.
bool parse_compound(const std::string& s, style_rule::compound& c) {
    size_t i = 0;
    auto ident = [&] {
        const size_t b = i;
        while (i < s.size() && (std::isalnum(uint8_t(s[i])) || s[i] == '-' || s[i] == '_')) i++;
        return s.substr(b, i - b);
    };
    if (i < s.size() && s[i] == '*')
        i++;
    else
        c.tag = lower(ident());
    while (i < s.size()) {
        const char k = s[i++];
        const std::string n = ident();
        if (n.empty()) return false;
        if (k == '.')
            c.classes.push_back(n);
        else if (k == '#')
            c.id = n;
        else
            return false;
    }
    return true;
}

// Whitespace-separated compounds form a descendant chain. Specificity adds 100 per id, 10 per
// class and 1 per tag, so "div .a.b #x" scores 1 + 20 + 100 = 121. Running i up to text.size()
// flushes the last word. A blank selector yields no compounds and fails.
bool parse_selector(const std::string& text, style_rule& r) {
    std::string part;
    for (size_t i = 0; i <= text.size(); i++) {
        if (i == text.size() || std::isspace(uint8_t(text[i]))) {
            if (!part.empty()) {
                style_rule::compound c;
                if (!parse_compound(part, c)) return false;
                r.specificity +=
                    (c.id.empty() ? 0 : 100) + 10 * int(c.classes.size()) + (c.tag.empty() ? 0 : 1);
                r.selector.push_back(std::move(c));
            }
            part.clear();
        } else {
            part.push_back(text[i]);
        }
    }
    return !r.selector.empty();
}

// Splits on ';' and then at the first ':' of each piece, so later colons stay in the value. Names
// are lowercased and values only trimmed. Pieces without a colon or with an empty name are
// dropped.
std::vector<std::pair<std::string, std::string>> parse_declarations(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t b = 0;
    while (b < body.size()) {
        size_t e = body.find(';', b);
        if (e == std::string_view::npos) e = body.size();
        const std::string_view d = body.substr(b, e - b);
        const size_t colon = d.find(':');
        if (colon != std::string_view::npos) {
            std::string name = lower(trim(d.substr(0, colon)));
            std::string value = trim(d.substr(colon + 1));
            if (!name.empty()) out.emplace_back(std::move(name), std::move(value));
        }
        b = e + 1;
    }
    return out;
}

// Empty tag and id fields match any element; every listed class must be set.
bool matches(const style_rule::compound& c, const element& e) {
    if (!c.tag.empty() && c.tag != e.tag()) return false;
    if (!c.id.empty() && c.id != e.id()) return false;
    for (const auto& k : c.classes)
        if (!e.is_class_set(k)) return false;
    return true;
}

// The last compound must match the element itself. Earlier compounds are then matched right to
// left against ancestors, each time taking the nearest matching one and continuing above it. For
// "ul li a" on an a, the nearest li ancestor is found, then a ul above that li. parse_selector
// guarantees a non-empty selector.
bool matches(const style_rule& r, const element& e) {
    int i = int(r.selector.size()) - 1;
    if (!matches(r.selector[size_t(i)], e)) return false;
    const element* p = e.parent();
    for (i--; i >= 0; i--) {
        while (p && !matches(r.selector[size_t(i)], *p)) p = p->parent();
        if (!p) return false;
        p = p->parent();
    }
    return true;
}

// std::from_chars accepts neither leading whitespace nor a '+' sign. Infinities and NaN are
// rejected, and rest receives the unparsed suffix.
bool parse_number(std::string_view s, float& v, std::string_view& rest) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    const auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    rest = s.substr(size_t(r.ptr - b));
    return true;
}

// Accepts "auto", a bare number, or a number followed by exactly px, dp or %; "12.5dp" gives
// {12.5, dp}. Any other suffix fails.
bool parse_length(const std::string& s, length& out) {
    if (s == "auto") {
        out = {0, length::automatic};
        return true;
    }
    std::string_view rest;
    float v = 0;
    if (!parse_number(s, v, rest)) return false;
    if (rest.empty())
        out = {v, length::number};
    else if (rest == "px")
        out = {v, length::px};
    else if (rest == "dp")
        out = {v, length::dp};
    else if (rest == "%")
        out = {v, length::percent};
    else
        return false;
    return true;
}

// Returns -1 for a non-hex character, which makes parse_colour reject the value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(uint8_t(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Hex colours use 3 or 4 digits, each times 17 (f becomes 255, 8 becomes 136), or 6 or 8 digits
// read in pairs. A missing alpha defaults to 255, and any other digit count is rejected.
bool parse_colour(const std::string& s, colour& out) {
    if (s == "transparent") {
        out = {0, 0, 0, 0};
        return true;
    }
    if (s == "white" || s == "black") {
        const uint8_t v = s == "white" ? 255 : 0;
        out = {v, v, v, 255};
        return true;
    }
    if (!s.empty() && s[0] == '#') {
        const std::string h = s.substr(1);
        int d[8];
        // Only the first eight digits are checked and stored; longer strings then fail the length
        // tests.
        for (size_t i = 0; i < h.size() && i < 8; i++)
            if ((d[i] = hex_digit(h[i])) < 0) return false;
        if (h.size() == 3 || h.size() == 4) {
            out = {uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17),
                   uint8_t(h.size() == 4 ? d[3] * 17 : 255)};
            return true;
        }
        if (h.size() == 6 || h.size() == 8) {
            out = {uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5]),
                   uint8_t(h.size() == 8 ? d[6] * 16 + d[7] : 255)};
            return true;
        }
        return false;
    }
    // rgb(r, g, b) and rgba(r, g, b, a), every channel 0 to 255.
    const size_t open = s.find('(');
    // The empty-string case returns at the find test before s.back() is read.
    if (open == std::string::npos || s.back() != ')') return false;
    const std::string fn = s.substr(0, open);
    if (fn != "rgb" && fn != "rgba") return false;
    int c[4] = {0, 0, 0, 255};
    size_t n = 0;
    std::string_view args(s.data() + open + 1, s.size() - open - 2);
    while (!args.empty() && n < 4) {
        const size_t comma = args.find(',');
        const std::string a = trim(args.substr(0, comma));
        float v = 0;
        std::string_view rest;
        if (!parse_number(a, v, rest) || !rest.empty()) return false;
        // Fractions are truncated after clamping, so "rgb(300, 12.7, -4)" gives 255, 12, 0.
        c[n++] = int(std::clamp(v, 0.0f, 255.0f));
        if (comma == std::string_view::npos) break;
        args = args.substr(comma + 1);
    }
    // rgb needs exactly three channels and rgba exactly four.
    if (n != (fn == "rgb" ? 3u : 4u)) return false;
    out = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])};
    return true;
}

// The appended space flushes the last word.
std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> out;
    std::string w;
    for (char c : s + " ") {
        if (std::isspace(uint8_t(c))) {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w.push_back(c);
        }
    }
    return out;
}

// Sets box sides from one to four lengths (top, right, bottom, left as in CSS).
void set_sides(length (&sides)[4], const std::string& value) {
    std::vector<length> v;
    for (const auto& w : split_words(value)) {
        length l;
        if (!parse_length(w, l)) return;
        v.push_back(l);
    }
    // An invalid word or more than four values leaves every side unchanged.
    if (v.empty() || v.size() > 4) return;
    // Row n-1 maps n values onto top, right, bottom, left: "4px 8px" gives 4, 8, 4, 8.
    const size_t map[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    for (int i = 0; i < 4; i++) sides[i] = v[map[v.size() - 1][i]];
}

// Applies declarations to the style under construction. px resolves percentages against the
// parent's font size, or 16 at the root, and dp through the density.
struct computing {
    float density;
    const style* parent;
    style& s;

    float px(const length& l, float fallback) const {
        return resolve(l, parent ? parent->font_size : 16.0f, density, fallback);
    }

    // Keywords are compared in lowercase. Unknown property names are ignored, and unknown keywords
    // fall to each property's last branch, so display: flex becomes block.
    void apply(const std::string& name, const std::string& value) {
        static const char* const sides[4] = {"top", "right", "bottom", "left"};
        length l;
        colour c;
        const std::string v = lower(value);
        if (name == "display") {
            s.display = v == "none"     ? display_t::none
                        : v == "inline" ? display_t::inline_level
                                        : display_t::block;
        } else if (name == "position") {
            s.position = v == "absolute"   ? position_t::absolute
                         : v == "relative" ? position_t::relative
                                           : position_t::static_position;
        } else if (name == "float") {
            s.floating = v == "left"    ? float_side::left
                         : v == "right" ? float_side::right
                                        : float_side::none;
        } else if (name == "overflow" || name == "overflow-y") {
            // Every value other than visible scrolls, including auto; only hidden is kept apart.
            s.overflow = v == "visible" ? overflow_t::visible : overflow_t::scroll;
            if (v == "hidden") s.overflow = overflow_t::hidden;
        } else if (name == "width" || name == "height" || name == "left" || name == "top" ||
                   name == "right" || name == "bottom") {
            // An invalid length leaves the property unchanged.
            if (!parse_length(v, l)) return;
            length* dest[] = {&s.width, &s.height, &s.left, &s.top, &s.right, &s.bottom};
            const char* names[] = {"width", "height", "left", "top", "right", "bottom"};
            for (int i = 0; i < 6; i++)
                if (name == names[i]) *dest[i] = l;
        } else if (name == "margin") {
            set_sides(s.margin, v);
        } else if (name == "padding") {
            set_sides(s.padding, v);
        } else if (name.rfind("margin-", 0) == 0 || name.rfind("padding-", 0) == 0) {
            const bool m = name[0] == 'm';
            // The side name follows "margin-" (7 characters) or "padding-" (8).
            const std::string side = name.substr(m ? 7 : 8);
            for (int i = 0; i < 4; i++)
                if (side == sides[i] && parse_length(v, l)) (m ? s.margin : s.padding)[i] = l;
        } else if (name == "background-color" || name == "background") {
            if (parse_colour(v, c)) s.background = c;
        } else if (name == "color") {
            if (parse_colour(v, c)) s.text_colour = c;
        } else if (name == "font-family") {
            // Only the first family in a comma list is kept, read from the original value so its
            // case survives. A leading quote drops both the first and last characters.
            std::string f = trim(value.substr(0, value.find(',')));
            if (f.size() >= 2 && (f[0] == '"' || f[0] == '\'')) f = f.substr(1, f.size() - 2);
            s.font_family = f;
        } else if (name == "font-weight") {
            if (v == "normal")
                s.font_weight = 400;
            else if (v == "bold")
                s.font_weight = 700;
            else if (parse_length(v, l) && l.unit == length::number)
                s.font_weight = int(std::clamp(l.value, 1.0f, 1000.0f));
        } else if (name == "font-style") {
            s.italic = v == "italic" || v == "oblique";
        } else if (name == "font-size") {
            // Unitless and auto sizes are ignored. A percentage scales the parent's size, so 150%
            // under 16 gives 24, and the result is clamped to 1..1000.
            if (parse_length(v, l) && l.unit != length::automatic && l.unit != length::number)
                s.font_size = std::clamp(px(l, s.font_size), 1.0f, 1000.0f);
        } else if (name == "line-height") {
            // A unitless line height is stored negated as a multiplier, so 1.5 becomes -1.5. Other
            // units resolve to pixels, and auto gives 0.
            if (parse_length(v, l)) s.line_height = l.unit == length::number ? -l.value : px(l, 0);
        } else if (name == "text-align") {
            s.text_align = v == "center"  ? align_t::center
                           : v == "right" ? align_t::right
                                          : align_t::left;
        }
    }
};

// Starts from tag defaults and the parent's inherited text properties, applies matching rule
// declarations and then the element's style attribute, and recurses. Text nodes get no style.
void compute(element& e, const style* parent, const std::vector<const style_rule*>& rules,
             float density) {
    if (e.is_text()) return;
    style s;
    // Margins and paddings start at 0px, not automatic.
    for (int i = 0; i < 4; i++) s.margin[i] = s.padding[i] = {0, length::px};
    // span defaults to inline; head, title, link and style are hidden; every other tag is a block.
    if (e.tag() == "span")
        s.display = display_t::inline_level;
    else if (e.tag() == "head" || e.tag() == "title" || e.tag() == "link" || e.tag() == "style")
        s.display = display_t::none;
    else
        s.display = display_t::block;
    if (parent) {
        s.text_colour = parent->text_colour;
        s.font_family = parent->font_family;
        s.font_weight = parent->font_weight;
        s.italic = parent->italic;
        s.font_size = parent->font_size;
        s.line_height = parent->line_height;
        s.text_align = parent->text_align;
    }
    computing c{density, parent, s};
    // font-size first: the multiplier line heights below it depend on it.
    std::vector<std::pair<std::string, std::string>> decls;
    // Rules arrive sorted by specificity, then source order, so later declarations overwrite
    // earlier ones. Inline declarations are appended last and win.
    for (const style_rule* r : rules)
        if (matches(*r, e))
            decls.insert(decls.end(), r->declarations.begin(), r->declarations.end());
    if (const std::string* inline_style = e.attribute("style")) {
        const auto d = parse_declarations(*inline_style);
        decls.insert(decls.end(), d.begin(), d.end());
    }
    for (const auto& [n, v] : decls)
        if (n == "font-size") c.apply(n, v);
    for (const auto& [n, v] : decls)
        if (n != "font-size") c.apply(n, v);
    style_engine::set(e, s);
    // Children are computed only after set, so they inherit from this element's finished style.
    for (const auto& child : e.children()) compute(*child, &e.computed(), rules, density);
}

} // namespace

// px and unitless values pass through unchanged, dp scales by density and percent takes a share of
// reference. For example 10dp at density 2 gives 20, and 50% of 200 gives 100. Automatic returns
// the caller's fallback.
float resolve(const length& l, float reference, float density, float fallback) {
    switch (l.unit) {
        case length::px:
        case length::number: return l.value;
        case length::dp: return l.value * density;
        case length::percent: return l.value * reference / 100.0f;
        case length::automatic: break;
    }
    return fallback;
}

// Reads each selector-list { declarations } block in turn. Each comma-separated selector becomes
// its own rule sharing that block's declarations. Text left after the last block must be blank. On
// failure, rules already appended stay in place.
bool style_sheet::parse(std::string_view text_in) {
    const std::string text = strip_comments(text_in);
    size_t pos = 0;
    for (;;) {
        const size_t open = text.find('{', pos);
        if (open == std::string::npos) {
            if (!trim(text.substr(pos)).empty()) {
                std::fprintf(stderr, "ui: style text outside a rule\n");
                return false;
            }
            return true;
        }
        // The first '}' after the '{' closes the rule, so braces cannot nest.
        const size_t close = text.find('}', open);
        if (close == std::string::npos) {
            std::fprintf(stderr, "ui: style rule not closed\n");
            return false;
        }
        const auto decls =
            parse_declarations(std::string_view(text).substr(open + 1, close - open - 1));
        const std::string selectors = text.substr(pos, open - pos);
        size_t b = 0;
        // Using <= means an empty piece after a trailing comma, or an empty selector list, is
        // parsed and fails.
        while (b <= selectors.size()) {
            size_t e = selectors.find(',', b);
            if (e == std::string::npos) e = selectors.size();
            style_rule r;
            if (!parse_selector(trim(std::string_view(selectors).substr(b, e - b)), r)) {
                std::fprintf(stderr, "ui: bad selector '%s'\n", selectors.c_str());
                return false;
            }
            // Order is the tie-breaker when compute_styles sorts rules of equal specificity.
            r.order = int(rules.size());
            r.declarations = decls;
            rules.push_back(std::move(r));
            b = e + 1;
        }
        pos = close + 1;
    }
}

// Sorts rule pointers ascending by specificity, then source order, so compute applies weaker rules
// first and stronger ones overwrite them. Top-level elements get no parent style.
void compute_styles(document& doc, float density) {
    std::vector<const style_rule*> rules;
    for (const auto& r : doc.sheet().rules) rules.push_back(&r);
    std::stable_sort(rules.begin(), rules.end(), [](const style_rule* a, const style_rule* b) {
        return a->specificity != b->specificity ? a->specificity < b->specificity
                                                : a->order < b->order;
    });
    for (const auto& child : doc.children()) compute(*child, nullptr, rules, density);
}

} // namespace ui
