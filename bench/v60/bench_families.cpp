// Speed of the instruction families: an integer arithmetic mix and a floating-point mix
// (instructions per second) and a byte-string move (bytes per second).
#include "core/v60/v60.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

// 16 MB of RAM; multi-byte accesses in one copy.
struct ram_bus final : v60_bus {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x1000000 + 4, 0);
    uint8_t read8(uint32_t a) override { return ram[a & 0xffffff]; }
    void write8(uint32_t a, uint8_t v) override { ram[a & 0xffffff] = v; }
    template <class T>
    T get(uint32_t a) {
        T v;
        std::memcpy(&v, &ram[a & 0xffffff], sizeof v);
        return v;
    }
    template <class T>
    void set(uint32_t a, T v) {
        std::memcpy(&ram[a & 0xffffff], &v, sizeof v);
    }
    uint16_t read16(uint32_t a) override { return get<uint16_t>(a); }
    void write16(uint32_t a, uint16_t v) override { set(a, v); }
    uint32_t read32(uint32_t a) override { return get<uint32_t>(a); }
    void write32(uint32_t a, uint32_t v) override { set(a, v); }
};

constexpr uint32_t START = 0x2000;

// Register-to-register arithmetic, logic, shifts, multiply and divide ("op R1, R2" and
// friends, format I), then BR back to the start.
const std::vector<uint8_t> arith_mix = {
    0x84, 0x62, 0x61, // add.w  R1, R2
    0xac, 0x62, 0x63, // sub.w  R3, R2
    0x85, 0x66, 0x61, // mul.w  R1, R6
    0xb4, 0x62, 0x66, // xor.w  R6, R2
    0xad, 0x66, 0x64, // shl.w  R4, R6
    0xb5, 0x62, 0x65, // divu.w R5, R2
    0x8d, 0x66, 0x64, // rot.w  R4, R6
    0xbc, 0x62, 0x66, // cmp.w  R6, R2
    0x90, 0x67, 0x61, // addc.b R1, R7
    0xa2, 0x67, 0x66, // and.h  R6, R7
    0x7a, 0xe2, 0xff, // br -30
};

// Single-precision arithmetic, compare and conversions, then BR back.
const std::vector<uint8_t> float_mix = {
    0x5c, 0x78, 0x61, 0x62, // addf.s R1, R2
    0x5c, 0x7a, 0x61, 0x62, // mulf.s R1, R2
    0x5c, 0x79, 0x63, 0x62, // subf.s R3, R2
    0x5c, 0x7b, 0x61, 0x62, // divf.s R1, R2
    0x5c, 0x60, 0x63, 0x62, // cmpf.s R3, R2
    0x5f, 0x61, 0x62, 0x64, // cvt.sw R2, R4
    0x5f, 0x60, 0x64, 0x65, // cvt.ws R4, R5
    0x7a, 0xe4, 0xff,       // br -28
};

// MOVCU.B of R5 bytes from 0x100000 to 0x200000, then BR back.
const std::vector<uint8_t> string_move = {
    0x58, 0x08, 0xf3, 0x00, 0x00, 0x10, 0x00, 0x85, 0xf3,
    0x00, 0x00, 0x20, 0x00, 0x85, 0x7a, 0xf2, 0xff, // br -14
};

void load(ram_bus& bus, v60_device& cpu, const std::vector<uint8_t>& program) {
    std::memcpy(&bus.ram[START], program.data(), program.size());
    cpu.reset();
    cpu.sp() = 0x10000;
}

// Runs the loop in 656-cycle slices (one scan line) and counts instructions.
void run_lines(benchmark::State& state, v60_device& cpu) {
    int64_t instructions = 0;
    for (auto _ : state) {
        const int32_t before = cpu.m_cycles;
        cpu.run(656);
        instructions += (before + 656 - cpu.m_cycles) / 8;
    }
    benchmark::DoNotOptimize(cpu.m_regs[2]);
    state.SetItemsProcessed(instructions);
    state.counters["instr/s"] =
        benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

void BM_arith_mix(benchmark::State& state) {
    ram_bus bus;
    v60_device cpu(&bus, START);
    load(bus, cpu, arith_mix);
    cpu.m_regs[1] = 0x12345;
    cpu.m_regs[3] = 0x777;
    cpu.m_regs[4] = 3;
    cpu.m_regs[5] = 7;
    run_lines(state, cpu);
}

void BM_float_mix(benchmark::State& state) {
    ram_bus bus;
    v60_device cpu(&bus, START);
    load(bus, cpu, float_mix);
    cpu.m_regs[1] = std::bit_cast<uint32_t>(1.0001f);
    cpu.m_regs[2] = std::bit_cast<uint32_t>(3.0f);
    cpu.m_regs[3] = std::bit_cast<uint32_t>(0.5f);
    run_lines(state, cpu);
}

// One move of `range(0)` bytes per iteration (the move and the branch).
void BM_string_move(benchmark::State& state) {
    ram_bus bus;
    v60_device cpu(&bus, START);
    load(bus, cpu, string_move);
    const uint32_t length = uint32_t(state.range(0));
    cpu.m_regs[5] = length;
    for (uint32_t i = 0; i < length; i++) bus.ram[0x100000 + i] = uint8_t(i * 7);
    for (auto _ : state) cpu.run(16);
    if (bus.ram[0x200000 + length - 1] != uint8_t((length - 1) * 7))
        state.SkipWithError("the string was not moved");
    state.SetBytesProcessed(int64_t(state.iterations()) * length);
}

BENCHMARK(BM_arith_mix);
BENCHMARK(BM_float_mix);
BENCHMARK(BM_string_move)->Arg(64)->Arg(4096);

} // namespace
