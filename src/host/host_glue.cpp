// The recompiler and the menu are separate parts of the program that the host reaches only
// through these functions.
#include "host/host_glue.h"

#include "core/v60/v60.h"
#include "host/host_app.h"

#include "core/recompiler/rec.h"
#include "host/menu_pages.h"

namespace native_code {

void start(v60_device& device) { rec::start(&device); }

void run_cycles(int cycles) { rec::run_cycles(cycles); }

bool build(const std::vector<uint8_t>& code_image, const std::string& map_path,
           native_build_stats& out) {
    rec::code_map map;
    rec::stats st{};
    // The map loads first, and the compile runs only if it loaded. Either failure returns false
    // before out is assigned, so the caller's previous statistics stay as they were.
    if (!rec::load_code_map(map, map_path) || !rec::recompile(code_image, map, &st)) return false;
    // Copies the recompiler's four figures in the field order of native_build_stats: functions,
    // instructions, code bytes, then milliseconds.
    out = {st.functions, st.instructions, st.code_bytes, st.milliseconds};
    return true;
}

} // namespace native_code

// Keeping the menu and its context in one heap object lets close() and a failed load() drop both
// together.
struct menu_link::impl {
    host_menu menu;
    std::unique_ptr<menu_context> context;
};

menu_link::menu_link(host_app& h) : host(h) {}
menu_link::~menu_link() = default;

bool menu_link::load(SDL_Window* window, SDL_Renderer* renderer, const std::string& assets_folder) {
    // A second load replaces any earlier menu and context outright.
    menu = std::make_unique<impl>();
    if (!menu->menu.load(window, renderer, assets_folder)) {
        // Dropping the impl on failure leaves menu null, so loaded(), active(), handle_event() and
        // the rest do nothing.
        menu.reset();
        return false;
    }
    host_app& h = host;
    // The braced list is positional and must follow menu_context's member order. Every lambda
    // captures the host_app by reference, so the host must outlive this menu.
    menu->context.reset(new menu_context{
        menu->menu,
        h.settings,
        h.settings_dirty,
        h.running,
        h.window,
        h.current_picture_shape,
        h.stats.shown,
        h.board.render_scale,
        h.board.aspect,
        [&h](float aspect) { h.board.set_aspect(aspect); },
        [&h](int mode) { h.board.set_background_filter(mode); },
        [&h](int scale) { h.apply_render_scale(scale); },
        [&h] { h.recreate_output_texture(); },
        [&h] { h.refresh_title(); },
        [&h] { h.redraw_if_stopped(); },
        [&h] { h.hold.clear(); },
        h.stream,
        [&h](float music, float effects) { h.board.set_volumes(music, effects); },
        pc_mode,
        [&h] { h.reset_game(); },
        h.pads,
        [&h] { h.assign_pads(); },
    });
    return true;
}

bool menu_link::loaded() const { return menu && menu->menu.loaded(); }
// A null menu counts as inactive, so handle_event returns false and the host keeps the event.
bool menu_link::active() const { return menu && menu->menu.active; }
bool menu_link::handle_event(const SDL_Event& event) {
    return menu && menu->menu.handle_event(event);
}

void menu_link::open_main_page() {
    if (menu) menu->menu.open(build_main_page(*menu->context));
}

void menu_link::refresh() {
    if (menu) menu->menu.refresh();
}

void menu_link::draw() {
    if (menu) menu->menu.draw();
}

// Resetting runs host_menu's destructor, which shuts down the UI library and releases its
// interfaces.
void menu_link::close() { menu.reset(); }
