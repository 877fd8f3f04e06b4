// ED-prefixed Z80 opcodes: port I/O through C, 16-bit ADC/SBC and loads, NEG, returns from
// interrupts, interrupt modes, I/R transfers, RRD/RLD and the block instructions.
#include <cstdio>

#include "core/z80/z80.h"
#include "core/z80/z80_ops.h"

using namespace z80_ops;

namespace {

// The two bits p select BC, DE, HL or SP in that order, the pair order of the ED 16-bit opcodes.
uint16_t get_rp(const z80_core* c, int p) {
    switch (p & 3) {
        case 0: return bc(c);
        case 1: return de(c);
        case 2: return hl(c);
        default: return c->SP;
    }
}

void set_rp(z80_core* c, int p, uint16_t v) {
    switch (p & 3) {
        case 0: set_bc(c, v); break;
        case 1: set_de(c, v); break;
        case 2: set_hl(c, v); break;
        default: c->SP = v; break;
    }
}

// A repeating block instruction that goes round again: back to its first byte, 5 more
// T-states, WZ = its address + 1, and X/Y from bits 11 and 13 of that address.
bool repeat(z80_core* c) {
    // The instruction is two bytes long, so PC minus 2 points at its ED prefix and the next step
    // runs it again.
    c->PC = static_cast<uint16_t>(c->PC - 2);
    c->cycles += 5;
    c->WZ = static_cast<uint16_t>(c->PC + 1);
    c->flags.X = (c->PC >> 11) & 1;
    c->flags.Y = (c->PC >> 13) & 1;
    return true;
}

// dir is +1 for LDI/LDIR and -1 for LDD/LDDR. BC counts down with 16-bit wraparound, so a start
// value of 0 gives 65536 transfers; P/V stays set while BC has not reached 0.
void ld_block(z80_core* c, int dir, bool rep) {
    uint8_t v = rd(c, hl(c));
    wr(c, de(c), v);
    set_hl(c, static_cast<uint16_t>(hl(c) + dir));
    set_de(c, static_cast<uint16_t>(de(c) + dir));
    uint16_t count = static_cast<uint16_t>(bc(c) - 1);
    set_bc(c, count);
    // X and Y come from value + A: the bit of n at the X position and bit 1 of n. For example v =
    // 0x10 and A = 0x22 give n = 0x32, whose bit 1 sets Y.
    uint8_t n = static_cast<uint8_t>(v + c->A);
    set_f(c, static_cast<uint8_t>((get_f(c) & (SF | ZF | CF)) | (count ? PF : 0) | (n & XF) |
                                  ((n & 0x02) ? YF : 0)));
    if (rep && count) repeat(c);
}

// Compares A with (HL) without storing anything: S, Z and H come from A minus the byte, N is set
// and C keeps its old value.
void cp_block(z80_core* c, int dir, bool rep) {
    uint8_t v = rd(c, hl(c));
    uint8_t r = static_cast<uint8_t>(c->A - v);
    uint8_t h = (c->A ^ v ^ r) & HF;
    set_hl(c, static_cast<uint16_t>(hl(c) + dir));
    uint16_t count = static_cast<uint16_t>(bc(c) - 1);
    set_bc(c, count);
    c->WZ = static_cast<uint16_t>(c->WZ + dir);
    // For the X and Y bits the result is first lowered by one when a half borrow occurred.
    uint8_t n = static_cast<uint8_t>(r - (h ? 1 : 0));
    set_f(c, static_cast<uint8_t>((r & SF) | (r == 0 ? ZF : 0) | h | (count ? PF : 0) | NF |
                                  (get_f(c) & CF) | (n & XF) | ((n & 0x02) ? YF : 0)));
    // The repeating forms stop when BC reaches 0 or when a byte equal to A is found (r == 0).
    if (rep && count && r != 0) repeat(c);
}

// Flags of the block I/O instructions from the transferred value and k = value + the
// adjusted C or L; a repetition also changes H and P/V as the processor does.
void io_block_flags(z80_core* c, uint8_t value, unsigned k, bool rep) {
    // B has already been decremented by the caller, so every flag here is based on the count that
    // is left.
    uint8_t b = c->B;
    // k can reach 0x1fe; a value above 0xff sets both H and C.
    bool carry = k > 0xff;
    bool pv = parity_even(static_cast<uint8_t>((k & 7) ^ b));
    bool h = carry;
    set_f(c, static_cast<uint8_t>(sz_xy(b) | ((value & 0x80) ? NF : 0) | (carry ? HF | CF : 0) |
                                  (pv ? PF : 0)));
    // Flags for INI/IND/OUTI/OUTD are final here; only a repetition with B still non-zero goes on
    // to adjust H and P/V.
    if (!rep || b == 0) return;
    repeat(c);
    // After a carry, bit 7 of the transferred value decides whether B is treated as about to
    // decrease or increase. That choice sets which parity is folded into P/V and when H is set:
    // B's low nibble 0x0 in the first case, 0xf in the second.
    if (carry) {
        if (value & 0x80) {
            pv ^= !parity_even(static_cast<uint8_t>((b - 1) & 7));
            h = (b & 0x0f) == 0x00;
        } else {
            pv ^= !parity_even(static_cast<uint8_t>((b + 1) & 7));
            h = (b & 0x0f) == 0x0f;
        }
    } else {
        pv ^= !parity_even(static_cast<uint8_t>(b & 7));
    }
    c->flags.PV = pv;
    c->flags.H = h;
}

} // namespace

