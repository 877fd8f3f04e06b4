// Picture time per frame: the screen update with all eight tile layers busy,
// at render scales 1 to 12, in the 4:3 and the widest picture shape (a wide
// scene, so the two background layers are stretched), with 0, 1, 3 and 7
// row-pool workers besides the caller; and the same with a display list of
// about 3,400 quads in two batches drawn between the layers.
#include "core/board/tavrin.h"
#include "core/board/video/row_pool.h"

#include <benchmark/benchmark.h>

#include "busy_boards.h"

#include <memory>

namespace {

std::unique_ptr<tavrin> busy_tile_board() {
    tavrin::regions_t r;
    r.sndcpu.assign(0x1000, 0);
    auto b = std::make_unique<tavrin>(std::move(r));
    bench_boards::busy_tiles(*b);
    return b;
}

// Arguments: render scale, widest shape (0 or 1), workers, with polygons (0 or 1).
void BM_picture(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const bool widest = state.range(1) != 0;
    auto b = busy_tile_board();
    if (state.range(3)) bench_boards::polygon_list(*b);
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
    state.counters["quads"] = b->quads_drawn;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void picture_args(benchmark::internal::Benchmark* bench) {
    for (int widest : {0, 1})
        for (int scale : {1, 2, 4, 8, 12})
            for (int workers : {0, 1, 3, 7}) bench->Args({scale, widest, workers, 0});
    for (int widest : {0, 1})
        for (int scale : {1, 2, 4, 6})
            for (int workers : {0, 1, 3, 7}) bench->Args({scale, widest, workers, 1});
}

} // namespace

BENCHMARK(BM_picture)
    ->Apply(picture_args)
    ->ArgNames({"scale", "widest", "workers", "polygons"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
