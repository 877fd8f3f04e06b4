// Paged memory-management unit of the 68030 and 68040 models: address translation through
// the tables in memory (root pointer, then up to three levels) and the PMMU instruction
// group of line 1111 (opcodes F000-F1FF, and F518, the 68040 PFLUSH), of which only PMOVE
// is carried out; the others report themselves on standard error and go on.
#include "core/sound/m68k/m68k_ea.h"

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

// ---------------------------------------------------------------- operands of PMOVE

// Effective-address kinds of the 6-bit field: D, A, (An), (An)+, -(An), (d16,An),
// (d8,An,Xn), (xxx).W, (xxx).L, (d16,PC), (d8,PC,Xn), #imm; -1 for the unused mode-7 forms.
int operand_kind(uint32_t ea) {
    uint32_t mode = (ea >> 3) & 7, reg = ea & 7;
    if (mode < 7) return (int)mode;
    return reg <= 4 ? (int)(7 + reg) : -1;
}

constexpr uint16_t kind_bit(int k) { return (uint16_t)(1u << k); }
// Kinds each operand routine accepts.
constexpr uint16_t memory_kinds = kind_bit(MD_AI) | kind_bit(MD_PI) | kind_bit(MD_PD) |
                                  kind_bit(MD_DI) | kind_bit(MD_IX) | kind_bit(MD_AL) |
                                  kind_bit(MD_PCDI);
constexpr uint16_t read_32_kinds =
    memory_kinds | kind_bit(MD_D) | kind_bit(MD_AW) | kind_bit(MD_IMM);
constexpr uint16_t read_64_kinds = memory_kinds | kind_bit(MD_IMM);
constexpr uint16_t write_32_kinds = memory_kinds | kind_bit(MD_D) | kind_bit(MD_A);
constexpr uint16_t write_64_kinds = memory_kinds;

inline bool accepts(uint16_t kinds, int kind) { return kind >= 0 && (kinds >> kind) & 1; }

// Address of a memory operand of `size` bytes (the register side effects included).
uint32_t operand_address(int kind, uint32_t reg, uint32_t size) {
    uint32_t& an = cpu.regs[8 + reg];
    switch (kind) {
        case MD_AI: return an;
        case MD_PI: return (an += size) - size;
        case MD_PD: return an -= size;
        case MD_DI: return m68k_ea_address_r<MD_DI, 4>(reg);
        case MD_IX: return m68k_ea_address_r<MD_IX, 4>(reg);
        case MD_AW: return m68k_ea_address_r<MD_AW, 4>(reg);
        case MD_AL: return m68k_ea_address_r<MD_AL, 4>(reg);
        default: return m68k_ea_address_r<MD_PCDI, 4>(reg);
    }
}

[[noreturn]] void unhandled_operand(const char* routine, uint32_t ea) {
    m68k_fatal("M68kFPU: %s: unhandled mode %d, reg %d at %08X\n", routine, (int)((ea >> 3) & 7),
               (int)(ea & 7), cpu.pc);
}

uint32_t read_ea_32(uint32_t ea) {
    int kind = operand_kind(ea);
    if (!accepts(read_32_kinds, kind)) unhandled_operand("READ_EA_32", ea);
    if (kind == MD_D) return cpu.regs[ea & 7];
    if (kind == MD_IMM) return m68k_read_imm_32();
    return m68k_read_32(operand_address(kind, ea & 7, 4));
}

uint64_t read_ea_64(uint32_t ea) {
    int kind = operand_kind(ea);
    if (!accepts(read_64_kinds, kind)) unhandled_operand("READ_EA_64", ea);
    if (kind == MD_IMM) {
        uint64_t high = m68k_read_imm_32();
        return high << 32 | m68k_read_imm_32();
    }
    uint32_t a = operand_address(kind, ea & 7, 8);
    uint64_t high = m68k_read_32(a);
    return high << 32 | m68k_read_32(a + 4);
}

void write_ea_32(uint32_t ea, uint32_t value) {
    int kind = operand_kind(ea);
    if (!accepts(write_32_kinds, kind)) unhandled_operand("WRITE_EA_32", ea);
    if (kind == MD_D || kind == MD_A)
        cpu.regs[ea & 15] = value;
    else
        m68k_write_32(operand_address(kind, ea & 7, 4), value);
}

void write_ea_64(uint32_t ea, uint64_t value) {
    int kind = operand_kind(ea);
    uint32_t high = (uint32_t)(value >> 32), low = (uint32_t)value;
    if (!accepts(write_64_kinds, kind)) {
        uint32_t mode = (ea >> 3) & 7;
        if (mode == 7)
            m68k_fatal("M68kFPU: WRITE_EA_64: unhandled mode %d, data %08X%08X at %08X\n",
                       (int)mode, high, low, cpu.pc);
        m68k_fatal("M68kFPU: WRITE_EA_64: unhandled mode %d, reg %d, data %08X%08X at %08X\n",
                   (int)mode, (int)(ea & 7), high, low, cpu.pc);
    }
    uint32_t a = operand_address(kind, ea & 7, 8);
    m68k_write_32(a, high);
    m68k_write_32(a + 4, low);
}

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
            write_ea_64(ea, *root);
        else
            write_ea_32(ea, cpu.pmmu_tc);
    } else if (root) {
        *root = read_ea_64(ea);
    } else {
        cpu.pmmu_tc = read_ea_32(ea);
        cpu.pmmu_enabled = cpu.pmmu_tc >> 31;
    }
}

void pmove_status(bool to_memory) {
    uint32_t ea = cpu.ir & 0x3f;
    if (to_memory)
        write_ea_32(ea, cpu.pmmu_mmusr);
    else
        cpu.pmmu_mmusr = (uint16_t)read_ea_32(ea);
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
