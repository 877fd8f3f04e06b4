// System-register and privileged instructions: ldpr/stpr, ldtask (with sttask), updpsw,
// chlvl, the access checks, in/out with the device stall, and call.
#include "ops_fixture.h"

using namespace v60_test;
using v60ref::flags;

namespace {

// Opcode bytes of the instructions under test, passed to op1/op2 as the instruction's first byte;
// STTASK comes from the shared op namespace instead.
constexpr uint8_t LDTASK = 0x01, STPR = 0x02, LDPR = 0x12, UPDPSWW = 0x13, INB = 0x20, OUTB = 0x21,
                  INH = 0x22, OUTH = 0x23, INW = 0x24, OUTW = 0x25, CALL = 0x49, UPDPSWH = 0x4A,
                  CHLVL = 0x4B, CHKAR = 0x4D, CHKAW = 0x4E, CHKAE = 0x4F;
// PSW bit 28. Reset leaves it set, and while it is set, writing the ISP slot does not move the
// live stack pointer. LDTASK clears it.
constexpr uint32_t PSW_IS = 0x10000000;

using v60_system = ops_fixture;

TEST_F(v60_system, ldpr_loads_a_register_value_an_immediate_or_an_address) {
    assembler a(origin);
    a.op2(LDPR, imm(0x1000, 32), immq(5)); // SBR = 0x1000
    a.op2(LDPR, reg(3), immq(6));          // TR = R3
    a.op2(LDPR, direct(0x4000), immq(7));  // SYCW = 0x4000, memory not read
    a.op2(STPR, immq(6), reg(9));          // R9 = TR
    load(a);
    cpu.m_regs[3] = 0xcafe0001;
    bus.poke32(0x4000, 0xdeadbeef);
    steps(4);
    EXPECT_EQ(cpu.m_regs[V60_SBR], 0x1000u);
    EXPECT_EQ(cpu.m_regs[V60_TR], 0xcafe0001u);
    EXPECT_EQ(cpu.m_regs[V60_SYCW], 0x4000u);
    EXPECT_EQ(cpu.m_regs[9], 0xcafe0001u);
    // The empty data log shows two things: LDPR with a direct operand takes the operand's address
    // rather than the word poked at 0x4000, and no other operand touches memory.
    EXPECT_TRUE(bus.data_log().empty());
    EXPECT_EQ(cpu.pc(), origin + 8 + 3 + 8 + 3);
}

TEST_F(v60_system, ldpr_into_isp_leaves_the_live_stack_pointer) {
    assembler a(origin);
    a.op2(LDPR, imm(0x9000, 32), immq(0));
    load(a);
    ASSERT_TRUE(cpu.m_regs[V60_PSW] & PSW_IS);
    // ISP is privileged register 0. With IS set, the step must update only the stored ISP value,
    // so sp() keeps the fixture's stack_top.
    cpu.step();
    EXPECT_EQ(cpu.m_regs[V60_ISP], 0x9000u);
    EXPECT_EQ(cpu.sp(), stack_top);
}

TEST_F(v60_system, invalid_privileged_register_numbers_and_levels_stop) {
    // The threadsafe style re-runs the test binary up to the death point instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        uint8_t opcode;
        am first, second;
        const char* message;
    } cases[] = {
        {LDPR, imm(1, 32), imm(29, 32), "Invalid operand on LDPR PC=1000"},
        {STPR, imm(29, 32), reg(1), "Invalid operand on STPR PC=1000"},
        {CHLVL, immq(4), immq(0), "Illegal data field on opCHLVL, PC=1000"},
    };
    // Each case assembles one instruction at origin, so every expected message shows origin in hex
    // as 1000. Register number 29 is rejected by both LDPR and STPR, and CHLVL rejects level 4;
    // the messages are matched as regular expressions against stderr.
    for (const auto& c : cases) {
        assembler a(origin);
        a.op2(c.opcode, c.first, c.second);
        load(a);
        EXPECT_DEATH(cpu.step(), c.message);
    }
}

