// CB-prefixed Z80 opcodes: rotates and shifts, BIT, RES and SET.
#include "core/z80/z80.h"
#include "core/z80/z80_ops.h"

using namespace z80_ops;

void z80_core_exec_cb(z80_core* c) {
    // Fetching the second byte counts as another opcode fetch, so R is incremented again and 8
    // T-states are charged before any memory operand.
    uint8_t op = fetch(c);
    inc_r(c);
    c->cycles += 8;
    int r = op & 7, n = (op >> 3) & 7, group = op >> 6;
    // Operand (HL) adds a memory access: BIT totals 12 T-states, and the read-modify-write forms
    // total 15 and write their result back.
    if (r == 6) {
        uint16_t a = hl(c);
        uint8_t v = rd(c, a);
        if (group == 1) {
            c->cycles += 4;
            // BIT n,(HL) takes X and Y from the high byte of WZ, whereas the register form below
            // takes them from the tested value.
            bit(c, n, v, static_cast<uint8_t>(c->WZ >> 8));
            return;
        }
        c->cycles += 7;
        wr(c, a, cb_modify(c, group, n, v));
        return;
    }
    uint8_t v = get_reg(c, r);
    if (group == 1) {
        bit(c, n, v, v);
    } else {
        set_reg(c, r, cb_modify(c, group, n, v));
    }
}
