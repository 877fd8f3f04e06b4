// The menu object: the page stack, the selection, the markup of the shown page, event
// translation for keyboard, mouse and pad, capture mode and drawing over the game picture.
#include "host/menu.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "host/menu_ui.h"

namespace {

// Scancodes and pad button numbers are plain ints, compared directly with the event fields.
constexpr int key_return = 40, key_escape = 41, key_backspace = 42, key_space = 44;
constexpr int key_right = 79, key_left = 80, key_down = 81, key_up = 82, key_keypad_enter = 88;
constexpr int pad_a = 0, pad_b = 1, pad_view = 4, pad_guide = 5, pad_start = 6;
constexpr int pad_dpad_up = 11, pad_dpad_down = 12, pad_dpad_left = 13, pad_dpad_right = 14;
// Menu navigation needs a deeper stick push than the game's stick_threshold of 12000.
constexpr int stick_dead_zone = 16000;

// A window coordinate in output pixels, truncated toward zero (out-of-range values held at
// the ends, a value that is not a number taken as 0).
int to_pixels(float v, float density) {
    const float p = v * density;
    // Only NaN compares unequal to itself.
    if (!(p == p)) return 0;
    // Clamping before the conversion keeps a huge value in range of int; for example, 1e12 becomes
    // 1e9.
    return int(std::clamp(p, -1e9f, 1e9f));
}

// The element id of row k.
std::string row_id(int k) { return 'r' + std::to_string(k); }

} // namespace

// Only these three characters are replaced and quotes pass through, so the result fits element
// content.
std::string escape_rml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out.push_back(c);
    }
    return out;
}

// Walks up from the event target to the nearest element with class "row". Info rows, and events
// that reach no row, are ignored.
void menu_listener::process_event(ui::event& e) {
    ui::element* row = e.target_element();
    while (row && !row->is_class_set("row")) row = row->parent();
    if (!row || row->is_class_set("info") || menu->pages.empty()) return;
    // The row index follows the "r" of the id; anything else is no row of this page.
    const std::string& id = row->id();
    if (id.size() < 2) return;
    int index = -1;
    // For example, "r12" gives 12. "r1x" fails the end-pointer check, and "r9" on a page of 5 rows
    // fails the range check.
    const auto r = std::from_chars(id.data() + 1, id.data() + id.size(), index);
    const auto& items = menu->pages.back().items;
    if (r.ec != std::errc() || r.ptr != id.data() + id.size() || index < 0 ||
        size_t(index) >= items.size())
        return;
    // Mouse-over only selects. A click also activates the row, or steps it +1 when it has no
    // activate.
    menu->select(index);
    if (e.type != "click") return;
    if (items[size_t(index)].activate)
        menu->activate();
    else if (items[size_t(index)].step)
        menu->step(+1);
}

host_menu::host_menu() : ui(std::make_unique<menu_ui>()) {}

host_menu::~host_menu() {
    // The context is removed and the library shut down before the render and system interfaces are
    // released, since the library was given raw pointers to them.
    if (ui->context) {
        ui->library->remove_context("menu");
        ui->library->shutdown();
        ui->context = nullptr;
        ui->document = nullptr;
    }
    prompt.clear();
    capture = nullptr;
    saved_selection.clear();
    pages.clear();
    ui->library.reset();
    ui->render.reset();
    ui->system.reset();
    ui.reset();
}

bool host_menu::load(SDL_Window* window, SDL_Renderer* renderer, const std::string& assets_folder) {
    ui->window = window;
    ui->renderer = renderer;
    ui->system = std::make_unique<ui::system_interface>(window);
    ui->render = std::make_unique<ui::render_interface>(renderer);
    // The library, like the context below, is created only once and reused by a later load.
    if (!ui->library) ui->library = std::make_unique<ui::library>();
    ui->library->set_system_interface(ui->system.get());
    ui->library->set_render_interface(ui->render.get());
    if (!ui->library->initialise()) return false;
    for (const char* face : {"BarlowCondensed-Medium.ttf", "BarlowCondensed-SemiBold.ttf",
                             "BarlowCondensed-BoldItalic.ttf"})
        if (!ui->library->load_font_face(assets_folder + "/fonts/" + face)) return false;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    // The context starts at the window's pixel size; draw() resizes it to the render output each
    // frame.
    if (!ui->context) ui->context = ui->library->create_context("menu", w, h);
    if (!ui->context) return false;
    ui::document* doc = ui->context->load_document(assets_folder + "/ui/menu.rml");
    if (!doc) return false;
    // Without the breadcrumb, the rows or the note the menu cannot show a page.
    for (const char* id : {"crumb", "rows", "note"})
        if (!doc->get_element_by_id(id)) return false;
    // The document is stored only after every check passes, so loaded() stays false after any
    // failure.
    ui->document = doc;
    ui->listener.menu = this;
    doc->add_event_listener("mouseover", &ui->listener);
    doc->add_event_listener("click", &ui->listener);
    return true;
}

