// Unprefixed Z80 opcodes.
#include <cstdio>

#include "core/z80/z80.h"
#include "core/z80/z80_ops.h"

using namespace z80_ops;

namespace {

// JR and DJNZ; a taken conditional jump costs extra T-states beyond the table's time.
void jr(z80_core* c, bool taken, int extra) {
    // The displacement is always fetched, so PC passes the operand even when the jump is not
    // taken. It is signed and counted from the address after the operand; for example at 0x1000 a
    // byte of 0xFE gives 0x1002 - 2 = 0x1000.
    int8_t d = static_cast<int8_t>(fetch(c));
    if (taken) {
        c->PC = c->WZ = static_cast<uint16_t>(c->PC + d);
        // Only conditional jumps and DJNZ pass a non-zero extra, 5 T-states when taken;
        // unconditional JR passes 0.
        c->cycles += extra;
    }
}

void jp(z80_core* c, bool taken) {
    uint16_t target = fetch16(c);
    // WZ gets the operand address even when the jump is not taken.
    c->WZ = target;
    if (taken) c->PC = target;
}

void call(z80_core* c, bool taken) {
    uint16_t target = fetch16(c);
    c->WZ = target;
    if (taken) {
        // The pushed return address is the byte after the two operand bytes, because fetch16 has
        // already advanced PC.
        push(c, c->PC);
        c->PC = target;
    }
}

void ret(z80_core* c) { c->PC = c->WZ = pop(c); }

void rst(z80_core* c, uint16_t target) {
    push(c, c->PC);
    c->PC = c->WZ = target;
}

// RLCA, RRCA, RLA, RRA: S, Z and P/V are kept; H and N cleared; X and Y from the result.
void rotate_a(z80_core* c, int op) {
    uint8_t a = c->A;
    int carry;
    unsigned r;
    // op is the opcode shifted right by 3: 0 RLCA and 1 RRCA rotate through the bit that falls
    // out, while 2 RLA and 3 RRA rotate through the old carry. For example RLA with A = 0x80 and C
    // = 1 gives A = 0x01 with C set.
    switch (op) {
        case 0:
            carry = a >> 7;
            r = (a << 1) | carry;
            break;
        case 1:
            carry = a & 1;
            r = (a >> 1) | (carry << 7);
            break;
        case 2:
            carry = a >> 7;
            r = (a << 1) | c->flags.C;
            break;
        default:
            carry = a & 1;
            r = (a >> 1) | (c->flags.C << 7);
            break;
    }
    c->A = static_cast<uint8_t>(r);
    set_f(c, static_cast<uint8_t>((get_f(c) & (SF | ZF | PF)) | (c->A & XYF) | (carry ? CF : 0)));
}

void daa(z80_core* c) {
    uint8_t a = c->A;
    uint8_t f = get_f(c);
    uint8_t adjust = 0;
    bool carry = f & CF;
    // The correction is built from H, C and A itself, then subtracted after a subtraction (N set)
    // and added otherwise.
    if ((f & HF) || (a & 0x0f) > 9) adjust |= 0x06;
    // Once the high correction is used, carry stays set. For example A = 0x9A after an addition
    // with H and C clear gives 0x9A + 0x66 = 0x00 with C set, and H set from bit 4 of 0x9A ^ 0x00.
    if (carry || a > 0x99) {
        adjust |= 0x60;
        carry = true;
    }
    uint8_t r = (f & NF) ? static_cast<uint8_t>(a - adjust) : static_cast<uint8_t>(a + adjust);
    c->A = r;
    set_f(c, static_cast<uint8_t>(szp_xy(r) | (f & NF) | ((a ^ r) & HF) | (carry ? CF : 0)));
}

void ex_af(z80_core* c) {
    // F is saved packed because F_ is kept as a byte while the live flags are separate bits.
    uint8_t a = c->A, f = get_f(c);
    c->A = c->A_;
    set_f(c, c->F_);
    c->A_ = a;
    c->F_ = f;
}

// Swaps only BC, DE and HL; A and F are exchanged separately by ex_af.
void exx(z80_core* c) {
    auto swap = [](uint8_t& x, uint8_t& y) {
        uint8_t t = x;
        x = y;
        y = t;
    };
    swap(c->B, c->B_);
    swap(c->C, c->C_);
    swap(c->D, c->D_);
    swap(c->E, c->E_);
    swap(c->H, c->H_);
    swap(c->L, c->L_);
}

// SCF and CCF: X and Y from A.
void scf_ccf(z80_core* c, bool complement) {
    uint8_t f = get_f(c);
    uint8_t nf = static_cast<uint8_t>((f & (SF | ZF | PF)) | (c->A & XYF));
    if (complement) {
        // SCF sets C and leaves H and N clear. CCF moves the old carry into H and inverts C.
        nf |= (f & CF) ? HF : CF;
    } else {
        nf |= CF;
    }
    set_f(c, nf);
}

} // namespace

