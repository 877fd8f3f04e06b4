// Geometry window at 0xd00000-0xddffff. The low-level path takes every access
// when the board has one; otherwise the native simulation serves three ports:
// the RAM address register, the RAM data port and the FIFO port, each as a
// low half (address bit 1 clear) and a high half.
#include "core/board/tavrin.h"
#include "core/geometry/tgp_window.h"

uint16_t tavrin::geometry_read16(uint32_t address) {
    if (tgp) return tgp_lle_read(address);
    switch (tgp_port_of(address)) {
        case tgp_port::addr: return tgp_sim_addr_read();
        case tgp_port::ram: return tgp_sim_ram_read(tgp_half_of(address));
        case tgp_port::fifo: return tgp_sim_fifo_read(tgp_half_of(address));
        case tgp_port::none: break;
    }
    return 0xffff;
}

void tavrin::geometry_write16(uint32_t address, uint16_t value, uint16_t mask) {
    if (tgp) return tgp_lle_write(address, value, mask);
    switch (tgp_port_of(address)) {
        case tgp_port::addr: return tgp_sim_addr_write(value, mask);
        case tgp_port::ram: return tgp_sim_ram_write(tgp_half_of(address), value, mask);
        case tgp_port::fifo: return tgp_sim_fifo_write(tgp_half_of(address), value); // whole value
        case tgp_port::none: return;
    }
}
