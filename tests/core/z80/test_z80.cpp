// Z80 core: reset state, interrupts, HALT, prefixes and timing corners that the
// per-instruction vectors do not reach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/z80/z80.h"

namespace {

// Gives the core a flat 64 KB memory whose callbacks log each access as 'r' or 'w' with its
// address, so tests can check bus order. Port input always reads 0xff and output is dropped.
struct z80_fixture : ::testing::Test {
    z80_core cpu;
    uint8_t mem[65536];
    std::vector<std::pair<char, uint16_t>> log; // 'r'/'w' and address, in order

    // The core hands back cpu.user, which SetUp points at the fixture, so the static callback can
    // reach mem and log.
    static uint8_t read(void* u, uint16_t a) {
        auto* f = static_cast<z80_fixture*>(u);
        f->log.push_back({'r', a});
        return f->mem[a];
    }
    static void write(void* u, uint16_t a, uint8_t v) {
        auto* f = static_cast<z80_fixture*>(u);
        f->log.push_back({'w', a});
        f->mem[a] = v;
    }
    static uint8_t in(z80_core*, uint8_t) { return 0xff; }
    static void out(z80_core*, uint8_t, uint8_t) {}

    void SetUp() override {
        // Zeroed memory decodes as NOPs, so steps past a loaded program advance PC by one at 4
        // cycles.
        std::memset(mem, 0, sizeof mem);
        z80_core_init(&cpu);
        cpu.read = read;
        cpu.write = write;
        cpu.port_in = in;
        cpu.port_out = out;
        cpu.user = this;
    }
    void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) mem[at++] = b;
    }
    // Returns the cycles one z80_core_step added, including any interrupt or NMI accepted in that
    // same step.
    uint64_t step() {
        uint64_t before = cpu.cycles;
        z80_core_step(&cpu);
        return cpu.cycles - before;
    }
};

TEST_F(z80_fixture, PowerOnStatePushesAllOnesForAF) {
    EXPECT_EQ(cpu.PC, 0);
    EXPECT_EQ(cpu.SP, 0xffff);
    EXPECT_EQ(z80_core_get_f(&cpu), 0xff);
    load(0, {0xf5}); // PUSH AF
    // F reads 0xff after init. PUSH AF takes 11 cycles and stores both bytes as 0xff, so A is all
    // ones too.
    EXPECT_EQ(step(), 11u);
    EXPECT_EQ(cpu.SP, 0xfffd);
    EXPECT_EQ(mem[0xfffd], 0xff);
    EXPECT_EQ(mem[0xfffe], 0xff);
}

TEST_F(z80_fixture, InterruptIsTakenOnlyAfterTheInstructionFollowingEI) {
    cpu.im = 1;
    cpu.SP = 0x8000;
    load(0, {0xfb, 0x00, 0x00}); // EI; NOP; NOP
    // The request is raised before EI runs; the step executing EI sets IFF1 but must not accept
    // it.
    z80_core_irq(&cpu, 0xff);
    step(); // EI
    EXPECT_EQ(cpu.PC, 1);
    EXPECT_TRUE(cpu.IFF1);
    // This step runs the NOP (4) and then the mode 1 acknowledge (13). It lands at 0x38 with WZ
    // equal to it and both IFF flags cleared, pushing return address 2.
    EXPECT_EQ(step(), 4u + 13u); // NOP, then the interrupt
    EXPECT_EQ(cpu.PC, 0x38);
    EXPECT_EQ(cpu.WZ, 0x38);
    EXPECT_FALSE(cpu.IFF1);
    EXPECT_FALSE(cpu.IFF2);
    EXPECT_EQ(mem[0x7ffe], 0x02); // return address 2, low byte at SP
    EXPECT_EQ(mem[0x7fff], 0x00);
}

