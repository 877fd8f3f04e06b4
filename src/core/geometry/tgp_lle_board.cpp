// The board's side of the low-level geometry path: creation, reset and deletion, catch-up, and
// the main CPU's 16-bit reads and writes of the geometry window, which run the DSP until it
// waits for input.
#include <cstdio>

#include "core/geometry/tgp_lle.h"
#include "core/geometry/tgp_window.h"

bool tavrin::create_tgp_lle(const std::vector<uint8_t>& program) {
    if (program.size() < tgp_lle::program_bytes) return false;
    tgp.reset(new tgp_lle(this, program));
    tgp_lle_reset();
    return true;
}

void tavrin::tgp_lle_reset() {
    if (tgp) tgp->reset();
}

void tgp_lle_delete(tavrin::tgp_lle* lle) { delete lle; }

void tavrin::tgp_lle::catch_up() {
    for (int slice = 0; slice < catch_up_slices; ++slice) {
        core.cycles = slice_cycles;
        core.stopped = false;
        core.run();
        if (core.stopped) return;
    }
    std::fprintf(stderr, "tgp: still running after 6.4M instructions (pc %03x)\n", core.pc);
}

uint16_t tavrin::tgp_lle_read(uint32_t address) {
    tgp->catch_up();
    switch (tgp_port_of(address)) {
        case tgp_port::addr: return tgp_sim_addr_read();
        case tgp_port::ram:
            return tgp_window_ram_half(tgp->ram[tgp_addr & (tgp_lle::ram_words - 1)],
                                       tgp_half_of(address));
        case tgp_port::fifo:
            if (tgp_half_of(address)) return static_cast<uint16_t>(tgp_out_word >> 16);
            if (tgp->fifo_out.empty()) {
                v60.m_io_stall = 1; // an IN instruction reading here is retried
                return 0;
            }
            tgp_out_word = tgp->fifo_out.front();
            tgp->fifo_out.pop_front();
            return static_cast<uint16_t>(tgp_out_word);
        case tgp_port::none: break;
    }
    return 0xffff;
}

void tavrin::tgp_lle_write(uint32_t address, uint16_t value, uint16_t mask) {
    switch (tgp_port_of(address)) {
        case tgp_port::addr: return tgp_sim_addr_write(value, mask);
        case tgp_port::ram:
            if (!tgp_window_data_half(tgp_half_of(address), value, mask)) return;
            tgp->catch_up(); // the DSP runs before the word lands
            return tgp_window_store(tgp->ram[tgp_addr & (tgp_lle::ram_words - 1)]);
        case tgp_port::fifo:
            if (!tgp_window_fifo_half(tgp_half_of(address), value)) return;
            tgp->push_in(tgp_in_latch);
            return tgp->catch_up();
        case tgp_port::none: return;
    }
}
