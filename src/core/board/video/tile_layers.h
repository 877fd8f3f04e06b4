// The board's four scrolling tilemaps: 64 x 64 tiles of 8 x 8 pixels each,
// drawn from tile RAM A (tile words, scroll, line-scroll and window tables)
// and tile RAM B (4-bit characters). Each tilemap's pixels fall into two
// priority categories, which makes eight layers: layer n shows the pixels of
// category n & 1 of tilemap n >> 1.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/board/video/bitmap.h"

class tile_layers {
public:
    // Layer flag: draw every pixel of the tilemap, pen 0 and both categories.
    static constexpr int whole_layer = 0x10000;

    static constexpr int map_size = 512; // pixels per tilemap side
    static constexpr int screen_width = 496;
    static constexpr int screen_height = 384;

    // Tile RAM A word indices.
    static constexpr int line_scroll_base = 0x4000; // + 0x200 * tilemap + row
    static constexpr int hscroll_base = 0x5000;     // + tilemap
    static constexpr int vscroll_base = 0x5004;     // + tilemap; 0x5004/0x5006 also control
    static constexpr int window_base_01 = 0x6000;   // + 4 * row + column / 128
    static constexpr int window_base_23 = 0x6800;

    tile_layers(const std::vector<uint16_t>& ram_a, const std::vector<uint16_t>& ram_b,
                bool& dirty);

    // Takes the palette for this picture and, when tile RAM changed since the
    // last refresh, decodes again the tiles whose word or character changed.
    void refresh(const uint32_t* palette);

    // Draws layer 0..7 into dest at column dest_x (normal, line-scroll, window
    // and split modes). In the normal mode the whole screen is drawn; the
    // split modes draw within clip (screen coordinates). Only screen rows
    // [first_row, last_row) are drawn, so that row bands can be drawn apart.
    void draw_layer(bitmap_rgb32& dest, const rectangle& clip, int layer, int flags,
                    int first_row = 0, int last_row = screen_height);

    int dest_x = 0;                                 // destination column of screen column 0
    std::array<std::vector<uint16_t>, 4> pixmaps;   // (colour bank << 4) | pen
    std::array<std::vector<uint8_t>, 4> categories; // 0 for pen 0, else 0x10 | category
    // Per tilemap, per category, source row and tile column: bit x set when
    // pixel x of the tile's row is drawn in that category (pen not 0).
    std::array<std::vector<uint8_t>, 4> category_pens;
    const uint32_t* colours = nullptr;
    uint32_t* source_map = nullptr; // when set: (tilemap << 18) | source index per drawn pixel

private:
    struct span_t;
    void build_cache();
    void update_cache();
    void decode_tile(int t, int index); // index = 64 * tile row + tile column
    void draw_normal(bitmap_rgb32& dest, int t, int category, int flags, uint16_t hscroll, int v,
                     int first_row, int last_row);
    void draw_split(bitmap_rgb32& dest, const rectangle& clip, int t, int category, int flags,
                    int mode, uint16_t hscroll, uint16_t vscroll);
    void draw_split_rect(bitmap_rgb32& dest, rectangle r, int t, int category, int flags, int h,
                         int v);
    void draw_span(bitmap_rgb32& dest, const span_t& s, const uint16_t* window);

    std::vector<uint16_t> decoded_words; // the tile words of the four tilemaps as decoded
    std::vector<uint16_t> decoded_chars; // tile RAM B as decoded
    std::vector<uint8_t> changed_chars;  // per character, during update_cache
    const std::vector<uint16_t>& ram_a;
    const std::vector<uint16_t>& ram_b;
    bool& tiles_dirty;
};

// The layer-skip mask of the QZ_TILE_SKIP variable: a hexadecimal number
// ("41" and "0x41" alike); absent or unreadable text gives 0.
uint32_t parse_tile_skip(const char* text);
