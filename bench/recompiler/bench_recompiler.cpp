// Nanoseconds per V60 instruction, interpreter against recompiled code, on four loops:
// the five native operations polling a byte, register arithmetic, call and return, and a
// jump table through a register. Each iteration is one board line (656 cycles, 82
// instructions); the "per_insn" counter gives the time per instruction.
#include "core/recompiler/rec.h"
#include "core/v60/v60.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t base = 0x200000;
constexpr uint32_t data = 0x100040;
constexpr uint32_t table = 0x2F0000;

class flat_bus : public v60_bus {
public:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x1000000, 0);
    uint8_t read8(uint32_t a) override { return ram[a & 0xffffff]; }
    void write8(uint32_t a, uint8_t v) override { ram[a & 0xffffff] = v; }
    uint16_t read16(uint32_t a) override { return uint16_t(read8(a) | read8(a + 1) << 8); }
    uint32_t read32(uint32_t a) override { return read16(a) | uint32_t(read16(a + 2)) << 16; }
};

// Little program writer: bytes at an origin, with the addresses of marks.
struct writer {
    std::vector<uint8_t>& ram;
    uint32_t at;
    writer& b(std::initializer_list<int> bytes) {
        for (int x : bytes) ram[at++] = uint8_t(x);
        return *this;
    }
    writer& w32(uint32_t v) {
        return b({int(v & 0xff), int(v >> 8 & 0xff), int(v >> 16 & 0xff), int(v >> 24)});
    }
    // Relative branch with an 8-bit displacement to `target`.
    writer& branch8(int opcode, uint32_t target) {
        const uint32_t from = at;
        return b({opcode, int((target - from) & 0xff)});
    }
    writer& branch16(int opcode, uint32_t target) {
        const uint32_t d = target - at;
        return b({opcode, int(d & 0xff), int(d >> 8 & 0xff)});
    }
};

// The five native operations: mov.b 100040, R5; test1 #3, R5; be; bne; br.
rec::code_map poll_loop(std::vector<uint8_t>& ram) {
    writer w{ram, base};
    w.b({0x09, 0x25, 0xF3}).w32(data); // mov.b 100040, R5
    w.b({0x87, 0x25, 0xE3});           // test1 #3, R5
    w.branch8(0x64, w.at + 2);         // be next
    w.branch8(0x65, w.at + 2);         // bne next
    w.branch8(0x6A, base);             // br loop
    return {{base}, {}, {}};
}

// Register arithmetic: add, xor, sub, add, br.
rec::code_map arithmetic_loop(std::vector<uint8_t>& ram) {
    writer w{ram, base};
    w.b({0x84, 0x62, 0x61}); // add.w R1, R2
    w.b({0xB4, 0x63, 0x62}); // xor.w R2, R3
    w.b({0xAC, 0x64, 0x63}); // sub.w R3, R4
    w.b({0x84, 0x61, 0x64}); // add.w R4, R1
    w.branch8(0x6A, base);
    return {{base}, {}, {}};
}

// bsr to a two-instruction subroutine and back.
rec::code_map call_loop(std::vector<uint8_t>& ram) {
    constexpr uint32_t sub = base + 0x40;
    writer w{ram, base};
    w.branch16(0x48, sub);   // bsr sub
    w.b({0x84, 0x62, 0x61}); // add.w R1, R2
    w.branch8(0x6A, base);
    writer s{ram, sub};
    s.b({0x84, 0x63, 0x62}); // add.w R2, R3
    s.b({0xCA});             // rsr
    return {{base, sub}, {}, {}};
}

// R7 = table[R2 & 3]; jmp [R7]; each case adds and branches back.
rec::code_map jump_table_loop(std::vector<uint8_t>& ram) {
    writer w{ram, base};
    w.b({0x84, 0x22, 0xF4}).w32(1);           // add.w #1, R2
    w.b({0xA4, 0x22, 0xF4}).w32(3);           // and.w #3, R2
    w.b({0x2D, 0x67, 0xC2, 0xF3}).w32(table); // mov.w table[R2], R7
    const uint32_t jump = w.at;
    w.b({0xD6, 0x67}); // jmp [R7]
    rec::code_map map{{base}, {}, {}};
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t case_at = base + 0x40 + 0x10 * k;
        writer c{ram, case_at};
        c.b({0x84, 0x63, 0x62}); // add.w R2, R3
        c.branch16(0x7A, base);
        writer t{ram, table + 4 * k};
        t.w32(case_at);
        map.edges[jump].insert(case_at);
    }
    return map;
}

using program = rec::code_map (*)(std::vector<uint8_t>&);

struct machine {
    flat_bus bus;
    v60_device cpu{&bus};
    explicit machine(program p, rec::code_map& map) {
        map = p(bus.ram);
        bus.ram[0xFFFFF0] = 0x03; // no code at the reset address
        cpu.m_start_pc = base;
        cpu.reset();
        cpu.sp() = 0x80000;
    }
};

void set_counters(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * 82);
    // Seconds per instruction (printed with its SI prefix, "ns").
    state.counters["per_insn"] = benchmark::Counter(
        82.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void interpreted(benchmark::State& state, program p) {
    rec::code_map map;
    auto m = std::make_unique<machine>(p, map);
    for (auto _ : state) m->cpu.run(656);
    set_counters(state);
}

void recompiled(benchmark::State& state, program p) {
    rec::code_map map;
    auto m = std::make_unique<machine>(p, map);
    rec::start(&m->cpu);
    std::vector<uint8_t> image(m->bus.ram);
    image.resize(0x2000000, 0);
    if (!rec::recompile(image, map, nullptr)) {
        state.SkipWithError("build failed");
        return;
    }
    for (auto _ : state) rec::run_cycles(656);
    set_counters(state);
    rec::install_entry_table(nullptr, 0);
}

} // namespace

BENCHMARK_CAPTURE(interpreted, native_op_poll, poll_loop);
BENCHMARK_CAPTURE(recompiled, native_op_poll, poll_loop);
BENCHMARK_CAPTURE(interpreted, register_arithmetic, arithmetic_loop);
BENCHMARK_CAPTURE(recompiled, register_arithmetic, arithmetic_loop);
BENCHMARK_CAPTURE(interpreted, call_return, call_loop);
BENCHMARK_CAPTURE(recompiled, call_return, call_loop);
BENCHMARK_CAPTURE(interpreted, jump_table, jump_table_loop);
BENCHMARK_CAPTURE(recompiled, jump_table, jump_table_loop);
