// The whole frame as the window shows it: the board's emulation (a busy V60
// program, the sound board running), the picture with all eight tile layers
// drawing in a wide scene, the antialias downsampling and the upload copy, at
// the menu's scales, in the 4:3 and 21:9 shapes, with antialiasing 1 and 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/board/tavrin.h"
#include "host/frame_pacing.h"
#include "host/picture_output.h"

namespace {

constexpr uint32_t program_base = 0xff8000;

// RAM-to-RAM moves, I/O-window reads, tile and display-list writes.
const std::vector<uint8_t> busy_loop = {
    0x2d, 0x80, 0xf3, 0x00, 0x00, 0x50, 0x00, 0xf3, 0x10,
    0x00, 0x50, 0x00,                                     // mov.w [500000], [500010]
    0x1b, 0x21, 0xf3, 0x00, 0x00, 0xc0, 0x00,             // mov.h [c00000], r1
    0x2d, 0x01, 0xf3, 0x00, 0x00, 0x70, 0x00,             // mov.w r1, [700000]
    0x09, 0x80, 0xf4, 0x12, 0xf3, 0x00, 0x00, 0x60, 0x00, // mov.b #12, [600000]
    0x6a, 0xdd,                                           // br -35
};

std::unique_ptr<tavrin> busy_board() {
    tavrin::regions_t r;
    r.maincpu.assign(0x1000000, 0xff);
    const uint16_t disp = static_cast<uint16_t>(program_base - 0xfffff0);
    r.maincpu[0xfffff0] = 0x7a; // br program_base
    r.maincpu[0xfffff1] = static_cast<uint8_t>(disp);
    r.maincpu[0xfffff2] = static_cast<uint8_t>(disp >> 8);
    std::copy(busy_loop.begin(), busy_loop.end(), r.maincpu.begin() + program_base);
    r.sndcpu.assign(0x1000, 0); // stack 0x100000, start 0x400: bra.s to itself
    r.sndcpu[1] = 0x10;
    r.sndcpu[6] = 0x04;
    r.sndcpu[0x400] = 0x60;
    r.sndcpu[0x401] = 0xfe;
    auto b = std::make_unique<tavrin>(std::move(r));
    b->create_sound_board();
    b->reset();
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
    return b;
}

// Arguments: scale setting, 21:9 (0 or 1), antialiasing.
void BM_whole_frame(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    auto b = busy_board();
    b->set_aspect(state.range(1) ? 64.0f / 27.0f : 4.0f / 3.0f);
    b->set_render_scale(render_scale_for(scale, static_cast<int>(state.range(2))));
    const int n = antialias_factor(b->render_scale, scale);
    picture_output out;
    std::vector<uint32_t> texture;
    for (auto _ : state) {
        b->run_frame();
        b->samples.clear();
        benchmark::DoNotOptimize(picture_lit(b->output));
        const uint32_t* pixels = out.picture(b->output, n);
        texture.resize(static_cast<size_t>(out.width) * out.height); // the upload
        std::memcpy(texture.data(), pixels, texture.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(texture.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpixels"] = static_cast<double>(b->output.pixels.size()) / 1e6;
}

void whole_frame_args(benchmark::internal::Benchmark* bench) {
    for (int wide : {0, 1})
        for (int scale : {1, 2, 4, 6})
            for (int aa : {1, 2}) bench->Args({scale, wide, aa});
}

} // namespace

BENCHMARK(BM_whole_frame)
    ->Apply(whole_frame_args)
    ->ArgNames({"scale", "wide", "aa"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
