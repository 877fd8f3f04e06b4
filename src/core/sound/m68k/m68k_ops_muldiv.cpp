// Multiply and divide: MULU.W, MULS.W, DIVU.W, DIVS.W and the 68020 long forms.
#include "core/sound/m68k/m68k_ea.h"

#include <bit>

namespace {

// This is true when cpu_type has any bit of M68K_CPU_000_010; only those models pay data-dependent
// multiply cycles.
inline bool timed_multiply() { return cpu.cpu_type & M68K_CPU_000_010; }

template <int SZ, int M>
void op_mulu_w() {
    uint32_t s = m68k_read_ea<M, 2>();
    // The cost is 2 cycles per set bit of the source word, so 0x00ff adds 16 cycles.
    if (timed_multiply()) m68k_cycles_remaining -= 2 * std::popcount(s);
    uint32_t& dx = m68k_dx();
    // The product of two 16-bit values fits in 32 bits, and it replaces all of Dx.
    uint32_t r = s * (dx & 0xffff);
    dx = r;
    cpu.flag_v = cpu.flag_c = 0;
    cpu.flag_notz = r;
    // flag_n holds the result's top byte, whose bit 7 is the sign.
    cpu.flag_n = r >> 24;
}

// Number of bit changes in a sign-extended multiplier, scanning from bit 0 up to its highest
// 1 bit (with 0 below bit 0).
inline int muls_changes(uint32_t s) {
    if (s == 0) return 0;
    // Worked example: for s = 0xa, changes = 0xa ^ 0x14 = 0x1e, top = 3 and mask = 0xf, so
    // popcount(0xe) gives 3. A negative s has top 31 and uses the full mask.
    uint32_t changes = s ^ (s << 1);
    int top = 31 - std::countl_zero(s);
    uint32_t mask = top == 31 ? 0xffffffffu : (2u << top) - 1;
    return std::popcount(changes & mask);
}

template <int SZ, int M>
void op_muls_w() {
    uint32_t s = m68k_sext16(m68k_read_ea<M, 2>());
    if (timed_multiply()) m68k_cycles_remaining -= 2 * muls_changes(s);
    uint32_t& dx = m68k_dx();
    // The signed product of the low words of the source and Dx.
    uint32_t r = (uint32_t)((int32_t)s * (int32_t)m68k_sext16(dx));
    dx = r;
    cpu.flag_v = cpu.flag_c = 0;
    cpu.flag_notz = r;
    cpu.flag_n = r >> 24;
}

// Division by zero: the zero-divide trap with C cleared, nothing else changed.
inline void divide_by_zero() {
    cpu.flag_c = 0;
    // The trap uses vector 5; C is cleared before the trap is taken.
    m68k_exception_trap(5);
}
// Overflow: V set, C cleared, the register and N and Z unchanged.
inline void divide_overflow() {
    // V is kept in bit-7 form (0x80), the same form op_mull uses. Dx is left unchanged.
    cpu.flag_v = 0x80;
    cpu.flag_c = 0;
}

inline void divide_store(uint32_t& dx, uint32_t q, uint32_t m) {
    // The remainder goes in the upper word and the quotient in the lower word. For example, DIVU
    // of 100 by 7 stores 0x0002000e.
    dx = (m & 0xffff) << 16 | (q & 0xffff);
    cpu.flag_notz = q & 0xffff;
    // Shifting the 16-bit quotient right by 8 puts its bit 15 at bit 7 of flag_n.
    cpu.flag_n = (q & 0xffff) >> 8;
    cpu.flag_v = cpu.flag_c = 0;
}

template <int SZ, int M>
void op_divu_w() {
    uint32_t s = m68k_read_ea<M, 2>();
    if (s == 0) return divide_by_zero();
    uint32_t& dx = m68k_dx();
    uint32_t q = dx / s;
    // A quotient wider than 16 bits, such as 0x100000 / 1, leaves Dx and N/Z unchanged.
    if (q > 0xffff) return divide_overflow();
    divide_store(dx, q, dx % s);
}

template <int SZ, int M>
void op_divs_w() {
    // The division is done in 64 bits, so 0x80000000 / -1 cannot overflow in C++ and is caught by
    // the range check below.
    int64_t s = (int16_t)(uint16_t)m68k_read_ea<M, 2>();
    if (s == 0) return divide_by_zero();
    uint32_t& dx = m68k_dx();
    int64_t d = (int32_t)dx;
    int64_t q = d / s;
    if (q < -32768 || q > 32767) return divide_overflow();
    // C++ truncates toward zero, so the remainder takes the dividend's sign; for example, -7 / 2
    // gives q = -3 and m = -1.
    divide_store(dx, (uint32_t)q, (uint32_t)(d % s));
}

// MULS.L / MULU.L
template <int SZ, int M>
void op_mull() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t ext = m68k_read_imm_16();
    uint32_t s = m68k_read_ea<M, 4>();
    // Bits 12-14 of the extension word select Dl and bits 0-2 select Dh.
    uint32_t& dl = cpu.regs[(ext >> 12) & 7];
    uint32_t& dh = cpu.regs[ext & 7];
    cpu.flag_c = 0;
    uint64_t r;
    bool fits;
    if (ext & 0x800) {
        int64_t p = (int64_t)(int32_t)s * (int64_t)(int32_t)dl;
        r = (uint64_t)p;
        // A signed product fits when it equals its own low 32 bits sign-extended.
        fits = p == (int64_t)(int32_t)(uint32_t)r;
    } else {
        r = (uint64_t)s * dl;
        fits = (r >> 32) == 0;
    }
    // With bit 10 set, the full 64 bits go to Dh:Dl. V is cleared, Z comes from both halves and N
    // from bit 63.
    if (ext & 0x400) {
        cpu.flag_v = 0;
        cpu.flag_notz = (uint32_t)r | (uint32_t)(r >> 32);
        cpu.flag_n = (uint32_t)(r >> 56);
        dh = (uint32_t)(r >> 32);
        dl = (uint32_t)r;
        return;
    }
    cpu.flag_notz = (uint32_t)r;
    cpu.flag_n = (uint32_t)r >> 24;
    cpu.flag_v = fits ? 0 : 0x80;
    dl = (uint32_t)r;
}

