// Single-bit instructions BTST, BCHG, BCLR, BSET and the test-and-set TAS.
#include "core/sound/m68k/m68k_ea.h"

namespace {

enum { TST, CHG, CLR, SET };

template <int OP>
inline uint32_t bit_op(uint32_t v, uint32_t mask) {
    // Z reflects the bit before any change, for all four operations.
    cpu.flag_notz = v & mask;
    if constexpr (OP == CHG)
        return v ^ mask;
    else if constexpr (OP == CLR)
        return v & ~mask;
    else if constexpr (OP == SET)
        return v | mask;
    else
        return v;
}

// The bit number comes from Dn (dynamic) or from the extension word before the operand's
// own extension words (static). A register operand is 32 bits, any other a byte.
template <int OP, bool STATIC, int M>
void op_bit() {
    // The dynamic form takes all of Dx; only its low 5 or 3 bits matter below.
    uint32_t number = STATIC ? m68k_read_imm_16() : m68k_dx();
    if constexpr (M == MD_D) {
        uint32_t& d = m68k_dy();
        // A register operand takes the number modulo 32, so 33 addresses bit 1.
        d = bit_op<OP>(d, 1u << (number & 31));
    } else if constexpr (OP == TST) {
        // BTST on memory only reads the byte, and the number is taken modulo 8.
        bit_op<OP>(m68k_read_ea<M, 1>(), 1u << (number & 7));
    } else {
        // m68k_modify_ea does one read and one write of the byte, with the number captured by the
        // lambda.
        m68k_modify_ea<M, 1>([number](uint32_t v) { return bit_op<OP>(v, 1u << (number & 7)); });
    }
}

template <int SZ, int M>
void op_btst_r() {
    op_bit<TST, false, M>();
}
template <int SZ, int M>
void op_bchg_r() {
    op_bit<CHG, false, M>();
}
template <int SZ, int M>
void op_bclr_r() {
    op_bit<CLR, false, M>();
}
template <int SZ, int M>
void op_bset_r() {
    op_bit<SET, false, M>();
}
template <int SZ, int M>
void op_btst_s() {
    op_bit<TST, true, M>();
}
template <int SZ, int M>
void op_bchg_s() {
    op_bit<CHG, true, M>();
}
template <int SZ, int M>
void op_bclr_s() {
    op_bit<CLR, true, M>();
}
template <int SZ, int M>
void op_bset_s() {
    op_bit<SET, true, M>();
}

template <int SZ, int M>
void op_tas() {
    // Flags come from the byte as read, before bit 7 is set; 0x00 is stored back as 0x80.
    m68k_modify_ea<M, 1>([](uint32_t v) {
        m68k_flags_logic<1>(v);
        return v | 0x80;
    });
}

// The dynamic BTST has entries for the PC-relative modes and immediate; the static row below has
// no immediate entry.
const m68k_cyc btst_r_cyc[12] = {CS(6, 4),   CNA,       CS(8, 8),  CS(8, 8),  CS(10, 9),  CS(12, 9),
                                 CS(14, 11), CS(12, 8), CS(16, 8), CS(12, 9), CS(14, 11), CS(8, 6)};
const m68k_cyc btst_s_cyc[12] = {CS(10, 4),  CNA,       CS(12, 8), CS(12, 8), CS(14, 9),  CS(16, 9),
                                 CS(18, 11), CS(16, 8), CS(20, 8), CS(16, 9), CS(18, 11), CNA};
// The changing forms write their operand, so the PC-relative modes and immediate have no entry.
const m68k_cyc bchg_r_cyc[12] = {CS(8, 4),   CNA,       CS(12, 8), CS(12, 8), CS(14, 9), CS(16, 9),
                                 CS(18, 11), CS(16, 8), CS(20, 8), CNA,       CNA,       CNA};
const m68k_cyc bclr_r_cyc[12] = {
    CS(10, 4),      CNA,           CY(12, 14, 8), CY(12, 14, 8), CY(14, 16, 9), CY(16, 18, 9),
    CY(18, 20, 11), CY(16, 18, 8), CY(20, 22, 8), CNA,           CNA,           CNA};
const m68k_cyc bchg_s_cyc[12] = {CS(12, 4),  CNA,       CS(16, 8), CS(16, 8), CS(18, 9), CS(20, 9),
                                 CS(22, 11), CS(20, 8), CS(24, 8), CNA,       CNA,       CNA};
const m68k_cyc bclr_s_cyc[12] = {CS(14, 4),  CNA,       CS(16, 8), CS(16, 8), CS(18, 9), CS(20, 9),
                                 CS(22, 11), CS(20, 8), CS(24, 8), CNA,       CNA,       CNA};
const m68k_cyc tas_cyc[12] = {CS(4, 4),   CNA,        CS(18, 16), CS(18, 16),
                              CS(20, 17), CS(22, 17), CS(24, 19), CS(22, 16),
                              CS(26, 16), CNA,        CNA,        CNA};

} // namespace

void m68k_records_bit(m68k_records& out) {
    // Mask 0xf1f8 leaves the bit-number register in bits 9-11 free; the static forms below fix
    // those bits with 0xfff8.
    m68k_emit_modes(out, M68K_MODES(op_btst_r, 1), 0xf1f8, 0x0100, btst_r_cyc, true);
    m68k_emit_modes(out, M68K_MODES(op_bchg_r, 1), 0xf1f8, 0x0140, bchg_r_cyc, true);
    m68k_emit_modes(out, M68K_MODES(op_bclr_r, 1), 0xf1f8, 0x0180, bclr_r_cyc, true);
    // BSET shares the BCHG cycle rows, here and in the static form.
    m68k_emit_modes(out, M68K_MODES(op_bset_r, 1), 0xf1f8, 0x01c0, bchg_r_cyc, true);
    m68k_emit_modes(out, M68K_MODES(op_btst_s, 1), 0xfff8, 0x0800, btst_s_cyc, true);
    m68k_emit_modes(out, M68K_MODES(op_bchg_s, 1), 0xfff8, 0x0840, bchg_s_cyc, true);
    m68k_emit_modes(out, M68K_MODES(op_bclr_s, 1), 0xfff8, 0x0880, bclr_s_cyc, true);
    m68k_emit_modes(out, M68K_MODES(op_bset_s, 1), 0xfff8, 0x08c0, bchg_s_cyc, true);
    m68k_emit_modes(out, M68K_MODES(op_tas, 1), 0xfff8, 0x4ac0, tas_cyc, true);
}
