// V60 disassembler: entry point, addressing-mode texts and the instruction families.

#include "core/recompiler/v60dasm.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstring>

namespace {

using byte_reader = disasm_interface::byte_reader;

// Formats one piece of text into a fixed buffer and writes it to the stream. The formats
// use only the conversions "%s" and "%X" with the flag "-" or "0" and a width, as printf
// knows them; formatting them here keeps the C library's general machinery off this path.
__attribute__((format(printf, 2, 3))) void put(std::ostream& os, const char* format, ...) {
    char buffer[512];
    std::size_t n = 0;
    const auto append = [&](char c, std::size_t count) {
        for (; count && n < sizeof buffer; --count) buffer[n++] = c;
    };
    va_list args;
    va_start(args, format);
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            append(*f, 1);
            continue;
        }
        ++f;
        const bool left = *f == '-';
        const bool zero = *f == '0';
        if (left || zero) ++f;
        std::size_t width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + std::size_t(*f++ - '0');
        char digits[8];
        const char* text;
        std::size_t length;
        if (*f == 's') {
            text = va_arg(args, const char*);
            length = std::strlen(text);
        } else { // 'X'
            unsigned value = va_arg(args, unsigned);
            char* p = digits + sizeof digits;
            do {
                *--p = "0123456789ABCDEF"[value & 0xF];
                value >>= 4;
            } while (value);
            text = p;
            length = std::size_t(digits + sizeof digits - p);
        }
        const std::size_t pad = width > length ? width - length : 0;
        if (!left) append(zero ? '0' : ' ', pad);
        const std::size_t copied = std::min(length, sizeof buffer - n);
        std::memcpy(buffer + n, text, copied);
        n += copied;
        if (left) append(' ', pad);
    }
    va_end(args);
    os.write(buffer, std::streamsize(n));
}

void put_text(std::ostream& os, const char* text) { os << text; }

const char* reg(unsigned n) { return v60_dasm_register_names[n & 0x1f]; }

// Little-endian value of 1, 2 or 4 bytes.
uint32_t read_le(const byte_reader& read, uint32_t at, unsigned width) {
    uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= uint32_t(read(at + i)) << (8 * i);
    return value;
}

// A displacement of 1, 2 or 4 bytes: its value (sign- or zero-extended) and its text as a
// sign and a magnitude at the field's width.
struct displacement {
    uint32_t value;
    bool negative;
    uint32_t magnitude;
    const char* sign() const { return negative ? "-" : ""; }
};

displacement read_disp(const byte_reader& read, uint32_t at, unsigned width,
                       bool as_unsigned = false) {
    const uint32_t raw = read_le(read, at, width);
    uint32_t value = raw;
    if (!as_unsigned) {
        if (width == 1)
            value = uint32_t(int32_t(int8_t(uint8_t(raw))));
        else if (width == 2)
            value = uint32_t(int32_t(int16_t(uint16_t(raw))));
    }
    const bool negative = !as_unsigned && (value & 0x80000000u) != 0;
    return {value, negative, negative ? 0u - value : value};
}

// Field width of the displacement modes selected by the low two bits of a selector.
constexpr unsigned width_of(unsigned selector) { return 1u << (selector & 3); }

} // namespace

uint32_t v60_disassembler::disassemble(std::ostream& os, uint32_t pc, const byte_reader& read) {
    const handler_t entry = v60_dasm_tables[read(pc)];
    return (this->*entry)(pc, pc + 1, read, os) | result_valid;
}

