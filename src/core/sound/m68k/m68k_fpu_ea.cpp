// Operand routines of the floating-point unit: one per operand size, each with its own set
// of addressing modes, and the packed-decimal format's conversion through decimal text.
#include "core/sound/m68k/m68k_ea.h"
#include "core/sound/m68k/m68k_fpu.h"

#include <cstdio>
#include <cstring>

namespace {

// Addressing-mode kind of a 6-bit field (MD_D .. MD_IMM), or -1 for mode 7 registers 5-7.
int kind_of(int ea) {
    // Bits 5-3 give the mode and bits 2-0 the register; modes 0-6 are their own kind, and mode 7
    // picks a kind by register, e.g. 0x3A (mode 7, reg 2) gives MD_AW + 2, (d16,PC), and 0x3C
    // gives #imm.
    int mode = (ea >> 3) & 7;
    if (mode < 7) return mode;
    int reg = ea & 7;
    return reg <= 4 ? MD_AW + reg : -1;
}

constexpr unsigned bit(int kind) { return 1u << kind; }
// The five address-register memory modes shared by the integer and 64-bit routines.
constexpr unsigned MEMORY_COMMON = bit(MD_AI) | bit(MD_PI) | bit(MD_PD) | bit(MD_DI) | bit(MD_IX);

// Modes each routine accepts.
constexpr unsigned READ_8_16 = bit(MD_D) | MEMORY_COMMON | bit(MD_AW) | bit(MD_AL) | bit(MD_IMM);
// Same as the 8- and 16-bit set plus (d16,PC).
constexpr unsigned READ_32 = READ_8_16 | bit(MD_PCDI);
// No register operands and no (xxx).W for 64-bit reads.
constexpr unsigned READ_64 = MEMORY_COMMON | bit(MD_AL) | bit(MD_PCDI) | bit(MD_IMM);
constexpr unsigned READ_FPE = READ_64 | bit(MD_PCIX);
constexpr unsigned READ_PACK = bit(MD_AI) | bit(MD_PI) | bit(MD_PD) | bit(MD_PCIX);
constexpr unsigned WRITE_8_16 = bit(MD_D) | MEMORY_COMMON | bit(MD_AL) | bit(MD_PCDI);
// The only write set that takes an address register.
constexpr unsigned WRITE_32 = WRITE_8_16 | bit(MD_A);
constexpr unsigned WRITE_64 = MEMORY_COMMON | bit(MD_AL) | bit(MD_PCDI);
constexpr unsigned WRITE_FPE = bit(MD_AI) | bit(MD_PI) | bit(MD_PD) | bit(MD_DI) | bit(MD_AL);
constexpr unsigned WRITE_PACK = bit(MD_AI) | bit(MD_PI) | bit(MD_PD);

// The kind >= 0 test comes first so a -1 kind never reaches the shift in bit().
bool accepts(unsigned set, int kind) { return kind >= 0 && (set & bit(kind)); }

// The separator goes right after the register number; the extended and packed routines pass ",".
// Callers rely on this never returning.
[[noreturn]] void unhandled(const char* routine, int ea, const char* separator = "") {
    m68k_fatal("M68kFPU: %s: unhandled mode %d, reg %d%s at %08X\n", routine, ea >> 3, ea & 7,
               separator, cpu.pc);
}

// Address of a memory operand of `size` bytes, with the register side effects of (An)+
// and -(An) (the byte forms move A7 by 2). `di_address` stands for (d16,An) when given.
uint32_t operand_address(int kind, int reg, int size, const uint32_t* di_address = nullptr) {
    // A reference, so (An)+ and -(An) update the register in place; address registers sit at
    // regs[8..15].
    uint32_t& an = cpu.regs[8 + reg];
    // A byte on A7 moves it by 2 so the stack pointer stays even, e.g. -(A7) with A7 = 0x1000
    // gives 0x0FFE.
    int step = (size == 1 && reg == 7) ? 2 : size;
    switch (kind) {
        case MD_AI: return an;
        case MD_PI: {
            uint32_t a = an;
            an += step;
            return a;
        }
        // Predecrement returns the already decremented address.
        case MD_PD: return an -= step;
        case MD_DI: {
            // The caller has already fetched the displacement, so no extension word is read here.
            if (di_address) return *di_address;
            uint32_t base = an;
            return base + m68k_sext16(m68k_read_imm_16());
        }
        case MD_IX: return m68k_ea_indexed(an);
        case MD_AW: return m68k_sext16(m68k_read_imm_16());
        case MD_AL: return m68k_read_imm_32();
        case MD_PCDI: {
            // The base is the PC before the displacement is fetched, so it is the address of the
            // extension word itself.
            uint32_t base = cpu.pc;
            return base + m68k_sext16(m68k_read_imm_16());
        }
        // Any kind not listed lands here; callers filter by their mode sets first, so only
        // (d8,PC,Xn) arrives.
        default: return m68k_ea_indexed(cpu.pc); // MD_PCIX
    }
}

// Integer operand of 1, 2 or 4 bytes (zero-extended).
uint32_t read_int(int ea, int size, unsigned set, const char* routine) {
    int kind = kind_of(ea);
    if (!accepts(set, kind)) unhandled(routine, ea);
    uint32_t mask = m68k_size_mask(size);
    if (kind == MD_D) return cpu.regs[ea & 7] & mask;
    // Bytes and words both fetch one 16-bit extension word; a byte keeps its low 8 bits.
    if (kind == MD_IMM) return (size == 4 ? m68k_read_imm_32() : m68k_read_imm_16()) & mask;
    uint32_t a = operand_address(kind, ea & 7, size);
    return size == 1 ? m68k_read_8(a) : size == 2 ? m68k_read_16(a) : m68k_read_32(a);
}

void write_int(int ea, int size, uint32_t data, unsigned set, const char* routine) {
    int kind = kind_of(ea);
    if (!accepts(set, kind)) {
        // An address-register operand also reports the data it would have written.
        if (kind == MD_A)
            m68k_fatal("M68kFPU: %s: unhandled mode %d, reg %d, data %08X at %08X\n", routine,
                       ea >> 3, ea & 7, data, cpu.pc);
        unhandled(routine, ea);
    }
    if (kind == MD_D || kind == MD_A) {
        // ea & 15 maps mode 0 reg n to n and mode 1 reg n to 8 + n.
        uint32_t& r = cpu.regs[ea & 15];
        uint32_t mask = m68k_size_mask(size);
        // Only the low size bytes change, e.g. WRITE_EA_8 of 0xAB into 0x12345678 gives
        // 0x123456AB.
        r = (r & ~mask) | (data & mask);
        return;
    }
    uint32_t a = operand_address(kind, ea & 7, size);
    if (size == 1)
        m68k_write_8(a, data & 0xff);
    else if (size == 2)
        m68k_write_16(a, data & 0xffff);
    else
        m68k_write_32(a, data);
}

} // namespace

