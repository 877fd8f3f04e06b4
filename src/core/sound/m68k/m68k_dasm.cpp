// Disassembler core: the lookup built from the record table, the instruction-stream
// reads, operand texts, the validity check and the entry points.
#include "core/sound/m68k/m68k.h"
#include "core/sound/m68k/m68k_dasm_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace m68k_dasm {

// One shared state for every disassembly; disassemble resets its text, comment, position and model
// fields at the start of each call.
state s;

// Indexed by the 4-bit condition field of Bcc, DBcc, Scc and TRAPcc opcodes.
const char* const conditions[16] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                    "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

// With no byte buffer it reads from the bus at the masked PC. Otherwise it reads big-endian from
// the buffer and yields 0 once past M68K_DASM_MAX_LENGTH. The PC advances by 2 either way, so
// lengths still count.
uint32_t read_16() {
    uint32_t offset = s.pc - s.start;
    uint32_t v = 0;
    if (!s.bytes)
        v = tavaudio_read16(s.pc & s.mask) & 0xffff;
    else if (offset + 2 <= (uint32_t)M68K_DASM_MAX_LENGTH)
        v = (uint32_t)s.bytes[offset] << 8 | s.bytes[offset + 1];
    s.pc += 2;
    return v;
}

// The bus path reads 32 bits at once; the buffer path joins two word reads, high word first.
uint32_t read_32() {
    if (!s.bytes) {
        uint32_t v = tavaudio_read32(s.pc & s.mask);
        s.pc += 4;
        return v;
    }
    uint32_t high = read_16();
    return high << 16 | read_16();
}

namespace {

void append(char* buffer, const char* format, va_list args) {
    size_t used = std::strlen(buffer);
    std::vsnprintf(buffer + used, M68K_DASM_TEXT_SIZE - used, format, args);
}

} // namespace

// Replaces the instruction text, whereas note adds to the separate comment.
void out(const char* format, ...) {
    va_list args;
    va_start(args, format);
    s.text[0] = 0;
    append(s.text, format, args);
    va_end(args);
}

void note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    append(s.comment, format, args);
    va_end(args);
}

// Pads the mnemonic to 7 columns plus a space, then appends the operands.
void insn(const char* mnemonic, const char* format, ...) {
    std::snprintf(s.text, sizeof s.text, "%-7s ", mnemonic);
    va_list args;
    va_start(args, format);
    append(s.text, format, args);
    va_end(args);
}

// Eight rotating buffers keep up to eight results alive within one format call. For example, -4
// gives "-$4", and negating through int64 makes INT32_MIN print as "-$80000000".
const char* signed_hex(int32_t v) {
    static char buffers[8][16];
    static int next;
    char* b = buffers[next = (next + 1) & 7];
    if (v < 0)
        std::snprintf(b, sizeof buffers[0], "-$%x", (uint32_t)(-(int64_t)v));
    else
        std::snprintf(b, sizeof buffers[0], "$%x", (uint32_t)v);
    return b;
}

void illegal() {
    if ((s.ir & 0xf000) == 0xf000)
        out("dc.w    $%04x; opcode 1111", s.ir);
    else
        out("dc.w $%04x; ILLEGAL", s.ir);
}

void illegal_handler() { illegal(); }

// When the model bit is missing it writes the illegal text itself, so callers only need to return.
bool need(uint32_t models) {
    if (s.type & models) return true;
    illegal();
    return false;
}

