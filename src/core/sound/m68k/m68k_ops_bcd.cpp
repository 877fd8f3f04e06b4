// Decimal arithmetic: ABCD, SBCD, NBCD, and the 68020 PACK and UNPK.
#include "core/sound/m68k/m68k_ea.h"

namespace {

// Z is only ever cleared, so a chain over several bytes ends with Z set when all were zero.
inline void decimal_flags(uint32_t stored, uint32_t n, uint32_t v, bool carry) {
    cpu.flag_n = n;
    cpu.flag_v = v;
    // X and C share the bit-8 form 0x100, which is the form x_in reads back.
    cpu.flag_x = cpu.flag_c = carry ? 0x100 : 0;
    cpu.flag_notz |= stored;
}

// X is kept in bit 8, so this yields 0 or 1 for the digit sums.
inline uint32_t x_in() { return (cpu.flag_x >> 8) & 1; }

uint32_t abcd(uint32_t s, uint32_t d) {
    // Example 0x19 + 0x28 with X clear: lo is 9 + 8 = 17, which is above 9, so 6 is added to give
    // 0x17; adding 0x10 + 0x20 then gives 0x47.
    uint32_t lo = (s & 0x0f) + (d & 0x0f) + x_in();
    uint32_t r = lo > 9 ? lo + 6 : lo;
    r += (s & 0xf0) + (d & 0xf0);
    // A decimal carry out shows as r above 0x99: for 0x55 + 0x55, lo is 10, r becomes 0x10 + 0xa0
    // = 0xb0, and then 0x10 with carry set.
    bool carry = r > 0x99;
    if (carry) r -= 0xa0;
    // N gets r before masking; V gets the bits set in r that the uncorrected low-digit sum lacked.
    decimal_flags(r & 0xff, r, ~lo & r, carry);
    return r & 0xff;
}

uint32_t sbcd(uint32_t s, uint32_t d) {
    // A borrow from the low digit wraps lo as unsigned: for 0x42 - 0x17, lo is 2 - 7, which is
    // above 9, so 6 more is taken off, and adding 0x30 wraps r to 0x25.
    uint32_t lo = (d & 0x0f) - (s & 0x0f) - x_in();
    uint32_t r = lo > 9 ? lo - 6 : lo;
    r += (d & 0xf0) - (s & 0xf0);
    // A borrow out of the tens wraps r far above 0x99: 0x10 - 0x20 gives 0xfffffff0, and adding
    // 0xa0 leaves 0x90 in the low byte.
    bool carry = r > 0x99;
    if (carry) r += 0xa0;
    uint32_t b = r & 0xff;
    decimal_flags(b, b, ~lo & b, carry);
    return b;
}

using decimal_fn = uint32_t (*)(uint32_t, uint32_t);

template <decimal_fn F>
void op_decimal_rr() {
    uint32_t& dx = m68k_dx();
    // Dy is the source and Dx the destination; only the low byte of Dx changes.
    m68k_set_low<1>(dx, F(m68k_dy() & 0xff, dx & 0xff));
}
template <decimal_fn F>
void op_decimal_mm() {
    // The source is predecremented and read before the destination address is formed, so with Ax
    // equal to Ay both decrements happen and the destination lies below the source.
    uint32_t s = m68k_read_8(m68k_ea_address_r<MD_PD, 1>(cpu.ir & 7));
    uint32_t a = m68k_ea_address_r<MD_PD, 1>((cpu.ir >> 9) & 7);
    uint32_t d = m68k_read_8(a);
    m68k_write_8(a, F(s, d));
}

// NBCD: returns false when nothing is stored (operand plus X is zero).
bool nbcd(uint32_t d, uint32_t& result) {
    // Example 0x25 with X clear: 0x9a - 0x25 is 0x75, the result of 0 - 25 with a borrow.
    uint32_t r = (0x9a - d - x_in()) & 0xff;
    // r is 0x9a only when operand plus X is 0 mod 256 (0 with X clear, or 0xff with X set); then C
    // and X are cleared, Z is untouched and nothing is written.
    if (r == 0x9a) {
        cpu.flag_n = 0x9a;
        cpu.flag_v = 0;
        cpu.flag_x = cpu.flag_c = 0;
        return false;
    }
    uint32_t v = 0;
    // A low digit of 0xa means that digit came to zero: 0x20 gives 0x7a, which is corrected to
    // 0x80.
    if ((r & 0x0f) == 0x0a) {
        uint32_t corrected = ((r & 0xf0) + 0x10) & 0xff;
        v = ~r & corrected;
        r = corrected;
    }
    // Every case that stores is a borrow, so C and X are always set here.
    decimal_flags(r, r, v, true);
    result = r;
    return true;
}

template <int SZ, int M>
void op_nbcd() {
    uint32_t r;
    if constexpr (M == MD_D) {
        uint32_t& d = m68k_dy();
        if (nbcd(d & 0xff, r)) m68k_set_low<1>(d, r);
    } else {
        uint32_t a = m68k_ea_address<M, 1>();
        if (nbcd(m68k_read_8(a), r)) m68k_write_8(a, r);
    }
}

// Keeps bits 8-11 and 0-3, so 0x0305 becomes 0x35.
inline uint32_t pack(uint32_t v) { return ((v >> 4) & 0xf0) | (v & 0x0f); }
// Spreads the digits and adds adj within 16 bits: 0x35 with adj 0x3030 becomes 0x3335.
inline uint32_t unpack(uint32_t v, uint32_t adj) {
    return ((((v & 0xf0) << 4) | (v & 0x0f)) + adj) & 0xffff;
}

void op_pack_rr() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t adj = m68k_read_imm_16();
    // The adjustment is added to all of Dy before packing; only the low byte of Dx is written.
    m68k_set_low<1>(m68k_dx(), pack(m68k_dy() + adj));
}
void op_pack_mm() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    // Ay is decremented twice; the first read, at the higher address, becomes the low byte of v.
    uint32_t lo = m68k_read_8(m68k_ea_address_r<MD_PD, 1>(cpu.ir & 7));
    uint32_t hi = m68k_read_8(m68k_ea_address_r<MD_PD, 1>(cpu.ir & 7));
    uint32_t adj = m68k_read_imm_16();
    uint32_t v = ((hi << 8) | lo) + adj;
    m68k_write_8(m68k_ea_address_r<MD_PD, 1>((cpu.ir >> 9) & 7), pack(v));
}
void op_unpk_rr() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t adj = m68k_read_imm_16();
    m68k_set_low<2>(m68k_dx(), unpack(m68k_dy(), adj));
}
void op_unpk_mm() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t packed = m68k_read_8(m68k_ea_address_r<MD_PD, 1>(cpu.ir & 7));
    uint32_t v = unpack(packed, m68k_read_imm_16());
    uint32_t x = (cpu.ir >> 9) & 7;
    // The low byte goes to the higher address first, so memory holds the word high byte first.
    m68k_write_8(m68k_ea_address_r<MD_PD, 1>(x), v & 0xff);
    m68k_write_8(m68k_ea_address_r<MD_PD, 1>(x), v >> 8);
}

