// The markup reader (elements, attributes, text, entities, comments, style sheets linked or
// inline) and the element tree's own operations.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/ui/ui.h"

namespace ui {

std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    // The lead byte sets how many continuation bytes follow. For example, C3 A9 gives n = 1, then
    // (0x03 << 6) | 0x29 = U+00E9.
    for (size_t i = 0; i < s.size();) {
        const auto b = uint8_t(s[i]);
        int n = b < 0x80             ? 0
                : (b & 0xe0) == 0xc0 ? 1
                : (b & 0xf0) == 0xe0 ? 2
                : (b & 0xf8) == 0xf0 ? 3
                                     : -1;
        char32_t c = n == 0 ? b : n == 1 ? (b & 0x1f) : n == 2 ? (b & 0x0f) : (b & 0x07);
        // A sequence cut off by the end of the input fails too: a final lone C3 becomes U+00C3.
        bool ok = n >= 0 && i + size_t(n) < s.size();
        for (int k = 1; ok && k <= n; k++) {
            if (i + size_t(k) >= s.size() || (uint8_t(s[i + size_t(k)]) & 0xc0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (uint8_t(s[i + size_t(k)]) & 0x3f);
        }
        if (!ok) {
            out.push_back(b); // a stray byte stands for itself
            i++;
            continue;
        }
        out.push_back(c);
        i += size_t(n) + 1;
    }
    return out;
}

std::string encode_utf8(std::u32string_view s) {
    std::string out;
    // Each code point takes 1 to 4 bytes depending on its range; for example, U+00E9 gives C3 A9.
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xc0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.push_back(char(0xe0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(char(0x80 | (c & 0x3f)));
        } else {
            out.push_back(char(0xf0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(char(0x80 | (c & 0x3f)));
        }
    }
    return out;
}

namespace {

bool read_file(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    // The whole file is read as bytes, and false means only that it could not be opened.
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
}

// Elements that hold no children.
bool is_void(const std::string& tag) { return tag == "br" || tag == "link"; }

} // namespace

// Replaces the entities of a text or attribute value.
std::string decode_entities(std::string_view s) {
    static const std::pair<const char*, char32_t> named[] = {
        {"lt", U'<'}, {"gt", U'>'}, {"amp", U'&'}, {"nbsp", 0xa0}, {"quot", U'"'}, {"apos", U'\''}};
    std::string out;
    // Only the named entities listed here and numeric ones are replaced. An ampersand with no
    // semicolon within the next 10 characters, or with an unknown name, is copied as written, and
    // scanning goes on right after it.
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        const size_t semi = s.find(';', i);
        if (semi == std::string_view::npos || semi - i > 10) {
            out.push_back('&');
            continue;
        }
        const std::string_view name = s.substr(i + 1, semi - i - 1);
        char32_t c = 0;
        for (const auto& [n, v] : named)
            if (name == n) c = v;
        if (c == 0 && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t v = 0;
            const auto r =
                std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
            // A numeric entity counts only when every digit is used and the value is between 1 and
            // 0x10FFFF; "&#x41;" becomes "A" while "&#65z;" stays literal.
            if (r.ec == std::errc() && r.ptr == digits.data() + digits.size() && v > 0 &&
                v < 0x110000)
                c = v;
        }
        if (c == 0) { // unknown: kept as written
            out.push_back('&');
            continue;
        }
        out += encode_utf8(std::u32string_view(&c, 1));
        // Scanning resumes after the semicolon, once the loop increments i.
        i = semi;
    }
    return out;
}

// The deepest nesting of elements the markup may have: parsing, layout and drawing recurse
// once per level, so deeper markup is refused rather than allowed to exhaust the stack.
constexpr int max_markup_depth = 256;

// Reads markup into an element's children.
struct markup_parser {
    std::string_view s;
    size_t pos = 0;
    document* doc;
    std::string base_folder;
    std::string error;
    int depth = 0; // elements open around the current position

    // Only the first message is kept, with the offset where it happened. It always returns false,
    // so callers can return fail(...) directly.
    bool fail(const char* what) {
        if (error.empty()) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "ui: %s at offset %zu", what, pos);
            error = buf;
        }
        return false;
    }

    bool starts(std::string_view t) const { return s.substr(pos, t.size()) == t; }

    bool skip_past(std::string_view t) {
        const size_t e = s.find(t, pos);
        if (e == std::string_view::npos) return fail("unterminated markup");
        pos = e + t.size();
        return true;
    }

    // Tag and attribute names are read case-insensitively by lowercasing them; the result is empty
    // when no name character is at pos.
    std::string name() {
        const size_t b = pos;
        while (pos < s.size() && is_name_char(s[pos])) pos++;
        std::string n(s.substr(b, pos - b));
        std::transform(n.begin(), n.end(), n.begin(),
                       [](char c) { return char(std::tolower(uint8_t(c))); });
        return n;
    }

    void skip_spaces() {
        while (pos < s.size() && is_space(s[pos])) pos++;
    }

    // Children of parent until the closing tag of end_tag (empty: the end of the text).
    bool content(element& parent, const std::string& end_tag) {
        // Text is gathered into one text node, which is flushed before each tag and at the end.
        // Comments and <? or <! declarations do not flush it, so text around a comment stays a
        // single node.
        std::string text;
        auto flush = [&] {
            if (!text.empty()) parent.append_child(parent.make_text(decode_entities(text)));
            text.clear();
        };
        while (pos < s.size()) {
            if (s[pos] != '<') {
                text.push_back(s[pos++]);
                continue;
            }
            if (starts("<!--")) {
                if (!skip_past("-->")) return false;
                continue;
            }
            if (starts("<?") || starts("<!")) {
                if (!skip_past(">")) return false;
                continue;
            }
            flush();
            if (starts("</")) {
                pos += 2;
                const std::string n = name();
                skip_spaces();
                if (pos >= s.size() || s[pos] != '>') return fail("bad closing tag");
                pos++;
                // There is no implicit closing: any closing tag other than the expected one ends
                // the parse with an error.
                if (n != end_tag) return fail("closing tag does not match");
                return true;
            }
            if (!child(parent)) return false;
        }
        flush();
        return end_tag.empty() ? true : fail("element not closed");
    }

    bool child(element& parent) {
        pos++; // '<'
        const std::string tag = name();
        if (tag.empty()) return fail("element without a name");
        // Names without a value get an empty string. Values must be quoted with ' or ", and their
        // entities are decoded.
        auto e = std::make_unique<element>(doc, tag);
        bool closed = false;
        for (;;) {
            skip_spaces();
            if (pos >= s.size()) return fail("unterminated tag");
            if (s[pos] == '>') {
                pos++;
                break;
            }
            if (starts("/>")) {
                pos += 2;
                closed = true;
                break;
            }
            const std::string attr = name();
            if (attr.empty()) return fail("bad attribute");
            skip_spaces();
            std::string value;
            if (pos < s.size() && s[pos] == '=') {
                pos++;
                skip_spaces();
                if (pos >= s.size() || (s[pos] != '"' && s[pos] != '\''))
                    return fail("attribute value without quotes");
                const char q = s[pos++];
                const size_t end = s.find(q, pos);
                if (end == std::string_view::npos) return fail("unterminated attribute value");
                value = decode_entities(s.substr(pos, end - pos));
                pos = end + 1;
            }
            e->set_attribute(attr, value);
        }
        // The element is appended before its content is read, so its children attach to it in
        // place.
        element* added = parent.append_child(std::move(e));
        // A style element's body is never parsed as markup; the text up to the exact lowercase
        // "</style>" goes to the sheet, and pos then moves past those 8 characters.
        if (tag == "style" && !closed) { // raw style sheet text up to its end tag
            const size_t end = s.find("</style>", pos);
            if (end == std::string_view::npos) return fail("style not closed");
            const bool ok = doc->sheet().parse(s.substr(pos, end - pos));
            pos = end + 8;
            return ok || fail("bad style sheet");
        }
        if (tag == "link") {
            const std::string* type = added->attribute("type");
            const std::string* href = added->attribute("href");
            // href is joined to base_folder by plain concatenation, so base_folder must end with a
            // separator or be empty.
            if (type && *type == "text/rcss" && href) {
                std::string text;
                if (!read_file(base_folder + *href, text))
                    return fail("linked style sheet missing");
                if (!doc->sheet().parse(text)) return fail("bad style sheet");
            }
        }
        if (closed || is_void(tag)) return true;
        // depth counts open elements, so nesting deeper than max_markup_depth fails before
        // recursing further.
        if (depth >= max_markup_depth) return fail("elements nested too deep");
        ++depth;
        const bool ok = content(*added, tag);
        --depth;
        return ok;
    }
};

element::element(document* owner, std::string tag) : owner_(owner), tag_(std::move(tag)) {
    // Span elements and text nodes are inline by default and all other tags are block.
    style_.display = tag_ == "span" || tag_.empty() ? display_t::inline_level : display_t::block;
}

element::~element() = default;

const std::string* element::attribute(const std::string& name) const {
    const auto it = attributes_.find(name);
    return it == attributes_.end() ? nullptr : &it->second;
}

void element::set_attribute(const std::string& name, const std::string& value) {
    attributes_[name] = value;
    // id and class are kept in separate fields as well; class is split on whitespace, and repeated
    // names are kept once.
    if (name == "id") {
        id_ = value;
    } else if (name == "class") {
        classes_.clear();
        std::istringstream ss(value);
        for (std::string c; ss >> c;)
            if (std::find(classes_.begin(), classes_.end(), c) == classes_.end())
                classes_.push_back(c);
    }
    if (owner_) owner_->mark_dirty();
}

element* element::append_child(std::unique_ptr<element> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
    if (owner_) owner_->mark_dirty();
    return children_.back().get();
}

std::unique_ptr<element> element::make_text(std::string text) {
    auto t = std::make_unique<element>(owner_, "");
    t->text_ = std::move(text);
    return t;
}

std::string element::inner_text() const {
    if (is_text()) return text_;
    std::string out;
    for (const auto& c : children_) out += c->inner_text();
    return out;
}

// The old children are detached and handed to the document instead of destroyed, so pointers to
// them stay usable until release_detached. Without an owning document they are destroyed when this
// returns. A parse error prints the message and drops all new children.
void element::set_inner_rml(std::string_view markup) {
    std::vector<std::unique_ptr<element>> old;
    old.swap(children_);
    for (auto& c : old) c->parent_ = nullptr;
    if (owner_) {
        owner_->defer_destruction(std::move(old));
        owner_->mark_dirty();
    }
    markup_parser p{markup, 0, owner_, "", ""};
    if (!p.content(*this, "")) {
        std::fprintf(stderr, "%s\n", p.error.c_str());
        children_.clear();
    }
}

void element::set_class(const std::string& name, bool on) {
    const auto it = std::find(classes_.begin(), classes_.end(), name);
    // Nothing changes when the class is already in the requested state. Otherwise the class
    // attribute is rebuilt, joined by single spaces.
    if (on == (it != classes_.end())) return;
    if (on)
        classes_.push_back(name);
    else
        classes_.erase(it);
    std::string joined;
    for (const auto& c : classes_) joined += (joined.empty() ? "" : " ") + c;
    attributes_["class"] = joined;
    if (owner_) owner_->mark_dirty();
}

bool element::is_class_set(const std::string& name) const {
    return std::find(classes_.begin(), classes_.end(), name) != classes_.end();
}

element* element::offset_parent() const {
    // The nearest ancestor that is the root, is positioned, or clips its overflow; the result is
    // null only for an element with no parent.
    for (element* p = parent_; p; p = p->parent_)
        if (!p->parent_ || p->style_.position != position_t::static_position ||
            p->style_.overflow != overflow_t::visible)
            return p;
    return nullptr;
}

float element::offset_top() const {
    const element* p = offset_parent();
    return p ? box_.y - p->box_.y : box_.y;
}

float element::offset_left() const {
    const element* p = offset_parent();
    return p ? box_.x - p->box_.x : box_.x;
}

void element::set_scroll_top(float value) {
    // The scroll position is clamped between 0 and the hidden overflow: a scroll height of 500
    // with a box height of 200 allows 0 to 300.
    const float most = std::max(0.0f, scroll_height_ - box_.h);
    scroll_top_ = std::clamp(value, 0.0f, most);
}

void element::add_event_listener(const std::string& type, event_listener* listener,
                                 bool in_capture) {
    listeners_.push_back({type, listener, in_capture});
}

void element::remove_event_listener(const std::string& type, event_listener* listener) {
    std::erase_if(listeners_, [&](const listener_entry& l) {
        return l.type == type && l.listener == listener;
    });
}

element* element::get_element_by_id(const std::string& id) {
    // The tree is searched depth-first and the first match in document order wins.
    if (!is_text() && id_ == id) return this;
    for (const auto& c : children_)
        if (element* found = c->get_element_by_id(id)) return found;
    return nullptr;
}

document::document(context* ctx) : element(this, "#document"), context_(ctx) {
    style_.display = display_t::block;
}

document::~document() = default;

bool document::load_markup(std::string_view markup, const std::string& base_folder) {
    markup_parser p{markup, 0, this, base_folder, ""};
    // Parsed elements are appended after any existing children, and the document is not emptied
    // first.
    if (!p.content(*this, "")) {
        std::fprintf(stderr, "%s\n", p.error.c_str());
        return false;
    }
    // The title, when the head has one.
    std::vector<element*> stack{this};
    while (!stack.empty()) {
        element* e = stack.back();
        stack.pop_back();
        if (e->tag() == "title") {
            title_ = e->inner_text();
            break;
        }
        // Children are pushed in order, so later siblings come off the stack first.
        for (const auto& c : e->children_) stack.push_back(c.get());
    }
    dirty_ = true;
    return true;
}

void document::show() {
    visible_ = true;
    dirty_ = true;
}

void document::hide() { visible_ = false; }

void document::defer_destruction(std::vector<std::unique_ptr<element>>&& old) {
    // Detached subtrees stay alive here until release_detached clears them.
    for (auto& e : old) graveyard_.push_back(std::move(e));
}

void document::release_detached() { graveyard_.clear(); }

} // namespace ui
