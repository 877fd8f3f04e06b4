// Host picture work per presented picture: the antialias downsampling (serial and on the
// row pool), the picture-hold sampling, and PNG encoding of a screenshot.
#include <benchmark/benchmark.h>

#include <random>

#include "host/frame_pacing.h"
#include "host/picture_output.h"
#include "host/png_writer.h"

namespace {

// The board picture at render scale s (496 x 384 per unit of scale).
bitmap_rgb32 board_picture(int render_scale) {
    bitmap_rgb32 b;
    b.width = 496 * render_scale;
    b.height = 384 * render_scale;
    b.pixels.resize(size_t(b.width) * size_t(b.height));
    std::mt19937 rng(1);
    for (uint32_t& p : b.pixels) p = rng() & 0xffffff;
    return b;
}

// Args: render scale, antialias factor.
void BM_OutputPicturePooled(benchmark::State& state) {
    const bitmap_rgb32 src = board_picture(int(state.range(0)));
    picture_output po;
    for (auto _ : state) benchmark::DoNotOptimize(po.picture(src, int(state.range(1))));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OutputPicturePooled)
    ->Args({6, 3})
    ->Args({12, 3})
    ->Args({12, 2})
    ->Args({10, 2})
    ->Unit(benchmark::kMillisecond);

void BM_DownsampleSerial(benchmark::State& state) {
    const bitmap_rgb32 src = board_picture(int(state.range(0)));
    const int n = int(state.range(1));
    std::vector<uint32_t> out(size_t(src.width / n) * size_t(src.height / n));
    for (auto _ : state) {
        downsample_rows(src, n, out.data(), src.width / n, 0, src.height / n);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DownsampleSerial)->Args({12, 3})->Args({12, 2})->Unit(benchmark::kMillisecond);

void BM_PictureLit(benchmark::State& state) {
    bitmap_rgb32 src = board_picture(int(state.range(0)));
    std::fill(src.pixels.begin(), src.pixels.end(), 0); // worst case: every sample looked at
    for (auto _ : state) benchmark::DoNotOptimize(picture_lit(src));
}
BENCHMARK(BM_PictureLit)->Arg(4)->Arg(12)->Unit(benchmark::kMicrosecond);

void BM_EncodePng(benchmark::State& state) {
    const bitmap_rgb32 src = board_picture(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(encode_png(src.pixels.data(), src.width, src.height));
}
BENCHMARK(BM_EncodePng)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
