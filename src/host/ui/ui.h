// A small retained-mode UI layer for the in-game menu: documents read from a subset of XML
// markup with a subset of CSS style sheets, block layout with inline text and word wrap,
// scroll containers, mouse events that bubble to the document, and drawing through an
// SDL renderer with FreeType text from glyph atlas textures.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct colour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const colour&) const = default;
};

struct rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
};

// A length as written: px, dp (density-independent pixels), percent, a bare number, or auto.
struct length {
    enum unit_t { px, dp, percent, number, automatic };
    float value = 0;
    unit_t unit = automatic;
};

enum class display_t { block, inline_level, none };
enum class position_t { static_position, relative, absolute };
enum class float_side { none, left, right };
enum class overflow_t { visible, hidden, scroll };
enum class align_t { left, center, right };

// The computed style of an element; font size and line height are resolved to pixels.
struct style {
    display_t display = display_t::inline_level;
    position_t position = position_t::static_position;
    float_side floating = float_side::none;
    overflow_t overflow = overflow_t::visible;
    length width, height, left, top, right, bottom;
    length margin[4], padding[4]; // top, right, bottom, left
    colour background;
    // Inherited.
    colour text_colour{255, 255, 255, 255};
    std::string font_family;
    int font_weight = 400;
    bool italic = false;
    float font_size = 16;  // px
    float line_height = 0; // px; below 0: that multiple of the font size; 0: 1.2 times it
    align_t text_align = align_t::left;
};

// One declaration block and the selectors it applies to.
struct style_rule {
    struct compound {
        std::string tag; // empty: any
        std::string id;
        std::vector<std::string> classes;
    };
    std::vector<compound> selector; // descendant chain, outermost first
    int specificity = 0;
    int order = 0;
    std::vector<std::pair<std::string, std::string>> declarations;
};

struct style_sheet {
    std::vector<style_rule> rules;
    // Appends the rules of the text; false (after a message) when it is malformed.
    bool parse(std::string_view text);
};

class element;
class document;
class context;
class font_engine;

struct event {
    std::string type; // "mouseover", "click", "mousedown", "mouseup"
    element* target = nullptr;
    element* current = nullptr;
    bool stopped = false;
    element* target_element() const { return target; }
};

class event_listener {
public:
    virtual ~event_listener() = default;
    virtual void process_event(event& e) = 0;
};

// Laid-out text: one word or one run of words on one line.
struct text_fragment {
    std::u32string text;
    float x = 0, y = 0, w = 0, h = 0; // the fragment's box within the line
    float baseline = 0;
    int face = -1;
    int size = 0; // px
    colour text_colour;
    element* owner = nullptr; // the element whose text it is
};

class element {
public:
    element(document* owner, std::string tag);
    virtual ~element();
    element(const element&) = delete;
    element& operator=(const element&) = delete;

    const std::string& tag() const { return tag_; }
    const std::string& id() const { return id_; }
    element* parent() const { return parent_; }
    document* owner_document() const { return owner_; }
    bool is_text() const { return tag_.empty(); }
    const std::string& text() const { return text_; }
    const std::vector<std::unique_ptr<element>>& children() const { return children_; }
    const std::string* attribute(const std::string& name) const;
    void set_attribute(const std::string& name, const std::string& value);

    // Replaces the children with the markup; the old children live on until the current
    // event has finished (or the next update).
    void set_inner_rml(std::string_view markup);
    std::string inner_text() const;

    void set_class(const std::string& name, bool on);
    bool is_class_set(const std::string& name) const;
    const std::vector<std::string>& classes() const { return classes_; }

    // Layout metrics (as of the last layout).
    float offset_top() const;
    float offset_left() const;
    float offset_height() const { return box_.h; }
    float offset_width() const { return box_.w; }
    float client_height() const { return box_.h; }
    element* offset_parent() const;
    float scroll_top() const { return scroll_top_; }
    float scroll_height() const { return scroll_height_; }
    void set_scroll_top(float value);
    const rect& box() const { return box_; }
    const style& computed() const { return style_; }
    const std::vector<text_fragment>& fragments() const { return fragments_; }