void z80_core_exec(z80_core* c, uint8_t op) {
    // Time and the R increment for this byte are applied before decoding, so prefixed handlers and
    // conditional branches only add what comes on top.
    c->cycles += z80_cycles_main[op];
    inc_r(c);
    switch (op) {
        case 0x00: break;
        case 0x01: set_bc(c, fetch16(c)); break;
        case 0x11: set_de(c, fetch16(c)); break;
        case 0x21: set_hl(c, fetch16(c)); break;
        case 0x31: c->SP = fetch16(c); break;
        case 0x02:
        case 0x12: {
            uint16_t a = op == 0x02 ? bc(c) : de(c);
            wr(c, a, c->A);
            // After LD (BC),A or LD (DE),A, the high byte of WZ is A and the low byte is the
            // address low byte plus one without carry; for example BC = 0x12FF with A = 0x55 gives
            // WZ = 0x5500.
            c->WZ = static_cast<uint16_t>(c->A << 8 | ((a + 1) & 0xff));
            break;
        }
        case 0x0a:
        case 0x1a: {
            uint16_t a = op == 0x0a ? bc(c) : de(c);
            c->A = rd(c, a);
            c->WZ = static_cast<uint16_t>(a + 1);
            break;
        }
        case 0x22: {
            uint16_t a = fetch16(c);
            write16(c, a, hl(c));
            c->WZ = static_cast<uint16_t>(a + 1);
            break;
        }
        case 0x2a: {
            uint16_t a = fetch16(c);
            set_hl(c, z80_core_read16(c, a));
            c->WZ = static_cast<uint16_t>(a + 1);
            break;
        }
        case 0x32: {
            uint16_t a = fetch16(c);
            wr(c, a, c->A);
            c->WZ = static_cast<uint16_t>(c->A << 8 | ((a + 1) & 0xff));
            break;
        }
        case 0x3a: {
            uint16_t a = fetch16(c);
            c->A = rd(c, a);
            c->WZ = static_cast<uint16_t>(a + 1);
            break;
        }
        case 0x03: set_bc(c, static_cast<uint16_t>(bc(c) + 1)); break;
        case 0x13: set_de(c, static_cast<uint16_t>(de(c) + 1)); break;
        case 0x23: set_hl(c, static_cast<uint16_t>(hl(c) + 1)); break;
        case 0x33: c->SP = static_cast<uint16_t>(c->SP + 1); break;
        case 0x0b: set_bc(c, static_cast<uint16_t>(bc(c) - 1)); break;
        case 0x1b: set_de(c, static_cast<uint16_t>(de(c) - 1)); break;
        case 0x2b: set_hl(c, static_cast<uint16_t>(hl(c) - 1)); break;
        case 0x3b: c->SP = static_cast<uint16_t>(c->SP - 1); break;
        case 0x09: set_hl(c, add16(c, hl(c), bc(c))); break;
        case 0x19: set_hl(c, add16(c, hl(c), de(c))); break;
        case 0x29: set_hl(c, add16(c, hl(c), hl(c))); break;
        case 0x39: set_hl(c, add16(c, hl(c), c->SP)); break;
        case 0x34: {
            uint16_t a = hl(c);
            // Read-modify-write: inc8 sets the flags from the old byte and the result is written
            // back to the same address.
            wr(c, a, inc8(c, rd(c, a)));
            break;
        }
        case 0x35: {
            uint16_t a = hl(c);
            wr(c, a, dec8(c, rd(c, a)));
            break;
        }
        case 0x36: {
            uint8_t n = fetch(c);
            wr(c, hl(c), n);
            break;
        }
        case 0x04:
        case 0x0c:
        case 0x14:
        case 0x1c:
        case 0x24:
        case 0x2c:
        case 0x3c: {
            // Bits 3-5 give the register index, the same numbering get_reg uses; index 6 (0x34) is
            // handled above as the memory form.
            int r = op >> 3;
            set_reg(c, r, inc8(c, get_reg(c, r)));
            break;
        }
        case 0x05:
        case 0x0d:
        case 0x15:
        case 0x1d:
        case 0x25:
        case 0x2d:
        case 0x3d: {
            int r = op >> 3;
            set_reg(c, r, dec8(c, get_reg(c, r)));
            break;
        }
        case 0x06:
        case 0x0e:
        case 0x16:
        case 0x1e:
        case 0x26:
        case 0x2e:
        case 0x3e: set_reg(c, op >> 3, fetch(c)); break;
        case 0x07:
        case 0x0f:
        case 0x17:
        case 0x1f: rotate_a(c, op >> 3); break;
        case 0x08: ex_af(c); break;
        case 0x10:
            // DJNZ decrements B first and jumps while the result is non-zero, so B = 1 falls
            // through and B = 0 loops 256 times.
            c->B = static_cast<uint8_t>(c->B - 1);
            jr(c, c->B != 0, 5);
            break;
        case 0x18: jr(c, true, 0); break;
        case 0x20:
        case 0x28:
        case 0x30:
        // Bits 3-4 select one of four conditions for the conditional JR forms.
        case 0x38: jr(c, cond(c, (op >> 3) & 3), 5); break;
        case 0x27: daa(c); break;
        case 0x2f:
            c->A = static_cast<uint8_t>(~c->A);
            set_f(c,
                  static_cast<uint8_t>((get_f(c) & (SF | ZF | PF | CF)) | HF | NF | (c->A & XYF)));
            break;
        case 0x37: scf_ccf(c, false); break;
        case 0x3f: scf_ccf(c, true); break;
        // PC is already past HALT; z80_core_step then feeds NOPs until an interrupt clears halted,
        // so the pushed return address is the byte after HALT.
        case 0x76: c->halted = 1; break;
        // Conditional returns, jumps and calls.
        case 0xc0:
        case 0xc8:
        case 0xd0:
        case 0xd8:
        case 0xe0:
        case 0xe8:
        case 0xf0:
        case 0xf8:
            if (cond(c, op >> 3)) {
                ret(c);
                // The table time covers the case where the return is not taken; a taken return
                // adds 6.
                c->cycles += 6;
            }
            break;
        case 0xc2:
        case 0xca:
        case 0xd2:
        case 0xda:
        case 0xe2:
        case 0xea:
        case 0xf2:
        case 0xfa: jp(c, cond(c, op >> 3)); break;
        case 0xc4:
        case 0xcc:
        case 0xd4:
        case 0xdc:
        case 0xe4:
        case 0xec:
        case 0xf4:
        case 0xfc: {
            bool taken = cond(c, op >> 3);
            call(c, taken);
            // A taken conditional call adds 7 for the push, on top of the table time.
            if (taken) c->cycles += 7;
            break;
        }
        case 0xc1: set_bc(c, pop(c)); break;
        case 0xd1: set_de(c, pop(c)); break;
        case 0xe1: set_hl(c, pop(c)); break;
        case 0xf1: {
            uint16_t v = pop(c);
            // The high byte of the popped word goes to A and the low byte to F, matching the order
            // PUSH AF uses.
            c->A = static_cast<uint8_t>(v >> 8);
            set_f(c, static_cast<uint8_t>(v));
            break;
        }
        case 0xc5: push(c, bc(c)); break;
        case 0xd5: push(c, de(c)); break;
        case 0xe5: push(c, hl(c)); break;
        case 0xf5: push(c, pair(c->A, get_f(c))); break;
        case 0xc3: jp(c, true); break;
        case 0xc9: ret(c); break;
        case 0xcd: call(c, true); break;
        case 0xc6:
        case 0xce:
        case 0xd6:
        case 0xde:
        case 0xe6:
        case 0xee:
        case 0xf6:
        // Bits 3-5 of the opcode choose the operation that alu applies to A and the immediate
        // byte.
        case 0xfe: alu(c, op >> 3, fetch(c)); break;
        case 0xc7:
        case 0xcf:
        case 0xd7:
        case 0xdf:
        case 0xe7:
        case 0xef:
        case 0xf7:
        // The restart address is bits 3-5 of the opcode in place, for example 0xEF gives 0x0028.
        case 0xff: rst(c, op & 0x38); break;
        // Each prefix handler fetches its own next byte, so this byte's time and R increment are
        // already charged.
        case 0xcb: z80_core_exec_cb(c); break;
        case 0xdd: z80_core_exec_index(c, c->IX); break;
        case 0xed: z80_core_exec_ed(c); break;
        case 0xfd: z80_core_exec_index(c, c->IY); break;
        case 0xd3: {
            uint8_t n = fetch(c);
            c->port_out(c, n, c->A);
            c->WZ = static_cast<uint16_t>(c->A << 8 | ((n + 1) & 0xff));
            break;
        }
        case 0xdb: {
            uint8_t n = fetch(c);
            // WZ is built from A before the read replaces A, so this order must stay.
            c->WZ = static_cast<uint16_t>((c->A << 8 | n) + 1);
            c->A = c->port_in(c, n);
            break;
        }
        case 0xd9: exx(c); break;
        case 0xe3: {
            uint16_t v = z80_core_read16(c, c->SP);
            write16(c, c->SP, hl(c));
            set_hl(c, v);
            c->WZ = v;
            break;
        }
        // JP (HL) leaves WZ unchanged, unlike the other jumps.
        case 0xe9: c->PC = hl(c); break;
        case 0xeb: {
            uint16_t t = de(c);
            set_de(c, hl(c));
            set_hl(c, t);
            break;
        }
        case 0xf3:
            c->IFF1 = 0;
            c->IFF2 = 0;
            break;
        // Interrupts are not enabled here; z80_core_step sets both IFFs after this instruction and
        // still skips the interrupt check once.
        case 0xfb: c->ei_delay = 1; break;
        case 0xf9: c->SP = hl(c); break;
        default:
            // 0x76, which would be LD (HL),(HL), was taken as HALT above, so here at most one
            // operand is memory.
            if (op < 0x80) { // LD r,r' and LD r,(HL) / LD (HL),r
                int dst = (op >> 3) & 7, src = op & 7;
                uint8_t v = src == 6 ? rd(c, hl(c)) : get_reg(c, src);
                if (dst == 6) {
                    wr(c, hl(c), v);
                } else {
                    set_reg(c, dst, v);
                }
            } else { // ALU A,r / A,(HL)
                // 0x80-0xBF: bits 3-5 choose the operation and bits 0-2 the source, with 6 meaning
                // the byte at HL.
                int src = op & 7;
                alu(c, op >> 3, src == 6 ? rd(c, hl(c)) : get_reg(c, src));
            }
            break;
    }
}
