// Floating-point unit of the 680x0 core: its operand routines (m68k_fpu_ea.cpp, also used
// by the memory-management instructions) and its instructions (m68k_fpu.cpp).
#pragma once

#include "core/sound/m68k/m68k_softfloat.h"
#include "core/sound/m68k/m68k_state.h"

// Operands by the instruction's 6-bit effective-address field; a mode outside a routine's
// set ends the program. The 8- and 16-bit reads are not sign-extended. For the extended
// format with (d16,An) the caller passes the address it has computed.
uint32_t READ_EA_8(int ea);
uint32_t READ_EA_16(int ea);
uint32_t READ_EA_32(int ea);
uint64_t READ_EA_64(int ea);
ext80 READ_EA_FPE(int ea, uint32_t di_address);
ext80 READ_EA_PACK(int ea);
void WRITE_EA_8(int ea, uint32_t data);
void WRITE_EA_16(int ea, uint32_t data);
void WRITE_EA_32(int ea, uint32_t data);
void WRITE_EA_64(int ea, uint64_t data);
void WRITE_EA_FPE(int ea, ext80 value, uint32_t di_address);
void WRITE_EA_PACK(int ea, ext80 value, int32_t k_factor);

// Extended values at an address: sign/exponent word, pad word, significand high and low.
ext80 m68k_fpu_read_ext(uint32_t address);
void m68k_fpu_write_ext(uint32_t address, ext80 value);

// Address of a memory operand of 4 or 12 bytes for the modes other than (d16,An) with an
// extended operand, with the checks and side effects of the routines of that size (the
// moves of several registers, which then advance by the operand size).
uint32_t m68k_fpu_address(int ea, int size, bool write);

// Packed decimal (three longs) to and from extended.
ext80 m68k_packed_to_ext(const uint32_t packed[3]);
void m68k_ext_to_packed(ext80 value, int32_t k_factor, uint32_t packed[3]);

// Opcode records of the unit (F200-F3FF and coprocessor 1's decrement-and-branch and
// trap-on-condition forms).
void m68k_records_fpu(std::vector<m68k_handler_record>& out);
