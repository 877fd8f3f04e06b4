// The host's link to the in-game menu: the menu and its pages over the host's state.
#pragma once

#include <memory>
#include <string>

#include <SDL3/SDL.h>

class host_app;

// The in-game menu over the host's state; without a menu document every call is inert and
// load() returns false.
class menu_link {
public:
    explicit menu_link(host_app& host);
    ~menu_link();
    menu_link(const menu_link&) = delete;
    menu_link& operator=(const menu_link&) = delete;

    bool load(SDL_Window* window, SDL_Renderer* renderer, const std::string& assets_folder);
    bool loaded() const;
    bool active() const;
    bool handle_event(const SDL_Event& event);
    void open_main_page();
    void refresh();
    void draw();
    // Destroys the menu (before SDL shuts down).
    void close();

private:
    struct impl;
    host_app& host;
    std::unique_ptr<impl> menu;
};