// Register form, memory form and the three A7 records of the memory form.
void emit_forms(m68k_records& out, m68k_handler rr, m68k_handler mm, uint32_t match, m68k_cyc c_rr,
                m68k_cyc c_mm) {
    // Mask 0xf1f8 leaves both register fields free; bit 3 set in the match selects the memory
    // form.
    m68k_emit(out, rr, 0xf1f8, match, c_rr);
    m68k_emit(out, mm, 0xf1f8, match | 8, c_mm);
    // These three records match A7 as source only, as destination only, and as both, each with the
    // same handler and cost.
    m68k_emit(out, mm, 0xf1ff, match | 0x0f, c_mm);
    m68k_emit(out, mm, 0xfff8, match | 0x0e08, c_mm);
    m68k_emit(out, mm, 0xffff, match | 0x0e0f, c_mm);
}

// Twelve entries indexed by mode; An, the two PC-relative modes and immediate have none.
const m68k_cyc nbcd_cyc[12] = {CS(6, 6),   CNA,        CS(12, 10), CS(12, 10),
                               CS(14, 11), CS(16, 11), CS(18, 13), CS(16, 10),
                               CS(20, 10), CNA,        CNA,        CNA};

} // namespace

void m68k_records_bcd(m68k_records& out) {
    emit_forms(out, op_decimal_rr<abcd>, op_decimal_mm<abcd>, 0xc100, CS(6, 4), CS(18, 16));
    emit_forms(out, op_decimal_rr<sbcd>, op_decimal_mm<sbcd>, 0x8100, CS(6, 4), CS(18, 16));
    emit_forms(out, op_pack_rr, op_pack_mm, 0x8140, CS(0, 6), CS(0, 13));
    emit_forms(out, op_unpk_rr, op_unpk_mm, 0x8180, CS(0, 8), CS(0, 13));
    m68k_emit_modes(out, M68K_MODES(op_nbcd, 1), 0xfff8, 0x4800, nbcd_cyc, true);
}