uint32_t v60_disassembler::format_operand(uint32_t ipc, uint32_t mode_address, uint8_t m,
                                          uint8_t size, const byte_reader& read, std::ostream& os) {
    const uint8_t mode = read(mode_address);
    const char* r = reg(mode);
    const bool bit = (size & bit_address) != 0;
    const bool bit_disp_unsigned = bit && (size & bit_unsigned) != 0;
    const char* at = bit ? "@" : "";
    const unsigned selector = mode >> 5;
    const uint32_t field = mode_address + 1;

    if (!m) {
        switch (selector) {
            case 0:
            case 1:
            case 2: { // displacement
                const unsigned w = width_of(selector);
                const displacement d = read_disp(read, field, w, bit_disp_unsigned);
                put(os, "%s%X%s[%s]", d.sign(), d.magnitude, at, r);
                return 1 + w;
            }
            case 3: // register indirect
                put(os, "%s[%s]", at, r);
                return 1;
            case 4:
            case 5:
            case 6: { // displacement indirect
                const unsigned w = width_of(selector - 4);
                const displacement d = read_disp(read, field, w);
                put(os, "%s[%s%X[%s]]", at, d.sign(), d.magnitude, r);
                return 1 + w;
            }
            default: return format_group7(ipc, mode_address, mode, size, read, os);
        }
    }

    switch (selector) {
        case 0:
        case 1:
        case 2: { // double displacement: the outer (second) displacement prints first
            const unsigned w = width_of(selector);
            const displacement d1 = read_disp(read, field, w);
            const displacement d2 = read_disp(read, field + w, w, bit_disp_unsigned);
            put(os, "%s%X%s[%s%X[%s]]", d2.sign(), d2.magnitude, at, d1.sign(), d1.magnitude, r);
            return 1 + 2 * w;
        }
        case 3: // register
            put_text(os, r);
            return 1;
        case 4: // autoincrement
            put(os, "%s[%s+]", at, r);
            return 1;
        case 5: // autodecrement
            put(os, "%s[-%s]", at, r);
            return 1;
        case 6: return format_group6(ipc, mode_address, mode, size, read, os);
        default: put_text(os, "!ERRAM1"); return 1;
    }
}

// m = 0, mode bytes 0xE0-0xFF: immediates, PC-relative and absolute modes.
uint32_t v60_disassembler::format_group7(uint32_t ipc, uint32_t mode_address, uint8_t mode,
                                         uint8_t size, const byte_reader& read, std::ostream& os) {
    const unsigned sub = mode & 0x1f;
    const char* at = (size & bit_address) ? "@" : "";
    const bool bit_disp_unsigned = (size & bit_address) && (size & bit_unsigned);
    const uint32_t field = mode_address + 1;

    if (sub < 0x10) { // immediate quick
        put(os, "#%X", sub);
        return 1;
    }
    switch (sub) {
        case 0x10:
        case 0x11:
        case 0x12: { // PC displacement
            const unsigned w = width_of(sub);
            const displacement d = read_disp(read, field, w, bit_disp_unsigned);
            put(os, "%X%s[PC]", ipc + d.value, at);
            return 1 + w;
        }
        case 0x13: // direct address
            put(os, "%s%X", at, read_le(read, field, 4));
            return 5;
        case 0x14: { // immediate of the operand's size
            const unsigned s = size & size_mask;
            if (s >= size_double) {
                put_text(os, "!ERRAM6");
                return 1;
            }
            const unsigned w = width_of(s);
            put(os, "#%X", read_le(read, field, w));
            return 1 + w;
        }
        case 0x18:
        case 0x19:
        case 0x1A: { // PC displacement indirect
            const unsigned w = width_of(sub);
            const displacement d = read_disp(read, field, w);
            put(os, "%s[%X[PC]]", at, ipc + d.value);
            return 1 + w;
        }
        case 0x1B: // direct address deferred
            put(os, "%s[%X]", at, read_le(read, field, 4));
            return 5;
        case 0x1C:
        case 0x1D:
        case 0x1E: { // PC double displacement
            const unsigned w = width_of(sub);
            const displacement d1 = read_disp(read, field, w);
            const displacement d2 = read_disp(read, field + w, w, bit_disp_unsigned);
            put(os, "%s%X%s[%X[PC]]", d2.sign(), d2.magnitude, at, ipc + d1.value);
            return 1 + 2 * w;
        }
        default: put_text(os, "!ERRAM5"); return 1;
    }
}