    void add_event_listener(const std::string& type, event_listener* listener,
                            bool in_capture = false);
    void remove_event_listener(const std::string& type, event_listener* listener);
    element* get_element_by_id(const std::string& id);

    element* append_child(std::unique_ptr<element> child);
    std::unique_ptr<element> make_text(std::string text);

protected:
    friend class document;
    friend class context;
    friend struct layout_engine;
    friend struct painter;
    friend struct markup_parser;
    friend struct style_engine;

    document* owner_;
    std::string tag_;
    std::string id_;
    std::string text_; // text nodes only
    std::vector<std::string> classes_;
    std::map<std::string, std::string> attributes_;
    element* parent_ = nullptr;
    std::vector<std::unique_ptr<element>> children_;
    struct listener_entry {
        std::string type;
        event_listener* listener;
        bool capture;
    };
    std::vector<listener_entry> listeners_;

    style style_;
    rect box_; // border box, in layout coordinates (scrolling not applied)
    bool has_box_ = false;
    float scroll_top_ = 0;
    float scroll_height_ = 0;
    std::vector<text_fragment> fragments_; // the inline text that this block lays out
};

// A document: the root element of a tree read from markup, with its style sheet.
class document : public element {
public:
    explicit document(context* ctx);
    ~document() override;

    // Reads the markup (a whole document, or a fragment with base folder for links).
    bool load_markup(std::string_view markup, const std::string& base_folder);

    void show();
    void hide();
    bool is_visible() const { return visible_; }

    // Restyles and lays out the tree when something changed since the last layout.
    void update_layout();
    void mark_dirty() { dirty_ = true; }
    bool is_dirty() const { return dirty_; }

    const std::string& title() const { return title_; }
    style_sheet& sheet() { return sheet_; }
    context* owner_context() const { return context_; }

    // Elements taken out of the tree, kept until the event in progress has finished.
    void defer_destruction(std::vector<std::unique_ptr<element>>&& old);
    void release_detached();
    size_t detached_count() const { return graveyard_.size(); }

private:
    context* context_;
    style_sheet sheet_;
    std::string title_;
    bool visible_ = false;
    bool dirty_ = true;
    std::vector<std::unique_ptr<element>> graveyard_;
};

// FreeType faces and the glyph atlas pages their glyphs are rendered into.
class font_engine {
public:
    font_engine();
    ~font_engine();
    font_engine(const font_engine&) = delete;
    font_engine& operator=(const font_engine&) = delete;

    bool load_face(const std::string& path);
    int face_count() const { return int(faces_.size()); }
    const std::string& family(int face) const;
    int weight(int face) const;
    bool italic(int face) const;
    // The best face for a family (case-insensitive; an unknown family takes the first face),
    // weight and style; -1 without faces.
    int find_face(const std::string& family, int weight, bool italic) const;

    struct glyph {
        int page = -1;
        int x = 0, y = 0, w = 0, h = 0; // in the page
        int left = 0, top = 0;          // bearing from the pen position and baseline
        float advance = 0;
    };
    struct metrics {
        float ascender = 0, descender = 0; // descender is positive downwards
    };
    metrics face_metrics(int face, int size);
    const glyph& get_glyph(int face, int size, char32_t c);
    float measure(int face, int size, std::u32string_view text);

    static constexpr int page_size = 1024;
    struct page {
        std::vector<uint8_t> coverage; // page_size x page_size
        int shelf_x = 0, shelf_y = 0, shelf_h = 0;
        int version = 0;
    };
    const std::vector<page>& pages() const { return pages_; }

private:
    struct face_t;
    bool select_size(int face, int size);
    void place(glyph& g, const uint8_t* bits, int pitch, int w, int h);

    void* library_ = nullptr; // FT_Library
    std::vector<std::unique_ptr<face_t>> faces_;
    std::map<uint64_t, glyph> glyphs_;
    std::vector<page> pages_;
};

