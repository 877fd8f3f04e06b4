// Disassembling the program's two code ranges of a 32 MB image, instruction after
// instruction, as the code analyser reads them.

#include "core/recompiler/v60dasm.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

namespace {

constexpr uint32_t image_size = 0x2000000;

struct code_range {
    uint32_t start;
    uint32_t size;
};
constexpr code_range ranges[] = {{0x200000, 0x100000}, {0xF80000, 0x80000}};

// A 32 MB image whose code ranges hold pseudo-random bytes (every kind of instruction,
// operand and invalid field) or, with fill_zero, the shortest instruction throughout.
const std::vector<uint8_t>& image(bool fill_zero) {
    static const std::vector<uint8_t> random_image = [] {
        std::vector<uint8_t> img(image_size, 0);
        std::mt19937 rng(2024);
        for (const code_range& r : ranges)
            for (uint32_t a = r.start; a < r.start + r.size; ++a) img[a] = uint8_t(rng());
        return img;
    }();
    static const std::vector<uint8_t> zero_image(image_size, 0);
    return fill_zero ? zero_image : random_image;
}

// state.range(0): 1 = all-zero image; state.range(1): 1 = a fresh stream per instruction.
void bm_v60dasm_code_ranges(benchmark::State& state) {
    const std::vector<uint8_t>& img = image(state.range(0) != 0);
    const bool fresh_stream = state.range(1) != 0;
    const disasm_interface::byte_reader reader = [&img](uint32_t a) { return img[a & 0xFFFFFF]; };
    uint64_t instructions = 0;
    for (auto _ : state) {
        std::ostringstream shared;
        for (const code_range& r : ranges) {
            for (uint32_t pc = r.start; pc < r.start + r.size;) {
                v60_disassembler dasm;
                uint32_t result;
                if (fresh_stream) {
                    std::ostringstream os;
                    result = dasm.disassemble(os, pc, reader);
                    benchmark::DoNotOptimize(os);
                } else {
                    shared.str(std::string());
                    result = dasm.disassemble(shared, pc, reader);
                }
                pc += result & 0xFFFF;
                ++instructions;
            }
        }
        benchmark::DoNotOptimize(shared);
    }
    state.counters["instructions"] =
        benchmark::Counter(double(instructions) / double(state.iterations()));
}

} // namespace

BENCHMARK(bm_v60dasm_code_ranges)
    ->ArgNames({"zero", "fresh_stream"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);
