// Stage skies and motion smoothing: making the scaled sky (once per stage,
// scale or filter) at each render scale, against a memset of its bytes and
// with the memory it takes besides, the per-picture copy of the sky, and the
// in-between picture of a polygon scene with smoothing on. The program's
// operator new and delete count the heap bytes live for the sky's peak.
#include "core/board/tavrin.h"
#include "core/board/video/row_pool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>

// Heap bytes live and the most live since the last reset, counted by the
// program's operator new and delete below (usable sizes, so that a delete
// without its size takes away what its new added).
namespace heap {
std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};

void* take(size_t bytes) {
    void* at = std::malloc(bytes ? bytes : 1);
    if (!at) throw std::bad_alloc();
    const size_t now = live += malloc_usable_size(at);
    for (size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {}
    return at;
}

void give(void* at) noexcept {
    if (!at) return;
    live -= malloc_usable_size(at);
    std::free(at);
}
} // namespace heap

void* operator new(size_t bytes) { return heap::take(bytes); }
void* operator new[](size_t bytes) { return heap::take(bytes); }
void operator delete(void* at) noexcept { heap::give(at); }
void operator delete[](void* at) noexcept { heap::give(at); }
void operator delete(void* at, size_t) noexcept { heap::give(at); }
void operator delete[](void* at, size_t) noexcept { heap::give(at); }

namespace {

void put32(std::vector<uint8_t>& rom, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) rom[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A board whose first stage ("beach_clouds") has a 48-row sky of distinct
// columns, shown on tilemap 2 at scroll 0, with characters and colours that
// vary, at the given render scale.
std::unique_ptr<tavrin> sky_board(int scale) {
    tavrin::regions_t r;
    r.maincpu.assign(tavrin::maincpu_min_size, 0xff);
    r.sndcpu.assign(0x1000, 0);
    constexpr int rows = 48;
    uint32_t strip = 0x11a0000;
    for (int k = 0; k < 8; ++k, strip += 12 + 2 * 32 * rows) {
        put32(r.maincpu, 0x110002c + 8 + 4 * k, strip - 0x1100000);
        put32(r.maincpu, strip + 4, rows);
        put32(r.maincpu, strip + 8, 32);
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < 32; ++c) {
                const uint32_t w = (32 * k + c + 256 * (row & 15)) & 0x3fff;
                r.maincpu[strip + 12 + 2 * (row * 32 + c)] = static_cast<uint8_t>(w);
                r.maincpu[strip + 13 + 2 * (row * 32 + c)] = static_cast<uint8_t>(w >> 8);
            }
    }
    auto b = std::make_unique<tavrin>(std::move(r));
    for (uint32_t i = 0; i < 0x40000; ++i)
        b->write16(0x780000 + 2 * i, static_cast<uint16_t>(i * 2654435761u >> 7));
    for (uint32_t i = 0; i < 0x1000; ++i)
        b->write16(0x900000 + 2 * i, static_cast<uint16_t>(0x8000 | (i * 40503u)));
    b->build_stage_table();
    const tavrin::sky_art& art = b->stages.at(0);
    for (int c = 0; c < 64; ++c)
        for (int row = 0; row < rows; ++row)
            b->write16(0x700000 + 2 * (0x2000 + 0x180 + c + 64 * row), art.tilemap[row * 256 + c]);
    b->set_aspect(16.0f / 9.0f);
    b->set_render_scale(scale);
    for (int i = 0; i < 6; ++i) b->render_frame(); // recognised and decoded
    return b;
}

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in bytes; -1 when unreadable.
double status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return 1024.0 * std::stod(line.substr(field.size()));
    return -1;
}

// Resets the process's peak resident size (VmHWM) to its current size.
bool reset_peak_resident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Memory that scaling art takes at its peak beyond the scaled sky itself, in
// bytes, measured on one more scaling after the old sky is dropped: on the
// heap (the most live during the scaling less what was live before and the
// sky's bytes), and resident (the peak resident size, reset before, less the
// resident size before and the sky's bytes: every page touched, buffers,
// kernels and allocator overhead, but not memory the allocator had resident
// already; -1 when /proc does not allow it).
struct peak_memory {
    double heap = 0, resident = -1;
};

peak_memory peak_beyond_sky(tavrin& b, const tavrin::sky_art& art) {
    b.drop_scaled_sky();
    const bool reset = reset_peak_resident();
    const double before = status_bytes("VmRSS:");
    const size_t live = heap::live;
    heap::peak = live;
    b.scale_sky(art);
    const double sky = static_cast<double>(b.scaled_sky.capacity() * sizeof(uint32_t));
    peak_memory m;
    m.heap = static_cast<double>(heap::peak - live) - sky;
    const double peak = status_bytes("VmHWM:");
    if (reset && before >= 0 && peak >= 0) m.resident = peak - before - sky;
    return m;
}

