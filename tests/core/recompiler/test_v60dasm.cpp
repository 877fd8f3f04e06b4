// V60 disassembler: texts, lengths and flags of instructions and addressing modes.

// std::regex's internals trip a false -Wmaybe-uninitialized in g++ 12 with the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "v60dasm_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

namespace {

using bytes_t = std::vector<uint8_t>;
constexpr uint32_t ipc = 0x200000;
// The size constants are the operand sizes that format_operand receives. The bit variants OR in
// bit_address, which adds the "@" forms, and bit_unsigned, which makes a bit displacement count
// unsigned: 0x03 0xF8 reads "-8@[R3]" with bitB but "F8@[R3]" with bitWu.
constexpr uint8_t B = v60_disassembler::size_byte;
constexpr uint8_t H = v60_disassembler::size_half;
constexpr uint8_t W = v60_disassembler::size_word;
constexpr uint8_t D = v60_disassembler::size_double;
constexpr uint8_t bitB = v60_disassembler::bit_address | B;
constexpr uint8_t bitW = v60_disassembler::bit_address | W;
constexpr uint8_t bitWu = bitW | v60_disassembler::bit_unsigned;

// pc is the instruction's address, which is the base for PC-relative modes. m selects between the
// two mode tables, size is the operand size plus any bit flags, and length is the count of bytes
// the operand takes, from its mode byte on.
struct operand_case {
    uint32_t pc;
    uint8_t m;
    uint8_t size;
    bytes_t bytes;
    const char* text;
    uint32_t length;
};

// Printed by gtest in failure messages, so that a failing row shows its mode, size, bytes and
// expected text.
std::ostream& operator<<(std::ostream& os, const operand_case& c) {
    return os << "m=" << int(c.m) << " size=" << int(c.size) << " bytes " << hex_bytes(c.bytes)
              << "-> " << c.text;
}

class operand_text : public ::testing::TestWithParam<operand_case> {};

// Decodes one operand on its own through format_operand and checks its text, the length it returns
// and that it read only the bytes given.
TEST_P(operand_text, text_and_length) {
    const operand_case& c = GetParam();
    // The operand sits 2 bytes into an instruction at c.pc.
    dasm_bytes src{c.pc, c.bytes};
    // The two zero bytes stand where the opcode bytes would be, so that address c.pc + 2, where
    // format_operand starts, maps to the first operand byte.
    src.bytes.insert(src.bytes.begin(), 2, 0);
    // The reader captures src by reference, so src must outlive every call through it. It is also
    // what records whether a read fell outside the bytes.
    const disasm_interface::byte_reader reader = [&src](uint32_t a) { return src(a); };
    std::ostringstream os;
    v60_disassembler dasm;
    // The first argument is the instruction's address, not the operand's. The rows bear this out:
    // 0xF0 0xFE at 0x200000 gives 0x200000 - 2 = 1FFFFE, not 200000.
    const uint32_t length = dasm.format_operand(c.pc, c.pc + 2, c.m, c.size, reader, os);
    EXPECT_EQ(os.str(), c.text);
    EXPECT_EQ(length, c.length);
    EXPECT_FALSE(src.outside);
}

// Each length counts the mode byte plus its displacement bytes: 0x45 with four bytes gives 5, and
// a double displacement with two 32-bit fields gives 9. The "!ERRAM" rows take only their one
// byte. PC-relative targets wrap at 32 bits: at pc 0x10, the displacement 0xE0 (-0x20) gives 0x10
// - 0x20 = FFFFFFF0.
INSTANTIATE_TEST_SUITE_P(
    modes, operand_text,
    ::testing::Values(
        // m = 0: displacement, register indirect, displacement indirect
        operand_case{ipc, 0, B, {0x03, 0x80}, "-80[R3]", 2},
        operand_case{ipc, 0, B, {0x03, 0x00}, "0[R3]", 2},
        operand_case{ipc, 0, B, {0x03, 0x7F}, "7F[R3]", 2},
        operand_case{ipc, 0, W, {0x24, 0x00, 0x80}, "-8000[R4]", 3},
        operand_case{ipc, 0, W, {0x24, 0xFF, 0x7F}, "7FFF[R4]", 3},
        operand_case{ipc, 0, W, {0x45, 0x00, 0x00, 0x00, 0x80}, "-80000000[R5]", 5},
        operand_case{ipc, 0, W, {0x45, 0x78, 0x56, 0x34, 0x12}, "12345678[R5]", 5},
        operand_case{ipc, 0, W, {0x7F}, "[SP]", 1},
        operand_case{ipc, 0, W, {0x9D, 0xFC}, "[-4[AP]]", 2},
        operand_case{ipc, 0, W, {0xBE, 0x34, 0x12}, "[1234[FP]]", 3},
        operand_case{ipc, 0, W, {0xDC, 0xFF, 0xFF, 0xFF, 0xFF}, "[-1[R28]]", 5},
        // m = 1: double displacement, register, autoincrement, autodecrement, error
        operand_case{ipc, 1, W, {0x03, 0xF8, 0x10}, "10[-8[R3]]", 3},
        operand_case{ipc, 1, W, {0x23, 0x00, 0x80, 0x02, 0x00}, "2[-8000[R3]]", 5},
        operand_case{ipc, 1, W, {0x43, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "-1[1[R3]]", 9},
        operand_case{ipc, 1, W, {0x7D}, "AP", 1}, operand_case{ipc, 1, W, {0x7E}, "FP", 1},
        operand_case{ipc, 1, W, {0x7F}, "SP", 1}, operand_case{ipc, 1, W, {0x7C}, "R28", 1},
        operand_case{ipc, 1, W, {0x9F}, "[SP+]", 1}, operand_case{ipc, 1, W, {0xA3}, "[-R3]", 1},
        operand_case{ipc, 1, W, {0xE0}, "!ERRAM1", 1},
        operand_case{ipc, 1, W, {0xFF}, "!ERRAM1", 1},
        // group 7: immediates, PC-relative and absolute
        operand_case{ipc, 0, W, {0xE0}, "#0", 1}, operand_case{ipc, 0, D, {0xEF}, "#F", 1},
        operand_case{ipc, 0, B, {0xF4, 0xFF}, "#FF", 2},
        operand_case{ipc, 0, H, {0xF4, 0xFF, 0xFF}, "#FFFF", 3},
        operand_case{ipc, 0, W, {0xF4, 0xFF, 0xFF, 0xFF, 0xFF}, "#FFFFFFFF", 5},
        operand_case{ipc, 0, W, {0xF4, 0x05, 0x00, 0x00, 0x00}, "#5", 5},
        operand_case{ipc, 0, D, {0xF4, 0xFF}, "!ERRAM6", 1},
        operand_case{ipc, 0, B, {0xF0, 0xFE}, "1FFFFE[PC]", 2},
        operand_case{ipc, 0, B, {0xF1, 0x00, 0x80}, "1F8000[PC]", 3},
        operand_case{ipc, 0, B, {0xF2, 0x00, 0x00, 0x00, 0x01}, "1200000[PC]", 5},
        operand_case{0x10, 0, B, {0xF0, 0xE0}, "FFFFFFF0[PC]", 2},
        operand_case{ipc, 0, W, {0xF3, 0x78, 0x56, 0x34, 0x12}, "12345678", 5},
        operand_case{ipc, 0, W, {0xF5}, "!ERRAM5", 1},
        operand_case{ipc, 0, W, {0xF6}, "!ERRAM5", 1},
        operand_case{ipc, 0, W, {0xF7}, "!ERRAM5", 1},
        operand_case{ipc, 0, W, {0xFF}, "!ERRAM5", 1},
        operand_case{ipc, 0, W, {0xF8, 0x10}, "[200010[PC]]", 2},
        operand_case{ipc, 0, W, {0xF9, 0xFE, 0xFF}, "[1FFFFE[PC]]", 3},
        operand_case{ipc, 0, W, {0xFA, 0x00, 0x00, 0x00, 0x01}, "[1200000[PC]]", 5},
        operand_case{ipc, 0, W, {0xFB, 0x00, 0x10, 0x20, 0x00}, "[201000]", 5},
        operand_case{ipc, 0, W, {0xFC, 0x10, 0xF0}, "-10[200010[PC]]", 3},
        operand_case{ipc, 0, W, {0xFD, 0x10, 0x00, 0x00, 0x80}, "-8000[200010[PC]]", 5},
        operand_case{ipc, 0, W, {0xFE, 0x10, 0, 0, 0, 0x20, 0, 0, 0}, "20[200010[PC]]", 9},
        // group 6: indexed, and group 7a
        operand_case{ipc, 1, W, {0xC2, 0x05, 0xFC}, "-4[R5](R2)", 3},
        operand_case{ipc, 1, W, {0xC2, 0x25, 0x34, 0x12}, "1234[R5](R2)", 4},
        operand_case{ipc, 1, W, {0xDF, 0x5D, 0x00, 0x00, 0x00, 0x80}, "-80000000[AP](SP)", 6},
        operand_case{ipc, 1, W, {0xC2, 0x65}, "[R5](R2)", 2},
        operand_case{ipc, 1, W, {0xC2, 0x85, 0x08}, "[8[R5]](R2)", 3},
        operand_case{ipc, 1, W, {0xC2, 0xA5, 0xF8, 0xFF}, "[-8[R5]](R2)", 4},
        operand_case{ipc, 1, W, {0xC2, 0xC5, 1, 0, 0, 0}, "[1[R5]](R2)", 6},
        operand_case{ipc, 1, W, {0xC2, 0xF0, 0x10}, "200010[PC](R2)", 3},
        operand_case{ipc, 1, W, {0xC2, 0xF1, 0x00, 0x80}, "1F8000[PC](R2)", 4},
        operand_case{ipc, 1, W, {0xC2, 0xF2, 0, 0, 0, 1}, "1200000[PC](R2)", 6},
        operand_case{ipc, 1, W, {0xC2, 0xF3, 0x78, 0x56, 0x34, 0x12}, "12345678(R2)", 6},
        operand_case{ipc, 1, W, {0xC2, 0xF8, 0xFE}, "[1FFFFE[PC]](R2)", 3},
        operand_case{ipc, 1, W, {0xC2, 0xF9, 0x10, 0x00}, "[200010[PC]](R2)", 4},
        operand_case{ipc, 1, W, {0xC2, 0xFA, 0x10, 0, 0, 0}, "[200010[PC]](R2)", 6},
        operand_case{ipc, 1, W, {0xC2, 0xFB, 0x00, 0x10, 0x20, 0x00}, "[201000](R2)", 6},
        operand_case{ipc, 1, W, {0xC2, 0xE0}, "!ERRAM3", 1},
        operand_case{ipc, 1, W, {0xC2, 0xEF}, "!ERRAM3", 1},
        operand_case{ipc, 1, W, {0xC2, 0xF4}, "!ERRAM3", 1},
        operand_case{ipc, 1, W, {0xC2, 0xF7}, "!ERRAM3", 1},
        operand_case{ipc, 1, W, {0xC2, 0xFC}, "!ERRAM3", 1},
        operand_case{ipc, 1, W, {0xC2, 0xFF}, "!ERRAM3", 1},
        // bit-address operands: "@" by mode
        operand_case{ipc, 0, bitB, {0x63}, "@[R3]", 1},
        operand_case{ipc, 0, bitB, {0x03, 0xF8}, "-8@[R3]", 2},
        operand_case{ipc, 0, bitB, {0x83, 0xF8}, "@[-8[R3]]", 2},
        operand_case{ipc, 1, bitB, {0x03, 0xF8, 0x10}, "10@[-8[R3]]", 3},
        operand_case{ipc, 1, bitB, {0x83}, "@[R3+]", 1},
        operand_case{ipc, 1, bitB, {0xA3}, "@[-R3]", 1},
        operand_case{ipc, 1, bitW, {0x65}, "R5", 1}, operand_case{ipc, 0, bitB, {0xE7}, "#7", 1},
        operand_case{ipc, 0, bitW, {0xF4, 1, 0, 0, 0}, "#1", 5},
        operand_case{0x1200, 0, bitB, {0xF0, 0x34}, "1234@[PC]", 2},
        operand_case{0x1200, 0, bitB, {0xF8, 0x34}, "@[1234[PC]]", 2},
        operand_case{ipc, 0, bitB, {0xF3, 0x34, 0x12, 0x00, 0x00}, "@1234", 5},
        operand_case{ipc, 0, bitB, {0xFB, 0x34, 0x12, 0x00, 0x00}, "@[1234]", 5},
        operand_case{0x1200, 0, bitB, {0xFC, 0x34, 0xF8}, "-8@[1234[PC]]", 3},
        operand_case{ipc, 1, bitB, {0xC5, 0x63}, "R5@[R3]", 2},
        operand_case{ipc, 1, bitB, {0xC5, 0x03, 0xF8}, "R5@-8[R3]", 3},
        operand_case{ipc, 1, bitB, {0xC5, 0x83, 0xF8}, "R5@[-8[R3]]", 3},
        operand_case{0x1200, 1, bitB, {0xC5, 0xF0, 0x34}, "R5@1234[PC]", 3},
        operand_case{ipc, 1, bitB, {0xC5, 0xF3, 0x34, 0x12, 0, 0}, "R5@1234", 6},
        operand_case{0x1200, 1, bitB, {0xC5, 0xF8, 0x34}, "R5@[1234[PC]]", 3},
        operand_case{ipc, 1, bitB, {0xC5, 0xFB, 0x34, 0x12, 0, 0}, "R5@[1234]", 6},
        operand_case{ipc, 1, bitB, {0xC5, 0xE3}, "!ERRAM3", 1},
        // bit-field sources: the bit displacement counts unsigned, byte displacements stay signed
        operand_case{ipc, 0, bitWu, {0x03, 0xF8}, "F8@[R3]", 2},
        operand_case{ipc, 0, bitWu, {0x23, 0x00, 0x80}, "8000@[R3]", 3},
        operand_case{ipc, 0, bitWu, {0x43, 0xF8, 0xFF, 0xFF, 0xFF}, "FFFFFFF8@[R3]", 5},
        operand_case{ipc, 1, bitWu, {0x03, 0xF8, 0xF0}, "F0@[-8[R3]]", 3},
        operand_case{ipc, 0, bitWu, {0xF0, 0xFE}, "2000FE@[PC]", 2},
        operand_case{ipc, 0, bitWu, {0xFC, 0xFE, 0xF0}, "F0@[1FFFFE[PC]]", 3},
        operand_case{ipc, 0, bitWu, {0x83, 0xF8}, "@[-8[R3]]", 2},
        operand_case{ipc, 1, bitWu, {0xC5, 0x03, 0xF8}, "R5@-8[R3]", 3}));

// Length is the whole instruction's byte count. flags holds the result bits expected beyond
// result_valid, which every decoded instruction carries.
struct insn_case {
    uint32_t pc;
    bytes_t bytes;
    const char* text;
    uint32_t length;
    uint32_t flags;
};

std::ostream& operator<<(std::ostream& os, const insn_case& c) {
    return os << "bytes " << hex_bytes(c.bytes) << "-> " << c.text;
}

class instruction_text : public ::testing::TestWithParam<insn_case> {};

// Decodes a whole instruction from its first byte. It checks the text, the length, the flags and,
// through used, that no read went past the bytes listed in the row.
TEST_P(instruction_text, text_length_and_flags) {
    const insn_case& c = GetParam();
    dasm_bytes used;
    const dasm_result r = disassemble_at(c.pc, c.bytes, &used);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.length(), c.length);
    // result_valid is expected on every row, including the "$XX" rows for undefined opcodes, so
    // flags lists only cond, call and ret.
    EXPECT_EQ(r.flags(), v60_disassembler::result_valid | c.flags);
    EXPECT_FALSE(used.outside) << "read beyond the instruction's bytes";
}

// Short names for the flag bits, so that the rows below stay on one line.
constexpr uint32_t cond = v60_disassembler::result_cond;
constexpr uint32_t call = v60_disassembler::result_call;
constexpr uint32_t ret = v60_disassembler::result_ret;

// The mnemonic is padded to column 8. An 8-character mnemonic runs straight into its operands, as
// in "updpsw.hR1". Undefined first bytes print "$" and the byte, with length 1 whatever follows.
// Branch targets are pc plus a signed displacement modulo 2^32: 0x6A 0x02 at 0xFFFFFFFF gives 1.
// Conditional branches carry cond, while br (0x6A, 0x7A) carries nothing.
INSTANTIATE_TEST_SUITE_P(
    examples, instruction_text,
    ::testing::Values(
        insn_case{ipc, {0x09, 0x25, 0xF3, 0x00, 0x10, 0x20, 0x00}, "mov.b   201000, R5", 7, 0},
        insn_case{ipc, {0x87, 0x23, 0xE5}, "test1   #5, R3", 3, 0},
        insn_case{ipc,
                  {0x49, 0x80, 0xF2, 0x34, 0x12, 0x00, 0x00, 0xE0},
                  "call    201234[PC], #0",
                  8,
                  call},
        insn_case{ipc, {0xD6, 0xF0, 0x10}, "jmp     200010[PC]", 3, 0},
        insn_case{ipc, {0xD6, 0xF0, 0xFE}, "jmp     1FFFFE[PC]", 3, 0},
        insn_case{ipc, {0x74, 0xFE, 0xFF}, "be      1FFFFE", 3, cond},
        insn_case{ipc, {0xC6, 0xA5, 0x10, 0x00}, "dbr     R5, 200010[PC]", 4, cond},
        insn_case{ipc, {0x58, 0x08, 0x61, 0x10, 0x62, 0x83}, "movcu.b [R1], #10, [R2], R3", 6, 0},
        insn_case{ipc, {0x4A, 0x01, 0x62}, "updpsw.hR1, [R2]", 3, 0},
        insn_case{ipc, {0x5B, 0x08, 0x61, 0x20, 0x62}, "movbsu  @[R1], #20, @[R2]", 5, 0},
        insn_case{
            ipc, {0x5B, 0x48, 0xC5, 0x03, 0xF8, 0x07, 0x62}, "movbsu  R5@-8[R3], #7, @[R2]", 7, 0},
        insn_case{ipc, {0x59, 0x40, 0x61, 0x62, 0x05}, "adddc   R1, [R2], #5", 5, 0},
        insn_case{ipc, {0xEE, 0xF4, 0x78, 0x56, 0x34, 0x12}, "push    #12345678", 6, 0},
        insn_case{ipc, {0xEF, 0x03, 0xF8, 0x10}, "push    10[-8[R3]]", 4, 0},
        insn_case{ipc, {0x3F, 0x80, 0xF4, 0x61}, "mov.d   !ERRAM6, [R1]", 4, 0},
        insn_case{ipc, {0x6B, 0x00}, "$6B", 1, 0}, insn_case{ipc, {0x7B, 0x00, 0x00}, "$7B", 1, 0},
        insn_case{ipc, {0x5C, 0x05}, "$5C", 1, 0}, insn_case{ipc, {0x06}, "$06", 1, 0},
        insn_case{ipc, {0x58, 0x05}, "$58", 1, 0}, insn_case{ipc, {0xCF}, "$CF", 1, 0},
        // no operand
        insn_case{ipc, {0x00}, "halt", 1, 0}, insn_case{ipc, {0x10}, "clrtlba", 1, 0},
        insn_case{ipc, {0xC8}, "brk", 1, call}, insn_case{ipc, {0xC9}, "brkv", 1, call | cond},
        insn_case{ipc, {0xCA}, "rsr", 1, ret}, insn_case{ipc, {0xCB}, "trapfl", 1, 0},
        insn_case{ipc, {0xCC}, "dispose", 1, 0}, insn_case{ipc, {0xCD}, "nop", 1, 0},
        // branches
        insn_case{ipc, {0x6A, 0x00}, "br      200000", 2, 0},
        insn_case{ipc, {0x60, 0x80}, "bv      1FFF80", 2, cond},
        insn_case{ipc, {0x6F, 0x7F}, "bgt     20007F", 2, cond},
        insn_case{ipc, {0x7A, 0x00, 0x80}, "br      1F8000", 3, 0},
        insn_case{ipc, {0x7C, 0x34, 0x12}, "blt     201234", 3, cond},
        insn_case{ipc, {0x48, 0x00, 0x01}, "bsr     200100", 3, call},
        insn_case{0x10, {0x6A, 0xE0}, "br      FFFFFFF0", 2, 0},
        insn_case{0xFFFFFFFF, {0x6A, 0x02}, "br      1", 2, 0},
        insn_case{ipc, {0xC7, 0xBF, 0xFC, 0xFF}, "tb      SP, 1FFFFC[PC]", 4, cond},
        insn_case{ipc, {0xC7, 0x00, 0x00, 0x00}, "dbnv    R0, 200000[PC]", 4, cond},
        insn_case{ipc, {0xC6, 0xFD, 0x00, 0x80}, "dble    AP, 1F8000[PC]", 4, cond},
        // one operand: bit 0 of the opcode is the m flag
        insn_case{ipc, {0xE8, 0xF3, 0x00, 0x00, 0xF8, 0x00}, "jsr     F80000", 6, call},
        insn_case{ipc, {0xE9, 0x83}, "jsr     [R3+]", 2, call},
        insn_case{ipc, {0xE2, 0xE4}, "ret     #4", 2, ret},
        insn_case{ipc, {0xEA, 0xF4, 0x08, 0x00}, "retiu   #8", 4, ret},
        insn_case{ipc, {0xFB, 0x7F}, "retis   SP", 2, ret},
        insn_case{ipc, {0xF8, 0xF4, 0xA3}, "trap    #A3", 3, call},
        insn_case{ipc, {0xE7, 0x65}, "pop     R5", 2, 0},
        insn_case{ipc, {0xDE, 0xF4, 0x10, 0, 0, 0}, "prepare #10", 6, 0},
        insn_case{ipc, {0xF3, 0x7E}, "test.h  FP", 2, 0},
        // register form, both directions; two-operand form
        insn_case{ipc, {0x2D, 0x05, 0x61}, "mov.w   R5, [R1]", 3, 0},
        insn_case{ipc, {0x2D, 0x65, 0x61}, "mov.w   R1, R5", 3, 0},
        insn_case{ipc, {0x2D, 0xE0, 0x61, 0x62}, "mov.w   R1, R2", 4, 0},
        insn_case{ipc, {0x1B, 0x80, 0xF4, 0x34, 0x12, 0x63}, "mov.h   #1234, [R3]", 6, 0},
        insn_case{ipc, {0x0C, 0x80, 0xF4, 0x80, 0x61}, "movs.bw #80, [R1]", 5, 0},
        insn_case{ipc, {0x0C, 0x1F, 0xF4, 0x80, 0, 0, 0}, "movs.bw SP, #80", 7, 0},
        insn_case{ipc, {0x86, 0x80, 0xF4, 2, 0, 0, 0, 0x61}, "mulx    #2, [R1]", 8, 0},
        insn_case{ipc, {0x49, 0x3D, 0xF0, 0x10}, "call    200010[PC], AP", 4, call},
        insn_case{ipc, {0x5A, 0x0A, 0x61, 0x10, 0x62, 0x83}, "movcfu.h[R1], #10, [R2], R3", 6, 0},
        insn_case{ipc, {0x58, 0x0B, 0x61, 0x10, 0x62, 0x83}, "movcfd.b[R1], #10, [R2], R3", 6, 0},
        // sub-tables: m flags from byte 1 bits 6 and 5 whatever bit 7 says
        insn_case{ipc, {0x5C, 0xF8, 0x61, 0x62}, "addf.s  R1, R2", 4, 0},
        insn_case{ipc, {0x5C, 0xD8, 0x61, 0x62}, "addf.s  R1, [R2]", 4, 0},
        insn_case{ipc, {0x5C, 0x10, 0xF4, 0xFF, 0xFF, 0x61}, "sclf.s  #FFFF, [R1]", 6, 0},
        insn_case{ipc, {0x5F, 0x00, 0xF4, 1, 0, 0, 0, 0x61}, "cvt.ws  #1, [R1]", 8, 0},
        insn_case{ipc, {0x58, 0x18, 0x61, 0x85, 0xE9}, "schcu.b [R1], R5, #9", 5, 0},
        insn_case{
            ipc, {0x5A, 0x1B, 0x61, 0x7F, 0xF4, 0x34, 0x12}, "skpcd.h [R1], #7F, #1234", 7, 0},
        insn_case{ipc, {0x59, 0x10, 0xF4, 0x47, 0x62, 0x30}, "cvtd.pz #47, [R2], #30", 6, 0},
        insn_case{
            ipc, {0x59, 0x18, 0xF4, 0x34, 0x37, 0x62, 0x30}, "cvtd.zp #3734, [R2], #30", 7, 0},
        insn_case{ipc, {0x5B, 0x20, 0x61, 0x0A, 0x65}, "sch0bsu @[R1], #A, R5", 5, 0},
        insn_case{ipc, {0x5D, 0x28, 0x03, 0xF8, 0x08, 0x61}, "extbfs  F8@[R3], #8, R1", 6, 0},
        insn_case{ipc, {0x5D, 0x19, 0x61, 0x03, 0xF8, 0x88}, "insbfl  [R1], -8@[R3], R8", 6, 0},
        // where the processor decides the form or the size
        insn_case{ipc, {0x41, 0x00, 0x61}, "xch.b   R0, [R1]", 3, 0},
        insn_case{ipc, {0x41, 0x80, 0x61, 0x62}, "xch.b   [R1], [R2]", 4, 0},
        insn_case{ipc, {0x45, 0xE0, 0x61, 0x62}, "xch.w   R1, R2", 4, 0},
        insn_case{ipc, {0xFE, 0xF4, 0x78, 0x56, 0x34, 0x12}, "clrtlb  #12345678", 6, 0},
        insn_case{ipc, {0x5F, 0x01, 0xF4, 0, 0, 0x80, 0x3F, 0x61}, "cvt.sw  #3F800000, [R1]", 8, 0},
        insn_case{ipc, {0x21, 0x80, 0xE1, 0xF4, 0, 2, 0, 0}, "out.b   #1, #200", 8, 0},
        insn_case{ipc, {0x23, 0x05, 0xF4, 0, 2, 0, 0}, "out.h   R5, #200", 7, 0},
        insn_case{
            ipc, {0x5A, 0x00, 0xF4, 0x05, 0x03, 0xF4, 0x06, 0x04}, "cmpc.h  #5, #3, #6, #4", 8, 0},
        insn_case{ipc,
                  {0x5A, 0x08, 0xF4, 0x05, 0x00, 0x03, 0x62, 0x04},
                  "movcu.h #5, #3, [R2], #4",
                  8,
                  0},
        // undefined rows of the sub-tables around the rows below
        insn_case{ipc, {0x5E, 0x05}, "$5E", 1, 0}, insn_case{ipc, {0x5E, 0x1C}, "$5E", 1, 0},
        insn_case{ipc, {0x5B, 0x04}, "$5B", 1, 0}, insn_case{ipc, {0x5D, 0x03}, "$5D", 1, 0},
        insn_case{ipc, {0x5F, 0x02}, "$5F", 1, 0}, insn_case{ipc, {0x5F, 0x12}, "$5F", 1, 0},
        // invalid fields count one byte and the next operand follows
        insn_case{ipc, {0x2D, 0xC0, 0xFF, 0x61}, "mov.w   !ERRAM1, [R1]", 4, 0},
        insn_case{ipc, {0x2D, 0x80, 0xF5, 0x61}, "mov.w   !ERRAM5, [R1]", 4, 0},
        insn_case{ipc, {0x2D, 0xC0, 0xC2, 0xE0, 0x61}, "mov.w   !ERRAM3, #0", 4, 0}));

// The rows that the processor core does not execute read like any other: every one of them,
// with its operand sizes, its operand layout and its register or two-operand form.
INSTANTIATE_TEST_SUITE_P(
    not_executed, instruction_text,
    ::testing::Values(
        // main table: sizes B, W (getra, getpte, updpte) and B, D (getate, update)
        insn_case{ipc,
                  {0x03, 0x80, 0xF4, 0x12, 0xF4, 0x78, 0x56, 0x34, 0x12},
                  "getra   #12, #12345678",
                  9,
                  0},
        insn_case{ipc, {0x04, 0xA0, 0x61, 0x7F}, "getpte  [R1], SP", 4, 0},
        insn_case{ipc, {0x05, 0x05, 0xE3}, "getate  R5, #3", 3, 0},
        insn_case{ipc, {0x05, 0x05, 0xF4}, "getate  R5, !ERRAM6", 3, 0},
        insn_case{ipc, {0x14, 0x25, 0xF4, 0x80}, "updpte  #80, R5", 4, 0},
        insn_case{ipc, {0x15, 0xC0, 0x03, 0xF8, 0x10, 0x7E}, "update  10[-8[R3]], [FP]", 6, 0},
        // caxi: the register form whatever byte 1 bit 7 says, in both directions
        insn_case{ipc, {0x4C, 0x85, 0xF4, 0x78, 0x56, 0x34, 0x12}, "caxi    R5, #12345678", 7, 0},
        insn_case{ipc, {0x4C, 0xA3, 0x61}, "caxi    [R1], R3", 3, 0},
        // 0x5E: long floating point, two operands
        insn_case{
            ipc, {0x5E, 0x00, 0xF4, 0x00, 0x00, 0x80, 0x3F, 0x61}, "cmpf.l  #3F800000, [R1]", 8, 0},
        insn_case{ipc, {0x5E, 0x68, 0x61, 0x62}, "movf.l  R1, R2", 4, 0},
        insn_case{ipc, {0x5E, 0x49, 0x61, 0x62}, "negf.l  R1, [R2]", 4, 0},
        insn_case{ipc, {0x5E, 0x2A, 0x61, 0x62}, "absf.l  [R1], R2", 4, 0},
        insn_case{ipc, {0x5E, 0x10, 0xF4, 0xFF, 0xFF, 0x61}, "sclf.l  #FFFF, [R1]", 6, 0},
        insn_case{ipc, {0x5E, 0xF8, 0x61, 0x62}, "addf.l  R1, R2", 4, 0},
        insn_case{ipc, {0x5E, 0x19, 0xF4, 0x01, 0x00, 0x00, 0x00, 0x62}, "subf.l  #1, [R2]", 8, 0},
        insn_case{ipc, {0x5E, 0x1A, 0x03, 0xF8, 0x63}, "mulf.l  -8[R3], [R3]", 5, 0},
        insn_case{ipc,
                  {0x5E, 0x1B, 0xF0, 0x10, 0xF3, 0x00, 0x10, 0x20, 0x00},
                  "divf.l  200010[PC], 201000",
                  9,
                  0},
        // 0x5F: the long conversions and their sizes
        insn_case{ipc, {0x5F, 0x08, 0xF4, 0x34, 0x12, 0xF4, 0x56}, "cvt.ls  #1234, #56", 7, 0},
        insn_case{ipc,
                  {0x5F, 0x09, 0xF4, 0x34, 0x12, 0xF4, 0x78, 0x56, 0x34, 0x12},
                  "cvt.lw  #1234, #12345678",
                  10,
                  0},
        insn_case{ipc, {0x5F, 0x10, 0xF4, 0x12, 0xF4, 0x34, 0x12}, "cvt.sl  #12, #1234", 7, 0},
        insn_case{ipc,
                  {0x5F, 0x11, 0xF4, 0x78, 0x56, 0x34, 0x12, 0xF4, 0x34, 0x12},
                  "cvt.wl  #12345678, #1234",
                  10,
                  0},
        // 0x5D: the field compares, a bit-address word source with a signed displacement
        insn_case{ipc,
                  {0x5D, 0x00, 0x03, 0xF8, 0x08, 0xF4, 0x78, 0x56, 0x34, 0x12},
                  "cmpbfs  -8@[R3], #8, #12345678",
                  10,
                  0},
        insn_case{ipc, {0x5D, 0x41, 0xC5, 0x63, 0x88, 0x61}, "cmpbfz  R5@[R3], R8, [R1]", 6, 0},
        insn_case{ipc, {0x5D, 0x22, 0xF0, 0x10, 0x1F, 0x65}, "cmpbfl  200010@[PC], #1F, R5", 6, 0},
        // 0x5B: the downward searches and the bit-string logic in both directions
        insn_case{ipc, {0x5B, 0x21, 0x61, 0x0A, 0x65}, "sch0bsd @[R1], #A, R5", 5, 0},
        insn_case{ipc,
                  {0x5B, 0x03, 0xF3, 0x00, 0x10, 0x20, 0x00, 0x85, 0x63},
                  "sch1bsd @201000, R5, [R3]",
                  9,
                  0},
        insn_case{ipc, {0x5B, 0x0A, 0x61, 0x20, 0x62}, "notbsu  @[R1], #20, @[R2]", 5, 0},
        insn_case{ipc, {0x5B, 0x4B, 0x83, 0x10, 0x64}, "notbsd  @[R3+], #10, @[R4]", 5, 0},
        insn_case{ipc, {0x5B, 0x30, 0x61, 0x20, 0xA2}, "andbsu  @[R1], #20, @[-R2]", 5, 0},
        insn_case{ipc, {0x5B, 0x11, 0x03, 0xF8, 0x20, 0x62}, "andbsd  -8@[R3], #20, @[R2]", 6, 0},
        insn_case{ipc, {0x5B, 0x12, 0x61, 0x20, 0x62}, "andnbsu @[R1], #20, @[R2]", 5, 0},
        insn_case{ipc, {0x5B, 0x13, 0x61, 0x83, 0x62}, "andnbsd @[R1], R3, @[R2]", 5, 0},
        insn_case{ipc, {0x5B, 0x14, 0x61, 0x20, 0x62}, "orbsu   @[R1], #20, @[R2]", 5, 0},
        insn_case{
            ipc, {0x5B, 0x55, 0xC5, 0x03, 0xF8, 0x07, 0x62}, "orbsd   R5@-8[R3], #7, @[R2]", 7, 0},
        insn_case{ipc, {0x5B, 0x16, 0x61, 0x20, 0x62}, "ornbsu  @[R1], #20, @[R2]", 5, 0},
        insn_case{
            ipc, {0x5B, 0x17, 0xF8, 0x34, 0x20, 0x62}, "ornbsd  @[200034[PC]], #20, @[R2]", 6, 0},
        insn_case{ipc, {0x5B, 0x18, 0x61, 0x20, 0x62}, "xorbsu  @[R1], #20, @[R2]", 5, 0},
        insn_case{ipc,
                  {0x5B, 0x19, 0x61, 0x20, 0xFB, 0x00, 0x10, 0x20, 0x00},
                  "xorbsd  @[R1], #20, @[201000]",
                  9,
                  0},
        insn_case{ipc, {0x5B, 0x9A, 0x61, 0x20, 0x62}, "xornbsu @[R1], #20, @[R2]", 5, 0},
        insn_case{ipc, {0x5B, 0x7B, 0x61, 0xFF, 0x62}, "xornbsd R1, SP, R2", 5, 0}));

// Every first byte: the flags are those of its row, whatever follows.
TEST(v60dasm, flags_by_first_byte) {
    // The conditional opcodes are 0xC6, 0xC7, 0xC9 and the branch rows 0x60-0x7F. The loop leaves
    // out low nibbles A and B: 0x6A and 0x7A are the unconditional br, and 0x6B and 0x7B decode as
    // "$6B" and "$7B".
    std::set<int> conditional = {0xC6, 0xC7, 0xC9};
    for (int op = 0x60; op <= 0x7F; ++op)
        if ((op & 0xF) != 0xA && (op & 0xF) != 0xB) conditional.insert(op);
    // 0xC9 (brkv) is in both this set and conditional, so its expected flags are call | cond, as
    // the example row has it.
    const std::set<int> call_like = {0x48, 0x49, 0xC8, 0xC9, 0xE8, 0xE9, 0xF8, 0xF9};
    const std::set<int> returns = {0xCA, 0xE2, 0xE3, 0xEA, 0xEB, 0xFA, 0xFB};
    // All 256 first bytes, each with four second bytes that differ in bit 7 and in the low bits.
    // The flags must not change with any of them.
    for (int op = 0; op < 256; ++op) {
        for (uint8_t b1 : {0x00, 0x25, 0x80, 0xFF}) {
            // The trailing 0x61-0x64 decode as register-indirect operands of one byte each, so any
            // operand list ends inside the buffer.
            const dasm_result r = disassemble_at(ipc, {uint8_t(op), b1, 0x61, 0x62, 0x63, 0x64});
            uint32_t expected = v60_disassembler::result_valid;
            if (conditional.count(op)) expected |= cond;
            if (call_like.count(op)) expected |= call;
            if (returns.count(op)) expected |= ret;
            // The message prints the opcode and byte 1 in hex, to match how the tables list them.
            EXPECT_EQ(r.flags(), expected) << std::hex << "op " << op << " byte1 " << int(b1);
        }
    }
}

// The analyser reads call, jump and branch targets and two native forms with these patterns.
TEST(v60dasm, analyser_patterns) {
    // Captures the first operand of a call as a hex address, with an optional "[PC]" suffix. A
    // comma and a second operand must follow.
    const std::regex call_target(R"(^call\s+([0-9A-F]+)(\[PC\])?,.*$)");
    // Any mnemonic with exactly one operand, a hex address with an optional "[PC]". A second
    // operand or a register fails the match.
    const std::regex direct_target(R"(^\w+\s+([0-9A-F]+)(\[PC\])?$)");
    // Captures the absolute source address and the register number of a byte move into a numbered
    // register.
    const std::regex mov_b(R"(^mov\.b\s+([0-9A-F]+), R(\d+)$)");
    const std::regex test1(R"(^test1\s+#([0-9A-F]+), R(\d+)$)");
    // m holds the groups of the last successful match. Each ASSERT_TRUE guards the reads of m[1]
    // and m[2] that follow it.
    std::smatch m;

    // A 32-bit PC-relative displacement of 0x1234 at 0x200000: 0x200000 + 0x1234 = 201234. Its
    // second operand "#0" supplies the comma the pattern needs.
    std::string text = disassemble_at(ipc, {0x49, 0x80, 0xF2, 0x34, 0x12, 0, 0, 0xE0}).text;
    ASSERT_TRUE(std::regex_match(text, m, call_target)) << text;
    EXPECT_EQ(m[1], "201234");

    // Single-target forms: jmp PC-relative, jsr absolute, bsr, a 16-bit br and an 8-bit br. Each
    // must yield exactly its target string.
    const struct {
        bytes_t bytes;
        const char* target;
    } direct[] = {
        {{0xD6, 0xF0, 0x10}, "200010"}, {{0xE8, 0xF3, 0x00, 0x00, 0xF8, 0x00}, "F80000"},
        {{0x48, 0x00, 0x01}, "200100"}, {{0x7A, 0xFE, 0xFF}, "1FFFFE"},
        {{0x6A, 0x10}, "200010"},
    };
    // For 0x7A 0xFE 0xFF the 16-bit displacement is -2, so the target is 0x200000 - 2 = 1FFFFE.
    for (const auto& d : direct) {
        text = disassemble_at(ipc, d.bytes).text;
        ASSERT_TRUE(std::regex_match(text, m, direct_target)) << text;
        EXPECT_EQ(m[1], d.target);
    }

    // The mov.b to R5 with an absolute source 201000 is the form that the mov_b pattern captures.
    text = disassemble_at(ipc, {0x09, 0x25, 0xF3, 0x00, 0x10, 0x20, 0x00}).text;
    ASSERT_TRUE(std::regex_match(text, m, mov_b)) << text;
    EXPECT_EQ(m[1], "201000");
    EXPECT_EQ(m[2], "5");
    // Registers 29-31 never take the numbered form.
    for (uint8_t r : {0x3D, 0x3E, 0x3F}) {
        // Byte 1 values 0x3D-0x3F select registers 29-31. Those print as AP, FP and SP, as the
        // operand rows show, so "R(\d+)" cannot match them.
        text = disassemble_at(ipc, {0x09, r, 0xF3, 0x00, 0x10, 0x20, 0x00}).text;
        EXPECT_FALSE(std::regex_match(text, mov_b)) << text;
    }
    // Byte 1 0x3C selects register 28, the highest that prints as a number, so the capture is
    // "28". #5 comes from the immediate byte 0xE5.
    text = disassemble_at(ipc, {0x87, 0x3C, 0xE5}).text;
    ASSERT_TRUE(std::regex_match(text, m, test1)) << text;
    EXPECT_EQ(m[1], "5");
    EXPECT_EQ(m[2], "28");
}

// The text's grammar as the analyser expects it, checked on any instruction.
void check_grammar(const dasm_result& r) {
    const std::string& t = r.text;
    ASSERT_FALSE(t.empty());
    // An undecodable byte reads "$" with two uppercase hex digits and takes exactly one byte.
    if (t[0] == '$') {
        ASSERT_EQ(t.size(), 3u) << t;
        for (char c : t.substr(1))
            EXPECT_TRUE(std::isxdigit(uint8_t(c)) && !std::islower(uint8_t(c))) << t;
        EXPECT_EQ(r.length(), 1u) << t;
        return;
    }
    std::size_t i = 0;
    // The mnemonic is the leading run of lowercase letters, digits and dots, read at most 8
    // characters deep.
    while (i < t.size() && i < 8 &&
           (std::islower(uint8_t(t[i])) || std::isdigit(uint8_t(t[i])) || t[i] == '.'))
        ++i;
    ASSERT_GT(i, 0u) << t;
    ASSERT_LE(i, 8u) << t;
    // A text that is all mnemonic has no operands, and so no padding either.
    if (i == t.size()) return; // no operands
    ASSERT_GT(t.size(), 8u) << t;
    // Operands start at column 8 exactly. A shorter mnemonic is padded with spaces, and an
    // 8-character one gets none.
    for (std::size_t k = i; k < 8; ++k) ASSERT_EQ(t[k], ' ') << t;
    const std::string operands = t.substr(8);
    // No leading, trailing or doubled spaces, because the analyser's patterns use "\s+" only after
    // the mnemonic and ", " between operands.
    EXPECT_NE(operands.front(), ' ') << t;
    EXPECT_NE(operands.back(), ' ') << t;
    EXPECT_EQ(operands.find("  "), std::string::npos) << t;
    // Operand text is uppercase only: hex digits, register names and "!ERRAM" markers.
    for (char c : operands) EXPECT_FALSE(std::islower(uint8_t(c))) << t;
    // Registers 29-31 must appear by their names, which the mov_b test above relies on.
    for (const char* numbered : {"R29", "R30", "R31"})
        EXPECT_EQ(operands.find(numbered), std::string::npos) << t;
}

// Random bytes: never a crash, lengths within 1-22, reads only within the instruction
// (an invalid indexed field may read its second mode byte, one beyond), a valid grammar.
TEST(v60dasm, random_bytes) {
    // A fixed seed, so that a failing input comes back on every run.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<uint32_t> address;
    // Every iteration is independent. The first one that fails ends the test (see HasFailure
    // below).
    for (int n = 0; n < 60000; ++n) {
        // 32 bytes is more than the 22-byte longest form, so every instruction fits in the buffer.
        bytes_t bytes(32);
        for (uint8_t& b : bytes) b = uint8_t(byte(rng));
        // Bias the second byte and operand bytes towards interesting modes now and then.
        if (n % 3 == 0) bytes[1] = uint8_t(bytes[1] | 0x80);
        // Every seventh pc lies within 16 bytes of the top of the address space. This exercises
        // target arithmetic that passes 0xFFFFFFFF, as 0x6A 0x02 at 0xFFFFFFFF does.
        const uint32_t pc = (n % 7 == 0) ? 0xFFFFFFF0u + uint32_t(n % 16) : address(rng);
        dasm_bytes used;
        const dasm_result r = disassemble_at(pc, bytes, &used);
        ASSERT_GE(r.length(), 1u);
        ASSERT_LE(r.length(), v60_disassembler::max_length);
        ASSERT_TRUE(r.word & v60_disassembler::result_valid);
        ASSERT_FALSE(used.outside);
        // Reads must stay below the decoded length: length 4 allows offsets up to 3. Only texts
        // for which undecodable holds may reach offset 4, the one byte beyond that the comment
        // above allows.
        const int64_t limit = undecodable(r.text) ? int64_t(r.length()) : int64_t(r.length()) - 1;
        ASSERT_LE(used.max_offset, limit) << r.text;
        check_grammar(r);
        // check_grammar's ASSERTs return only from the helper. Without this check the loop would
        // go on and could report thousands of failures.
        if (::testing::Test::HasFailure()) return;
        // The same bytes at the same place give the same result.
        const dasm_result again = disassemble_at(pc, bytes);
        ASSERT_EQ(again.text, r.text);
        ASSERT_EQ(again.word, r.word);
    }
}

// The longest forms reach the upper bound exactly.
TEST(v60dasm, longest_instruction) {
    // Mode byte 0x43 with m = 1 is a double displacement with two 32-bit fields: 1 + 4 + 4 = 9
    // bytes.
    const bytes_t dd32 = {0x43, 1, 0, 0, 0, 2, 0, 0, 0}; // m = 1 double displacement 32
    // Byte 1 0x60 sets both m flags, so both string operands use the 9-byte form above.
    bytes_t string = {0x58, 0x60};                       // cmpc.b, both m = 1
    string.insert(string.end(), dd32.begin(), dd32.end());
    // The one-byte fields between and after the strings print as #1 and #2. That gives a total of
    // 2 + 9 + 1 + 9 + 1 = 22 bytes.
    string.push_back(0x01);
    string.insert(string.end(), dd32.begin(), dd32.end());
    string.push_back(0x02);
    const dasm_result r = disassemble_at(ipc, string);
    EXPECT_EQ(r.text, "cmpc.b  2[1[R3]], #1, 2[1[R3]], #2");
    // 22 is the top of the 1-22 range that the random test checks against max_length.
    EXPECT_EQ(r.length(), 22u);
}

} // namespace
