// Zilog Z80 interpreter used by the I/O board.
// Files: z80.h the state and interface; z80.cpp init, the step loop and interrupt
// acceptance; z80_exec.cpp decode and execution of the unprefixed opcodes; z80_cb.cpp,
// z80_ed.cpp and z80_index.cpp the CB, ED and DD/FD (with DDCB/FDCB) prefixed groups;
// z80_ops.h the bus, stack, ALU and flag helpers they share.
//
// A small self-contained core: the processor state is one plain record, memory and ports are
// reached only through four callbacks, time is counted in T-states, and one call of
// z80_core_step executes one instruction followed by the interrupt check.
#pragma once

#include <cstdint>

struct z80_core;

using z80_read_fn = uint8_t (*)(void* user, uint16_t address);
using z80_write_fn = void (*)(void* user, uint16_t address, uint8_t value);
using z80_port_in_fn = uint8_t (*)(z80_core* core, uint8_t port);
using z80_port_out_fn = void (*)(z80_core* core, uint8_t port, uint8_t value);

// The F register as eight separate bits, declared from bit 0 (C) up to bit 7 (S).
struct z80_flags {
    uint8_t C : 1;
    uint8_t N : 1;
    uint8_t PV : 1;
    uint8_t X : 1;
    uint8_t H : 1;
    uint8_t Y : 1;
    uint8_t Z : 1;
    uint8_t S : 1;
};

struct z80_core {
    z80_read_fn read;
    z80_write_fn write;
    z80_port_in_fn port_in;
    z80_port_out_fn port_out;
    void* user;      // handed to the memory callbacks
    uint64_t cycles; // T-states since z80_core_init

    uint16_t PC, SP, IX, IY;
    uint16_t WZ; // internal address register (MEMPTR)
    uint8_t A, B, C, D, E, H, L;
    uint8_t A_, B_, C_, D_, E_, H_, L_, F_; // alternate set; F_ is a packed F byte
    uint8_t I, R;
    z80_flags flags;
    uint8_t ei_delay; // instructions before EI takes effect
    uint8_t im;       // interrupt mode 0, 1 or 2
    uint8_t irq_data; // byte placed on the bus by the interrupting device
    uint8_t IFF1 : 1;
    uint8_t IFF2 : 1;
    uint8_t halted : 1;
    uint8_t irq_pending : 1;
    uint8_t nmi_pending : 1;
};

// Power-on state; callbacks and user are null and must be installed afterwards.
void z80_core_init(z80_core* core);
// One instruction, then the interrupt check.
void z80_core_step(z80_core* core);
void z80_core_nmi(z80_core* core);
void z80_core_irq(z80_core* core, uint8_t data);
// One line of registers, the next four bytes and the cycle count on standard error.
void z80_core_trace(z80_core* core);

// The F byte packed from the flag bits, and the flag bits unpacked from an F byte.
uint8_t z80_core_get_f(const z80_core* core);
void z80_core_set_f(z80_core* core, uint8_t f);

// Decoders (one opcode byte each; the prefixed ones fetch their own following bytes).
void z80_core_exec(z80_core* core, uint8_t opcode);
void z80_core_exec_cb(z80_core* core);
void z80_core_exec_ed(z80_core* core);
void z80_core_exec_index(z80_core* core, uint16_t& index);

// Time of each opcode in T-states: unprefixed, ED-prefixed (whole instruction) and
// DD/FD-prefixed (whole instruction; 4 for opcodes that do not use the index register).
extern const uint8_t z80_cycles_main[256];
extern const uint8_t z80_cycles_ed[256];
extern const uint8_t z80_cycles_index[256];
