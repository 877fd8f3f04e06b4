// Behaviour of the 680x0 core that the instruction vectors do not reach: the opcode table,
// the interrupt input, the register interface, the later models' paths, and the corner
// cases the core decides itself.
#include "core/sound/m68k/m68k.h"
#include "core/sound/m68k/m68k_state.h"
#include "core_fixture.h"
#include "flat_memory.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <vector>

using namespace m68k_test;

namespace {

// ---------------------------------------------------------------- opcode table

TEST_F(M68kCore, OpcodesWithoutARecordTakeTheIllegalInstructionException) {
    int uncovered = 0;
    for (uint32_t op = 0; op < 0x10000; ++op) {
        bool covered = false;
        for (const auto& r : m68k_handler_records)
            if (r.handler && (op & r.mask) == r.match) {
                covered = true;
                break;
            }
        uncovered += !covered;
    }
    EXPECT_EQ(uncovered, 9924);
    for (uint16_t op : {0x0008, 0x003a, 0x4afc}) {
        select(M68K_MODEL_68000);
        EXPECT_EQ(step({op}), 34) << std::hex << op;
        EXPECT_EQ(vector_taken(), 4);
        EXPECT_EQ(peek32(cpu.regs[15] + 2), CODE) << "the frame names the instruction";
    }
}

TEST_F(M68kCore, LaterModelOpcodesTakeThe68000sExceptions) {
    struct {
        uint16_t op;
        int vector;
    } cases[] = {
        {0xf620, 11}, // MOVE16 (A0)+,(Ay)+: line 1111 on a model without it
        {0xf200, 11}, // floating-point unit
        {0xf000, 11}, // memory-management unit
        {0xe8c0, 4},  // BFTST D0
        {0x0cd0, 4},  // CAS.W
        {0x49c0, 4},  // EXTB.L D0
        {0x4c00, 4},  // MULU.L D0
        {0x8140, 4},  // PACK D0,D0
        {0x4a48, 4},  // TST.W A0
        {0x0c3a, 4},  // CMPI.B #n,(d16,PC)
        {0x4e7a, 4},  // MOVEC
    };
    for (const auto& c : cases) {
        select(M68K_MODEL_68000);
        EXPECT_EQ(step({c.op, 0x1234, 0x5678}), 34) << std::hex << c.op;
        EXPECT_EQ(vector_taken(), c.vector) << std::hex << c.op;
    }
}

// Every opcode on every model, from scrambled registers and extension words: each runs to
// completion and costs cycles (under the sanitizers this also checks for undefined
// behaviour in every handler).
TEST_F(M68kCore, EveryOpcodeOnEveryModelRunsToCompletion) {
    std::mt19937 random(68000);
    for (int model = M68K_MODEL_68000; model <= M68K_MODEL_SCC68070; ++model) {
        select(model);
        for (uint32_t op = 0; op < 0x10000; ++op) {
            // the floating-point unit's unsupported forms end the program and FSAVE and
            // FRESTORE cost nothing, by design (test_m68k_fpu.cpp covers F200-F3FF)
            if ((op & 0xfe00) == 0xf200 && (cpu.cpu_type & M68K_CPU_030_040)) continue;
            if ((op & 0xfff) == 0) clear_memory();
            cpu.stop_state = 0;
            cpu.int_level = 0;
            cpu.nmi_pending = 0;
            for (auto& r : cpu.regs) r = random();
            cpu.regs[15] = 0x8000 + (random() & 0x7ffe);
            m68k_write_register(M68K_REG_SR, random() | 0x2000);
            for (uint32_t a = CODE + 2; a < CODE + 12; ++a) {
                // no extension word that a zero-cycle instruction could run on into starts
                // one of the floating-point or memory-management units' instructions
                uint8_t b = (uint8_t)random();
                poke8(a, (a & 1) == 0 && (b & 0xfc) == 0xf0 ? b ^ 0x10 : b);
            }
            // the memory-management unit's group may end the program by design; the
            // later-model tests run it in child processes
            bool unit = cpu.has_pmmu && (cpu.cpu_type & M68K_CPU_020_PLUS);
            if (unit && m68k_jump_table[op] == m68k_pmmu_instruction) continue;
            int cycles = step({(uint16_t)op});
            ASSERT_GT(cycles, 0) << "model " << model << " opcode " << std::hex << op;
        }
    }
}

// ---------------------------------------------------------------- interrupt input and registers

TEST_F(M68kCore, Level7EdgesMarkOneNmiEach) {
    m68k_set_irq_level(7);
    m68k_set_irq_level(7);
    EXPECT_EQ(cpu.nmi_pending, 1u);
    cpu.nmi_pending = 0;
    m68k_set_irq_level(7);
    EXPECT_EQ(cpu.nmi_pending, 0u) << "held at 7: no edge";
    EXPECT_EQ(m68k_set_irq_level(0), 0x700);
    m68k_set_irq_level(7);
    EXPECT_EQ(cpu.nmi_pending, 1u);
}

TEST_F(M68kCore, VirtualLinesDriveTheHighestLevel) {
    m68k_set_virtual_irq(2, 1);
    m68k_set_virtual_irq(5, 1);
    EXPECT_EQ(cpu.int_level, 0x500u);
    m68k_set_virtual_irq(5, 0);
    EXPECT_EQ(cpu.int_level, 0x200u);
    EXPECT_EQ(m68k_virtual_irq_active(2), 1);
    EXPECT_EQ(m68k_virtual_irq_active(5), 0);
    m68k_set_virtual_irq(7, 1);
    EXPECT_EQ(cpu.int_level, 0x700u);
    EXPECT_EQ(cpu.nmi_pending, 1u);
}

TEST_F(M68kCore, RegisterInterfaceAndSavedState) {
    EXPECT_EQ(m68k_read_register(nullptr, M68K_REG_CPU_TYPE), 1u);
    select(M68K_MODEL_68030);
    EXPECT_EQ(m68k_read_register(nullptr, M68K_REG_CPU_TYPE), 0u);
    select(M68K_MODEL_68000);
    EXPECT_EQ(m68k_read_register(nullptr, M68K_REG_USP), 0x6000u);
    EXPECT_EQ(m68k_read_register(nullptr, M68K_REG_ISP), 0x8000u);
    m68k_write_register(M68K_REG_SR, 0xffff);
    EXPECT_EQ(sr(), 0xa71fu) << "the 68000 keeps only the bits it implements";

    std::vector<uint8_t> saved(m68k_state_size());
    EXPECT_EQ(m68k_save_state(saved.data()), saved.size());
    d(3) = 0x12345678;
    EXPECT_EQ(m68k_read_register(saved.data(), 3), 0u);
    m68k_load_state(saved.data());
    EXPECT_EQ(d(3), 0u);
}

TEST_F(M68kCore, StopSliceAndBudgetAdjustment) {
    m68k_cycles_start = m68k_cycles_remaining = 100;
    m68k_adjust_budget(20);
    EXPECT_EQ(m68k_cycles_left(), 120);
    EXPECT_EQ(m68k_cycles_spent(), 0);
    EXPECT_EQ(m68k_stop_slice(), 120);
    EXPECT_EQ(m68k_cycles_left(), 0);
    EXPECT_EQ(m68k_cycles_spent(), 0);
}

TEST_F(M68kCore, HaltedProcessorSpendsBudgetsUntilReset) {
    poke32(0, 0x8000);
    poke32(4, CODE);
    poke16(CODE, 0x4e71);
    cpu.pc = CODE;
    m68k_halt();
    m68k_set_irq_level(7);
    EXPECT_EQ(m68k_run_cycles(200), 200);
    EXPECT_EQ(cpu.pc, CODE) << "nothing ran, no interrupt taken";
    m68k_reset_cpu();
    EXPECT_EQ(cpu.stop_state, 0u);
    EXPECT_EQ(cpu.pc, CODE);
}

// ---------------------------------------------------------------- mended faults

TEST_F(M68kCore, DivisionOverflowAndZeroDivideLeaveTheRegisterAndClearC) {
    d(0) = 0x80000000;
    d(1) = 0xffff;
    m68k_set_ccr(0x1f);
    step({0x81c1}); // divs.w d1,d0
    EXPECT_EQ(d(0), 0x80000000u) << "0x80000000 / -1 overflows";
    EXPECT_EQ(sr() & 3, 2u) << "V set, C clear";

    d(1) = 1;
    step({0x81c1});
    EXPECT_EQ(d(0), 0x80000000u);
    EXPECT_EQ(sr() & 3, 2u);

    d(0) = 0x10000;
    m68k_set_ccr(0x05);
    step({0x80c1}); // divu.w d1,d0 with d1 = 1: quotient 0x10000
    EXPECT_EQ(d(0), 0x10000u);
    EXPECT_EQ(sr() & 0xf, 0x6u) << "V set; N and Z kept; C cleared";

    d(1) = 0;
    m68k_set_ccr(0x01);
    EXPECT_EQ(step({0x80c1}), 38);
    EXPECT_EQ(vector_taken(), 5);
    EXPECT_EQ(peek16(cpu.regs[15]) & 1, 0u) << "C is clear in the stacked SR";
}

// ---------------------------------------------------------------- exceptions and supervisor

TEST_F(M68kCore, M68010PrivilegeFormatsAndControlRegisters) {
    select(M68K_MODEL_68010);
    m68k_write_register(M68K_REG_SR, 0x0000); // user state
    cpu.regs[15] = 0x6000;
    cpu.sp_bank[4] = 0x8000;
    step({0x40c0}); // move sr,d0
    EXPECT_EQ(vector_taken(), 8);
    EXPECT_EQ(cpu.regs[15], 0x8000u - 8);
    EXPECT_EQ(peek32(0x8000 - 6), CODE);
    EXPECT_EQ(peek16(0x8000 - 2), 8u * 4) << "format 0, vector offset 0x20";

    select(M68K_MODEL_68010);
    step({0x4e7a, 0x0002}); // movec cacr,d0
    EXPECT_EQ(vector_taken(), 4);
    select(M68K_MODEL_68010);
    d(1) = 0x12345;
    step({0x4e7b, 0x1801}); // movec d1,vbr
    EXPECT_EQ(cpu.vbr, 0x12345u);
}

TEST_F(M68kCore, M68010ReturnFromExceptionByFrameFormat) {
    select(M68K_MODEL_68010);
    poke16(0x7000, 0x2000);
    poke32(0x7002, 0x3000);
    poke16(0x7006, 0x8000 | 2 * 4); // format 8
    cpu.regs[15] = 0x7000;
    step({0x4e73});
    EXPECT_EQ(cpu.pc, 0x3000u);
    EXPECT_EQ(cpu.regs[15], 0x7000u + 58);

    select(M68K_MODEL_68010);
    cpu.regs[15] = 0x7000;
    poke16(0x7006, 0x3000); // format 3: format error
    step({0x4e73});
    EXPECT_EQ(vector_taken(), 14);
    EXPECT_EQ(peek32(cpu.regs[15] + 2), CODE + 2) << "the PC after the RTE opcode";
}

TEST_F(M68kCore, M68020InstructionTrapsStackFormat2) {
    select(M68K_MODEL_68020);
    d(0) = 0xffff;  // -1: out of bounds
    step({0x4180}); // chk.w d0,d0
    EXPECT_EQ(vector_taken(), 6);
    uint32_t sp = cpu.regs[15];
    EXPECT_EQ(sp, 0x8000u - 12);
    EXPECT_EQ(peek32(sp + 2), CODE + 2) << "the next instruction";
    EXPECT_EQ(peek16(sp + 6), 0x2000u | 6 * 4);
    EXPECT_EQ(peek32(sp + 8), CODE) << "the instruction's own address";
    step({0x4e73}); // rte pulls the format-2 frame
    EXPECT_EQ(cpu.pc, CODE + 2);
    EXPECT_EQ(cpu.regs[15], 0x8000u);
}

TEST_F(M68kCore, InterruptOnTheMasterStackLeavesAThrowawayFrame) {
    select(M68K_MODEL_68020);
    m68k_write_register(M68K_REG_SR, 0x3000); // supervisor, master, mask 0
    cpu.regs[15] = 0x9000;                    // MSP
    cpu.sp_bank[4] = 0x8000;                  // ISP
    m68k_set_irq_level(3);
    step({0x4e71});
    EXPECT_EQ(cpu.flag_m, 0u);
    EXPECT_EQ(cpu.regs[15], 0x8000u - 8);
    EXPECT_EQ(peek16(0x8000 - 2), 0x1000u | 27 * 4) << "format 1 on the interrupt stack";
    EXPECT_EQ(peek16(0x8000 - 8) & 0x3000, 0x3000u) << "its SR names the master stack";
    EXPECT_EQ(peek16(0x9000 - 2), 27u * 4) << "format 0 on the master stack";
    EXPECT_EQ(cpu.sp_bank[6], 0x9000u - 8);
    // RTE walks the throwaway frame, then returns through the master stack's frame.
    uint32_t handler = cpu.pc;
    poke16(handler, 0x4e73);
    m68k_run_cycles(1);
    EXPECT_EQ(cpu.pc, CODE);
    EXPECT_EQ(cpu.regs[15], 0x9000u);
    EXPECT_EQ(cpu.flag_m, 2u);
    EXPECT_EQ(cpu.sp_bank[4], 0x8000u);
}

TEST_F(M68kCore, LinkAndUnlink) {
    a(6) = 0x12345678;
    cpu.regs[15] = 0x1000;
    EXPECT_EQ(step({0x4e56, 0xfff8}), 16); // link a6,#-8
    EXPECT_EQ(a(6), 0xffcu);
    EXPECT_EQ(cpu.regs[15], 0xff4u);
    EXPECT_EQ(peek32(0xffc), 0x12345678u);
    step({0x4e5e}); // unlk a6
    EXPECT_EQ(a(6), 0x12345678u);
    EXPECT_EQ(cpu.regs[15], 0x1000u);
}

TEST_F(M68kCore, MoveToSrBelowAPendingLevelTakesTheInterruptAndChargesBoth) {
    cpu.int_level = 0x300;
    EXPECT_EQ(step({0x46fc, 0x2000}), 16 + 44);
    EXPECT_EQ(vector_taken(), 27);
    EXPECT_EQ(cpu.int_level, 0u);
}

TEST_F(M68kCore, Cmp2AndChk2On68020) {
    select(M68K_MODEL_68020);
    poke16(0x2000, 0xfff0); // lower -16
    poke16(0x2002, 0x0010); // upper 16
    a(0) = 0x2000;
    a(1) = 0x0001ffff;
    step({0x02d0, 0x9000}); // cmp2.w (a0),a1: the whole register is above 16
    EXPECT_EQ(sr() & 1, 1u);
    a(1) = 0xffffffff; // -1 as a whole register: inside, though its low word is 0xffff
    step({0x02d0, 0x9000});
    EXPECT_EQ(sr() & 1, 0u);
    a(1) = 0x00010000; // above, though its low word is 0
    step({0x02d0, 0x9000});
    EXPECT_EQ(sr() & 1, 1u);
    d(1) = 0xffff; // data register: sign-extended -1 is inside
    step({0x02d0, 0x1000});
    EXPECT_EQ(sr() & 1, 0u);
    d(1) = 0x20;
    step({0x02d0, 0x1800}); // chk2.w (a0),d1
    EXPECT_EQ(vector_taken(), 6);
}

// ---------------------------------------------------------------- addressing

TEST_F(M68kCore, AbsoluteShortAndIndexOn68000) {
    poke8(0xff8000, 0x5a);
    step({0x1038, 0x8000}); // move.b 0x8000.w,d0
    EXPECT_EQ(d(0) & 0xff, 0x5au) << "sign-extended, then masked to 24 bits";

    a(0) = 0x3000;
    d(1) = 0xffff0002; // word index 2
    poke8(0x3006, 0x77);
    step({0x1030, 0x1204}); // move.b 4(a0,d1.w*2),d0: the 68000 ignores the scale
    EXPECT_EQ(d(0) & 0xff, 0x77u);
}

TEST_F(M68kCore, FullFormatExtensionCostOn68020) {
    select(M68K_MODEL_68020);
    a(0) = 0x3000;
    poke32(0x3100, 0xcafef00d);
    // move.l (0x100.l,a0,d1),d0 with index suppressed: ext 0x0170
    int c = step({0x2030, 0x0170, 0x0000, 0x0100});
    EXPECT_EQ(d(0), 0xcafef00du);
    EXPECT_EQ(c, 9 + 6) << "MOVE.L (d8,An,Xn),Dn plus the long base displacement";
}

// ---------------------------------------------------------------- data movement

TEST_F(M68kCore, LongWritesToPredecrementGoLowWordFirst) {
    d(1) = 0x11223344;
    a(0) = 0x2000;
    record_accesses(true);
    step({0x2101}); // move.l d1,-(a0)
    record_accesses(false);
    std::vector<m68k_test::access> writes;
    for (const auto& x : accesses())
        if (x.write) writes.push_back(x);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, 0x1ffeu);
    EXPECT_EQ(writes[0].value, 0x3344u);
    EXPECT_EQ(writes[1].address, 0x1ffcu);
    EXPECT_EQ(a(0), 0x1ffcu);
}