namespace {

// Index register text "D3.w", with "*4" for scales on the 68020 and later.
void index_text(char* b, size_t n, uint32_t ext) {
    // Bit 15 picks A or D, bits 12 to 14 the register and bit 11 the size. For example, 0x3a00
    // gives "D3.l*2" on a 68020 or later.
    int len = std::snprintf(b, n, "%c%d.%c", (ext & 0x8000) ? 'A' : 'D', (ext >> 12) & 7,
                            (ext & 0x800) ? 'l' : 'w');
    uint32_t scale = (ext >> 9) & 3;
    if (scale && (s.type & T020_PLUS)) std::snprintf(b + len, n - len, "*%d", 1 << scale);
}

// Joins the non-empty parts with ",".
void join(char* b, size_t n, const char* const* parts, int count) {
    // Empty parts are skipped, so {"", "A0", "D1.w"} gives "A0,D1.w".
    b[0] = 0;
    for (int i = 0; i < count; ++i) {
        if (!parts[i][0]) continue;
        size_t used = std::strlen(b);
        std::snprintf(b + used, n - used, "%s%s", used ? "," : "", parts[i]);
    }
}

// Displacement of a full-format extension by its size field (1 null, 2 word, 3 long).
int32_t full_displacement(uint32_t size, bool& present) {
    // Sizes 0 and 1 read no words and report no displacement.
    present = size >= 2;
    if (size == 2) return (int16_t)read_16();
    if (size == 3) return (int32_t)read_32();
    return 0;
}

// Indexed operand with base text "A3" or "PC": brief format, or the 68020 full format.
void indexed(char* b, size_t n, const char* base) {
    uint32_t ext = read_16();
    char index[16];
    index_text(index, sizeof index, ext);
    // The brief format is used when bit 8 is clear, or whenever the model is older than the 68020.
    if (!(ext & 0x100) || !(s.type & T020_PLUS)) {
        int8_t d8 = (int8_t)ext;
        if (d8)
            std::snprintf(b, n, "(%s,%s,%s)", signed_hex(d8), base, index);
        else
            std::snprintf(b, n, "(%s,%s)", base, index);
        return;
    }
    bool has_bd, has_od = false;
    int32_t bd = full_displacement((ext >> 4) & 3, has_bd);
    uint32_t iis = ext & 7;
    int32_t od = iis ? full_displacement(iis & 3, has_od) : 0;
    bool is = ext & 0x40;
    // A base displacement size of 0, I/IS value 4, or a suppressed index with a memory-indirect
    // postindex prints "0".
    if ((ext & 0x30) == 0 || iis == 4 || (is && iis > 4)) {
        std::snprintf(b, n, "0"); // reserved combination
        return;
    }
    const char* bd_text = has_bd ? signed_hex(bd) : "";
    const char* base_text = (ext & 0x80) ? "" : base;
    const char* index_part = is ? "" : index;
    const char* od_text = has_od ? signed_hex(od) : "";
    char inner[64], tail[64];
    // With I/IS 0 there is no memory indirection, just a flat list, such as "($10,A0,D1.w)".
    if (iis == 0) {
        const char* parts[3] = {bd_text, base_text, index_part};
        join(inner, sizeof inner, parts, 3);
        std::snprintf(b, n, "(%s)", inner[0] ? inner : "0");
        return;
    }
    // Values 1 to 3 put the index inside the brackets, "([$10,A0,D1.w])"; values 5 to 7 put it
    // after them, "([$10,A0],D1.w)". The outer displacement is placed last.
    bool pre = iis < 4;
    const char* in_parts[3] = {bd_text, base_text, pre ? index_part : ""};
    join(inner, sizeof inner, in_parts, 3);
    const char* out_parts[2] = {pre ? "" : index_part, od_text};
    join(tail, sizeof tail, out_parts, 2);
    std::snprintf(b, n, "([%s]%s%s)", inner, tail[0] ? "," : "", tail);
}

} // namespace

