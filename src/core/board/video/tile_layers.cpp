// Tile layers: the decoded character cache and the drawing of one layer at
// the board's native resolution, with scroll, line scroll, window masks and
// the two split modes.
#include "core/board/video/tile_layers.h"

#include "core/board/video/tile_spans.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int map_mask = tile_layers::map_size - 1;
constexpr int map_words = 0x1000; // tile words per tilemap
constexpr int scroll_mask = 0x1ff;
constexpr int map_tiles = tile_layers::map_size / 8; // tile columns per tilemap row

// Spans are worked out 64 screen columns at a time, one bit per pixel: bit i
// of a chunk is its column i, and byte k its group of eight columns k.

// The pen bits of source columns col..col + 63 (wrapping past 511) from a row
// of category_pens.
uint64_t pens_of_chunk(const uint8_t* row, int col) {
    const int i = col >> 6, s = col & 63;
    uint64_t lo, hi;
    std::memcpy(&lo, row + 8 * i, 8);
    std::memcpy(&hi, row + 8 * ((i + 1) & 7), 8);
    return s ? lo >> s | hi << (64 - s) : lo;
}

// Byte b of a window mask spread to eight groups: group k all ones when bit
// 7 - k is set (the leftmost group is the top bit).
constexpr std::array<uint64_t, 256> spread_window = [] {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if ((b >> (7 - k)) & 1) t[b] |= uint64_t{0xff} << (8 * k);
    return t;
}();

// The pixels that the window closes in the 64 screen columns from x (a
// multiple of 64): each bit of a window word covers eight columns.
uint64_t window_of_chunk(const uint16_t* window, int x) {
    const uint16_t w = window[x >> 7];
    return spread_window[(x & 64) ? (w & 0xff) : (w >> 8)];
}

} // namespace

// One run of screen columns [x0, x1) of screen row y, read from tilemap t.
struct tile_layers::span_t {
    int t;
    int category;
    bool whole;
    int y;
    int src_row;
    int h;
    int x0;
    int x1;
};

tile_layers::tile_layers(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b,
                         bool& dirty)
    : ram_a(a), ram_b(b), tiles_dirty(dirty) {}

uint32_t parse_tile_skip(const char* text) {
    if (!text) return 0;
    return static_cast<uint32_t>(std::strtol(text, nullptr, 16));
}

void tile_layers::refresh(const uint32_t* palette) {
    colours = palette;
    if (!tiles_dirty && !pixmaps[0].empty()) return;
    tiles_dirty = false;
    if (pixmaps[0].empty() || decoded_chars.size() != ram_b.size())
        build_cache();
    else
        update_cache();
}

// Every tilemap is decoded whole, and the tile words and characters decoded
// are kept to find what changed later.
void tile_layers::build_cache() {
    constexpr size_t pixels = static_cast<size_t>(map_size) * map_size;
    for (int t = 0; t < 4; ++t) {
        pixmaps[t].resize(pixels);
        categories[t].resize(pixels);
        category_pens[t].resize(2 * pixels / 8);
        for (int i = 0; i < map_words; ++i) decode_tile(t, i);
    }
    decoded_words.assign(ram_a.begin(), ram_a.begin() + 4 * map_words);
    decoded_chars = ram_b;
}

// Only the tiles whose word or character changed since they were decoded.
void tile_layers::update_cache() {
    constexpr int char_words = 16;
    const int chars = static_cast<int>(ram_b.size()) / char_words;
    changed_chars.assign(static_cast<size_t>(chars), 0);
    bool any_char = false;
    for (int c = 0; c < chars; ++c) {
        const size_t at = static_cast<size_t>(c) * char_words;
        if (std::equal(ram_b.begin() + at, ram_b.begin() + at + char_words,
                       decoded_chars.begin() + at))
            continue;
        std::copy_n(ram_b.begin() + at, char_words, decoded_chars.begin() + at);
        changed_chars[c] = 1;
        any_char = true;
    }
    for (int i = 0; i < 4 * map_words; ++i) {
        const uint16_t w = ram_a[i];
        const bool char_changed = any_char && (w & 0x3fff) < chars && changed_chars[w & 0x3fff];
        if (w == decoded_words[i] && !char_changed) continue;
        decoded_words[i] = w;
        decode_tile(i / map_words, i % map_words);
    }
}

