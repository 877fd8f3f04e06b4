// Integer add, subtract, negate, compare and test.
#include "core/sound/m68k/m68k_cycles.h"

namespace {

template <int OP>
inline uint32_t calc(uint32_t s, uint32_t d) {
    // The 32-bit result wraps; the flag helpers receive it before any masking.
    return OP == M68K_ADD ? d + s : d - s;
}
// X is kept at bit 8 of flag_x, so this yields 0 or 1.
inline uint32_t x_in() { return (cpu.flag_x >> 8) & 1; }

// ADD / SUB <ea>,Dn
template <int OP, int SZ, int M>
void op_arith_er() {
    // The source comes first, so its extension words are fetched before Dn is touched.
    uint32_t s = m68k_read_ea<M, SZ>();
    uint32_t& dx = m68k_dx();
    uint32_t d = dx & m68k_size_mask(SZ);
    // m68k_flags_arith sets the flags and returns the value stored; only the low SZ bytes of Dn
    // change.
    m68k_set_low<SZ>(dx, m68k_flags_arith<OP, SZ>(s, d, calc<OP>(s, d)));
}
template <int SZ, int M>
void op_add_er() {
    op_arith_er<M68K_ADD, SZ, M>();
}
template <int SZ, int M>
void op_sub_er() {
    op_arith_er<M68K_SUB, SZ, M>();
}

// ADD / SUB Dn,<ea>
template <int OP, int SZ, int M>
void op_arith_re() {
    // Dn is masked to the operand size before the read-modify-write of the destination.
    uint32_t s = m68k_dx() & m68k_size_mask(SZ);
    m68k_modify_ea<M, SZ>(
        [s](uint32_t d) { return m68k_flags_arith<OP, SZ>(s, d, calc<OP>(s, d)); });
}
template <int SZ, int M>
void op_add_re() {
    op_arith_re<M68K_ADD, SZ, M>();
}
template <int SZ, int M>
void op_sub_re() {
    op_arith_re<M68K_SUB, SZ, M>();
}

// ADDA / SUBA: the destination register is read after the source was evaluated.
template <int SZ, int M>
void op_adda() {
    // A word source is sign-extended and the whole An changes with no flags, e.g. 0xFFFF subtracts
    // as -1.
    uint32_t s = m68k_sext<SZ>(m68k_read_ea<M, SZ>());
    m68k_ax() += s;
}
template <int SZ, int M>
void op_suba() {
    uint32_t s = m68k_sext<SZ>(m68k_read_ea<M, SZ>());
    m68k_ax() -= s;
}

// ADDI / SUBI: the immediate comes before the destination's extension words.
template <int OP, int SZ, int M>
void op_arith_imm() {
    uint32_t s = m68k_read_imm<SZ>();
    // s is captured by value, so the lambda sees the immediate already fetched.
    m68k_modify_ea<M, SZ>(
        [s](uint32_t d) { return m68k_flags_arith<OP, SZ>(s, d, calc<OP>(s, d)); });
}
template <int SZ, int M>
void op_addi() {
    op_arith_imm<M68K_ADD, SZ, M>();
}
template <int SZ, int M>
void op_subi() {
    op_arith_imm<M68K_SUB, SZ, M>();
}

// ADDQ / SUBQ: data 1..8; to an address register the whole register, no flags.
template <int OP, int SZ, int M>
void op_arith_quick() {
    // The 3-bit field maps 0 to 8 and 1-7 to themselves, e.g. field 0 gives ((0 - 1) & 7) + 1 = 8.
    uint32_t s = (((cpu.ir >> 9) - 1) & 7) + 1;
    if constexpr (M == MD_A) {
        // SZ is ignored here, so ADDQ.W #n,An changes all 32 bits.
        m68k_ay() = calc<OP>(s, m68k_ay());
    } else {
        m68k_modify_ea<M, SZ>(
            [s](uint32_t d) { return m68k_flags_arith<OP, SZ>(s, d, calc<OP>(s, d)); });
    }
}
template <int SZ, int M>
void op_addq() {
    op_arith_quick<M68K_ADD, SZ, M>();
}
template <int SZ, int M>
void op_subq() {
    op_arith_quick<M68K_SUB, SZ, M>();
}

// ADDX / SUBX
template <int OP, int SZ>
void op_arithx_rr() {
    uint32_t s = m68k_dy() & m68k_size_mask(SZ);
    uint32_t& dx = m68k_dx();
    uint32_t d = dx & m68k_size_mask(SZ);
    // The extended forms also add or subtract the incoming X.
    uint32_t r = OP == M68K_ADD ? d + s + x_in() : d - s - x_in();
    m68k_set_low<SZ>(dx, m68k_flags_arith<OP, SZ, true, true>(s, d, r));
}
template <int OP, int SZ>
void op_arithx_mm() {
    // The source -(Ay) is decremented before the destination address is formed, so with one
    // register, e.g. ADDX.B -(A0),-(A0) and A0 = 0x100, the source is at 0xFF and the destination
    // at 0xFE.
    uint32_t s = m68k_read<SZ>(m68k_ea_address_r<MD_PD, SZ>(cpu.ir & 7));
    uint32_t a = m68k_ea_address_r<MD_PD, SZ>((cpu.ir >> 9) & 7);
    uint32_t d = m68k_read<SZ>(a);
    uint32_t r = OP == M68K_ADD ? d + s + x_in() : d - s - x_in();
    m68k_write<SZ>(a, m68k_flags_arith<OP, SZ, true, true>(s, d, r));
}

// NEG / NEGX
template <int SZ, int M>
void op_neg() {
    // NEG is 0 - d, passed to the flags helper with a zero source.
    m68k_modify_ea<M, SZ>([](uint32_t d) { return m68k_flags_arith<M68K_NEG, SZ>(0, d, 0 - d); });
}
template <int SZ, int M>
void op_negx() {
    m68k_modify_ea<M, SZ>([](uint32_t d) {
        // NEGX also subtracts the incoming X.
        return m68k_flags_arith<M68K_NEG, SZ, true, true>(0, d, 0 - d - x_in());
    });
}

template <int SZ, int M>
void op_cmp() {
    uint32_t s = m68k_read_ea<M, SZ>();
    // Only flags change; Dn is masked to the operand size and compared against the source.
    m68k_flags_compare<SZ>(s, m68k_dx() & m68k_size_mask(SZ));
}
template <int SZ, int M>
void op_cmpa() {
    uint32_t s = m68k_sext<SZ>(m68k_read_ea<M, SZ>());
    // The source is sign-extended and compared against all 32 bits of An, e.g. CMPA.W #$FFFF tests
    // An against 0xFFFFFFFF.
    m68k_flags_compare<4>(s, m68k_ax());
}
template <int SZ, int M>
void op_cmpi() {
    // PC-relative destinations are taken only on 68020 and later models; otherwise the handler
    // returns without fetching anything.
    if ((M == MD_PCDI || M == MD_PCIX) && !m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t s = m68k_read_imm<SZ>();
    m68k_flags_compare<SZ>(s, m68k_read_ea<M, SZ>());
}
template <int SZ>
void op_cmpm() {
    // (Ay)+ is read before (Ax)+, so CMPM (A0)+,(A0)+ compares two successive items.
    uint32_t s = m68k_read<SZ>(m68k_ea_address_r<MD_PI, SZ>(cpu.ir & 7));
    uint32_t d = m68k_read<SZ>(m68k_ea_address_r<MD_PI, SZ>((cpu.ir >> 9) & 7));
    m68k_flags_compare<SZ>(s, d);
}

template <int SZ, int M>
void op_tst() {
    // Address register, PC-relative and immediate operands are taken only on 68020 and later
    // models.
    if ((M == MD_A || M == MD_PCDI || M == MD_PCIX || M == MD_IMM) &&
        !m68k_model_check(M68K_CPU_020_PLUS))
        return;
    m68k_flags_logic<SZ>(m68k_read_ea<M, SZ>());
}

// ---------------------------------------------------------------- cycle rows
// Kinds: D, A, (An), (An)+, -(An), (d16,An), (d8,An,Xn), (xxx).W, (xxx).L, (d16,PC),
// (d8,PC,Xn), #imm.

const m68k_cyc adda_w[12] = {CS(8, 2),  CS(8, 2),  CS(12, 6), CS(12, 6), CS(14, 7), CS(16, 7),
                             CS(18, 9), CS(16, 6), CS(20, 6), CS(16, 7), CS(18, 9), CY(14, 12, 4)};
// Each row has one entry per kind, in the order listed above.
const m68k_cyc adda_l[12] = {CS(6, 2),  CS(6, 2),  CS(14, 6), CS(14, 6), CS(16, 7), CS(18, 7),
                             CS(20, 9), CS(18, 6), CS(22, 6), CS(18, 7), CS(20, 9), CY(16, 14, 6)};
const m68k_cyc cmpa_w[12] = {CS(6, 4),   CS(6, 4),  CS(10, 8), CS(10, 8), CS(12, 9),  CS(14, 9),
                             CS(16, 11), CS(14, 8), CS(18, 8), CS(14, 9), CS(16, 11), CS(10, 6)};
const m68k_cyc cmpa_l[12] = {CS(6, 4),   CS(6, 4),  CS(14, 8), CS(14, 8), CS(16, 9),  CS(18, 9),
                             CS(20, 11), CS(18, 8), CS(22, 8), CS(18, 9), CS(20, 11), CS(14, 8)};
// Byte rows have CNA for the address-register kind, since no byte operation on An exists.
const m68k_cyc cmp_b[12] = {CS(4, 2),  CNA,       CS(8, 6),  CS(8, 6),  CS(10, 7), CS(12, 7),
                            CS(14, 9), CS(12, 6), CS(16, 6), CS(12, 7), CS(14, 9), CS(8, 4)};
const m68k_cyc cmp_w[12] = {CS(4, 2),  CS(4, 2),  CS(8, 6),  CS(8, 6),  CS(10, 7), CS(12, 7),
                            CS(14, 9), CS(12, 6), CS(16, 6), CS(12, 7), CS(14, 9), CS(8, 4)};
const m68k_cyc cmp_l[12] = {CS(6, 2),  CS(6, 2),  CS(14, 6), CS(14, 6), CS(16, 7), CS(18, 7),
                            CS(20, 9), CS(18, 6), CS(22, 6), CS(18, 7), CS(20, 9), CS(14, 6)};
const m68k_cyc tst_b[12] = {CS(4, 2),  CNA,       CS(8, 6),  CS(8, 6), CS(10, 7), CS(12, 7),
                            CS(14, 9), CS(12, 6), CS(16, 6), CS(0, 7), CS(0, 9),  CS(0, 6)};
const m68k_cyc tst_w[12] = {CS(4, 2),  CS(0, 2),  CS(8, 6),  CS(8, 6), CS(10, 7), CS(12, 7),
                            CS(14, 9), CS(12, 6), CS(16, 6), CS(0, 7), CS(0, 9),  CS(0, 6)};
const m68k_cyc tst_l[12] = {CS(4, 2),  CS(0, 2),  CS(12, 6), CS(12, 6), CS(14, 7), CS(16, 7),
                            CS(18, 9), CS(16, 6), CS(20, 6), CS(0, 7),  CS(0, 9),  CS(0, 6)};
// CMPI has no immediate destination, so the last entry is CNA.
const m68k_cyc cmpi_bw[12] = {CS(8, 2),  CNA,       CS(12, 6), CS(12, 6), CS(14, 7), CS(16, 7),
                              CS(18, 9), CS(16, 6), CS(20, 6), CS(0, 7),  CS(0, 9),  CNA};
const m68k_cyc cmpi_l[12] = {CY(14, 12, 2), CNA,       CS(20, 6), CS(20, 6), CS(22, 7), CS(24, 7),
                             CS(26, 9),     CS(24, 6), CS(28, 6), CS(0, 7),  CS(0, 9),  CNA};
// The quick rows have no PC-relative or immediate destination.
const m68k_cyc quick_b[12] = {CS(4, 2),   CNA,       CS(12, 8), CS(12, 8), CS(14, 9), CS(16, 9),
                              CS(18, 11), CS(16, 8), CS(20, 8), CNA,       CNA,       CNA};
const m68k_cyc addq_w[12] = {CS(4, 2),   CS(4, 2),  CS(12, 8), CS(12, 8), CS(14, 9), CS(16, 9),
                             CS(18, 11), CS(16, 8), CS(20, 8), CNA,       CNA,       CNA};
// Differs from addq_w only in the address-register entry.
const m68k_cyc subq_w[12] = {CS(4, 2),   CY(8, 4, 2), CS(12, 8), CS(12, 8), CS(14, 9), CS(16, 9),
                             CS(18, 11), CS(16, 8),   CS(20, 8), CNA,       CNA,       CNA};
const m68k_cyc quick_l[12] = {CS(8, 2),   CS(8, 2),  CS(20, 8), CS(20, 8), CS(22, 9), CS(24, 9),
                              CS(26, 11), CS(24, 8), CS(28, 8), CNA,       CNA,       CNA};

// ADDX / SUBX / CMPM: the general record and the three A7 records of the byte size.
void emit_pair(m68k_records& out, m68k_handler h, uint32_t match, m68k_cyc c, bool byte) {
    // The 0xf1f8 mask leaves both register fields, bits 11-9 and 2-0, free.
    m68k_emit(out, h, 0xf1f8, match, c);
    if (!byte) return;
    // Records for Ay = 7, then Ax = 7, then both registers 7.
    m68k_emit(out, h, 0xf1ff, match | 7, c);
    m68k_emit(out, h, 0xfff8, match | 0x0e00, c);
    m68k_emit(out, h, 0xffff, match | 0x0e07, c);
}

} // namespace

void m68k_records_arith(m68k_records& out) {
    // The final argument is true exactly for the byte sizes.
    m68k_emit_modes(out, M68K_MODES(op_add_er, 1), 0xf1f8, 0xd000, m68k_cyc_to_dn_b, true);
    m68k_emit_modes(out, M68K_MODES(op_add_er, 2), 0xf1f8, 0xd040, m68k_cyc_to_dn_w, false);
    m68k_emit_modes(out, M68K_MODES(op_add_er, 4), 0xf1f8, 0xd080, m68k_cyc_to_dn_l, false);
    m68k_emit_modes(out, M68K_MODES(op_add_re, 1), 0xf1f8, 0xd100, m68k_cyc_to_ea_bw, true);
    m68k_emit_modes(out, M68K_MODES(op_add_re, 2), 0xf1f8, 0xd140, m68k_cyc_to_ea_bw, false);
    m68k_emit_modes(out, M68K_MODES(op_add_re, 4), 0xf1f8, 0xd180, m68k_cyc_to_ea_l, false);
    m68k_emit_modes(out, M68K_MODES(op_sub_er, 1), 0xf1f8, 0x9000, m68k_cyc_to_dn_b, true);
    m68k_emit_modes(out, M68K_MODES(op_sub_er, 2), 0xf1f8, 0x9040, m68k_cyc_to_dn_w, false);
    m68k_emit_modes(out, M68K_MODES(op_sub_er, 4), 0xf1f8, 0x9080, m68k_cyc_to_dn_l, false);
    m68k_emit_modes(out, M68K_MODES(op_sub_re, 1), 0xf1f8, 0x9100, m68k_cyc_to_ea_bw, true);
    m68k_emit_modes(out, M68K_MODES(op_sub_re, 2), 0xf1f8, 0x9140, m68k_cyc_to_ea_bw, false);
    m68k_emit_modes(out, M68K_MODES(op_sub_re, 4), 0xf1f8, 0x9180, m68k_cyc_to_ea_l, false);

    // SUBA shares ADDA's cycle rows; CMPA has its own.
    m68k_emit_modes(out, M68K_MODES(op_adda, 2), 0xf1f8, 0xd0c0, adda_w, false);
    m68k_emit_modes(out, M68K_MODES(op_adda, 4), 0xf1f8, 0xd1c0, adda_l, false);
    m68k_emit_modes(out, M68K_MODES(op_suba, 2), 0xf1f8, 0x90c0, adda_w, false);
    m68k_emit_modes(out, M68K_MODES(op_suba, 4), 0xf1f8, 0x91c0, adda_l, false);
    m68k_emit_modes(out, M68K_MODES(op_cmpa, 2), 0xf1f8, 0xb0c0, cmpa_w, false);
    m68k_emit_modes(out, M68K_MODES(op_cmpa, 4), 0xf1f8, 0xb1c0, cmpa_l, false);

    m68k_emit_modes(out, M68K_MODES(op_cmp, 1), 0xf1f8, 0xb000, cmp_b, true);
    m68k_emit_modes(out, M68K_MODES(op_cmp, 2), 0xf1f8, 0xb040, cmp_w, false);
    m68k_emit_modes(out, M68K_MODES(op_cmp, 4), 0xf1f8, 0xb080, cmp_l, false);
    // TST has no second register field, so only the ea register bits are left free.
    m68k_emit_modes(out, M68K_MODES(op_tst, 1), 0xfff8, 0x4a00, tst_b, true);
    m68k_emit_modes(out, M68K_MODES(op_tst, 2), 0xfff8, 0x4a40, tst_w, false);
    m68k_emit_modes(out, M68K_MODES(op_tst, 4), 0xfff8, 0x4a80, tst_l, false);

    m68k_emit_modes(out, M68K_MODES(op_addi, 1), 0xfff8, 0x0600, m68k_cyc_addi_bw, true);
    m68k_emit_modes(out, M68K_MODES(op_addi, 2), 0xfff8, 0x0640, m68k_cyc_addi_bw, false);
    m68k_emit_modes(out, M68K_MODES(op_addi, 4), 0xfff8, 0x0680, m68k_cyc_addi_l, false);
    m68k_emit_modes(out, M68K_MODES(op_subi, 1), 0xfff8, 0x0400, m68k_cyc_addi_bw, true);
    m68k_emit_modes(out, M68K_MODES(op_subi, 2), 0xfff8, 0x0440, m68k_cyc_addi_bw, false);
    m68k_emit_modes(out, M68K_MODES(op_subi, 4), 0xfff8, 0x0480, m68k_cyc_addi_l, false);
    m68k_emit_modes(out, M68K_MODES(op_cmpi, 1), 0xfff8, 0x0c00, cmpi_bw, true);
    m68k_emit_modes(out, M68K_MODES(op_cmpi, 2), 0xfff8, 0x0c40, cmpi_bw, false);
    m68k_emit_modes(out, M68K_MODES(op_cmpi, 4), 0xfff8, 0x0c80, cmpi_l, false);

    // For ADDQ and SUBQ, bits 11-9 of the opcode are the data field, not a register.
    m68k_emit_modes(out, M68K_MODES(op_addq, 1), 0xf1f8, 0x5000, quick_b, true);
    m68k_emit_modes(out, M68K_MODES(op_addq, 2), 0xf1f8, 0x5040, addq_w, false);
    m68k_emit_modes(out, M68K_MODES(op_addq, 4), 0xf1f8, 0x5080, quick_l, false);
    m68k_emit_modes(out, M68K_MODES(op_subq, 1), 0xf1f8, 0x5100, quick_b, true);
    m68k_emit_modes(out, M68K_MODES(op_subq, 2), 0xf1f8, 0x5140, subq_w, false);
    m68k_emit_modes(out, M68K_MODES(op_subq, 4), 0xf1f8, 0x5180, quick_l, false);

    m68k_emit_modes(out, M68K_MODES(op_neg, 1), 0xfff8, 0x4400, m68k_cyc_neg_bw, true);
    m68k_emit_modes(out, M68K_MODES(op_neg, 2), 0xfff8, 0x4440, m68k_cyc_neg_bw, false);
    m68k_emit_modes(out, M68K_MODES(op_neg, 4), 0xfff8, 0x4480, m68k_cyc_neg_l, false);
    m68k_emit_modes(out, M68K_MODES(op_negx, 1), 0xfff8, 0x4000, m68k_cyc_neg_bw, true);
    m68k_emit_modes(out, M68K_MODES(op_negx, 2), 0xfff8, 0x4040, m68k_cyc_neg_bw, false);
    m68k_emit_modes(out, M68K_MODES(op_negx, 4), 0xfff8, 0x4080, m68k_cyc_neg_l, false);

    // With mode bits 000, these opcodes are the register-to-register ADDX and SUBX forms.
    m68k_emit(out, op_arithx_rr<M68K_ADD, 1>, 0xf1f8, 0xd100, CS(4, 2));
    m68k_emit(out, op_arithx_rr<M68K_ADD, 2>, 0xf1f8, 0xd140, CS(4, 2));
    m68k_emit(out, op_arithx_rr<M68K_ADD, 4>, 0xf1f8, 0xd180, CY(8, 6, 2));
    m68k_emit(out, op_arithx_rr<M68K_SUB, 1>, 0xf1f8, 0x9100, CS(4, 2));
    m68k_emit(out, op_arithx_rr<M68K_SUB, 2>, 0xf1f8, 0x9140, CS(4, 2));
    m68k_emit(out, op_arithx_rr<M68K_SUB, 4>, 0xf1f8, 0x9180, CY(8, 6, 2));
    // Bit 3 set selects the -(Ay),-(Ax) memory forms.
    emit_pair(out, op_arithx_mm<M68K_ADD, 1>, 0xd108, CS(18, 12), true);
    emit_pair(out, op_arithx_mm<M68K_ADD, 2>, 0xd148, CS(18, 12), false);
    emit_pair(out, op_arithx_mm<M68K_ADD, 4>, 0xd188, CS(30, 12), false);
    emit_pair(out, op_arithx_mm<M68K_SUB, 1>, 0x9108, CS(18, 12), true);
    emit_pair(out, op_arithx_mm<M68K_SUB, 2>, 0x9148, CS(18, 12), false);
    emit_pair(out, op_arithx_mm<M68K_SUB, 4>, 0x9188, CS(30, 12), false);
    // CMPM is 0xb108 plus the size bits, i.e. (Ay)+,(Ax)+.
    emit_pair(out, op_cmpm<1>, 0xb108, CS(12, 9), true);
    emit_pair(out, op_cmpm<2>, 0xb148, CS(12, 9), false);
    emit_pair(out, op_cmpm<4>, 0xb188, CS(20, 9), false);
}
