// Program flow: Bcc, BRA, BSR, DBcc, Scc, JMP, JSR, RTS.
#include "core/sound/m68k/m68k_ea.h"

#include <utility>

namespace {

// A branch or jump to itself ends the run slice: the rest of the budget is used up in one
// step (the run loop then subtracts the instruction's own cost).
inline void self_loop_rule() {
    // cycle_table[ir] is this opcode's own cost; for example, 105 remaining with a cost of 10
    // leaves 5.
    if (cpu.pc == cpu.prev_pc) m68k_cycles_remaining %= (int)cpu.cycle_table[cpu.ir];
}

// A taken branch with a 16-bit displacement relative to the displacement word.
inline void m68k_branch_word() {
    // pc is captured before the read advances it, so the displacement counts from the extension
    // word.
    uint32_t base = cpu.pc;
    cpu.pc = base + m68k_sext16(m68k_read_imm_16());
}

// On earlier models the long forms fall back to the 8-bit handlers, where the 0xff byte reads as a
// displacement of -1.
inline bool long_branches() { return cpu.cpu_type & M68K_CPU_020_PLUS; }

template <int CC>
void op_bcc_8() {
    // pc is already past the opcode; the displacement is the low byte of ir, sign-extended.
    if (m68k_condition(CC))
        cpu.pc += m68k_sext8(cpu.ir);
    else
        m68k_cycles_remaining -= cpu.bcc_b_untaken_cycles;
}
template <int CC>
void op_bcc_16() {
    if (m68k_condition(CC)) {
        m68k_branch_word();
    } else {
        // Skips the displacement word that was not used.
        cpu.pc += 2;
        m68k_cycles_remaining -= cpu.bcc_w_untaken_cycles;
    }
}
template <int CC>
void op_bcc_32() {
    if (!long_branches()) return op_bcc_8<CC>();
    if (m68k_condition(CC)) {
        uint32_t base = cpu.pc;
        // The offset is relative to the first extension word, as in the word form.
        cpu.pc = base + m68k_read_imm_32();
    } else {
        cpu.pc += 4;
    }
}

void op_bra_8() {
    cpu.pc += m68k_sext8(cpu.ir);
    self_loop_rule();
}
void op_bra_16() {
    m68k_branch_word();
    self_loop_rule();
}
void op_bra_32() {
    if (!long_branches()) return op_bra_8();
    uint32_t base = cpu.pc;
    cpu.pc = base + m68k_read_imm_32();
    self_loop_rule();
}

void op_bsr_8() {
    // The return address pushed is the word after the opcode.
    m68k_push_32(cpu.pc);
    cpu.pc += m68k_sext8(cpu.ir);
}
void op_bsr_16() {
    uint32_t base = cpu.pc;
    // The displacement is read before the push, so the pushed return address lies past it.
    uint32_t d = m68k_sext16(m68k_read_imm_16());
    m68k_push_32(cpu.pc);
    cpu.pc = base + d;
}
void op_bsr_32() {
    if (!long_branches()) return op_bsr_8();
    uint32_t base = cpu.pc;
    uint32_t d = m68k_read_imm_32();
    m68k_push_32(cpu.pc);
    cpu.pc = base + d;
}

// The counting part of DBcc.
inline void m68k_dbcc_step() {
    uint32_t& d = m68k_dy();
    // Only the low word counts down: 0x00010000 gives lo 0xffff, Dn becomes 0x0001ffff and the
    // loop ends.
    uint32_t lo = (d - 1) & 0xffff;
    d = (d & 0xffff0000) | lo;
    if (lo != 0xffff) {
        m68k_branch_word();
        m68k_cycles_remaining -= cpu.dbcc_loop_cycles;
    } else {
        cpu.pc += 2;
        m68k_cycles_remaining -= cpu.dbcc_expired_cycles;
    }
}

template <int CC>
void op_dbcc() {
    // A true condition ends the loop at once, without counting.
    if (m68k_condition(CC))
        cpu.pc += 2;
    else
        m68k_dbcc_step();
}

inline void m68k_scc_true_reg() {
    m68k_dy() |= 0xff;
    m68k_cycles_remaining -= cpu.scc_true_cycles;
}

template <int CC, int M>
void op_scc() {
    if constexpr (M == MD_D) {
        // True and false are fixed per template; only a condition tested at run time charges
        // scc_true_cycles.
        if constexpr (CC == 0)
            m68k_dy() |= 0xff;
        else if constexpr (CC == 1)
            m68k_dy() &= ~0xffu;
        else if (m68k_condition(CC))
            m68k_scc_true_reg();
        else
            m68k_dy() &= ~0xffu;
    } else {
        // Memory forms write 0xff or 0 without reading first.
        m68k_write_8(m68k_ea_address<M, 1>(), m68k_condition(CC) ? 0xff : 0);
    }
}

template <int SZ, int M>
void op_jmp() {
    // The target is the computed address itself, not a value read from it.
    cpu.pc = m68k_ea_address<M, 4>();
    self_loop_rule();
}
template <int SZ, int M>
void op_jsr() {
    // Computing the target first uses up the mode's extension words, so the pushed return address
    // follows them.
    uint32_t target = m68k_ea_address<M, 4>();
    m68k_push_32(cpu.pc);
    cpu.pc = target;
}
void op_rts() { cpu.pc = m68k_pull_32(); }

const m68k_cyc st_cyc[12] = {CY(6, 4, 4), CNA,        CS(12, 10), CS(12, 10),
                             CS(14, 11),  CS(16, 11), CS(18, 13), CS(16, 10),
                             CS(20, 10),  CNA,        CNA,        CNA};
const m68k_cyc scc_cyc[12] = {CS(4, 4),   CNA,        CS(12, 10), CS(12, 10),
                              CS(14, 11), CS(16, 11), CS(18, 13), CS(16, 10),
                              CS(20, 10), CNA,        CNA,        CNA};
const m68k_cyc jmp_cyc[12] = {CNA,       CNA,       CS(8, 4),  CNA,       CNA,       CS(10, 5),
                              CS(14, 7), CS(10, 4), CS(12, 4), CS(10, 5), CS(14, 7), CNA};
const m68k_cyc jsr_cyc[12] = {CNA,       CNA,       CS(16, 4), CNA,       CNA,       CS(18, 5),
                              CS(22, 7), CS(18, 4), CS(20, 4), CS(18, 5), CS(22, 7), CNA};

template <int CC>
void emit_condition(m68k_records& out) {
    uint32_t c = (uint32_t)CC << 8;
    // Conditions 0 and 1 are BRA and BSR, which are emitted separately.
    if (CC >= 2) {
        m68k_emit(out, op_bcc_8<CC>, 0xff00, 0x6000 | c, CS(10, 6));
        // The 0xff00 record matches every displacement byte; this record and the next single out
        // 0x00 (word form) and 0xff (long form).
        m68k_emit(out, op_bcc_16<CC>, 0xffff, 0x6000 | c, CS(10, 6));
        m68k_emit(out, op_bcc_32<CC>, 0xffff, 0x60ff | c, CS(10, 6));
    }
    m68k_emit(out, op_dbcc<CC>, 0xfff8, 0x50c8 | c, CS(12, 6));
    // One handler per mode kind, MD_COUNT in all, including the two A7 variants.
    const m68k_handler scc[MD_COUNT] = {
        op_scc<CC, MD_D>,   op_scc<CC, MD_A>,    op_scc<CC, MD_AI>,   op_scc<CC, MD_PI>,
        op_scc<CC, MD_PD>,  op_scc<CC, MD_DI>,   op_scc<CC, MD_IX>,   op_scc<CC, MD_AW>,
        op_scc<CC, MD_AL>,  op_scc<CC, MD_PCDI>, op_scc<CC, MD_PCIX>, op_scc<CC, MD_IMM>,
        op_scc<CC, MD_PI7>, op_scc<CC, MD_PD7>};
    // ST has its own cycle row.
    m68k_emit_modes(out, scc, 0xfff8, 0x50c0 | c, CC == 0 ? st_cyc : scc_cyc, true);
}

template <int... CCS>
void emit_conditions(m68k_records& out, std::integer_sequence<int, CCS...>) {
    (emit_condition<CCS>(out), ...);
}

} // namespace

void m68k_records_flow(m68k_records& out) {
    m68k_emit(out, op_bra_8, 0xff00, 0x6000, CS(10, 10));
    m68k_emit(out, op_bra_16, 0xffff, 0x6000, CS(10, 10));
    m68k_emit(out, op_bra_32, 0xffff, 0x60ff, CS(10, 10));
    m68k_emit(out, op_bsr_8, 0xff00, 0x6100, CS(18, 7));
    m68k_emit(out, op_bsr_16, 0xffff, 0x6100, CS(18, 7));
    m68k_emit(out, op_bsr_32, 0xffff, 0x61ff, CS(18, 7));
    // Runs emit_condition once for each condition from 0 to 15.
    emit_conditions(out, std::make_integer_sequence<int, 16>{});
    m68k_emit_modes(out, M68K_MODES(op_jmp, 4), 0xfff8, 0x4ec0, jmp_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_jsr, 4), 0xfff8, 0x4e80, jsr_cyc, false);
    m68k_emit(out, op_rts, 0xffff, 0x4e75, CS(16, 10));
}
