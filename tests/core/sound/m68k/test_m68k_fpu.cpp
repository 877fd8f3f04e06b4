// The floating-point unit through 68040 programs assembled at test time: FMOVE in every
// format, the arithmetic opmodes, FMOVEM, FScc/FBcc/FDBcc/FTRAPcc on every condition,
// FSAVE/FRESTORE, the model test and the messages of unhandled forms; and the packed-decimal
// conversions.
#include "assembler.h"
#include "core/sound/m68k/m68k.h"
#include "core/sound/m68k/m68k_dasm.h"
#include "core/sound/m68k/m68k_fpu.h"
#include "core/sound/m68k/m68k_state.h"
#include "flat_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <vector>

using namespace m68k_test;

namespace {

// Address of the "out" label that run places.
constexpr uint32_t OUT = 0x3000;

// The extended value of a host long double, as the three longs of its memory format.
std::vector<uint32_t> ext_longs(long double v) {
    // On a host whose long double is the x87 80-bit format, the first 8 bytes hold the 64-bit
    // significand and the next 2 the sign and exponent. They are rearranged into the 68881 memory
    // layout, with the exponent in the top 16 bits of the first long: 3.25 gives {0x40000000,
    // 0xd0000000, 0}.
    uint64_t low;
    uint16_t high;
    std::memcpy(&low, &v, 8);
    std::memcpy(&high, (const char*)&v + 8, 2);
    return {(uint32_t)high << 16, (uint32_t)(low >> 32), (uint32_t)low};
}

// Assembler data of an extended value under a label.
std::string ext_data(const char* label, long double v) {
    // Emits one ".long" line under the label, with the three longs in hex; 96 characters hold a
    // short label plus the fixed text.
    auto l = ext_longs(v);
    char text[96];
    std::snprintf(text, sizeof text, "%s: .long 0x%08x, 0x%08x, 0x%08x\n", label, l[0], l[1], l[2]);
    return text;
}

class M68kFpu : public ::testing::Test {
protected:
    // Every test in the fixture needs the assembler, so all of them are skipped without it.
    void SetUp() override {
        if (!have_assembler()) GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        m68k_core_init();
        select(M68K_MODEL_68040);
    }
    // fp_rounding_mode is a global outside cpu, so it is reset for the tests that follow.
    void TearDown() override { fp_rounding_mode = 0; }
    // Clears the FPU control registers, the null-state flag, the rounding mode and FP0 to FP7.
    // Each model thus starts from FPCR 0, round to nearest.
    void select(int model) {
        m68k_select_cpu_type(model);
        cpu.fpcr = cpu.fpsr = cpu.fpiar = cpu.fpu_null_state = 0;
        fp_rounding_mode = 0;
        for (auto& r : cpu.fp_regs) r = {0, 0};
    }
    // Runs `body` from 0x400 to its final STOP; `data` is placed at 0x2000, "out" at 0x3000.
    // Every vector but those given ends the program with 0xdead in D0 and the vector
    // number in D1.
    void run(const std::string& body, const std::string& data = "") {
        // Vector 0 holds the initial supervisor stack 0x8000 and vector 1 the start address;
        // vectors 2 to 63 each point to a handler of their own.
        std::string s = "    .text\n    .org 0\n    dc.l 0x8000, start\n";
        for (int v = 2; v < 64; ++v) s += "    dc.l unexpected" + std::to_string(v) + "\n";
        s += "    .org 0x400\n";
        // The handlers sit at 0x400, below start at 0x800.
        for (int v = 2; v < 64; ++v)
            s += "unexpected" + std::to_string(v) + ": move.l #" + std::to_string(v) +
                 ",%d1\n    move.l #0xdead,%d0\n    stop #0x2700\n";
        // The STOP after the body halts the core. "out" is 64 zero bytes at OUT, so unwritten
        // results read as 0.
        s += "    .org 0x800\nstart:\n" + body + "\n    stop #0x2700\n    .org 0x2000\n" + data +
             "\n    .org 0x3000\nout: .fill 64,1,0\n";
        // load_program returns the symbols; an empty map means the assembly failed.
        sym = load_program(s, "-m68040");
        ASSERT_FALSE(sym.empty()) << "assembly failed";
        m68k_set_irq_level(0);
        for (auto& r : cpu.regs) r = 0;
        // The D and A registers are cleared first. The reset then loads the stack pointer and pc
        // from vectors 0 and 1.
        m68k_reset_cpu();
        // Runs in slices of 10000 cycles, at most 100 of them, until STOP sets bit 0 of
        // stop_state.
        for (int i = 0; i < 100 && !(cpu.stop_state & 1); ++i) m68k_run_cycles(10000);
        ASSERT_TRUE(cpu.stop_state & 1) << "the program did not finish";
    }
    void expect_no_exception() {
        // Only a handler writes 0xdead to D0, and D1 then holds its vector number.
        EXPECT_NE(cpu.regs[0], 0xdeadu) << "unexpected exception, vector " << cpu.regs[1];
    }
    std::vector<uint32_t> out(size_t longs, uint32_t at = OUT) {
        std::vector<uint32_t> v;
        for (size_t i = 0; i < longs; ++i) v.push_back(peek32(at + 4 * (uint32_t)i));
        return v;
    }
    std::map<std::string, uint32_t> sym;
};

// ---------------------------------------------------------------- FMOVE

struct move_row {
    // A program fragment, its data, and the longs expected at OUT.
    const char* name;
    const char* body;
    const char* data;
    std::vector<uint32_t> out;
};

TEST_F(M68kFpu, FmoveReadsEveryFormatAndAddressingMode) {
    // Alias used to write the expected results as plain values.
    const auto x = ext_longs;
    // Packed inputs carry the sign in bit 31, the exponent's sign in bit 30, three exponent digits
    // from bit 16 and the integer digit in the low nibble. So 0xc0010005 is -5 × 10^-1 = -0.5, and
    // 0x00020001 0x25000000 is 1.25 × 10^2 = 125. Byte and word sources in a data register use its
    // low bits only, so 0x12345680 gives -128.
    const move_row rows[] = {
        {"L", "fmove.l in,%fp0", "in: .long -7", x(-7)},
        {"S", "fmove.s in,%fp0", "in: .single 1.5", x(1.5)},
        {"X", "fmove.x in,%fp0", "in: .long 0x40000000, 0xd0000000, 0", x(3.25)},
        {"P", "lea in,%a1\n fmove.p (%a1),%fp0", "in: .long 0x00000001, 0x50000000, 0", x(1.5)},
        {"P exponent", "lea in,%a1\n fmove.p (%a1),%fp0", "in: .long 0x00020001, 0x25000000, 0",
         x(125)},
        {"P negative exponent", "lea in,%a1\n fmove.p (%a1),%fp0", "in: .long 0xc0010005, 0, 0",
         x(-0.5)},
        {"W", "lea in,%a1\n fmove.w (%a1),%fp0", "in: .word -300", x(-300)},
        {"D", "fmove.d in,%fp0", "in: .double 2.75", x(2.75)},
        {"B", "lea in,%a1\n fmove.b (%a1)+,%fp0", "in: .byte -5", x(-5)},
        {"L immediate", "fmove.l #100000,%fp0", "", x(100000)},
        {"S immediate", "fmove.s #0r0.25,%fp0", "", x(0.25)},
        {"D immediate", "fmove.d #0r-6.5,%fp0", "", x(-6.5)},
        {"W data register", "move.l #0x1234fffe,%d2\n fmove.w %d2,%fp0", "", x(-2)},
        {"B data register", "move.l #0x12345680,%d2\n fmove.b %d2,%fp0", "", x(-128)},
        {"X (d16,An)", "lea in-8,%a1\n fmove.x 8(%a1),%fp0", "in: .long 0x40000000, 0xd0000000, 0",
         x(3.25)},
        {"X (An)+ twice", "lea in,%a1\n fmove.x (%a1)+,%fp0\n fmove.x (%a1)+,%fp0",
         "in: .long 0x3fff0000, 0x80000000, 0, 0x40000000, 0x80000000, 0", x(2)},
        {"X -(An)", "lea in+12,%a1\n fmove.x -(%a1),%fp0", "in: .long 0xbfff0000, 0x80000000, 0",
         x(-1)},
        {"L (d8,An,Xn)", "lea in,%a1\n moveq #4,%d1\n fmove.l 0(%a1,%d1.w),%fp0", "in: .long 1, 9",
         x(9)},
        {"L (xxx).W", "fmove.l 0x2004.w,%fp0", "in: .long 1, 11", x(11)},
        {"L (d16,PC)", "fmove.l (in,%pc),%fp0", "in: .long 13", x(13)},
        {"D (An)", "lea in,%a1\n fmove.d (%a1),%fp0", "in: .double 0.125", x(0.125)},
    };
    for (const auto& r : rows) {
        // Each result is stored as extended at out, so three longs are compared.
        run(std::string(r.body) + "\n fmove.x %fp0,out", r.data);
        expect_no_exception();
        EXPECT_EQ(out(3), r.out) << r.name;
    }
}

TEST_F(M68kFpu, FmoveWritesEveryFormat) {
    const char* two_and_half = "in: .long 0x40000000, 0xa0000000, 0";
    // FPCR 0x30 rounds toward plus infinity, so 2.5 becomes 3 instead of the nearest-even 2. A
    // word result lands in the high half of the long read at OUT: 40000, which is 0x9c40, reads as
    // 0x9c400000. In the packed rows k is the number of digits, so -1234 with k 3 gives 1.23 ×
    // 10^3. The row for An writes its FMOVE as raw words.
    const move_row rows[] = {
        {"L nearest", "fmove.x in,%fp0\n fmove.l %fp0,out", two_and_half, {2}},
        {"L up", "fmove.l #0x30,%fpcr\n fmove.x in,%fp0\n fmove.l %fp0,out", two_and_half, {3}},
        {"L saturated", "fmove.d #0r3e9,%fp0\n fmove.l %fp0,out", "", {0x7fffffff}},
        {"W wraps", "fmove.l #40000,%fp0\n fmove.w %fp0,out", "", {0x9c400000}},
        {"B to Dn keeps the upper bits",
         "move.l #0x12345600,%d3\n fmove.l #-1,%fp0\n fmove.b %fp0,%d3\n move.l %d3,out",
         "",
         {0x123456ff}},
        {"W to Dn keeps the upper word",
         "move.l #0x12345678,%d3\n fmove.l #-2,%fp0\n fmove.w %fp0,%d3\n move.l %d3,out",
         "",
         {0x1234fffe}},
        {"S", "fmove.x in,%fp0\n fmove.s %fp0,out", two_and_half, {0x40200000}},
        {"D", "fmove.x in,%fp0\n fmove.d %fp0,out", two_and_half, {0x40040000, 0}},
        {"D -(An)",
         "fmove.x in,%fp0\n lea out+8,%a2\n fmove.d %fp0,-(%a2)\n move.l %a2,out+8",
         two_and_half,
         {0x40040000, 0, OUT}},
        {"X", "fmove.x in,%fp0\n fmove.x %fp0,out", two_and_half, ext_longs(2.5)},
        {"X (d16,An)", "fmove.x in,%fp0\n lea out-4,%a2\n fmove.x %fp0,4(%a2)", two_and_half,
         ext_longs(2.5)},
        {"P static k",
         "fmove.s #0r1.5,%fp0\n lea out,%a2\n fmove.p %fp0,(%a2){#2}",
         "",
         {1, 0x50000000, 0}},
        {"P dynamic k",
         "fmove.l #-1234,%fp0\n moveq #3,%d1\n lea out,%a2\n fmove.p %fp0,(%a2){%d1}",
         "",
         {0x80030001, 0x23000000, 0}},
        {"L to An", "fmove.l #77,%fp0\n .short 0xf20b, 0x6000\n move.l %a3,out", "", {77}},
    };
    for (const auto& r : rows) {
        run(r.body, r.data);
        expect_no_exception();
        // Compares as many longs as the row expects.
        EXPECT_EQ(out(r.out.size()), r.out) << r.name;
    }
}

// ---------------------------------------------------------------- arithmetic

constexpr uint32_t N = 0x08000000, Z = 0x04000000, I = 0x02000000, NAN_ = 0x01000000;

// dst goes to FP0 and src to FP1, and the op is applied as "op.x %fp1,%fp0". result is FP0
// afterwards, and condition is the expected FPSR condition byte.
struct arith_row {
    const char* op;
    long double dst, src;
    long double result;
    uint32_t condition;
};

TEST_F(M68kFpu, ArithmeticOpmodesGiveTheirResultsAndConditionBytes) {
    const long double inf = INFINITY;
    // 1/3 rounded to single precision by way of double, as the fsgldiv and fsglmul rows expect it.
    const long double third_single = (float)(double)(1.0L / 3);
    const arith_row rows[] = {
        {"fmove", 0, -2.5, -2.5, N},
        {"fint", 0, 2.5, 2, 0},
        {"fint", 0, 3.5, 4, 0},
        {"fint", 0, 3e9, 2147483647.0L, 0},
        {"fintrz", 0, -2.7L, -2, N},
        {"fsqrt", 0, 2, sqrtl(2), 0},
        {"fsqrt", 0, -1, NAN, NAN_ | N},
        {"fabs", 0, -3, 3, 0},
        {"fneg", 0, 3, -3, N},
        {"fneg", 0, 0, -0.0L, N | Z},
        {"fgetexp", 0, -8, 3, 0},
        {"fgetexp", 0, 0, -16383, N},
        {"fgetexp", 0, inf, 16384, 0},
        {"fdiv", 1, 3, 1.0L / 3, 0},
        {"fdiv", 1, 0, inf, I},
        {"fmod", 7, 2, -1, N},
        {"frem", 5, 2, 1, 0},
        {"fadd", 1.5, 2.25, 3.75, 0},
        {"fadd", inf, -inf, NAN, NAN_ | N},
        {"fsub", 2, 2, 0, Z},
        {"fmul", -1.5, 4, -6, N},
        {"fsgldiv", 1, 3, third_single, 0},
        {"fsglmul", 1.0L / 3, 1, third_single, 0},
        {"fsadd", 1, 1.0L / 3, (float)(double)(4.0L / 3), 0},
        {"fdadd", 1, 1.0L / 3, (double)(4.0L / 3), 0},
        {"fsin", 0, 0.5, (long double)std::sin(0.5), 0},
        {"fcos", 0, 0.5, (long double)std::cos(0.5), 0},
    };
    for (const auto& r : rows) {
        // Loads both operands from extended data, applies the op, then stores FP0 at out and FPSR
        // at out+12.
        run("fmove.x a,%fp0\n fmove.x b,%fp1\n " + std::string(r.op) +
                ".x %fp1,%fp0\n fmove.x %fp0,out\n fmove.l %fpsr,out+12",
            ext_data("a", r.dst) + ext_data("b", r.src));
        expect_no_exception();
        std::vector<uint32_t> got = out(3);
        // NaN results are checked by shape only: an exponent field of all ones and a non-zero
        // fraction. Shifting the middle long left drops the explicit integer bit, so infinity
        // (0x7fff0000 0x80000000 0) does not pass.
        if (std::isnan(r.result))
            EXPECT_TRUE((got[0] & 0x7fff0000) == 0x7fff0000 && (got[1] << 1 | got[2]) != 0)
                << r.op << " of " << (double)r.dst << ", " << (double)r.src;
        else
            EXPECT_EQ(got, ext_longs(r.result))
                << r.op << " of " << (double)r.dst << ", " << (double)r.src;
        // Only the condition byte of FPSR is compared, not its other bytes.
        EXPECT_EQ(peek32(OUT + 12) & 0x0f000000, r.condition) << r.op;
    }
}

TEST_F(M68kFpu, FsincosFmovecrAndTheOpmodeReduction) {
    // The .short pairs carry opmodes 0x41 and 0x45 in the command word's low seven bits, with FP7,
    // and then FP6, as both source and destination. FSINCOS puts the cosine in FP2 and the sine in
    // FP3.
    run(R"(fmove.d #0r0.5,%fp1
 fsincos.x %fp1,%fp2:%fp3
 fmove.x %fp2,out
 fmove.x %fp3,out+12
 fmovecr #0x33,%fp4
 fmove.x %fp4,out+24
 fmovecr #0x0f,%fp5
 fmove.l %fpsr,out+36
 fmovecr #0x00,%fp6
 fmove.x %fp6,out+40
 fmove.d #0r2.5,%fp7
 .short 0xf200, 0x1fc1
 fmove.x %fp7,out+52
 fmove.d #0r3.5,%fp6
 .short 0xf200, 0x1b45
 fmove.x %fp6,out+64)");
    expect_no_exception();
    EXPECT_EQ(out(3), ext_longs(std::cos(0.5)));
    EXPECT_EQ(out(3, OUT + 12), ext_longs(std::sin(0.5)));
    EXPECT_EQ(out(3, OUT + 24), ext_longs(10));
    EXPECT_EQ(peek32(OUT + 36) & 0x0f000000, Z) << "offset 0x0F gives +0";
    EXPECT_EQ(out(3, OUT + 40), (std::vector<uint32_t>{0x40000000, 0xc90fdaa2, 0x2168c235}));
    EXPECT_EQ(out(3, OUT + 52), ext_longs(2)) << "opmode 0x41 is FINT with single rounding";
    EXPECT_EQ(out(3, OUT + 64), ext_longs(4)) << "opmode 0x45 is FINT with double rounding";
}

// ---------------------------------------------------------------- conditions

// The sixteen predicates by their IEEE meaning, for less, equal, greater and unordered.
bool predicate_holds(int p, int relation) {
    // Relation 0 is less, 1 equal, 2 greater and 3 unordered. p & 15 maps predicates 16 to 31 onto
    // the results of 0 to 15, so 18 ("gt") behaves like 2 ("ogt").
    const bool lt = relation == 0, eq = relation == 1, gt = relation == 2, un = relation == 3;
    switch (p & 15) {
        case 0: return false;
        case 1: return eq;
        case 2: return gt;
        case 3: return gt || eq;
        case 4: return lt;
        case 5: return lt || eq;
        case 6: return lt || gt;
        case 7: return !un;
        case 8: return un;
        case 9: return un || eq;
        case 10: return un || gt;
        case 11: return un || gt || eq;
        case 12: return un || lt;
        case 13: return un || lt || eq;
        case 14: return !eq;
        default: return true;
    }
}

TEST_F(M68kFpu, FsccAndFbccFollowTheComparisonOnEveryPredicate) {
    // The index is the predicate number of FScc and FBcc; the second sixteen are the signaling
    // forms of the first.
    const char* names[32] = {"f",    "eq",  "ogt", "oge", "olt", "ole", "ogl", "or",
                             "un",   "ueq", "ugt", "uge", "ult", "ule", "ne",  "t",
                             "sf",   "seq", "gt",  "ge",  "lt",  "le",  "gl",  "gle",
                             "ngle", "ngl", "nle", "nlt", "nge", "ngt", "sne", "st"};
    struct relation_row {
        const char* setup;
        int relation;
    };
    // fcmp src,FP0 compares FP0 with src: 1 against 2 is less and 3 against 2 greater. A NaN on
    // either side is unordered, and ftst compares FP0 with zero.
    const relation_row relations[] = {
        {"fmove.l #1,%fp0\n fcmp.l #2,%fp0", 0},     {"fmove.l #2,%fp0\n fcmp.l #2,%fp0", 1},
        {"fmove.l #3,%fp0\n fcmp.l #2,%fp0", 2},     {"fmove.s qnan,%fp0\n fcmp.l #2,%fp0", 3},
        {"fmove.l #2,%fp0\n fcmp.s qnan,%fp0", 3},   {"fmove.s ninf,%fp0\n fcmp.s pinf,%fp0", 0},
        {"fmove.s pinf,%fp0\n fcmp.s pinf,%fp0", 1}, {"fmove.s ninf,%fp0\n fcmp.s ninf,%fp0", 1},
        {"fmove.l #5,%fp0\n fcmp.s ninf,%fp0", 2},   {"fmove.s pinf,%fp0\n fcmp.l #5,%fp0", 2},
        {"fmove.l #-5,%fp0\n ftst.x %fp0", 0},       {"fmove.l #0,%fp0\n ftst.x %fp0", 1},
    };
    // With A0 at out-0x100, the displacements 0x100+p and 0x120+p address out+p and out+32+p.
    std::string body = "lea out-0x100,%a0\n"; // (d16,An) with non-zero displacements
    for (int p = 0; p < 32; ++p) {
        std::string n = names[p], s = std::to_string(0x100 + p);
        // FScc sets its byte to 0xff when the predicate holds, else to 0.
        body += " fs" + n + " " + s + "(%a0)\n";
        // A taken FBcc goes to label 1, which stores 1. Otherwise 0 is stored and bra.s jumps over
        // the other store.
        body += " fb" + n + " 1f\n move.b #0," + std::to_string(0x120 + p) +
                "(%a0)\n bra.s 2f\n1: move.b #1," + std::to_string(0x120 + p) + "(%a0)\n2:\n";
    }
    // Only D4's low byte changes: 0xff for "olt" under less, 0 otherwise. D4 is preset to
    // 0x11223344 on each run.
    body += " fsolt %d4\n";
    for (const auto& rel : relations) {
        run(std::string(rel.setup) + "\n move.l #0x11223344,%d4\n " + body + " move.l %d4,out+64",
            "pinf: .long 0x7f800000\nninf: .long 0xff800000\nqnan: .long 0x7fc00000");
        expect_no_exception();
        for (int p = 0; p < 32; ++p) {
            bool want = predicate_holds(p, rel.relation);
            EXPECT_EQ(peek8(OUT + p), want ? 0xff : 0)
                << "fs" << names[p] << " after " << rel.setup;
            EXPECT_EQ(peek8(OUT + 32 + p), want ? 1 : 0)
                << "fb" << names[p] << " after " << rel.setup;
        }
        EXPECT_EQ(peek32(OUT + 64), rel.relation == 0 ? 0x112233ffu : 0x11223300u)
            << "FScc to a data register changes its low byte only";
    }
}

TEST_F(M68kFpu, FbccWithALongDisplacementAndFdbccCountsDown) {
    // FP0 = 1 is non-zero, so fbne.l is taken and out stays 0. fdbeq's condition is false, so it
    // decrements D2 and branches until D2 reaches -1. D3 counts 5 passes, while D2 goes 4, 3, 2,
    // 1, 0 to 0xffff in its low word; its upper word is 0 from moveq. fdbne's condition is true,
    // so it neither counts nor branches.
    run(R"(fmove.l #1,%fp0
 ftst.x %fp0
 fbne.l far
 move.l #1,out
far: moveq #4,%d2
 moveq #0,%d3
loop: addq.l #1,%d3
 fdbeq %d2,loop
 move.l %d3,out+4
 move.l %d2,out+8
 moveq #4,%d2
 fdbne %d2,loop2
 move.l %d2,out+12
loop2: nop)");
    expect_no_exception();
    EXPECT_EQ(peek32(OUT), 0u) << "the long branch is taken";
    EXPECT_EQ(peek32(OUT + 4), 5u) << "false condition: loops until the counter passes -1";
    EXPECT_EQ(peek32(OUT + 8), 0xffffu);
    EXPECT_EQ(peek32(OUT + 12), 4u) << "true condition: falls through without counting";
}

TEST_F(M68kFpu, FtrapccConsumesItsOperandAndTrapsWhenTrue) {
    // With FP0 = 0, "ne" is false. Each ftrapne only skips its operand (a word, a long or none),
    // and execution reaches the store at out. ftrapeq is true and enters the handler, which stops
    // the program before out+4. There is no expect_no_exception here because the trap is intended.
    run(R"(fmove.l #0,%fp0
 ftst.x %fp0
 ftrapne.w #0x4e71
 ftrapne.l #0x4e714e71
 ftrapne
 move.l #1,out
 ftrapeq.w #0x4e71
 move.l #2,out+4)",
        "");
    EXPECT_EQ(peek32(OUT), 1u) << "false conditions fall through past the operands";
    EXPECT_EQ(peek32(OUT + 4), 0u) << "a true condition traps";
    EXPECT_EQ(cpu.regs[1], 7u) << "through vector 7";
}

// ---------------------------------------------------------------- FMOVEM

TEST_F(M68kFpu, FmovemOfDataRegistersRoundTripsAndFollowsTheListOrder) {
    // Three registers of 12 bytes each take the stack from 0x8000 down to 0x8000-36 and back up.
    // The raw words are the (A0)+ form with a static list: its 24 bytes move A0 from 0x3100 to
    // 0x3118. The last FMOVEM addresses 4(A2), which is 0x3300.
    run(R"(fmove.l #1,%fp0
 fmove.l #2,%fp1
 fmove.l #7,%fp7
 fmovem.x %fp0-%fp1/%fp7,-(%sp)
 move.l %sp,out+60
 fmove.l #0,%fp0
 fmove.l #0,%fp1
 fmove.l #0,%fp7
 fmovem.x (%sp)+,%fp0-%fp1/%fp7
 fmove.l %fp0,out
 fmove.l %fp1,out+4
 fmove.l %fp7,out+8
 move.l %sp,out+12
 lea 0x3100,%a0
 .short 0xf218, 0xf081
 move.l %a0,out+16
 lea 0x3200,%a1
 fmovem.x %fp0/%fp7,(%a1)
 lea 0x3300-4,%a2
 fmovem.x %fp1/%fp7,4(%a2))");
    expect_no_exception();
    EXPECT_EQ(peek32(OUT + 60), 0x8000u - 36);
    EXPECT_EQ(out(4), (std::vector<uint32_t>{1, 2, 7, 0x8000}));
    // mode 2, list 0x81, (A0)+: FP7 first at the lowest address
    EXPECT_EQ(out(3, 0x3100), ext_longs(7));
    EXPECT_EQ(out(3, 0x310c), ext_longs(1));
    EXPECT_EQ(peek32(OUT + 16), 0x3118u);
    EXPECT_EQ(out(3, 0x3200), ext_longs(7));
    EXPECT_EQ(out(3, 0x320c), ext_longs(1));
    EXPECT_EQ(out(3, 0x3300), ext_longs(7));
    EXPECT_EQ(out(3, 0x330c), ext_longs(2));
}

TEST_F(M68kFpu, FmovemOfControlRegistersRoundTripsThroughTheStack) {
    // FPCR 0x30 rounds up, so after the restore 0.5 becomes 1; this shows the restored FPCR takes
    // effect. Three longs take the stack to 0x8000-12. The FPSR stored at 0x3108 is compared with
    // cpu.fpsr after the run, since the later FMOVEs may change its bits.
    run(R"(fmove.l #0x30,%fpcr
 fmove.l #0x0f000000,%fpsr
 fmove.l #0x1234,%fpiar
 fmovem.l %fpcr/%fpsr/%fpiar,-(%sp)
 move.l %sp,out+12
 move.l (%sp),out
 move.l 4(%sp),out+4
 move.l 8(%sp),out+8
 fmove.l #0,%fpcr
 fmove.l #0,%fpsr
 fmove.l #0,%fpiar
 fmovem.l (%sp)+,%fpcr/%fpsr/%fpiar
 move.l %sp,out+16
 fmove.l %fpcr,out+20
 fmove.l %fpsr,out+24
 fmove.l %fpiar,out+28
 fmove.x half,%fp0
 fmove.l %fp0,out+32
 lea 0x3100,%a0
 fmovem.l %fpcr/%fpsr/%fpiar,4(%a0)
 move.l #0x55,out+36)",
        "half: .long 0x3ffe0000, 0x80000000, 0");
    expect_no_exception();
    EXPECT_EQ(out(9), (std::vector<uint32_t>{0x30, 0x0f000000, 0x1234, 0x8000 - 12, 0x8000, 0x30,
                                             0x0f000000, 0x1234, 1}))
        << "fpcr lowest; the restored fpcr rounds up again";
    // Mode 3 matches the rounding field of FPCR 0x30.
    EXPECT_EQ(fp_rounding_mode, 3);
    EXPECT_EQ(out(3, 0x3104), (std::vector<uint32_t>{0x30, cpu.fpsr, 0x1234}))
        << "(d16,An): one displacement, then 4 bytes per register";
    EXPECT_EQ(peek32(OUT + 36), 0x55u) << "the instruction after it runs";
}

// ---------------------------------------------------------------- FSAVE, FRESTORE

TEST_F(M68kFpu, FsaveAndFrestoreFrames) {
    // Here fsave writes a 28-byte frame (sp 0x8000-28), and frestore (sp)+ pops it back to 0x8000.
    // The pushed zero long is a null frame: restoring it pops 4 bytes. The next fsave then writes
    // a 4-byte zero frame (sp 0x8000-4), and FPCR reads 0.
    run(R"(fmove.l #1,%fp0
 fsave -(%sp)
 move.l %sp,out
 move.l (%sp),out+4
 move.l 24(%sp),out+8
 frestore (%sp)+
 move.l %sp,out+12
 clr.l -(%sp)
 frestore (%sp)+
 fsave -(%sp)
 move.l %sp,out+16
 move.l (%sp),out+20
 fmove.l %fpcr,out+24)");
    expect_no_exception();
    EXPECT_EQ(out(7), (std::vector<uint32_t>{0x8000 - 28, 0x1f180000, 0x70000000, 0x8000,
                                             0x8000 - 4, 0, 0}));
    EXPECT_EQ(cpu.fp_regs[3].exponent, 0x7fff) << "a null frame resets the registers to NaNs";
    EXPECT_EQ(cpu.fp_regs[3].significand, ~0ull);
}

// ---------------------------------------------------------------- models

TEST_F(M68kFpu, ModelsWithoutTheUnitTakeTheLineFException) {
    // These models take the line F exception, vector 11, on FMOVE, FSAVE and FDBcc alike.
    for (int model : {M68K_MODEL_68000, M68K_MODEL_68010, M68K_MODEL_68EC020, M68K_MODEL_68020,
                      M68K_MODEL_68LC040, M68K_MODEL_SCC68070}) {
        // select also resets the FPU state between models.
        select(model);
        for (const char* op : {"fmove.l #1,%fp0", "fsave -(%sp)", "fdbne %d0,start"}) {
            run(op);
            EXPECT_EQ(cpu.regs[1], 11u) << op << " on model " << model;
        }
    }
    // These models execute the FMOVE and store 1 at out.
    for (int model : {M68K_MODEL_68EC030, M68K_MODEL_68030, M68K_MODEL_68EC040}) {
        select(model);
        run("fmove.l #1,%fp0\n fmove.l %fp0,out");
        expect_no_exception();
        EXPECT_EQ(peek32(OUT), 1u) << model;
    }
}

// ---------------------------------------------------------------- unhandled forms

struct fatal_row {
    // A one-instruction program and the message expected on stderr.
    const char* body;
    const char* message;
};

TEST_F(M68kFpu, UnhandledFormsEndTheProgramWithTheirMessage) {
    // The messages give the instruction's address 0x800, where start is placed, or 0x804, past its
    // opcode and command words, each in its routine's own format.
    const fatal_row rows[] = {
        {"fgetman.x %fp1,%fp0", "fpgen_rm_reg: unimplemented opmode 1F at 00000800"},
        {".short 0xf200, 0x2000", "M68kFPU: unimplemented subop 1 at 00000800"},
        {".short 0xf238, 0x6000, 0x0100",
         "M68kFPU: WRITE_EA_32: unhandled mode 7, reg 0 at 00000804"},
        {".short 0xf209, 0x4000", "M68kFPU: READ_EA_32: unhandled mode 1, reg 1 at 00000804"},
        {".short 0xf209, 0x7000",
         "M68kFPU: WRITE_EA_16: unhandled mode 1, reg 1, data 00000000 at 00000804"},
        {".short 0xf201, 0x7400",
         "M68kFPU: WRITE_EA_64: unhandled mode 0, reg 1, data 0000000000000000 at 00000804"},
        {".short 0xf23c, 0x7400",
         "M68kFPU: WRITE_EA_64: unhandled mode 7, data 0000000000000000 at 00000804"},
        {".short 0xf201, 0x6800", "M68kFPU: WRITE_EA_FPE: unhandled mode 0, reg 1, at 00000804"},
        {".short 0xf230, 0x4c00, 0x0000",
         "M68kFPU: READ_EA_PACK: unhandled mode 6, reg 0, at 00000804"},
        {".short 0xf250, 0x000e", "040fpu0: fscc: mode 2 not implemented at 00000800"},
        {".short 0xf200, 0xc800", "040fpu0: FMOVEM: mode 1 unimplemented at 00000800"},
        {".short 0xf310", "M68kFPU: FSAVE unhandled mode 2 reg 0 at 800"},
        {".short 0xf360", "M68kFPU: FRESTORE unhandled mode 4 reg 0 at 800"},
        {".short 0xf2a0, 0x0000", "M68kFPU: test_condition: unhandled condition 20"},
    };
    for (const auto& r : rows)
        EXPECT_EXIT(run(r.body), ::testing::ExitedWithCode(1), r.message) << r.body;
}

// Every opcode of the unit's two groups from scrambled registers and extension words
// either completes or ends the program with exit code 1 and a message (under the
// sanitizers this also checks every path for undefined behaviour). An instruction that
// completes without a branch has read as many words as the disassembler shows.
TEST(M68kFpuOpcodes, EveryOpcodeCompletesOrEndsWithAMessage) {
    m68k_core_init();
    m68k_select_cpu_type(M68K_MODEL_68040);
    uint64_t seed = 7;
    // The same generator as in the disassembler test, seeded with 7 and returning the upper 32
    // bits of its state.
    auto next = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(seed >> 32);
    };
    // command words of the general group that the unit carries out, so that most
    // addressing modes are reached: the arithmetic from each memory format, FMOVE to each
    // format, FMOVECR, control and data register moves
    std::vector<uint16_t> commands = {0x5cb2, 0x0022, 0x9000, 0xb000, 0x9c00,
                                      0xbc00, 0xd0ff, 0xf0ff, 0xe0ff};
    // Format f goes in bits 12 to 10. Format 7 is left out of the arithmetic commands, while FMOVE
    // out uses all eight formats.
    for (uint16_t f = 0; f < 8; ++f) {
        if (f < 7) commands.push_back((uint16_t)(0x4022 | f << 10));
        commands.push_back((uint16_t)(0x6000 | f << 10));
    }
    for (uint32_t op = 0xf200; op < 0xf400; ++op) {
        clear_memory();
        poke16(0x1000, (uint16_t)op);
        // Fills the words after the opcode, up to 0x1020, with random values.
        for (uint32_t a = 0x1002; a < 0x1020; a += 2) poke16(a, (uint16_t)next());
        // Opcodes with bits 7 and 6 clear get a chosen command word in place of a random one.
        if ((op & 0xc0) == 0) poke16(0x1002, commands[next() % commands.size()]);
        // Register values are even and under 16 MB, so operands at register addresses stay
        // word-aligned.
        for (int i = 0; i < 16; ++i) cpu.regs[i] = next() & 0xfffffe;
        // Random FP registers: a 16-bit exponent word and a 64-bit significand.
        for (auto& r : cpu.fp_regs) r = {(uint16_t)next(), (uint64_t)next() << 32 | next()};
        cpu.fpsr = next();
        cpu.pc = 0x1000;
        // For these opcodes the pc may move to a branch target, so only the way they exit is
        // checked.
        bool branches = (op & 0xc0) >= 0x80 || (op & 0xff78) == 0xf248 || (op & 0xff78) == 0xf278;
        // The child exits with 0 when the pc ended after the disassembled length, or when the
        // opcode branches, and with 2 when it did not. A handler's message ends it with 1. The
        // predicate accepts only 0 and 1, so a length mismatch, a crash or a signal fails.
        EXPECT_EXIT(
            {
                char text[M68K_DASM_TEXT_SIZE];
                uint32_t length = m68k_disassemble_instruction(text, 0x1000, 9);
                // the handler alone: FSAVE, FRESTORE and some opmodes cost no cycles, so a
                // run would go on to the next instruction
                cpu.ir = op;
                cpu.pc = 0x1002;
                m68k_jump_table[op]();
                std::exit(branches || cpu.pc == 0x1000 + length ? 0 : 2);
            },
            [](int status) {
                return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
            },
            "")
            << std::hex << op;
    }
}

