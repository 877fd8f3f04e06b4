// Tile spans: every layer drawn by tile_layers::draw_layer equals a plain
// per-pixel reading of tile RAM, over random tilemaps, characters (dense,
// sparse, empty and full), palettes, scroll and line-scroll values, window
// masks, split modes, destination offsets and widths, row bands, clip
// rectangles and the source map; also after the cache was brought up to date
// for a few changed tiles and characters. The group writers' paths (baseline
// and AVX2) each write exactly the pixels asked for.
#include "core/board/video/tile_layers.h"
#include "core/board/video/tile_spans.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int whole = tile_layers::whole_layer;
constexpr uint32_t sentinel = 0xfe000000;
constexpr uint32_t no_source = 0xffffffff;

struct tile_ram {
    std::vector<uint16_t> a = std::vector<uint16_t>(0x8000);
    std::vector<uint16_t> b = std::vector<uint16_t>(0x40000);
    std::vector<uint32_t> palette = std::vector<uint32_t>(0x2000);
    bool dirty = true;
};

// A source pixel of the reference: tilemap, row and column.
struct source_px {
    int t, row, col;
};

// Which tilemap pixel screen pixel (x, y) of `layer` reads, by the addressing
// rule, the window mask and the split modes; false when the layer leaves the
// pixel alone whatever the tile. Split modes keep to clip; the normal mode
// ignores it.
bool reference_source(const tile_ram& r, int layer, const rectangle& clip, int x, int y,
                      source_px& src) {
    const auto& a = r.a;
    const int t = layer >> 1;
    const uint16_t hscroll = a[0x5000 + t], vscroll = a[0x5004 + t];
    if (vscroll & 0x8000) return false;
    const int mode = (a[0x5004 + (t & 2)] >> 13) & 3;
    const uint16_t line = a[0x4000 + 0x200 * t + y];
    int h = (hscroll & 0x8000 ? line : hscroll) & 0x1ff;
    src = {t, (y + (vscroll & 0x1ff)) & 511, 0};
    if (mode == 0) {
        uint16_t mask = a[(t < 2 ? 0x6000 : 0x6800) + 4 * y + x / 128];
        if (t & 1) mask = static_cast<uint16_t>(~mask);
        if (mask & (0x8000 >> ((x / 8) % 16))) return false;
    } else {
        if ((t & 1) || x < clip.min_x || x > clip.max_x || y < clip.min_y || y > clip.max_y)
            return false;
        bool before, exchanged;
        if (mode == 1) {
            const int split = -static_cast<int>(vscroll);
            before = y < (split & 0x1ff);
            exchanged = split & 0x200;
        } else {
            const uint16_t at = hscroll & 0x8000 ? line : hscroll;
            before = x < (at & 0x1ff);
            exchanged = at & 0x200;
        }
        if (before != exchanged) src.t = t ^ 1;
    }
    src.col = (x - h) & 511;
    return true;
}

// The reference's pixel: colour and source-map entry when drawn.
bool reference_pixel(const tile_ram& r, int layer, int flags, const rectangle& clip, int x, int y,
                     uint32_t& colour, uint32_t& source) {
    source_px s;
    if (!reference_source(r, layer, clip, x, y, s)) return false;
    const uint16_t w = r.a[0x1000 * s.t + 64 * (s.row / 8) + s.col / 8];
    const size_t c = w & 0x3fff;
    const uint32_t bits = static_cast<uint32_t>(r.b[16 * c + 2 * (s.row % 8)]) << 16 |
                          r.b[16 * c + 2 * (s.row % 8) + 1];
    const int pen = (bits >> (28 - 4 * (s.col % 8))) & 15;
    if (!(flags & whole) && (pen == 0 || (w >> 15) != (layer & 1))) return false;
    colour = r.palette[(((w >> 7) & 0xff) << 4 | pen) & 0x1fff];
    source = static_cast<uint32_t>(s.t) << 18 | static_cast<uint32_t>(s.row * 512 + s.col);
    return true;
}

