// Internal helpers of the Z80 interpreter: bus access, stack, flags and the ALU.
#pragma once

#include "core/z80/z80.h"

namespace z80_ops {

// Bit masks of the flag byte; XF and YF are bits 3 and 5, which copy result bits of the same
// positions.
enum : uint8_t {
    CF = 0x01,
    NF = 0x02,
    PF = 0x04,
    XF = 0x08,
    HF = 0x10,
    YF = 0x20,
    ZF = 0x40,
    SF = 0x80
};
constexpr uint8_t XYF = XF | YF;

inline uint8_t rd(z80_core* c, uint16_t a) { return c->read(c->user, a); }
inline void wr(z80_core* c, uint16_t a, uint8_t v) { c->write(c->user, a, v); }
// Reads at PC and then advances it past the byte.
inline uint8_t fetch(z80_core* c) { return rd(c, c->PC++); }

// A 16-bit word, low byte at the address; the high byte is read first.
inline uint16_t z80_core_read16(z80_core* c, uint16_t a) {
    // The high byte is read before the low byte, an order that bus callbacks can observe.
    uint8_t hi = rd(c, static_cast<uint16_t>(a + 1));
    uint8_t lo = rd(c, a);
    return static_cast<uint16_t>(lo | hi << 8);
}
inline void write16(z80_core* c, uint16_t a, uint16_t v) {
    // Low byte at a, high byte at a + 1, wrapping at 16 bits; for example, a = 0xFFFF puts the
    // high byte at 0x0000.
    wr(c, a, static_cast<uint8_t>(v));
    wr(c, static_cast<uint16_t>(a + 1), static_cast<uint8_t>(v >> 8));
}
inline uint16_t fetch16(z80_core* c) {
    uint16_t v = z80_core_read16(c, c->PC);
    c->PC = static_cast<uint16_t>(c->PC + 2);
    return v;
}
inline void push(z80_core* c, uint16_t v) {
    // SP drops by 2 before the write; for example, SP = 0x8000 and v = 0x1234 give SP = 0x7FFE,
    // 0x34 at 0x7FFE and 0x12 at 0x7FFF.
    c->SP = static_cast<uint16_t>(c->SP - 2);
    write16(c, c->SP, v);
}
inline uint16_t pop(z80_core* c) {
    uint16_t v = z80_core_read16(c, c->SP);
    c->SP = static_cast<uint16_t>(c->SP + 2);
    return v;
}
// Only the low seven bits of R count, and bit 7 is kept; for example, R = 0xFF becomes 0x80.
inline void inc_r(z80_core* c) { c->R = static_cast<uint8_t>((c->R & 0x80) | ((c->R + 1) & 0x7f)); }
// The reverse of inc_r; for example, R = 0x80 becomes 0xFF.
inline void dec_r(z80_core* c) { c->R = static_cast<uint8_t>((c->R & 0x80) | ((c->R - 1) & 0x7f)); }

// Register pairs.
inline uint16_t pair(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>(hi << 8 | lo); }
inline uint16_t bc(const z80_core* c) { return pair(c->B, c->C); }
inline uint16_t de(const z80_core* c) { return pair(c->D, c->E); }
inline uint16_t hl(const z80_core* c) { return pair(c->H, c->L); }
inline void split(uint16_t v, uint8_t& hi, uint8_t& lo) {
    hi = static_cast<uint8_t>(v >> 8);
    lo = static_cast<uint8_t>(v);
}
inline void set_bc(z80_core* c, uint16_t v) { split(v, c->B, c->C); }
inline void set_de(z80_core* c, uint16_t v) { split(v, c->D, c->E); }
inline void set_hl(z80_core* c, uint16_t v) { split(v, c->H, c->L); }

// Flags as a byte.
inline uint8_t get_f(const z80_core* c) { return z80_core_get_f(c); }
// The flag byte is handed to z80_core_set_f, while cond reads the separate fields of c->flags.
inline void set_f(z80_core* c, uint8_t f) { z80_core_set_f(c, f); }
// True for an even count of set bits, which becomes PF after logical operations and rotates; for
// example, 0x03 is even and 0x07 is odd.
inline bool parity_even(uint8_t v) { return (__builtin_popcount(v) & 1) == 0; }
inline uint8_t sz_xy(uint8_t v) {
    // S, Y and X are copied from bits 7, 5 and 3 of the value, and Z is set when the value is 0.
    return static_cast<uint8_t>((v & (SF | XYF)) | (v == 0 ? ZF : 0));
}
inline uint8_t szp_xy(uint8_t v) {
    return static_cast<uint8_t>(sz_xy(v) | (parity_even(v) ? PF : 0));
}

// Condition codes NZ, Z, NC, C, PO, PE, P, M.
inline bool cond(const z80_core* c, int cc) {
    // cc is the 3-bit condition field; PV is tested for the PO and PE conditions and S for P and
    // M.
    switch (cc & 7) {
        case 0: return !c->flags.Z;
        case 1: return c->flags.Z;
        case 2: return !c->flags.C;
        case 3: return c->flags.C;
        case 4: return !c->flags.PV;
        case 5: return c->flags.PV;
        case 6: return !c->flags.S;
        default: return c->flags.S;
    }
}

// 8-bit arithmetic.
inline uint8_t add8(z80_core* c, uint8_t a, uint8_t b, int carry) {
    // H is bit 4 of a ^ b ^ r, the carry into bit 4. Overflow means operands of equal sign giving
    // a result of the other sign; for example, 0x7F + 0x01 = 0x80 sets S, H and PF and clears C.
    unsigned r = a + b + carry;
    uint8_t res = static_cast<uint8_t>(r);
    uint8_t f = static_cast<uint8_t>(sz_xy(res) | ((a ^ b ^ r) & HF) | (r > 0xff ? CF : 0) |
                                     (((a ^ ~b) & (a ^ r) & 0x80) ? PF : 0));
    set_f(c, f);
    return res;
}
// Flags of a - b - carry with X/Y taken from xy; returns the result.
inline uint8_t z80_core_sub_flags(z80_core* c, uint8_t a, uint8_t b, int carry, uint8_t xy) {
    // Unsigned wrap turns a borrow into a value above 0xFF; for example, 0x00 - 0x01 gives res
    // 0xFF with C, H and N set.
    unsigned r = static_cast<unsigned>(a - b - carry);
    uint8_t res = static_cast<uint8_t>(r);
    uint8_t f =
        static_cast<uint8_t>((res & SF) | (res == 0 ? ZF : 0) | (xy & XYF) | ((a ^ b ^ r) & HF) |
                             (r > 0xff ? CF : 0) | (((a ^ b) & (a ^ r) & 0x80) ? PF : 0) | NF);
    set_f(c, f);
    return res;
}
inline uint8_t sub8(z80_core* c, uint8_t a, uint8_t b, int carry) {
    unsigned r = static_cast<unsigned>(a - b - carry);
    // The result is passed as xy, so X and Y come from the result; CP in alu passes the operand
    // instead and discards the result.
    return z80_core_sub_flags(c, a, b, carry, static_cast<uint8_t>(r));
}

// The eight ALU operations of 0x80-0xBF and the immediate forms, on A.
inline void alu(z80_core* c, int op, uint8_t v) {
    // The 3-bit code selects ADD, ADC, SUB, SBC, AND, XOR, OR and CP; AND sets H, while XOR and OR
    // clear H, N and C.
    switch (op & 7) {
        case 0: c->A = add8(c, c->A, v, 0); break;
        case 1: c->A = add8(c, c->A, v, c->flags.C); break;
        case 2: c->A = sub8(c, c->A, v, 0); break;
        case 3: c->A = sub8(c, c->A, v, c->flags.C); break;
        case 4:
            c->A &= v;
            set_f(c, static_cast<uint8_t>(szp_xy(c->A) | HF));
            break;
        case 5:
            c->A ^= v;
            set_f(c, szp_xy(c->A));
            break;
        case 6:
            c->A |= v;
            set_f(c, szp_xy(c->A));
            break;
        // CP only sets flags, and A is unchanged.
        default: z80_core_sub_flags(c, c->A, v, 0, v); break;
    }
}

inline uint8_t inc8(z80_core* c, uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v + 1);
    // H is set when the low nibble wraps to 0 (0x0F to 0x10), PF only for 0x7F to 0x80, and C
    // keeps its old value.
    uint8_t f = static_cast<uint8_t>(sz_xy(r) | ((r & 0x0f) == 0 ? HF : 0) | (v == 0x7f ? PF : 0) |
                                     (c->flags.C ? CF : 0));
    set_f(c, f);
    return r;
}
inline uint8_t dec8(z80_core* c, uint8_t v) {
    uint8_t r = static_cast<uint8_t>(v - 1);
    // H marks a borrow out of the low nibble (v ends in 0), PF only for 0x80 to 0x7F, and C keeps
    // its old value.
    uint8_t f = static_cast<uint8_t>(sz_xy(r) | ((v & 0x0f) == 0 ? HF : 0) | (v == 0x80 ? PF : 0) |
                                     NF | (c->flags.C ? CF : 0));
    set_f(c, f);
    return r;
}