TEST_F(v60_system, updpsw_changes_only_the_masked_bits_below_bit_24) {
    assembler a(origin);
    a.op2(UPDPSWW, imm(0x5, 32), imm(0xf, 32));
    a.op2(UPDPSWW, imm(0x00040000, 32), imm(0xffffffff, 32)); // bits 24-31 never change
    a.op2(UPDPSWH, imm(0x0000000a, 32), imm(0x000f000f, 32)); // the mask is cut to 16 bits
    load(a);
    set_flags({1, 0, 1, 0});
    // Bits 24-31 are captured before any step because every expected PSW below must keep them
    // unchanged.
    const uint32_t high = cpu.read_psw() & 0xff000000;
    cpu.step();
    // Value 5 under mask 0xf rewrites the four flags rather than merging them with the ones set
    // above.
    EXPECT_EQ(get_flags(), (flags{0, 4, 0, 1}));
    cpu.step();
    // With a full mask every bit below 24 takes the value, so the flags go to zero and only bit 18
    // is set.
    EXPECT_EQ(cpu.read_psw(), high | 0x00040000);
    cpu.step();
    // The half-word form keeps only mask 0x000f. Bits 16-19 hold their 0x4 from the previous step
    // and the low nibble becomes 0xa, giving 0x0004000a under the kept high byte.
    EXPECT_EQ(cpu.read_psw(), high | 0x0004000a);
}

TEST_F(v60_system, chlvl_enters_the_level_through_its_vector_with_a_four_word_frame) {
    assembler a(origin);
    a.op2(CHLVL, immq(2), imm(0x77, 8));
    load(a);
    cpu.write_psw(0x00000000); // level 0, level stacks
    cpu.sp() = 0x7000;
    // L0SP + 2 is level 2's stack pointer slot, where the new frame is built.
    cpu.m_regs[V60_L0SP + 2] = 0x6000;
    cpu.m_regs[V60_SBR] = 0x2000;
    // The handler address is read from SBR plus 0x68.
    bus.poke32(0x2000 + 0x68, 0x5000);
    set_flags({1, 0, 0, 1});
    const uint32_t old = cpu.read_psw();
    // The returned length is the jump to the vector's address, not the instruction size.
    EXPECT_EQ(exec_one(), 0x5000u - origin);
    EXPECT_EQ(cpu.pc(), 0x5000u);
    // Four words are pushed below level 2's stack. From the top: the operand 0x77, a word with 26
    // in its top byte and 8 below, the PSW from before, and the return address origin + 5. That 5
    // is the opcode, the mode byte, the quick immediate and the 2-byte 8-bit immediate.
    EXPECT_EQ(cpu.sp(), 0x6000u - 16);
    EXPECT_EQ(bus.peek32(0x6000 - 4), 0x77u);
    EXPECT_EQ(bus.peek32(0x6000 - 8), (26u << 24) | 8);
    EXPECT_EQ(bus.peek32(0x6000 - 12), old);
    EXPECT_EQ(bus.peek32(0x6000 - 16), origin + 5);
    // The old SP 0x7000 is stored into the slot of the level being left, level 0.
    EXPECT_EQ(cpu.m_regs[V60_L0SP], 0x7000u);
    // The new level sits in PSW bits 24-25, and bit 31 is set on entry.
    EXPECT_EQ((cpu.read_psw() >> 24) & 3, 2u);
    EXPECT_TRUE(cpu.read_psw() & 0x80000000);
}

TEST_F(v60_system, access_checks_read_both_operands_and_always_grant) {
    for (uint8_t opcode : {CHKAR, CHKAW, CHKAE}) {
        assembler a(origin);
        a.op2(opcode, direct(0x3000), direct(0x3004));
        load(a);
        set_flags({1, 1, 1, 0});
        cpu.step();
        EXPECT_EQ(get_flags(), (flags{0, 1, 0, 1}));
        // load() clears the log for each opcode, so the log holds only that instruction's two byte
        // reads, at 0x3000 and 0x3004, with no writes.
        EXPECT_EQ(bus.data_log(),
                  (std::vector<bus_access>{{bus_access::mem, false, 8, 0x3000, 0},
                                           {bus_access::mem, false, 8, 0x3004, 0}}));
    }
}

