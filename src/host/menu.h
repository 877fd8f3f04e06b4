// The in-game menu: a stack of pages of rows drawn over the game picture from the document
// "ui/menu.rml", driven by keyboard, mouse and pad, with a capture mode that hands raw events
// to one handler (key and pad-button capture).
#pragma once

#include <SDL3/SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One row of a page.
struct menu_item {
    std::string label;                       // shown in the row's label span
    std::string help;                        // shown in the note area while selected
    std::function<std::string()> value_text; // the value span's text (none when empty)
    std::function<void(int)> step;           // left/right: -1 or +1 (arrows when present)
    std::function<void()> activate;          // Enter, A or a click
    bool disabled = false;                   // text-only row: class "info", not selectable
};

// A titled list of rows.
struct menu_page {
    std::string title; // the titles of all pages above the bottom one make the breadcrumb
    std::string note;  // the note when the selected row has no help
    std::vector<menu_item> items;
};

// The capture handler: true when the capture is over.
using menu_capture = std::function<bool(const SDL_Event&)>;

struct menu_ui;

class host_menu {
public:
    host_menu();
    ~host_menu();
    host_menu(const host_menu&) = delete;
    host_menu& operator=(const host_menu&) = delete;

    // Sets up the UI layer, the fonts (assets + "/fonts/") and the document
    // (assets + "/ui/menu.rml"); false when any of them fails or the document lacks one of
    // the elements "crumb", "rows" and "note".
    bool load(SDL_Window* window, SDL_Renderer* renderer, const std::string& assets_folder);
    bool loaded() const;

    void open(menu_page root);
    void close();
    void refresh();
    // True when the menu consumed the event (the host then ignores it).
    bool handle_event(const SDL_Event& e);
    // Draws the menu over whatever the renderer holds; nothing when inactive.
    void draw();

    void push_page(menu_page page);
    void back();
    void show_prompt(std::string text, menu_capture handler);

    void select(int row);
    void move(int direction);
    void step(int direction);
    void activate();

    void rebuild();
    void update_note();
    void scroll_to_selected();

    // The UI state (document, context, interfaces); never null.
    std::unique_ptr<menu_ui> ui;
    bool active = false;
    std::vector<menu_page> pages;
    std::vector<int> saved_selection;
    int selected = 0;
    int stick_x = 0;
    int stick_y = 0;
    menu_capture capture;
    std::string prompt;

private:
    void give_to_capture(const SDL_Event& e);
    void move_pointer(const SDL_Event& e);
    bool handle_browsing(const SDL_Event& e);
    bool handle_capturing(const SDL_Event& e);
    void stick(int value, int& last, void (host_menu::*action)(int));
    int first_enabled() const;
};

// The text with "&", "<" and ">" written as entities.
std::string escape_rml(const std::string& text);
