// What the disassembler's source files share: the state of one disassembly, the
// instruction-stream reads, the operand formatting and the record table.
#pragma once

#include "core/sound/m68k/m68k_dasm.h"

#include <cstdint>
#include <vector>

namespace m68k_dasm {

// Internal model bits.
constexpr uint32_t T000 = 1, T010 = 2, T020 = 4, T030 = 8, T040 = 16;
constexpr uint32_t T010_PLUS = T010 | T020 | T030 | T040;
constexpr uint32_t T020_PLUS = T020 | T030 | T040;
constexpr uint32_t T030_PLUS = T030 | T040;

struct state {
    uint32_t type;        // internal model bit
    uint32_t mask;        // address mask
    uint32_t start;       // address of the opcode
    uint32_t pc;          // address of the next word to read
    uint32_t ir;          // opcode word
    const uint8_t* bytes; // caller buffer, or null for the bus
    char text[M68K_DASM_TEXT_SIZE];
    char comment[M68K_DASM_TEXT_SIZE];
    char ea[2][M68K_DASM_TEXT_SIZE];
    int ea_next;
};
extern state s;

uint32_t read_16();
uint32_t read_32();

// Bounded formatting into the text buffer, and appending to the comment buffer.
void out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The mnemonic padded to column 8, then the operands.
void insn(const char* mnemonic, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Text of an effective address (6-bit field), reading its extension words; `size` is the
// immediate's size in bytes (1, 2, 4, 8 or 12). Two buffers are used in turn.
const char* ea(uint32_t mode_reg, int size);
// Signed number as "$%x" / "-$%x" (a rotating set of buffers).
const char* signed_hex(int32_t v);
// The illegal form, or the line-1111 form for opcodes Fxxx.
void illegal();
// Handler of every opcode that no row claims (and of ILLEGAL itself).
void illegal_handler();
// Whether the model has the instruction; prints the illegal form when not.
bool need(uint32_t models);

extern const char* const conditions[16];

using handler = void (*)();
struct record {
    handler h;
    uint16_t mask, match, ea_mask;
};
// The rows of the integer instructions and of the coprocessor instructions.
void integer_records(std::vector<record>& out);
void coprocessor_records(std::vector<record>& out);

// The three MOVE handlers, whose rows also restrict the destination field.
bool is_move_handler(handler h);

// Handlers that the validity check names (lists ending with a null entry).
namespace valid {
extern const handler only_010_plus[];
extern const handler only_020_plus[];
extern const handler only_040[];
extern const handler only_020[];
extern const handler coprocessor[];
extern const handler fpu[];
extern const handler pflush_040[];
} // namespace valid

} // namespace m68k_dasm