TEST_F(z80_fixture, RequestWaitsWhileInterruptsAreDisabled) {
    cpu.im = 1;
    // IFF1 is clear after init, so the request stays pending while zeroed memory runs two NOPs.
    z80_core_irq(&cpu, 0);
    step();
    step();
    EXPECT_EQ(cpu.PC, 2);
    EXPECT_TRUE(cpu.irq_pending);
}

TEST_F(z80_fixture, HaltRunsNopsUntilAnInterrupt) {
    load(0x100, {0x76});
    cpu.PC = 0x100;
    cpu.SP = 0x8000;
    step();
    EXPECT_TRUE(cpu.halted);
    EXPECT_EQ(cpu.PC, 0x101);
    uint8_t r = cpu.R;
    // A halted core stays on the byte after HALT, costs 4 cycles a step and still increments R
    // once per step.
    for (int i = 0; i < 10; i++) EXPECT_EQ(step(), 4u);
    EXPECT_EQ(cpu.PC, 0x101);
    EXPECT_EQ(cpu.R, static_cast<uint8_t>(r + 10));
    // An NMI ends the halt; the return address is the instruction after HALT.
    cpu.IFF1 = cpu.IFF2 = 1;
    z80_core_nmi(&cpu);
    // The step includes one more halted NOP (4) before the 11-cycle NMI entry. IFF1 is cleared
    // while IFF2 keeps the value set above, which RETN then copies back.
    EXPECT_EQ(step(), 4u + 11u);
    EXPECT_FALSE(cpu.halted);
    EXPECT_EQ(cpu.PC, 0x66);
    EXPECT_FALSE(cpu.IFF1);
    EXPECT_TRUE(cpu.IFF2);
    EXPECT_EQ(mem[0x7ffe] | mem[0x7fff] << 8, 0x101);
    // RETN brings IFF1 back from IFF2.
    load(0x66, {0xed, 0x45});
    step();
    EXPECT_EQ(cpu.PC, 0x101);
    EXPECT_TRUE(cpu.IFF1);
}

TEST_F(z80_fixture, RIncrementKeepsBit7) {
    // Only the low seven bits count: 0x7f wraps to 0 while bit 7 stays set, giving 0x80.
    cpu.R = 0xff;
    step();
    EXPECT_EQ(cpu.R, 0x80);
}

TEST_F(z80_fixture, IndexPrefixBeforeAPlainOpcodeCostsBothAndCountsTwoFetches) {
    load(0, {0xdd, 0x00, 0xfd, 0xeb}); // DD NOP; FD EX DE,HL (not affected by the prefix)
    cpu.D = 0x12;
    cpu.H = 0x34;
    // DD before a NOP costs the prefix's 4 cycles plus the NOP's 4 and counts two fetches in R. FD
    // before EX DE,HL still swaps DE with HL, not IY.
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(cpu.R, 2);
    EXPECT_EQ(cpu.PC, 2);
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(cpu.R, 4);
    EXPECT_EQ(cpu.D, 0x34);
    EXPECT_EQ(cpu.H, 0x12);
}

TEST_F(z80_fixture, UnknownEDOpcodeIsReportedAndSkipped) {
    load(0, {0xed, 0x77, 0xed, 0x4e});
    ::testing::internal::CaptureStderr();
    // Each unknown ED pair takes 8 cycles, advances PC and R by 2, prints its second byte in
    // upper-case hex and leaves the interrupt mode at 0.
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(step(), 8u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "unknown ED opcode: 77\nunknown ED opcode: 4E\n");
    EXPECT_EQ(cpu.PC, 4);
    EXPECT_EQ(cpu.R, 4);
    EXPECT_EQ(cpu.im, 0);
}