// ---------------------------------------------------------------- extended at an address

ext80 m68k_fpu_read_ext(uint32_t a) {
    uint16_t high = (uint16_t)m68k_read_16(a);
    // The pad word at a + 2 is skipped.
    uint64_t low = (uint64_t)m68k_read_32(a + 4) << 32;
    return {high, low | m68k_read_32(a + 8)};
}

void m68k_fpu_write_ext(uint32_t a, ext80 v) {
    m68k_write_16(a, v.high);
    // The pad word is always written as zero.
    m68k_write_16(a + 2, 0);
    m68k_write_32(a + 4, (uint32_t)(v.low >> 32));
    m68k_write_32(a + 8, (uint32_t)v.low);
}

// ---------------------------------------------------------------- the routines

uint32_t READ_EA_8(int ea) { return read_int(ea, 1, READ_8_16, "READ_EA_8"); }
uint32_t READ_EA_16(int ea) { return read_int(ea, 2, READ_8_16, "READ_EA_16"); }
uint32_t READ_EA_32(int ea) { return read_int(ea, 4, READ_32, "READ_EA_32"); }

uint64_t READ_EA_64(int ea) {
    int kind = kind_of(ea);
    if (!accepts(READ_64, kind)) unhandled("READ_EA_64", ea);
    if (kind == MD_IMM) {
        // The immediate is two extension longs, high half first.
        uint64_t high = m68k_read_imm_32();
        return high << 32 | m68k_read_imm_32();
    }
    uint32_t a = operand_address(kind, ea & 7, 8);
    uint64_t high = m68k_read_32(a);
    return high << 32 | m68k_read_32(a + 4);
}

