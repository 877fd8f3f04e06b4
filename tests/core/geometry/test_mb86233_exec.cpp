// MB86233 execution: address units, transfer forms, branches and conditions, the return stack,
// loop and repeat counters, stalled input-FIFO reads, and the log lines of unhandled forms.
#include "mb86233_fixture.h"

#include <string>
#include <vector>

using namespace dsp_asm;
using dsp_test::test_bus;

namespace {

// One addressing case: the unit's base, index and increment, the value written to register 0x0a,
// and the address and index the field must give.
struct address_case {
    const char* what;
    uint32_t field;
    uint16_t base, index, incr;
    uint32_t vsm; // register 0x0a value
    uint16_t want_address, want_index;
};

// based adds base + index + offset (0x1000 + 0x20 + 3 = 0x1023), and based_inc then steps the
// index by incr (0x20 + 5 = 0x25). An increment of 0xffff from index 0 wraps to 0xffff. The
// indexed forms step by their own signed step. The masked forms address through the mask (0x23 and
// 0x2b both give 3) while the index steps unmasked (0x2b - 16 = 0x1b). 0xffff + 1 + 0x7f wraps to
// 0x7f.
const address_case address_cases[] = {
    {"direct", direct(0x45), 0x1000, 0x20, 5, 0, 0x45, 0x20},
    {"based", based(3), 0x1000, 0x20, 5, 0, 0x1023, 0x20},
    {"based then increment", based_inc(3), 0x1000, 0x20, 5, 0, 0x1023, 0x25},
    {"negative increment", based_inc(0), 0x1000, 0, 0xffff, 0, 0x1000, 0xffff},
    {"index + base, step 2", indexed(INDEX_BASE, 2), 0x1000, 0x20, 5, 0, 0x1020, 0x22},
    {"index, step -1", indexed(INDEX, -1), 0x1000, 0x20, 5, 0, 0x20, 0x1f},
    {"masked + base", indexed(MASKED_BASE, 1), 0x1000, 0x23, 5, 1, 0x1003, 0x24},
    {"masked, step -16", indexed(MASKED, -16), 0x1000, 0x2b, 5, 0, 0x3, 0x1b},
    {"16-bit wrap", based(0x7f), 0xffff, 1, 5, 0, 0x7f, 1},
};

} // namespace

TEST(Mb86233Exec, AddressUnitsComputeAndAdvanceTheirIndex) {
    for (const address_case& c : address_cases) {
        // Both units run every case, since each has its own base, index and increment.
        for (int unit = 0; unit < 2; ++unit) {
            SCOPED_TRACE(::testing::Message() << c.what << ", unit " << unit);
            test_bus t;
            mb86233_core& core = t.core;
            (unit ? core.base1 : core.base0) = c.base;
            (unit ? core.index1 : core.index0) = c.index;
            (unit ? core.incr1 : core.incr0) = c.incr;
            // VSM is written before the instruction runs so the masked cases see the mask.
            core.write_reg(VSM, c.vsm);
            constexpr uint32_t marker = 0xd5d5d5d5;
            if (unit == 0) {
                // Unit 0 chooses the source: every data word holds its own address.
                for (uint32_t a = 0; a < 0x10000; ++a) t.data[a] = 0xd0000000 | a;
                // High data lies 0x200 above data, so the copied word lands at data[0x200] and its
                // low bits name the address unit 0 read.
                t.load({mov(NOP, DATA_TO_HIGH, c.field, direct(0))}, 0x4000);
                t.run(1);
                EXPECT_EQ(t.data[0x200], 0xd0000000u | c.want_address);
                EXPECT_EQ(core.index0, c.want_index);
            } else {
                // Unit 1 chooses the destination port.
                t.data[0] = marker;
                // data[0] holds the marker, so the port that receives it is the address unit 1
                // produced.
                t.load({mov(NOP, DATA_TO_IO, direct(0), c.field)}, 0x4000);
                t.run(1);
                EXPECT_EQ(t.io[c.want_address], marker);
                EXPECT_EQ(core.index1, c.want_index);
            }
        }
    }
}

