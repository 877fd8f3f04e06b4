// Board frames per second (the board needs 57.52 in real time) with the V60
// idling in a branch to itself, and with a program that keeps the memory map
// busy: RAM-to-RAM moves, I/O-window reads, tile and display-list writes.
#include "core/board/tavrin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t program_base = 0xff8000;

const std::vector<uint8_t> idle_loop = {
    0x6a, 0x00, // br $
};

const std::vector<uint8_t> busy_loop = {
    0x2d, 0x80, 0xf3, 0x00, 0x00, 0x50, 0x00, 0xf3, 0x10,
    0x00, 0x50, 0x00,                                     // mov.w [500000], [500010]
    0x1b, 0x21, 0xf3, 0x00, 0x00, 0xc0, 0x00,             // mov.h [c00000], r1
    0x2d, 0x01, 0xf3, 0x00, 0x00, 0x70, 0x00,             // mov.w r1, [700000]
    0x09, 0x80, 0xf4, 0x12, 0xf3, 0x00, 0x00, 0x60, 0x00, // mov.b #12, [600000]
    0x6a, 0xdd,                                           // br -35
};

std::unique_ptr<tavrin> board_running(const std::vector<uint8_t>& program, bool sound) {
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

void run_frames(benchmark::State& state, const std::vector<uint8_t>& program, bool sound) {
    auto b = board_running(program, sound);
    for (auto _ : state) {
        b->run_frame();
        b->samples.clear();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_board_frame_idle(benchmark::State& state) { run_frames(state, idle_loop, false); }
void BM_board_frame_busy(benchmark::State& state) { run_frames(state, busy_loop, false); }
void BM_board_frame_busy_with_sound_board(benchmark::State& state) {
    run_frames(state, busy_loop, true);
}

} // namespace

BENCHMARK(BM_board_frame_idle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_board_frame_busy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_board_frame_busy_with_sound_board)->Unit(benchmark::kMillisecond);