uint32_t m68k_fpu_address(int ea, int size, bool write) {
    int kind = kind_of(ea);
    bool ext = size == 12;
    unsigned set = ext ? (write ? WRITE_FPE : READ_FPE) : (write ? WRITE_32 : READ_32);
    // Registers and immediates have no address, so they are refused even when the set allows them.
    if (!accepts(set, kind) || kind == MD_D || kind == MD_A || kind == MD_IMM) {
        const char* routine =
            ext ? (write ? "WRITE_EA_FPE" : "READ_EA_FPE") : (write ? "WRITE_EA_32" : "READ_EA_32");
        unhandled(routine, ea, ext ? "," : "");
    }
    // (d16,An) reaches operand_address without a given address, so here it fetches its own
    // displacement.
    return operand_address(kind, ea & 7, size);
}

ext80 READ_EA_FPE(int ea, uint32_t di_address) {
    int kind = kind_of(ea);
    if (!accepts(READ_FPE, kind)) unhandled("READ_EA_FPE", ea, ",");
    if (kind == MD_IMM) {
        uint16_t high = (uint16_t)m68k_read_imm_16();
        // The second immediate word is the pad and is discarded.
        m68k_read_imm_16();
        uint64_t low = (uint64_t)m68k_read_imm_32() << 32;
        return {high, low | m68k_read_imm_32()};
    }
    // The caller's address is always passed, so (d16,An) uses it instead of fetching an extension
    // word.
    return m68k_fpu_read_ext(operand_address(kind, ea & 7, 12, &di_address));
}

ext80 READ_EA_PACK(int ea) {
    int kind = kind_of(ea);
    if (!accepts(READ_PACK, kind)) unhandled("READ_EA_PACK", ea, ",");
    // The packed read set has no (d16,An), so no address is passed.
    uint32_t a = operand_address(kind, ea & 7, 12);
    uint32_t packed[3] = {m68k_read_32(a), m68k_read_32(a + 4), m68k_read_32(a + 8)};
    return m68k_packed_to_ext(packed);
}

void WRITE_EA_8(int ea, uint32_t data) { write_int(ea, 1, data, WRITE_8_16, "WRITE_EA_8"); }
void WRITE_EA_16(int ea, uint32_t data) { write_int(ea, 2, data, WRITE_8_16, "WRITE_EA_16"); }
void WRITE_EA_32(int ea, uint32_t data) { write_int(ea, 4, data, WRITE_32, "WRITE_EA_32"); }

void WRITE_EA_64(int ea, uint64_t data) {
    int kind = kind_of(ea);
    uint32_t high = (uint32_t)(data >> 32), low = (uint32_t)data;
    if (!accepts(WRITE_64, kind)) {
        // Register destinations report the register too; every other refused mode reports only the
        // mode and data.
        if (kind == MD_D || kind == MD_A)
            m68k_fatal("M68kFPU: WRITE_EA_64: unhandled mode %d, reg %d, data %08X%08X at %08X\n",
                       ea >> 3, ea & 7, high, low, cpu.pc);
        m68k_fatal("M68kFPU: WRITE_EA_64: unhandled mode %d, data %08X%08X at %08X\n", ea >> 3,
                   high, low, cpu.pc);
    }
    uint32_t a = operand_address(kind, ea & 7, 8);
    // High long first, at the lower address.
    m68k_write_32(a, high);
    m68k_write_32(a + 4, low);
}

void WRITE_EA_FPE(int ea, ext80 value, uint32_t di_address) {
    int kind = kind_of(ea);
    if (!accepts(WRITE_FPE, kind)) unhandled("WRITE_EA_FPE", ea, ",");
    m68k_fpu_write_ext(operand_address(kind, ea & 7, 12, &di_address), value);
}