const char* ea(uint32_t mode_reg, int size) {
    // Two alternating buffers keep a source and a destination text alive at the same time.
    char* b = s.ea[s.ea_next ^= 1];
    const size_t n = sizeof s.ea[0];
    uint32_t reg = mode_reg & 7;
    switch ((mode_reg >> 3) & 7) {
        case 0: std::snprintf(b, n, "D%u", reg); break;
        case 1: std::snprintf(b, n, "A%u", reg); break;
        case 2: std::snprintf(b, n, "(A%u)", reg); break;
        case 3: std::snprintf(b, n, "(A%u)+", reg); break;
        case 4: std::snprintf(b, n, "-(A%u)", reg); break;
        case 5: std::snprintf(b, n, "(%s,A%u)", signed_hex((int16_t)read_16()), reg); break;
        case 6: {
            char base[4];
            std::snprintf(base, sizeof base, "A%u", reg);
            indexed(b, n, base);
            break;
        }
        default:
            switch (reg) {
                case 0: std::snprintf(b, n, "$%x.w", read_16()); break;
                case 1: std::snprintf(b, n, "$%x.l", read_32()); break;
                case 2: {
                    // The target is taken relative to the extension word's address, read before
                    // read_16 advances. For example, d = -4 at 0x1002 notes 0xffe.
                    uint32_t at = s.pc;
                    int32_t d = (int16_t)read_16();
                    std::snprintf(b, n, "(%s,PC)", signed_hex(d));
                    note("; ($%x)", (at + d) & s.mask);
                    break;
                }
                case 3: indexed(b, n, "PC"); break;
                case 4:
                    // A byte immediate still takes a full word and keeps its low byte. Any size
                    // other than 1, 2, 4 or 8 reads 12 bytes and skips the second word.
                    if (size == 1) {
                        std::snprintf(b, n, "#$%x", read_16() & 0xff);
                    } else if (size == 2) {
                        std::snprintf(b, n, "#$%x", read_16());
                    } else if (size == 4) {
                        std::snprintf(b, n, "#$%x", read_32());
                    } else if (size == 8) {
                        uint32_t high = read_32();
                        std::snprintf(b, n, "#$%08x%08x", high, read_32());
                    } else {
                        uint32_t top = read_16();
                        read_16();
                        uint32_t high = read_32();
                        std::snprintf(b, n, "#$%04x%08x%08x", top, high, read_32());
                    }
                    break;
                default: std::snprintf(b, n, "INVALID %x", mode_reg & 0x3f); break;
            }
    }
    return b;
}

} // namespace m68k_dasm

using namespace m68k_dasm;

