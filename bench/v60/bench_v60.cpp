// Interpreter speed: instructions per second of v60_device::run in 656-cycle slices.
#include "core/v60/v60.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Flat 16 MB of RAM, no side effects.
class flat_bus : public v60_bus {
public:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x1000000, 0);
    uint8_t read8(uint32_t a) override { return ram[a & 0xffffff]; }
    void write8(uint32_t a, uint8_t v) override { ram[a & 0xffffff] = v; }
    uint16_t read16(uint32_t a) override {
        uint16_t v;
        std::memcpy(&v, at(a, 2), 2);
        return v;
    }
    void write16(uint32_t a, uint16_t v) override { std::memcpy(at(a, 2), &v, 2); }
    uint32_t read32(uint32_t a) override {
        uint32_t v;
        std::memcpy(&v, at(a, 4), 4);
        return v;
    }
    void write32(uint32_t a, uint32_t v) override { std::memcpy(at(a, 4), &v, 4); }

private:
    uint8_t* at(uint32_t a, uint32_t n) {
        a &= 0xffffff;
        return &ram[a > 0x1000000 - n ? 0 : a];
    }
};

constexpr uint32_t ORIGIN = 0x1000;

// Programs as bytes; each is an endless loop.
// R1-R6 register moves and an indexed address sum, closed by DBR R9.
const std::vector<uint8_t> register_loop = {
    0x2d, 0x62, 0x61,       // mov.w R1, R2
    0x44, 0x63, 0xc2, 0x61, // movea.w [R1 + R2 * 4], R3
    0x2d, 0x61, 0x63,       // mov.w R3, R1
    0x09, 0x65, 0x64,       // mov.b R4, R5
    0x1c, 0x66, 0x63,       // movs.hw R3, R6
    0xc6, 0xa9, 0xf0, 0xff, // dbr R9, -16
};

// Memory operands through displacements, pointers and exchanges; R10 = 0x8000, R11 = 0x8100.
const std::vector<uint8_t> memory_loop = {
    0x2d, 0x80, 0x0a, 0x04, 0x0a, 0x08, // mov.w [R10 + 4], [R10 + 8]
    0x45, 0x80, 0x6a, 0x0a, 0x0c,       // xch.w [R10], [R10 + 12]
    0x40, 0x6c, 0x0b, 0x00, 0x05,       // movea.b [[R11] + 5], R12
    0x2d, 0x0c, 0x6b,                   // mov.w R12, [R11]
    0x1b, 0x80, 0x8a, 0x10, 0x0a, 0x10, // mov.h [[R10 + 16]], [R10 + 16]
    0xc6, 0xa9, 0xe7, 0xff,             // dbr R9, -25
};

// Calls and returns: BSR to a frame-building routine, JSR through a pointer, DBR.
const std::vector<uint8_t> call_loop = {
    0x48, 0x0d, 0x00,                   // 0x00: bsr 0x0d
    0xe8, 0xfb, 0x00, 0x90, 0x00, 0x00, // 0x03: jsr [[0x9000]] (= 0x11)
    0xc6, 0xa9, 0xf7, 0xff,             // 0x09: dbr R9, -9
    0xde, 0xe8,                         // 0x0d: prepare #8
    0xcc,                               // 0x0f: dispose
    0xca,                               // 0x10: rsr
    0xca,                               // 0x11: rsr
};

// Sets a device up on the program; false when the program leaves its bytes.
bool setup(flat_bus& bus, v60_device& cpu, const std::vector<uint8_t>& program) {
    std::memcpy(&bus.ram[ORIGIN], program.data(), program.size());
    bus.write32(0x9000, ORIGIN + 0x11);
    bus.write32(0x8010, 0x8200);
    cpu.reset();
    cpu.m_regs[9] = 0x7fffffff;
    cpu.m_regs[10] = 0x8000;
    cpu.m_regs[11] = 0x8100;
    cpu.m_regs[31] = 0x20000;
    for (int i = 0; i < 100; i++)
        if (cpu.step() - ORIGIN >= program.size()) return false;
    return cpu.m_regs[31] <= 0x20000 && cpu.m_regs[31] >= 0x20000 - 16;
}

void run_program(benchmark::State& state, const std::vector<uint8_t>& program) {
    flat_bus bus;
    v60_device cpu(&bus, ORIGIN);
    if (!setup(bus, cpu, program)) {
        state.SkipWithError("program left its loop");
        return;
    }
    int64_t instructions = 0;
    uint32_t last_prev = 0;
    for (auto _ : state) {
        const int32_t before = cpu.m_cycles;
        cpu.run(656);
        instructions += (before + 656 - cpu.m_cycles) / 8;
        last_prev = cpu.m_prev_pc;
    }
    benchmark::DoNotOptimize(last_prev);
    state.SetItemsProcessed(instructions);
    state.counters["instr/s"] =
        benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

void BM_register_loop(benchmark::State& s) { run_program(s, register_loop); }
void BM_memory_loop(benchmark::State& s) { run_program(s, memory_loop); }
void BM_call_loop(benchmark::State& s) { run_program(s, call_loop); }

BENCHMARK(BM_register_loop);
BENCHMARK(BM_memory_loop);
BENCHMARK(BM_call_loop);

} // namespace
