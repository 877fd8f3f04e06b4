// MB86233 ALU codes, their status bits and cycle costs, the float-to-integer rounding modes,
// the early and late commits, the register views and reset.
#include "mb86233_fixture.h"

#include <cmath>
#include <limits>

using namespace dsp_asm;
using dsp_test::test_bus;

namespace {

constexpr uint32_t status_in = 0xf80008a1; // flag bits 5, 7, 11 set, zero and negative clear

// One row of the ALU table: the registers loaded before a single ALU instruction, the acc and prod
// it must leave, the flag it must set and the cycles it must take.
struct alu_case {
    uint32_t code;
    uint32_t acc, op_a, op_b, prod;
    uint8_t shift;
    uint32_t want_acc, want_prod;
    uint32_t want_flags; // zero or negative bit; ~0 for an unchanged status
    int cost;
};

// Marks a row whose code must leave the status word exactly as status_in.
constexpr uint32_t unchanged = ~0u;
constexpr uint32_t Z = mb86233_core::zero_bit;
constexpr uint32_t N = mb86233_core::negative_bit;

// FMAC and FMSB put op_a times op_b into prod while acc takes acc plus or minus the old prod (1 +
// 2 = 3, 1 - 2 = -1). FMOVP moves the old prod into acc. FADDP adds prod to acc and keeps prod.
// FABS and FNEG of -0.0 give +0.0 with the zero flag. An LSR by 36 acts as 36 & 31 = 4. Codes 18,
// 21, 28 and 31 leave every register and the status alone.
const alu_case alu_cases[] = {
    {NOP, 5, 6, 7, 8, 0, 5, 8, unchanged, 1},
    {AND, 0xff00ff00, 0x0ff00ff0, 0, 0, 0, 0x0f000f00, 0, 0, 1},
    {OR, 0x80000000, 1, 0, 0, 0, 0x80000001, 0, N, 1},
    {XOR, 0x1234, 0x1234, 0, 0, 0, 0, 0, Z, 1},
    {NOT, 0, 0, 0, 0, 0, 0xffffffff, 0, N, 1},
    {FCMP, f(1), f(2), 0, 0, 0, f(1), 0, N, 2},
    {FCMP, f(2), f(2), 0, 0, 0, f(2), 0, Z, 2},
    {FADD, f(1.5f), f(2.25f), 0, 0, 0, f(3.75f), 0, 0, 2},
    {FADD, f(-0.0f), f(-0.0f), 0, 0, 0, f(-0.0f), 0, Z, 2},
    {FSUB, f(1), f(1), 0, 0, 0, f(0), 0, Z, 2},
    {FMUL, 9, f(-2), f(3), 0, 0, 9, f(-6), unchanged, 2},
    {FMAC, f(1), f(4), f(3), f(2), 0, f(3), f(12), 0, 2},
    {FMSB, f(1), f(4), f(3), f(2), 0, f(-1), f(12), N, 2},
    {FABS, f(-2.5f), 0, 0, 0, 0, f(2.5f), 0, 0, 2},
    {FABS, f(-0.0f), 0, 0, 0, 0, 0, 0, Z, 2},
    {FADDP, f(0.25f), 0, 0, f(0.5f), 0, f(0.75f), f(0.5f), 0, 2},
    {FMOVP, 0, f(2), f(2), f(-1), 0, f(-1), f(4), N, 2},
    {ITOF, static_cast<uint32_t>(-3), 0, 0, 0, 0, f(-3), 0, N, 1},
    {FTOI, f(2.5f), 0, 0, 0, 0, 3, 0, 0, 1},
    {FDIV, f(1), f(4), 0, 0, 0, f(0.25f), 0, 0, 2},
    {FNEG, f(1.5f), 0, 0, 0, 0, f(-1.5f), 0, N, 2},
    {FNEG, f(-0.0f), 0, 0, 0, 0, 0, 0, Z, 2},
    {FADDAB, 0, f(1), f(2), 0, 0, f(3), 0, 0, 2},
    {FSUBBA, 0, f(3), f(1), 0, 0, f(-2), 0, N, 2},
    {LSR, 0x80000000, 0, 0, 0, 4, 0x08000000, 0, 0, 1},
    {LSR, 0x80000000, 0, 0, 0, 36, 0x08000000, 0, 0, 1},
    {LSL, 1, 0, 0, 0, 31, 0x80000000, 0, N, 1},
    {LSL2, 3, 0, 0, 0, 1, 6, 0, 0, 1},
    {ASR, 0x80000000, 0, 0, 0, 4, 0xf8000000, 0, N, 1},
    {IADD, 1, 0xffffffff, 0, 0, 0, 0, 0, Z, 1},
    {ISUB, 1, 2, 0, 0, 0, 0xffffffff, 0, N, 1},
    {18, 5, 6, 7, 8, 0, 5, 8, unchanged, 1},
    {21, 5, 6, 7, 8, 0, 5, 8, unchanged, 1},
    {28, 5, 6, 7, 8, 0, 5, 8, unchanged, 1},
    {31, 5, 6, 7, 8, 0, 5, 8, unchanged, 1},
};

} // namespace

