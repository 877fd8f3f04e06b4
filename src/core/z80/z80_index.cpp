// DD/FD-prefixed Z80 opcodes (IX or IY in place of HL, their halves in place of H and L,
// (index+d) in place of (HL)) and the DDCB/FDCB forms.
#include "core/z80/z80.h"
#include "core/z80/z80_ops.h"

using namespace z80_ops;

namespace {

// Register by code with H and L replaced by the index register's halves.
uint8_t get_half(const z80_core* c, uint16_t idx, int r) {
    // Codes 4 and 5 (H and L) become the index register's high and low bytes, and every other code
    // goes to the plain register, so A to E behave as without the prefix; for example, IX = 0x1234
    // with r = 4 gives 0x12.
    if (r == 4) return static_cast<uint8_t>(idx >> 8);
    if (r == 5) return static_cast<uint8_t>(idx);
    return get_reg(c, r);
}

// Writes only the named half and keeps the other; for example, idx = 0x1234, r = 5, v = 0xAB
// leaves idx = 0x12AB.
void set_half(z80_core* c, uint16_t& idx, int r, uint8_t v) {
    if (r == 4) {
        idx = static_cast<uint16_t>((idx & 0x00ff) | v << 8);
    } else if (r == 5) {
        idx = static_cast<uint16_t>((idx & 0xff00) | v);
    } else {
        set_reg(c, r, v);
    }
}

// The effective address index + d; it also goes into WZ.
uint16_t displaced(z80_core* c, uint16_t idx) {
    // The displacement is signed and the sum wraps at 16 bits; for example, byte 0xFE is d = -2,
    // so IX = 0x1000 addresses 0x0FFE.
    int8_t d = static_cast<int8_t>(fetch(c));
    c->WZ = static_cast<uint16_t>(idx + d);
    return c->WZ;
}

// In the DDCB/FDCB forms the displacement byte comes before the operation byte, so displaced must
// run before the fetch of op; group 1 is BIT and only reads, groups 0, 2 and 3 write back.
void exec_index_cb(z80_core* c, uint16_t idx) {
    uint16_t a = displaced(c, idx);
    uint8_t op = fetch(c);
    int r = op & 7, n = (op >> 3) & 7, group = op >> 6;
    uint8_t v = rd(c, a);
    if (group == 1) {
        c->cycles += 20;
        // For BIT on memory, X and Y come from the high byte of the effective address, which is
        // also WZ.
        bit(c, n, v, static_cast<uint8_t>(a >> 8));
        return;
    }
    c->cycles += 23;
    v = cb_modify(c, group, n, v);
    wr(c, a, v);
    // With r other than 6 the modified value is also copied into that register; set_reg here means
    // the plain H and L, not the index halves.
    if (r != 6) set_reg(c, r, v);
}

} // namespace

// Runs one instruction after a DD or FD prefix; idx refers to IX or IY itself, so every assignment
// to it changes that register, and inc_r counts this second opcode fetch.
void z80_core_exec_index(z80_core* c, uint16_t& idx) {
    uint8_t op = fetch(c);
    inc_r(c);
    // The table's cycles are added before dispatch; the DDCB path adds its own count on top.
    c->cycles += z80_cycles_index[op];
    switch (op) {
        // add16 also sets WZ to the old idx + 1.
        case 0x09: idx = add16(c, idx, bc(c)); return;
        case 0x19: idx = add16(c, idx, de(c)); return;
        case 0x29: idx = add16(c, idx, idx); return;
        case 0x39: idx = add16(c, idx, c->SP); return;
        case 0x21: idx = fetch16(c); return;
        case 0x22: {
            uint16_t a = fetch16(c);
            write16(c, a, idx);
            // WZ takes the operand address + 1, as in LD IX,(nn) below.
            c->WZ = static_cast<uint16_t>(a + 1);
            return;
        }
        case 0x2a: {
            uint16_t a = fetch16(c);
            idx = z80_core_read16(c, a);
            c->WZ = static_cast<uint16_t>(a + 1);
            return;
        }
        case 0x23: idx = static_cast<uint16_t>(idx + 1); return;
        case 0x2b: idx = static_cast<uint16_t>(idx - 1); return;
        case 0x24:
        case 0x2c: {
            // op >> 3 is 4 for 0x24 (0b00100100) and 5 for 0x2c (0b00101100), so the same code
            // serves the high and low halves; the same holds for the DEC and LD n pairs below.
            int r = op >> 3;
            set_half(c, idx, r, inc8(c, get_half(c, idx, r)));
            return;
        }
        case 0x25:
        case 0x2d: {
            int r = op >> 3;
            set_half(c, idx, r, dec8(c, get_half(c, idx, r)));
            return;
        }
        case 0x26:
        case 0x2e: set_half(c, idx, op >> 3, fetch(c)); return;
        case 0x34: {
            uint16_t a = displaced(c, idx);
            wr(c, a, inc8(c, rd(c, a)));
            return;
        }
        case 0x35: {
            uint16_t a = displaced(c, idx);
            wr(c, a, dec8(c, rd(c, a)));
            return;
        }
        case 0x36: {
            uint16_t a = displaced(c, idx);
            // The displacement was fetched by displaced, so the next byte fetched is the immediate
            // value.
            wr(c, a, fetch(c));
            return;
        }
        case 0xcb: exec_index_cb(c, idx); return;
        case 0xe1: idx = pop(c); return;
        case 0xe5: push(c, idx); return;
        case 0xe3: {
            uint16_t v = z80_core_read16(c, c->SP);
            write16(c, c->SP, idx);
            // EX (SP),IX: the index takes the old stack word, which also goes into WZ.
            idx = c->WZ = v;
            return;
        }
        case 0xe9: c->PC = idx; return;
        case 0xf9: c->SP = idx; return;
        default: break;
    }
    // A table entry of 4 marks opcodes that do not involve HL; R is stepped back before the plain
    // opcode handler takes over.
    if (z80_cycles_index[op] == 4) { // does not involve HL: the plain opcode
        dec_r(c);
        z80_core_exec(c, op);
        return;
    }
    // For 0x40-0x7F, dst and src are the LD operand codes. With src or dst 6 the other side is a
    // plain register, so LD H,(IX+d) loads H and not the index's high half; for example, 0x7E
    // gives dst 7 (A) and src 6, loading A from (IX+d).
    int dst = (op >> 3) & 7, src = op & 7;
    if (op < 0x80) { // LD between registers, index halves and (index+d)
        if (src == 6) {
            set_reg(c, dst, rd(c, displaced(c, idx)));
        } else if (dst == 6) {
            wr(c, displaced(c, idx), get_reg(c, src));
        } else {
            set_half(c, idx, dst, get_half(c, idx, src));
        }
    } else { // ALU with an index half or (index+d)
        // op >> 3 is 16 to 23 here and alu keeps its low three bits; for example, 0x86 selects 0
        // (ADD) and 0xBE selects 7 (CP).
        alu(c, op >> 3, src == 6 ? rd(c, displaced(c, idx)) : get_half(c, idx, src));
    }
}
