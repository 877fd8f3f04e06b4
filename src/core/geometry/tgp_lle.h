// The low-level geometry path: the board's DSP program running on the MB86233 core, with the
// DSP's memories, its two FIFOs to and from the main CPU, the RAM it shares with the main CPU
// and the lookup ports on the copro_tables region.
//
// tgp_lle.cpp: the DSP's side (mb86233_bus: program ROM, data memories, FIFOs, I/O ports and
// lookups); tgp_lle_board.cpp: the board's side (creation, reset, deletion, catch-up and the
// main CPU's reads and writes of the geometry window).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/board/tavrin.h"
#include "core/geometry/mb86233.h"
#include "core/geometry/tgp_window.h"

class tavrin::tgp_lle : public mb86233_bus {
public:
    static constexpr size_t program_bytes = 8192;
    static constexpr uint32_t ram_words = 0x2000;
    static constexpr size_t fifo_limit = tgp_fifo_limit;
    static constexpr int catch_up_slices = 64;
    static constexpr int32_t slice_cycles = 100000;
    // DSP data addresses of the two FIFOs.
    static constexpr uint16_t fifo_in_address = 0x100;
    static constexpr uint16_t fifo_out_address = 0x400;

    tgp_lle(tavrin* owner, const std::vector<uint8_t>& program);

    uint32_t rom_read(uint16_t address) override;
    uint32_t data_read(uint16_t address) override;
    void data_write(uint16_t address, uint32_t value) override;
    uint32_t io_read(uint16_t address) override;
    void io_write(uint16_t address, uint32_t value) override;
    void settle_reads(bool completed) override;

    // The path's part of the board reset: the core, the FIFOs, the shared RAM and the ports.
    void reset();
    // Runs the DSP until it waits on its empty input FIFO, at most 64 slices.
    void catch_up();
    // Word from the main CPU into the input FIFO (bounded).
    void push_in(uint32_t word);

    tavrin* board;
    std::vector<uint32_t> rom = std::vector<uint32_t>(program_bytes / 4);
    uint32_t ram_low[256] = {};
    uint32_t ram_high[512] = {};
    std::vector<uint32_t> ram = std::vector<uint32_t>(ram_words);
    uint32_t addr_regs[4] = {}; // bits 12..0 word index into ram, bit 18 steps by 4
    uint32_t angle = 0;
    uint32_t recip_in = 0;
    uint32_t isqrt_in = 0;
    uint32_t atan_regs[4] = {};
    uint32_t reg_2e = 0;
    std::deque<uint32_t> fifo_in;
    std::deque<uint32_t> fifo_out;
    mb86233_core core;
    size_t fifo_in_taken = 0; // words the current instruction has read but not yet consumed
    bool fifo_in_full_logged = false;
    bool fifo_out_full_logged = false;

private:
    uint32_t table(uint32_t index) const;
    uint32_t sine(uint32_t port) const;
    uint32_t arctangent() const;
    uint32_t reciprocal(uint32_t port) const;
    uint32_t inverse_sqrt(uint32_t port) const;
    uint32_t ram_port_read(uint32_t r);
    void ram_port_write(uint32_t r, uint32_t value);
};
