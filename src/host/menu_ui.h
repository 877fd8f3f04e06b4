// The menu's UI state: the window and renderer it draws with, the UI layer's interfaces,
// library, context and document, and the listener for the document's mouse events.
#pragma once

#include <SDL3/SDL.h>

#include <memory>

#include "host/menu.h"
#include "host/ui/ui.h"

// Turns mouse-over and click events on rows into selection and activation.
class menu_listener : public ui::event_listener {
public:
    void process_event(ui::event& e) override;
    host_menu* menu = nullptr;
};

struct menu_ui {
    SDL_Window* window = nullptr;     // not owned
    SDL_Renderer* renderer = nullptr; // not owned
    std::unique_ptr<ui::system_interface> system;
    std::unique_ptr<ui::render_interface> render;
    std::unique_ptr<ui::library> library; // fonts and contexts
    ui::context* context = nullptr;       // "menu"
    ui::document* document = nullptr;     // "ui/menu.rml"; null when not loaded
    menu_listener listener;
};