TEST(Mb86233Exec, TransferFormsReadAndWriteTheirPlaces) {
    enum where { DATA, IO, OP_B };
    struct transfer_case {
        const char* what;
        uint32_t word;
        where to;
        uint16_t at;
        uint32_t want;
    };
    // base0 = 0x10, base1 = 0x20: based(5) is 0x15 in unit 0 and 0x25 in unit 1.
    constexpr uint32_t D0 = 0xd015, D1 = 0xd025, H0 = 0x4015, H1 = 0x4025, I0 = 0x1015, I1 = 0x1025,
                       R0 = 0x7015, OPA = 0xaaaa;
    // Memory forms read through unit 0 (0x15) and write through unit 1 (0x27). High data is 0x200
    // higher (0x215, 0x227). Register forms take their one address through unit 1 (0x25), except
    // ROM_TO_REG, which still reads rom[0x15].
    const transfer_case cases[] = {
        {"data to port", mov(NOP, DATA_TO_IO, based(5), based(7)), IO, 0x27, D0},
        {"data to port, o = 1", mov(NOP, 1, based(5), based(7)), IO, 0x27, D0},
        {"port to data", mov(NOP, IO_TO_DATA, based(5), based(7)), DATA, 0x27, I0},
        {"data to high data", mov(NOP, DATA_TO_HIGH, based(5), based(7)), DATA, 0x227, D0},
        {"high data to data", mov(NOP, HIGH_TO_DATA, based(5), based(7)), DATA, 0x27, H0},
        {"rom to data", mov(NOP, ROM_TO_DATA, based(5), based(7)), DATA, 0x27, R0},
        {"register to data", movr(NOP, REG_TO_DATA, A, based(7)), DATA, 0x27, OPA},
        {"register to port", movr(NOP, REG_TO_IO, A, based(7)), IO, 0x27, OPA},
        {"high data to register", movr(NOP, HIGH_TO_REG, B, based(5)), OP_B, 0, H1},
        {"data to register", movr(NOP, DATA_TO_REG, B, based(5)), OP_B, 0, D1},
        {"port to register", movr(NOP, IO_TO_REG, B, based(5)), OP_B, 0, I1},
        {"rom to register", movr(NOP, ROM_TO_REG, B, based(5)), OP_B, 0, R0},
        {"register to register", movr(NOP, REG_TO_REG, B, A), OP_B, 0, OPA},
    };
    for (const transfer_case& c : cases) {
        SCOPED_TRACE(c.what);
        test_bus t;
        t.core.base0 = 0x10;
        t.core.base1 = 0x20;
        t.core.op_a = OPA;
        t.data[0x15] = D0;
        t.data[0x25] = D1;
        t.data[0x215] = H0;
        t.data[0x225] = H1;
        t.io[0x15] = I0;
        t.io[0x25] = I1;
        t.rom[0x15] = R0;
        // The instruction sits at 0x1000, away from rom[0x15], which the ROM forms read.
        t.load({c.word}, 0x1000);
        t.run(1);
        const uint32_t got = c.to == DATA ? t.data[c.at] : c.to == IO ? t.io[c.at] : t.core.op_b;
        EXPECT_EQ(got, c.want);
    }
}

