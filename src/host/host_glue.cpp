// The recompiler and the menu are separate parts of the program that the host reaches only
// through these functions. Until they are part of the build, the host takes its fallbacks:
// the game runs on the V60 interpreter, and the game runs without the menu.
#include "host_glue.h"

#include "v60.h"

namespace native_code {

void start(v60_device&) {}

void run_cycles(int) {}

bool build(const std::vector<uint8_t>&, const std::string&, native_build_stats&) { return false; }

}  // namespace native_code

struct menu_link::impl {};

menu_link::menu_link(host_app& h) : host(h) {}
menu_link::~menu_link() = default;

bool menu_link::load(SDL_Window*, SDL_Renderer*, const std::string&) { return false; }
bool menu_link::loaded() const { return menu != nullptr; }
bool menu_link::active() const { return false; }
bool menu_link::handle_event(const SDL_Event&) { return false; }
void menu_link::open_main_page() {}
void menu_link::refresh() {}
void menu_link::draw() {}
void menu_link::close() { menu.reset(); }
