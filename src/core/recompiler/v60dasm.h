#pragma once
// V60 disassembler: one instruction to one line of text, plus its length and kind.
//
// The text is read by the code analyser with regular expressions: numbers in upper-case
// hexadecimal without prefix, registers R0-R28 and AP, FP, SP, ", " between operands, an
// undefined opcode as "$" and two hex digits, an invalid addressing field as "!ERRAMn".

#include "core/recompiler/disasm_interface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>

class v60_disassembler : public disasm_interface {
public:
    // Result word: length in bits 0-15 (1 to 22) and these flags.
    static constexpr uint32_t result_valid = 0x10000000; // set in every result
    static constexpr uint32_t result_cond = 0x20000000;  // conditional transfer
    static constexpr uint32_t result_call = 0x40000000;  // call-like transfer
    static constexpr uint32_t result_ret = 0x80000000;   // return
    static constexpr uint32_t max_length = 22;

    // Operand size codes: bits 0-5 the size (0 byte, 1 halfword, 2 word, 3 double word);
    // 0x80 a bit-address operand; 0x40 (with 0x80) a bit address whose bit displacements
    // the processor takes unsigned (the source of the bit-field extracts).
    static constexpr uint8_t size_byte = 0;
    static constexpr uint8_t size_half = 1;
    static constexpr uint8_t size_word = 2;
    static constexpr uint8_t size_double = 3;
    static constexpr uint8_t size_mask = 0x3f;
    static constexpr uint8_t bit_unsigned = 0x40;
    static constexpr uint8_t bit_address = 0x80;

    // One opcode-table entry: (instruction address, address of the next byte to read,
    // reader, stream) -> result word without result_valid.
    using handler_t = uint32_t (v60_disassembler::*)(uint32_t ipc, uint32_t next,
                                                     const byte_reader& read, std::ostream& os);

    ~v60_disassembler() override = default;
    uint32_t instruction_alignment() const override { return 1; }
    uint32_t disassemble(std::ostream& os, uint32_t pc, const byte_reader& read) override;

    // Writes one addressing field's text and returns its length (mode byte included).
    uint32_t format_operand(uint32_t ipc, uint32_t mode_address, uint8_t m, uint8_t size,
                            const byte_reader& read, std::ostream& os);

    // Instruction families; each writes the whole text and returns length and flags.
    uint32_t unhandled(uint32_t ipc, const byte_reader& read, std::ostream& os);
    uint32_t decode_branch(uint32_t ipc, const byte_reader& read, std::ostream& os,
                           const char* mnemonic, bool long_form);
    uint32_t decode_count_branch(uint32_t ipc, const byte_reader& read, std::ostream& os,
                                 const char* mnemonic);
    uint32_t decode_one_operand(uint32_t ipc, const byte_reader& read, std::ostream& os,
                                const char* mnemonic, uint8_t size);
    uint32_t decode_reg_operand(uint32_t ipc, const byte_reader& read, std::ostream& os,
                                const char* mnemonic, uint8_t size1, uint8_t size2);
    uint32_t decode_two_operands(uint32_t ipc, const byte_reader& read, std::ostream& os,
                                 const char* mnemonic, uint8_t size1, uint8_t size2);
    uint32_t decode_string_operands(uint32_t ipc, const byte_reader& read, std::ostream& os,
                                    const char* mnemonic, uint8_t size1, uint8_t size2);
    uint32_t decode_bit_string_operands(uint32_t ipc, const byte_reader& read, std::ostream& os,
                                        const char* mnemonic, uint8_t size1, uint8_t size2);
    uint32_t decode_decimal_operands(uint32_t ipc, const byte_reader& read, std::ostream& os,
                                     const char* mnemonic, uint8_t size1, uint8_t size2);

    // Entry I of the opcode tables (defined with the tables).
    template <std::size_t I>
    uint32_t table_entry(uint32_t ipc, uint32_t next, const byte_reader& read, std::ostream& os);

private:
    uint32_t format_group6(uint32_t ipc, uint32_t mode_address, uint8_t mode, uint8_t size,
                           const byte_reader& read, std::ostream& os);
    uint32_t format_group7(uint32_t ipc, uint32_t mode_address, uint8_t mode, uint8_t size,
                           const byte_reader& read, std::ostream& os);
    void format_length_byte(uint8_t value, std::ostream& os);
    uint32_t decode_fields(uint32_t ipc, const byte_reader& read, std::ostream& os,
                           const char* mnemonic, uint8_t size1, uint8_t size2, const char* layout);
};

// Opcode tables, in this order: the main table (256 entries, by first byte), the tables of
// first bytes 0xC7 and 0xC6 (8 entries each, by second byte >> 5), then those of first bytes
// 0x5F, 0x5E, 0x5D, 0x5C, 0x5B, 0x5A, 0x59 and 0x58 (32 entries each, by second byte & 0x1F).
inline constexpr std::size_t v60_dasm_table_size = 528;
extern const std::array<v60_disassembler::handler_t, v60_dasm_table_size> v60_dasm_tables;

// Offset of a sub-table in v60_dasm_tables, by the group's first byte.
constexpr std::size_t v60_dasm_subtable(uint8_t first) {
    if (first == 0xC7) return 256;
    if (first == 0xC6) return 264;
    return 272 + std::size_t(0x5F - first) * 32; // 0x5F down to 0x58
}

// The register file's names, in the processor's order.
extern const std::array<const char*, 68> v60_dasm_register_names;
