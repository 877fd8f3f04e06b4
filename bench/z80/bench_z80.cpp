// Z80 interpreter speed on a polling loop (the I/O board needs 4 M T-states per second).
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/z80/z80.h"

namespace {

uint8_t memory[65536];

uint8_t read(void*, uint16_t a) { return memory[a]; }
void write(void*, uint16_t a, uint8_t v) { memory[a] = v; }
uint8_t port_in(z80_core*, uint8_t) { return 0xff; }
void port_out(z80_core*, uint8_t, uint8_t) {}

void BM_Z80PollingLoop(benchmark::State& state) {
    std::memset(memory, 0, sizeof memory);
    // loop: LD A,(8006h); AND 80h; JR Z,loop -- the flag never comes, so it spins.
    const uint8_t program[] = {0x3a, 0x06, 0x80, 0xe6, 0x80, 0x28, 0xf9};
    std::memcpy(memory, program, sizeof program);
    z80_core cpu;
    z80_core_init(&cpu);
    cpu.read = read;
    cpu.write = write;
    cpu.port_in = port_in;
    cpu.port_out = port_out;
    for (auto _ : state) {
        uint64_t end = cpu.cycles + 164 * 424; // one board frame
        while (cpu.cycles < end) z80_core_step(&cpu);
    }
    state.counters["Tstates/s"] =
        benchmark::Counter(static_cast<double>(cpu.cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80PollingLoop);

} // namespace

#include <vector>

#include "core/board/io_board.h"

namespace {

// The I/O board's own path: ROM fetches and a register poll through its memory map, run in
// the board's 41 µs line slices.
void BM_IoBoardPollingRegister(benchmark::State& state) {
    // LD A,40h; LD (8008h),A; loop: LD A,(8006h); AND 80h; JR NZ,loop
    std::vector<uint8_t> rom = {0x3e, 0x40, 0x32, 0x08, 0x80, 0x3a,
                                0x06, 0x80, 0xe6, 0x80, 0x20, 0xf9};
    static uint8_t window[2048];
    io_board io(rom, window);
    io.reset();
    for (auto _ : state) {
        for (int line = 0; line < 424; line++) io.run(41.0);
    }
    state.counters["Tstates/s"] =
        benchmark::Counter(static_cast<double>(io.z80.cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IoBoardPollingRegister);

} // namespace