TEST(Mb86233Exec, DualLoadFormsFillBothOperands) {
    struct lab_case {
        uint32_t o;
        uint32_t want_a, want_b;
    };
    // o = 1 behaves as LAB_DATA_IO, while 2 and 5 move nothing and leave both indexes as they
    // were.
    const lab_case cases[] = {
        {LAB_DATA_IO, 0xd001, 0x1002},
        {1, 0xd001, 0x1002},
        {LAB_DATA_HIGH, 0xd001, 0x4002},
        {LAB_HIGH_DATA, 0x4001, 0xd002},
        {2, 0, 0}, // unhandled: no transfer
        {5, 0, 0},
    };
    for (const lab_case& c : cases) {
        SCOPED_TRACE(c.o);
        test_bus t;
        t.data[1] = 0xd001;
        t.data[2] = 0xd002;
        t.data[0x201] = 0x4001;
        t.data[0x202] = 0x4002;
        t.io[2] = 0x1002;
        t.core.index0 = t.core.index1 = 0x30;
        t.load({lab(NOP, c.o, 0x100 | 1, 0x100 | 2)}); // based, then index += incr
        // A base of -0x30 cancels the index 0x30, so offsets 1 and 2 reach data words 1 and 2 and
        // high data words 0x201 and 0x202.
        t.core.base0 = t.core.base1 = static_cast<uint16_t>(-0x30);
        t.core.incr0 = 1;
        t.core.incr1 = 2;
        t.run(1);
        EXPECT_EQ(t.core.op_a, c.want_a);
        EXPECT_EQ(t.core.op_b, c.want_b);
        const bool loads = c.want_a != 0;
        // The indexes step by incr0 = 1 and incr1 = 2 only when the dual load happens.
        EXPECT_EQ(t.core.index0, loads ? 0x31 : 0x30);
        EXPECT_EQ(t.core.index1, loads ? 0x32 : 0x30);
    }
}

TEST(Mb86233Exec, BranchConditions) {
    struct branch_case {
        const char* what;
        uint32_t status;
        uint8_t input; // value of every external input
        uint32_t c;
        bool taken_on_true;
    };
    // The zero flag is bit 1 (0x2), negative is bit 3 (0x8), and the counters' expired bits are 30
    // and 31. Conditions 11 and 12 test inputs 1 and 2. Condition 5 counts as false, so its
    // inverted form takes the branch.
    const branch_case cases[] = {
        {"zero set", 0x2, 0, ZERO, true},
        {"zero clear", 0x0, 0, ZERO, false},
        {"not negative", 0x0, 0, NOT_NEGATIVE, true},
        {"negative", 0x8, 0, NOT_NEGATIVE, false},
        {"zero or negative: zero", 0x2, 0, ZERO_OR_NEGATIVE, true},
        {"zero or negative: negative", 0x8, 0, ZERO_OR_NEGATIVE, true},
        {"zero or negative: neither", 0x0, 0, ZERO_OR_NEGATIVE, false},
        {"input 0 high", 0, 1, INPUT0, true},
        {"input 0 low", 0, 0, INPUT0, false},
        {"input 1 high", 0, 1, 11, true},
        {"input 2 high", 0, 1, 12, true},
        {"input 3 high", 0, 1, INPUT3, true},
        {"input 3 low", 0, 0, INPUT3, false},
        {"counter 0 running", 0, 0, COUNT0, true},
        {"counter 0 expired", 1u << 30, 0, COUNT0, false},
        {"counter 1 running", 0, 0, COUNT1, true},
        {"counter 1 expired", 1u << 31, 0, COUNT1, false},
        {"always", 0, 0, ALWAYS, true},
        {"unimplemented condition", 0x2, 1, 5, false},
    };
    for (const branch_case& c : cases) {
        for (bool on_false : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (on_false ? ", on false" : ""));
            test_bus t;
            t.core.status = c.status;
            for (uint8_t& in : t.core.inputs) in = c.input;
            t.load({branch(c.c, JUMP, 0x40, on_false)});
            t.run(1);
            // on_false inverts the condition, so a branch is taken when exactly one of the two
            // holds.
            const bool taken = c.taken_on_true != on_false;
            EXPECT_EQ(t.core.pc, taken ? 0x40 : 1);
        }
    }
}

