// V60 disassembler: the opcode tables, row by row.
//
// Where an instruction's operand sizes or form decide its length, the rows follow what the
// processor core executes, so that the analyser's lengths match the interpreter's:
// xch.b/h/w take both the register form and the two-operand form, clrtlb's operand is a
// word, cvt.sw's source is a word, the port of out.b and out.h is a word address, and the
// cmpc*.h compares decode their operands at byte size. The rows of instructions that the
// core does not execute (getra, getpte, getate, updpte, update, caxi, the 0x5E group, the
// field compares, the downward bit searches, the bit-string logic and the long conversions)
// are read all the same; the analyser keeps them out of compiled code by asking the core's
// own opcode tables.

#include "core/recompiler/v60dasm.h"

#include <utility>

namespace {

using byte_reader = disasm_interface::byte_reader;
using dasm = v60_disassembler;

// One-letter size codes that keep the rows short; format_operand takes the plain size through
// size_mask, and bitB and bitW also set bit_address, so their operands print the "@" bit-address
// forms and 0x14 immediates of them are sized by the low bits alone.
constexpr uint8_t B = dasm::size_byte;
constexpr uint8_t H = dasm::size_half;
constexpr uint8_t W = dasm::size_word;
constexpr uint8_t D = dasm::size_double;
constexpr uint8_t bitB = dasm::bit_address | dasm::size_byte;
constexpr uint8_t bitW = dasm::bit_address | dasm::size_word;
// Bit-field source: the bit displacement counts unsigned.
constexpr uint8_t bitWu = dasm::bit_address | dasm::bit_unsigned | dasm::size_word;

// Result flags that table_entry ORs into a decoder's length word, so the analyser sees
// conditional, call-like and return transfers.
constexpr uint32_t cond = dasm::result_cond;
constexpr uint32_t call = dasm::result_call;
constexpr uint32_t ret = dasm::result_ret;

// Selects which decoder table_entry calls for an index. undefined is the zero value, so every row
// build_rows never assigns decodes through unhandled as "$" and two hex digits.
enum class family : uint8_t {
    undefined,
    no_operand,
    branch_short,
    branch_long,
    count_branch,
    one_operand,
    reg_or_two, // register form or two-operand form by byte 1 bit 7
    reg_form,   // the register form whatever byte 1 bit 7 says
    two_operands,
    string,
    bit_string,
    decimal,
    group32, // sub-table by second byte & 0x1F
    group8,  // sub-table by second byte >> 5
};

// The decoded description of one table index. mnemonic stays null for undefined and group rows,
// and subtable is read only by the group32 and group8 cases as the offset of the sub-table to
// dispatch into.
struct row_t {
    family kind = family::undefined;
    uint8_t size1 = 0;
    uint8_t size2 = 0;
    uint32_t flags = 0;
    const char* mnemonic = nullptr;
    uint16_t subtable = 0;
};

// size1 and size2 follow the operand order: in the two-operand form the first addressing field
// takes size1 and the second size2; in the register form the single field takes size1 when it
// comes first (byte 1 bit 5) and size2 when the register comes first.
struct op_row {
    uint8_t code;
    const char* mnemonic;
    uint8_t size1;
    uint8_t size2;
};

// Register form or two operands, by first byte.
constexpr op_row two_operand_rows[] = {
    {0x08, "rvbit", B, B},   {0x09, "mov.b", B, B},    {0x20, "in.b", B, B},
    {0x21, "out.b", B, W},   {0x38, "not.b", B, B},    {0x39, "neg.b", B, B},
    {0x41, "xch.b", B, B},   {0x47, "setf", B, B},     {0x4B, "chlvl", B, B},
    {0x4D, "chkar", B, B},   {0x4E, "chkaw", B, B},    {0x4F, "chkae", B, B},
    {0x50, "rem.b", B, B},   {0x51, "remu.b", B, B},   {0x80, "add.b", B, B},
    {0x81, "mul.b", B, B},   {0x88, "or.b", B, B},     {0x89, "rot.b", B, B},
    {0x90, "addc.b", B, B},  {0x91, "mulu.b", B, B},   {0x98, "subc.b", B, B},
    {0x99, "rotc.b", B, B},  {0xA0, "and.b", B, B},    {0xA1, "div.b", B, B},
    {0xA8, "sub.b", B, B},   {0xA9, "shl.b", B, B},    {0xB0, "xor.b", B, B},
    {0xB1, "divu.b", B, B},  {0xB8, "cmp.b", B, B},    {0xB9, "sha.b", B, B},
    {0x0A, "movs.bh", B, H}, {0x0B, "movz.bh", B, H},  {0x8B, "rot.h", B, H},
    {0x9B, "rotc.h", B, H},  {0xAB, "shl.h", B, H},    {0xBB, "sha.h", B, H},
    {0x0C, "movs.bw", B, W}, {0x0D, "movz.bw", B, W},  {0x40, "movea.b", B, W},
    {0x49, "call", B, W},    {0x8D, "rot.w", B, W},    {0x9D, "rotc.w", B, W},
    {0xAD, "shl.w", B, W},   {0xBD, "sha.w", B, W},    {0x19, "movt.hb", H, B},
    {0x1B, "mov.h", H, H},   {0x22, "in.h", H, H},     {0x23, "out.h", H, W},
    {0x3A, "not.h", H, H},   {0x3B, "neg.h", H, H},    {0x43, "xch.h", H, H},
    {0x52, "rem.h", H, H},   {0x53, "remu.h", H, H},   {0x82, "add.h", H, H},
    {0x83, "mul.h", H, H},   {0x8A, "or.h", H, H},     {0x92, "addc.h", H, H},
    {0x93, "mulu.h", H, H},  {0x9A, "subc.h", H, H},   {0xA2, "and.h", H, H},
    {0xA3, "div.h", H, H},   {0xAA, "sub.h", H, H},    {0xB2, "xor.h", H, H},
    {0xB3, "divu.h", H, H},  {0xBA, "cmp.h", H, H},    {0x1C, "movs.hw", H, W},
    {0x1D, "movz.hw", H, W}, {0x42, "movea.h", H, W},  {0x29, "movt.wb", W, B},
    {0x2B, "movt.wh", W, H}, {0x01, "ldtask", W, W},   {0x02, "stpr", W, W},
    {0x12, "ldpr", W, W},    {0x13, "updpsw.w", W, W}, {0x24, "in.w", W, W},
    {0x25, "out.w", W, W},   {0x2C, "rvbyt", W, W},    {0x2D, "mov.w", W, W},
    {0x3C, "not.w", W, W},   {0x3D, "neg.w", W, W},    {0x44, "movea.w", W, W},
    {0x45, "xch.w", W, W},   {0x4A, "updpsw.h", W, W}, {0x54, "rem.w", W, W},
    {0x55, "remu.w", W, W},  {0x84, "add.w", W, W},    {0x85, "mul.w", W, W},
    {0x87, "test1", W, W},   {0x8C, "or.w", W, W},     {0x94, "addc.w", W, W},
    {0x95, "mulu.w", W, W},  {0x97, "set1", W, W},     {0x9C, "subc.w", W, W},
    {0xA4, "and.w", W, W},   {0xA5, "div.w", W, W},    {0xA7, "clr1", W, W},
    {0xAC, "sub.w", W, W},   {0xB4, "xor.w", W, W},    {0xB5, "divu.w", W, W},
    {0xB7, "not1", W, W},    {0xBC, "cmp.w", W, W},    {0x86, "mulx", W, D},
    {0x96, "mulux", W, D},   {0xA6, "divx", W, D},     {0xB6, "divux", W, D},
    {0x3F, "mov.d", D, D},   {0x03, "getra", B, W},    {0x04, "getpte", B, W},
    {0x14, "updpte", B, W},  {0x05, "getate", B, D},   {0x15, "update", B, D},
};

// The register form whatever byte 1 bit 7 says (unlike the xch rows above, which follow the
// core's decoding).
constexpr op_row register_form_rows[] = {{0x4C, "caxi", W, W}};

// Bit 0 of the first byte is the operand's m flag, so each row fills two table entries.
struct one_row {
    uint8_t code; // the even byte of the pair; bit 0 is the operand's m flag
    const char* mnemonic;
    uint8_t size;
    uint32_t flags;
};

// Each code and code | 1 decode alike, e.g. 0xE2 and 0xE3 are both ret; decode_one_operand passes
// read(ipc) & 1 as m. ret, retiu and retis carry the return flag, jsr and trap the call-like flag.
constexpr one_row one_operand_rows[] = {
    {0xD0, "dec.b", B, 0},   {0xD2, "dec.h", H, 0},   {0xD4, "dec.w", W, 0},
    {0xD6, "jmp", B, 0},     {0xD8, "inc.b", B, 0},   {0xDA, "inc.h", H, 0},
    {0xDC, "inc.w", W, 0},   {0xDE, "prepare", W, 0}, {0xE0, "tasi", B, 0},
    {0xE2, "ret", W, ret},   {0xE4, "popm", W, 0},    {0xE6, "pop", W, 0},
    {0xE8, "jsr", B, call},  {0xEA, "retiu", H, ret}, {0xEC, "pushm", W, 0},
    {0xEE, "push", W, 0},    {0xF0, "test.b", B, 0},  {0xF2, "test.h", H, 0},
    {0xF4, "test.w", W, 0},  {0xF6, "getpsw", W, 0},  {0xF8, "trap", B, call},
    {0xFA, "retis", H, ret}, {0xFC, "sttask", W, 0},  {0xFE, "clrtlb", W, 0},
};

// Single-byte instructions: table_entry writes the mnemonic alone and returns length 1 with these
// flags.
struct plain_row {
    uint8_t code;
    const char* mnemonic;
    uint32_t flags;
};

// brkv is marked both call-like and conditional.
constexpr plain_row no_operand_rows[] = {
    {0x00, "halt", 0},  {0x10, "clrtlba", 0}, {0xC8, "brk", call},  {0xC9, "brkv", call | cond},
    {0xCA, "rsr", ret}, {0xCB, "trapfl", 0},  {0xCC, "dispose", 0}, {0xCD, "nop", 0},
};

// Branches by low nibble; short forms 0x6n, long forms 0x7n; nibble 0xB is undefined.
constexpr const char* branch_names[16] = {
    "bv", "bnv", "bl", "bnl",   "be",  "bne", "bnh", "bh",
    "bn", "bp",  "br", nullptr, "blt", "bge", "ble", "bgt",
};

// Count and branch, by byte 1 bits 7-5.
constexpr const char* count_branch_c6[8] = {"dbv", "dbl", "dbe",  "dbnh",
                                            "dbn", "dbr", "dblt", "dble"};
// Indexed by byte 1 >> 5 through the 0xC6 and 0xC7 sub-tables; decode_count_branch takes the
// register from byte 1's low five bits, a signed 16-bit displacement from bytes 2-3, and always
// returns length 4.
constexpr const char* count_branch_c7[8] = {"dbnv", "dbnl", "dbne", "dbh",
                                            "dbp",  "tb",   "dbge", "dbgt"};

// group is the first byte, 0x58 to 0x5F; code is the second byte & 0x1F, the index within that
// group's 32-entry sub-table.
struct sub_row {
    uint8_t group;
    uint8_t code;
    const char* mnemonic;
    family kind;
    uint8_t size1;
    uint8_t size2;
};

// Codes not listed stay undefined; their handler still gets the instruction's own address as ipc,
// so unhandled prints the group's first byte and returns length 1.
constexpr sub_row sub_rows[] = {
    {0x58, 0x00, "cmpc.b", family::string, B, B},
    {0x58, 0x01, "cmpcf.b", family::string, B, B},
    {0x58, 0x02, "cmpcs.b", family::string, B, B},
    {0x58, 0x08, "movcu.b", family::string, B, B},
    {0x58, 0x09, "movcd.b", family::string, B, B},
    {0x58, 0x0A, "movcfu.b", family::string, B, B},
    {0x58, 0x0B, "movcfd.b", family::string, B, B},
    {0x58, 0x0C, "movcs.b", family::string, B, B},
    {0x58, 0x18, "schcu.b", family::bit_string, B, B},
    {0x58, 0x19, "schcd.b", family::bit_string, B, B},
    {0x58, 0x1A, "skpcu.b", family::bit_string, B, B},
    {0x58, 0x1B, "skpcd.b", family::bit_string, B, B},
    {0x59, 0x00, "adddc", family::decimal, B, B},
    {0x59, 0x01, "subdc", family::decimal, B, B},
    {0x59, 0x02, "subrdc", family::decimal, B, B},
    {0x59, 0x10, "cvtd.pz", family::decimal, B, H},
    {0x59, 0x18, "cvtd.zp", family::decimal, H, B},
    {0x5A, 0x00, "cmpc.h", family::string, B, B},
    {0x5A, 0x01, "cmpcf.h", family::string, B, B},
    {0x5A, 0x02, "cmpcs.h", family::string, B, B},
    {0x5A, 0x08, "movcu.h", family::string, H, H},
    {0x5A, 0x09, "movcd.h", family::string, H, H},
    {0x5A, 0x0A, "movcfu.h", family::string, H, H},
    {0x5A, 0x0B, "movcfd.h", family::string, H, H},
    {0x5A, 0x0C, "movcs.h", family::string, H, H},
    {0x5A, 0x18, "schcu.h", family::bit_string, H, H},
    {0x5A, 0x19, "schcd.h", family::bit_string, H, H},
    {0x5A, 0x1A, "skpcu.h", family::bit_string, H, H},
    {0x5A, 0x1B, "skpcd.h", family::bit_string, H, H},
    {0x5B, 0x00, "sch0bsu", family::bit_string, bitB, W},
    {0x5B, 0x01, "sch0bsd", family::bit_string, bitB, W},
    {0x5B, 0x02, "sch1bsu", family::bit_string, bitB, W},
    {0x5B, 0x03, "sch1bsd", family::bit_string, bitB, W},
    {0x5B, 0x08, "movbsu", family::bit_string, bitB, bitB},
    {0x5B, 0x09, "movbsd", family::bit_string, bitB, bitB},
    {0x5B, 0x0A, "notbsu", family::bit_string, bitB, bitB},
    {0x5B, 0x0B, "notbsd", family::bit_string, bitB, bitB},
    {0x5B, 0x10, "andbsu", family::bit_string, bitB, bitB},
    {0x5B, 0x11, "andbsd", family::bit_string, bitB, bitB},
    {0x5B, 0x12, "andnbsu", family::bit_string, bitB, bitB},
    {0x5B, 0x13, "andnbsd", family::bit_string, bitB, bitB},
    {0x5B, 0x14, "orbsu", family::bit_string, bitB, bitB},
    {0x5B, 0x15, "orbsd", family::bit_string, bitB, bitB},
    {0x5B, 0x16, "ornbsu", family::bit_string, bitB, bitB},
    {0x5B, 0x17, "ornbsd", family::bit_string, bitB, bitB},
    {0x5B, 0x18, "xorbsu", family::bit_string, bitB, bitB},
    {0x5B, 0x19, "xorbsd", family::bit_string, bitB, bitB},
    {0x5B, 0x1A, "xornbsu", family::bit_string, bitB, bitB},
    {0x5B, 0x1B, "xornbsd", family::bit_string, bitB, bitB},
    {0x5C, 0x00, "cmpf.s", family::two_operands, W, W},
    {0x5C, 0x08, "movf.s", family::two_operands, W, W},
    {0x5C, 0x09, "negf.s", family::two_operands, W, W},
    {0x5C, 0x0A, "absf.s", family::two_operands, W, W},
    {0x5C, 0x10, "sclf.s", family::two_operands, H, W},
    {0x5C, 0x18, "addf.s", family::two_operands, W, W},
    {0x5C, 0x19, "subf.s", family::two_operands, W, W},
    {0x5C, 0x1A, "mulf.s", family::two_operands, W, W},
    {0x5C, 0x1B, "divf.s", family::two_operands, W, W},
    {0x5D, 0x00, "cmpbfs", family::bit_string, bitW, W},
    {0x5D, 0x01, "cmpbfz", family::bit_string, bitW, W},
    {0x5D, 0x02, "cmpbfl", family::bit_string, bitW, W},
    {0x5D, 0x08, "extbfs", family::bit_string, bitWu, W},
    {0x5D, 0x09, "extbfz", family::bit_string, bitWu, W},
    {0x5D, 0x0A, "extbfl", family::bit_string, bitWu, W},
    {0x5D, 0x18, "insbfr", family::decimal, W, bitW},
    {0x5D, 0x19, "insbfl", family::decimal, W, bitW},
    {0x5E, 0x00, "cmpf.l", family::two_operands, W, W},
    {0x5E, 0x08, "movf.l", family::two_operands, W, W},
    {0x5E, 0x09, "negf.l", family::two_operands, W, W},
    {0x5E, 0x0A, "absf.l", family::two_operands, W, W},
    {0x5E, 0x10, "sclf.l", family::two_operands, H, W},
    {0x5E, 0x18, "addf.l", family::two_operands, W, W},
    {0x5E, 0x19, "subf.l", family::two_operands, W, W},
    {0x5E, 0x1A, "mulf.l", family::two_operands, W, W},
    {0x5E, 0x1B, "divf.l", family::two_operands, W, W},
    {0x5F, 0x00, "cvt.ws", family::two_operands, W, B},
    {0x5F, 0x01, "cvt.sw", family::two_operands, W, W},
    {0x5F, 0x08, "cvt.ls", family::two_operands, H, B},
    {0x5F, 0x09, "cvt.lw", family::two_operands, H, W},
    {0x5F, 0x10, "cvt.sl", family::two_operands, B, H},
    {0x5F, 0x11, "cvt.wl", family::two_operands, W, H},
};

// Runs at compile time. Later writes win over earlier ones at the same index, so the order of
// these loops decides each row whenever two of them reach one index.
constexpr std::array<row_t, v60_dasm_table_size> build_rows() {
    std::array<row_t, v60_dasm_table_size> rows{};
    // 0x49 is the call row, the only two-operand row that gets the call-like flag.
    for (const op_row& r : two_operand_rows)
        rows[r.code] = {family::reg_or_two, r.size1, r.size2, r.code == 0x49 ? call : 0,
                        r.mnemonic};
    // caxi always decodes in the register form, whatever byte 1 bit 7 holds.
    for (const op_row& r : register_form_rows)
        rows[r.code] = {family::reg_form, r.size1, r.size2, 0, r.mnemonic};
    for (const one_row& r : one_operand_rows)
        rows[r.code] = rows[r.code | 1u] = {family::one_operand, r.size, 0, r.flags, r.mnemonic};
    for (const plain_row& r : no_operand_rows)
        rows[r.code] = {family::no_operand, 0, 0, r.flags, r.mnemonic};
    // Short forms read a signed one-byte displacement and are 2 bytes long, long forms a signed
    // two-byte one and are 3 bytes. Example: 0x64 with byte 0xFE prints "be" and ipc - 2.
    for (unsigned n = 0; n < 16; ++n) {
        // The null at nibble 0xB leaves 0x6B and 0x7B undefined.
        if (!branch_names[n]) continue;
        // n = 0xA is br, the one unconditional branch, so it alone lacks cond.
        const uint32_t flags = n == 0xA ? 0 : cond;
        rows[0x60 + n] = {family::branch_short, 0, 0, flags, branch_names[n]};
        rows[0x70 + n] = {family::branch_long, 0, 0, flags, branch_names[n]};
    }
    // bsr uses the long branch decoder, so it is 3 bytes with a 16-bit displacement, and is marked
    // call-like without cond.
    rows[0x48] = {family::branch_long, 0, 0, call, "bsr"};
    for (unsigned i = 0; i < 8; ++i) {
        // v60_dasm_subtable gives 264 for 0xC6 and 256 for 0xC7, so these fill indices 256-271.
        rows[v60_dasm_subtable(0xC6) + i] = {family::count_branch, 0, 0, cond, count_branch_c6[i]};
        rows[v60_dasm_subtable(0xC7) + i] = {family::count_branch, 0, 0, cond, count_branch_c7[i]};
    }
    // The main-table entries of the group bytes point at their sub-tables; the row's other fields
    // stay empty because table_entry only dispatches for these kinds.
    for (const uint8_t first : {0xC6, 0xC7})
        rows[first] = {family::group8, 0, 0, 0, nullptr, uint16_t(v60_dasm_subtable(first))};
    // Offsets run 272 + (0x5F - first) * 32: 0x5F is 272 and 0x58 is 496, whose last entry 527 is
    // the final index of the 528.
    for (unsigned first = 0x58; first <= 0x5F; ++first)
        rows[first] = {
            family::group32, 0, 0, 0, nullptr, uint16_t(v60_dasm_subtable(uint8_t(first)))};
    // Sub-table rows carry no flags, and table_entry's sub-table cases do not OR any in.
    for (const sub_row& r : sub_rows)
        rows[v60_dasm_subtable(r.group) + r.code] = {r.kind, r.size1, r.size2, 0, r.mnemonic};
    return rows;
}

// A constexpr namespace-scope array, so each table_entry instantiation can copy rows[I] into a
// constant.
constexpr std::array<row_t, v60_dasm_table_size> rows = build_rows();

// Expands to one member-function pointer per index, each to its own instantiation of table_entry.
template <std::size_t... I>
constexpr std::array<dasm::handler_t, v60_dasm_table_size> make_tables(std::index_sequence<I...>) {
    return {&dasm::table_entry<I>...};
}

} // namespace

