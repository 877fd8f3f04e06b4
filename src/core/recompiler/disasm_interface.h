#pragma once
// Base class of the instruction-set disassemblers: one instruction to one line of text.

#include <cstdint>
#include <functional>
#include <ostream>

class disasm_interface {
public:
    // Supplies the instruction bytes: called with an address, returns the byte there.
    using byte_reader = std::function<uint8_t(uint32_t)>;

    virtual ~disasm_interface() = default;

    // Alignment of instruction addresses, in bytes.
    virtual uint32_t instruction_alignment() const = 0;

    // Writes the text of the instruction at pc to os and returns the result word
    // (length in bits 0-15, flags above; the meaning of the flags is per processor).
    virtual uint32_t disassemble(std::ostream& os, uint32_t pc, const byte_reader& read) = 0;
};
