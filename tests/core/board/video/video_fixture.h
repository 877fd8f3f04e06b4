// Boards for the video tests: tile RAM, palette and registers written through
// the board's own memory map, a plain per-pixel model of one tile layer, and
// picture helpers (enlarging, checksums, PNG files for looking at by eye).
#pragma once

#include "../board_fixture.h"
#include "core/board/video/tile_layers.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace video_test {

constexpr uint32_t tile_a_base = 0x700000;
constexpr uint32_t tile_b_base = 0x780000;
constexpr uint32_t palette_base = 0x900000;
constexpr int whole = tile_layers::whole_layer;

inline void poke_a(tavrin& b, int word, uint16_t v) { b.write16(tile_a_base + 2 * word, v); }

// Character c: eight rows of eight pens, pens[y] holding pen x in bits
// 28 - 4x .. 31 - 4x.
inline void poke_char(tavrin& b, int c, const uint32_t (&rows)[8]) {
    for (int y = 0; y < 8; ++y) {
        b.write16(tile_b_base + 2 * (16 * c + 2 * y), static_cast<uint16_t>(rows[y] >> 16));
        b.write16(tile_b_base + 2 * (16 * c + 2 * y + 1), static_cast<uint16_t>(rows[y]));
    }
}

// Palette word: 5-bit red, green, blue, full brightness.
inline void poke_colour(tavrin& b, int index, int r, int g, int bl) {
    b.write16(palette_base + 2 * index, static_cast<uint16_t>(0x8000 | bl << 10 | g << 5 | r));
}

inline void poke_tile(tavrin& b, int tilemap, int tx, int ty, uint16_t word) {
    poke_a(b, 0x1000 * tilemap + 64 * ty + tx, word);
}

// Fills both tile RAMs and the palette with seeded random words (through the
// memory map) and clears the scroll and control registers.
inline void randomise(tavrin& b, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 0x8000; ++i) poke_a(b, i, static_cast<uint16_t>(rng()));
    for (int i = 0; i < 0x40000; ++i) b.write16(tile_b_base + 2 * i, static_cast<uint16_t>(rng()));
    for (int i = 0; i < 0x1000; ++i) b.write16(palette_base + 2 * i, static_cast<uint16_t>(rng()));
    for (int i = 0x5000; i < 0x5008; ++i) poke_a(b, i, 0);
}

// Writes the last words of tilemap 2 so that the backdrop hash (32-bit
// FNV-1a over words 0x2000..0x2fff) becomes target.
inline bool forge_backdrop_hash(tavrin& b, uint32_t target) {
    constexpr uint32_t prime = 16777619u;
    uint32_t inverse = prime; // Newton's iteration for the inverse modulo 2^32
    for (int i = 0; i < 5; ++i) inverse *= 2 - prime * inverse;
    const uint32_t x = target * inverse; // the hash before the last multiplication, xor word
    for (uint32_t w0 = 0; w0 < 64; ++w0) {
        poke_a(b, 0x2ffd, static_cast<uint16_t>(w0));
        uint32_t h = 0x811c9dc5u;
        for (int i = 0x2000; i < 0x2ffe; ++i) h = (h ^ b.tile_ram_a[i]) * prime;
        for (uint32_t w1 = 0; w1 < 0x10000; ++w1) {
            const uint32_t h1 = (h ^ w1) * prime;
            if ((h1 >> 16) != (x >> 16)) continue;
            poke_a(b, 0x2ffe, static_cast<uint16_t>(w1));
            poke_a(b, 0x2fff, static_cast<uint16_t>(h1 ^ x));
            return b.backdrop_hash() == target;
        }
    }
    return false;
}

// A board idling in a loop, with everything video-related still at zero.
inline std::unique_ptr<tavrin> video_board() { return board_test::idle_board(); }

// One tilemap pixel decoded straight from tile RAM: colour number and category,
// pen 0 giving drawn = false.
struct model_pixel {
    uint16_t colour;
    int category;
    bool opaque;
};

inline model_pixel tilemap_pixel(const tavrin& b, int t, int row, int col) {
    row &= 511;
    col &= 511;
    const uint16_t w = b.tile_ram_a[0x1000 * t + 64 * (row >> 3) + (col >> 3)];
    const size_t c = w & 0x3fff;
    const uint32_t bits = static_cast<uint32_t>(b.tile_ram_b[16 * c + 2 * (row & 7)]) << 16 |
                          b.tile_ram_b[16 * c + 2 * (row & 7) + 1];
    const int pen = (bits >> (28 - 4 * (col & 7))) & 15;
    return {static_cast<uint16_t>(((w >> 7) & 0xff) << 4 | pen), w >> 15, pen != 0};
}

