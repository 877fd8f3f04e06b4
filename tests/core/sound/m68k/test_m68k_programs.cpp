// Self-checking 68000 programs assembled at test time with binutils for m68k (the tests
// skip when the assembler is missing): interrupts and autovectors, STOP and wake-up, the
// branch-to-self rule, the run budget and reset cycles, exception vectors.
#include "assembler.h"
#include "core/sound/m68k/m68k.h"
#include "core/sound/m68k/m68k_state.h"
#include "flat_memory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace m68k_test;

namespace {

// Vector table: SP 0x8000, PC `start`, and every other vector to `unexpected`, which stops
// the program with 0xdead in D0; then the given vector overrides.
std::string vectors(const std::map<int, std::string>& handlers) {
    // The first line fills vectors 0 and 1. The loop then writes 2 through 63 in order, so each
    // handlers key is the vector number it overrides.
    std::string s = "    .text\n    .org 0\n    dc.l 0x8000, start\n";
    for (int v = 2; v < 64; ++v) {
        auto it = handlers.find(v);
        s += "    dc.l " + (it == handlers.end() ? std::string("unexpected") : it->second) + "\n";
    }
    // .org 0x400 places the routine past the 256-byte table of 64 longs.
    s += "    .org 0x400\nunexpected: move.l #0xdead,%d0\n    stop #0x2700\n";
    return s;
}

class M68kPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_assembler()) GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        m68k_core_init();
        m68k_select_cpu_type(M68K_MODEL_68000);
    }
    void start(const std::string& source) {
        sym = load_program(source);
        ASSERT_FALSE(sym.empty());
        // cpu is global and outlives each test. Clearing the level, a pending NMI and the
        // registers before the reset keeps an earlier test's interrupt from being taken.
        m68k_set_irq_level(0);
        cpu.nmi_pending = 0;
        for (auto& r : cpu.regs) r = 0;
        m68k_reset_cpu();
    }
    uint32_t d(int n) const { return cpu.regs[n]; }
    std::map<std::string, uint32_t> sym;
};

TEST_F(M68kPrograms, AutovectoredInterruptsAreTakenOncePerAssertionAboveTheMask) {
    start(vectors({{26, "level2"}}) + R"(
start:  move.w #0x2000,%sr
wait1:  tst.l %d7
        beq.s wait1
        move.w #0x2300,%sr
wait2:  tst.b go
        beq.s wait2
        move.w #0x2000,%sr
after:  move.l %d7,%d5
done:   bra.s done
level2: move.w %sr,%d1
        move.w (%sp),%d3
        move.l 2(%sp),%d2
        addq.l #1,%d7
        rte
        .org 0x2000
go:     dc.b 0
)");
    // Nothing is asserted yet, so the program stays in wait1 and D7 stays 0.
    m68k_run_cycles(1000);
    EXPECT_EQ(d(7), 0u);
    m68k_set_irq_level(2);
    m68k_run_cycles(1000);
    EXPECT_EQ(d(7), 1u) << "level 2 above mask 0 is taken at the start of the run";
    EXPECT_EQ(d(1) & 0xff00, 0x2200u) << "the handler runs with the mask at the level";
    EXPECT_EQ(d(3) & 0xff00, 0x2000u) << "stacked SR is the interrupted program's";
    EXPECT_GE(d(2), sym["wait1"]);
    EXPECT_LT(d(2), sym["wait2"]) << "stacked PC is inside the interrupted loop";
    // After the first interrupt the program has raised the mask to 3.
    EXPECT_EQ(m68k_read_register(nullptr, M68K_REG_SR) & 0x700, 0x300u);
    m68k_run_cycles(1000);
    EXPECT_EQ(d(7), 1u) << "taking the interrupt cleared the input level";

    m68k_set_irq_level(2); // masked now (mask 3)
    m68k_run_cycles(1000);
    EXPECT_EQ(d(7), 1u);
    poke8(sym["go"], 1);
    m68k_run_cycles(1000);
    // D5 copies D7 at after. A value of 2 means the held level 2 was taken as soon as MOVE lowered
    // the mask, before after was reached.
    EXPECT_EQ(d(5), 2u) << "lowering the mask with MOVE to SR takes the pending level at once";
    EXPECT_NE(d(0), 0xdeadu);
}