// Rotates and shifts of the CB page: RLC, RRC, RL, RR, SLA, SRA, SLL, SRL.
inline uint8_t rot(z80_core* c, int op, uint8_t v) {
    // carry is the bit shifted out; RL and RR bring in the old C, SRA keeps bit 7, and SLL brings
    // in a 1. For example, RL of 0x80 with C set gives 0x01 with C set.
    unsigned r;
    int carry;
    switch (op & 7) {
        case 0:
            carry = v >> 7;
            r = (v << 1) | carry;
            break;
        case 1:
            carry = v & 1;
            r = (v >> 1) | (carry << 7);
            break;
        case 2:
            carry = v >> 7;
            r = (v << 1) | c->flags.C;
            break;
        case 3:
            carry = v & 1;
            r = (v >> 1) | (c->flags.C << 7);
            break;
        case 4:
            carry = v >> 7;
            r = v << 1;
            break;
        case 5:
            carry = v & 1;
            r = (v >> 1) | (v & 0x80);
            break;
        case 6:
            carry = v >> 7;
            r = (v << 1) | 1;
            break;
        default:
            carry = v & 1;
            r = v >> 1;
            break;
    }
    uint8_t res = static_cast<uint8_t>(r);
    set_f(c, static_cast<uint8_t>(szp_xy(res) | (carry ? CF : 0)));
    return res;
}

