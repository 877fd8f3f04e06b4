// A synthetic scene that a V60 program copies into tile RAM, the character
// RAM and the palette: a banded sky and a checker ground split by the window
// mask, rings with a wavy line scroll in front of stripes shown through
// 64-pixel windows, all four tilemaps at work. The board's golden pictures and
// the host's headless run both draw it.
#pragma once

#include "../board_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace video_scene {

using namespace board_test;

constexpr uint32_t data_base = 0x200000; // scene data in the program ROM

struct scene_t {
    std::vector<uint16_t> tile_a = std::vector<uint16_t>(0x8000, 0);
    std::vector<uint16_t> chars = std::vector<uint16_t>(16 * 16, 0); // characters 0..15
    std::vector<uint16_t> palette = std::vector<uint16_t>(0x200, 0); // banks 0..31
};

inline uint16_t rgb(int r, int g, int b) {
    return static_cast<uint16_t>(0x8000 | b << 10 | g << 5 | r);
}

inline scene_t make_scene() {
    scene_t s;
    auto char_row = [&](int c, int y, uint32_t pens) {
        s.chars[16 * c + 2 * y] = static_cast<uint16_t>(pens >> 16);
        s.chars[16 * c + 2 * y + 1] = static_cast<uint16_t>(pens);
    };
    const uint32_t ring[8] = {0x00111100, 0x01222210, 0x12333321, 0x12300321,
                              0x12300321, 0x12333321, 0x01222210, 0x00111100};
    for (int y = 0; y < 8; ++y) {
        char_row(1, y, 0x11111111u * static_cast<uint32_t>(y + 1)); // solid, pen = row + 1
        char_row(2, y, ring[y]);
        char_row(3, y, (0xf0000000u >> (4 * y)) | (0x0000000fu << (4 * (7 - y)))); // cross
        char_row(4, y, (y & 4) ? 0x44445555 : 0x55554444);                         // checker
    }
    // Palette: entry 0 dark blue; bank k, pen p: a ramp of its own hue.
    s.palette[0] = rgb(0, 0, 6);
    for (int k = 1; k < 32; ++k)
        for (int p = 1; p < 16; ++p)
            s.palette[k << 4 | p] = rgb((k * 5 + p) & 31, (k * 11 + 2 * p) & 31, (31 - k + p) & 31);
    // The character number shares bits 7..13 with the colour bank, so the
    // program copies the characters to 128 * bank + c for every bank.
    auto tile = [&](int t, int tx, int ty, int bank, int c, int category) {
        s.tile_a[0x1000 * t + 64 * ty + tx] = static_cast<uint16_t>(category << 15 | bank << 7 | c);
    };
    for (int ty = 0; ty < 64; ++ty) {
        for (int tx = 0; tx < 64; ++tx) {
            tile(3, tx, ty, 1 + ty / 4, 1, 0);        // sky bands
            tile(2, tx, ty, 17 + (tx / 8) % 4, 4, 0); // checker ground
            tile(0, tx, ty, 22 + ty % 4, (tx + ty) % 3 == 0 ? 2 : 0, (tx / 4) & 1); // rings
            tile(1, tx, ty, 27, (tx + 2 * ty) % 5 == 0 ? 3 : 0, 0);                 // crosses
        }
    }
    // Scroll: tilemap 0 waves (line scroll), 1 still, 2 moved, 3 still.
    s.tile_a[0x5000] = 0x8000;
    for (int y = 0; y < 384; ++y)
        s.tile_a[0x4000 + y] =
            static_cast<uint16_t>((std::abs(y % 48 - 24) - 12) & 0x1ff); // triangle wave
    s.tile_a[0x5002] = 100;
    s.tile_a[0x5006] = 37;
    // Windows: tilemap 3 above row 192, tilemap 2 below; tilemaps 0 and 1
    // alternate in 64-pixel columns between rows 100 and 283, elsewhere 0 only.
    for (int y = 0; y < 384; ++y) {
        for (int k = 0; k < 4; ++k) {
            s.tile_a[0x6800 + 4 * y + k] = y < 192 ? 0xffff : 0;
            s.tile_a[0x6000 + 4 * y + k] = (y >= 100 && y < 284) ? 0x00ff : 0;
        }
    }
    return s;
}

// Copies count 32-bit words from ROM data to dst with a move-and-count loop.
inline void copy_loop(assembler& a, uint32_t src, uint32_t dst, uint32_t longs) {
    a.op2(op::MOVW, imm(src, 32), reg(1));
    a.op2(op::MOVW, imm(dst, 32), reg(2));
    a.op2(op::MOVW, imm(longs, 32), reg(3));
    const int loop = a.bound_label();
    a.f2(op::MOVW, autoinc(1), autoinc(2));
    a.dbcc(0xc6, 5, 3, loop); // DBR R3
}

// Puts words into the program ROM and returns their address.
using put_words_t = std::function<uint32_t(const std::vector<uint16_t>&)>;
// More copies after the scene's own (scenes built on this one).
using extra_copies_t = std::function<void(assembler&, const put_words_t&)>;

// The program image: the copies, the wide-scene mark, any extra copies, then
// a branch to itself.
inline std::vector<uint8_t> scene_program(const extra_copies_t& extra = {}) {
    const scene_t s = make_scene();
    std::vector<uint8_t> rom = program_image();
    uint32_t at = data_base;
    const put_words_t put_words = [&](const std::vector<uint16_t>& words) {
        const uint32_t start = at;
        for (uint16_t w : words) {
            rom[at++] = static_cast<uint8_t>(w);
            rom[at++] = static_cast<uint8_t>(w >> 8);
        }
        return start;
    };
    const uint32_t tiles = put_words(s.tile_a);
    const uint32_t chars = put_words(s.chars);
    const uint32_t palette = put_words(s.palette);

    assembler p(program_base);
    copy_loop(p, palette, 0x900000, 0x100);
    for (uint32_t bank = 0; bank < 32; ++bank)
        copy_loop(p, chars, 0x780000 + bank * 128 * 32, 16 * 16 / 2);
    copy_loop(p, tiles, 0x700000, 0x4000);
    p.op2(op::MOVW, imm(0x5020f0, 32), direct(0x5017f0)); // a wide scene
    if (extra) extra(p, put_words);
    const int self = p.bound_label();
    p.bcc8(cc::R, self);
    place(rom, p);
    return rom;
}

// CRC-32 of the scene's picture at render scale 1 in the 4:3 shape, taken from
// a picture looked at by eye.
constexpr uint32_t picture_4x3_crc = 0xd39e2025;

} // namespace video_scene
