// Logic: AND, ANDI, OR, ORI, EOR, EORI, NOT.
#include "core/sound/m68k/m68k_cycles.h"

#include <array>

namespace {

enum { AND, OR, EOR };

template <int OP>
inline uint32_t logic(uint32_t s, uint32_t d) {
    if constexpr (OP == AND)
        return d & s;
    else if constexpr (OP == OR)
        return d | s;
    else
        return d ^ s;
}

// <ea>,Dn
template <int OP, int SZ, int M>
void op_logic_er() {
    uint32_t s = m68k_read_ea<M, SZ>();
    uint32_t& dx = m68k_dx();
    // The result is masked to the operand size before both the store and the flags.
    uint32_t r = logic<OP>(s, dx) & m68k_size_mask(SZ);
    // Only the low SZ bytes of Dx change.
    m68k_set_low<SZ>(dx, r);
    m68k_flags_logic<SZ>(r);
}
// Dn,<ea> and #imm,<ea>: the source first, then one read and one write of the operand.
template <int OP, int SZ, int M>
void op_logic_to_ea(uint32_t s) {
    m68k_modify_ea<M, SZ>([s](uint32_t d) {
        uint32_t r = logic<OP>(s, d) & m68k_size_mask(SZ);
        m68k_flags_logic<SZ>(r);
        return r;
    });
}

template <int SZ, int M>
void op_and_er() {
    op_logic_er<AND, SZ, M>();
}
template <int SZ, int M>
void op_or_er() {
    op_logic_er<OR, SZ, M>();
}
template <int SZ, int M>
void op_and_re() {
    // Dx is passed whole; the size mask in op_logic_to_ea trims the result.
    op_logic_to_ea<AND, SZ, M>(m68k_dx());
}
template <int SZ, int M>
void op_or_re() {
    op_logic_to_ea<OR, SZ, M>(m68k_dx());
}
template <int SZ, int M>
void op_eor_re() {
    op_logic_to_ea<EOR, SZ, M>(m68k_dx());
}
template <int SZ, int M>
void op_andi() {
    // The immediate is read first, so its extension words come before the operand's.
    op_logic_to_ea<AND, SZ, M>(m68k_read_imm<SZ>());
}
template <int SZ, int M>
void op_ori() {
    op_logic_to_ea<OR, SZ, M>(m68k_read_imm<SZ>());
}
template <int SZ, int M>
void op_eori() {
    op_logic_to_ea<EOR, SZ, M>(m68k_read_imm<SZ>());
}
template <int SZ, int M>
void op_not() {
    // NOT is EOR with all ones: byte 0x0f gives 0xf0 after masking.
    op_logic_to_ea<EOR, SZ, M>(0xffffffffu);
}

using row = std::array<m68k_cyc, 12>;

// Copies the twelve mode entries of a shared table into a row that can be edited.
row copy(const m68k_cyc* c) {
    row r;
    for (int m = 0; m < 12; ++m) r[m] = c[m];
    return r;
}
// The <ea>,Dn rows of ADD without an address-register source.
row er_row(const m68k_cyc* c) {
    row r = copy(c);
    // AND and OR take no An source.
    r[MD_A] = CNA;
    return r;
}
row with_dn(const m68k_cyc* c, m68k_cyc dn) {
    row r = copy(c);
    // Replaces only the Dn entry, for forms whose register-destination cost differs from the
    // shared table.
    r[MD_D] = dn;
    return r;
}

void emit3(m68k_records& out, const m68k_handler* b, const m68k_handler* w, const m68k_handler* l,
           uint32_t mask, uint32_t match, const row& bw, const row& lr) {
    // Size goes in bits 6-7: byte at 0, word at 0x40, long at 0x80; byte and word share one row.
    m68k_emit_modes(out, b, mask, match, bw.data(), true);
    m68k_emit_modes(out, w, mask, match | 0x40, bw.data(), false);
    m68k_emit_modes(out, l, mask, match | 0x80, lr.data(), false);
}

} // namespace

void m68k_records_logic(m68k_records& out) {
    // The word to-Dn rows serve both byte and word sizes.
    row er_bw = er_row(m68k_cyc_to_dn_w), er_l = er_row(m68k_cyc_to_dn_l);
    row re_bw = copy(m68k_cyc_to_ea_bw), re_l = copy(m68k_cyc_to_ea_l);
    emit3(out, M68K_MODES(op_and_er, 1), M68K_MODES(op_and_er, 2), M68K_MODES(op_and_er, 4), 0xf1f8,
          0xc000, er_bw, er_l);
    emit3(out, M68K_MODES(op_or_er, 1), M68K_MODES(op_or_er, 2), M68K_MODES(op_or_er, 4), 0xf1f8,
          0x8000, er_bw, er_l);
    emit3(out, M68K_MODES(op_and_re, 1), M68K_MODES(op_and_re, 2), M68K_MODES(op_and_re, 4), 0xf1f8,
          0xc100, re_bw, re_l);
    emit3(out, M68K_MODES(op_or_re, 1), M68K_MODES(op_or_re, 2), M68K_MODES(op_or_re, 4), 0xf1f8,
          0x8100, re_bw, re_l);
    // EOR Dn,<ea> can name a Dn destination, so that entry gets its own cost.
    emit3(out, M68K_MODES(op_eor_re, 1), M68K_MODES(op_eor_re, 2), M68K_MODES(op_eor_re, 4), 0xf1f8,
          0xb100, with_dn(m68k_cyc_to_ea_bw, CS(4, 2)), with_dn(m68k_cyc_to_ea_l, CY(8, 6, 2)));
    // ANDI.L to Dn gets a separate register entry; ORI and EORI use the shared tables as they are.
    emit3(out, M68K_MODES(op_andi, 1), M68K_MODES(op_andi, 2), M68K_MODES(op_andi, 4), 0xfff8,
          0x0200, copy(m68k_cyc_addi_bw), with_dn(m68k_cyc_addi_l, CS(14, 2)));
    emit3(out, M68K_MODES(op_ori, 1), M68K_MODES(op_ori, 2), M68K_MODES(op_ori, 4), 0xfff8, 0x0000,
          copy(m68k_cyc_addi_bw), copy(m68k_cyc_addi_l));
    emit3(out, M68K_MODES(op_eori, 1), M68K_MODES(op_eori, 2), M68K_MODES(op_eori, 4), 0xfff8,
          0x0a00, copy(m68k_cyc_addi_bw), copy(m68k_cyc_addi_l));
    // NOT takes its costs from the m68k_cyc_neg rows.
    emit3(out, M68K_MODES(op_not, 1), M68K_MODES(op_not, 2), M68K_MODES(op_not, 4), 0xfff8, 0x4600,
          copy(m68k_cyc_neg_bw), copy(m68k_cyc_neg_l));
}