TEST_F(M68kCore, MovemPredecrementStoresTheOldStackPointerAndCostsPerRegister) {
    d(0) = 0xd0d0d0d0;
    cpu.regs[15] = 0x4000;
    EXPECT_EQ(step({0x48e7, 0x8001}), 8 + 2 * 8); // movem.l d0/a7,-(a7)
    EXPECT_EQ(cpu.regs[15], 0x4000u - 8);
    EXPECT_EQ(peek32(0x4000 - 4), 0x4000u) << "A7 from before the instruction";
    EXPECT_EQ(peek32(0x4000 - 8), 0xd0d0d0d0u);

    a(0) = 0x5000;
    record_accesses(true);
    EXPECT_EQ(step({0x4cd8, 0x0000}), 12); // movem.l (a0)+, empty list
    record_accesses(false);
    EXPECT_EQ(a(0), 0x5000u);
    int data_accesses = 0;
    for (const auto& x : accesses()) data_accesses += x.address >= 0x4000;
    EXPECT_EQ(data_accesses, 0);
}

// ---------------------------------------------------------------- program flow

TEST_F(M68kCore, ByteDisplacementFFIsMinusOneOnThe68000) {
    EXPECT_EQ(step({0x60ff}), 10); // bra.s with low byte 0xff
    EXPECT_EQ(cpu.pc, CODE + 1);
    select(M68K_MODEL_68020);
    step({0x60ff, 0x0000, 0x0100}); // bra.l
    EXPECT_EQ(cpu.pc, CODE + 2 + 0x100);
}