// Seconds that f takes.
template <class F>
double seconds_of(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of three single-threaded memsets of the scaled sky's bytes (its pages
// mapped already), in seconds: the reference for the time scaling takes.
double memset_seconds(tavrin& b) {
    double best = 1e9;
    for (int k = 0; k < 3; ++k)
        best = std::min(best, seconds_of([&] {
                            std::memset(b.scaled_sky.data(), k,
                                        b.scaled_sky.size() * sizeof(uint32_t));
                            benchmark::ClobberMemory();
                        }));
    return best;
}

// The largest replacement picture the program accepts: 12288 x 2304, with
// colours that vary in both directions.
std::vector<uint32_t> largest_picture() {
    constexpr int w = 12288, h = 2304;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uint32_t>(i * 2654435761u >> 8) & 0xffffff;
    return px;
}

// Arguments: render scale, picture (0 the decoded sky with the filter off,
// 1 with it on, 2 a 3000 x 500 replacement, 3 the 12288 x 2304 one), and
// threads (0 the process-wide pool, 1 the caller alone). Counters: the best
// iteration, one thread's memset of the scaled sky's bytes and the ratio of
// the two, and the peak memory beyond the scaled sky on the heap and resident
// (one more scaling, measured apart from the timed ones).
void BM_sky_scaling(benchmark::State& state) {
    auto b = sky_board(static_cast<int>(state.range(0)));
    row_pool alone(0);
    if (state.range(2) == 1) b->pool = &alone;
    if (state.range(1) == 2)
        b->set_stage_picture("beach_clouds", std::vector<uint32_t>(3000 * 500, 0x336699), 3000,
                             500);
    if (state.range(1) == 3) b->set_stage_picture("beach_clouds", largest_picture(), 12288, 2304);
    b->set_background_filter(state.range(1) == 1);
    tavrin::sky_art& art = b->stages.at(0);
    if (art.picture.empty()) {
        state.SkipWithError("sky not decoded");
        return;
    }
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, seconds_of([&] { b->scale_sky(art); }));
        benchmark::DoNotOptimize(b->scaled_sky.data());
    }
    const double reference = memset_seconds(*b);
    state.counters["Mpixels"] = static_cast<double>(b->scaled_sky.size()) / 1e6;
    state.counters["best_ms"] = best * 1e3;
    state.counters["memset_ms"] = reference * 1e3;
    state.counters["x_memset"] = best / reference;
    const peak_memory m = peak_beyond_sky(*b, art);
    state.counters["heap_MB"] = m.heap / 1e6;
    state.counters["resident_MB"] = m.resident / 1e6;
}

// The per-picture copy of the scaled sky into the output.
void BM_sky_copy(benchmark::State& state) {
    auto b = sky_board(static_cast<int>(state.range(0)));
    if (!b->current_stage) {
        state.SkipWithError("no stage recognised");
        return;
    }
    b->draw_sky(b->output, 0.25f, 0);
    for (auto _ : state) {
        b->draw_sky(b->output, 0.25f, 0);
        benchmark::DoNotOptimize(b->output.pixels.data());
    }
}

// A display list of n objects (a square each under its own matrix) written
// into list 0, the matrices moved by dx.
void write_list(tavrin& b, int n, float dx) {
    uint32_t pos = 0;
    auto word = [&](uint32_t v) {
        b.write16(0x600000 + 2 * (pos++ & 0x7fff), static_cast<uint16_t>(v));
        b.write16(0x600000 + 2 * (pos++ & 0x7fff), static_cast<uint16_t>(v >> 16));
    };
    auto f = [&](float v) { word(std::bit_cast<uint32_t>(v)); };
    word(3); // viewport: centre (248, 192), full picture
    for (int v : {0, 248, 422 - 192, 0, 422 - 383, 495, 422 - 0}) word(static_cast<uint16_t>(v));
    word(9); // zoom
    f(62);
    f(62);
    word(10); // light
    f(0);
    f(0);
    f(-1);
    word(4); // attribute: palette index 1
    word(0x40000);
    word(0);
    word(1);
    // object data: a square of half-size 1 at z = 0
    const float a[3] = {1, 1, 0}, c[3] = {-1, 1, 0}, p0[3] = {1, -1, 0}, p1[3] = {-1, -1, 0};
    word(5);
    word(0x800000);
    word(6 + 10 + 10); // two points, one record, the end record
    for (float v : a) f(v);
    for (float v : c) f(v);
    word(1 | 1 << 8 | 1 << 10);
    for (float v : {0.0f, 0.0f, -1.0f}) f(v);
    for (float v : p0) f(v);
    for (float v : p1) f(v);
    for (int i = 0; i < 10; ++i) word(0);
    for (int i = 0; i < n; ++i) {
        word(11);
        for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) f(v);
        f(static_cast<float>(i % 8) * 3 - 10 + dx);
        f(static_cast<float>(i / 8) * 3 - 6);
        f(30);
        word(1);
        word(0x40000);
        word(0x800000);
        word(0);
    }
    word(0xff);
}

// Arguments: render scale. An in-between picture of 32 objects halfway
// between two captured frames, over a busy tile picture.
void BM_in_between(benchmark::State& state) {
    auto b = sky_board(static_cast<int>(state.range(0)));
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 32; ++c)
            b->write16(0x910000 + 2 * (0x2000 * k + (c << 8 | 63)), c << 3);
    b->write16(0x902000 + 2, 0x8000 | 31);
    b->write16(0x680002, 0x1f);
    b->set_smoothing(true);
    for (float dx : {0.0f, 0.5f}) {
        write_list(*b, 32, dx);
        b->capture_frame();
        ++b->frame_count;
    }
    const double t = static_cast<double>(b->frame_count) - 0.5;
    for (auto _ : state) {
        b->render_smoothed(t);
        benchmark::DoNotOptimize(b->output.pixels.data());
    }
    state.counters["blended"] = b->blended_count;
}

} // namespace

BENCHMARK(BM_sky_scaling)
    ->ArgsProduct({{1, 2, 4, 6, 8, 12}, {0, 1, 2}, {0}})
    ->ArgsProduct({{6, 12}, {3}, {0}})
    ->ArgsProduct({{6, 12}, {0, 1, 3}, {1}})
    ->ArgNames({"scale", "picture", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_sky_copy)
    ->DenseRange(1, 12, 1)
    ->ArgName("scale")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_in_between)
    ->Arg(2)
    ->Arg(4)
    ->Arg(6)
    ->ArgName("scale")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
