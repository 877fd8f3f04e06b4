// A stand-in for the host's state and closures behind the menu's pages: the settings, the
// flags, the board's render fields and a log of the host operations the rows call.
#pragma once

#include <SDL3/SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/menu_pages.h"
#include "host/settings.h"
#include "menu_fixture.h"

// Holds the state that menu_context binds by reference, so the menu's rows change these fields
// directly; calls and aspects record what the rows asked the host to do, in order, for tests to
// compare.
struct fake_host {
    host_settings settings;
    bool settings_dirty = false;
    bool running = true;
    int current_picture_shape = 0;
    bool perf_title = false;
    int board_render_scale = 4;
    float board_aspect = 1.3333334f;
    int background_filter = -1;
    // Stay at -1 until the gain closure in context() is called.
    float music_gain = -1, effects_gain = -1;
    SDL_Gamepad* pads[2] = {nullptr, nullptr};
    SDL_AudioStream* stream = nullptr;
    SDL_Window* window = nullptr;
    std::vector<std::string> calls; // host operations, in order
    std::vector<float> aspects;     // values given to the board's aspect setter

    // The host's steps for a render scale: settings, board scale with the antialias factor.
    void apply_render_scale(int scale) {
        calls.push_back("apply_render_scale " + std::to_string(scale));
        settings.scale = scale;
        settings_dirty = true;
        // The antialias factor is limited so that the scale times the factor stays within 12; for
        // example, scale 4 with antialiasing 4 gives f = 3 and a board scale of 12, while scale 3
        // with antialiasing 1 leaves 3. The scale must be at least 1, since it is the divisor.
        const int f = std::min(settings.antialiasing, 12 / scale);
        board_render_scale = f >= 2 ? scale * f : scale;
    }

    // Opens pads by the players' choices: a GUID first, then "auto", then any but "none".
    void assign_pads() {
        calls.push_back("assign_pads");
        // Every call starts from no open pads, so a changed choice never keeps an older pad.
        for (auto*& p : pads)
            if (p) {
                SDL_CloseGamepad(p);
                p = nullptr;
            }
        int n = 0;
        SDL_JoystickID* ids = SDL_GetGamepads(&n);
        // Marks pads already given, so the two players never share one.
        std::vector<bool> taken(size_t(n), false);
        auto guid = [](SDL_JoystickID id) {
            char buf[64];
            SDL_GUIDToString(SDL_GetGamepadGUIDForID(id), buf, sizeof buf);
            return std::string(buf);
        };
        // Exact GUID choices are served before "auto", and "auto" before the rest; for example,
        // player 0 on "auto" and player 1 on the GUID of the first pad gives player 1 the first
        // pad in pass 0 and player 0 the second in pass 1.
        for (int pass = 0; pass < 3; pass++)
            for (int pl = 0; pl < 2; pl++) {
                const std::string& c = settings.players[pl].pad_choice;
                // A "none" choice never gets a pad; in pass 2 any other choice, even a GUID that
                // matched nothing, takes the first free pad.
                if (pads[pl] || c == "none") continue;
                for (int i = 0; i < n && !pads[pl]; i++) {
                    const bool fits = pass == 0   ? guid(ids[i]) == c
                                      : pass == 1 ? c == "auto"
                                                  : true;
                    if (!taken[size_t(i)] && fits) {
                        pads[pl] = SDL_OpenGamepad(ids[i]);
                        taken[size_t(i)] = true;
                    }
                }
            }
        // The list from SDL_GetGamepads belongs to the caller.
        SDL_free(ids);
    }

    void close_pads() {
        for (auto*& p : pads)
            if (p) {
                SDL_CloseGamepad(p);
                p = nullptr;
            }
    }

    // The context refers to this object's fields and to closures capturing this and menu, so both
    // must outlive it.
    menu_context context(host_menu& menu) {
        return menu_context{
            menu,
            settings,
            settings_dirty,
            running,
            window,
            current_picture_shape,
            perf_title,
            board_render_scale,
            board_aspect,
            [this](float a) {
                calls.push_back("set_aspect");
                aspects.push_back(a);
                board_aspect = a;
            },
            [this](int m) {
                calls.push_back("set_background_filter");
                background_filter = m;
            },
            [this](int s) { apply_render_scale(s); },
            [this] { calls.push_back("recreate_output_texture"); },
            [this] { calls.push_back("refresh_title"); },
            [this] { calls.push_back("redraw_if_stopped"); },
            [this] { calls.push_back("clear_smoothing_hold"); },
            stream,
            [this](float m, float e) {
                music_gain = m;
                effects_gain = e;
            },
            [this, &menu] {
                // Logs whether the menu was still open when the reset was asked for.
                calls.push_back(menu.active ? "reset_game (menu open)" : "reset_game");
            },
            pads,
            [this] { assign_pads(); },
        };
    }
};

// The menu window with a fake host and its context.
class menu_host : public menu_window {
protected:
    fake_host host;
    std::unique_ptr<menu_context> ctx;

    void SetUp() override {
        menu_window::SetUp();
        // When the base set-up skipped or failed, ctx stays null and no window is handed to the
        // fake.
        if (IsSkipped() || HasFatalFailure()) return;
        host.window = window;
        ctx = std::make_unique<menu_context>(host.context(*menu));
    }
    void TearDown() override {
        // Pads are closed before the base TearDown calls SDL_Quit.
        host.close_pads();
        ctx.reset();
        menu_window::TearDown();
    }

    // Opens the menu at the root page and activates the rows with these labels in turn.
    void go(std::initializer_list<const char*> labels) {
        menu->open(build_main_page(*ctx));
        for (const char* l : labels) activate_row(l);
    }
    int row_of(const std::string& label) {
        const auto& items = menu->pages.back().items;
        for (size_t i = 0; i < items.size(); i++)
            if (items[i].label == label) return int(i);
        ADD_FAILURE() << "no row " << label;
        return -1;
    }
    void activate_row(const std::string& label) {
        menu->select(row_of(label));
        // Scancode 40 is Return in SDL's scancode numbering.
        send(menu_events::key(40));
    }
    void step_row(const std::string& label, int d) {
        menu->select(row_of(label));
        // Scancodes 80 and 79 are Left and Right, stepping the value down or up.
        send(menu_events::key(d < 0 ? 80 : 79));
    }
    std::string value_of(const std::string& label) {
        const menu_item& it = menu->pages.back().items[size_t(row_of(label))];
        return it.value_text ? it.value_text() : "<no value>";
    }
    // The row's value as the document shows it (arrows and spaces taken off).
    std::string shown_value(const std::string& label) {
        // Row elements have the id "r" plus the row index; their second child holds the value.
        ui::element* r = by_id('r' + std::to_string(row_of(label)));
        if (!r || r->children().size() < 2) return "<no value>";
        std::string t = r->children()[1]->inner_text();
        const std::string left = "<\u00a0\u00a0", right = "\u00a0\u00a0>";
        if (t.rfind(left, 0) == 0) t = t.substr(left.size());
        if (t.size() >= right.size() &&
            t.compare(t.size() - right.size(), right.size(), right) == 0)
            t.resize(t.size() - right.size());
        return t;
    }
};