TEST(Mb86233Exec, BranchTargetsFromRegistersAndMemory) {
    struct target_case {
        const char* what;
        uint32_t word;
        uint16_t want_pc;
        uint16_t want_stack0;
        uint16_t want_index0;
    };
    // data[0x31] = 0x0123, register base1 = 0x0456, index0 = 0x30, base0 = 0.
    const target_case cases[] = {
        {"jump to a register", branch(ALWAYS, JUMP_VIA, 0x4000 | BASE1), 0x456, 0, 0x30},
        {"jump to a data word", branch(ALWAYS, JUMP_VIA, indexed(INDEX, 1) + 0), 0x30 + 0, 0, 0x31},
        {"jump via based data", branch(ALWAYS, JUMP_VIA, based_inc(1)), 0x123, 0, 0x30},
        {"call a register", branch(ALWAYS, CALL_VIA, 0x4000 | BASE1), 0x456, 0x11, 0x30},
        {"call a data word", branch(ALWAYS, CALL_VIA, based(1)), 0x123, 0x11, 0x30},
        {"load a register from data", branch(ALWAYS, LOAD_REG, BASE1 << 9 | based(1)), 0x11, 0,
         0x30},
        {"not taken: no read, no index update", branch(ALWAYS, JUMP_VIA, indexed(INDEX, 1), true),
         0x11, 0, 0x30},
        {"unimplemented subtype", branch(ALWAYS, 4, 0x40), 0x11, 0, 0x30},
    };
    // The word sits at 0x10, so the fall-through pc and the pushed return address are both 0x11.
    for (const target_case& c : cases) {
        SCOPED_TRACE(c.what);
        test_bus t;
        t.data[0x31] = 0x0123;
        // data[0x30] = 0x30 lets a jump through the indexed word land at 0x30, while the based
        // word at 0x31 gives 0x123.
        t.data[0x30] = 0x0030;
        t.core.base1 = 0x456;
        t.core.index0 = 0x30;
        // A zero incr0 keeps based_inc from moving index0, so only the indexed form steps it (0x30
        // to 0x31).
        t.core.incr0 = 0;
        t.load({c.word}, 0x10);
        t.run(1);
        EXPECT_EQ(t.core.pc, c.want_pc);
        EXPECT_EQ(t.core.pc_stack[0], c.want_stack0);
        EXPECT_EQ(t.core.index0, c.want_index0);
        const bool loads_base1 = std::string(c.what) == "load a register from data";
        EXPECT_EQ(t.core.base1, loads_base1 ? 0x123 : 0x456);
    }
}

TEST(Mb86233Exec, CallsKeepFourReturnAddressesAndTheLastOneRepeats) {
    test_bus t;
    // Each call at a goes to a + 0x10, so five calls nest down to 0x50, each pushing a + 1.
    for (uint16_t a : {0x00, 0x10, 0x20, 0x30, 0x40}) t.rom[a] = call(a + 0x10);
    for (uint16_t a : {0x11, 0x21, 0x31, 0x41, 0x50}) t.rom[a] = ret();
    t.run(5);
    EXPECT_EQ(t.core.pc, 0x50);
    const uint16_t after_five[4] = {0x41, 0x31, 0x21, 0x11}; // the return to 0x01 is lost
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.core.pc_stack[i], after_five[i]) << i;
    // Each ret pops the newest entry; once the four kept entries run out, the bottom entry 0x11 is
    // returned to again.
    for (uint16_t want : {0x41, 0x31, 0x21, 0x11, 0x11}) {
        t.run(1);
        EXPECT_EQ(t.core.pc, want);
    }
}

