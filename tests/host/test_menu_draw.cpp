// Drawing the menu through the software renderer over a game picture, compared with a
// reference picture made once from this renderer and checked by eye.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/png_writer.h"
#include "menu_fixture.h"

namespace {

const std::string reference_path =
    std::string(GRALBEX_SOURCE_DIR) + "/tests/host/data/menu_reference.png";

// A stand-in game picture: coloured stripes, so that what shows through the menu is plain.
void draw_game_picture(SDL_Renderer* r, int w, int h) {
    // Bands are 40 pixels wide. Band k gets red k*37, green 255-k*23 and blue k*71, each wrapped
    // to 8 bits by the Uint8 cast. For example, band 3 at x=120 is (111, 186, 213), and band 0 is
    // pure green (0, 255, 0).
    for (int x = 0; x < w; x += 40) {
        const int k = x / 40;
        SDL_SetRenderDrawColor(r, Uint8(k * 37), Uint8(255 - k * 23), Uint8(k * 71), 255);
        const SDL_FRect band{float(x), 0, 40, float(h)};
        SDL_RenderFillRect(r, &band);
    }
}

// Returns the frame as one 0xRRGGBB word per pixel, row after row, and sets w and h; if the read
// fails it returns an empty vector and leaves w and h alone. Converting to XRGB8888 gives a fixed
// byte order whatever the renderer's own format is. Copying row by row drops the surface's pitch
// padding.
std::vector<uint32_t> read_back(SDL_Renderer* r, int& w, int& h) {
    SDL_Surface* s = SDL_RenderReadPixels(r, nullptr);
    std::vector<uint32_t> out;
    if (!s) return out;
    SDL_Surface* c = SDL_ConvertSurface(s, SDL_PIXELFORMAT_XRGB8888);
    SDL_DestroySurface(s);
    w = c->w;
    h = c->h;
    out.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++)
        std::memcpy(&out[size_t(y) * size_t(w)],
                    static_cast<uint8_t*>(c->pixels) + ptrdiff_t(y) * c->pitch, size_t(w) * 4);
    SDL_DestroySurface(c);
    // Clears the top byte, which XRGB leaves undefined, so comparisons see only colour.
    for (auto& p : out) p &= 0xffffff;
    return out;
}

// Gives this test its own suite name while it uses menu_window's window, renderer and menu.
class menu_draw : public menu_window {};

// Four stepper rows with fixed values and steps that do nothing, an activatable Back row and a
// disabled text row. The help texts hold & and <>, so the picture also covers markup characters in
// text.
menu_page sample_page() {
    menu_page p;
    p.title = "Display";
    // Each row's value_text captures a different string-literal pointer, which stays valid for as
    // long as the page lives.
    auto value = [](const char* v) { return [v] { return std::string(v); }; };
    const char* labels[] = {"Render scale", "Antialiasing", "Picture shape", "Background filter"};
    const char* values[] = {"4x", "Off", "Fit the window", "Smooth"};
    for (int i = 0; i < 4; i++) {
        menu_item it;
        it.label = labels[i];
        it.help = "Stepping changes the " + std::string(labels[i]) + " & keeps <the> rest.";
        it.value_text = value(values[i]);
        it.step = [](int) {};
        p.items.push_back(std::move(it));
    }
    menu_item back;
    back.label = "Back";
    back.help = "Back to the previous page.";
    back.activate = [] {};
    p.items.push_back(std::move(back));
    menu_item info;
    info.label = "A row of text only";
    info.disabled = true;
    p.items.push_back(std::move(info));
    return p;
}

TEST_F(menu_draw, over_the_game_picture_matches_the_reference) {
    menu->open(menu_page{"", "", {menu_item{"Display", "", {}, {}, [] {}, false}}});
    // Pushing makes sample_page the second page, so the breadcrumb shows its title above the rows.
    menu->push_page(sample_page());
    // Selecting row 1 puts a stepper's arrows and its help text into the compared picture.
    menu->select(1);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // The game picture is drawn first and the menu over it, as the host does.
    draw_game_picture(renderer, width, height);
    menu->draw();
    int w = 0, h = 0;
    const std::vector<uint32_t> got = read_back(renderer, w, h);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);

    // Outside the panel the game picture shows, darkened but not replaced.
    const uint32_t corner = got[size_t(10) * size_t(w) + 10];
    EXPECT_NE(corner, 0u);
    EXPECT_LT(corner & 0xff00, 0xff00u) << "the overlay dims the picture";

    // If this variable holds a path, the frame is written there as a PNG and the comparison is
    // skipped. An empty value counts as unset.
    const char* regenerate = std::getenv("GRALBEX_WRITE_MENU_REFERENCE");
    if (regenerate && *regenerate) {
        ASSERT_TRUE(write_png(regenerate, got.data(), w, h));
        GTEST_SKIP() << "reference written to " << regenerate;
    }
    int rw = 0, rh = 0, n = 0;
    // Asking for 3 channels gives packed RGB bytes whatever the file stores, so pixel i sits at
    // ref[i*3] to ref[i*3+2].
    stbi_uc* ref = stbi_load(reference_path.c_str(), &rw, &rh, &n, 3);
    ASSERT_NE(ref, nullptr) << reference_path;
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    size_t off = 0;
    for (size_t i = 0; i < got.size(); i++) {
        const int d[3] = {int((got[i] >> 16) & 0xff) - ref[i * 3],
                          int((got[i] >> 8) & 0xff) - ref[i * 3 + 1],
                          int(got[i] & 0xff) - ref[i * 3 + 2]};
        // A pixel counts as off only when some channel differs by more than 8, which absorbs small
        // rendering differences.
        if (std::abs(d[0]) > 8 || std::abs(d[1]) > 8 || std::abs(d[2]) > 8) off++;
    }
    stbi_image_free(ref);
    // Fewer than one pixel in a thousand may be off; for a frame of 1,000,000 pixels that means at
    // most 999.
    EXPECT_LT(off, got.size() / 1000) << "pixels that differ from the reference";
}

} // namespace
