// A headless window and software renderer for the menu tests, synthetic SDL events, and the
// text of the shown page read back from the document.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/menu.h"
#include "host/menu_ui.h"

inline std::string assets_folder() { return std::string(GRALBEX_SOURCE_DIR) + "/assets"; }

inline bool fonts_present() {
    return std::filesystem::exists(assets_folder() + "/fonts/BarlowCondensed-Medium.ttf");
}

// Headless drawing: the software renderer, also for the window's own surface, and no sound
// device (the environment, where it says otherwise, wins).
inline void headless_hints() {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

namespace menu_events {

inline SDL_Event key(int scancode, bool repeat = false, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.scancode = SDL_Scancode(scancode);
    e.key.repeat = repeat;
    e.key.down = down;
    return e;
}

inline SDL_Event pad_button(int button, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
    e.gbutton.button = Uint8(button);
    e.gbutton.down = down;
    return e;
}

inline SDL_Event pad_axis(int axis, int value) {
    SDL_Event e{};
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.axis = Uint8(axis);
    e.gaxis.value = Sint16(value);
    return e;
}

inline SDL_Event mouse_motion(float x, float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

inline SDL_Event mouse_button(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.button = Uint8(button);
    e.button.down = down;
    return e;
}

inline SDL_Event wheel(float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.y = y;
    return e;
}

} // namespace menu_events

// Attaches a virtual gamepad with every button and axis (SDL announces it as added); pads of
// the same name and product share a GUID. 0 when SDL refuses.
inline SDL_JoystickID attach_virtual_pad(const char* name, Uint16 product) {
    SDL_VirtualJoystickDesc d;
    SDL_INIT_INTERFACE(&d);
    d.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    d.vendor_id = 0x1234;
    d.product_id = product;
    d.naxes = SDL_GAMEPAD_AXIS_COUNT;
    d.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    d.name = name;
    return SDL_AttachVirtualJoystick(&d);
}

// SDL video (offscreen) with a window and a software renderer; the menu loaded from the
// project's assets. Tests skip when the fonts have not been set up.
class menu_window : public ::testing::Test {
protected:
    static constexpr int width = 1280, height = 720;

    void SetUp() override {
        if (!fonts_present()) GTEST_SKIP() << "fonts not set up (scripts/setup.sh)";
        headless_hints();
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
        window = SDL_CreateWindow("menu test", width, height, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = SDL_CreateRenderer(window, "software");
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        menu = std::make_unique<host_menu>();
        ASSERT_TRUE(menu->load(window, renderer, assets_folder()));
    }

    void TearDown() override {
        menu.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    bool send(const SDL_Event& e) { return menu->handle_event(e); }

    ui::element* by_id(const std::string& id) { return menu->ui->document->get_element_by_id(id); }
    std::string text_of(const std::string& id) {
        ui::element* e = by_id(id);
        return e ? e->inner_text() : "<missing " + id + ">";
    }

    // The centre of a row in window coordinates (after layout, with the rows' scrolling).
    SDL_FPoint row_centre(int row) {
        menu->ui->document->update_layout();
        ui::element* r = by_id("r" + std::to_string(row));
        ui::element* rows = by_id("rows");
        EXPECT_NE(r, nullptr);
        if (!r || !rows) return {0, 0};
        return {r->box().x + r->box().w / 2, r->box().y + r->box().h / 2 - rows->scroll_top()};
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<host_menu> menu;
};

// A page of plain rows "Row 0" ... with help texts, counting activations and steps.
struct counting_page {
    std::vector<int> activations, steps;
    menu_page make(int rows, const std::string& title = "Page") {
        activations.assign(size_t(rows), 0);
        steps.assign(size_t(rows), 0);
        menu_page p;
        p.title = title;
        for (int i = 0; i < rows; i++) {
            menu_item it;
            it.label = "Row " + std::to_string(i);
            it.help = "Help " + std::to_string(i);
            it.activate = [this, i] { activations[size_t(i)]++; };
            p.items.push_back(std::move(it));
        }
        return p;
    }
};
