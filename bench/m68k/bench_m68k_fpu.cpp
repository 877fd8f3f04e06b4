// Operations per second of the software floating point (extended add, multiply, divide,
// square root, remainder) and instructions per second of the disassembler over every
// opcode.
#include "core/sound/m68k/m68k_dasm.h"
#include "core/sound/m68k/m68k_softfloat.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Operand pairs with varied exponents and full significands.
std::vector<ext80> operands() {
    std::vector<ext80> v;
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < 256; ++i) {
        // Steps a 64-bit linear congruential generator, wrapping modulo 2^64, so the operands are
        // the same on every run.
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // x >> 58 keeps the top six bits, 0 to 63, so exponents run from 0x3fc0 to 0x3fff; the
        // significand's top bit is forced on, which keeps each operand normalised.
        v.push_back({(uint16_t)(0x3fc0 + (x >> 58)), x | 0x8000000000000000ull});
    }
    return v;
}

template <ext80 (*OP)(ext80, ext80)>
void binary(benchmark::State& state) {
    auto v = operands();
    size_t i = 0;
    for (auto _ : state) {
        // i & 255 cycles through the 256 operands, pairing each with its successor; at i = 255 the
        // pair is v[255] and v[0].
        benchmark::DoNotOptimize(OP(v[i & 255], v[(i + 1) & 255]));
        ++i;
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

void ext80_sqrt_bench(benchmark::State& state) {
    auto v = operands();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ext80_sqrt(v[i++ & 255]));
    state.SetItemsProcessed((int64_t)state.iterations());
}

void disassemble_every_opcode(benchmark::State& state) {
    uint8_t bytes[M68K_DASM_MAX_LENGTH] = {};
    char text[M68K_DASM_TEXT_SIZE];
    uint32_t op = 0;
    for (auto _ : state) {
        // The opcode goes in big-endian; the bytes after it stay zero from the initialiser.
        bytes[0] = (uint8_t)(op >> 8), bytes[1] = (uint8_t)op;
        benchmark::DoNotOptimize(m68k_disassemble_bytes(text, 0x1000, bytes, 9));
        // Wraps after 0xffff, so long runs revisit all 65,536 opcodes in order.
        op = (op + 1) & 0xffff;
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

BENCHMARK(binary<ext80_add>)->Name("ext80_add");
BENCHMARK(binary<ext80_mul>)->Name("ext80_mul");
BENCHMARK(binary<ext80_div>)->Name("ext80_div");
BENCHMARK(binary<ext80_rem>)->Name("ext80_rem");
BENCHMARK(ext80_sqrt_bench)->Name("ext80_sqrt");
BENCHMARK(disassemble_every_opcode);

} // namespace