namespace {

// The rows in table order, then sorted; the handler of every opcode word.
std::vector<record> m68k_dasm_records;
handler m68k_dasm_lookup[0x10000];

// Each pass clears the lowest set bit, so the loop runs once per set bit.
int bit_count(uint32_t v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

// Whether the effective-address mask accepts a 6-bit field (bits from 0x800 down: Dn, An,
// (An), (An)+, -(An), (d16,An), (d8,An,Xn), (xxx).W, (xxx).L, #imm, (d16,PC), (d8,PC,Xn)).
bool ea_accepted(uint32_t ea_mask, uint32_t mode_reg) {
    uint32_t mode = (mode_reg >> 3) & 7, reg = mode_reg & 7;
    uint32_t bit;
    // Modes 0 to 6 map to 0x800 >> mode; mode 7 uses the table below, and registers 5 to 7 get bit
    // 0, which no mask accepts.
    if (mode < 7) {
        bit = 0x800 >> mode;
    } else {
        static const uint16_t mode7[8] = {0x010, 0x008, 0x002, 0x001, 0x004, 0, 0, 0};
        bit = mode7[reg];
    }
    return ea_mask & bit;
}

void build_lookup() {
    integer_records(m68k_dasm_records);
    coprocessor_records(m68k_dasm_records);
    // Records with more mask bits, being more specific, sort first, so the first match below wins;
    // records with equal counts have no set order.
    std::qsort(m68k_dasm_records.data(), m68k_dasm_records.size(), sizeof(record),
               [](const void* a, const void* b) {
                   return bit_count(((const record*)b)->mask) - bit_count(((const record*)a)->mask);
               });
    // Opcodes that no accepted record matches keep illegal_handler.
    for (uint32_t op = 0; op < 0x10000; ++op) {
        m68k_dasm_lookup[op] = illegal_handler;
        for (const record& r : m68k_dasm_records) {
            if ((op & r.mask) != r.match) continue;
            if (r.ea_mask && !ea_accepted(r.ea_mask, op & 0x3f)) continue;
            if (is_move_handler(r.h)) {
                // MOVE stores its destination as register then mode, and this swaps the two. 0xbf8
                // leaves out An, #imm and the PC modes. For example, 0x3200 gives D1.
                uint32_t dest = ((op >> 9) & 7) | ((op >> 3) & 0x38);
                if (!ea_accepted(0xbf8, dest)) continue;
            }
            m68k_dasm_lookup[op] = r.h;
            break;
        }
    }
}

void ensure_lookup() {
    static bool built = false;
    if (!built) build_lookup(), built = true;
}

bool in(const handler* list, handler h) {
    for (; *list; ++list)
        if (*list == h) return true;
    return false;
}

// Accepts models 1 to 9; models 1 to 3 use a 24-bit address mask.
bool select_type(uint32_t cpu_type) {
    static const uint8_t bits[10] = {0, T000, T010, T020, T020, T030, T030, T040, T040, T040};
    if (cpu_type < 1 || cpu_type > 9) return false;
    s.type = bits[cpu_type];
    s.mask = cpu_type <= 3 ? 0xffffff : 0xffffffff;
    return true;
}

uint32_t disassemble(char* text, uint32_t address, const uint8_t* bytes, uint32_t cpu_type) {
    ensure_lookup();
    if (!select_type(cpu_type)) return 0;
    s.bytes = bytes;
    s.start = s.pc = address;
    s.comment[0] = 0;
    s.text[0] = 0;
    s.ir = read_16();
    m68k_dasm_lookup[s.ir]();
    // The text, then as much of the comment as fits.
    std::snprintf(text, M68K_DASM_TEXT_SIZE, "%s", s.text);
    // The comment is cut to whatever room the text leaves in the buffer.
    std::strncat(text, s.comment, M68K_DASM_TEXT_SIZE - 1 - std::strlen(text));
    // The byte length of the instruction, counted by every read_16 and read_32.
    return s.pc - address;
}

} // namespace

uint32_t m68k_disassemble_instruction(char* text, uint32_t address, uint32_t cpu_type) {
    return disassemble(text, address, nullptr, cpu_type);
}

const char* m68k_disassembly_text(uint32_t address, uint32_t cpu_type) {
    // One static buffer, overwritten by each call.
    static char text[M68K_DASM_TEXT_SIZE];
    text[0] = 0;
    disassemble(text, address, nullptr, cpu_type);
    return text;
}

uint32_t m68k_disassemble_bytes(char* text, uint32_t address, const uint8_t* bytes,
                                uint32_t cpu_type) {
    return disassemble(text, address, bytes, cpu_type);
}

// Each range of models drops the handler groups it lacks. For example, the 68000 rejects
// only_010_plus, and models up to 4 reject fpu. Models 5 to 9 also reject only_020.
bool m68k_opcode_valid_for(uint32_t opcode, uint32_t cpu_type) {
    ensure_lookup();
    if (!select_type(cpu_type)) return false;
    handler h = m68k_dasm_lookup[opcode & 0xffff];
    if (h == illegal_handler) return false;
    if (cpu_type == 1 && in(valid::only_010_plus, h)) return false;
    if (cpu_type <= 2 && (in(valid::only_020_plus, h) || in(valid::coprocessor, h))) return false;
    if (cpu_type <= 6 && (in(valid::only_040, h) || in(valid::pflush_040, h))) return false;
    if (cpu_type <= 4 && in(valid::fpu, h)) return false;
    if (cpu_type <= 4) return true;
    return !in(valid::only_020, h);
}
