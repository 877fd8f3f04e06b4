// Boards kept busy for the benchmarks: V60 programs (idling in a branch to
// itself, or keeping the memory map busy with RAM-to-RAM moves, I/O-window
// reads, tile and display-list writes), a tile scene with all eight layers
// showing somewhere, and a polygon-heavy display list.
#pragma once

#include "core/board/tavrin.h"

#include <algorithm>
#include <bit>
#include <cmath>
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

// Display list words through the memory map, into the list at base.
struct list_out {
    tavrin& b;
    uint32_t base;
    uint32_t pos = 0;
    void u32(uint32_t v) {
        b.write16(base + 2 * (pos & 0x7fff), static_cast<uint16_t>(v));
        b.write16(base + 2 * ((pos + 1) & 0x7fff), static_cast<uint16_t>(v >> 16));
        pos += 2;
    }
    void f32(float f) { u32(std::bit_cast<uint32_t>(f)); }
};

// Batch 1: a band of 60 lit quads (one object of linked records) drawn
// under 40 matrices, 2,400 quads; batch 2, after a viewport command: 1,000
// screen-space strip quads, every fourth translucent. In list 0, or in list 1
// (made the shown one) when a program keeps writing list 0.
inline void polygon_list(tavrin& b, bool list1 = false) {
    for (int k = 0; k < 3; ++k) // colour tables: brightness scales each channel
        for (int c = 0; c < 32; ++c)
            for (int l = 0; l < 64; ++l)
                b.write16(0x910000 + 2 * (0x2000 * k + (c << 8 | l)),
                          static_cast<uint16_t>((c * l / 63) << 3));
    for (int i = 0; i < 8; ++i)
        b.write16(0x900000 + 2 * (0x1000 + i),
                  static_cast<uint16_t>(0x8000 | (i * 0x1234 & 0x7fff)));
    b.write16(0x680000, list1 ? 8 : 0);
    b.write16(0x680002, 0x1f);
    list_out w{b, list1 ? 0x610000u : 0x600000u};
    auto viewport = [&] {
        for (uint32_t v : {3u, 0u, 248u, 422u - 192u, 0u, 422u - 383u, 495u, 422u}) w.u32(v);
    };
    viewport();
    w.u32(9), w.f32(75), w.f32(75); // zoom 300
    w.u32(10), w.f32(0.3f), w.f32(0.5f), w.f32(-0.8f);
    w.u32(6), w.u32(0), w.u32(1), w.u32(0x04104080u); // ambient, diffuse, specular power 4
    w.u32(7), w.u32(1);
    w.u32(4), w.u32(0x40000), w.u32(7);
    for (uint32_t i = 0; i < 8; ++i) w.u32(i);
    std::vector<uint32_t> band = {std::bit_cast<uint32_t>(0.5f),  std::bit_cast<uint32_t>(3.0f), 0,
                                  std::bit_cast<uint32_t>(-0.5f), std::bit_cast<uint32_t>(3.0f), 0};
    for (int r = 0; r < 60; ++r) {
        const float y = 3.0f - 0.1f * static_cast<float>(r + 1), z = 0.3f * std::sin(0.3f * r);
        band.push_back(1 | 2 << 8 | 1 << 10 | 1 << 14 | (r % 7 == 0 ? 1 << 12 : 0));
        for (float f : {0.0f, 0.0f, -1.0f, 0.5f, y, z, -0.5f, y, z})
            band.push_back(std::bit_cast<uint32_t>(f));
    }
    band.insert(band.end(), 10, 0);
    w.u32(5), w.u32(0x800000), w.u32(static_cast<uint32_t>(band.size()));
    for (uint32_t v : band) w.u32(v);
    for (int m = 0; m < 40; ++m) {
        const float a = 0.15f * static_cast<float>(m), c = std::cos(a), s = std::sin(a);
        w.u32(11);
        for (float f :
             {c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c, -4.0f + 0.2f * static_cast<float>(m), 0.0f,
              8.0f + 0.1f * static_cast<float>(m)})
            w.f32(f);
        w.u32(1), w.u32(0x40000), w.u32(0x800000), w.u32(0);
    }
    viewport(); // batch 2
    for (int strip = 0; strip < 20; ++strip) {
        const float x0 = -240.0f + 24.0f * static_cast<float>(strip);
        w.u32(2), w.u32(0x40000 + static_cast<uint32_t>(strip % 8)), w.u32(0);
        w.f32(x0), w.f32(180), w.f32(0), w.u32(0), w.f32(x0 + 20), w.f32(180), w.f32(0);
        for (int r = 0; r < 50; ++r) {
            const float y = 180.0f - 7.0f * static_cast<float>(r + 1);
            w.u32(1 | 2 << 8 | (r % 4 == 0 ? 1 << 13 : 0)), w.u32(200u << 24), w.u32(0);
            w.f32(x0), w.f32(y), w.f32(0), w.f32(static_cast<float>(r)), w.f32(x0 + 20), w.f32(y),
                w.f32(0);
        }
        w.u32(0);
    }
    w.u32(0xff);
}

} // namespace bench_boards