// What layer `layer` puts on screen pixel (x, y), read plainly from the
// registers: false when the pixel stays undrawn.
inline bool layer_model(const tavrin& b, int layer, int flags, int x, int y, uint32_t& colour) {
    const auto& a = b.tile_ram_a;
    int t = layer >> 1;
    const uint16_t hs = a[0x5000 + t], vs = a[0x5004 + t], control = a[0x5004 + (t & 2)];
    if (vs & 0x8000) return false;
    const int mode = (control >> 13) & 3;
    const int v = vs & 0x1ff;
    int h = hs & 0x1ff;
    const uint16_t line = a[0x4000 + 0x200 * t + y];
    if (mode == 0) {
        if (hs & 0x8000) h = line & 0x1ff;
        uint16_t mask = a[(t < 2 ? 0x6000 : 0x6800) + 4 * y + (x >> 7)];
        if (t & 1) mask = static_cast<uint16_t>(~mask);
        if ((mask >> (15 - ((x >> 3) & 15))) & 1) return false;
    } else {
        if (t & 1) return false;
        const int neg = -static_cast<int>(vs);
        int split, before_first; // position, and whether this pixel is before it
        bool exchanged;
        if (mode == 1) {
            split = neg & 0x1ff;
            exchanged = neg & 0x200;
            before_first = y < split;
            if (hs & 0x8000) h = line & 0x1ff;
        } else if (hs & 0x8000) {
            split = line & 0x1ff;
            exchanged = line & 0x200;
            before_first = x < split;
            h = line & 0x1ff;
        } else {
            split = hs & 0x1ff;
            exchanged = hs & 0x200;
            before_first = x < split;
        }
        const bool odd_shows = before_first != exchanged;
        t = odd_shows ? t ^ 1 : t;
    }
    const model_pixel p = tilemap_pixel(b, t, y + v, x - h);
    if (!(flags & whole) && !(p.opaque && p.category == (layer & 1))) return false;
    colour = b.palette_colours[p.colour & 0x1fff];
    return true;
}

inline bitmap_rgb32 blank(int w, int h, uint32_t fill) {
    return bitmap_rgb32{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, fill)};
}

// The screen's layer order with each layer's flags.
constexpr std::pair<int, int> layer_order[] = {{6, whole}, {4, whole}, {2, 0}, {0, 0},
                                               {7, 0},     {5, 0},     {3, 0}, {1, 0}};

// The 4:3 picture at scale 1 built pixel by pixel from the layer model: the
// backdrop, then the layers in order, leaving out those whose bit is in skip.
inline bitmap_rgb32 composed_model(const tavrin& b, uint32_t skip) {
    bitmap_rgb32 pic = blank(496, 384, b.palette_colours[0]);
    for (auto [layer, flags] : layer_order) {
        if ((skip >> layer) & 1) continue;
        for (int y = 0; y < 384; ++y)
            for (int x = 0; x < 496; ++x)
                layer_model(b, layer, flags, x, y, pic.pixels[static_cast<size_t>(y) * 496 + x]);
    }
    return pic;
}

// The picture enlarged s times, each pixel an s x s block.
inline bitmap_rgb32 enlarge(const bitmap_rgb32& p, int s) {
    bitmap_rgb32 r = blank(p.width * s, p.height * s, 0);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            r.pixels[static_cast<size_t>(y) * r.width + x] =
                p.pixels[static_cast<size_t>(y / s) * p.width + x / s];
    return r;
}

// Columns [x0, x0 + w) of the picture.
inline bitmap_rgb32 columns(const bitmap_rgb32& p, int x0, int w) {
    bitmap_rgb32 r = blank(w, p.height, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < w; ++x)
            r.pixels[static_cast<size_t>(y) * w + x] =
                p.pixels[static_cast<size_t>(y) * p.width + x0 + x];
    return r;
}

inline uint32_t checksum(const bitmap_rgb32& p) {
    uLong c = crc32(0, nullptr, 0);
    c = crc32(c, reinterpret_cast<const Bytef*>(p.pixels.data()),
              static_cast<uInt>(p.pixels.size() * sizeof(uint32_t)));
    return static_cast<uint32_t>(c);
}

// Writes the picture as an 8-bit RGB PNG when GRALBEX_VIDEO_PNG names a
// folder, so that a golden picture can be looked at once by eye.
inline void dump_png(const bitmap_rgb32& p, const std::string& name) {
    const char* dir = std::getenv("GRALBEX_VIDEO_PNG");
    if (!dir) return;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(p.height) * (1 + 3 * p.width));
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < p.width; ++x) {
            const uint32_t px = p.pixels[static_cast<size_t>(y) * p.width + x];
            raw.insert(raw.end(), {uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px)});
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packed_size);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(file, static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        file.insert(file.end(), body.begin(), body.end());
        be32(file, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    };
    std::vector<uint8_t> head;
    be32(head, static_cast<uint32_t>(p.width));
    be32(head, static_cast<uint32_t>(p.height));
    head.insert(head.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", head);
    chunk("IDAT", packed);
    chunk("IEND", {});
    if (FILE* f = std::fopen((std::string(dir) + "/" + name + ".png").c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
}

} // namespace video_test