bool host_menu::loaded() const { return ui->document != nullptr; }

// Returns 0 when the page is empty or every row is disabled. The caller must ensure pages is not
// empty.
int host_menu::first_enabled() const {
    const auto& items = pages.back().items;
    for (size_t i = 0; i < items.size(); i++)
        if (!items[i].disabled) return int(i);
    return 0;
}

// Replaces the whole page stack and saved selections. Does nothing when the document did not load.
void host_menu::open(menu_page root) {
    if (!loaded()) return;
    pages.clear();
    pages.push_back(std::move(root));
    saved_selection.clear();
    selected = first_enabled();
    rebuild();
    ui->document->show();
    active = true;
    SDL_ShowCursor();
}

void host_menu::close() {
    if (!loaded()) return;
    capture = nullptr;
    ui->document->hide();
    active = false;
    pages.clear();
    SDL_HideCursor();
}

void host_menu::refresh() {
    if (active) rebuild();
}

// The current selection is saved so back() can restore it.
void host_menu::push_page(menu_page page) {
    saved_selection.push_back(selected);
    pages.push_back(std::move(page));
    selected = first_enabled();
    rebuild();
}

void host_menu::back() {
    capture = nullptr;
    // Going back from the root page closes the menu.
    if (pages.size() <= 1) {
        close();
        return;
    }
    pages.pop_back();
    selected = saved_selection.empty() ? 0 : saved_selection.back();
    if (!saved_selection.empty()) saved_selection.pop_back();
    rebuild();
}

// Only the note changes. From now on handle_event sends events to the handler until the capture
// ends or Escape cancels it.
void host_menu::show_prompt(std::string text, menu_capture handler) {
    prompt = std::move(text);
    capture = std::move(handler);
    update_note();
}

void host_menu::rebuild() {
    if (!loaded() || pages.empty()) return;
    std::string crumb;
    // The root page's title is never shown. For example, pages titled Main, Video and Scale give
    // "Video  /  Scale".
    for (size_t i = 1; i < pages.size(); i++) crumb += (i > 1 ? "  /  " : "") + pages[i].title;
    ui->document->get_element_by_id("crumb")->set_inner_rml(escape_rml(crumb));
    std::string rows;
    const auto& items = pages.back().items;
    // Row k gets id "rk", class "info" when disabled and "selected" when chosen, and the value
    // span only when value_text is set.
    for (size_t k = 0; k < items.size(); k++) {
        const menu_item& it = items[k];
        rows += "<div class=\"row";
        if (it.disabled) rows += " info";
        if (int(k) == selected) rows += " selected";
        rows += "\" id=\"" + row_id(int(k)) + "\"><span class=\"label\">" + escape_rml(it.label) +
                "</span>";
        if (it.value_text) {
            rows += "<span class=\"value\">";
            if (it.step) rows += "<span class=\"arrow\">&lt;&nbsp;&nbsp;</span>";
            rows += escape_rml(it.value_text());
            if (it.step) rows += "<span class=\"arrow\">&nbsp;&nbsp;&gt;</span>";
            rows += "</span>";
        }
        rows += "</div>";
    }
    // Replacing the markup discards the old row elements, so the selected class is written into
    // the new markup above.
    ui->document->get_element_by_id("rows")->set_inner_rml(rows);
    scroll_to_selected();
    update_note();
}

void host_menu::update_note() {
    if (!loaded() || pages.empty()) return;
    const menu_page& page = pages.back();
    std::string text;
    // The note shows the capture prompt first, then the selected row's help, and otherwise the
    // page note.
    if (capture)
        text = "<span class=\"key\">" + escape_rml(prompt) + "</span>";
    else if (selected >= 0 && size_t(selected) < page.items.size() &&
             !page.items[size_t(selected)].help.empty())
        text = escape_rml(page.items[size_t(selected)].help);
    else
        text = escape_rml(page.note);
    ui->document->get_element_by_id("note")->set_inner_rml(text);
}

