// Z80 state, reset, the step loop with interrupt acceptance, and the trace line.
#include "core/z80/z80.h"

#include <cinttypes>
#include <cstdio>

#include "core/z80/z80_ops.h"

using namespace z80_ops;

// Packs the flag bits into one F byte, S in bit 7 down to C in bit 0; the trace line and PUSH AF
// use this byte layout.
uint8_t z80_core_get_f(const z80_core* c) {
    const z80_flags& f = c->flags;
    return static_cast<uint8_t>(f.S << 7 | f.Z << 6 | f.Y << 5 | f.H << 4 | f.X << 3 | f.PV << 2 |
                                f.N << 1 | f.C);
}

// Takes each flag from its bit of v, so for any byte z80_core_set_f followed by z80_core_get_f
// gives the same byte back.
void z80_core_set_f(z80_core* c, uint8_t v) {
    z80_flags& f = c->flags;
    f.S = v >> 7 & 1;
    f.Z = v >> 6 & 1;
    f.Y = v >> 5 & 1;
    f.H = v >> 4 & 1;
    f.X = v >> 3 & 1;
    f.PV = v >> 2 & 1;
    f.N = v >> 1 & 1;
    f.C = v & 1;
}

// The value-initialisation zeroes every field first, so PC starts at 0, interrupts are disabled,
// the interrupt mode is 0, the cycle count is 0 and all four callbacks and user are null.
void z80_core_init(z80_core* c) {
    *c = z80_core{};
    c->SP = 0xffff;
    c->A = 0xff;
    // Goes through set_f because F lives only as separate flag bits; with 0xff every flag starts
    // set.
    z80_core_set_f(c, 0xff);
}

// Only records the request; z80_core_step takes it after the next instruction unless an EI delay
// is still running.
void z80_core_nmi(z80_core* c) { c->nmi_pending = 1; }

// The request stays pending until IFF1 allows it, so an IRQ raised while interrupts are disabled
// is still taken once EI has taken effect; a second call before then only replaces the bus byte.
void z80_core_irq(z80_core* c, uint8_t data) {
    c->irq_pending = 1;
    c->irq_data = data;
}

// Both IFFs are cleared and halted is dropped, so a HALT ends and a nested IRQ cannot be taken
// until the handler runs EI. The increment of R counts the acknowledge cycle.
static void accept_irq(z80_core* c) {
    c->irq_pending = 0;
    c->IFF1 = 0;
    c->IFF2 = 0;
    c->halted = 0;
    inc_r(c);
    switch (c->im) {
        case 0:
            c->cycles += 11;
            // Mode 0 runs the bus byte as an opcode, so its table time and a second R increment
            // come on top of the 11 T-states added here.
            z80_core_exec(c, c->irq_data);
            break;
        case 1:
            c->cycles += 13;
            push(c, c->PC);
            // Mode 1 always pushes the address of the next instruction and continues at the fixed
            // address 0x0038, whatever the bus byte is.
            c->PC = c->WZ = 0x0038;
            break;
        case 2: {
            c->cycles += 19;
            uint16_t target = z80_core_read16(c, static_cast<uint16_t>(c->I << 8 | c->irq_data));
            push(c, c->PC);
            c->PC = c->WZ = target;
            break;
        }
        // The request has already been cleared and the IFFs reset above, so in this case the
        // interrupt is dropped with only the message.
        default: std::fprintf(stderr, "unsupported interrupt mode %d\n", c->im); break;
    }
}

void z80_core_step(z80_core* c) {
    // While halted no byte is fetched and PC does not move, so each step costs one NOP's time and
    // one R increment until an NMI or accepted IRQ clears halted.
    if (c->halted) {
        z80_core_exec(c, 0x00);
    } else {
        z80_core_exec(c, fetch(c));
    }
    // EI sets ei_delay to 1, so in the same step it reaches 0 and the IFFs are set, but the return
    // skips the check; one more instruction then runs before any interrupt, NMI included.
    if (c->ei_delay) {
        if (--c->ei_delay == 0) {
            c->IFF1 = 1;
            c->IFF2 = 1;
        }
        return;
    }
    // An NMI is taken ahead of a pending IRQ and regardless of IFF1.
    if (c->nmi_pending) {
        c->nmi_pending = 0;
        // IFF2 is kept, so RETN (IFF1 = IFF2 in the ED decoder) can restore the state from before
        // the NMI.
        c->IFF1 = 0;
        c->halted = 0;
        inc_r(c);
        c->cycles += 11;
        push(c, c->PC);
        c->PC = c->WZ = 0x0066;
    } else if (c->irq_pending && c->IFF1) {
        accept_irq(c);
    }
}