// Each row gets a fresh bus so nothing from an earlier row leaks into the registers, status or
// cycle count.
TEST(Mb86233Alu, EveryCodeGivesItsResultFlagsAndCost) {
    for (const alu_case& c : alu_cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " acc " << std::hex << c.acc);
        test_bus t;
        t.load({alu_op(c.code)});
        t.core.acc = c.acc;
        t.core.op_a = c.op_a;
        t.core.op_b = c.op_b;
        t.core.prod = c.prod;
        t.core.shift = c.shift;
        t.core.status = status_in;
        // A one-cycle budget leaves cycles at 1 minus the cost, so a two-cycle code ends at -1;
        // the budget may overshoot by the last instruction's extra cycle.
        t.run(1);
        EXPECT_EQ(t.core.acc, c.want_acc);
        EXPECT_EQ(t.core.prod, c.want_prod);
        // 0x8aa covers bits 1, 3, 5, 7 and 11, so a code that sets status clears all five and sets
        // only its own flag; want_flags 0 turns 0xf80008a1 into 0xf8000001.
        const uint32_t want_status =
            c.want_flags == unchanged ? status_in : (status_in & ~0x8aau) | c.want_flags;
        EXPECT_EQ(t.core.status, want_status);
        EXPECT_EQ(1 - t.core.cycles, c.cost);
        // Every code advances pc by exactly one word, whether it costs one or two cycles.
        EXPECT_EQ(t.core.pc, 1);
    }
}

TEST(Mb86233Alu, FloatToIntegerFollowsTheModeRounding) {
    struct rounding_case {
        uint16_t mode;
        float in;
        uint32_t out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Mode 1 rounds halves away from zero, 2 rounds up, 4 rounds down and 6 truncates toward zero.
    // NaN and values beyond the signed 32-bit range give 0x80000000, as does -2^31 in mode 6.
    // 2147483520, the largest float below 2^31, converts exactly.
    const rounding_case cases[] = {
        {1, 2.5f, 3},
        {1, -2.5f, static_cast<uint32_t>(-3)},
        {1, 2.4f, 2},
        {2, -2.5f, static_cast<uint32_t>(-2)},
        {2, 2.1f, 3},
        {4, -2.5f, static_cast<uint32_t>(-3)},
        {4, 2.9f, 2},
        {6, -2.5f, static_cast<uint32_t>(-2)},
        {6, 2.9f, 2},
        {0, nan, 0x80000000},
        {0, 3e9f, 0x80000000},
        {0, -3e9f, 0x80000000},
        {6, -2147483648.0f, 0x80000000},
        {0, 2147483520.0f, 2147483520u},
    };
    for (const rounding_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " value " << c.in);
        test_bus t;
        // set_mode runs first so FTOI sees the new mode, which is why the budget is two cycles.
        t.load({set_mode(c.mode), alu_op(FTOI)});
        t.core.acc = f(c.in);
        t.run(2);
        EXPECT_EQ(t.core.mode, c.mode);
        EXPECT_EQ(t.core.acc, c.out);
    }
}