// Tile word bit 15 is the category, bits 7..14 the colour bank and bits
// 0..13 the character; character rows are two words of eight 4-bit pens,
// leftmost pen in the top bits of the first word.
void tile_layers::decode_tile(int t, int index) {
    const int tx = index & 63, ty = index >> 6;
    uint16_t* pix = pixmaps[t].data();
    uint8_t* cat = categories[t].data();
    const uint16_t w = ram_a[static_cast<size_t>(map_words * t + index)];
    const size_t c = w & 0x3fff;
    const uint16_t bank = static_cast<uint16_t>(((w >> 7) & 0xff) << 4);
    const uint8_t flag = static_cast<uint8_t>(0x10 | (w >> 15));
    uint8_t* pens = category_pens[t].data() + 8 * ty * map_tiles + tx;
    const size_t other = static_cast<size_t>(map_size * map_tiles);
    uint8_t* shown = pens + ((w >> 15) ? other : 0);
    uint8_t* hidden = pens + ((w >> 15) ? 0 : other);
    for (int y = 0; y < 8; ++y) {
        const uint32_t bits =
            static_cast<uint32_t>(ram_b[16 * c + 2 * y]) << 16 | ram_b[16 * c + 2 * y + 1];
        const size_t at = static_cast<size_t>(8 * ty + y) * map_size + 8 * tx;
        unsigned drawn = 0;
        for (int x = 0; x < 8; ++x) {
            const uint16_t pen = (bits >> (28 - 4 * x)) & 15;
            pix[at + x] = bank | pen;
            cat[at + x] = pen ? flag : 0;
            drawn |= (pen ? 1u : 0u) << x;
        }
        shown[y * map_tiles] = static_cast<uint8_t>(drawn);
        hidden[y * map_tiles] = 0;
    }
}

// The span in groups of eight screen columns, which share one window bit:
// first which pixels are drawn (window, category and pen 0 from
// category_pens), 64 columns at a time, then their colours group by group.
void tile_layers::draw_span(bitmap_rgb32& dest, const span_t& s, const uint16_t* window) {
    const size_t src = static_cast<size_t>(s.src_row) * map_size;
    const uint8_t* pens =
        s.whole ? nullptr
                : category_pens[s.t].data() + (s.category * map_size + s.src_row) * map_tiles;
    const int first = s.x0 & ~63;
    uint8_t bits[(screen_width + 63) / 64 * 8]; // one byte per group
    for (int x = first; x < s.x1; x += 64) {
        uint64_t m = ~uint64_t{0};
        if (x < s.x0) m &= m << (s.x0 - x);
        if (x + 64 > s.x1) m &= ~uint64_t{0} >> (x + 64 - s.x1);
        if (window) m &= ~window_of_chunk(window, x);
        if (pens && m) m &= pens_of_chunk(pens, (x - s.h) & map_mask);
        std::memcpy(bits + (x - first) / 8, &m, sizeof m);
    }
    const int groups = (s.x1 - first + 7) / 8;
    const ptrdiff_t at = static_cast<ptrdiff_t>(s.y) * dest.width + dest_x + first;
    put_tile_groups(tile_groups{dest.pixels.data() + at, source_map ? source_map + at : nullptr,
                                pixmaps[s.t].data() + src, colours, bits, groups,
                                (first - s.h) & map_mask,
                                static_cast<uint32_t>(s.t) << 18 | static_cast<uint32_t>(src)});
}

void tile_layers::draw_layer(bitmap_rgb32& dest, const rectangle& clip, int layer, int flags,
                             int first_row, int last_row) {
    const int t = (layer >> 1) & 3;
    const int category = layer & 1;
    const uint16_t hscroll = ram_a[hscroll_base + t];
    const uint16_t vscroll = ram_a[vscroll_base + t];
    const uint16_t control = ram_a[vscroll_base + (t & 2)];
    if ((vscroll & 0x8000) || !colours || pixmaps[0].empty())
        return; // tilemap off, or nothing to draw before the first refresh
    const int mode = (control >> 13) & 3;
    if (mode == 0) {
        draw_normal(dest, t, category, flags, hscroll, vscroll & scroll_mask, first_row, last_row);
    } else {
        rectangle band = clip;
        band.min_y = std::max(band.min_y, first_row);
        band.max_y = std::min(band.max_y, last_row - 1);
        if (band.min_y <= band.max_y)
            draw_split(dest, band, t, category, flags, mode, hscroll, vscroll);
    }
}