// The operand routines called directly: addressing, register steps and instruction-stream
// reads.
TEST(M68kFpuOperands, RoutinesAddressAndStepByMode) {
    m68k_core_init();
    m68k_select_cpu_type(M68K_MODEL_68040);
    auto fresh = [] {
        clear_memory();
        for (auto& r : cpu.regs) r = 0;
        cpu.pc = 0x1000;
    };
    fresh();
    poke16(0x1000, 0x8000);
    poke32(0xff8000, 0x11223344); // the test memory repeats every 16 MB
    // Mode 7 register 0 is (xxx).W. The word 0x8000 becomes 0xffff8000, which is read at 0xff8000
    // in the repeating memory, and the pc moves past the word.
    EXPECT_EQ(READ_EA_32(0x38), 0x11223344u) << "(xxx).W is sign-extended";
    EXPECT_EQ(cpu.pc, 0x1002u);

    fresh();
    cpu.regs[15] = 0x2000;
    cpu.regs[11] = 0x3000;
    poke8(0x2000, 0x81);
    poke8(0x3000, 0x7f);
    // ea 0x1f is (A7)+ and 0x1b is (A3)+. A7 steps by 2 for a byte and other registers by 1.
    EXPECT_EQ(READ_EA_8(0x1f), 0x81u);
    EXPECT_EQ(cpu.regs[15], 0x2002u) << "(A7)+ moves by 2 for a byte";
    EXPECT_EQ(READ_EA_8(0x1b), 0x7fu);
    EXPECT_EQ(cpu.regs[11], 0x3001u) << "(A3)+ moves by 1";
    cpu.regs[15] = 0x2002;
    READ_EA_8(0x27);
    EXPECT_EQ(cpu.regs[15], 0x2000u) << "-(A7) moves by 2 for a byte";

    fresh();
    cpu.regs[2] = 0x12345678;
    // ea 0x02 is D2.
    WRITE_EA_16(0x02, 0xabcd);
    EXPECT_EQ(cpu.regs[2], 0x1234abcdu) << "WRITE_EA_16 to D2 changes the low word only";
    // Only the low 8 bits of 0x1ee reach D2.
    WRITE_EA_8(0x02, 0x1ee);
    EXPECT_EQ(cpu.regs[2], 0x1234abeeu);
    // ea 0x0a is A2, that is regs[10].
    WRITE_EA_32(0x0a, 0xcafef00d);
    EXPECT_EQ(cpu.regs[10], 0xcafef00du) << "WRITE_EA_32 writes an address register whole";

    fresh();
    // An extended immediate: the exponent word, the pad word 0x5555, then four significand words,
    // read from the pc at 0x1000.
    const uint16_t imm[6] = {0x3fff, 0x5555, 0x8000, 0x0000, 0x0000, 0x0001};
    for (int i = 0; i < 6; ++i) poke16(0x1000 + 2 * i, imm[i]);
    // ea 0x3c is the immediate mode.
    ext80 v = READ_EA_FPE(0x3c, 0);
    EXPECT_EQ(v.high, 0x3fff);
    EXPECT_EQ(v.low, 0x8000000000000001ull) << "the pad word is skipped";
    EXPECT_EQ(cpu.pc, 0x100cu) << "#imm reads 12 bytes";

    fresh();
    cpu.regs[9] = 0x2010;
    // ea 0x21 is -(A1), so A1 drops by 8 before the write.
    WRITE_EA_64(0x21, 0x0102030405060708ull);
    EXPECT_EQ(cpu.regs[9], 0x2008u);
    EXPECT_EQ(peek32(0x2008), 0x01020304u) << "-(An): the high long at the lower address";
    EXPECT_EQ(peek32(0x200c), 0x05060708u);
    // 0x28|1 is (d16,A1). The routine writes at the given 0x2100 and fetches no displacement, so
    // the pc stays at 0x1000.
    WRITE_EA_FPE(0x28 | 1, {0xc000, 0x8000000000000000ull}, 0x2100);
    EXPECT_EQ(peek32(0x2100), 0xc0000000u) << "(d16,An) uses the caller's address; pad 0";
    EXPECT_EQ(cpu.pc, 0x1000u);
}

