// Paged memory-management unit of the 68030 and 68040 models: address translation through
// the tables in memory (root pointer, then up to three levels) and the PMMU instruction
// group of line 1111 (opcodes F000-F1FF, and F518, the 68040 PFLUSH), of which only PMOVE
// is carried out; the others report themselves on standard error and go on.
#include "core/sound/m68k/m68k_ea.h"
#include "core/sound/m68k/m68k_fpu.h"

#include <cstdio>

namespace {

// ---------------------------------------------------------------- translation

struct descriptor {
    uint32_t type, address;
};

// Descriptor `index` of the table at `base` of 4-byte (type 2) or 8-byte (type 3) entries,
// read from the bus as it is, neither translated nor masked.
descriptor read_descriptor(uint32_t base, uint32_t index, uint32_t table_type) {
    if (table_type == 2) {
        uint32_t d = tavaudio_read32(base + 4 * index);
        return {d & 3, d};
    }
    uint32_t first = tavaudio_read32(base + 8 * index);
    return {first & 3, tavaudio_read32(base + 8 * index + 4)};
}

// `a` with its top `n` bits cleared (all of them from 32 on).
inline uint32_t clear_top(uint32_t a, uint32_t n) { return n >= 32 ? 0 : a << n >> n; }

} // namespace

uint32_t m68k_pmmu_translate(uint32_t a) {
    bool supervisor_root = (cpu.pmmu_tc & 0x02000000) && cpu.flag_s;
    uint64_t root = supervisor_root ? cpu.pmmu_srp : cpu.pmmu_crp;
    uint32_t table_type = (uint32_t)(root >> 32) & 3;
    if (table_type < 2) m68k_fatal("680x0 PMMU: Unhandled root mode\n");
    uint32_t table = (uint32_t)root & ~3u;
    const uint32_t tc = cpu.pmmu_tc;
    const uint32_t widths[3] = {(tc >> 12) & 15, (tc >> 8) & 15, (tc >> 4) & 15};
    uint32_t used = (tc >> 16) & 15; // the initial shift, then the bits of each level
    // Levels A, B and C; a table descriptor at level C ends the walk, so no table can make
    // it go on (a descriptor pointing back at its own table included).
    for (int level = 0; level < 3; ++level) {
        uint32_t index = (a << (used & 31)) >> ((32 - widths[level]) & 31);
        descriptor d = read_descriptor(table, index, table_type);
        used += widths[level];
        if (d.type == 1) return clear_top(a, used) + (d.address & ~0xffu);
        if (level == 0 && d.type == 0)
            m68k_fatal("680x0 PMMU: Unhandled Table A mode %d (addr_in %08x)\n", (int)d.type, a);
        if (level == 2 || d.type == 0)
            m68k_fatal("680x0 PMMU: Unhandled Table B mode %d (addr_in %08x PC %x)\n",
                       (int)(level == 2 ? table_type : d.type), a, cpu.pc);
        table = d.address & ~0xfu;
        table_type = d.type;
    }
    return a; // not reached: level C either translates or ends the program
}

namespace {

// ---------------------------------------------------------------- instructions

inline bool pmmu_model() {
    if ((cpu.cpu_type & M68K_CPU_020_PLUS) && cpu.has_pmmu) return true;
    m68k_exception_line_f();
    return false;
}

// PMOVE of TC (0), SRP (2) or CRP (3); `to_memory` moves the register to the operand.
void pmove(uint32_t w, bool to_memory) {
    uint32_t r = (w >> 10) & 7, ea = cpu.ir & 0x3f;
    uint64_t* root = r == 2 ? &cpu.pmmu_srp : r == 3 ? &cpu.pmmu_crp : nullptr;
    if (r != 0 && !root) {
        std::fprintf(stderr, "680x0: PMOVE %s unknown MMU register %x, PC %x\n",
                     to_memory ? "from" : "to", r, cpu.pc);
        return;
    }
    if (to_memory) {
        if (root)
            WRITE_EA_64((int)ea, *root);
        else
            WRITE_EA_32((int)ea, cpu.pmmu_tc);
    } else if (root) {
        *root = READ_EA_64((int)ea);
    } else {
        cpu.pmmu_tc = READ_EA_32((int)ea);
        cpu.pmmu_enabled = cpu.pmmu_tc >> 31;
    }
}

void pmove_status(bool to_memory) {
    uint32_t ea = cpu.ir & 0x3f;
    if (to_memory)
        WRITE_EA_32((int)ea, cpu.pmmu_mmusr);
    else
        cpu.pmmu_mmusr = (uint16_t)READ_EA_32((int)ea);
}

} // namespace

void m68k_pmmu_instruction() {
    if (!pmmu_model()) return;
    if ((cpu.ir & 0xff80) == 0xf080) {
        std::fprintf(stderr, "680x0: unhandled PBcc\n");
        return;
    }
    uint32_t w = m68k_read_imm_16();
    uint32_t kind = w >> 13;
    if ((w & 0xfde0) == 0x2000)
        std::fprintf(stderr, "680x0: unhandled PLOAD\n");
    else if ((w & 0xe200) == 0x2000)
        std::fprintf(stderr, "680x0: unhandled PFLUSH PC=%x\n", cpu.pc);
    else if (w == 0xa000)
        std::fprintf(stderr, "680x0: unhandled PFLUSHR\n");
    else if (w == 0x2800)
        std::fprintf(stderr, "680x0: unhandled PVALID1\n");
    else if ((w & 0xfff8) == 0x2c00)
        std::fprintf(stderr, "680x0: unhandled PVALID2\n");
    else if (kind == 4)
        std::fprintf(stderr, "680x0: unhandled PTEST\n");
    else if (kind == 0 || kind == 2)
        pmove(w, w & 0x200);
    else if (kind == 3)
        pmove_status(w & 0x200);
    else
        std::fprintf(stderr, "680x0: unknown PMOVE mode %x (modes %04x) (PC %x)\n", kind, w,
                     cpu.pc);
}

void m68k_pmmu_pflush_040() {
    if (pmmu_model()) std::fprintf(stderr, "68040: unhandled PFLUSH\n");
}