// row is a constant per I, so each instantiation keeps only its own case of the switch. ipc is the
// instruction's first byte; next is where a group reads its selector byte: disassemble passes pc +
// 1, and the group cases forward both unchanged, so sub-table rows decode byte 1 at ipc + 1 as
// their mode flags.
template <std::size_t I>
uint32_t v60_disassembler::table_entry(uint32_t ipc, uint32_t next, const byte_reader& read,
                                       std::ostream& os) {
    constexpr row_t row = rows[I];
    switch (row.kind) {
        case family::undefined: return unhandled(ipc, read, os);
        // The mnemonic goes out with no padding, since nothing follows it.
        case family::no_operand: os << row.mnemonic; return 1 | row.flags;
        case family::branch_short:
        case family::branch_long:
            return decode_branch(ipc, read, os, row.mnemonic, row.kind == family::branch_long) |
                   row.flags;
        case family::count_branch:
            return decode_count_branch(ipc, read, os, row.mnemonic) | row.flags;
        case family::one_operand:
            return decode_one_operand(ipc, read, os, row.mnemonic, row.size1) | row.flags;
        // Byte 1 bit 7 set selects the two-operand form, decoded as two addressing fields from
        // byte 2 on; otherwise control falls into the register form.
        case family::reg_or_two:
            if (read(ipc + 1) & 0x80)
                return decode_two_operands(ipc, read, os, row.mnemonic, row.size1, row.size2) |
                       row.flags;
            [[fallthrough]];
        case family::reg_form:
            return decode_reg_operand(ipc, read, os, row.mnemonic, row.size1, row.size2) |
                   row.flags;
        // These families occur only in sub-table rows, whose flags are all zero, so no flags are
        // ORed.
        case family::two_operands:
            return decode_two_operands(ipc, read, os, row.mnemonic, row.size1, row.size2);
        case family::string:
            return decode_string_operands(ipc, read, os, row.mnemonic, row.size1, row.size2);
        case family::bit_string:
            return decode_bit_string_operands(ipc, read, os, row.mnemonic, row.size1, row.size2);
        case family::decimal:
            return decode_decimal_operands(ipc, read, os, row.mnemonic, row.size1, row.size2);
        case family::group32: {
            // The second byte's low five bits pick the entry. Example: 0x5C then 0x18 goes to 368
            // + 24 = 392, addf.s.
            const handler_t entry = v60_dasm_tables[row.subtable + (read(next) & 0x1f)];
            return (this->*entry)(ipc, next, read, os);
        }
        case family::group8: {
            // The second byte's top three bits pick one of the eight entries. Example: 0xC6 then
            // 0x40 gives 264 + 2 = 266, dbe.
            const handler_t entry = v60_dasm_tables[row.subtable + (read(next) >> 5)];
            return (this->*entry)(ipc, next, read, os);
        }
    }
    // Reached only by a kind value outside the enumerators; it prints the byte as undefined.
    return unhandled(ipc, read, os);
}