// The window side: pixel density of the window.
class system_interface {
public:
    explicit system_interface(SDL_Window* window) : window_(window) {}
    SDL_Window* window() const { return window_; }

private:
    SDL_Window* window_;
};

// Drawing through an SDL renderer: filled boxes, clipping and glyph quads.
class render_interface {
public:
    explicit render_interface(SDL_Renderer* renderer);
    ~render_interface();
    render_interface(const render_interface&) = delete;
    render_interface& operator=(const render_interface&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    // Starts a frame over what the renderer holds: the whole output as viewport, no clip,
    // the blend mode used for drawing.
    void begin_frame_keep();
    // Ends the frame: no clip, the draw colour and blend mode as before the frame.
    void end_frame();
    void fill(const rect& r, colour c);
    void set_clip(const rect* r);
    void draw_text(font_engine& fonts, const text_fragment& f, float dx, float dy);
    static constexpr SDL_BlendMode blend_mode = SDL_BLENDMODE_BLEND;

private:
    SDL_Texture* page_texture(font_engine& fonts, int page);
    SDL_Renderer* renderer_;
    struct page_texture_t {
        SDL_Texture* texture = nullptr;
        int version = -1;
    };
    std::vector<page_texture_t> textures_;
    Uint8 saved_colour_[4] = {0, 0, 0, 255};
    SDL_BlendMode saved_blend_ = SDL_BLENDMODE_NONE;
};

// The library: interfaces, font faces and contexts.
class library {
public:
    library();
    ~library();
    library(const library&) = delete;
    library& operator=(const library&) = delete;

    void set_system_interface(system_interface* s) { system_ = s; }
    void set_render_interface(render_interface* r) { render_ = r; }
    system_interface* get_system_interface() const { return system_; }
    render_interface* get_render_interface() const { return render_; }
    bool initialise();
    void shutdown();
    bool load_font_face(const std::string& path);
    context* create_context(const std::string& name, int width, int height);
    bool remove_context(const std::string& name);
    context* get_context(const std::string& name) const;
    font_engine& fonts() { return fonts_; }

private:
    system_interface* system_ = nullptr;
    render_interface* render_ = nullptr;
    bool initialised_ = false;
    font_engine fonts_;
    std::vector<std::unique_ptr<context>> contexts_;
};

class context {
public:
    context(library& lib, std::string name, int width, int height);
    ~context();
    context(const context&) = delete;
    context& operator=(const context&) = delete;

    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }
    void set_dimensions(int width, int height);
    float density_independent_pixel_ratio() const { return density_; }
    void set_density_independent_pixel_ratio(float ratio);

    // Loads a document file (its linked style sheets relative to its folder); null on failure.
    document* load_document(const std::string& path);
    // A document from markup text.
    document* load_document_from_memory(std::string_view markup, const std::string& base_folder);
    const std::vector<std::unique_ptr<document>>& documents() const { return documents_; }

    void update();
    void render();

    void process_mouse_move(int x, int y, int modifiers);
    void process_mouse_button_down(int button, int modifiers);
    void process_mouse_button_up(int button, int modifiers);

    // The element under a point of the context (topmost of the shown documents), or null.
    element* element_at(float x, float y);
    element* hover() const { return hover_; }
    library& lib() { return lib_; }
    // Sends an event from the target up through its ancestors to the document.
    void dispatch(const std::string& type, element* target);

private:
    void forget_detached();
    library& lib_;
    std::string name_;
    int width_, height_;
    float density_ = 1.0f;
    std::vector<std::unique_ptr<document>> documents_;
    element* hover_ = nullptr;
    element* pressed_ = nullptr;
    int mouse_x_ = 0, mouse_y_ = 0;
    int dispatch_depth_ = 0;
};

// Decodes UTF-8 (an invalid byte stands for itself as Latin-1).
std::u32string decode_utf8(std::string_view s);
std::string encode_utf8(std::u32string_view s);

} // namespace ui
