// A test bus for the MB86233 core: flat program, data and port memories of 64K words, sixteen
// external registers, and an input FIFO at data address 0x100 whose empty read stalls the core.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <vector>

#include "core/geometry/mb86233.h"
#include "mb86233_asm.h"

namespace dsp_test {

class test_bus : public mb86233_bus {
public:
    static constexpr uint16_t fifo_address = 0x100;

    mb86233_core core;
    std::vector<uint32_t> rom = std::vector<uint32_t>(0x10000);
    std::vector<uint32_t> data = std::vector<uint32_t>(0x10000);
    std::vector<uint32_t> io = std::vector<uint32_t>(0x10000);
    uint32_t ext[16] = {};
    std::deque<uint32_t> fifo;
    size_t taken = 0;
    int io_reads = 0;

    test_bus() {
        core.bus = this;
        core.reset();
    }

    uint32_t rom_read(uint16_t a) override { return rom[a]; }
    uint32_t data_read(uint16_t a) override {
        if (a != fifo_address) return data[a];
        if (taken < fifo.size()) {
            core.held_reads = true;
            return fifo[taken++];
        }
        taken = 0;
        core.refuse_read();
        return 0;
    }
    void data_write(uint16_t a, uint32_t v) override { data[a] = v; }
    uint32_t io_read(uint16_t a) override {
        ++io_reads;
        return io[a];
    }
    void io_write(uint16_t a, uint32_t v) override { io[a] = v; }
    uint32_t ext_reg_read(uint32_t n) override { return ext[n & 15]; }
    void ext_reg_write(uint32_t n, uint32_t v) override { ext[n & 15] = v; }
    void settle_reads(bool completed) override {
        if (completed) fifo.erase(fifo.begin(), fifo.begin() + static_cast<long>(taken));
        taken = 0;
    }

    // Places a program at address at and points the core there.
    void load(std::initializer_list<uint32_t> program, uint16_t at = 0) {
        uint16_t a = at;
        for (uint32_t w : program) rom[a++] = w;
        core.pc = at;
        end = a;
    }

    // Runs a budget of cycles in one call, as the owner does.
    void run(int32_t budget) {
        core.cycles = budget;
        core.stopped = false;
        core.run();
    }

    // Runs one instruction at a time until pc reaches the end of the loaded program; returns
    // the number of instructions executed (repeats included).
    int run_to_end(int limit = 100000) {
        int steps = 0;
        while (core.pc != end && steps < limit) {
            run(1);
            ++steps;
        }
        EXPECT_LT(steps, limit) << "program did not reach its end";
        return steps;
    }

    uint16_t end = 0;
};

} // namespace dsp_test
