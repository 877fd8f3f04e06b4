// Effective addresses of the 680x0 core, one compile-time mode per handler, and the
// helpers that turn per-mode cycle tables into opcode-handler records.
#pragma once

#include "core/sound/m68k/m68k_state.h"

#include <array>

// Addressing-mode kinds. The last two are the byte (A7)+ and -(A7) forms, whose handlers
// move A7 by 2.
enum : int {
    MD_D,
    MD_A,
    MD_AI,
    MD_PI,
    MD_PD,
    MD_DI,
    MD_IX,
    MD_AW,
    MD_AL,
    MD_PCDI,
    MD_PCIX,
    MD_IMM,
    MD_PI7,
    MD_PD7,
    MD_COUNT
};
// The 6-bit mode/register field of each kind (register 0 for the register-free kinds).
constexpr uint16_t m68k_mode_bits[MD_COUNT] = {0x00, 0x08, 0x10, 0x18, 0x20, 0x28, 0x30,
                                               0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x1f, 0x27};

uint32_t m68k_ea_indexed_full(uint32_t base, uint32_t ext, uint32_t xi);

// Indexed address: brief format (68000/68010) or the 68020 brief and full formats.
inline uint32_t m68k_ea_indexed(uint32_t base) {
    uint32_t ext = m68k_read_imm_16();
    uint32_t xi = cpu.regs[ext >> 12];
    if (!(ext & 0x800)) xi = m68k_sext16(xi);
    if (cpu.cpu_type & M68K_CPU_000_010) return base + m68k_sext8(ext) + xi;
    if (ext & 0x100) return m68k_ea_indexed_full(base, ext, xi);
    if (cpu.cpu_type & M68K_CPU_020_PLUS) xi <<= (ext >> 9) & 3;
    return base + m68k_sext8(ext) + xi;
}

// Step of (An)+ / -(An) for an access of SZ bytes through address register r.
template <int SZ>
inline uint32_t m68k_ea_step(uint32_t r) {
    if constexpr (SZ == 1)
        return r == 7 ? 2 : 1;
    else
        return SZ;
}

// Address of the operand of mode M and size SZ with address register r, with the register
// side effect of (An)+ and -(An).
template <int M, int SZ>
inline uint32_t m68k_ea_address_r(uint32_t r) {
    if constexpr (M == MD_AI) {
        return cpu.regs[8 + r];
    } else if constexpr (M == MD_PI) {
        uint32_t a = cpu.regs[8 + r];
        cpu.regs[8 + r] = a + m68k_ea_step<SZ>(r);
        return a;
    } else if constexpr (M == MD_PD) {
        return cpu.regs[8 + r] -= m68k_ea_step<SZ>(r);
    } else if constexpr (M == MD_PI7) {
        uint32_t a = cpu.regs[15];
        cpu.regs[15] = a + (SZ == 1 ? 2 : SZ);
        return a;
    } else if constexpr (M == MD_PD7) {
        return cpu.regs[15] -= (SZ == 1 ? 2 : SZ);
    } else if constexpr (M == MD_DI) {
        uint32_t base = cpu.regs[8 + r];
        return base + m68k_sext16(m68k_read_imm_16());
    } else if constexpr (M == MD_IX) {
        return m68k_ea_indexed(cpu.regs[8 + r]);
    } else if constexpr (M == MD_AW) {
        return m68k_sext16(m68k_read_imm_16());
    } else if constexpr (M == MD_AL) {
        return m68k_read_imm_32();
    } else if constexpr (M == MD_PCDI) {
        uint32_t base = cpu.pc;
        return base + m68k_sext16(m68k_read_imm_16());
    } else if constexpr (M == MD_PCIX) {
        return m68k_ea_indexed(cpu.pc);
    } else {
        return 0; // register and immediate kinds have no address
    }
}

// The same with the register field in ir bits 2-0.
template <int M, int SZ>
inline uint32_t m68k_ea_address() {
    return m68k_ea_address_r<M, SZ>(cpu.ir & 7);
}