TEST_F(z80_fixture, Mode2VectorIsReadHighByteFirst) {
    cpu.im = 2;
    cpu.I = 0x12;
    cpu.IFF1 = 1;
    cpu.SP = 0x8000;
    mem[0x1234] = 0x78;
    mem[0x1235] = 0x56;
    z80_core_irq(&cpu, 0x34);
    // Clearing the log makes it start with this step's opcode fetch.
    log.clear();
    // Mode 2 reads the vector at I * 256 plus the data byte, so 0x12 and 0x34 give 0x1234, which
    // holds 0x5678.
    EXPECT_EQ(step(), 4u + 19u);
    EXPECT_EQ(cpu.PC, 0x5678);
    EXPECT_EQ(cpu.WZ, 0x5678);
    // NOP fetch, vector high then low byte, then the push: low byte at SP, high at SP + 1.
    std::vector<std::pair<char, uint16_t>> want = {
        {'r', 0x0000}, {'r', 0x1235}, {'r', 0x1234}, {'w', 0x7ffe}, {'w', 0x7fff}};
    EXPECT_EQ(log, want);
}

TEST_F(z80_fixture, Mode0ExecutesTheDataByte) {
    cpu.im = 0;
    cpu.IFF1 = 1;
    cpu.SP = 0x8000;
    z80_core_irq(&cpu, 0xd7); // RST 10h
    // The cycle sum includes the 4-cycle NOP at 0, so the pushed return address is 1.
    EXPECT_EQ(step(), 4u + 11u + 11u);
    EXPECT_EQ(cpu.PC, 0x10);
    EXPECT_EQ(mem[0x7ffe], 0x01);
}

TEST_F(z80_fixture, ImpossibleInterruptModeIsReportedAndDropped) {
    cpu.im = 3;
    cpu.IFF1 = cpu.IFF2 = 1;
    z80_core_irq(&cpu, 0);
    ::testing::internal::CaptureStderr();
    // The step still runs the NOP at 0. It then reports mode 3, drops the request and clears both
    // IFF flags without jumping.
    step();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "unsupported interrupt mode 3\n");
    EXPECT_EQ(cpu.PC, 1);
    EXPECT_FALSE(cpu.irq_pending);
    EXPECT_FALSE(cpu.IFF1);
    EXPECT_FALSE(cpu.IFF2);
}

TEST_F(z80_fixture, SllOnMemorySetsBitZero) {
    load(0, {0xcb, 0x36});
    cpu.H = 0x40;
    // H = 0x40 with L = 0 from init points HL at 0x4000. SLL shifts 0x81 to 0x02, sets bit 0 to
    // give 0x03 and moves the old bit 7 into carry, in 15 cycles.
    mem[0x4000] = 0x81;
    EXPECT_EQ(step(), 15u);
    EXPECT_EQ(mem[0x4000], 0x03);
    EXPECT_TRUE(cpu.flags.C);
}

TEST_F(z80_fixture, RepeatedBlockTransferCosts21PerRoundAnd16ForTheLast) {
    load(0, {0xed, 0xb0}); // LDIR
    cpu.H = 0x10;
    cpu.D = 0x20;
    cpu.C = 3;
    load(0x1000, {1, 2, 3});
    // B is 0 from init, so BC = 3. Each step does one transfer. The two that leave BC nonzero cost
    // 21 and repeat; the last costs 16, falls through to PC 2 and clears PV.
    EXPECT_EQ(step(), 21u);
    EXPECT_EQ(step(), 21u);
    EXPECT_EQ(step(), 16u);
    EXPECT_EQ(cpu.PC, 2);
    EXPECT_EQ(mem[0x2002], 3);
    EXPECT_FALSE(cpu.flags.PV);
}

TEST_F(z80_fixture, TraceLineGoesToStandardError) {
    load(0, {0x3e, 0x12, 0x00, 0xc3});
    cpu.cycles = 42;
    ::testing::internal::CaptureStderr();
    // Registers print in hex with AF and SP at their init value FFFF, the four bytes at PC follow
    // in parentheses, and cycles prints in decimal.
    z80_core_trace(&cpu);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "PC: 0000, AF: FFFF, BC: 0000, DE: 0000, HL: 0000, SP: FFFF, IX: 0000, IY: 0000, I: "
              "00, R: 00"
              "\t(3E 12 00 C3), cyc: 42\n");
}

} // namespace