// IN r,(C): S, Z and P/V from the byte, H and N cleared, C, X and Y kept.
uint8_t z80_core_in_c(z80_core* c) {
    // Only the 8-bit C is passed as the port, so B does not reach the callback. WZ is taken from
    // the full BC.
    uint8_t v = c->port_in(c, c->C);
    c->WZ = static_cast<uint16_t>(bc(c) + 1);
    set_f(c, static_cast<uint8_t>((v & SF) | (v == 0 ? ZF : 0) | (parity_even(v) ? PF : 0) |
                                  (get_f(c) & (CF | XYF))));
    return v;
}

// INI/IND (dir +1/-1), repeating when rep.
void z80_core_ini(z80_core* c, int dir, bool rep) {
    uint8_t v = c->port_in(c, c->C);
    // WZ is computed from BC before B is decremented, unlike OUTI/OUTD below.
    c->WZ = static_cast<uint16_t>(bc(c) + dir);
    wr(c, hl(c), v);
    c->B = static_cast<uint8_t>(c->B - 1);
    set_hl(c, static_cast<uint16_t>(hl(c) + dir));
    // The second term is the low byte of C + dir; for example C = 0xff with dir +1 gives 0, so k
    // is just the input byte.
    io_block_flags(c, v, v + static_cast<uint8_t>(c->C + dir), rep);
}

// OUTI/OUTD (dir +1/-1), repeating when rep.
void z80_core_outi(z80_core* c, int dir, bool rep) {
    uint8_t v = rd(c, hl(c));
    // Here B is decremented before both the WZ calculation and the port write, so the new B is
    // used for both.
    c->B = static_cast<uint8_t>(c->B - 1);
    c->WZ = static_cast<uint16_t>(bc(c) + dir);
    c->port_out(c, c->C, v);
    set_hl(c, static_cast<uint16_t>(hl(c) + dir));
    // L is read after HL has been stepped; for example L = 0xff with dir +1 gives L = 0 and k
    // equal to the value sent.
    io_block_flags(c, v, v + static_cast<unsigned>(c->L), rep);
}