TEST(Mb86233Exec, LoopCountersRunTheBodyTheirCountOfTimes) {
    struct loop_case {
        uint32_t counter_reg, c, e;
        uint32_t count;
        uint32_t want_runs;
    };
    // A count of 0 runs the body 256 times and 255 runs it 255 times, so the counters hold eight
    // bits.
    const loop_case cases[] = {
        {COUNTER0, COUNT0, JUMP, 3, 3},     {COUNTER1, COUNT1, JUMP, 3, 3},
        {COUNTER0, COUNT0, JUMP, 1, 1},     {COUNTER0, COUNT0, JUMP, 0, 256},
        {COUNTER0, COUNT0, JUMP_VIA, 4, 4}, {COUNTER1, COUNT1, JUMP, 255, 255},
    };
    for (const loop_case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "count " << c.count << " cond " << c.c << " e " << c.e);
        test_bus t;
        t.core.op_a = 1;
        t.core.base1 = 1; // register 0x01 holds the loop start for the JUMP_VIA form
        // JUMP_VIA reaches the loop start through base1 = 1, while JUMP encodes it directly.
        const uint32_t target = c.e == JUMP ? 1 : 0x4000 | BASE1;
        // Each pass through the body adds op_a = 1 to acc, so acc counts the passes.
        t.load({ldr(c.counter_reg, c.count), alu_op(IADD), branch(c.c, c.e, target)});
        t.run_to_end();
        EXPECT_EQ(t.core.acc, c.want_runs);
    }
}

TEST(Mb86233Exec, CountersAfterResetAreExpiredAndCallsDoNotCount) {
    test_bus t;
    t.load({branch(COUNT0, JUMP, 0x40), branch(COUNT1, JUMP, 0x40), ldr(COUNTER0, 3),
            branch(COUNT0, CALL, 4), branch(COUNT1, JUMP, 0x40, true)});
    t.run(4);
    // Reset leaves both counters at 1, which is expired, so neither counter branch is taken.
    // counter0 still reading 3 afterwards shows the taken call did not count it down.
    EXPECT_EQ(t.core.pc, 4); // neither counter branch was taken; the call was
    EXPECT_EQ(t.core.pc_stack[0], 4);
    EXPECT_EQ(t.core.counter0, 3);
    t.run(1); // a false-condition branch on the expired counter 1: taken, counter stays 1
    EXPECT_EQ(t.core.pc, 0x40);
    EXPECT_EQ(t.core.counter1, 1);
}

TEST(Mb86233Exec, RepeatRunsTheNextInstructionItsCountOfTimes) {
    struct repeat_case {
        uint32_t word;
        uint32_t want;
    };
    // rep(0) repeats 256 times, and rep_reg(SHIFT) takes its count from shift = 5.
    const repeat_case cases[] = {{rep(4), 4}, {rep(1), 1}, {rep(0), 256}, {rep_reg(SHIFT), 5}};
    for (const repeat_case& c : cases) {
        SCOPED_TRACE(c.want);
        test_bus t;
        t.core.op_a = 1;
        t.core.shift = 5;
        t.load({c.word, alu_op(IADD), alu_op(IADD)});
        const int steps = t.run_to_end();
        EXPECT_EQ(t.core.acc, c.want + 1); // the instruction after it runs once
        // steps counts the repeat itself, the repeated IADD want times, and the second IADD once.
        EXPECT_EQ(steps, static_cast<int>(c.want) + 2);
        // repeat returns to 1 once the count is used up.
        EXPECT_EQ(t.core.repeat, 1);
    }
}

TEST(Mb86233Exec, RepeatedBranchReturnsToItselfUntilTheCountEnds) {
    test_bus t;
    t.core.op_a = 1;
    t.load({rep(3), jmp(5)});
    t.rom[5] = alu_op(IADD);
    // The jump at 1 runs three times, counting down the repeat, before control reaches the add at
    // 5.
    t.run(5); // the repeat, the jump three times, then the add once
    EXPECT_EQ(t.core.pc, 6);
    EXPECT_EQ(t.core.acc, 1u);
}

