// Disassembler: its texts for a table of instructions, the MC68851 forms and the longest
// forms, every opcode of every model within the text buffer, lengths against the processor
// core's own extension-word fetches, and a sample against binutils' objdump.
#include "assembler.h"
#include "core/sound/m68k/m68k.h"
#include "core/sound/m68k/m68k_dasm.h"
#include "core/sound/m68k/m68k_state.h"
#include "flat_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace m68k_test;

namespace {

// Disassembles `bytes` as the given CPU type at `address` and stores the byte count consumed in
// `*length`. The default address 0x1000 fixes the targets of branches and PC-relative operands:
// "bne $1000" for 0x66fe is 0x1002 plus the displacement -2.
std::string text_of(const std::vector<uint8_t>& bytes, uint32_t cpu_type, uint32_t* length,
                    uint32_t address = 0x1000) {
    std::vector<uint8_t> buffer(bytes);
    // Pads the bytes with zeros up to the longest instruction, so the disassembler may read that
    // far whatever a row gives. The callm row supplies two bytes, is read as four, and shows its
    // zero extension word as "#$0".
    buffer.resize(M68K_DASM_MAX_LENGTH, 0);
    char text[M68K_DASM_TEXT_SIZE];
    *length = m68k_disassemble_bytes(text, address, buffer.data(), cpu_type);
    // The text is taken up to its terminating NUL.
    return text;
}

// One expected disassembly: the disassembler's CPU type (1 to 9, as in the validity table below),
// the instruction bytes, the exact text and the length in bytes.
struct text_row {
    uint32_t cpu_type;
    std::vector<uint8_t> bytes;
    const char* text;
    uint32_t length;
};

TEST(M68kDisassembler, TextsOfInstructions) {
    // Targets count from the address after the opcode word. "bsr $ff9002" is 0x1002 + (-0x8000)
    // kept to 24 bits, "dbeq D0, $1006" is 0x1002 + 4, and "($10,PC)" is annotated with 0x1002 +
    // 0x10 = 0x1012. Several byte sequences appear under two or three types, so one opcode must
    // decode differently by model, as bra.l does: it is dc.w on types 1 and 2 and a branch on type
    // 4.
    const text_row rows[] = {
        {1, {0x4a, 0xfc}, "dc.w $4afc; ILLEGAL", 2},
        {9, {0xa1, 0x23}, "dc.w    $a123; opcode 1010", 2},
        {1, {0x49, 0xc0}, "dc.w $49c0; ILLEGAL", 2}, // extb.l needs a 68020
        {4, {0x49, 0xc0}, "extb.l  D0; (2+)", 2},
        {1, {0x60, 0xff, 0, 0, 0, 8}, "dc.w $60ff; ILLEGAL", 2}, // bra.l on a 68000
        {2, {0x66, 0xff, 0, 0, 0, 8}, "dc.w $66ff; ILLEGAL", 2},
        {4, {0x66, 0xff, 0, 0, 0, 8}, "bne     $100a; (2+)", 6},
        {1, {0x66, 0xfe}, "bne     $1000", 2},
        {1, {0x61, 0x00, 0x80, 0x00}, "bsr     $ff9002", 4},
        {1, {0x4e, 0x71}, "nop", 2},
        {1, {0x70, 0x80}, "moveq   #-$80, D0", 2},
        {1, {0x50, 0x88}, "addq.l  #8, A0", 2},
        {1, {0xd0, 0x7c, 0x12, 0x34}, "add.w   #$1234, D0", 4},
        {1, {0x06, 0x39, 0x00, 0x7f, 0x00, 0x12, 0x34, 0x56}, "addi.b  #$7f, $123456.l", 8},
        {1, {0x31, 0xa8, 0x80, 0x00, 0x10, 0x80}, "move.w  (-$8000,A0), (-$80,A0,D1.w)", 6},
        {1, {0x20, 0x3a, 0x00, 0x10}, "move.l  ($10,PC), D0; ($1012)", 4},
        {1, {0x20, 0x3b, 0x1a, 0x00}, "move.l  (PC,D1.l), D0", 4},
        {4, {0x20, 0x3b, 0x1e, 0x00}, "move.l  (PC,D1.l*8), D0", 4},
        {1, {0x48, 0xe7, 0xf0, 0x2e}, "movem.l D0-D3/A2/A4-A6, -(A7)", 4},
        {1, {0x4c, 0xdf, 0x74, 0x0f}, "movem.l (A7)+, D0-D3/A2/A4-A6", 4},
        {1, {0xe5, 0x88}, "lsl.l   #2, D0", 2},
        {1, {0xe2, 0x69}, "lsr.w   D1, D1", 2},
        {1, {0xe7, 0xd0}, "rol.w   (A0)", 2},
        {1, {0x08, 0x10, 0x00, 0x07}, "btst    #$7, (A0)", 4},
        {1, {0x51, 0xc9, 0xff, 0xfe}, "dbra    D1, $1000", 4},
        {1, {0x57, 0xc8, 0x00, 0x04}, "dbeq    D0, $1006", 4},
        {1, {0x5e, 0xc0}, "sgt     D0", 2},
        {1, {0x4e, 0x56, 0xff, 0xf8}, "link    A6, #-$8", 4},
        {1, {0x02, 0x3c, 0x00, 0xfe}, "andi    #$fe, CCR", 4},
        {1, {0x00, 0x7c, 0x07, 0x00}, "ori     #$700, SR", 4},
        {1, {0xc1, 0x88}, "exg     D0, A0", 2},
        {1, {0x01, 0x88, 0x00, 0x04}, "movep.w D0, ($4,A0)", 4},
        {1, {0x4e, 0x7a, 0x08, 0x01}, "dc.w $4e7a; ILLEGAL", 2},
        {2, {0x4e, 0x7a, 0x08, 0x01}, "movec   VBR, D0; (1+)", 4},
        {2, {0x4e, 0x7b, 0x80, 0x02}, "movec   A0, CACR; (2+)", 4},
        {2, {0x4e, 0x7b, 0x89, 0x99}, "movec   A0, $999; ?", 4},
        {4, {0x4c, 0x40, 0x28, 0x01}, "divsl.l D0, D1:D2; (2+)", 4},
        {4, {0x4c, 0x00, 0x24, 0x01}, "mulu.l  D0, D1:D2; (2+)", 4},
        {4, {0xe9, 0xd0, 0x11, 0x22}, "bfextu  (A0) {4:D2}, D1; (2+)", 4},
        {4, {0x0e, 0xfc, 0x80, 0x80, 0x90, 0xc1}, "cas2.l  D0:D1, D2:D3, (A0):(A1); (2+)", 6},
        {4, {0x20, 0x30, 0x11, 0x22, 0x00, 0x10, 0x00, 0x20}, "move.l  ([$10,A0,D1.w],$20), D0", 8},
        {4, {0x20, 0x30, 0x01, 0x52, 0x12, 0x34}, "move.l  ([A0],$1234), D0", 6},
        {4, {0x20, 0x30, 0x01, 0x84}, "move.l  0, D0", 4}, // reserved combination
        {4, {0x56, 0xfa, 0x00, 0x03}, "trapne.w #$3; (2+)", 4},
        {4, {0x06, 0xd0}, "callm   #$0, (A0); (2)", 4},
        {6, {0x06, 0xd0}, "dc.w $06d0; ILLEGAL", 2},
        {6, {0xf6, 0x20, 0x90, 0x00}, "dc.w    $f620; opcode 1111", 2},
        {9, {0xf6, 0x20, 0x90, 0x00}, "move16  (A0)+, (A1)+; (4)", 4},
        {9, {0xf4, 0xd8}, "cinva   bc; (4)", 2},
        {9, {0xf5, 0x18}, "pflusha ; (4)", 2},
        {4, {0xf2, 0x00, 0x04, 0x22}, "dc.w    $f200; opcode 1111", 2},
        {6, {0xf2, 0x00, 0x04, 0x22}, "fadd.x  FP1, FP0", 4},
        {9, {0xf2, 0x10, 0x44, 0x22}, "fadd.s  (A0), FP0", 4},
        {9,
         {0xf2, 0x3c, 0x54, 0x00, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0},
         "fmove.d #$3ff8000000000000, FP0",
         12},
        {9, {0xf2, 0x00, 0x5c, 0xb2}, "fmovecr.x #$32, FP1", 4},
        {9, {0xf2, 0x00, 0x05, 0xb2}, "fsincos.x FP1, FP2:FP3", 4},
        {9, {0xf2, 0x00, 0x00, 0x7f}, "FPU (?).x FP0, FP0", 4},
        {9, {0xf2, 0x10, 0x6c, 0x7d}, "fmove.p FP0, (A0) {#-3}", 4},
        {9, {0xf2, 0x10, 0x7c, 0x10}, "fmove.p FP0, (A0) {D1}", 4},
        {9, {0xf2, 0x27, 0xe0, 0x27}, "fmovem.x FP0/FP1/FP2/FP5, -(A7)", 4},
        {9, {0xf2, 0x27, 0xb8, 0x00}, "fmovem.l FPCR/FPSR, -(A7)", 4},
        {9, {0xf2, 0x00, 0xb0, 0x00}, "fmove.l FPCR, D0", 4},
        {9, {0xf2, 0x8e, 0xff, 0xfe}, "fbne.w  $1000; (2-3)", 4},
        {9, {0xf2, 0x4b, 0x00, 0x12, 0xff, 0xfc}, "fdbgt   D3, $1000; (2-3)", 6},
        {9, {0xf3, 0x27}, "fsave   -(A7); (2-3)", 2},
        {4, {0xf6, 0x80, 0x00, 0x10}, "cp3b0.w $1012; (2-3)", 4},
        {9, {0xf0, 0x10, 0x40, 0x00}, "pmove   (A0), TC", 4},
        {9, {0xf0, 0x81, 0x00, 0x10}, "pbbc.w  $1012", 4},
    };
    for (const auto& r : rows) {
        uint32_t length;
        std::string text = text_of(r.bytes, r.cpu_type, &length);
        // The type goes into the failure message because one opcode is checked under several
        // types.
        EXPECT_EQ(text, r.text) << "type " << r.cpu_type;
        EXPECT_EQ(length, r.length) << r.text;
    }
}

// The MC68851 instructions as the unit's manual encodes them, read on a 68030 at 0x1000.
// GNU objdump agrees with every row up to spelling (its MIT syntax, PSR for MMUSR, the
// level without "#"), except where it departs from the manual: it reads one word for the
// 8-byte immediates of PMOVE and PFLUSHR and for the long operand of PTRAPcc.L, and leaves
// PFLUSHS with an effective address (mode 7) undecoded. Reserved forms print "PMMU (?)".
TEST(M68kDisassembler, MemoryManagementFormsFollowTheMC68851) {
    // Rows are written as 16-bit words in the manual's layout and turned into bytes below.
    struct row {
        std::vector<uint16_t> words;
        const char* text;
        uint32_t length;
    };
    // The first word carries the effective address and the second selects the operation. With
    // 0xf028 the operand is ($1234,A0), its displacement being the third word, which is why those
    // rows are 6 bytes. Targets count from the word after the opcode: pbbc.w $0010 gives 0x1002 +
    // 0x10, and pdbls with 0xfffc gives 0x1004 - 4 = 0x1000.
    const row rows[] = {
        // PFLUSH by function code and mask: modes 4 and 5 have no effective address
        {{0xf028, 0x3010, 0x1234}, "pflush  #$0, #$0", 4},
        {{0xf000, 0x3000}, "pflush  SFC, #$0", 4},
        {{0xf000, 0x31f8}, "pflush  #$8, #$f", 4},
        {{0xf000, 0x3400}, "pflushs SFC, #$0", 4},
        {{0xf000, 0x35ea}, "pflushs D2, #$f", 4},
        {{0xf028, 0x3810, 0x1234}, "pflush  #$0, #$0, ($1234,A0)", 6},
        {{0xf010, 0x3c10}, "pflushs #$0, #$0, (A0)", 4},
        {{0xf000, 0x2400}, "pflusha", 4},
        {{0xf000, 0x2410}, "PMMU (?) $2410", 4},
        {{0xf010, 0xa000}, "pflushr (A0)", 4},
        {{0xf03c, 0xa000, 0x1122, 0x3344, 0x5566, 0x7788}, "pflushr #$1122334455667788", 12},
        // function codes: SFC, DFC, 01rrr a data register, 1xxxx an immediate
        {{0xf010, 0x8200}, "ptestr  SFC, (A0), #0", 4},
        {{0xf010, 0x8201}, "ptestr  DFC, (A0), #0", 4},
        {{0xf010, 0x8208}, "ptestr  D0, (A0), #0", 4},
        {{0xf010, 0x820f}, "ptestr  D7, (A0), #0", 4},
        {{0xf010, 0x8210}, "ptestr  #$0, (A0), #0", 4},
        {{0xf010, 0x8218}, "ptestr  #$8, (A0), #0", 4},
        {{0xf010, 0x8202}, "PMMU (?) $8202", 4},
        // PTEST with the address register that receives the descriptor address
        {{0xf010, 0x8308}, "ptestr  D0, (A0), #0, A0", 4},
        {{0xf010, 0x9f68}, "ptestr  D0, (A0), #7, A3", 4},
        {{0xf010, 0x8100}, "ptestw  SFC, (A0), #0, A0", 4},
        {{0xf010, 0x9d70}, "ptestw  #$0, (A0), #7, A3", 4},
        {{0xf010, 0x8220}, "PMMU (?) $8220", 4},
        {{0xf010, 0x2200}, "ploadr  SFC, (A0)", 4},
        {{0xf010, 0x2009}, "ploadw  D1, (A0)", 4},
        {{0xf010, 0x2210}, "ploadr  #$0, (A0)", 4},
        {{0xf010, 0x2800}, "pvalid  VAL, (A0)", 4},
        {{0xf028, 0x2c03, 0x1234}, "pvalid  A3, ($1234,A0)", 6},
        // PMOVE: the registers, their operand sizes, flush disable
        {{0xf010, 0x4000}, "pmove   (A0), TC", 4},
        {{0xf010, 0x4200}, "pmove   TC, (A0)", 4},
        {{0xf010, 0x4600}, "pmove   DRP, (A0)", 4},
        {{0xf010, 0x4800}, "pmove   (A0), SRP", 4},
        {{0xf010, 0x4e00}, "pmove   CRP, (A0)", 4},
        {{0xf010, 0x5000}, "pmove   (A0), CAL", 4},
        {{0xf010, 0x5600}, "pmove   VAL, (A0)", 4},
        {{0xf010, 0x5800}, "pmove   (A0), SCC", 4},
        {{0xf010, 0x5e00}, "pmove   AC, (A0)", 4},
        {{0xf03c, 0x4000, 0x1122, 0x3344}, "pmove   #$11223344, TC", 8},
        {{0xf03c, 0x4c00, 0x1122, 0x3344, 0x5566, 0x7788}, "pmove   #$1122334455667788, CRP", 12},
        {{0xf03c, 0x5000, 0x0012}, "pmove   #$12, CAL", 6},
        {{0xf03c, 0x5c00, 0x1234}, "pmove   #$1234, AC", 6},
        {{0xf010, 0x6000}, "pmove   (A0), MMUSR", 4},
        {{0xf010, 0x6600}, "pmove   PCSR, (A0)", 4},
        {{0xf010, 0x700c}, "pmove   (A0), BAD3", 4},
        {{0xf010, 0x761c}, "pmove   BAC7, (A0)", 4},
        {{0xf010, 0x0800}, "pmove   (A0), TT0", 4},
        {{0xf010, 0x0e00}, "pmove   TT1, (A0)", 4},
        {{0xf010, 0x4100}, "pmovefd (A0), TC", 4},
        {{0xf010, 0x0900}, "pmovefd (A0), TT0", 4},
        {{0xf010, 0x6100}, "PMMU (?) $6100", 4},
        {{0xf010, 0x6800}, "PMMU (?) $6800", 4},
        // conditional forms
        {{0xf050, 0x0003}, "pslc    (A0)", 4},
        {{0xf048, 0x0002, 0xfffc}, "pdbls   D0, $1000", 6},
        {{0xf07a, 0x0004, 0x1234}, "ptrapss.w #$1234; (2-3)", 6},
        {{0xf07b, 0x0004, 0x1234, 0x5678}, "ptrapss.l #$12345678; (2-3)", 8},
        {{0xf07c, 0x0004}, "ptrapss ; (2-3)", 4},
        {{0xf081, 0x0010}, "pbbc.w  $1012", 4},
        {{0xf0c1, 0x0000, 0x0010}, "pbbc.l  $1012", 6},
    };
    for (const auto& r : rows) {
        std::vector<uint8_t> bytes;
        // Each word is split high byte first, the big-endian order of the 68000 family.
        for (uint16_t w : r.words) bytes.insert(bytes.end(), {(uint8_t)(w >> 8), (uint8_t)w});
        uint32_t length;
        // The message gives the first two words in hex, which identify the row.
        EXPECT_EQ(text_of(bytes, 6, &length), r.text)
            << std::hex << r.words[0] << " " << r.words[1];
        EXPECT_EQ(length, r.length) << r.text;
    }
}

// The longest texts: two full-format operands with long displacements, and comments.
TEST(M68kDisassembler, LongestFormsFitTheBuffer) {
    // Each full-format operand here takes 10 bytes: an extension word, a 32-bit base displacement
    // and a 32-bit outer displacement. So the move.l is 2 + 10 + 10 = 22 bytes, and the cmpi.l
    // with its 4-byte immediate is 2 + 4 + 10 = 16.
    const text_row rows[] = {
        {4,
         {0x2f, 0xb7, 0xff, 0x33, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00,
          0x00, 0xff, 0x33, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00},
         "move.l  ([-$80000000,A7,A7.l*8],-$80000000), ([-$80000000,A7,A7.l*8],-$80000000)",
         22},
        {4,
         {0x0c, 0xbb, 0x80, 0x00, 0x00, 0x00, 0xff, 0x33, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00,
          0x00},
         "cmpi.l  #$80000000, ([-$80000000,PC,A7.l*8],-$80000000); (1+)",
         16},
        {1, {0x48, 0xe7, 0xaa, 0xaa}, "movem.l D0/D2/D4/D6/A0/A2/A4/A6, -(A7)", 4},
    };
    for (const auto& r : rows) {
        uint32_t length;
        std::string text = text_of(r.bytes, r.cpu_type, &length);
        EXPECT_EQ(text, r.text);
        EXPECT_EQ(length, r.length) << r.text;
        // Strictly less, so the terminating NUL also fits in M68K_DASM_TEXT_SIZE.
        EXPECT_LT(text.size(), (size_t)M68K_DASM_TEXT_SIZE);
    }
}

// Unlike m68k_disassemble_bytes, m68k_disassemble_instruction reads the instruction from the test
// memory, whose reads record_accesses logs. The address 0x1000000 shows whether the model's 24-bit
// address bus is applied.
TEST(M68kDisassembler, EntryPointsAndTheAddressMask) {
    clear_memory();
    poke16(0, 0x4e71);
    poke16(0x100, 0x4e75);
    char text[M68K_DASM_TEXT_SIZE];
    record_accesses(true);
    // Type 1 masks 0x1000000 to 0, where the nop is, and returns its length 2.
    EXPECT_EQ(m68k_disassemble_instruction(text, 0x1000000, 1), 2u);
    EXPECT_STREQ(text, "nop");
    ASSERT_FALSE(accesses().empty());
    EXPECT_EQ(accesses().back().address, 0u) << "a 68000 reads at the masked address";
    // clear_memory erases both words, so each is written again before its next use.
    clear_memory();
    poke16(0, 0x4e71);
    record_accesses(true);
    m68k_disassemble_instruction(text, 0x1000000, 9);
    ASSERT_FALSE(accesses().empty());
    EXPECT_EQ(accesses().back().address, 0x1000000u) << "a 68040 does not mask";
    record_accesses(false);
    poke16(0x100, 0x4e75);
    // m68k_disassembly_text returns the text itself instead of filling a caller's buffer; type 4
    // here.
    EXPECT_STREQ(m68k_disassembly_text(0x100, 4), "rts");
    // Types 0 and 10 lie outside 1 to 9 and give a length of 0.
    EXPECT_EQ(m68k_disassemble_instruction(text, 0, 0), 0u);
    EXPECT_EQ(m68k_disassemble_instruction(text, 0, 10), 0u);
}

// m68k_opcode_valid_for takes only the opcode word. The rows show that the answer depends on the
// addressing mode it encodes: tst.b #imm and cmpi (d16,PC) are refused on types 1 and 2.
TEST(M68kDisassembler, ValidityByModel) {
    struct row {
        uint32_t opcode;
        bool valid[9]; // types 1 to 9
    };
    const row rows[] = {
        {0x4e71, {1, 1, 1, 1, 1, 1, 1, 1, 1}}, // nop
        {0x4afc, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, // illegal
        {0x4848, {0, 1, 1, 1, 1, 1, 1, 1, 1}}, // bkpt
        {0x49c0, {0, 0, 1, 1, 1, 1, 1, 1, 1}}, // extb.l
        {0x06d0, {0, 0, 1, 1, 0, 0, 0, 0, 0}}, // callm
        {0x06c0, {0, 0, 1, 1, 0, 0, 0, 0, 0}}, // rtm
        {0xf620, {0, 0, 0, 0, 0, 0, 1, 1, 1}}, // move16
        {0xf4d8, {0, 0, 0, 0, 0, 0, 1, 1, 1}}, // cinva
        {0xf518, {0, 0, 0, 0, 0, 0, 1, 1, 1}}, // pflusha
        {0xf200, {0, 0, 0, 0, 1, 1, 1, 1, 1}}, // floating-point group
        {0xf280, {0, 0, 1, 1, 1, 1, 1, 1, 1}}, // coprocessor branch
        {0x4a3c, {0, 0, 1, 1, 1, 1, 1, 1, 1}}, // tst.b #imm
        {0x0c3a, {0, 0, 1, 1, 1, 1, 1, 1, 1}}, // cmpi (d16,PC)
        {0x3e00, {1, 1, 1, 1, 1, 1, 1, 1, 1}}, // move.w D0,D7
        {0x3e40, {1, 1, 1, 1, 1, 1, 1, 1, 1}}, // movea.w D0,A7
        {0x1e40, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, // move.b to an address register does not exist
    };
    for (const auto& r : rows)
        for (uint32_t type = 1; type <= 9; ++type)
            EXPECT_EQ(m68k_opcode_valid_for(r.opcode, type), r.valid[type - 1])
                << std::hex << r.opcode << " type " << type;
    // Type 0 is outside the range, so even nop is refused.
    EXPECT_FALSE(m68k_opcode_valid_for(0x4e71, 0));
}

// Runs all 65536 opcode words under each of the nine types. The extension bytes come from a 64-bit
// linear congruential generator seeded with 1, so every run sees the same bytes.
TEST(M68kDisassembler, EveryOpcodeOfEveryModelStaysWithinTheBuffer) {
    uint64_t seed = 1;
    for (uint32_t type = 1; type <= 9; ++type)
        for (uint32_t op = 0; op < 0x10000; ++op) {
            uint8_t bytes[M68K_DASM_MAX_LENGTH];
            bytes[0] = (uint8_t)(op >> 8), bytes[1] = (uint8_t)op;
            for (int i = 2; i < M68K_DASM_MAX_LENGTH; ++i) {
                seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                // Only the top byte of the 64-bit state is kept.
                bytes[i] = (uint8_t)(seed >> 56);
            }
            // Eight guard bytes past the buffer size, all preset to 0x5a, catch any write beyond
            // M68K_DASM_TEXT_SIZE.
            char text[M68K_DASM_TEXT_SIZE + 8];
            std::memset(text, 0x5a, sizeof text);
            uint32_t length = m68k_disassemble_bytes(text, 0x2000, bytes, type);
            // The scan is bounded by the whole array, so a text without a terminator cannot make
            // it run off the end.
            size_t n = strnlen(text, sizeof text);
            // A result passes only with an even length from 2 to the maximum and a non-empty text
            // shorter than the buffer.
            bool ok = length >= 2 && length <= M68K_DASM_MAX_LENGTH && length % 2 == 0 && n > 0 &&
                      n < M68K_DASM_TEXT_SIZE;
            for (int i = M68K_DASM_TEXT_SIZE; i < (int)sizeof text; ++i) ok = ok && text[i] == 0x5a;
            // ASSERT ends the test at the first failing opcode instead of reporting up to 589824
            // of them.
            ASSERT_TRUE(ok) << std::hex << "opcode " << op << " type " << type << " length "
                            << length << " text " << std::string(text, n);
        }
}

// The core reads as many extension words as the disassembler for every instruction that
// it executes without an exception or a jump: the instruction is run once from 0x1000 with
// every following word 2 (brief indexes, displacements and immediates of 2, word
// branches that land where the next instruction starts), D registers 0, A registers 0x4000.
TEST(M68kDisassembler, LengthsMatchTheCoresExtensionWordFetches) {
    // The expected length comes from execution: the pc after one instruction, minus its start, is
    // the number of bytes the core fetched.
    m68k_core_init();
    const uint32_t at = 0x1000;
    // Each model constant is also passed as the disassembler's type below.
    for (int model : {M68K_MODEL_68000, M68K_MODEL_68010, M68K_MODEL_68020, M68K_MODEL_68040}) {
        m68k_select_cpu_type(model);
        int compared = 0;
        // Line F, 0xf000 and above, is left out.
        for (uint32_t op = 0; op < 0xf000; ++op) {
            // byte branches land by their own displacement
            if ((op & 0xf000) == 0x6000 && (op & 0xff) != 0 && (op & 0xff) != 0xff) continue;
            // Line A opcodes, which disassemble as a single dc.w (like $a123 above), are left out.
            if ((op & 0xf000) == 0xa000) continue;
            clear_memory();
            poke16(at, (uint16_t)op);
            for (uint32_t a = at + 2; a < at + 2 + M68K_DASM_MAX_LENGTH; a += 2) poke16(a, 2);
            // The A registers point at 0x4000, away from the code at 0x1000; A7 is then set to
            // 0x8000 as the stack.
            for (int i = 0; i < 8; ++i) cpu.regs[i] = 0, cpu.regs[8 + i] = 0x4000;
            cpu.regs[15] = 0x8000;
            // Supervisor mode with interrupts masked (the S bit and level 7), so privileged
            // instructions execute instead of taking the privilege exception.
            m68k_set_sr(0x2700);
            // A STOP executed for an earlier opcode would otherwise leave the core stopped.
            cpu.stop_state = 0;
            cpu.pc = at;
            m68k_run_cycles(1);
            uint32_t advanced = cpu.pc - at;
            // A pc outside this range means the instruction jumped or trapped, so there is no
            // length to compare.
            if (advanced < 2 || advanced > (uint32_t)M68K_DASM_MAX_LENGTH) continue;
            char text[M68K_DASM_TEXT_SIZE];
            uint32_t length = m68k_disassemble_instruction(text, at, (uint32_t)model);
            ++compared;
            ASSERT_EQ(length, advanced)
                << std::hex << "opcode " << op << " model " << model << ": " << text;
        }
        // Each model must compare more than 20000 opcodes, so the filters above cannot quietly
        // skip nearly everything.
        EXPECT_GT(compared, 20000) << "model " << model;
    }
}

// A sample assembled with binutils: instruction boundaries and mnemonics agree with
// objdump (whose MIT syntax writes the size without a dot and adds a size to branches).
TEST(M68kDisassembler, SampleAgreesWithObjdump) {
    // The test is skipped when the cross binutils are absent.
    if (!have_assembler()) GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
    const std::string sample = R"(
 move.l (8,%a0,%d1.w*4),-(%sp)
 move.l ([16,%a0,%d1.l*8],32),%d0
 movem.l %d0-%d3/%a2/%a4-%a6,-(%sp)
 lea (12,%pc),%a0
 addq.w #3,%d5
 subi.l #100000,(%a3)+
 bfextu (%a0){4:%d2},%d1
 cas2.l %d0:%d1,%d2:%d3,(%a0):(%a1)
 divsl.l %d0,%d1:%d2
 mulu.l (%a0),%d3:%d4
 fmovem.x %fp0-%fp2/%fp5,-(%sp)
 fsincos.x %fp1,%fp2:%fp3
 fadd.d (%a0),%fp1
 fmove.l %fp3,(%a1)+
 fdbgt %d3,.
 movec %cacr,%d0
 cmpi.w #5,(10,%pc)
 chk2.l (%a0),%a3
 pack -(%a0),-(%a1),#3
 move16 (%a0)+,(%a1)+
 cpushl %dc,(%a2)
 moveq #-128,%d0
 link.l %a6,#-100000
 trapne.w #3
 rtd #-4
 asr.l #3,%d1
 roxl.w (%a2)
 eori #5,%ccr
 abcd -(%a0),-(%a1)
 swap %d4
 fmove.p %fp0,(%a0){#5}
 fmovecr #0x33,%fp4
 fsne (8,%a2)
 fbolt .+100
 fsave -(%sp)
 frestore (%sp)+
 fmove.l %fpcr,%d2
 fsqrt.x %fp2
 fabs.s (%a0)+,%fp7
 fint.w (4,%a5),%fp2
 movep.l %d1,(16,%a2)
 moves.w %d2,(%a3)
 cmpm.b (%a0)+,(%a1)+
 bset #3,(%a0)
 bchg %d2,%d3
 exg %a1,%a2
 ext.w %d0
 extb.l %d1
 tas (%a4)
 trap #9
 chk.w (%a0),%d2
 mulu.w #7,%d3
 divu.w %d1,%d2
 movea.l (%a0,%d0.l),%a3
 pea (4,%a6)
 jsr (%a2)
 unlk %a6
 move.w %sr,%d0
 move.l %usp,%a2
 scc (%a3)
 dbf %d2,.
 bfins %d1,(%a0){%d2:8}
 cas.w %d0,%d1,(%a2)
 rts
 nop
)";
    // The sample is also loaded into the test memory, built for the same -m68040 as the objdump
    // run. The disassembler reads it there, at the addresses objdump lists.
    load_program(sample, "-m68040");
    ASSERT_FALSE(HasFailure()) << "assembly failed";
    // mkstemp only reserves a unique name. The .s, .o and .txt files are built from it, and all
    // four files are removed after parsing.
    char path[] = "/tmp/m68k_dasm_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string p = path;
    std::ofstream(p + ".s") << sample;
    std::string cmd = "m68k-linux-gnu-as -m68040 " + p + ".s -o " + p +
                      ".o && m68k-linux-gnu-objdump -d " + p + ".o > " + p + ".txt";
    // A non-zero status means that assembly or disassembly failed.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream listing(p + ".txt");
    std::string line;
    std::vector<std::pair<uint32_t, std::string>> insns;
    while (std::getline(listing, line)) {
        unsigned address;
        char mnemonic[32];
        // "  1c:	41fa 000c      	lea %pc@(0x2a),%a0"
        size_t tab = line.rfind('\t');
        // Lines without a leading hex number and a tab, such as headers and blank lines, are
        // skipped.
        if (std::sscanf(line.c_str(), " %x:", &address) != 1 || tab == std::string::npos) continue;
        if (std::sscanf(line.c_str() + tab + 1, "%31s", mnemonic) != 1) continue;
        // Lines that carry only an instruction's further bytes lack the second tab; only lines
        // with two tabs start an instruction.
        if (std::count(line.begin(), line.end(), '\t') != 2) continue; // continued bytes
        insns.push_back({address, mnemonic});
    }
    std::remove((p + ".s").c_str());
    std::remove((p + ".o").c_str());
    std::remove((p + ".txt").c_str());
    std::remove(p.c_str());
    // Guards against a parse that found almost nothing.
    ASSERT_GT(insns.size(), 25u);
    // The last instruction has no successor to give its length, so it is not checked.
    for (size_t i = 0; i + 1 < insns.size(); ++i) {
        char text[M68K_DASM_TEXT_SIZE];
        // Type 9, the 68040 the sample was assembled for.
        uint32_t length = m68k_disassemble_instruction(text, insns[i].first, 9);
        EXPECT_EQ(length, insns[i + 1].first - insns[i].first) << text;
        // the mnemonic without its size; objdump calls DBRA by its other name, DBF
        std::string ours = text;
        // Cuts at the first space or dot. "move.l  (..." gives "move", a prefix of objdump's
        // "movel".
        ours = ours.substr(0, std::min(ours.find(' '), ours.find('.')));
        if (ours == "dbra") ours = "dbf";
        // compare returns 0 when objdump's mnemonic starts with ours.
        EXPECT_EQ(insns[i].second.compare(0, ours.size(), ours), 0)
            << "ours " << text << " objdump " << insns[i].second;
    }
}

} // namespace