TEST_F(M68kCore, ConditionalCostsOnThe68000) {
    struct {
        uint16_t op;
        uint8_t ccr;
        int cycles;
    } cases[] = {
        {0x6702, 0x04, 10}, // beq.s taken
        {0x6702, 0x00, 8},  // beq.s not taken
        {0x6700, 0x00, 12}, // beq.w not taken (displacement not read)
        {0x56c0, 0x00, 6},  // sne d0, true
        {0x56c0, 0x04, 4},  // sne d0, false
        {0x50c0, 0x00, 6},  // st d0
        {0x51c0, 0x00, 4},  // sf d0
        {0x56c8, 0x00, 12}, // dbne d0, condition true
    };
    for (const auto& c : cases) {
        select(M68K_MODEL_68000);
        m68k_set_ccr(c.ccr);
        EXPECT_EQ(step({c.op, 0x0010}), c.cycles) << std::hex << c.op;
    }
    select(M68K_MODEL_68000);
    d(0) = 0x12340001;
    EXPECT_EQ(step({0x51c8, 0x0010}), 10); // dbf: counts to 0 and branches
    d(0) = 0x12340000;
    EXPECT_EQ(step({0x51c8, 0x0010}), 14); // expires
    EXPECT_EQ(d(0), 0x1234ffffu);
}