namespace {

// Every field of the core but the owner's cycle budget and stop flag.
// prev_pc is left out: it names the instruction being retried.
std::vector<uint64_t> state_of(const mb86233_core& c) {
    // stall and held_reads are included, so a retried instruction must not leave any half-done
    // transfer visible.
    std::vector<uint64_t> s = {c.status,  c.op_a,     c.op_b,   c.acc,       c.prod,     c.alu_mask,
                               c.alu_set, c.alu_r1,   c.alu_r2, c.pc,        c.reg8,     c.base0,
                               c.base1,   c.index0,   c.index1, c.incr0,     c.incr1,    c.vsm_mask,
                               c.reg60,   c.mode,     c.repeat, c.reg52,     c.counter0, c.counter1,
                               c.shift,   c.vsm_bits, c.stall,  c.held_reads};
    for (uint16_t v : c.pc_stack) s.push_back(v);
    for (uint8_t v : c.inputs) s.push_back(v);
    return s;
}

struct stall_case {
    const char* what;
    uint32_t word;
};

// base0 = base1 = 0x100 makes based_inc(0) the input FIFO in both units.
const stall_case stall_cases[] = {
    {"dual load, FIFO then port", lab(FADD, LAB_DATA_IO, based_inc(0), based_inc(0))},
    {"dual load, FIFO then high data", lab(FSUB, LAB_DATA_HIGH, based_inc(0), indexed(INDEX, 1))},
    {"dual load, data then FIFO", lab(AND, LAB_HIGH_DATA, indexed(INDEX, 1), based_inc(0))},
    {"FIFO to port", mov(FADD, DATA_TO_IO, based_inc(0), indexed(INDEX, 1))},
    {"FIFO to high data", mov(NOT, DATA_TO_HIGH, based_inc(0), direct(3))},
    {"FIFO to register", movr(FMAC, DATA_TO_REG, ACC, based_inc(0))},
    {"jump through the FIFO", branch(ALWAYS, JUMP_VIA, based_inc(0))},
    {"loop branch through the FIFO", branch(COUNT0, JUMP_VIA, based_inc(0))},
    {"call through the FIFO", branch(ALWAYS, CALL_VIA, based_inc(0))},
    {"register load from the FIFO", branch(ALWAYS, LOAD_REG, ACC << 9 | based_inc(0))},
};

} // namespace

TEST(Mb86233Exec, EmptyFifoReadChangesNothingAndCompletesWhenAWordArrives) {
    for (const stall_case& c : stall_cases) {
        SCOPED_TRACE(c.what);
        test_bus t;
        mb86233_core& core = t.core;
        // With base 0x100 and index 0, based_inc(0) addresses the FIFO in either unit.
        core.base0 = core.base1 = 0x100;
        core.incr0 = core.incr1 = 1;
        core.index0 = core.index1 = 0;
        core.acc = f(1);
        core.op_a = f(2);
        core.op_b = f(3);
        core.prod = f(4);
        core.counter0 = 3;
        core.status = 0xf8000000 | 0x8a0;
        // Writing through register 0x0c sets counter0 and keeps its expired bit clear, so the
        // COUNT0 branch would be taken.
        core.write_reg(COUNTER0, 3);
        // The repeat sits at 0x20 and the stalling word at 0x21.
        t.load({rep(2), c.word}, 0x20);
        t.run(1); // the repeat count is set before the stalling instruction
        const auto before = state_of(core);
        const auto data_before = t.data;
        const auto io_before = t.io;
        const int io_reads_before = t.io_reads;

        // An empty FIFO spends the whole budget and stops the core, leaving the core, memory,
        // ports and port-read count exactly as before.
        t.run(1000);
        EXPECT_TRUE(core.stopped);
        EXPECT_LE(core.cycles, 0);
        EXPECT_EQ(state_of(core), before);
        EXPECT_EQ(t.data, data_before);
        EXPECT_EQ(t.io, io_before);
        EXPECT_EQ(t.io_reads, io_reads_before);
        t.run(1000); // still nothing to read
        EXPECT_EQ(state_of(core), before);

        t.fifo = {0x50, 0x60, 0x70};
        t.run(1);
        // Once a word arrives, the word at 0x21 completes and takes one word from the FIFO.
        EXPECT_EQ(core.prev_pc, 0x21);
        EXPECT_NE(state_of(core), before);
        EXPECT_EQ(t.fifo.size(), 2u);
        EXPECT_EQ(core.repeat, 1); // the repeat count ran down on the completed instruction
    }
}

