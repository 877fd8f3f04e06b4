#pragma once
// Helpers for the disassembler tests: instruction bytes placed at an address, a reader
// that records which bytes were read, and the disassembly of one instruction.

#include "core/recompiler/v60dasm.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

struct dasm_bytes {
    uint32_t base = 0;
    std::vector<uint8_t> bytes;
    // Highest offset from base read so far, and whether anything outside the bytes was read.
    mutable int64_t max_offset = -1;
    mutable bool outside = false;

    uint8_t operator()(uint32_t address) const {
        const uint32_t offset = address - base; // wraps like the processor's fetches
        if (offset >= bytes.size()) {
            outside = true;
            return 0;
        }
        if (int64_t(offset) > max_offset) max_offset = offset;
        return bytes[offset];
    }
};

struct dasm_result {
    std::string text;
    uint32_t word = 0;
    uint32_t length() const { return word & 0xffff; }
    uint32_t flags() const { return word & 0xffff0000u; }
};

inline dasm_result disassemble_at(uint32_t pc, const std::vector<uint8_t>& bytes,
                                  dasm_bytes* used = nullptr) {
    dasm_bytes local{pc, bytes};
    dasm_bytes& source = used ? *used : local;
    if (used) {
        used->base = pc;
        used->bytes = bytes;
    }
    const disasm_interface::byte_reader reader = [&source](uint32_t a) { return source(a); };
    std::ostringstream os;
    v60_disassembler dasm;
    const uint32_t word = dasm.disassemble(os, pc, reader);
    return {os.str(), word};
}

// "09 25 F3 ": the bytes in hexadecimal, for failure messages.
inline std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        out += "0123456789ABCDEF"[b >> 4];
        out += "0123456789ABCDEF"[b & 15];
        out += ' ';
    }
    return out;
}

// Whether the code analyser treats this text as undecodable.
inline bool undecodable(const std::string& text) {
    return (!text.empty() && text[0] == '$') || text.find("ERR") != std::string::npos;
}