TEST(M68kFpuState, LoadingAStateRestoresTheRoundingModeOfItsControlRegister) {
    m68k_core_init();
    // The buffer is sized by m68k_state_size.
    std::vector<uint8_t> saved(m68k_state_size());
    cpu.fpcr = 0x20;
    m68k_save_state(saved.data());
    cpu.fpcr = 0;
    fp_rounding_mode = 0;
    // FPCR 0x20 has rounding field 2, and loading the state sets the global to match.
    m68k_load_state(saved.data());
    EXPECT_EQ(fp_rounding_mode, 2);
    // Restores the globals so later tests start from FPCR 0.
    cpu.fpcr = 0;
    fp_rounding_mode = 0;
}

// ---------------------------------------------------------------- packed decimal

TEST(M68kPackedDecimal, ConversionsToAndFromText) {
    struct out_row {
        long double value;
        int32_t k;
        uint32_t packed[3];
    };
    // Packed results put the sign in bit 31, the exponent's sign in bit 30, the exponent digits
    // from bit 16 and the integer digit in the low nibble, then 16 fraction digits. A positive k
    // is the number of significant digits, so -1234.5678 with k 3 gives 1.23 × 10^3. 0.001 becomes
    // 1 × 10^-3 with bit 30 set, and 1e300 has the exponent digits 300.
    const out_row outs[] = {
        {1.5, 2, {0x00000001, 0x50000000, 0}},
        {1.5, 17, {0x00000001, 0x50000000, 0}},
        {-1234.5678, 3, {0x80030001, 0x23000000, 0}},
        {-1234.5678, 0, {0x80030001, 0x23456780, 0}},
        {0.001, 40, {0x40030001, 0, 0}},
        {1e300, 1, {0x03000001, 0, 0}},
        {0, 5, {0, 0, 0}},
        {INFINITY, 5, {0, 0, 0}},
    };
    for (const auto& r : outs) {
        uint32_t got[3];
        uint64_t low;
        uint16_t high;
        // Splits the long double into significand and sign-exponent as ext_longs does.
        std::memcpy(&low, &r.value, 8);
        std::memcpy(&high, (const char*)&r.value + 8, 2);
        m68k_ext_to_packed({high, low}, r.k, got);
        EXPECT_EQ(std::vector<uint32_t>(got, got + 3),
                  std::vector<uint32_t>(r.packed, r.packed + 3))
            << (double)r.value << " k " << r.k;
    }
    struct in_row {
        uint32_t packed[3];
        double value;
    };
    // The reverse direction. 0x80020003 0x14159265 0x35897932 is -3.1415926535897932 × 10^2. 9 ×
    // 10^999 overflows the double to infinity, and 9 × 10^-999, with bit 30 set, underflows it to
    // 0.
    const in_row ins[] = {
        {{0x00000001, 0x50000000, 0}, 1.5},
        {{0x80020003, 0x14159265, 0x35897932}, -314.159265358979320},
        {{0x0000000f, 0xa0000000, 0}, 9.9}, // digits above 9 read as 9
        {{0x09990009, 0, 0}, INFINITY},     // beyond the double range
        {{0x49990009, 0, 0}, 0},
        {{0x7fff000c, 0xffffffff, 0xffffffff}, 0}, // exponent digits above 9
    };
    for (const auto& r : ins) {
        ext80 v = m68k_packed_to_ext(r.packed);
        // ext80_to_float64 returns the double's bit pattern, which is copied into d so the
        // comparison is by value.
        uint64_t bits = ext80_to_float64(v);
        double d;
        std::memcpy(&d, &bits, 8);
        EXPECT_EQ(d, r.value) << std::hex << r.packed[0] << " " << r.packed[1];
    }
}

} // namespace