// constinit requires the table to be filled at compile time, so disassemble can index it before
// any dynamic initialisation runs. Indices 0-255 are the main table by first byte.
constinit const std::array<v60_disassembler::handler_t, v60_dasm_table_size> v60_dasm_tables =
    make_tables(std::make_index_sequence<v60_dasm_table_size>{});

// reg() masks its argument to five bits, so the disassembler's text only ever names the first 32
// entries, R0-R28, AP, FP and SP.
constinit const std::array<const char*, 68> v60_dasm_register_names = {
    "R0",       "R1",       "R2",       "R3",       "R4",     "R5",    "R6",       "R7",
    "R8",       "R9",       "R10",      "R11",      "R12",    "R13",   "R14",      "R15",
    "R16",      "R17",      "R18",      "R19",      "R20",    "R21",   "R22",      "R23",
    "R24",      "R25",      "R26",      "R27",      "R28",    "AP",    "FP",       "SP",
    "PC",       "PSW",      "Unk",      "Unk",      "ISP",    "L0SP",  "L1SP",     "L2SP",
    "L3SP",     "SBR",      "TR",       "SYCW",     "TKCW",   "PIR",   "Reserved", "Reserved",
    "Reserved", "Reserved", "Reserved", "PSW2",     "ATBR0",  "ATLR0", "ATBR1",    "ATLR1",
    "ATBR2",    "ATLR2",    "ATBR3",    "ATLR3",    "TRMODE", "ADTR0", "ADTR1",    "ADTMR0",
    "ADTMR1",   "Reserved", "Reserved", "Reserved",
};
