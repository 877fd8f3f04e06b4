// 680x0 disassembler (Motorola syntax, models 68000 to 68040). Nothing in the system calls
// it; it serves debugging. m68k_dasm.cpp holds the lookup, operands and entry points,
// m68k_dasm_ops.cpp the integer instructions and the record table, m68k_dasm_cp.cpp the
// coprocessor, floating-point and memory-management instructions.
#pragma once

#include <cstdint>

// Size of the text buffers the entry points write: no text is longer than this minus one.
constexpr int M68K_DASM_TEXT_SIZE = 128;
// Longest instruction in bytes: the opcode and two full-format extensions with long
// displacements. A byte buffer passed to m68k_disassemble_bytes must hold this many bytes.
constexpr int M68K_DASM_MAX_LENGTH = 22;

// CPU types: 1 68000, 2 68010, 3 68EC020, 4 68020, 5 68EC030, 6 68030, 7 68EC040,
// 8 68LC040, 9 68040. The instruction is read through the sound board's bus.
// Returns the instruction's length in bytes, or 0 for an unsupported CPU type.
uint32_t m68k_disassemble_instruction(char* text, uint32_t address, uint32_t cpu_type);
// The same, returning a static buffer (valid until the next call).
const char* m68k_disassembly_text(uint32_t address, uint32_t cpu_type);
// The same, reading the instruction from `bytes` (byte 0 at `address`, big-endian words).
uint32_t m68k_disassemble_bytes(char* text, uint32_t address, const uint8_t* bytes,
                                uint32_t cpu_type);
// Whether the opcode is an instruction of the CPU type.
bool m68k_opcode_valid_for(uint32_t opcode, uint32_t cpu_type);