// The CB page's writing operations on a value: rotate/shift (group 0), RES n (2), SET n (3).
inline uint8_t cb_modify(z80_core* c, int group, int n, uint8_t v) {
    switch (group) {
        case 0: return rot(c, n, v);
        // Only groups 0, 2 and 3 are meant here; any other group reaches the SET branch, so BIT
        // goes to bit() instead.
        case 2: return static_cast<uint8_t>(v & ~(1u << n));
        default: return static_cast<uint8_t>(v | (1u << n));
    }
}

// BIT n: X and Y come from xy (the operand, or the high byte of WZ for memory forms).
inline void bit(z80_core* c, int n, uint8_t v, uint8_t xy) {
    // b is 0 or the tested bit alone, so S can be set only for bit 7; a clear bit sets both Z and
    // PV, H is always set and C is kept.
    uint8_t b = static_cast<uint8_t>(v & (1u << n));
    uint8_t f = static_cast<uint8_t>((b & SF) | (b == 0 ? ZF | PF : 0) | HF | (xy & XYF) |
                                     (c->flags.C ? CF : 0));
    set_f(c, f);
}

// 16-bit arithmetic; WZ = first operand + 1.
inline uint16_t add16(z80_core* c, uint16_t a, uint16_t b) {
    // S, Z and PV are kept; X and Y come from bits 11 and 13 of the result, and H from the carry
    // into bit 12. For example, 0x0FFF + 0x0001 sets H; N is cleared because it is not in the kept
    // mask.
    unsigned r = a + b;
    c->WZ = static_cast<uint16_t>(a + 1);
    uint8_t f = static_cast<uint8_t>((get_f(c) & (SF | ZF | PF)) | ((r >> 8) & XYF) |
                                     (((a ^ b ^ r) >> 8) & HF) | (r > 0xffff ? CF : 0));
    set_f(c, f);
    return static_cast<uint16_t>(r);
}
inline uint16_t adc16(z80_core* c, uint16_t a, uint16_t b) {
    // Unlike add16, every flag comes from the 16-bit result, with overflow judged at bit 15.
    unsigned r = a + b + c->flags.C;
    uint16_t res = static_cast<uint16_t>(r);
    c->WZ = static_cast<uint16_t>(a + 1);
    uint8_t f = static_cast<uint8_t>(((res >> 8) & (SF | XYF)) | (res == 0 ? ZF : 0) |
                                     (((a ^ b ^ r) >> 8) & HF) | (r > 0xffff ? CF : 0) |
                                     (((a ^ ~b) & (a ^ r) & 0x8000) ? PF : 0));
    set_f(c, f);
    return res;
}
inline uint16_t sbc16(z80_core* c, uint16_t a, uint16_t b) {
    // A borrow wraps r above 0xFFFF, which sets C, as in the 8-bit subtraction.
    unsigned r = static_cast<unsigned>(a - b - c->flags.C);
    uint16_t res = static_cast<uint16_t>(r);
    c->WZ = static_cast<uint16_t>(a + 1);
    uint8_t f = static_cast<uint8_t>(((res >> 8) & (SF | XYF)) | (res == 0 ? ZF : 0) |
                                     (((a ^ b ^ r) >> 8) & HF) | (r > 0xffff ? CF : 0) |
                                     (((a ^ b) & (a ^ r) & 0x8000) ? PF : 0) | NF);
    set_f(c, f);
    return res;
}

// Registers by their 3-bit code (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A; 6 is memory and not handled here).
inline uint8_t get_reg(const z80_core* c, int r) {
    // Code 6 reaches the default like 7, so memory operands have to be resolved by the caller
    // before these are used.
    switch (r & 7) {
        case 0: return c->B;
        case 1: return c->C;
        case 2: return c->D;
        case 3: return c->E;
        case 4: return c->H;
        case 5: return c->L;
        default: return c->A;
    }
}
inline void set_reg(z80_core* c, int r, uint8_t v) {
    switch (r & 7) {
        case 0: c->B = v; break;
        case 1: c->C = v; break;
        case 2: c->D = v; break;
        case 3: c->E = v; break;
        case 4: c->H = v; break;
        case 5: c->L = v; break;
        default: c->A = v; break;
    }
}

} // namespace z80_ops

// Port input through C and the block I/O steps (dir +1 or -1; rep for the repeating forms).
uint8_t z80_core_in_c(z80_core* c);
void z80_core_ini(z80_core* c, int dir, bool rep);
void z80_core_outi(z80_core* c, int dir, bool rep);
