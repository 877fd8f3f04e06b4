// Synthetic stage skies: program images with sky-art records at the stage
// table's offsets, tilemap 2 written to show a sky at a chosen scroll and
// offset, and characters and colours for the tiles a sky uses.
#pragma once

#include "video_fixture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sky_test {

using namespace video_test;

// Offsets of the seven stages' records, in table order.
constexpr uint32_t record_offsets[7] = {0x110002c, 0x11117a8, 0x1134370, 0x114c878,
                                        0x11655b4, 0x116af60, 0x118a0e8};
constexpr uint32_t strip_area = 0x11a0000; // where the fixture puts strips

// A sky as the ROM holds it: rows x 256 tile words.
struct sky_layout {
    int rows = 0;
    std::function<uint16_t(int r, int c)> word;
    int stride = 32;   // row stride of the strips in words
    int row_count = 0; // row count written in the strips; 0 = rows
};

inline void put16(std::vector<uint8_t>& rom, uint32_t at, uint16_t v) {
    rom[at] = static_cast<uint8_t>(v);
    rom[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void put32(std::vector<uint8_t>& rom, uint32_t at, uint32_t v) {
    put16(rom, at, static_cast<uint16_t>(v));
    put16(rom, at + 2, static_cast<uint16_t>(v >> 16));
}

// A program image (idle program) padded to the board's full size, with the
// given stages (index 0..6 in table order) placed; the others read as absent.
inline std::vector<uint8_t> sky_rom(const std::map<int, sky_layout>& stages) {
    auto rom = board_test::program_image();
    board_test::assembler p(board_test::program_base);
    const int self = p.bound_label();
    p.bcc8(board_test::cc::R, self);
    board_test::place(rom, p);
    rom.resize(tavrin::maincpu_min_size, 0xff);
    uint32_t next = strip_area;
    for (const auto& [index, s] : stages) {
        const uint32_t record = record_offsets[index];
        for (int k = 0; k < 8; ++k) {
            put32(rom, record + 8 + 4 * k, 0xabc00000u | (next - 0x1100000)); // top bits unused
            put32(rom, next + 4, static_cast<uint32_t>(s.row_count ? s.row_count : s.rows));
            put32(rom, next + 8, static_cast<uint32_t>(s.stride));
            for (int r = 0; r < s.rows; ++r)
                for (int c = 0; c < 32; ++c)
                    put16(rom, next + 12 + 2 * (r * s.stride + c), s.word(r, 32 * k + c));
            next += 12 + 2 * s.rows * s.stride + 16;
        }
    }
    return rom;
}

inline std::unique_ptr<tavrin> sky_board(const std::map<int, sky_layout>& stages) {
    return board_test::make_board(sky_rom(stages));
}

// Tile word of a sky column: columns 0 and 1 unique, every other column the
// twin of its neighbour (2 and 3, 4 and 5, ...), so only 0 and 1 vote.
inline uint16_t twin_columns(int r, int c) {
    const int id = c < 2 ? c : 2 + (c >> 1);
    return static_cast<uint16_t>((0x40 + id + 0x200 * r) & 0x3fff);
}

// Every column different.
inline uint16_t unique_columns(int r, int c) {
    return static_cast<uint16_t>((0x100 + c + 0x400 * (r & 7)) & 0x3fff);
}

// Tilemap 2 showing the sky of the given stage layout at rows 6.. with the
// tilemap x at the left screen edge = scroll and sky column (p + base) / 8 at
// screen position p; the horizontal scroll register follows scroll.
inline void show_sky(tavrin& b, const sky_layout& s, int scroll, int base) {
    for (int c = 0; c < 64; ++c) {
        const int p = (8 * c - scroll) & 511;
        const int k = (((p + base) & 2047) >> 3) & 255;
        for (int r = 0; r < s.rows; ++r) poke_tile(b, 2, c, 6 + r, s.word(r, k));
    }
    poke_a(b, 0x5002, static_cast<uint16_t>((-scroll) & 511));
}

// Gives each character a pen pattern of its own and the first banks colours,
// so a decoded sky has something to show.
inline void paint_characters(tavrin& b, int count) {
    for (int c = 0; c < count; ++c) {
        uint32_t rows[8];
        for (int y = 0; y < 8; ++y) rows[y] = 0x01234567u * static_cast<uint32_t>(c + y + 1);
        poke_char(b, c, rows);
    }
    for (int i = 0; i < 0x1000; ++i) poke_colour(b, i, i & 31, (i >> 5) & 31, (i >> 3) & 31);
}

} // namespace sky_test
