// Picture time per frame: the screen update with all eight tile layers busy,
// at render scales 1 to 12, in the 4:3 and the widest picture shape (a wide
// scene, so the two background layers are stretched), with 0, 1, 3 and 7
// row-pool workers besides the caller; and the same with a display list of
// about 3,400 quads in two batches drawn between the layers.
// Tile drawing alone: the eight tile layers of the busy scene drawn at native
// resolution on one thread, in the screen's order, into a picture of the 4:3
// shape or the widest one (the layers at column 413), as the scaled paths draw
// each layer before copying it up; and bringing the decoded cache up to date
// after one tile word changed.
#include "core/board/tavrin.h"
#include "core/board/video/row_pool.h"

#include <benchmark/benchmark.h>

#include "busy_boards.h"

#include <memory>
#include <random>
#include <utility>
#include <vector>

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

constexpr std::pair<int, int> screen_layers[] = {{6, tile_layers::whole_layer},
                                                 {4, tile_layers::whole_layer},
                                                 {2, 0},
                                                 {0, 0},
                                                 {7, 0},
                                                 {5, 0},
                                                 {3, 0},
                                                 {1, 0}};

void BM_tile_layers(benchmark::State& state) {
    auto b = busy_tile_board();
    b->tiles.refresh(b->palette_colours);
    const int side = state.range(0) ? 413 : 0;
    const int width = tavrin::native_width + 2 * side;
    bitmap_rgb32 frame{width, tavrin::native_height,
                       std::vector<uint32_t>(static_cast<size_t>(width) * tavrin::native_height)};
    const rectangle all{0, width - 1, 0, tavrin::native_height - 1};
    b->tiles.dest_x = side;
    for (auto _ : state) {
        for (auto [layer, flags] : screen_layers) b->tiles.draw_layer(frame, all, layer, flags);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(8.0 * tavrin::native_width * tavrin::native_height *
                               static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
}

void BM_tile_cache_update(benchmark::State& state) {
    auto b = busy_tile_board();
    b->tiles.refresh(b->palette_colours);
    for (auto _ : state) {
        b->write16(0x700000, static_cast<uint16_t>(state.iterations()));
        b->tiles.refresh(b->palette_colours);
        benchmark::DoNotOptimize(b->tiles.pixmaps[0].data());
    }
}

} // namespace

BENCHMARK(BM_picture)
    ->Apply(picture_args)
    ->ArgNames({"scale", "widest", "workers", "polygons"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_tile_layers)->ArgName("widest")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_tile_cache_update)->Unit(benchmark::kMicrosecond);