void WRITE_EA_PACK(int ea, ext80 value, int32_t k_factor) {
    int kind = kind_of(ea);
    if (!accepts(WRITE_PACK, kind)) unhandled("WRITE_EA_PACK", ea, ",");
    uint32_t packed[3];
    m68k_ext_to_packed(value, k_factor, packed);
    uint32_t a = operand_address(kind, ea & 7, 12);
    // The three longs go to a, a + 4 and a + 8 in order.
    for (int i = 0; i < 3; ++i) m68k_write_32(a + 4 * i, packed[i]);
}

// ---------------------------------------------------------------- packed decimal

// Text "[-]d.dddddddddddddddd E[-]ddd" parsed as a double. A digit nibble above 9 reads
// as 9, so every operand gives a defined number; exponents beyond the double range give
// infinity or zero.
ext80 m68k_packed_to_ext(const uint32_t packed[3]) {
    // Nibbles 10-15 all read as '9'.
    auto digit = [](uint32_t nibble) { return (char)('0' + (nibble > 9 ? 9 : nibble)); };
    char text[32];
    char* p = text;
    // Bit 31 is the significand sign and bit 30 the exponent sign.
    if (packed[0] & 0x80000000u) *p++ = '-';
    *p++ = digit(packed[0] & 15);
    *p++ = '.';
    // Digits 0-7 come from packed[1] and 8-15 from packed[2], each high nibble first, e.g. i = 9
    // takes bits 27-24 of packed[2].
    for (int i = 0; i < 16; ++i) *p++ = digit((packed[1 + i / 8] >> (28 - 4 * (i % 8))) & 15);
    *p++ = 'E';
    if (packed[0] & 0x40000000u) *p++ = '-';
    // The three exponent digits are bits 27-24, 23-20 and 19-16 of packed[0]; the longest text is
    // 25 characters, within the 32-byte buffer.
    for (int shift = 24; shift >= 16; shift -= 4) *p++ = digit((packed[0] >> shift) & 15);
    *p = 0;
    // Zero stays the result if sscanf converts nothing.
    double d = 0;
    std::sscanf(text, "%le", &d);
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // The value passes through a double, so at most its precision of about 17 significant digits
    // survives.
    return ext80_from_float64(bits);
}

// The value as "%.16e" text, its digits and exponent stored as BCD; with k from 1 to 17
// only the first k significant digits are kept.
void m68k_ext_to_packed(ext80 value, int32_t k_factor, uint32_t packed[3]) {
    uint64_t bits = ext80_to_float64(value);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    char text[64];
    // "%.16e" gives 17 significant digits, one before the point, e.g. 1.5 gives
    // "1.5000000000000000e+00".
    std::snprintf(text, sizeof text, "%.16e", d);
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text;
    packed[0] = packed[1] = packed[2] = 0;
    if (*p == '-') packed[0] |= 0x80000000u, ++p;
    uint32_t digits[17];
    for (int i = 0; i < 17; ++i) {
        // A non-digit, as in "inf" or "nan", gives a zero digit and does not advance the cursor.
        digits[i] = is_digit(*p) ? (uint32_t)(*p++ - '0') : 0;
        if (i == 0 && *p == '.') ++p;
    }
    // A k outside 1-17 keeps all 17 digits; k = 3 on 1.2345... keeps 1, 2 and 3.
    int keep = (k_factor >= 1 && k_factor <= 17) ? k_factor : 17;
    for (int i = keep; i < 17; ++i) digits[i] = 0;
    packed[0] |= digits[0];
    // Same nibble layout that m68k_packed_to_ext reads.
    for (int i = 0; i < 16; ++i) packed[1 + i / 8] |= digits[1 + i] << (28 - 4 * (i % 8));
    while (*p && *p != 'e') ++p;
    // With no exponent in the text, as for "inf", the exponent stays zero.
    if (*p != 'e') return;
    ++p;
    if (*p == '-') packed[0] |= 0x40000000u;
    if (*p == '-' || *p == '+') ++p;
    uint32_t exponent = 0;
    // Up to three decimal digits packed as BCD nibbles, e.g. "e+308" gives 0x308 and "e-05" gives
    // 0x005 with bit 30 set.
    for (int n = 0; n < 3 && is_digit(*p); ++n) exponent = exponent << 4 | (uint32_t)(*p++ - '0');
    packed[0] |= exponent << 16;
}
