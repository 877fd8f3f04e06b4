// Geometry commands per second through the board's window, with a mix like a
// frame's: per object a matrix saved and restored on the stack, loaded,
// multiplied, rotated and translated, four points transformed and read back,
// and the result kept in a slot and multiplied into another. The game sends
// at most a few thousand commands per frame.
#include "core/board/tavrin.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../../tests/core/geometry/geometry_words.h"

namespace {

using geometry_test::bits;
using geometry_test::command;

// The words of one object's commands, and how many commands and results they hold.
struct object_batch {
    std::vector<uint32_t> words;
    int commands = 0;
    int results = 0;

    void add(int opcode, std::vector<uint32_t> args = {}, int answers = 0) {
        words.push_back(command(opcode));
        words.insert(words.end(), args.begin(), args.end());
        ++commands;
        results += answers;
    }
};

object_batch frame_object() {
    object_batch b;
    std::vector<uint32_t> matrix;
    for (int i = 0; i < 12; ++i) matrix.push_back(bits(0.25f * static_cast<float>(i) - 1.1f));
    b.add(0x05);
    b.add(0x07, matrix);
    b.add(0x09, matrix);
    b.add(0x14, {0x1234});
    b.add(0x15, {0x2345});
    b.add(0x16, {0xf456});
    b.add(0x12, {bits(1.5f), bits(-2.5f), bits(30.0f)});
    for (int p = 0; p < 4; ++p)
        b.add(0x1a, {bits(static_cast<float>(p)), bits(0.5f), bits(-1.25f)}, 3);
    b.add(0x4a, {3});
    b.add(0x4d, {3, 4});
    b.add(0x06);
    return b;
}

std::unique_ptr<tavrin> sim_board() {
    tavrin::regions_t r;
    r.maincpu.assign(0x1000000, 0xff);
    auto b = std::make_unique<tavrin>(std::move(r));
    b->reset();
    return b;
}

// Words written and results read as the V60 does: 32-bit accesses, each two
// 16-bit halves through the memory map.
void BM_WindowCommands(benchmark::State& state) {
    auto board = sim_board();
    tavrin& b = *board;
    const object_batch batch = frame_object();
    uint32_t sink = 0;
    for (auto _ : state) {
        for (uint32_t w : batch.words) b.write32(0xd80000, w);
        for (int i = 0; i < batch.results; ++i) sink += b.read32(0xd80000);
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * batch.commands);
}
BENCHMARK(BM_WindowCommands);

// The same mix pushed straight into the simulation, without the memory map.
void BM_SimulationCommands(benchmark::State& state) {
    tgp_sim sim;
    sim.tgp_sim_reset_commands();
    const object_batch batch = frame_object();
    uint32_t sink = 0;
    for (auto _ : state) {
        for (uint32_t w : batch.words) sim.tgp_in.push(w);
        while (!sim.tgp_out.words.empty()) sink += sim.tgp_out.pop();
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * batch.commands);
}
BENCHMARK(BM_SimulationCommands);

} // namespace
