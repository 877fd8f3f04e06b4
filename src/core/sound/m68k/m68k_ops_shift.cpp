// Shifts and rotates: ASL, ASR, LSL, LSR, ROXL, ROXR, ROL, ROR.
#include "core/sound/m68k/m68k_ea.h"

namespace {

// The values are the tt field: bits 3-4 in register forms and bits 9-10 in memory forms.
enum { AS, LS, ROX, RO }; // the tt field

// Shifts the operand s (size SZ) by n (0..63) and sets the flags; returns the result.
template <int TT, bool LEFT, int SZ>
uint32_t shift(uint32_t s, uint32_t n) {
    constexpr uint32_t w = SZ * 8;
    constexpr uint32_t mask = m68k_size_mask(SZ);
    if (n == 0) {
        m68k_flags_logic<SZ>(s);
        // For a zero count, X is never changed; ROXL and ROXR copy X into C.
        if constexpr (TT == ROX) cpu.flag_c = cpu.flag_x;
        return s;
    }
    uint64_t v = s;
    uint32_t r = 0, c = 0, overflow = 0;
    if constexpr (TT == AS && !LEFT) {
        // The value is sign-extended so that >> on a signed 64-bit value copies the sign. For
        // example, ASR.B of 0x81 by 1 gives 0xc0 with C set.
        int64_t signed_s = (int32_t)m68k_sext<SZ>(s);
        if (n < w) {
            r = (uint32_t)(signed_s >> n) & mask;
            c = (s >> (n - 1)) & 1;
        } else {
            // A count of w or more leaves every bit equal to the sign, and C is the sign too.
            r = signed_s < 0 ? mask : 0;
            c = signed_s < 0;
        }
    } else if constexpr (TT == LS && !LEFT) {
        if (n < w) {
            r = s >> n;
            c = (s >> (n - 1)) & 1;
        } else {
            // An LSR count of exactly w carries out the top bit; a larger count leaves both the
            // result and C at 0.
            c = n == w ? (s >> (w - 1)) & 1 : 0;
        }
    } else if constexpr (TT == AS || TT == LS) { // left
        if (n < w) {
            r = (uint32_t)(v << n) & mask;
            c = (s >> (w - n)) & 1;
            if constexpr (TT == AS) {
                // top covers the n+1 highest bits. V is set when they are not all equal. For a
                // byte with n = 1, top is 0xc0, and s = 0x40 sets V.
                uint32_t top = (uint32_t)((mask << (w - n - 1)) & mask);
                uint32_t bits = s & top;
                overflow = bits != 0 && bits != top;
            }
        } else {
            c = n == w ? s & 1 : 0;
            // An ASL count of w or more overflows whenever any bit of s is set.
            if constexpr (TT == AS) overflow = s != 0;
        }
    } else if constexpr (TT == RO) {
        // k = n mod w. A count that is a multiple of w keeps s, but C still comes from a bit; for
        // example, ROR.B by 8 takes C from bit 7.
        uint32_t k = n % w;
        if (LEFT) {
            r = k ? (uint32_t)(((v << k) | (v >> (w - k))) & mask) : s;
            c = (s >> ((w - k) % w)) & 1;
        } else {
            r = k ? (uint32_t)(((v >> k) | (v << (w - k))) & mask) : s;
            c = (s >> ((n - 1) % w)) & 1;
        }
    } else { // ROX: a (w+1)-bit rotation through X
        // X, kept at bit 8 of flag_x, becomes bit w, making a (w+1)-bit value. A ROXL.B by 9
        // therefore returns it unchanged.
        uint64_t wide = v | (uint64_t)((cpu.flag_x >> 8) & 1) << w;
        uint64_t wide_mask = ((uint64_t)1 << (w + 1)) - 1;
        uint32_t k = n % (w + 1);
        if (k) {
            wide = LEFT ? (wide << k) | (wide >> (w + 1 - k)) : (wide >> k) | (wide << (w + 1 - k));
            wide &= wide_mask;
        }
        r = (uint32_t)wide & mask;
        c = (uint32_t)(wide >> w) & 1;
    }
    m68k_flags_logic<SZ>(r);
    // C is stored at bit 8. X copies C for every type except ROL/ROR.
    cpu.flag_c = c << 8;
    if constexpr (TT != RO) cpu.flag_x = cpu.flag_c;
    if constexpr (TT == AS && LEFT) cpu.flag_v = overflow << 7;
    return r;
}

// Extra cycles per bit of count.
template <int TT>
inline void charge_count(uint32_t n) {
    if (n == 0) return;
    // Rotates always pay per bit of count; ASx and LSx pay only on 68000/68010.
    if (TT == RO || TT == ROX || (cpu.cpu_type & M68K_CPU_000_010))
        m68k_cycles_remaining -= (int)(n << cpu.shift_cycle_shift);
}

template <int TT, bool LEFT, int SZ, bool REG_COUNT>
void op_shift_reg() {
    // An immediate field of 0 means 8: ((0 - 1) & 7) + 1 = 8. A register count is taken modulo 64.
    uint32_t n = REG_COUNT ? m68k_dx() & 63 : (((cpu.ir >> 9) - 1) & 7) + 1;
    uint32_t& dy = m68k_dy();
    charge_count<TT>(n);
    uint32_t r = shift<TT, LEFT, SZ>(dy & m68k_size_mask(SZ), n);
    m68k_set_low<SZ>(dy, r);
}

template <int TT, bool LEFT>
struct memory_shift {
    template <int SZ, int M>
    static void op() {
        // Memory forms always shift a word by exactly 1.
        m68k_modify_ea<M, 2>([](uint32_t s) { return shift<TT, LEFT, 2>(s, 1); });
    }
};

template <int TT, bool LEFT>
void emit_reg(m68k_records& out, m68k_cyc imm_bw, m68k_cyc imm_l, m68k_cyc reg_bw, m68k_cyc reg_l) {
    // Bit 8 selects left; TT goes in bits 3-4, 0x20 selects a register count, and bits 6-7 give
    // the size.
    uint32_t base = 0xe000 | (LEFT ? 0x100 : 0) | TT << 3;
    m68k_emit(out, op_shift_reg<TT, LEFT, 1, false>, 0xf1f8, base, imm_bw);
    m68k_emit(out, op_shift_reg<TT, LEFT, 2, false>, 0xf1f8, base | 0x40, imm_bw);
    m68k_emit(out, op_shift_reg<TT, LEFT, 4, false>, 0xf1f8, base | 0x80, imm_l);
    m68k_emit(out, op_shift_reg<TT, LEFT, 1, true>, 0xf1f8, base | 0x20, reg_bw);
    m68k_emit(out, op_shift_reg<TT, LEFT, 2, true>, 0xf1f8, base | 0x60, reg_bw);
    m68k_emit(out, op_shift_reg<TT, LEFT, 4, true>, 0xf1f8, base | 0xa0, reg_l);
}

template <int TT, bool LEFT>
void emit_mem(m68k_records& out, const m68k_cyc* cycles) {
    using forms = memory_shift<TT, LEFT>;
    m68k_emit_modes(out, M68K_MODES(forms::template op, 2), 0xfff8,
                    0xe0c0 | TT << 9 | (LEFT ? 0x100 : 0), cycles, false);
}

const m68k_cyc mem_cyc[12] = {CNA,        CNA,       CS(12, 9), CS(12, 9), CS(14, 10), CS(16, 10),
                              CS(18, 12), CS(16, 9), CS(20, 9), CNA,       CNA,        CNA};
const m68k_cyc mem_asl_cyc[12] = {CNA,        CNA,        CS(12, 10), CS(12, 10),
                                  CS(14, 11), CS(16, 11), CS(18, 13), CS(16, 10),
                                  CS(20, 10), CNA,        CNA,        CNA};
const m68k_cyc mem_ro_cyc[12] = {CNA,        CNA,        CS(12, 11), CS(12, 11),
                                 CS(14, 12), CS(16, 12), CS(18, 14), CS(16, 11),
                                 CS(20, 11), CNA,        CNA,        CNA};

} // namespace