// m = 1, mode bytes 0xC0-0xDF: indexed modes; the first byte names the index register, a
// second mode byte selects the mode and names the base register.
uint32_t v60_disassembler::format_group6(uint32_t ipc, uint32_t mode_address, uint8_t mode,
                                         uint8_t size, const byte_reader& read, std::ostream& os) {
    const char* index = reg(mode);
    const uint8_t mode2 = read(mode_address + 1);
    const char* base = reg(mode2);
    const bool bit = (size & bit_address) != 0;
    const unsigned selector = mode2 >> 5;
    const uint32_t field = mode_address + 2;

    switch (selector) {
        case 0:
        case 1:
        case 2: { // displacement indexed
            const unsigned w = width_of(selector);
            const displacement d = read_disp(read, field, w);
            if (bit)
                put(os, "%s@%s%X[%s]", index, d.sign(), d.magnitude, base);
            else
                put(os, "%s%X[%s](%s)", d.sign(), d.magnitude, base, index);
            return 2 + w;
        }
        case 3: // register indirect indexed
            if (bit)
                put(os, "%s@[%s]", index, base);
            else
                put(os, "[%s](%s)", base, index);
            return 2;
        case 4:
        case 5:
        case 6: { // displacement indirect indexed
            const unsigned w = width_of(selector - 4);
            const displacement d = read_disp(read, field, w);
            if (bit)
                put(os, "%s@[%s%X[%s]]", index, d.sign(), d.magnitude, base);
            else
                put(os, "[%s%X[%s]](%s)", d.sign(), d.magnitude, base, index);
            return 2 + w;
        }
        default: break;
    }

    // Group 7a: PC-relative and absolute indexed modes.
    const unsigned sub = mode2 & 0x1f;
    switch (sub) {
        case 0x10:
        case 0x11:
        case 0x12: { // PC displacement indexed
            const unsigned w = width_of(sub);
            const uint32_t target = ipc + read_disp(read, field, w).value;
            if (bit)
                put(os, "%s@%X[PC]", index, target);
            else
                put(os, "%X[PC](%s)", target, index);
            return 2 + w;
        }
        case 0x13: { // direct address indexed
            const uint32_t address = read_le(read, field, 4);
            if (bit)
                put(os, "%s@%X", index, address);
            else
                put(os, "%X(%s)", address, index);
            return 6;
        }
        case 0x18:
        case 0x19:
        case 0x1A: { // PC displacement indirect indexed
            const unsigned w = width_of(sub);
            const uint32_t target = ipc + read_disp(read, field, w).value;
            if (bit)
                put(os, "%s@[%X[PC]]", index, target);
            else
                put(os, "[%X[PC]](%s)", target, index);
            return 2 + w;
        }
        case 0x1B: { // direct address deferred indexed
            const uint32_t address = read_le(read, field, 4);
            if (bit)
                put(os, "%s@[%X]", index, address);
            else
                put(os, "[%X](%s)", address, index);
            return 6;
        }
        default: put_text(os, "!ERRAM3"); return 1;
    }
}

// A string length, bit-string length or field width: a register when bit 7 is set,
// else the byte itself as an immediate.
void v60_disassembler::format_length_byte(uint8_t value, std::ostream& os) {
    if (value & 0x80)
        put_text(os, reg(value));
    else
        put(os, "#%X", value);
}

uint32_t v60_disassembler::unhandled(uint32_t ipc, const byte_reader& read, std::ostream& os) {
    // For a sub-table this is the group's first byte.
    put(os, "$%02X", read(ipc));
    return 1;
}

uint32_t v60_disassembler::decode_branch(uint32_t ipc, const byte_reader& read, std::ostream& os,
                                         const char* mnemonic, bool long_form) {
    const unsigned w = long_form ? 2 : 1;
    const displacement d = read_disp(read, ipc + 1, w);
    put(os, "%-8s%X", mnemonic, ipc + d.value);
    return 1 + w;
}