// A word that the first read of an instruction takes is not lost when its second read stalls.
TEST(Mb86233Exec, SecondReadStallingKeepsTheFirstWord) {
    test_bus t;
    t.core.base0 = 0x100;
    // Unit 1 adds 0x200 for high data, and 0x200 + 0xff00 wraps to 0x100, so both reads hit the
    // FIFO.
    t.core.base1 = 0xff00; // 0x200 + 0xff00 wraps to 0x100
    t.load({lab(NOP, LAB_DATA_HIGH, based(0), based(0))});
    t.fifo = {0x11};
    t.run(100);
    // With one word queued the instruction waits at pc 0, and the queue still holds one word.
    EXPECT_EQ(t.core.pc, 0);
    ASSERT_EQ(t.fifo.size(), 1u);
    t.fifo.push_back(0x22);
    t.run(1);
    EXPECT_EQ(t.core.op_a, 0x11u);
    // Once a second word arrives, op_a gets the first and op_b the second.
    EXPECT_EQ(t.core.op_b, 0x22u);
    EXPECT_TRUE(t.fifo.empty());
}

TEST(Mb86233Exec, RunStopsWhenTheBudgetIsSpent) {
    test_bus t;
    t.load({jmp(0)});
    // jmp(0) never stalls, so the budget runs down to exactly 0 and stopped stays false.
    t.run(1000);
    EXPECT_EQ(t.core.cycles, 0);
    EXPECT_FALSE(t.core.stopped);
    t.run(0);
    EXPECT_EQ(t.core.prev_pc, 0);
}

TEST(Mb86233Log, UnhandledFormsAreLoggedWithTheirAddressAndSkipped) {
    struct log_case {
        uint32_t word;
        const char* text;
    };
    // The word is loaded at 7, which appears in each line as the instruction's address. ALU code
    // 21 prints as hex 15, and the lab line puts the address on its own line.
    const log_case cases[] = {
        {0x01u << 26, "unimplemented opcode type 01 (7)\n"},
        {0x0du << 26 | 3u << 17, "unimplemented opcode 0d/3 (7)\n"},
        {misc(0, 5, 0), "unimplemented opcode 0f/5 (7)\n"},
        {branch(7, JUMP, 0x40), "unimplemented condition 7 (7)\n"},
        {branch(ALWAYS, 7, 0x40), "unimplemented branch subtype 7 (7)\n"},
        {mov(NOP, 6, 0, 0), "unhandled ld/mov subop 6 (7)\n"},
        {movr(NOP, 7, 0, 0), "unhandled ld/mov subop 7/7 (7)\n"},
        {lab(NOP, 6, 0, 0), "unhandled lab subop 6\n7\n"},
        {alu_op(21), "unhandled alu pre 15\n"},
        {movr(NOP, REG_TO_REG, IGNORED, 0x05), "unimplemented read_reg(05) (7)\n"},
        {ldr(0x3e, 0x123), "unimplemented write_reg(3e, 00000123) (7)\n"},
    };
    for (const log_case& c : cases) {
        SCOPED_TRACE(c.text);
        test_bus t;
        t.load({c.word}, 7);
        // Setting MB86233_LOG, even to an empty value, sends these lines to stderr.
        setenv("MB86233_LOG", "", 1);
        ::testing::internal::CaptureStderr();
        t.run(1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.text);
        // The core skips an unhandled word: pc moves on to 8.
        EXPECT_EQ(t.core.pc, 8);
        // With the variable unset, the same word must run silently.
        unsetenv("MB86233_LOG");
        // Reloading puts pc back at 7 so the same word runs again.
        t.load({c.word}, 7);
        ::testing::internal::CaptureStderr();
        t.run(1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}
