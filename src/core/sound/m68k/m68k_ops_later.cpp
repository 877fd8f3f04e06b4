// Opcode records of the later models' instruction groups: bit fields, compare-and-swap,
// MOVE16, the floating-point and memory-management units and the other coprocessor
// opcodes of line 1111. Their operations are not carried out yet: a bit-field or
// compare-and-swap opcode takes the illegal-instruction exception, every line-1111 opcode
// the line-1111 exception, as on a 68000. The coprocessor opcodes that do nothing on the
// 68020 and later do nothing there.
#include "core/sound/m68k/m68k_ea.h"

namespace {

void op_not_carried_out() { m68k_exception_illegal(); }
void op_line_f_group() { m68k_exception_line_f(); }

inline bool coprocessor_model() {
    if (cpu.cpu_type & M68K_CPU_020_PLUS) return true;
    m68k_exception_line_f();
    return false;
}
void op_coprocessor_nothing() { coprocessor_model(); }
void op_coprocessor_trapcc() {
    if (coprocessor_model()) cpu.pc += 4;
}

struct bitfield_row {
    uint16_t match;
    uint8_t d, ai, di, ix, aw, al, pcdi, pcix;
};
constexpr bitfield_row bitfields[8] = {
    {0xe8c0, 6, 17, 18, 20, 17, 17, 18, 20},  // BFTST
    {0xe9c0, 8, 19, 20, 22, 19, 19, 20, 22},  // BFEXTU
    {0xeac0, 12, 24, 25, 27, 24, 24, NA, NA}, // BFCHG
    {0xebc0, 8, 19, 20, 22, 19, 19, 20, 22},  // BFEXTS
    {0xecc0, 12, 24, 25, 27, 24, 24, NA, NA}, // BFCLR
    {0xedc0, 18, 32, 33, 35, 32, 32, 33, 35}, // BFFFO
    {0xeec0, 12, 24, 25, 27, 24, 24, NA, NA}, // BFSET
    {0xefc0, 10, 21, 22, 24, 21, 21, NA, NA}, // BFINS
};

m68k_cyc later(uint8_t c) { return c == NA ? CNA : CS(0, c); }

const m68k_cyc cas_cyc[12] = {CNA,       CNA,       CS(0, 16), CS(0, 16), CS(0, 17), CS(0, 17),
                              CS(0, 19), CS(0, 16), CS(0, 16), CNA,       CNA,       CNA};

} // namespace

void m68k_records_later(m68k_records& out) {
    m68k_handler illegal_forms[MD_COUNT];
    for (auto& h : illegal_forms) h = op_not_carried_out;
    for (const auto& b : bitfields) {
        m68k_cyc rows[12] = {later(b.d),  CNA,           later(b.ai),   CNA,
                             CNA,         later(b.di),   later(b.ix),   later(b.aw),
                             later(b.al), later(b.pcdi), later(b.pcix), CNA};
        m68k_emit_modes(out, illegal_forms, 0xfff8, b.match, rows, false);
    }
    m68k_emit_modes(out, illegal_forms, 0xfff8, 0x0ac0, cas_cyc, true);
    m68k_emit_modes(out, illegal_forms, 0xfff8, 0x0cc0, cas_cyc, false);
    m68k_emit_modes(out, illegal_forms, 0xfff8, 0x0ec0, cas_cyc, false);
    m68k_emit(out, op_not_carried_out, 0xffff, 0x0cfc, CS(0, 12)); // CAS2.W
    m68k_emit(out, op_not_carried_out, 0xffff, 0x0efc, CS(0, 12)); // CAS2.L

    // Coprocessor groups of line 1111 (coprocessor ID in bits 11-9): general instruction,
    // set / decrement-and-branch / trap on condition, branch on condition; then the PMMU
    // group, which replaces coprocessor 0's share of them.
    m68k_emit5(out, op_coprocessor_nothing, 0xf1c0, 0xf000, 0, 0, 4, 4, 0);
    m68k_emit5(out, op_coprocessor_nothing, 0xf1c0, 0xf040, 0, 0, 4, 4, 0);
    m68k_emit5(out, op_coprocessor_nothing, 0xf180, 0xf080, 0, 0, 4, 4, 0);
    m68k_emit5(out, op_line_f_group, 0xfe00, 0xf000, 0, 0, 8, 8, 8);
    // floating-point unit: general group and FSAVE / FRESTORE
    m68k_emit5(out, op_line_f_group, 0xff00, 0xf200, 0, 0, 0, 0, 0);
    m68k_emit5(out, op_line_f_group, 0xff00, 0xf300, 0, 0, 0, 0, 0);
    // decrement and branch / trap on condition of every coprocessor
    m68k_emit5(out, op_coprocessor_nothing, 0xf1f8, 0xf048, 0, 0, 4, 4, 0);
    m68k_emit5(out, op_coprocessor_trapcc, 0xf1f8, 0xf078, 0, 0, 4, 4, 0);
    // MOVE16 (Ax)+,(Ay)+ and the 68040 PFLUSH
    m68k_emit5(out, op_line_f_group, 0xfff8, 0xf620, 0, 0, 0, 0, 4);
    m68k_emit5(out, op_line_f_group, 0xffff, 0xf518, 0, 0, 0, 0, 4);
}