// Immediate operand of size SZ from the instruction stream.
template <int SZ>
inline uint32_t m68k_read_imm() {
    if constexpr (SZ == 1)
        return m68k_read_imm_16() & 0xff;
    else if constexpr (SZ == 2)
        return m68k_read_imm_16();
    else
        return m68k_read_imm_32();
}

// Operand reader: value of the operand of mode M, size SZ (zero-extended).
template <int M, int SZ>
inline uint32_t m68k_read_ea() {
    if constexpr (M == MD_D)
        return m68k_dy() & m68k_size_mask(SZ);
    else if constexpr (M == MD_A)
        return m68k_ay() & m68k_size_mask(SZ);
    else if constexpr (M == MD_IMM)
        return m68k_read_imm<SZ>();
    else
        return m68k_read<SZ>(m68k_ea_address<M, SZ>());
}

// Operand writer for the data-alterable kinds (a data register keeps its upper bits).
template <int M, int SZ>
inline void m68k_write_ea(uint32_t v) {
    if constexpr (M == MD_D)
        m68k_set_low<SZ>(m68k_dy(), v);
    else if constexpr (M == MD_A)
        m68k_ay() = v;
    else
        m68k_write<SZ>(m68k_ea_address<M, SZ>(), v);
}

// Read-modify-write of one operand: the address is computed once.
template <int M, int SZ, typename F>
inline void m68k_modify_ea(F op) {
    if constexpr (M == MD_D) {
        m68k_set_low<SZ>(m68k_dy(), op(m68k_dy() & m68k_size_mask(SZ)));
    } else {
        uint32_t a = m68k_ea_address<M, SZ>();
        uint32_t r = op(m68k_read<SZ>(a));
        m68k_write<SZ>(a, r);
    }
}

// ---------------------------------------------------------------- records

using m68k_records = std::vector<m68k_handler_record>;
constexpr uint8_t NA = 0xff; // no record for this form
struct m68k_cyc {
    uint8_t c000, c010, c020;
};
// Columns 68000, 68010, 68020 (the 68030 and 68040 columns equal the 68020 one).
#define CY(a, b, c)                                                                                \
    m68k_cyc { a, b, c }
// The 68010 column equals the 68000 one.
#define CS(a, c)                                                                                   \
    m68k_cyc { a, a, c }
#define CNA                                                                                        \
    m68k_cyc { NA, NA, NA }

inline void m68k_emit(m68k_records& out, m68k_handler h, uint32_t mask, uint32_t match,
                      m68k_cyc c) {
    out.push_back({h, mask, match, {c.c000, c.c010, c.c020, c.c020, c.c020}});
}
inline void m68k_emit5(m68k_records& out, m68k_handler h, uint32_t mask, uint32_t match,
                       uint8_t c000, uint8_t c010, uint8_t c020, uint8_t c030, uint8_t c040) {
    out.push_back({h, mask, match, {c000, c010, c020, c030, c040}});
}

// One handler per mode kind, instantiated from a template<int SZ, int M> handler.
#define M68K_MODES(f, SZ)                                                                          \
    std::array<m68k_handler, MD_COUNT>{                                                            \
        f<SZ, MD_D>,    f<SZ, MD_A>,   f<SZ, MD_AI>,  f<SZ, MD_PI>, f<SZ, MD_PD>,                  \
        f<SZ, MD_DI>,   f<SZ, MD_IX>,  f<SZ, MD_AW>,  f<SZ, MD_AL>, f<SZ, MD_PCDI>,                \
        f<SZ, MD_PCIX>, f<SZ, MD_IMM>, f<SZ, MD_PI7>, f<SZ, MD_PD7>}                               \
        .data()

// Emits one record per present mode of a 12-entry cycle row (D .. #imm). `mask` is the
// mask of the register-free kinds (0xfff8 or 0xf1f8); mode-7 kinds fix bits 2-0 too.
// With `a7_forms` the (A7)+ and -(A7) records follow with the costs of (An)+ and -(An).
void m68k_emit_modes(m68k_records& out, const m68k_handler* handlers, uint32_t mask, uint32_t match,
                     const m68k_cyc* cycles, bool a7_forms);