TEST_F(v60_system, ldtask_reads_tkcw_level_stacks_and_masked_registers_in_order) {
    assembler a(origin);
    a.op2(LDTASK, imm(0x00000006, 32), imm(0x3000, 32)); // mask: R1, R2
    load(a);
    cpu.m_regs[V60_SYCW] = 0x100; // L0SP only
    cpu.write_psw(0x10000000);
    // Four words at the context address 0x3000, 0x1110 to 0x1113, are read in order into TKCW,
    // L0SP, R1 and R2.
    for (uint32_t i = 0; i < 4; i++) bus.poke32(0x3000 + 4 * i, 0x1110 + i);
    cpu.step();
    // TR is loaded with the context address itself.
    EXPECT_EQ(cpu.m_regs[V60_TR], 0x3000u);
    EXPECT_EQ(cpu.m_regs[V60_TKCW], 0x1110u);
    EXPECT_EQ(cpu.m_regs[V60_L0SP], 0x1111u);
    EXPECT_EQ(cpu.sp(), 0x1111u); // IS cleared, level 0
    EXPECT_EQ(cpu.m_regs[1], 0x1112u);
    EXPECT_EQ(cpu.m_regs[2], 0x1113u);
    EXPECT_EQ(cpu.m_regs[V60_ISP], stack_top); // SP saved when leaving the interrupt stack
    EXPECT_FALSE(cpu.read_psw() & PSW_IS);
}

