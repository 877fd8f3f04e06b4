// Boards kept busy for the benchmarks: V60 programs (idling in a branch to
// itself, or keeping the memory map busy with RAM-to-RAM moves, I/O-window
// reads, tile and display-list writes), and a tile scene with all eight
// layers showing somewhere.
#pragma once

#include "core/board/tavrin.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace bench_boards {

constexpr uint32_t program_base = 0xff8000;

inline const std::vector<uint8_t> idle_loop = {
    0x6a, 0x00, // br $
};

inline const std::vector<uint8_t> busy_loop = {
    0x2d, 0x80, 0xf3, 0x00, 0x00, 0x50, 0x00, 0xf3, 0x10,
    0x00, 0x50, 0x00,                                     // mov.w [500000], [500010]
    0x1b, 0x21, 0xf3, 0x00, 0x00, 0xc0, 0x00,             // mov.h [c00000], r1
    0x2d, 0x01, 0xf3, 0x00, 0x00, 0x70, 0x00,             // mov.w r1, [700000]
    0x09, 0x80, 0xf4, 0x12, 0xf3, 0x00, 0x00, 0x60, 0x00, // mov.b #12, [600000]
    0x6a, 0xdd,                                           // br -35
};

inline std::unique_ptr<tavrin> board_running(const std::vector<uint8_t>& program, bool sound) {
    tavrin::regions_t r;
    r.maincpu.assign(0x1000000, 0xff);
    // Reset branch at 0xfffff0: br program_base (16-bit displacement).
    const uint16_t disp = static_cast<uint16_t>(program_base - 0xfffff0);
    r.maincpu[0xfffff0] = 0x7a;
    r.maincpu[0xfffff1] = static_cast<uint8_t>(disp);
    r.maincpu[0xfffff2] = static_cast<uint8_t>(disp >> 8);
    std::copy(program.begin(), program.end(), r.maincpu.begin() + program_base);
    // Sound program: stack at 0x100000, start at 0x400, bra.s to itself.
    r.sndcpu.assign(0x1000, 0);
    r.sndcpu[1] = 0x10;
    r.sndcpu[6] = 0x04;
    r.sndcpu[0x400] = 0x60;
    r.sndcpu[0x401] = 0xfe;
    auto b = std::make_unique<tavrin>(std::move(r));
    if (sound) b->create_sound_board();
    b->reset();
    return b;
}

// Random tilemaps, characters and colours, windows that let every layer show
// somewhere, two scrolled tilemaps and a wide scene.
inline void busy_tiles(tavrin& board) {
    tavrin* b = &board;
    std::mt19937 rng(42);
    for (uint32_t i = 0; i < 0x4000; ++i) // the four tilemaps
        b->write16(0x700000 + 2 * i, static_cast<uint16_t>(rng()));
    for (uint32_t i = 0; i < 0x40000; ++i) // characters
        b->write16(0x780000 + 2 * i, static_cast<uint16_t>(rng()));
    for (uint32_t i = 0; i < 0x1000; ++i)
        b->write16(0x900000 + 2 * i, static_cast<uint16_t>(rng()));
    for (uint32_t y = 0; y < 384; ++y) // windows: every layer shows somewhere
        for (uint32_t k = 0; k < 4; ++k) {
            b->write16(0x700000 + 2 * (0x6000 + 4 * y + k), y & 1 ? 0xf0f0 : 0x0f0f);
            b->write16(0x700000 + 2 * (0x6800 + 4 * y + k), y & 2 ? 0xff00 : 0x00ff);
        }
    b->write16(0x70a000, 0x0123);   // hscroll of tilemap 0
    b->write16(0x70a00c, 0x0045);   // vscroll of tilemap 2
    b->write32(0x5017f0, 0x5020f0); // a wide scene
}

} // namespace bench_boards