// ---------------------------------------------------------------- arithmetic

TEST_F(M68kCore, MultiplyCostsDependOnTheSourceBits) {
    struct {
        uint16_t op;
        uint16_t source;
        int cycles;
    } cases[] = {
        {0xc0c1, 0x0000, 38}, {0xc0c1, 0xffff, 70}, // mulu.w d1,d0
        {0xc1c1, 0x0000, 38}, {0xc1c1, 0x0001, 40}, {0xc1c1, 0x7fff, 40},
        {0xc1c1, 0x8000, 40}, {0xc1c1, 0xffff, 40}, {0xc1c1, 0x5555, 68}, // muls.w
    };
    for (const auto& c : cases) {
        d(1) = c.source;
        EXPECT_EQ(step({c.op}), c.cycles) << std::hex << c.op << " " << c.source;
    }
    select(M68K_MODEL_68020);
    d(1) = 0x5555;
    EXPECT_EQ(step({0xc1c1}), 27);
}

TEST_F(M68kCore, LongMultiplyAndDivideOn68020) {
    select(M68K_MODEL_68020);
    d(0) = d(1) = 0x10000;
    step({0x4c01, 0x0800}); // muls.l d1,d0
    EXPECT_EQ(d(0), 0u);
    EXPECT_EQ(sr() & 6, 6u) << "V and Z";
    d(0) = 0x80000000;
    d(1) = 0xffffffff;
    d(2) = 0x12345678;
    step({0x4c41, 0x0802}); // divs.l d1,d2:d0, 32-bit dividend: 2^31 does not fit
    EXPECT_EQ(d(0), 0x80000000u);
    EXPECT_EQ(d(2), 0x12345678u);
    EXPECT_EQ(sr() & 3, 0x2u) << "V set, C clear";
    d(0) = 0;
    d(2) = 0x80000000; // 64-bit dividend -2^63
    step({0x4c41, 0x0c02});
    EXPECT_EQ(sr() & 2, 2u);
    EXPECT_EQ(d(2), 0x80000000u);
}