void host_menu::scroll_to_selected() {
    if (!loaded()) return;
    ui::element* rows = ui->document->get_element_by_id("rows");
    ui::element* row = ui->document->get_element_by_id(row_id(selected));
    if (!rows || !row) return;
    // Updating the layout makes the offsets reflect freshly built rows.
    ui->document->update_layout();
    const float top = row->offset_top(), height = row->offset_height();
    const float view = rows->client_height(), scroll = rows->scroll_top();
    float to = scroll;
    // Example: with scroll 0, view 200, row top 250 and height 40, the row sticks out below, so
    // the scroll becomes 90.
    if (scroll > top)
        to = top;
    else if (top + height > scroll + view)
        to = top + height - view;
    rows->set_scroll_top(to);
}

void host_menu::select(int row) {
    if (pages.empty()) return;
    const auto& items = pages.back().items;
    // Out-of-range, disabled or unchanged rows are ignored. Otherwise only two classes are
    // toggled, with no rebuild.
    if (row < 0 || size_t(row) >= items.size() || items[size_t(row)].disabled || row == selected)
        return;
    if (loaded())
        if (ui::element* old = ui->document->get_element_by_id(row_id(selected)))
            old->set_class("selected", false);
    selected = row;
    if (loaded())
        if (ui::element* now = ui->document->get_element_by_id(row_id(selected)))
            now->set_class("selected", true);
    scroll_to_selected();
    update_note();
}

void host_menu::move(int direction) {
    if (pages.empty()) return;
    const auto& items = pages.back().items;
    const int n = int(items.size());
    int b = selected;
    // At most n tries, so a page of only disabled rows changes nothing, and an empty page never
    // reaches the modulo. Example: with n of 5, selected 0 and direction -1, the next row is ((-1
    // % 5) + 5) % 5 = 4.
    for (int i = 0; i < n; i++) {
        b = ((b + direction) % n + n) % n;
        if (!items[size_t(b)].disabled) {
            select(b);
            return;
        }
    }
}

void host_menu::step(int direction) {
    if (pages.empty() || selected < 0 || size_t(selected) >= pages.back().items.size()) return;
    auto fn = pages.back().items[size_t(selected)].step; // the call may replace the page
    if (!fn) return;
    fn(direction);
    // The callback may have closed the menu, so the menu is rebuilt only while it is still active.
    if (active) rebuild();
}

void host_menu::activate() {
    if (pages.empty() || selected < 0 || size_t(selected) >= pages.back().items.size()) return;
    const menu_item& item = pages.back().items[size_t(selected)];
    if (!item.activate) {
        // A row without activate but with step advances by +1 instead.
        if (item.step) step(+1);
        return;
    }
    auto fn = item.activate; // the call may replace the page
    fn();
    if (active) rebuild();
}

void host_menu::give_to_capture(const SDL_Event& e) {
    // The copy keeps the handler alive while it runs, even if it replaces capture.
    auto handler = capture; // the handler may replace the capture
    if (!handler(e)) return;
    capture = nullptr;
    rebuild();
}

void host_menu::stick(int value, int& last, void (host_menu::*action)(int)) {
    // A direction fires once, when the stick crosses into it. Holding repeats nothing until the
    // stick returns past the dead zone or flips. Example: with last 0, a value of 20000 calls
    // action(+1); a later 25000 does nothing.
    const int d = value < -stick_dead_zone ? -1 : value > stick_dead_zone ? 1 : 0;
    if (d != 0 && d != last) (this->*action)(d);
    last = d;
}

// The context's pointer follows the mouse, in output pixels.
void host_menu::move_pointer(const SDL_Event& e) {
    // SDL gives mouse positions in window coordinates, and scaling by pixel density matches the
    // context's pixel size.
    const float d = SDL_GetWindowPixelDensity(ui->window);
    ui->context->process_mouse_move(to_pixels(e.motion.x, d), to_pixels(e.motion.y, d), 0);
}

