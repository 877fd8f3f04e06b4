// Geometry window at 0xd00000-0xddffff. The low-level path takes every access
// when the board has one; otherwise the native simulation serves three ports:
// the RAM address register, the RAM data port and the FIFO port, each as a
// low half (address bit 1 clear) and a high half.
#include "core/board/tavrin.h"

namespace {

enum class port { addr, ram, fifo, none };

port port_of(uint32_t address) {
    switch ((address - 0xd00000) >> 17) {
        case 0: return port::addr; // 0xd00000-0xd1ffff
        case 1: return port::ram;  // 0xd20000-0xd3ffff
        case 4: return port::fifo; // 0xd80000-0xd9ffff
        default: return port::none;
    }
}

int half_of(uint32_t address) { return static_cast<int>((address >> 1) & 1); }

} // namespace

uint16_t tavrin::geometry_read16(uint32_t address) {
    if (tgp) return tgp_lle_read(address);
    switch (port_of(address)) {
        case port::addr: return tgp_sim_addr_read();
        case port::ram: return tgp_sim_ram_read(half_of(address));
        case port::fifo: return tgp_sim_fifo_read(half_of(address));
        case port::none: break;
    }
    return 0xffff;
}

void tavrin::geometry_write16(uint32_t address, uint16_t value, uint16_t mask) {
    if (tgp) return tgp_lle_write(address, value, mask);
    switch (port_of(address)) {
        case port::addr: return tgp_sim_addr_write(value, mask);
        case port::ram: return tgp_sim_ram_write(half_of(address), value, mask);
        case port::fifo: return tgp_sim_fifo_write(half_of(address), value); // whole value
        case port::none: return;
    }
}