// DIVS.L / DIVU.L
template <int SZ, int M>
void op_divl() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t ext = m68k_read_imm_16();
    uint32_t s = m68k_read_ea<M, 4>();
    if (s == 0) return divide_by_zero();
    // The quotient goes to the register in bits 12-14 and the remainder to the one in bits 0-2.
    // The remainder is stored first, so if both fields name the same register, the quotient is
    // what remains.
    uint32_t& dq = cpu.regs[(ext >> 12) & 7];
    uint32_t& dr = cpu.regs[ext & 7];
    bool is_signed = ext & 0x800;
    uint64_t q, m;
    if (ext & 0x400) {
        // With bit 10 set, the dividend is the 64-bit value Dr:Dq.
        uint64_t dividend = (uint64_t)dr << 32 | dq;
        if (is_signed) {
            int64_t dd = (int64_t)dividend, ds = (int32_t)s;
            // INT64_MIN / -1 is undefined in C++, so it is rejected before the division.
            if (dd == INT64_MIN && ds == -1) return divide_overflow();
            int64_t sq = dd / ds;
            if (sq < INT32_MIN || sq > INT32_MAX) return divide_overflow();
            q = (uint64_t)sq;
            m = (uint64_t)(dd % ds);
        } else {
            q = dividend / s;
            if (q >> 32) return divide_overflow();
            m = dividend % s;
        }
    } else if (is_signed) {
        int64_t dd = (int32_t)dq, ds = (int32_t)s;
        if (dd == INT32_MIN && ds == -1) return divide_overflow(); // 2^31 does not fit
        q = (uint64_t)(dd / ds);
        m = (uint64_t)(dd % ds);
    } else {
        q = dq / s;
        m = dq % s;
    }
    dr = (uint32_t)m;
    dq = (uint32_t)q;
    cpu.flag_n = (uint32_t)q >> 24;
    cpu.flag_notz = (uint32_t)q;
    cpu.flag_v = cpu.flag_c = 0;
}

// 68000 and 68020 columns per kind (D .. #imm; no An); the 68010 column is the 68000 one
// minus a per-instruction constant.
const uint8_t mul_000[12] = {38, NA, 42, 42, 44, 46, 48, 46, 50, 46, 48, 42};
// Index 1 (An) is NA in every row, so emit_word and emit_long skip that mode.
const uint8_t mul_020[12] = {27, NA, 31, 31, 32, 32, 34, 31, 31, 32, 34, 29};
const uint8_t divu_000[12] = {140, NA, 144, 144, 146, 148, 150, 148, 152, 148, 150, 144};
const uint8_t divu_020[12] = {44, NA, 48, 48, 49, 49, 51, 48, 48, 49, 51, 46};
const uint8_t divs_000[12] = {158, NA, 162, 162, 164, 166, 168, 166, 170, 166, 168, 162};
const uint8_t divs_020[12] = {56, NA, 60, 60, 61, 61, 63, 60, 60, 61, 63, 58};
const uint8_t mull_020[12] = {43, NA, 47, 47, 48, 48, 50, 47, 47, 48, 50, 47};
const uint8_t divl_020[12] = {84, NA, 88, 88, 89, 89, 91, 88, 88, 89, 91, 88};

void emit_word(m68k_records& out, const m68k_handler* h, uint32_t match, const uint8_t* c000,
               int minus_010, const uint8_t* c020) {
    m68k_cyc rows[12];
    for (int m = 0; m < 12; ++m)
        rows[m] = c000[m] == NA ? CNA : CY(c000[m], (uint8_t)(c000[m] - minus_010), c020[m]);
    m68k_emit_modes(out, h, 0xf1f8, match, rows, false);
}

void emit_long(m68k_records& out, const m68k_handler* h, uint32_t match, const uint8_t* c020) {
    m68k_cyc rows[12];
    // The long forms have only a 68020 column; the handler checks the model itself.
    for (int m = 0; m < 12; ++m) rows[m] = c020[m] == NA ? CNA : CS(0, c020[m]);
    m68k_emit_modes(out, h, 0xfff8, match, rows, false);
}

} // namespace

void m68k_records_muldiv(m68k_records& out) {
    emit_word(out, M68K_MODES(op_mulu_w, 2), 0xc0c0, mul_000, 8, mul_020);
    emit_word(out, M68K_MODES(op_muls_w, 2), 0xc1c0, mul_000, 6, mul_020);
    emit_word(out, M68K_MODES(op_divu_w, 2), 0x80c0, divu_000, 32, divu_020);
    emit_word(out, M68K_MODES(op_divs_w, 2), 0x81c0, divs_000, 36, divs_020);
    // Both long forms share one opcode per mode; the extension word selects signed and 64-bit
    // forms at run time.
    emit_long(out, M68K_MODES(op_mull, 4), 0x4c00, mull_020);
    emit_long(out, M68K_MODES(op_divl, 4), 0x4c40, divl_020);
}
