// The board's side of the low-level geometry path: creation, reset and deletion, catch-up, and
// the main CPU's 16-bit reads and writes of the geometry window, which run the DSP until it
// waits for input.
#include <cstdio>

#include "core/geometry/tgp_lle.h"
#include "core/geometry/tgp_window.h"

namespace {

// After a high-half RAM access the address moves on when its bit 15 asks for it.
void advance(uint16_t& addr) {
    if (addr & 0x8000) addr = static_cast<uint16_t>(addr + 1);
}

} // namespace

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
        case tgp_port::addr: return tgp_addr;
        case tgp_port::ram: {
            const uint32_t word = tgp->ram[tgp_addr & (tgp_lle::ram_words - 1)];
            if (!tgp_half_of(address)) return static_cast<uint16_t>(word);
            advance(tgp_addr);
            return static_cast<uint16_t>(word >> 16);
        }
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
        case tgp_port::addr: merge_lanes(tgp_addr, value, mask); return;
        case tgp_port::ram: {
            const int half = tgp_half_of(address);
            merge_lanes(tgp_data[half], value, mask);
            if (half == 0) return;
            tgp->catch_up(); // the DSP runs before the word lands
            tgp->ram[tgp_addr & (tgp_lle::ram_words - 1)] =
                static_cast<uint32_t>(tgp_data[1]) << 16 | tgp_data[0];
            advance(tgp_addr);
            return;
        }
        case tgp_port::fifo: // the whole value, whatever the mask
            if (!tgp_half_of(address)) {
                tgp_in_latch = (tgp_in_latch & 0xffff0000u) | value;
                return;
            }
            tgp_in_latch = static_cast<uint32_t>(value) << 16 | (tgp_in_latch & 0xffff);
            tgp->push_in(tgp_in_latch);
            tgp->catch_up();
            return;
        case tgp_port::none: return;
    }
}
