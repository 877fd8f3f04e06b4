// Tile drawing alone: the eight tile layers of the busy scene drawn at native
// resolution on one thread, in the screen's order, into a picture of the 4:3
// shape (argument 0) or the widest one (argument 1, the layers at column 413),
// as the scaled paths draw each layer before copying it up; and bringing the
// decoded cache up to date after one tile word changed.
#include "core/board/tavrin.h"

#include <benchmark/benchmark.h>

#include "busy_boards.h"

#include <memory>
#include <utility>

namespace {

std::unique_ptr<tavrin> busy_tile_board() {
    tavrin::regions_t r;
    r.sndcpu.assign(0x1000, 0);
    auto b = std::make_unique<tavrin>(std::move(r));
    bench_boards::busy_tiles(*b);
    return b;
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
    state.counters["Mpixels/s"] = benchmark::Counter(
        8.0 * tavrin::native_width * tavrin::native_height * static_cast<double>(state.iterations()),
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

BENCHMARK(BM_tile_layers)->ArgName("widest")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_tile_cache_update)->Unit(benchmark::kMicrosecond);
