// Chip set-ups for the sound tests: PCM sample headers in a synthetic sample ROM and an FM tone.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct pcm_header {
    uint32_t start = 0x1000;
    bool is_12bit = false;
    uint16_t loop = 0;
    uint32_t end = 0x100; // sample index
    uint8_t lfo_vib = 0;
    uint8_t ar = 15, d1r = 0, dl = 0, d2r = 0, krs = 15, rr = 15;
    uint8_t am = 0;
};

inline void put_pcm_header(std::vector<uint8_t>& rom, int number, const pcm_header& h) {
    uint8_t* b = &rom[static_cast<size_t>(number) * 12];
    b[0] = static_cast<uint8_t>(((h.start >> 16) & 0x3f) | (h.is_12bit ? 0x40 : 0));
    b[1] = static_cast<uint8_t>(h.start >> 8);
    b[2] = static_cast<uint8_t>(h.start);
    b[3] = static_cast<uint8_t>(h.loop >> 8);
    b[4] = static_cast<uint8_t>(h.loop);
    const uint32_t e = (0x10000 - h.end) & 0xffff;
    b[5] = static_cast<uint8_t>(e >> 8);
    b[6] = static_cast<uint8_t>(e);
    b[7] = h.lfo_vib;
    b[8] = static_cast<uint8_t>(h.ar << 4 | h.d1r);
    b[9] = static_cast<uint8_t>(h.dl << 4 | h.d2r);
    b[10] = static_cast<uint8_t>(h.krs << 4 | h.rr);
    b[11] = h.am;
}

// Voice-select code of a voice (seven voices per group of eight codes).
inline uint8_t pcm_select_code(int voice) {
    return static_cast<uint8_t>(voice / 7 * 8 + voice % 7);
}

// One FM channel (channel 0) playing a sine of F-number `fnum` in `block` on operator 4
// alone; `pan` is register 0xb4 (0x80 left, 0x40 right).
inline std::vector<std::pair<uint8_t, uint8_t>> fm_tone(int fnum, int block, uint8_t pan) {
    std::vector<std::pair<uint8_t, uint8_t>> regs = {{0x22, 0}, {0x27, 0}, {0x28, 0}};
    for (uint8_t op = 0; op < 16; op += 4) {
        regs.push_back({uint8_t(0x30 + op), 0x01});                   // multiple 1
        regs.push_back({uint8_t(0x40 + op), op == 12 ? 0x00 : 0x7f}); // only operator 4 sounds
        regs.push_back({uint8_t(0x50 + op), 0x1f});                   // fastest attack
        regs.push_back({uint8_t(0x60 + op), 0x00});
        regs.push_back({uint8_t(0x70 + op), 0x00});
        regs.push_back({uint8_t(0x80 + op), 0x0f});
        regs.push_back({uint8_t(0x90 + op), 0x00});
    }
    regs.push_back({0xb0, 0x07});
    regs.push_back({0xb4, pan});
    regs.push_back({0xa4, uint8_t(block << 3 | fnum >> 8)});
    regs.push_back({0xa0, uint8_t(fnum)});
    regs.push_back({0x28, 0xf0});
    return regs;
}
