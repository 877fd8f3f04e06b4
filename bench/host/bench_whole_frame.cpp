// The whole frame as the window shows it: the board's emulation (a busy V60
// program, the sound board running), the picture with all eight tile layers
// drawing in a wide scene, the antialias downsampling and the upload copy, at
// the menu's scales, in the 4:3 and 21:9 shapes, with antialiasing 1 and 2;
// and the same with a display list of about 3,400 quads in two batches drawn
// every frame between the layers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../board/busy_boards.h"
#include "core/board/tavrin.h"
#include "core/board/video/row_pool.h"
#include "host/frame_pacing.h"
#include "host/picture_output.h"

namespace {

std::unique_ptr<tavrin> busy_board(bool polygons) {
    auto b = bench_boards::board_running(bench_boards::busy_loop, true);
    bench_boards::busy_tiles(*b);
    if (polygons) bench_boards::polygon_list(*b, true); // the program writes list 0
    return b;
}

// Arguments: scale setting, 21:9 (0 or 1), antialiasing, the row pool's
// workers (-1: the process-wide pool with its default count), and polygons
// (0 or 1).
void BM_whole_frame(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    auto b = busy_board(state.range(4) != 0);
    std::unique_ptr<row_pool> pool;
    if (state.range(3) >= 0) {
        pool = std::make_unique<row_pool>(static_cast<int>(state.range(3)));
        b->pool = pool.get();
    }
    b->set_aspect(state.range(1) ? 64.0f / 27.0f : 4.0f / 3.0f);
    b->set_render_scale(render_scale_for(scale, static_cast<int>(state.range(2))));
    const int n = antialias_factor(b->render_scale, scale);
    picture_output out;
    out.attach(*b, n); // as the window does
    std::vector<uint32_t> texture;
    // A first frame untimed: it maps the pictures' pages and grows the buffers.
    b->run_frame();
    b->samples.clear();
    out.picture(b->output, n);
    for (auto _ : state) {
        b->run_frame();
        b->samples.clear();
        benchmark::DoNotOptimize(out.lit(b->output)); // as the host does after a frame
        const uint32_t* pixels = out.picture(b->output, n);
        texture.resize(static_cast<size_t>(out.width) * out.height); // the upload
        std::memcpy(texture.data(), pixels, texture.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(texture.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpixels"] = static_cast<double>(b->output.pixels.size()) / 1e6;
    state.counters["quads"] = b->quads_drawn;
    // Bytes written to memory per picture at the least: the board's picture when it keeps it
    // (antialiased pictures are handed to the averaging band by band instead), the averaged one
    // when antialiased, and the upload.
    const size_t shown = size_t(out.width) * size_t(out.height);
    const size_t written =
        (b->keep_output ? b->output.pixels.size() : 0) + (n > 1 ? shown : 0) + shown;
    state.counters["MB/picture"] = static_cast<double>(written * sizeof(uint32_t)) / 1e6;
}

void whole_frame_args(benchmark::internal::Benchmark* bench) {
    for (int wide : {0, 1})
        for (int scale : {1, 2, 4, 6})
            for (int aa : {1, 2}) bench->Args({scale, wide, aa, -1, 0});
    // For the default worker count: run under taskset with 2, 4 and 8 processors.
    for (int workers : {0, 1, 3, 7}) {
        bench->Args({4, 1, 1, workers, 0});
        bench->Args({4, 0, 2, workers, 0});
    }
    for (int wide : {0, 1})
        for (int scale = 1; scale <= 6; ++scale)
            for (int aa : {1, 2}) bench->Args({scale, wide, aa, -1, 1});
    // The work of the two largest settings on the caller alone.
    bench->Args({4, 1, 2, 0, 1});
    bench->Args({6, 1, 2, 0, 1});
}

} // namespace

BENCHMARK(BM_whole_frame)
    ->Apply(whole_frame_args)
    ->ArgNames({"scale", "wide", "aa", "workers", "polygons"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