// An instruction that also writes acc or prod: a late result wins over the write, the write
// wins over an early one; reads see the registers as they were before the instruction.
TEST(Mb86233Alu, EarlyAndLateCommitsAroundTheInstructionsOwnTransfers) {
    struct commit_case {
        const char* what;
        uint32_t word;
        uint32_t want_acc, want_prod, want_data3;
    };
    // acc = 1.0, op_a = 2.0, op_b = 3.0, prod = 4.0, data[5] = 0x77.
    const commit_case cases[] = {
        {"early code, then the write to acc", movr(AND, DATA_TO_REG, ACC, direct(5)), 0x77, f(4),
         0},
        {"write to acc, then the late sum", movr(FADD, DATA_TO_REG, ACC, direct(5)), f(3), f(4), 0},
        {"write to prod, then the late product", movr(FMAC, DATA_TO_REG, PROD, direct(5)), f(5),
         f(6), 0},
        {"the read sees acc before the early result", movr(NOT, REG_TO_DATA, ACC, direct(3)), ~f(1),
         f(4), f(1)},
        {"the read sees acc before the late result", movr(FADD, REG_TO_DATA, ACC, direct(3)), f(3),
         f(4), f(1)},
    };
    // With these values AND's early result f(1) & f(2) is overwritten by the loaded 0x77. FADD's
    // late sum f(1) + f(2) = f(3) replaces the 0x77. FMAC loads 0x77 into prod first, then sets
    // acc = f(1) + old prod f(4) = f(5) and prod = f(2) * f(3) = f(6).
    for (const commit_case& c : cases) {
        SCOPED_TRACE(c.what);
        test_bus t;
        t.load({c.word});
        t.core.acc = f(1);
        t.core.op_a = f(2);
        t.core.op_b = f(3);
        t.core.prod = f(4);
        t.data[5] = 0x77;
        t.run(1);
        EXPECT_EQ(t.core.acc, c.want_acc);
        EXPECT_EQ(t.core.prod, c.want_prod);
        // data[3] receives acc as stored by the instruction; rows that store nothing leave it 0.
        EXPECT_EQ(t.data[3], c.want_data3);
    }
}

TEST(Mb86233Alu, DualLoadAddsThePreviousOperandAndCostsTwoCycles) {
    test_bus t;
    t.load({lab(FADD, LAB_DATA_IO, direct(1), direct(2))});
    t.core.acc = f(1);
    t.core.op_a = f(10);
    t.data[1] = f(100);
    t.io[2] = f(7);
    t.run(1);
    // acc is 1 + the old op_a 10 = 11, not 1 + 100, so the add reads op_a before the dual load
    // replaces it.
    EXPECT_EQ(t.core.acc, f(11));
    EXPECT_EQ(t.core.op_a, f(100));
    EXPECT_EQ(t.core.op_b, f(7));
    EXPECT_EQ(1 - t.core.cycles, 2);
}

TEST(Mb86233Alu, TypeFifteenKeepsOnlyEarlyResults) {
    struct case_t {
        uint32_t word;
        uint32_t want_acc, want_a, want_b;
        uint32_t want_status;
        int cost;
    };
    // acc = 0xf0, op_a = 0x3c, op_b = 9; status 0xf8000003.
    const case_t cases[] = {
        {clear(FADD, false, false, false), 0xf0, 0x3c, 9, 0xf8000003, 1},
        {clear(NOP, true, true, true), 0, 0, 0, 0xf8000003, 1},
        {clear(NOP, true, false, false), 0xf0, 0, 9, 0xf8000003, 1},
        {clear(AND, false, false, true), 0x30, 0x3c, 9, 0xf8000001, 1},
        {misc(IADD, 1, 0), 0x12c, 0x3c, 9, 0xf8000001, 1},
        {misc(IADD, 3, 0), 0x12c, 0x3c, 9, 0xf8000001, 1},
    };
    // IADD gives 0xf0 + 0x3c = 0x12c and AND gives 0xf0 & 0x3c = 0x30. Both are nonzero, so bit 1
    // drops from the reset status 0xf8000003, leaving 0xf8000001. FADD here changes nothing, since
    // its late result is not kept.
    for (const case_t& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.word);
        test_bus t;
        t.load({c.word});
        t.core.acc = 0xf0;
        t.core.op_a = 0x3c;
        t.core.op_b = 9;
        // status is never set in this loop, so every row starts from the reset value 0xf8000003.
        t.run(1);
        EXPECT_EQ(t.core.acc, c.want_acc);
        EXPECT_EQ(t.core.op_a, c.want_a);
        EXPECT_EQ(t.core.op_b, c.want_b);
        EXPECT_EQ(t.core.status, c.want_status);
        EXPECT_EQ(1 - t.core.cycles, c.cost);
    }
}

