// The MB86233 core's speed in its cycle loop (one main-CPU access may run up to 6.4 million
// DSP cycles), and main-CPU window accesses per second on the low-level geometry path.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "../../tests/core/geometry/mb86233_asm.h"
#include "core/board/tavrin.h"
#include "core/geometry/mb86233.h"
#include "core/geometry/tgp_lle.h"

namespace {

using namespace dsp_asm;

// Flat memories; no FIFO, so the core never stalls.
class flat_bus final : public mb86233_bus {
public:
    std::vector<uint32_t> rom = std::vector<uint32_t>(0x10000);
    std::vector<uint32_t> data = std::vector<uint32_t>(0x10000);
    uint32_t rom_read(uint16_t a) override { return rom[a]; }
    uint32_t data_read(uint16_t a) override { return data[a]; }
    void data_write(uint16_t a, uint32_t v) override { data[a] = v; }
    uint32_t io_read(uint16_t a) override { return data[a ^ 0x8000]; }
    void io_write(uint16_t a, uint32_t v) override { data[a ^ 0x8000] = v; }
};

// A loop of the kinds of instruction a geometry program spends its time in: dual loads
// with a multiply-accumulate, a transfer with a float add, an integer step and a counted
// branch.
void BM_Mb86233CycleLoop(benchmark::State& state) {
    flat_bus bus;
    const uint32_t program[] = {
        ldr(COUNTER0, 0),
        lab(FMAC, LAB_DATA_HIGH, indexed(INDEX, 1), indexed(INDEX, 1)),
        mov(FADD, DATA_TO_HIGH, based_inc(0), direct(5)),
        alu_op(IADD),
        branch(COUNT0, JUMP, 1),
        jmp(0),
    };
    for (size_t i = 0; i < std::size(program); ++i) bus.rom[i] = program[i];
    for (uint32_t i = 0; i < 0x10000; ++i) bus.data[i] = f(1.0f + static_cast<float>(i & 7));
    mb86233_core core;
    core.bus = &bus;
    core.reset();
    core.incr0 = 1;
    int64_t cycles = 0;
    for (auto _ : state) {
        core.cycles = 100000;
        core.run();
        cycles += 100000 - core.cycles;
    }
    benchmark::DoNotOptimize(core.acc);
    state.counters["DSP cycles/s"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mb86233CycleLoop);

// A board whose DSP echoes every input word.
std::unique_ptr<tavrin> echo_board() {
    unsetenv("QZ_TGP_SIM");
    tavrin::regions_t r;
    r.sndcpu.assign(0x1000, 0);
    r.tgp_program = echo_program();
    auto b = std::make_unique<tavrin>(std::move(r));
    b->reset();
    return b;
}

// One word to the DSP and its echo back: four 16-bit window accesses, three of them with a
// catch-up.
void BM_TgpLleWindowEcho(benchmark::State& state) {
    auto b = echo_board();
    uint32_t word = 1;
    int64_t accesses = 0;
    for (auto _ : state) {
        b->geometry_write16(0xd80000, static_cast<uint16_t>(word), 0xffff);
        b->geometry_write16(0xd80002, static_cast<uint16_t>(word >> 16), 0xffff);
        const uint32_t low = b->geometry_read16(0xd80000);
        const uint32_t back = low | static_cast<uint32_t>(b->geometry_read16(0xd80002)) << 16;
        if (back != word) state.SkipWithError("the echo differs");
        ++word;
        accesses += 4;
    }
    state.counters["accesses/s"] =
        benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TgpLleWindowEcho);

// Reads of the RAM port while the DSP waits: each costs a catch-up of one retried instruction.
void BM_TgpLleWindowRamRead(benchmark::State& state) {
    auto b = echo_board();
    b->geometry_write16(0xd00000, 0x8000, 0xffff);
    int64_t accesses = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b->geometry_read16(0xd20000));
        benchmark::DoNotOptimize(b->geometry_read16(0xd20002));
        accesses += 2;
    }
    state.counters["accesses/s"] =
        benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TgpLleWindowRamRead);

} // namespace