TEST_F(v60_system, sttask_then_ldtask_restores_the_task) {
    assembler a(origin);
    // Mask 0x7fffffff selects R0-R30 for both instructions. Both use the context at 0x3000, STTASK
    // through TR and LDTASK through R20.
    a.op1(op::STTASK, imm(0x7fffffff, 32));
    a.op2(LDTASK, imm(0x7fffffff, 32), reg(20));
    load(a);
    // SYCW 0xf00 puts all four level stack pointers in the context, where 0x100 covered L0SP only.
    cpu.m_regs[V60_SYCW] = 0xf00;
    cpu.m_regs[V60_TR] = 0x3000;
    cpu.m_regs[V60_TKCW] = 0xe007;
    for (int i = 0; i < 4; i++) cpu.m_regs[V60_L0SP + i] = 0x6000 + 0x100 * uint32_t(i);
    cpu.write_psw(0x01000000); // level 1 on its level stack
    uint32_t saved[31];
    // Each Rn gets 0x100 * n + 7, and saved keeps a copy to compare after the reload.
    for (int i = 0; i < 31; i++) saved[i] = cpu.m_regs[i] = 0x100 * uint32_t(i) + 7;
    cpu.m_regs[20] = 0x3000; // LDTASK's context address, saved as R20 too
    saved[20] = 0x3000;
    cpu.step();
    // Scramble the state the context holds.
    for (int i = 0; i < 31; i++)
        if (i != 20) cpu.m_regs[i] = 0xdead0000 | uint32_t(i);
    // TKCW and the level stacks are zeroed so that their values must come back from memory.
    cpu.m_regs[V60_TKCW] = 0;
    for (int i = 0; i < 4; i++) cpu.m_regs[V60_L0SP + i] = 0;
    cpu.step();
    // R20 was never scrambled, so LDTASK still finds the context through it; every other register
    // must be restored from the stored image.
    for (int i = 0; i < 31; i++) EXPECT_EQ(cpu.m_regs[i], saved[i]) << "R" << i;
    EXPECT_EQ(cpu.m_regs[V60_TKCW], 0xe007u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(cpu.m_regs[V60_L0SP + i], 0x6000 + 0x100 * uint32_t(i));
    EXPECT_EQ(cpu.sp(), 0x6100u); // level 1's stack, the interrupt stack left
}

TEST_F(v60_system, in_runs_again_while_the_device_stalls) {
    assembler a(origin);
    a.op2(INW, direct(0x50), reg(4));
    load(a);
    bus.io_ports[0x50] = 0x12345678;
    // The first two reads of port 0x50 set m_io_stall and return 0, leaving R4 untouched.
    bus.stall_port = 0x50;
    bus.stall_reads = 2;
    // A stalled IN reports length 0: PC stays on the instruction, so the next step runs it again.
    EXPECT_EQ(exec_one(), 0u);
    EXPECT_EQ(exec_one(), 0u);
    EXPECT_EQ(cpu.m_regs[4], 0u);
    EXPECT_EQ(exec_one(), 7u);
    EXPECT_EQ(cpu.m_regs[4], 0x12345678u);
    EXPECT_EQ(cpu.m_io_stall, 0);
    int port_reads = 0;
    for (const bus_access& x : bus.data_log()) port_reads += x.space == bus_access::io && !x.write;
    // Three port reads show that each retry reissues the I/O read instead of reusing a value.
    EXPECT_EQ(port_reads, 3);
}

TEST_F(v60_system, a_stall_left_by_another_read_does_not_retry_an_in) {
    assembler a(origin);
    a.op2(INB, direct(0x60), reg(4));
    load(a);
    bus.io_ports[0x60] = 0xab;
    cpu.m_io_stall = 1; // set by some earlier memory read
    // The stale flag is cleared without a retry: there is one port read and the full 7-byte
    // length.
    EXPECT_EQ(exec_one(), 7u);
    EXPECT_EQ(cpu.m_regs[4] & 0xff, 0xabu);
    EXPECT_EQ(cpu.m_io_stall, 0);
    int port_reads = 0;
    for (const bus_access& x : bus.data_log()) port_reads += x.space == bus_access::io && !x.write;
    EXPECT_EQ(port_reads, 1);
}

TEST_F(v60_system, in_and_out_use_the_io_space_at_each_width) {
    assembler a(origin);
    a.op2(INB, direct(0x10), reg(1));
    a.op2(INH, direct(0x12), reg(2));
    a.op2(OUTB, reg(3), direct(0x20));
    a.op2(OUTH, reg(3), direct(0x22));
    a.op2(OUTW, reg(3), direct(0x1000024)); // the port is taken modulo 2^24
    load(a);
    bus.io_ports[0x10] = 0xfe;
    bus.io_ports[0x12] = 0xbeef;
    cpu.m_regs[1] = 0xffffff00;
    cpu.m_regs[2] = 0xffff0000;
    cpu.m_regs[3] = 0x89abcdef;
    steps(5);
    // INB and INH replace only the low 8 or 16 bits of the destination, keeping the upper bits of
    // the preset values.
    EXPECT_EQ(cpu.m_regs[1], 0xfffffffeu);
    EXPECT_EQ(cpu.m_regs[2], 0xffffbeefu);
    // OUT writes the low byte, half or word of R3, and the word sent to 0x1000024 is logged at
    // port 0x24.
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::io, false, 8, 0x10, 0xfe},
                                       {bus_access::io, false, 16, 0x12, 0xbeef},
                                       {bus_access::io, true, 8, 0x20, 0xef},
                                       {bus_access::io, true, 16, 0x22, 0xcdef},
                                       {bus_access::io, true, 32, 0x24, 0x89abcdef}}));
}

TEST_F(v60_system, call_pushes_ap_and_the_return_address) {
    assembler a(origin);
    a.op2(CALL, direct(0x5000), direct(0x3300));
    load(a);
    cpu.m_regs[V60_AP] = 0xa9a9;
    // CALL jumps to the first operand's address, 0x5000, and loads AP with the second operand's
    // address, 0x3300.
    EXPECT_EQ(exec_one(), 0x5000u - origin);
    EXPECT_EQ(cpu.m_regs[V60_AP], 0x3300u);
    // Two words are pushed: the old AP at stack_top - 4, then the return address origin + 12,
    // which is a 2-byte header plus two 5-byte direct operands.
    EXPECT_EQ(cpu.sp(), stack_top - 8);
    EXPECT_EQ(bus.peek32(stack_top - 4), 0xa9a9u);
    EXPECT_EQ(bus.peek32(stack_top - 8), origin + 12);
}

} // namespace