TEST_F(M68kPrograms, NmiEdgesAndUninitialisedAutovector) {
    // Vector 27, the level-3 autovector, holds 0. The test expects the fallback to uninit through
    // vector 15.
    start(vectors({{31, "level7"}, {27, "0"}, {15, "uninit"}}) + R"(
start:  move.w #0x2700,%sr
wait:   tst.b go
        beq.s wait
        move.w #0x2000,%sr
idle:   bra.s idle
level7: addq.l #1,%d6
        rte
uninit: addq.l #1,%d5
        rte
        .org 0x2000
go:     dc.b 0
)");
    m68k_run_cycles(500);
    m68k_set_irq_level(3);
    m68k_run_cycles(500);
    EXPECT_EQ(d(5), 0u) << "level 3 is not above mask 7";
    m68k_set_irq_level(7);
    // The return value can exceed the budget of 1, because the interrupt and the handler's first
    // instruction run before the slice ends.
    int spent = m68k_run_cycles(1);
    EXPECT_EQ(d(6), 1u) << "a change to level 7 is taken although it equals the mask";
    EXPECT_EQ(spent, 44 + 8) << "interrupt 44 cycles, then the handler's ADDQ.L 8";
    m68k_run_cycles(500);
    m68k_run_cycles(500);
    EXPECT_EQ(d(6), 1u) << "taken once";
    m68k_set_irq_level(7); // the taken interrupt cleared the level: a new edge
    m68k_set_irq_level(7); // held: no further edge
    m68k_run_cycles(500);
    m68k_run_cycles(500);
    EXPECT_EQ(d(6), 2u);

    m68k_set_irq_level(0);
    poke8(sym["go"], 1);
    m68k_run_cycles(500);
    m68k_set_irq_level(3);
    m68k_run_cycles(500);
    EXPECT_EQ(d(5), 1u) << "a zero autovector falls back to vector 15";
    EXPECT_NE(d(0), 0xdeadu);
}

TEST_F(M68kPrograms, StopWaitsForAnInterruptAndConsumesWholeBudgets) {
    start(vectors({{28, "level4"}, {26, "level2"}}) + R"(
start:  stop #0x2000
after:  moveq #1,%d0
        move.w #0x2700,%sr
wait:   tst.b go
        beq.s wait
        stop #0x2000
after2: moveq #2,%d0
idle:   bra.s idle
level4: addq.l #1,%d7
        rte
level2: addq.l #1,%d6
        rte
        .org 0x2000
go:     dc.b 0
)");
    // 410 cycles carry the processor through the reset and into the first STOP.
    m68k_run_cycles(410);
    EXPECT_EQ(cpu.stop_state, 1u);
    uint32_t pc = cpu.pc;
    EXPECT_EQ(m68k_run_cycles(500), 500) << "a stopped processor spends the whole budget";
    EXPECT_EQ(cpu.pc, pc);
    EXPECT_EQ(d(0), 0u);
    m68k_set_irq_level(4);
    m68k_run_cycles(500);
    EXPECT_EQ(d(7), 1u);
    EXPECT_EQ(d(0), 1u) << "RTE returns to the instruction after STOP";
    EXPECT_EQ(cpu.stop_state, 0u);

    // A pending level below the new mask of STOP is taken at once, and the run still ends.
    m68k_set_irq_level(2);
    // Level 2 is held back by mask 7 until go is set. The second STOP then lowers the mask to 0.
    m68k_run_cycles(500);
    EXPECT_EQ(d(6), 0u);
    poke8(sym["go"], 1);
    m68k_run_cycles(500);
    EXPECT_EQ(cpu.pc, sym["level2"]) << "the run ended right after STOP took the interrupt";
    EXPECT_EQ(cpu.stop_state, 0u);
    m68k_run_cycles(500);
    EXPECT_EQ(d(6), 1u);
    EXPECT_EQ(d(0), 2u);
}

TEST_F(M68kPrograms, ResetCyclesAndBranchToSelfEndTheSlice) {
    start(vectors({}) + R"(
start:  bra.s start
)");
    // The reset's cycles are charged to the first run.
    EXPECT_EQ(m68k_run_cycles(40), 40) << "the reset's 40 cycles use the whole budget";
    EXPECT_EQ(cpu.pc, sym["start"]);
    // The budget of 410 is overrun by 10: the slice ends when the count reaches -10, and 410 + 10
    // = 420.
    EXPECT_EQ(m68k_run_cycles(410), 420) << "nothing owed any more; BRA to itself ends the "
                                            "slice at -10";

    m68k_reset_cpu();
    // The new reset owes 40 cycles out of 410, leaving 370. The BRA runs it to -10, and 370 + 10 =
    // 380 is reported.
    EXPECT_EQ(m68k_run_cycles(410), 380) << "370 left after the reset: BRA to itself ends "
                                            "the slice at -10, the reset cycles not counted";
    record_accesses(true);
    // 105 plus the 5-cycle overrun gives 110, consumed by a single BRA.
    EXPECT_EQ(m68k_run_cycles(105), 110);
    record_accesses(false);
    int fetches = 0;
    for (const auto& a : accesses()) fetches += !a.write && a.address == sym["start"];
    EXPECT_EQ(fetches, 1) << "one step consumes the rest of the slice";
}

