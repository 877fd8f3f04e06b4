// The menu is a separate part of the program that the host reaches only through this class.
#include "host/menu_link.h"

#include "host/host_app.h"
#include "host/menu_pages.h"

// Holds the menu and the context whose references point into the host. The context is built only
// after the menu loads, and its first member refers to that menu.
struct menu_link::impl {
    host_menu menu;
    std::unique_ptr<menu_context> context;
};

menu_link::menu_link(host_app& h) : host(h) {}
menu_link::~menu_link() = default;

bool menu_link::load(SDL_Window* window, SDL_Renderer* renderer, const std::string& assets_folder) {
    menu = std::make_unique<impl>();
    if (!menu->menu.load(window, renderer, assets_folder)) {
        // Dropping impl on failure makes every later call inert and loaded() false.
        menu.reset();
        return false;
    }
    host_app& h = host;
    // Aggregate initialisation, so the values must follow menu_context's member order. Each
    // closure holds the host by reference, so the host must outlive the menu.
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
        [&h] { h.reset_game(); },
        h.pads,
        [&h] { h.assign_pads(); },
    });
    return true;
}

bool menu_link::loaded() const { return menu && menu->menu.loaded(); }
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

// Afterwards every call is inert until load() succeeds again.
void menu_link::close() { menu.reset(); }
