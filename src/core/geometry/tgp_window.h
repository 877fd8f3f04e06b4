// The geometry window's ports, shared by the native simulation and the low-level path: the
// RAM address register, the RAM data port and the FIFO port, each as a low half (address
// bit 1 clear) and a high half.
#pragma once

#include <cstdint>

enum class tgp_port { addr, ram, fifo, none };

inline tgp_port tgp_port_of(uint32_t address) {
    switch ((address - 0xd00000) >> 17) {
        case 0: return tgp_port::addr; // 0xd00000-0xd1ffff
        case 1: return tgp_port::ram;  // 0xd20000-0xd3ffff
        case 4: return tgp_port::fifo; // 0xd80000-0xd9ffff
        default: return tgp_port::none;
    }
}

inline int tgp_half_of(uint32_t address) { return static_cast<int>((address >> 1) & 1); }