// The whole screen, each row through the window mask of the tilemap's group;
// the odd tilemap of a group sees the mask inverted.
void tile_layers::draw_normal(bitmap_rgb32& dest, int t, int category, int flags, uint16_t hscroll,
                              int v, int first_row, int last_row) {
    const bool line_scroll = hscroll & 0x8000;
    const int group = t < 2 ? window_base_01 : window_base_23;
    const uint16_t invert = (t & 1) ? 0xffff : 0;
    const int x0 = std::max(0, -dest_x);
    const int x1 = std::min(screen_width, dest.width - dest_x);
    const int rows = std::min({screen_height, dest.height, last_row});
    span_t s{t, category, (flags & whole_layer) != 0, 0, 0, 0, x0, x1};
    for (int y = std::max(first_row, 0); y < rows; ++y) {
        uint16_t window[4];
        for (int k = 0; k < 4; ++k)
            window[k] = ram_a[static_cast<size_t>(group + 4 * y + k)] ^ invert;
        s.y = y;
        s.src_row = (y + v) & map_mask;
        s.h = (line_scroll ? ram_a[line_scroll_base + 0x200 * t + y] : hscroll) & scroll_mask;
        draw_span(dest, s, window);
    }
}

// Split modes: only the even tilemap of a group draws, and it shows both
// tilemaps of the group, divided at a row (mode 1) or at a column (2 and 3).
void tile_layers::draw_split(bitmap_rgb32& dest, const rectangle& clip, int t, int category,
                             int flags, int mode, uint16_t hscroll, uint16_t vscroll) {
    if (t & 1) return;
    const int v = vscroll & scroll_mask;
    const int row_split = -static_cast<int>(vscroll);
    const bool by_row = mode == 1;
    auto draw_pair = [&](rectangle r, int at, bool exchanged, int h) {
        int first = t ^ 1, second = t;
        if (exchanged) std::swap(first, second);
        rectangle a = r, b = r;
        if (by_row) {
            a.max_y = std::min(a.max_y, at - 1);
            b.min_y = std::max(b.min_y, at);
        } else {
            a.max_x = std::min(a.max_x, at - 1);
            b.min_x = std::max(b.min_x, at);
        }
        draw_split_rect(dest, a, first, category, flags, h, v);
        draw_split_rect(dest, b, second, category, flags, h, v);
    };

    if (!(hscroll & 0x8000)) {
        if (by_row)
            draw_pair(clip, row_split & scroll_mask, row_split & 0x200, hscroll & scroll_mask);
        else
            draw_pair(clip, hscroll & scroll_mask, hscroll & 0x200, hscroll & scroll_mask);
        return;
    }
    // With line scroll each row is drawn alone with its own entry.
    const int y0 = std::max(clip.min_y, 0);
    const int y1 = std::min({clip.max_y, screen_height - 1, dest.height - 1});
    for (int y = y0; y <= y1; ++y) {
        const uint16_t entry = ram_a[line_scroll_base + 0x200 * t + y];
        rectangle r = clip;
        r.min_y = r.max_y = y;
        if (by_row)
            draw_pair(r, row_split & scroll_mask, row_split & 0x200, entry & scroll_mask);
        else
            draw_pair(r, entry & scroll_mask, entry & 0x200, entry & scroll_mask);
    }
}

void tile_layers::draw_split_rect(bitmap_rgb32& dest, rectangle r, int t, int category, int flags,
                                  int h, int v) {
    r.min_x = std::max({r.min_x, 0, -dest_x});
    r.max_x = std::min({r.max_x, screen_width - 1, dest.width - 1 - dest_x});
    r.min_y = std::max(r.min_y, 0);
    r.max_y = std::min({r.max_y, screen_height - 1, dest.height - 1});
    if (r.min_x > r.max_x) return;
    span_t s{t, category, (flags & whole_layer) != 0, 0, 0, h, r.min_x, r.max_x + 1};
    for (int y = r.min_y; y <= r.max_y; ++y) {
        s.y = y;
        s.src_row = (y + v) & map_mask;
        draw_span(dest, s, nullptr);
    }
}