uint32_t v60_disassembler::decode_count_branch(uint32_t ipc, const byte_reader& read,
                                               std::ostream& os, const char* mnemonic) {
    const uint8_t b1 = read(ipc + 1);
    const displacement d = read_disp(read, ipc + 2, 2);
    put(os, "%-8s%s, %X[PC]", mnemonic, reg(b1), ipc + d.value);
    return 4;
}

uint32_t v60_disassembler::decode_one_operand(uint32_t ipc, const byte_reader& read,
                                              std::ostream& os, const char* mnemonic,
                                              uint8_t size) {
    put(os, "%-8s", mnemonic);
    return 1 + format_operand(ipc, ipc + 1, read(ipc) & 1, size, read, os);
}

uint32_t v60_disassembler::decode_reg_operand(uint32_t ipc, const byte_reader& read,
                                              std::ostream& os, const char* mnemonic, uint8_t size1,
                                              uint8_t size2) {
    const uint8_t b1 = read(ipc + 1);
    const uint8_t m = b1 & 0x40;
    put(os, "%-8s", mnemonic);
    if (b1 & 0x20) { // operand first, register second
        const uint32_t length = format_operand(ipc, ipc + 2, m, size1, read, os);
        put_text(os, ", ");
        put_text(os, reg(b1));
        return 2 + length;
    }
    put_text(os, reg(b1));
    put_text(os, ", ");
    return 2 + format_operand(ipc, ipc + 2, m, size2, read, os);
}

// The layouts after byte 1: 'O' an addressing field (the first with m = byte 1 bit 6 and
// size1, the second with m = byte 1 bit 5 and size2), 'L' a length byte; pieces are
// separated by ", " and follow each other directly from byte 2 on.
uint32_t v60_disassembler::decode_fields(uint32_t ipc, const byte_reader& read, std::ostream& os,
                                         const char* mnemonic, uint8_t size1, uint8_t size2,
                                         const char* layout) {
    const uint8_t b1 = read(ipc + 1);
    put(os, "%-8s", mnemonic);
    uint32_t at = ipc + 2;
    bool second = false;
    for (const char* piece = layout; *piece; ++piece) {
        if (piece != layout) put_text(os, ", ");
        if (*piece == 'L') {
            format_length_byte(read(at), os);
            ++at;
            continue;
        }
        at +=
            format_operand(ipc, at, b1 & (second ? 0x20 : 0x40), second ? size2 : size1, read, os);
        second = true;
    }
    return at - ipc;
}

uint32_t v60_disassembler::decode_two_operands(uint32_t ipc, const byte_reader& read,
                                               std::ostream& os, const char* mnemonic,
                                               uint8_t size1, uint8_t size2) {
    return decode_fields(ipc, read, os, mnemonic, size1, size2, "OO");
}

// Operand 1, its length byte, operand 2, its length byte.
uint32_t v60_disassembler::decode_string_operands(uint32_t ipc, const byte_reader& read,
                                                  std::ostream& os, const char* mnemonic,
                                                  uint8_t size1, uint8_t size2) {
    return decode_fields(ipc, read, os, mnemonic, size1, size2, "OLOL");
}

// Operand 1, a length byte, operand 2.
uint32_t v60_disassembler::decode_bit_string_operands(uint32_t ipc, const byte_reader& read,
                                                      std::ostream& os, const char* mnemonic,
                                                      uint8_t size1, uint8_t size2) {
    return decode_fields(ipc, read, os, mnemonic, size1, size2, "OLO");
}

// Operand 1, operand 2, a length (or pattern) byte.
uint32_t v60_disassembler::decode_decimal_operands(uint32_t ipc, const byte_reader& read,
                                                   std::ostream& os, const char* mnemonic,
                                                   uint8_t size1, uint8_t size2) {
    return decode_fields(ipc, read, os, mnemonic, size1, size2, "OOL");
}
