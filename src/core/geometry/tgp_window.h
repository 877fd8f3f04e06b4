// The geometry window's ports, shared by the native simulation and the low-level path: the
// RAM address register, the RAM data port and the FIFO port, each as a low half (address
// bit 1 clear) and a high half; and the bound on the paths' word FIFOs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// A geometry FIFO holding this many words drops further ones: no real command sequence comes
// near it, and a repeat count is a raw word of the game.
constexpr size_t tgp_fifo_limit = 65536;

// True when a FIFO holding size words takes one more. Otherwise the word is to be dropped;
// the first drop is reported (name: "input" or "output") and sets reported.
inline bool tgp_fifo_takes(size_t size, bool& reported, const char* name) {
    if (size < tgp_fifo_limit) return true;
    if (!reported) std::fprintf(stderr, "tgp: %s FIFO full, words dropped\n", name);
    reported = true;
    return false;
}