TEST(Mb86233Alu, LoadImmediatesSignExtendExceptIntoProd) {
    test_bus t;
    t.load({ldi(TO_PROD, 0x800001), ldi(TO_A, 0x800001), ldi(TO_B, 0x7fffff), ldi(TO_ACC, 0xfffffe),
            ldr(ACC + 0, 0x123456), ldr(B, 0x800000)});
    t.core.prod = 0xab123456;
    // Four single-cycle loads. prod keeps its top byte 0xab and takes the 24 bits unextended.
    // op_a, op_b and acc take them sign-extended from bit 23, so 0x800001 becomes 0xff800001 and
    // 0xfffffe becomes 0xfffffffe.
    t.run(4);
    EXPECT_EQ(t.core.prod, 0xab800001u);
    EXPECT_EQ(t.core.op_a, 0xff800001u);
    EXPECT_EQ(t.core.op_b, 0x007fffffu);
    EXPECT_EQ(t.core.acc, 0xfffffffeu);
    // The two ldr words also sign-extend 24 bits: 0x123456 stays positive, 0x800000 becomes
    // 0xff800000.
    t.run(2);
    EXPECT_EQ(t.core.acc, 0x123456u);
    EXPECT_EQ(t.core.op_b, 0xff800000u);
}

TEST(Mb86233Registers, ViewsOfTheDataRegisters) {
    test_bus t;
    mb86233_core& c = t.core;
    c.op_a = f(-1.5f);
    // 0x12 gives op_a's mantissa with the sign spread above it (0xbfc00000 becomes 0xffc00000),
    // 0x11 its exponent 0x7f and 0x10 the whole word; 0x15 and 0x14 give the same views of op_b.
    EXPECT_EQ(c.read_reg(0x12), 0xffc00000u);
    EXPECT_EQ(c.read_reg(0x11), 0x7fu);
    EXPECT_EQ(c.read_reg(0x10), f(-1.5f));
    c.op_b = f(3.0f); // 0x40400000
    EXPECT_EQ(c.read_reg(0x15), 0x00400000u);
    EXPECT_EQ(c.read_reg(0x14), 0x80u);

    struct write_case {
        uint32_t number;
        uint32_t value;
        uint32_t* reg;
        uint32_t want;
    };
    // 0x11 and 0x14 replace only the exponent byte. 0x1b and 0x1e take bit 23 as the sign and the
    // low 23 bits as the mantissa, keeping the exponent: acc 0xc0000000 with 0x812345 becomes
    // 0xc0012345, and prod 0x3f800000 with 0x012345 becomes 0x3f812345. 0x1c replaces prod whole.
    const write_case writes[] = {
        {0x11, 0x17f, &c.op_a, 0xbfc00000}, // exponent 0x7f of -1.5 kept from 0x17f & 0xff
        {0x14, 0x81, &c.op_b, 0x40c00000},  // 3.0 with exponent 0x81: 6.0
        {0x1b, 0x812345, &c.acc, 0xc0012345},    {0x1e, 0x012345, &c.prod, 0x3f812345},
        {0x1c, 0xdeadbeef, &c.prod, 0xdeadbeef},
    };
    // These set the exponents that the 0x1b and 0x1e writes must keep.
    c.acc = 0xc0000000;
    c.prod = 0x3f800000;
    for (const write_case& w : writes) {
        SCOPED_TRACE(::testing::Message() << std::hex << w.number);
        if (w.number == 0x11) *w.reg = f(-1.5f);
        if (w.number == 0x14) *w.reg = f(3.0f);
        c.write_reg(w.number, w.value);
        EXPECT_EQ(*w.reg, w.want);
    }
}

