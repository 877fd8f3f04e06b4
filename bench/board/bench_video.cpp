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

#include <bit>
#include <cmath>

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

// Display list words through the memory map (list 0).
struct list_out {
    tavrin& b;
    uint32_t pos = 0;
    void u32(uint32_t v) {
        b.write16(0x600000 + 2 * (pos & 0x7fff), static_cast<uint16_t>(v));
        b.write16(0x600000 + 2 * ((pos + 1) & 0x7fff), static_cast<uint16_t>(v >> 16));
        pos += 2;
    }
    void f32(float f) { u32(std::bit_cast<uint32_t>(f)); }
};

// Batch 1: a band of 60 lit quads (one object of linked records) drawn
// under 40 matrices, 2,400 quads; batch 2, after a viewport command: 1,000
// screen-space strip quads, every fourth translucent.
void polygon_list(tavrin& b) {
    for (int k = 0; k < 3; ++k) // colour tables: brightness scales each channel
        for (int c = 0; c < 32; ++c)
            for (int l = 0; l < 64; ++l)
                b.write16(0x910000 + 2 * (0x2000 * k + (c << 8 | l)),
                          static_cast<uint16_t>((c * l / 63) << 3));
    for (int i = 0; i < 8; ++i)
        b.write16(0x900000 + 2 * (0x1000 + i),
                  static_cast<uint16_t>(0x8000 | (i * 0x1234 & 0x7fff)));
    b.write16(0x680002, 0x1f);
    list_out w{b};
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

// Arguments: render scale, widest shape (0 or 1), workers, with polygons (0 or 1).
void BM_picture(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const bool widest = state.range(1) != 0;
    auto b = busy_tile_board();
    if (state.range(3)) polygon_list(*b);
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
