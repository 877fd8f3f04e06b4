// Fixture of the processor tests that place instruction words in the flat test memory and
// run them one at a time: every vector v leads to HANDLERS + 4 v, so the vector of an
// exception can be read back from the program counter.
#pragma once

#include "core/sound/m68k/m68k.h"
#include "core/sound/m68k/m68k_state.h"
#include "flat_memory.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace m68k_test {

constexpr uint32_t CODE = 0x1000;
constexpr uint32_t HANDLERS = 0x10000; // vector v jumps to HANDLERS + 4 v

class M68kCore : public ::testing::Test {
protected:
    void SetUp() override {
        m68k_core_init();
        clear_memory();
        select(M68K_MODEL_68000);
    }
    void select(int model) {
        m68k_select_cpu_type(model);
        for (uint32_t v = 0; v < 256; ++v) poke32(v * 4, HANDLERS + 4 * v);
        for (auto& r : cpu.regs) r = 0;
        m68k_write_register(M68K_REG_SR, 0x2700);
        cpu.regs[15] = 0x8000;
        cpu.sp_bank[0] = 0x6000;
        cpu.vbr = 0;
        cpu.stop_state = 0;
        cpu.reset_cycles = 0;
        cpu.int_level = 0;
        cpu.nmi_pending = 0;
        cpu.pmmu_enabled = 0;
    }
    // Places the words at CODE and runs one instruction; returns its cycles.
    int step(std::initializer_list<uint16_t> words) {
        uint32_t a = CODE;
        for (uint16_t w : words) {
            poke16(a, w);
            a += 2;
        }
        cpu.pc = CODE;
        return m68k_run_cycles(1);
    }
    // Vector of the exception just taken, or -1.
    int vector_taken() const {
        if (cpu.pc < HANDLERS || cpu.pc >= HANDLERS + 0x400) return -1;
        return (int)(cpu.pc - HANDLERS) / 4;
    }
    uint32_t sr() const { return m68k_read_register(nullptr, M68K_REG_SR); }
    uint32_t& d(int n) { return cpu.regs[n]; }
    uint32_t& a(int n) { return cpu.regs[8 + n]; }
};

} // namespace m68k_test
