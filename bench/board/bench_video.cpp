// Picture time per frame: the screen update with all eight tile layers busy,
// at render scales 1 to 12, in the 4:3 and the widest picture shape (a wide
// scene, so the two background layers are stretched), with 0, 1, 3 and 7
// row-pool workers besides the caller.
#include "core/board/tavrin.h"
#include "core/board/video/row_pool.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<tavrin> busy_tile_board() {
    tavrin::regions_t r;
    r.sndcpu.assign(0x1000, 0);
    auto b = std::make_unique<tavrin>(std::move(r));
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

// Arguments: render scale, widest shape (0 or 1), workers.
void BM_picture(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const bool widest = state.range(1) != 0;
    auto b = busy_tile_board();
    row_pool pool(static_cast<int>(state.range(2)));
    b->pool = &pool;
    b->set_aspect(widest ? 3.5555556f : 1.0f);
    b->set_render_scale(scale);
    b->render_frame();
    b->write16(0x700000, 1); // tile RAM changed every frame: the cache is rebuilt too
    for (auto _ : state) {
        b->write16(0x700000, static_cast<uint16_t>(state.iterations()));
        b->render_frame();
        benchmark::DoNotOptimize(b->output.pixels.data());
    }
    state.counters["Mpixels"] = static_cast<double>(b->output.pixels.size()) / 1e6;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void picture_args(benchmark::internal::Benchmark* bench) {
    for (int widest : {0, 1})
        for (int scale : {1, 2, 4, 8, 12})
            for (int workers : {0, 1, 3, 7}) bench->Args({scale, widest, workers});
}

} // namespace

BENCHMARK(BM_picture)
    ->Apply(picture_args)
    ->ArgNames({"scale", "widest", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