void z80_core_exec_ed(z80_core* c) {
    uint8_t op = fetch(c);
    inc_r(c);
    // The table entry is charged before decoding; a repeat in a block instruction adds its 5
    // T-states later.
    c->cycles += z80_cycles_ed[op];
    if (op >= 0xa0) {
        // The mask accepts only A0-A3, A8-AB, B0-B3 and B8-BB; bit 3 selects decrementing and bit
        // 4 repeating. Other bytes from A0 upward end at the unknown-opcode message.
        if ((op & 0xe4) == 0xa0) {
            int dir = (op & 0x08) ? -1 : 1;
            bool rep = op & 0x10;
            switch (op & 3) {
                case 0: ld_block(c, dir, rep); break;
                case 1: cp_block(c, dir, rep); break;
                case 2: z80_core_ini(c, dir, rep); break;
                default: z80_core_outi(c, dir, rep); break;
            }
            return;
        }
    } else if (op >= 0x40 && op < 0x80 && op != 0x4e && op != 0x6e && op != 0x77 && op != 0x7f) {
        int y = (op >> 3) & 7, p = y >> 1;
        switch (op & 7) {
            case 0: {
                uint8_t v = z80_core_in_c(c);
                // With y = 6 (ED 70) only the flags are updated and the byte is discarded.
                if (y != 6) set_reg(c, y, v);
                return;
            }
            case 1:
                // With y = 6 (ED 71) a zero byte is written to the port.
                c->port_out(c, c->C, y == 6 ? 0 : get_reg(c, y));
                c->WZ = static_cast<uint16_t>(bc(c) + 1);
                return;
            case 2:
                // Odd y is ADC HL,rp and even y is SBC HL,rp; p = y >> 1 picks the pair.
                set_hl(c, (y & 1) ? adc16(c, hl(c), get_rp(c, p)) : sbc16(c, hl(c), get_rp(c, p)));
                return;
            case 3: {
                uint16_t a = fetch16(c);
                // Odd y loads the pair from the 16-bit operand address and even y stores it there;
                // either way WZ ends one past that address.
                if (y & 1) {
                    set_rp(c, p, z80_core_read16(c, a));
                } else {
                    write16(c, a, get_rp(c, p));
                }
                c->WZ = static_cast<uint16_t>(a + 1);
                return;
            }
            // Every ED 4x/5x/6x/7x opcode whose low three bits are 4 is NEG, computed as 0 - A so
            // the flags follow the subtraction rules.
            case 4: c->A = sub8(c, 0, c->A, 0); return;
            case 5:
                // Every low-3-bit value of 5 is handled the same way, so RETI also copies IFF2
                // into IFF1 as RETN does.
                c->IFF1 = c->IFF2;
                c->PC = c->WZ = pop(c);
                return;
            // The low two bits of y pick the mode: 0 gives mode 0, 2 gives mode 1, and 3 gives
            // mode 2. For example ED 56 (y = 2) sets mode 1 and ED 5E (y = 3) sets mode 2.
            case 6: c->im = (y & 3) == 0 ? 0 : (y & 3) == 2 ? 1 : 2; return;
            default:
                switch (y) {
                    case 0: c->I = c->A; return;
                    case 1: c->R = c->A; return;
                    case 2:
                    case 3:
                        c->A = y == 2 ? c->I : c->R;
                        set_f(c, static_cast<uint8_t>(sz_xy(c->A) | (c->IFF2 ? PF : 0) |
                                                      (get_f(c) & CF)));
                        return;
                    case 4:
                    case 5: {
                        uint16_t a = hl(c);
                        uint8_t v = rd(c, a);
                        uint8_t m;
                        if (y == 4) { // RRD
                            // The nibbles rotate through A and (HL). With A = 0x12 and (HL) =
                            // 0x34, RRD gives (HL) = 0x23 and A = 0x14, while RLD gives (HL) =
                            // 0x42 and A = 0x13.
                            m = static_cast<uint8_t>(c->A << 4 | v >> 4);
                            c->A = static_cast<uint8_t>((c->A & 0xf0) | (v & 0x0f));
                        } else { // RLD
                            m = static_cast<uint8_t>(v << 4 | (c->A & 0x0f));
                            c->A = static_cast<uint8_t>((c->A & 0xf0) | v >> 4);
                        }
                        wr(c, a, m);
                        c->WZ = static_cast<uint16_t>(a + 1);
                        set_f(c, static_cast<uint8_t>(szp_xy(c->A) | (get_f(c) & CF)));
                        return;
                    }
                    default: break;
                }
                break;
        }
    }
    // Reached by every byte not decoded above; only the message is printed and the instruction
    // acts as a no-op apart from its time, R and the PC advance.
    std::fprintf(stderr, "unknown ED opcode: %02X\n", op);
}