TEST(Mb86233Registers, AddressCounterAndMiscRegisters) {
    test_bus t;
    mb86233_core& c = t.core;
    // 0x12345 reads back as 0x2345, so base0 drops the bits above its width.
    c.write_reg(0x00, 0x12345);
    c.write_reg(0x03, 0xfffe);
    c.write_reg(0x05, 7);
    c.write_reg(0x0a, 0xb); // n = 3
    // 0x1f and 0x34 keep eight bits: 0x1ff reads as 0xff and 0x1aa as 0xaa.
    c.write_reg(0x1f, 0x1ff);
    c.write_reg(0x34, 0x1aa);
    // Numbers from 0x20 reach the external registers: writing 0x22 sets ext[2], and reading 0x2f
    // returns ext[15].
    c.write_reg(0x22, 0x99);
    c.write_reg(0x7f, 1); // number taken & 0x3f: 0x3f, not a register
    EXPECT_EQ(c.base0, 0x2345);
    EXPECT_EQ(c.read_reg(0x00), 0x2345u);
    EXPECT_EQ(c.read_reg(0x03), 0xfffeu);
    EXPECT_EQ(c.incr0, 7);
    EXPECT_EQ(c.vsm_bits, 3);
    EXPECT_EQ(c.vsm_mask, 63);
    EXPECT_EQ(c.read_reg(0x1f), 0xffu);
    EXPECT_EQ(c.read_reg(0x34), 0xaau);
    EXPECT_EQ(t.ext[2], 0x99u);
    t.ext[15] = 0x55;
    EXPECT_EQ(c.read_reg(0x2f), 0x55u);
    // Each of these numbers accepts writes but reads back as zero.
    for (uint32_t write_only : {0x05u, 0x06u, 0x08u, 0x0au, 0x0fu, 0x3cu, 0x3fu, 0x30u})
        EXPECT_EQ(c.read_reg(write_only), 0u) << write_only;

    // Loop counters: the expired bit follows whether the written value is 1.
    c.write_reg(0x0c, 0x103);
    // 0x103 keeps only 3, so the counter holds eight bits, and since 3 is not 1 the expired bit
    // stays clear.
    EXPECT_EQ(c.counter0, 3);
    EXPECT_EQ(c.status & mb86233_core::counter0_expired, 0u);
    c.write_reg(0x0d, 1);
    EXPECT_NE(c.status & mb86233_core::counter1_expired, 0u);
    c.write_reg(0x0d, 0);
    EXPECT_EQ(c.status & mb86233_core::counter1_expired, 0u);
}

TEST(Mb86233Core, ResetRestoresTheStartStateButKeepsTheOwnersFields) {
    test_bus t;
    mb86233_core& c = t.core;
    c.status = 0;
    c.acc = c.op_a = c.op_b = c.prod = 1;
    c.pc = c.prev_pc = c.base1 = c.index0 = c.incr1 = 9;
    c.pc_stack[2] = 3;
    c.mode = c.repeat = c.counter0 = c.counter1 = c.reg52 = 7;
    c.vsm_mask = 0xff;
    c.stall = true;
    c.stopped = true;
    c.cycles = 42;
    c.inputs[1] = 1;
    // The values set above differ from every reset value, so each check proves reset wrote that
    // field.
    c.reset();
    // 0xf8000003 is the same start status that the type-fifteen cases depend on.
    EXPECT_EQ(c.status, 0xf8000003u);
    EXPECT_EQ(c.acc | c.op_a | c.op_b | c.prod, 0u);
    EXPECT_EQ(c.pc | c.prev_pc | c.base1 | c.index0 | c.incr1 | c.pc_stack[2], 0);
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.repeat, 1);
    EXPECT_EQ(c.counter0, 1);
    EXPECT_EQ(c.counter1, 1);
    EXPECT_EQ(c.reg52, 1);
    EXPECT_EQ(c.vsm_mask, 7);
    EXPECT_FALSE(c.stall);
    // bus, stopped, cycles and inputs belong to the owner and must survive reset unchanged.
    EXPECT_EQ(c.bus, &t);
    EXPECT_TRUE(c.stopped);
    EXPECT_EQ(c.cycles, 42);
    EXPECT_EQ(c.inputs[1], 1);
}
