// Instructions per second of the 680x0 core configured as a 68000, on three loops:
// register ALU work, MOVE/MOVEM memory traffic, and branches (DBF, Bcc, BRA); and of the
// later models: bit fields on a 68020, and the ALU loop on a 68030 whose memory-management
// unit walks the tables for every access.
#include "core/sound/m68k/m68k.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

// 64 KB of memory, mirrored over the address space.
uint8_t memory[0x10000];

void put16(uint32_t& a, uint16_t w) {
    memory[a & 0xffff] = w >> 8;
    memory[(a + 1) & 0xffff] = w & 0xff;
    a += 2;
}

// Loads a program at 0x400 (reset vector to it, stack at 0x8000) and resets the processor.
void load(const std::vector<uint16_t>& words, int model = M68K_MODEL_68000) {
    uint32_t a = 0;
    put16(a, 0x0000);
    put16(a, 0x8000);
    put16(a, 0x0000);
    put16(a, 0x0400);
    a = 0x400;
    for (uint16_t w : words) put16(a, w);
    m68k_core_init();
    m68k_select_cpu_type(model);
    m68k_reset_cpu();
    m68k_run_cycles(1); // the reset cycles
}

// Steps through the set-up words and one loop iteration of `count` instructions starting
// at `loop`, returning the cycles of the iteration.
int cycles_of_iteration(int setup, int count) {
    for (int i = 0; i < setup; ++i) m68k_run_cycles(1);
    int cycles = 0;
    for (int i = 0; i < count; ++i) cycles += m68k_run_cycles(1);
    return cycles;
}

void run_loop(benchmark::State& state, int setup, int per_iteration) {
    int cycles_per_iteration = cycles_of_iteration(setup, per_iteration);
    int64_t cycles = 0;
    for (auto _ : state) cycles += m68k_run_cycles(1000000);
    double instructions = (double)cycles / cycles_per_iteration * per_iteration;
    state.counters["instructions/s"] =
        benchmark::Counter(instructions, benchmark::Counter::kIsRate);
    state.counters["cycles/s"] = benchmark::Counter((double)cycles, benchmark::Counter::kIsRate);
}

// Register ALU work, ten instructions.
const std::vector<uint16_t> alu_loop = {
    0xd081, // loop: add.l d1,d0
    0x9642, // sub.w d2,d3
    0xca84, // and.l d4,d5
    0xbd47, // eor.w d6,d7
    0xe588, // lsl.l #2,d0
    0xb280, // cmp.l d0,d1
    0x5281, // addq.l #1,d1
    0x4a43, // tst.w d3
    0xc6c2, // mulu.w d2,d3
    0x60ee, // bra.s loop
};

void BM_AluLoop(benchmark::State& state) {
    load(alu_loop);
    run_loop(state, 0, 10);
}

void BM_MoveLoop(benchmark::State& state) {
    load({
        0x41f8, 0x2000, // lea 0x2000.w,a0
        0x2080,         // loop: move.l d0,(a0)
        0x2210,         // move.l (a0),d1
        0x3141, 0x0006, // move.w d1,6(a0)
        0x20c1,         // move.l d1,(a0)+
        0x2120,         // move.l -(a0),-(a0)
        0x48d0, 0x000f, // movem.l d0-d3,(a0)
        0x4cd0, 0x000f, // movem.l (a0),d0-d3
        0x5880,         // addq.l #4,d0
        0x41f8, 0x2000, // lea 0x2000.w,a0
        0x60e4,         // bra.s loop
    });
    run_loop(state, 1, 10);
}

void BM_BranchLoop(benchmark::State& state) {
    load({
        0x7003,         // loop: moveq #3,d0
        0x51c8, 0xfffe, // inner: dbf d0,inner
        0x4a81,         // tst.l d1 (d1 stays 0)
        0x6702,         // beq.s skip (always taken)
        0x4e71,         // nop
        0x5282,         // skip: addq.l #1,d2
        0x6100, 0x0004, // bsr.w sub
        0x60ee,         // bra.s loop
        0x4e75,         // sub: rts
    });
    // moveq, 4 x dbf, tst, beq, addq, bsr, rts, bra
    run_loop(state, 0, 11);
}

void BM_BitFieldLoop68020(benchmark::State& state) {
    load(
        {
            0x41f8, 0x2000, // lea 0x2000.w,a0
            0xe9c1, 0x010c, // loop: bfextu d1{4:12},d0
            0xefc2, 0x020c, // bfins d0,d2{8:12}
            0xeed0, 0x00c9, // bfset (a0){3:9}
            0xedc1, 0x3000, // bfffo d1{0:32},d3
            0x5281,         // addq.l #1,d1
            0x60ec,         // bra.s loop
        },
        M68K_MODEL_68020);
    run_loop(state, 1, 6);
}

// The ALU loop with translation on: a root pointer to a table of page descriptors at
// 0x3000, whose first maps the low 16 MB onto themselves.
void BM_TranslatedAluLoop68030(benchmark::State& state) {
    uint32_t a = 0x500;
    for (uint16_t w : {0x0000, 0x0002, 0x0000, 0x3000, 0x8000, 0x8000}) put16(a, w);
    a = 0x3000;
    for (uint16_t w : {0x0000, 0x0001}) put16(a, w);
    std::vector<uint16_t> program = {
        0xf039, 0x4c00, 0x0000, 0x0500, // pmove 0x500.l,crp
        0xf039, 0x4000, 0x0000, 0x0508, // pmove 0x508.l,tc
    };
    program.insert(program.end(), alu_loop.begin(), alu_loop.end());
    load(program, M68K_MODEL_68030);
    run_loop(state, 2, 10);
}

} // namespace

BENCHMARK(BM_AluLoop);
BENCHMARK(BM_BitFieldLoop68020);
BENCHMARK(BM_TranslatedAluLoop68030);
BENCHMARK(BM_MoveLoop);
BENCHMARK(BM_BranchLoop);

uint32_t tavaudio_read8(uint32_t a) { return memory[a & 0xffff]; }
uint32_t tavaudio_read16(uint32_t a) {
    a &= 0xfffe;
    return (uint32_t)memory[a] << 8 | memory[a + 1];
}
uint32_t tavaudio_read32(uint32_t a) { return tavaudio_read16(a) << 16 | tavaudio_read16(a + 2); }
void tavaudio_write8(uint32_t a, uint32_t v) { memory[a & 0xffff] = (uint8_t)v; }
void tavaudio_write16(uint32_t a, uint32_t v) {
    a &= 0xfffe;
    memory[a] = (uint8_t)(v >> 8);
    memory[a + 1] = (uint8_t)v;
}
void tavaudio_write32(uint32_t a, uint32_t v) {
    tavaudio_write16(a, v >> 16);
    tavaudio_write16(a + 2, v & 0xffff);
}