TEST_F(M68kCore, ShiftCountsAtAndBeyondTheWidth) {
    struct {
        uint16_t op;
        uint32_t count, value, result;
        uint8_t ccr_in, ccr_out;
        int cycles;
    } cases[] = {
        {0xe3a8, 32, 0x00000001, 0x00000000, 0x00, 0x15, 8 + 64}, // lsl.l d1,d0
        {0xe3a8, 33, 0x00000001, 0x00000000, 0x00, 0x04, 8 + 66},
        {0xe3a8, 64, 0x00000001, 0x00000001, 0x10, 0x10, 8},
        {0xe268, 16, 0x0000ffff, 0x00000000, 0x00, 0x15, 6 + 32},  // lsr.w
        {0xe2a0, 40, 0x80000000, 0xffffffff, 0x00, 0x19, 8 + 80},  // asr.l
        {0xe360, 17, 0x00000001, 0x00000000, 0x00, 0x06, 6 + 34},  // asl.w: V set
        {0xe230, 9, 0x000000a5, 0x000000a5, 0x10, 0x19, 6 + 18},   // roxr.b: C = X
        {0xe2b8, 63, 0x00000001, 0x00000002, 0x00, 0x00, 8 + 126}, // ror.l
    };
    for (const auto& c : cases) {
        d(1) = c.count;
        d(0) = c.value;
        m68k_set_ccr(c.ccr_in);
        EXPECT_EQ(step({c.op}), c.cycles) << std::hex << c.op << " by " << std::dec << c.count;
        EXPECT_EQ(d(0), c.result) << std::hex << c.op << " by " << std::dec << c.count;
        EXPECT_EQ(sr() & 0x1f, c.ccr_out) << std::hex << c.op << " by " << std::dec << c.count;
    }
    select(M68K_MODEL_68020);
    d(1) = 63;
    EXPECT_EQ(step({0xe2b8}), 8 + 63);
    EXPECT_EQ(step({0xeb48}), 4) << "lsl.w #5: no per-bit cost on the 68020";
}