TEST_F(M68kPrograms, JumpToSelfEndsTheSliceButAConditionalBranchDoesNot) {
    start(vectors({}) + R"(
start:  lea jself,%a0
        moveq #0,%d0
        tst.b go
        bne.s setz
jself:  jmp (%a0)
setz:   moveq #0,%d0
beq_self:
        beq.s beq_self
        .org 0x2000
go:     dc.b 0
)");
    m68k_run_cycles(100);
    // The JMP to itself ends the first run there.
    EXPECT_EQ(cpu.pc, sym["jself"]);
    record_accesses(true);
    m68k_run_cycles(105);
    int fetches = 0;
    for (const auto& a : accesses()) fetches += a.address == sym["jself"];
    EXPECT_EQ(fetches, 1);

    poke8(sym["go"], 1);
    cpu.pc = sym["start"];
    m68k_run_cycles(100);
    ASSERT_EQ(cpu.pc, sym["beq_self"]);
    clear_memory(); // also forgets the program: the loop word stays readable below
    // Rewrites the loop as BEQ to itself, since clearing erased the program.
    poke16(sym["beq_self"], 0x67fe);
    record_accesses(true);
    EXPECT_EQ(m68k_run_cycles(105), 110);
    record_accesses(false);
    fetches = 0;
    for (const auto& a : accesses()) fetches += a.address == sym["beq_self"];
    // A budget of 105 ends at 110, which is 11 fetches of 10 cycles each.
    EXPECT_EQ(fetches, 11) << "a taken BEQ to itself runs once per 10 cycles";
}

TEST_F(M68kPrograms, ExceptionVectorsFramesAndCosts) {
    // The shared log line stores the stacked PC, the long that follows the stacked 16-bit SR.
    const std::string log = "        move.l 2(%sp),(%a6)+\n";
    start(vectors({{4, "h4"},
                   {5, "h5"},
                   {6, "h6"},
                   {7, "h7"},
                   {8, "h8"},
                   {10, "h10"},
                   {11, "h11"},
                   {37, "h37"}}) +
          R"(
start:  lea logbuf,%a6
t_trap: trap #5
n_trap:
t_ill:  illegal
t_la:   dc.w 0xa123
t_lf:   dc.w 0xf123
        moveq #-1,%d0
t_chk:  chk #10,%d0
n_chk:  moveq #0,%d1
t_div:  divu %d1,%d0
n_div:  move #2,%ccr
t_trapv: trapv
n_trapv: move.w #0x0000,%sr
t_priv: stop #0x2000
        move.l #0x600d,%d0
done:   bra.s done
h37:    move.l #37,(%a6)+
)" + log + R"(        rte
h4:     move.l #4,(%a6)+
)" + log + R"(        addq.l #2,2(%sp)
        rte
h10:    move.l #10,(%a6)+
)" + log + R"(        addq.l #2,2(%sp)
        rte
h11:    move.l #11,(%a6)+
)" + log + R"(        addq.l #2,2(%sp)
        rte
h6:     move.l #6,(%a6)+
        move.w (%sp),%d2
)" + log + R"(        rte
h5:     move.l #5,(%a6)+
)" + log + R"(        rte
h7:     move.l #7,(%a6)+
)" + log + R"(        rte
h8:     move.l #8,(%a6)+
)" + log + R"(        addq.l #4,2(%sp)
        rte
        .org 0x3000
logbuf:
)");
    m68k_run_cycles(40); // the reset
    std::map<uint32_t, int> cost;
    // The loop steps one instruction at a time, at most 200, and records each cost under the PC
    // where that step began.
    for (int i = 0; i < 200 && cpu.pc != sym["done"]; ++i) {
        uint32_t at = cpu.pc;
        cost[at] = m68k_run_cycles(1);
    }
    ASSERT_EQ(d(0), 0x600du) << "the program ran to its end";
    // TRAP, CHK, DIVU and TRAPV stack the next instruction. ILLEGAL, line A, line F and privilege
    // violation stack the faulting one, which is why handlers 4, 10 and 11 add 2 and h8 adds 4 to
    // skip the STOP and its operand.
    const std::pair<uint32_t, std::string> expected[] = {{37, "n_trap"}, {4, "t_ill"}, {10, "t_la"},
                                                         {11, "t_lf"},   {6, "n_chk"}, {5, "n_div"},
                                                         {7, "n_trapv"}, {8, "t_priv"}};
    uint32_t a = sym["logbuf"];
    for (const auto& [vector, label] : expected) {
        EXPECT_EQ(peek32(a), vector);
        EXPECT_EQ(peek32(a + 4), sym[label]) << "stacked PC of vector " << vector;
        a += 8;
    }
    // D2 holds the SR that h6 read from its frame, and bit 3 is N.
    EXPECT_EQ(d(2) & 0x8, 0x8u) << "CHK with a negative register traps with N set";
    EXPECT_EQ(cost[sym["t_trap"]], 34);
    EXPECT_EQ(cost[sym["t_ill"]], 34);
    EXPECT_EQ(cost[sym["t_la"]], 34);
    EXPECT_EQ(cost[sym["t_lf"]], 34);
    EXPECT_EQ(cost[sym["t_chk"]], 40);
    EXPECT_EQ(cost[sym["t_div"]], 38);
    EXPECT_EQ(cost[sym["t_trapv"]], 34);
    EXPECT_EQ(cost[sym["t_priv"]], 34);
    // The program dropped to user state before STOP, which is why STOP raised the privilege
    // exception.
    EXPECT_EQ(m68k_read_register(nullptr, M68K_REG_SR) & 0x2000, 0u) << "back in user state";
}

} // namespace