void m68k_records_shift(m68k_records& out) {
    emit_reg<AS, false>(out, CS(6, 6), CS(8, 6), CS(6, 6), CS(8, 6));
    emit_reg<AS, true>(out, CS(6, 8), CS(8, 8), CS(6, 8), CS(8, 8));
    emit_reg<LS, false>(out, CS(6, 4), CS(8, 4), CS(6, 6), CS(8, 6));
    emit_reg<LS, true>(out, CS(6, 4), CS(8, 4), CS(6, 6), CS(8, 6));
    emit_reg<ROX, false>(out, CS(6, 12), CS(8, 12), CS(6, 12), CS(8, 12));
    emit_reg<ROX, true>(out, CS(6, 12), CS(8, 12), CS(6, 12), CS(8, 12));
    emit_reg<RO, false>(out, CS(6, 8), CS(8, 8), CS(6, 8), CS(8, 8));
    emit_reg<RO, true>(out, CS(6, 8), CS(8, 8), CS(6, 8), CS(8, 8));
    emit_mem<AS, false>(out, mem_cyc);
    emit_mem<AS, true>(out, mem_asl_cyc);
    emit_mem<LS, false>(out, mem_cyc);
    emit_mem<LS, true>(out, mem_cyc);
    emit_mem<ROX, false>(out, mem_cyc);
    emit_mem<ROX, true>(out, mem_cyc);
    emit_mem<RO, false>(out, mem_ro_cyc);
    emit_mem<RO, true>(out, mem_ro_cyc);
}