// Characters of four kinds: random pens, mostly pen 0, all pen 0, no pen 0.
void random_character(tile_ram& r, std::mt19937& rng, int c) {
    const int kind = static_cast<int>(rng() % 4);
    for (int y = 0; y < 8; ++y) {
        uint32_t bits = rng();
        if (kind == 1) bits &= rng() & rng();
        if (kind == 2) bits = 0;
        if (kind == 3) bits |= 0x11111111;
        r.b[16 * c + 2 * y] = static_cast<uint16_t>(bits >> 16);
        r.b[16 * c + 2 * y + 1] = static_cast<uint16_t>(bits);
    }
}

// A window word: open, closed, half and half, or random.
uint16_t random_window(std::mt19937& rng) {
    static constexpr uint16_t fixed[] = {0x0000, 0xffff, 0xff00, 0x0f0f};
    const uint32_t k = rng() % 6;
    return k < 4 ? fixed[k] : static_cast<uint16_t>(rng());
}

void randomise(tile_ram& r, std::mt19937& rng) {
    for (int c = 0; c < 0x4000; ++c) random_character(r, rng, c);
    for (auto& w : r.a) w = static_cast<uint16_t>(rng());
    for (int i = 0x6000; i < 0x7000; ++i) r.a[i] = random_window(rng);
    for (auto& p : r.palette) p = rng() & 0xffffff;
    for (int t = 0; t < 4; ++t) {
        // Line scroll on a third of the time, a tilemap off now and then; the
        // even tilemaps' registers also choose the mode of their group, the
        // normal mode half of the time.
        const bool line = rng() % 3 == 0;
        r.a[0x5000 + t] = static_cast<uint16_t>((rng() & 0x3ff) | (line ? 0x8000 : 0));
        uint16_t v = static_cast<uint16_t>(rng() & 0x3ff);
        if (rng() % 10 == 0) v |= 0x8000;
        if (!(t & 1) && rng() % 2) v |= static_cast<uint16_t>((1 + rng() % 3) << 13);
        r.a[0x5004 + t] = v;
    }
    r.dirty = true;
}

// Changes a few tile words and characters, as a game does between frames.
void touch_some(tile_ram& r, std::mt19937& rng) {
    for (int i = 0; i < 300; ++i) r.a[rng() % 0x4000] = static_cast<uint16_t>(rng());
    for (int i = 0; i < 100; ++i) random_character(r, rng, static_cast<int>(rng() % 0x4000));
    for (int i = 0; i < 0x4000; i += 97) // characters that tiles now use
        random_character(r, rng, r.a[i] & 0x3fff);
    r.dirty = true;
}

// One destination set-up: picture size, column of screen column 0, row band
// and clip of the split modes.
struct target {
    int width, height, dest_x, first_row, last_row;
    rectangle clip;
};

target random_target(std::mt19937& rng) {
    static constexpr int shapes[][2] = {{496, 0}, {662, 83}, {1322, 413}, {300, 0}, {496, -5}};
    const auto& s = shapes[rng() % 5];
    target g{s[0], rng() % 4 ? 384 : 200, s[1], 0, 384, rectangle{0, 495, 0, 383}};
    if (rng() % 2) {
        g.first_row = static_cast<int>(rng() % 384);
        g.last_row = g.first_row + 1 + static_cast<int>(rng() % 60);
    }
    if (rng() % 2) {
        const int x0 = static_cast<int>(rng() % 520) - 12, y0 = static_cast<int>(rng() % 400) - 8;
        g.clip = rectangle{x0, x0 + static_cast<int>(rng() % 300), y0,
                           y0 + static_cast<int>(rng() % 200)};
    }
    return g;
}

