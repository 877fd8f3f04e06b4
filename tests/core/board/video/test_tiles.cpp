// Tile layers: the decoded cache, every drawing mode of one layer against a
// plain per-pixel reading of tile RAM, the layer-skip variable, and the copies
// that bring a layer to the output at other scales and shapes (stretching,
// edge fill, fractional offsets, the layer-4 capture).
#include "video_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace video_test;

TEST(TileCache, TileWordGivesCharacterColourBankAndCategory) {
    auto b = video_board();
    // Character 0x123 row 0: pens 1..8; tile word 0x8123 at the top left of tilemap 1.
    const uint32_t rows[8] = {0x12345678};
    poke_char(*b, 0x123, rows);
    poke_tile(*b, 1, 0, 0, 0x8123);
    b->tiles.refresh(b->palette_colours);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(b->tiles.pixmaps[1][x], 0x020 | (x + 1)) << x; // bank 0x02
        EXPECT_EQ(b->tiles.categories[1][x], 0x11) << x;
    }
    // Row 1 of the same tile has pen 0: colour number keeps the bank, no category.
    EXPECT_EQ(b->tiles.pixmaps[1][512], 0x020);
    EXPECT_EQ(b->tiles.categories[1][512], 0);
    EXPECT_FALSE(b->tiles_dirty);
}

TEST(TileCache, RebuiltOnlyAfterATileRamChange) {
    auto b = video_board();
    b->tiles.refresh(b->palette_colours);
    const uint32_t rows[8] = {0x10000000};
    poke_char(*b, 5, rows);
    poke_a(*b, 0x5000, 3); // a scroll register: not a tile change
    poke_tile(*b, 0, 0, 0, 5);
    b->tiles_dirty = false; // pretend the tile write was not seen
    b->tiles.refresh(b->palette_colours);
    EXPECT_EQ(b->tiles.pixmaps[0][0], 0); // stale until something marks it dirty
    poke_tile(*b, 0, 1, 0, 0);
    b->tiles.refresh(b->palette_colours);
    EXPECT_EQ(b->tiles.pixmaps[0][0], 1);
}

TEST(TileSkip, HexadecimalWithOrWithoutPrefix) {
    const std::pair<const char*, uint32_t> cases[] = {{nullptr, 0}, {"41", 0x41}, {"0x41", 0x41},
                                                      {"ff", 0xff}, {"zz", 0},    {"", 0}};
    for (auto [text, mask] : cases)
        EXPECT_EQ(parse_tile_skip(text), mask) << (text ? text : "(unset)");
}

// Register set-ups: scroll registers of the four tilemaps, the two control
// words and whether the line-scroll tables keep their random contents.
struct layer_case {
    const char* name;
    uint16_t hscroll[4];
    uint16_t vscroll[4];
    uint16_t control01, control23;
};

void PrintTo(const layer_case& c, std::ostream* os) { *os << c.name; }

class LayerModes : public ::testing::TestWithParam<layer_case> {};

// Every layer, with and without the whole-layer flag, drawn into a picture of
// sentinels: each pixel is either the model's colour or untouched.
TEST_P(LayerModes, EveryPixelFollowsTheAddressingRule) {
    const layer_case& c = GetParam();
    auto b = video_board();
    randomise(*b, 1234);
    for (int t = 0; t < 4; ++t) {
        poke_a(*b, 0x5000 + t, c.hscroll[t]);
        poke_a(*b, 0x5004 + t, c.vscroll[t]);
    }
    // The control words share registers with the vertical scroll of tilemaps 0 and 2.
    if (c.control01) poke_a(*b, 0x5004, c.control01);
    if (c.control23) poke_a(*b, 0x5006, c.control23);
    b->tiles.refresh(b->palette_colours);

    constexpr uint32_t sentinel = 0xfe000000;
    for (int flags : {0, whole}) {
        for (int layer = 0; layer < 8; ++layer) {
            bitmap_rgb32 pic = blank(496, 384, sentinel);
            b->tiles.dest_x = 0;
            b->tiles.draw_layer(pic, rectangle{0, 495, 0, 383}, layer, flags);
            int wrong = 0;
            for (int y = 0; y < 384 && wrong < 5; ++y) {
                for (int x = 0; x < 496 && wrong < 5; ++x) {
                    uint32_t want = sentinel;
                    layer_model(*b, layer, flags, x, y, want);
                    const uint32_t got = pic.pixels[static_cast<size_t>(y) * 496 + x];
                    if (got != want) {
                        ++wrong;
                        ADD_FAILURE()
                            << c.name << " layer " << layer << " flags " << flags << " at " << x
                            << "," << y << ": " << std::hex << got << " want " << want;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    TileLayers, LayerModes,
    ::testing::Values(
        layer_case{"still", {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0},
        // Bits above 8 are not scroll; 16 shows source columns 496..511 first.
        layer_case{"scrolled", {16, 0x7dff, 300, 0x0e07}, {0x7e00, 100, 0x1ff, 0x3c01}, 0, 0},
        layer_case{"line_scroll", {0x8000, 0x8005, 0x8100, 0x81ff}, {3, 0, 200, 511}, 0, 0},
        layer_case{"off", {0, 0, 0, 0}, {0x8000, 0xffff, 0x8123, 0}, 0, 0},
        layer_case{
            "split_rows", {40, 9, 0x0020, 0}, {0, 0x77, 0, 0x10}, 0x2000 | 0x150, 0x2000 | 0x00f0},
        layer_case{
            "split_rows_exchanged", {0, 0, 0, 0}, {0, 0, 0, 0}, 0x2000 | 0x1d0, 0x3000 | 0x0050},
        layer_case{
            "split_columns", {100, 3, 0x0200 | 300, 0}, {0, 0, 0, 0}, 0x4000 | 20, 0x6000 | 0x1f0},
        layer_case{"split_line_scroll",
                   {0x8000, 0, 0x8000, 0},
                   {0, 0, 0, 0},
                   0x2000 | 0x100,
                   0x4000 | 0x10}),
    [](const ::testing::TestParamInfo<layer_case>& i) { return std::string(i.param.name); });

TEST(TileLayers, HorizontalScrollOf16ShowsTheLastSourceColumnsFirst) {
    auto b = video_board();
    // Tilemap 0 row 0: tile column k has colour bank k and a character whose
    // pens are all 1 (the number shares bits 7..13 with the bank), so every
    // 8-pixel source column has its own colour.
    const uint32_t ones[8] = {0x11111111, 0x11111111, 0x11111111, 0x11111111,
                              0x11111111, 0x11111111, 0x11111111, 0x11111111};
    for (int k = 0; k < 64; ++k) {
        const uint16_t word = static_cast<uint16_t>(k << 7 | 1);
        poke_char(*b, word & 0x3fff, ones);
        poke_tile(*b, 0, k, 0, word);
        poke_colour(*b, k << 4 | 1, k & 31, k >> 5, 1);
    }
    poke_a(*b, 0x5000, 16);
    b->tiles.refresh(b->palette_colours);
    bitmap_rgb32 pic = blank(496, 384, 0);
    b->tiles.draw_layer(pic, rectangle{0, 495, 0, 383}, 0, 0);
    auto tile_colour = [&](int k) { return b->palette_colours[k << 4 | 1]; };
    EXPECT_EQ(pic.pixels[0], tile_colour(62));   // source column 496
    EXPECT_EQ(pic.pixels[15], tile_colour(63));  // 511
    EXPECT_EQ(pic.pixels[16], tile_colour(0));   // 0
    EXPECT_EQ(pic.pixels[495], tile_colour(59)); // 479
}