bool host_menu::handle_capturing(const SDL_Event& e) {
    switch (e.type) {
        case SDL_EVENT_KEY_DOWN:
            if (e.key.repeat) return true;
            // Escape cancels the capture without reaching the handler, so Escape itself can never
            // be captured.
            if (e.key.scancode == key_escape) {
                capture = nullptr;
                rebuild();
            } else {
                give_to_capture(e);
            }
            return true;
        case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        // The handler receives every axis motion, including small ones near centre, and must
        // filter them itself.
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN: give_to_capture(e); return true;
        case SDL_EVENT_MOUSE_MOTION: move_pointer(e); return true;
        case SDL_EVENT_KEY_UP:
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
        case SDL_EVENT_MOUSE_WHEEL:
        // Swallowed so the game sees none of these while capturing.
        case SDL_EVENT_GAMEPAD_BUTTON_UP: return true;
        // Other events, such as window events, go back to the host.
        default: return false;
    }
}

bool host_menu::handle_browsing(const SDL_Event& e) {
    switch (e.type) {
        case SDL_EVENT_KEY_DOWN: {
            const int k = e.key.scancode;
            // Activate and back ignore key repeat, while moving and stepping follow it.
            if ((k == key_return || k == key_space || k == key_keypad_enter) && !e.key.repeat)
                activate();
            else if ((k == key_escape || k == key_backspace) && !e.key.repeat)
                back();
            else if (k == key_up || k == key_down)
                move(k == key_up ? -1 : +1);
            else if (k == key_left || k == key_right)
                step(k == key_left ? -1 : +1);
            return true;
        }
        case SDL_EVENT_KEY_UP: return true;
        case SDL_EVENT_MOUSE_MOTION: move_pointer(e); return true;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
                ui->context->process_mouse_button_down(0, 0);
            else if (e.button.button == SDL_BUTTON_RIGHT)
                back();
            return true;
        case SDL_EVENT_MOUSE_BUTTON_UP:
            if (e.button.button == SDL_BUTTON_LEFT) ui->context->process_mouse_button_up(0, 0);
            return true;
        case SDL_EVENT_MOUSE_WHEEL:
            if (e.wheel.y > 0)
                move(-1);
            else if (!(e.wheel.y == 0))
                move(+1); // below 0, or not a number
            return true;
        case SDL_EVENT_GAMEPAD_BUTTON_DOWN: {
            const int b = e.gbutton.button;
            if (b == pad_a)
                activate();
            else if (b == pad_b)
                back();
            else if (b == pad_view || b == pad_guide || b == pad_start)
                close();
            else if (b == pad_dpad_up || b == pad_dpad_down)
                move(b == pad_dpad_up ? -1 : +1);
            else if (b == pad_dpad_left || b == pad_dpad_right)
                step(b == pad_dpad_left ? -1 : +1);
            return true;
        }
        case SDL_EVENT_GAMEPAD_BUTTON_UP: return true;
        case SDL_EVENT_GAMEPAD_AXIS_MOTION:
            if (e.gaxis.axis == SDL_GAMEPAD_AXIS_LEFTY)
                stick(e.gaxis.value, stick_y, &host_menu::move);
            else if (e.gaxis.axis == SDL_GAMEPAD_AXIS_LEFTX)
                stick(e.gaxis.value, stick_x, &host_menu::step);
            return true;
        default: return false;
    }
}

bool host_menu::handle_event(const SDL_Event& e) {
    // An inactive menu consumes nothing.
    if (!active) return false;
    return capture ? handle_capturing(e) : handle_browsing(e);
}

void host_menu::draw() {
    if (!active || !loaded()) return;
    SDL_Renderer* r = ui->renderer;
    int lw = 0, lh = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    SDL_GetRenderLogicalPresentation(r, &lw, &lh, &mode);
    // Logical presentation is turned off so the menu draws at the full output resolution. The
    // saved mode is restored at the end.
    SDL_SetRenderLogicalPresentation(r, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
    int w = 0, h = 0;
    SDL_GetCurrentRenderOutputSize(r, &w, &h);
    ui->context->set_dimensions(w, h);
    // UI units scale with the output height; for example, a 1080-pixel-high output gives a ratio
    // of 1.5.
    ui->context->set_density_independent_pixel_ratio(float(h) / 720.0f);
    ui->context->update();
    ui->render->begin_frame_keep();
    ui->context->render();
    ui->render->end_frame();
    SDL_SetRenderLogicalPresentation(r, lw, lh, mode);
}