// Meant to be called before a step, so the bytes shown are the instruction about to run.
void z80_core_trace(z80_core* c) {
    uint8_t bytes[4];
    // The uint16_t cast wraps the addresses, so at PC = 0xfffe the bytes come from 0xfffe, 0xffff,
    // 0x0000 and 0x0001.
    for (int i = 0; i < 4; i++) bytes[i] = rd(c, static_cast<uint16_t>(c->PC + i));
    std::fprintf(stderr,
                 "PC: %04X, AF: %04X, BC: %04X, DE: %04X, HL: %04X, SP: %04X, IX: %04X, IY: %04X, "
                 "I: %02X, R: %02X"
                 "\t(%02X %02X %02X %02X), cyc: %" PRIu64 "\n",
                 c->PC, pair(c->A, get_f(c)), bc(c), de(c), hl(c), c->SP, c->IX, c->IY, c->I, c->R,
                 bytes[0], bytes[1], bytes[2], bytes[3], c->cycles);
}

// clang-format off
const uint8_t z80_cycles_main[256] = {
//  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4, 10,  7,  6,  4,  4,  7,  4,  4, 11,  7,  6,  4,  4,  7,  4,  // 0
    8, 10,  7,  6,  4,  4,  7,  4, 12, 11,  7,  6,  4,  4,  7,  4,  // 1
    7, 10, 16,  6,  4,  4,  7,  4,  7, 11, 16,  6,  4,  4,  7,  4,  // 2
    7, 10, 13,  6, 11, 11, 10,  4,  7, 11, 13,  6,  4,  4,  7,  4,  // 3
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 4
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 5
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 6
    7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4,  // 7
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 8
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 9
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // A
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // B
    5, 10, 10, 10, 10, 11,  7, 11,  5, 10, 10,  0, 10, 17,  7, 11,  // C
    5, 10, 10, 11, 10, 11,  7, 11,  5,  4, 10, 11, 10,  0,  7, 11,  // D
    5, 10, 10, 19, 10, 11,  7, 11,  5,  4, 10,  4, 10,  0,  7, 11,  // E
    5, 10, 10,  4, 10, 11,  7, 11,  5,  6, 10,  4, 10,  0,  7, 11,  // F
};

// Indexed by the byte after ED; z80_core_exec_ed adds the entry after that byte is fetched,
// separately from whatever z80_core_exec already charged for the prefix byte.
const uint8_t z80_cycles_ed[256] = {
//  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 1
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 2
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 3
   12, 12, 15, 20,  8, 14,  8,  9, 12, 12, 15, 20,  8, 14,  8,  9,  // 4
   12, 12, 15, 20,  8, 14,  8,  9, 12, 12, 15, 20,  8, 14,  8,  9,  // 5
   12, 12, 15, 20,  8, 14,  8, 18, 12, 12, 15, 20,  8, 14,  8, 18,  // 6
   12, 12, 15, 20,  8, 14,  8,  8, 12, 12, 15, 20,  8, 14,  8,  8,  // 7
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 8
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 9
   16, 16, 16, 16,  8,  8,  8,  8, 16, 16, 16, 16,  8,  8,  8,  8,  // A
   16, 16, 16, 16,  8,  8,  8,  8, 16, 16, 16, 16,  8,  8,  8,  8,  // B
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // C
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // D
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // E
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // F
};

// Indexed by the opcode byte that follows a DD or FD prefix.
const uint8_t z80_cycles_index[256] = {
//  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4,  4,  4,  4,  4,  4,  4,  4,  4, 15,  4,  4,  4,  4,  4,  4,  // 0
    4,  4,  4,  4,  4,  4,  4,  4,  4, 15,  4,  4,  4,  4,  4,  4,  // 1
    4, 14, 20, 10,  8,  8, 11,  4,  4, 15, 20, 10,  8,  8, 11,  4,  // 2
    4,  4,  4,  4, 23, 23, 19,  4,  4, 15,  4,  4,  4,  4,  4,  4,  // 3
    4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // 4
    4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // 5
    8,  8,  8,  8,  8,  8, 19,  8,  8,  8,  8,  8,  8,  8, 19,  8,  // 6
   19, 19, 19, 19, 19, 19,  4, 19,  4,  4,  4,  4,  8,  8, 19,  4,  // 7
    4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // 8
    4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // 9
    4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // A
    4,  4,  4,  4,  8,  8, 19,  4,  4,  4,  4,  4,  8,  8, 19,  4,  // B
    4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  0,  4,  4,  4,  4,  // C
    4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  // D
    4, 14,  4, 23,  4, 15,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  // E
    4,  4,  4,  4,  4,  4,  4,  4,  4, 10,  4,  4,  4,  4,  4,  4,  // F
};
// clang-format on
