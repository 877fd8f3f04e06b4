// Board frames per second (the board needs 57.52 in real time) with the V60
// idling in a branch to itself, and with a program that keeps the memory map
// busy: RAM-to-RAM moves, I/O-window reads, tile and display-list writes.
#include "core/board/tavrin.h"

#include <benchmark/benchmark.h>

#include "busy_boards.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace bench_boards;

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
