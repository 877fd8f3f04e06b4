// Full-format indexed addressing of the 68020 and later models.
#include "core/sound/m68k/m68k_ea.h"

namespace {

// Extra cycles of a full-format extension word, by (ext AND 0x3f).
constexpr uint8_t full_cost[64] = {
    0, 0,  0,  0,  0, 0,  0,  0,  0, 0,  0,  0,  0, 0,  0,  0, //
    0, 5,  7,  7,  0, 5,  7,  7,  0, 5,  7,  7,  0, 5,  7,  7, //
    2, 7,  9,  9,  0, 7,  9,  9,  0, 7,  9,  9,  0, 7,  9,  9, //
    6, 11, 13, 13, 0, 11, 13, 13, 0, 11, 13, 13, 0, 11, 13, 13,
};

// Size field 2 reads a sign-extended word and 3 reads a long; 0 and 1 read nothing and give zero.
uint32_t displacement(uint32_t size_field) {
    if (size_field == 2) return m68k_sext16(m68k_read_imm_16());
    if (size_field == 3) return m68k_read_imm_32();
    return 0;
}

} // namespace

uint32_t m68k_ea_indexed_full(uint32_t base, uint32_t ext, uint32_t xi) {
    // The cost is charged up front, indexed by the low six bits.
    m68k_cycles_remaining -= full_cost[ext & 0x3f];
    if (ext & 0x80) base = 0;
    if (ext & 0x40)
        xi = 0;
    else
        xi <<= (ext >> 9) & 3;
    uint32_t bd = displacement((ext >> 4) & 3);
    // With bits 2-0 clear there is no memory indirection, so the address is the plain sum.
    if ((ext & 7) == 0) return base + xi + bd;
    uint32_t od = displacement(ext & 3);
    // With bit 2 set, the index is added after the long is read from base plus bd.
    if (ext & 4) return m68k_read_32(base + bd) + xi + od;
    return m68k_read_32(base + xi + bd) + od;
}