// Draws every layer with and without the whole-layer flag into a picture of
// sentinels and compares each pixel (and source-map entry) with the
// reference; returns the number of differences, reporting the first few.
int compare_all_layers(tile_layers& tiles, const tile_ram& r, std::mt19937& rng) {
    int wrong = 0;
    for (int flags : {0, whole}) {
        for (int layer = 0; layer < 8; ++layer) {
            const target g = random_target(rng);
            const bool mapped = rng() % 2;
            const size_t size = static_cast<size_t>(g.width) * g.height;
            bitmap_rgb32 pic{g.width, g.height, std::vector<uint32_t>(size, sentinel)};
            std::vector<uint32_t> map(size, no_source);
            tiles.dest_x = g.dest_x;
            tiles.source_map = mapped ? map.data() : nullptr;
            tiles.draw_layer(pic, g.clip, layer, flags, g.first_row, g.last_row);
            tiles.source_map = nullptr;
            tiles.dest_x = 0;
            for (int y = 0; y < g.height; ++y) {
                for (int dx = 0; dx < g.width; ++dx) {
                    const int x = dx - g.dest_x;
                    uint32_t want = sentinel, want_src = no_source;
                    if (x >= 0 && x < 496 && y >= g.first_row && y < g.last_row)
                        reference_pixel(r, layer, flags, g.clip, x, y, want, want_src);
                    const size_t i = static_cast<size_t>(y) * g.width + dx;
                    const uint32_t got_src = mapped ? map[i] : want_src;
                    if (pic.pixels[i] == want && got_src == want_src) continue;
                    if (++wrong <= 5)
                        ADD_FAILURE()
                            << "layer " << layer << " flags " << flags << " dest_x " << g.dest_x
                            << " screen " << x << "," << y << std::hex << ": " << pic.pixels[i]
                            << " want " << want << ", source " << got_src << " want " << want_src;
                }
            }
        }
    }
    return wrong;
}

TEST(TileSpans, EveryLayerMatchesThePerPixelRuleOverRandomScenes) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        tile_ram r;
        randomise(r, rng);
        tile_layers tiles(r.a, r.b, r.dirty);
        tiles.refresh(r.palette.data());
        EXPECT_EQ(compare_all_layers(tiles, r, rng), 0) << "seed " << seed;
    }
}

TEST(TileSpans, SpansFollowTilesAndCharactersChangedAfterTheFirstDecode) {
    std::mt19937 rng(77);
    tile_ram r;
    randomise(r, rng);
    tile_layers tiles(r.a, r.b, r.dirty);
    tiles.refresh(r.palette.data());
    for (int round = 0; round < 3; ++round) {
        touch_some(r, rng);
        tiles.refresh(r.palette.data());
        EXPECT_EQ(compare_all_layers(tiles, r, rng), 0) << "round " << round;
    }
}

// Every path of the group writer against the plain rule: pixel i of the
// groups is drawn exactly when its bit is set, from source column col + i
// (wrapping past 511).
TEST(TileSpans, EveryGroupPathWritesExactlyTheDrawnPixels) {
    std::vector<simd_path> paths = {simd_path::baseline};
    if (fastest_simd_path() == simd_path::avx2) paths.push_back(simd_path::avx2);
    std::mt19937 rng(5);
    std::vector<uint16_t> pix(512);
    std::vector<uint32_t> colours(0x2000);
    for (int round = 0; round < 200; ++round) {
        for (auto& p : pix) p = static_cast<uint16_t>(rng());
        for (auto& c : colours) c = rng();
        uint8_t bits[64];
        for (auto& b : bits)
            b = static_cast<uint8_t>(rng() % 3 == 0 ? 0xff : rng() % 2 ? rng() : 0);
        const int groups = 1 + static_cast<int>(rng() % 64);
        const int col = static_cast<int>(rng() % 512);
        const bool mapped = round % 4 == 0;
        for (simd_path path : paths) {
            std::vector<uint32_t> out(512, sentinel), map(512, no_source);
            put_tile_groups(tile_groups{out.data(), mapped ? map.data() : nullptr, pix.data(),
                                        colours.data(), bits, groups, col, 7u << 18},
                            path);
            for (int i = 0; i < 512; ++i) {
                const int c = (col + i) & 511;
                const bool drawn = i < 8 * groups && ((bits[i / 8] >> (i % 8)) & 1);
                ASSERT_EQ(out[i], drawn ? colours[pix[c] & 0x1fff] : sentinel)
                    << "path " << static_cast<int>(path) << " round " << round << " pixel " << i;
                if (mapped) {
                    ASSERT_EQ(map[i], drawn ? (7u << 18 | static_cast<uint32_t>(c)) : no_source);
                }
            }
        }
    }
}

} // namespace