TEST_F(M68kCore, CompareMemoryReadsSourceThenDestinationAndKeepsX) {
    poke8(0x2000, 0x10); // source
    poke8(0x2002, 0x10); // destination (A7 steps by 2 for a byte)
    cpu.regs[15] = 0x2000;
    m68k_set_ccr(0x10);
    EXPECT_EQ(step({0xbf0f}), 12); // cmpm.b (a7)+,(a7)+
    EXPECT_EQ(cpu.regs[15], 0x2004u);
    EXPECT_EQ(sr() & 0x1f, 0x14u) << "equal: Z set, X kept";

    poke16(0x3000, 0x0001); // source
    poke16(0x4000, 0x8000); // destination
    a(0) = 0x3000;
    a(1) = 0x4000;
    m68k_set_ccr(0);
    EXPECT_EQ(step({0xb348}), 12); // cmpm.w (a0)+,(a1)+
    EXPECT_EQ(a(0), 0x3002u);
    EXPECT_EQ(a(1), 0x4002u);
    EXPECT_EQ(sr() & 0x1f, 0x02u) << "0x8000 - 1 overflows: V only";
}

// ---------------------------------------------------------------- decimal

TEST_F(M68kCore, DecimalCorners) {
    struct {
        uint16_t op;
        uint32_t s, d, result;
        uint8_t ccr_in, ccr_out;
    } cases[] = {
        {0xc101, 0x00, 0x99, 0x00, 0x14, 0x15}, // abcd with X: 0x99 + 0 + 1, Z kept
        {0xc101, 0x45, 0x45, 0x90, 0x00, 0x0a}, // N and V set
        {0x8101, 0x01, 0x00, 0x99, 0x00, 0x19}, // sbcd 0 - 1
        {0x8101, 0x10, 0x99, 0x89, 0x00, 0x0a}, // sbcd: V set
        {0x4800, 0x00, 0x00, 0x00, 0x04, 0x0c}, // nbcd 0: nothing stored, N set, Z kept
        {0x4800, 0x00, 0x20, 0x80, 0x00, 0x1b}, // nbcd 0x20: V from the correction
    };
    for (const auto& c : cases) {
        d(1) = c.s;
        d(0) = 0xabcdef00 | c.d;
        m68k_set_ccr(c.ccr_in);
        step({c.op});
        EXPECT_EQ(d(0), 0xabcdef00 | c.result) << std::hex << c.op;
        EXPECT_EQ(sr() & 0x1f, c.ccr_out) << std::hex << c.op;
    }
    select(M68K_MODEL_68020);
    d(0) = 0x12;
    step({0x8380, 0x3030}); // unpk d0,d1,#0x3030
    EXPECT_EQ(d(1) & 0xffff, 0x3132u);
    a(0) = 0x2002;
    a(1) = 0x3001;
    poke8(0x2000, 0x31);
    poke8(0x2001, 0x32);
    step({0x8348, 0xcfd0}); // pack -(a0),-(a1),#-0x3030
    EXPECT_EQ(peek8(0x3000), 0x12u);
}

} // namespace
