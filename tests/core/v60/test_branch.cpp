// Branches, decrement-and-branch, jumps, calls, returns, frames, traps and system opcodes.
#include "v60_fixture.h"

using namespace v60_test;

namespace {

constexpr uint32_t table = 0x10000;

class v60_flow : public v60_fixture {
protected:
    void SetUp() override {
        v60_fixture::SetUp();
        cpu.m_regs[V60_SBR] = table;
        for (int v = 0; v < 128; v++) bus.poke32(table + 4 * v, 0x20000 + 0x100 * v);
    }
};

// The conditions, written out from the flags.
bool reference(int code, bool cy, bool ov, bool s, bool z) {
    switch (code) {
        case cc::V: return ov;
        case cc::NV: return !ov;
        case cc::L: return cy;
        case cc::NL: return !cy;
        case cc::E: return z;
        case cc::NE: return !z;
        case cc::NH: return cy || z;
        case cc::H: return !cy && !z;
        case cc::N: return s;
        case cc::P: return !s;
        case cc::R: return true;
        case cc::LT: return s != ov;
        case cc::GE: return s == ov;
        case cc::LE: return z || s != ov;
        case cc::GT: return !z && s == ov;
        default: return false;
    }
}

} // namespace

TEST_F(v60_flow, conditional_branches) {
    for (int code = 0; code < 16; code++) {
        if (code == 11) continue;
        for (int f = 0; f < 16; f++) {
            // Flag bytes as write_psw leaves them (8, 4, 2, 1) count as set.
            const bool cy = f & 8, ov = f & 4, s = f & 2, z = f & 1;
            SCOPED_TRACE(testing::Message() << "code " << code << " flags " << f);
            const bool taken = reference(code, cy, ov, s, z);
            for (int wide = 0; wide < 2; wide++) {
                set_flags(cy ? 8 : 0, ov ? 4 : 0, s ? 2 : 0, z ? 1 : 0);
                assembler a(origin);
                const int back = a.label();
                a.dh(0).dh(0);
                a.bind(back);
                a.dw(0);
                const uint32_t at = a.here();
                if (wide)
                    a.bcc16(code, back);
                else
                    a.bcc8(code, back);
                load(a);
                cpu.pc() = at;
                cpu.step();
                EXPECT_EQ(cpu.pc(), taken ? at - 4 : at + (wide ? 3 : 2));
                if (code >= 12) {
                    EXPECT_TRUE(flags_normalised());
                } else {
                    EXPECT_EQ(cpu.m_flag_ov, ov ? 4 : 0); // untouched
                }
            }
        }
    }
}

TEST_F(v60_flow, branch_displacements) {
    // BR with displacement 0 branches to itself.
    load_bytes({0x6a, 0x00});
    cpu.step();
    EXPECT_EQ(cpu.pc(), origin);
    // 16-bit displacements are signed.
    load_bytes({0x7a, 0x00, 0x80});
    cpu.step();
    EXPECT_EQ(cpu.pc(), (origin - 0x8000) & 0xffffff); // stays in the 24-bit space
    load_bytes({0x7a, 0xff, 0x7f});
    cpu.step();
    EXPECT_EQ(cpu.pc(), origin + 0x7fff);
}

TEST_F(v60_flow, decrement_and_branch) {
    struct db_case {
        uint8_t group;
        int index;
        uint32_t reg;
        int flags;
        bool taken;
        uint32_t after;
    };
    const db_case cases[] = {
        {0xc6, 5, 1, 0, false, 0},         // DBR reaching 0 falls through
        {0xc6, 5, 2, 0, true, 1},          // DBR otherwise branches
        {0xc6, 5, 0, 0, true, 0xffffffff}, // 0 wraps and branches
        {0xc6, 2, 1, 1, false, 0},         // DBE with Z set but the register reaches 0
        {0xc6, 2, 0, 1, true, 0xffffffff},
        {0xc7, 2, 0, 1, false, 0xffffffff}, // DBNE with Z set
        {0xc6, 0, 5, 4, true, 4},           // DBV
        {0xc7, 0, 5, 4, false, 4},          // DBNV
        {0xc6, 1, 5, 8, true, 4},           // DBL
        {0xc7, 1, 5, 0, true, 4},           // DBNL
        {0xc6, 3, 5, 1, true, 4},           // DBNH with Z
        {0xc7, 3, 5, 0, true, 4},           // DBH
        {0xc6, 4, 5, 2, true, 4},           // DBN
        {0xc7, 4, 5, 2, false, 4},          // DBP
        {0xc6, 6, 5, 2, true, 4},           // DBLT: S != OV
        {0xc7, 6, 5, 6, true, 4},           // DBGE: S == OV (2 and 4 both set)
        {0xc6, 7, 5, 1, true, 4},           // DBLE with Z
        {0xc7, 7, 5, 6, true, 4},           // DBGT
        {0xc7, 7, 5, 7, false, 4},
        {0xc7, 5, 0, 0, true, 0},  // TB on zero branches, no decrement
        {0xc7, 5, 3, 0, false, 3}, // TB otherwise falls through
    };
    for (const db_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.group) << " index " << c.index << " reg " << c.reg);
        cpu.m_regs[9] = c.reg;
        set_flags(c.flags & 8, c.flags & 4, c.flags & 2, c.flags & 1);
        assembler a(origin);
        const int target = a.label();
        a.dbcc(c.group, c.index, 9, target);
        a.db(op::NOP);
        a.bind(target);
        load(a);
        cpu.step();
        EXPECT_EQ(cpu.pc(), c.taken ? origin + 5 : origin + 4);
        EXPECT_EQ(cpu.m_regs[9], c.after);
        if (c.index >= 6 && c.group == 0xc6) {
            EXPECT_TRUE(flags_normalised());
        }
    }
    // The signed forms normalise the flags whatever the outcome; a displacement of 0
    // targets the instruction itself.
    cpu.m_regs[4] = 1;
    set_flags(8, 4, 2, 0);
    load_bytes({0xc7, 0xe4, 0x00, 0x00}); // DBGT R4
    cpu.step();
    EXPECT_EQ(cpu.pc(), origin + 4);
    EXPECT_TRUE(flags_normalised());
    cpu.m_regs[4] = 3;
    cpu.pc() = origin;
    cpu.step();
    EXPECT_EQ(cpu.pc(), origin);
    EXPECT_EQ(cpu.m_regs[4], 2u);
}

TEST_F(v60_flow, signed_conditions_normalise_flag_bytes) {
    // BLT with S = 2 and OV = 4: equal once normalised, not taken; all bytes 0/1.
    set_flags(8, 4, 2, 0);
    load_bytes({0x6c, 0x10});
    cpu.step();
    EXPECT_EQ(cpu.pc(), origin + 2);
    EXPECT_TRUE(flags_normalised());
    EXPECT_EQ(cpu.m_flag_cy, 1);
    // BV with OV = 4 is taken and leaves the byte.
    set_flags(0, 4, 0, 0);
    load_bytes({0x60, 0x10});
    cpu.step();
    EXPECT_EQ(cpu.pc(), origin + 0x10);
    EXPECT_EQ(cpu.m_flag_ov, 4);
}

TEST_F(v60_flow, calls_and_returns) {
    assembler a(origin);
    const int sub = a.label();
    a.bsr(sub);                    // 3 bytes
    a.op1(op::JSR, disp(1, 0x20)); // 3 bytes: jsr [R1 + 0x20]
    a.db(op::NOP);
    a.bind(sub);
    a.db(op::RSR);
    load(a);
    cpu.m_regs[1] = a.address_of(sub) - 0x20;
    const uint32_t sp0 = cpu.sp();
    cpu.step();
    EXPECT_EQ(cpu.pc(), a.address_of(sub));
    EXPECT_EQ(cpu.sp(), sp0 - 4);
    EXPECT_EQ(bus.peek32(cpu.sp()), origin + 3);
    cpu.step();
    EXPECT_EQ(cpu.pc(), origin + 3);
    cpu.step();
    EXPECT_EQ(cpu.pc(), a.address_of(sub));
    EXPECT_EQ(bus.peek32(cpu.sp()), origin + 6);
    cpu.step();
    EXPECT_EQ(cpu.pc(), origin + 6);
    EXPECT_EQ(cpu.sp(), sp0);

    // JMP through a pointer.
    bus.poke32(0x5000, 0x4321);
    one([](assembler& b) { b.op1(op::JMP, direct_deferred(0x5000)); });
    EXPECT_EQ(cpu.pc(), 0x4321u);
}

TEST_F(v60_flow, ret_prepare_dispose) {
    cpu.sp() = 0x8000;
    cpu.m_regs[V60_FP] = 0x1111;
    EXPECT_EQ(one([](assembler& a) { a.op1(op::PREPARE, imm(0x20, 32)); }), 6u);
    EXPECT_EQ(bus.peek32(0x7ffc), 0x1111u);
    EXPECT_EQ(cpu.m_regs[V60_FP], 0x7ffcu);
    EXPECT_EQ(cpu.sp(), 0x7ffcu - 0x20);
    EXPECT_EQ(one([](assembler& a) { a.db(op::DISPOSE); }), 1u);
    EXPECT_EQ(cpu.sp(), 0x8000u);
    EXPECT_EQ(cpu.m_regs[V60_FP], 0x1111u);

    // RET: PC, then AP from the stack, then SP += operand.
    cpu.sp() = 0x7000;
    bus.poke32(0x7000, 0x4444);
    bus.poke32(0x7004, 0x5555);
    one([](assembler& a) { a.op1(op::RET, immq(8)); });
    EXPECT_EQ(cpu.pc(), 0x4444u);
    EXPECT_EQ(cpu.m_regs[V60_AP], 0x5555u);
    EXPECT_EQ(cpu.sp(), 0x7010u);
}

TEST_F(v60_flow, retiu_and_retis_agree) {
    for (uint8_t opcode : {op::RETIU, op::RETIS}) {
        SetUp();
        cpu.sp() = 0x7000;
        cpu.m_regs[V60_L0SP + 1] = 0x6000;
        bus.poke32(0x7000, 0x4444);
        bus.poke32(0x7004, 0x01040005); // EL 1, IE, IS clear, OV and Z
        one([&](assembler& a) { a.op1(opcode, imm(0x10, 16)); });
        EXPECT_EQ(cpu.pc(), 0x4444u);
        EXPECT_EQ(cpu.m_regs[V60_ISP], 0x7018u); // adjusted SP saved into the old bank
        EXPECT_EQ(cpu.sp(), 0x6000u);
        EXPECT_EQ(cpu.m_regs[V60_PSW], 0x01040005u);
        EXPECT_EQ(cpu.m_flag_ov, 4);
        EXPECT_EQ(cpu.m_flag_z, 1);
    }
}

TEST_F(v60_flow, trap_frames) {
    // TRAP 0xA3: always, vector 51.
    cpu.write_psw(0x10040000 | 0x6); // IS, IE, OV and S
    cpu.sp() = 0x8000;
    one([](assembler& a) { a.op1(op::TRAP, imm(0xa3, 8)); });
    EXPECT_EQ(cpu.pc(), 0x20000u + 0x100 * 51);
    EXPECT_EQ(cpu.sp(), 0x8000u - 12);
    EXPECT_EQ(bus.peek32(0x7ffc), (0x33u << 24) | 4);
    EXPECT_EQ(bus.peek32(0x7ff8), 0x10040006u);
    EXPECT_EQ(bus.peek32(0x7ff4), origin + 3);
    EXPECT_EQ(cpu.m_regs[V60_PSW], 0x90000006u);
    // The PSW write of the entry leaves the flag bytes as PSW bits; their truth is kept.
    EXPECT_EQ(cpu.m_flag_cy, 0);
    EXPECT_NE(cpu.m_flag_ov, 0);
    EXPECT_NE(cpu.m_flag_s, 0);
    EXPECT_EQ(cpu.m_flag_z, 0);

    // TRAP with condition 0xB never traps; a false condition falls through; flags normalised.
    set_flags(8, 4, 2, 1);
    EXPECT_EQ(one([](assembler& a) { a.op1(op::TRAP, imm(0xb3, 8)); }), 3u);
    EXPECT_TRUE(flags_normalised());
    EXPECT_EQ(one([](assembler& a) { a.op1(op::TRAP, imm(0x51, 8)); }), 3u); // NE with Z set

    // From a level stack the frame goes to the interrupt stack only if IS was set: here not.
    cpu.write_psw(0x01000000); // EL 1, IS clear
    cpu.sp() = 0x6000;
    cpu.m_regs[V60_L0SP] = 0x5800;
    one([](assembler& a) { a.op1(op::TRAP, imm(0xa0, 8)); });
    EXPECT_EQ(cpu.m_regs[V60_L0SP + 1], 0x6000u);
    EXPECT_EQ(cpu.sp(), 0x5800u - 12);
    EXPECT_EQ(cpu.m_regs[V60_PSW], 0x80000000u);
    EXPECT_EQ(bus.peek32(cpu.sp()), origin + 3);
}

TEST_F(v60_flow, brkv_traps_only_on_overflow) {
    cpu.sp() = 0x8000;
    EXPECT_EQ(one([](assembler& a) { a.db(op::BRKV); }), 1u);
    EXPECT_EQ(cpu.sp(), 0x8000u);

    cpu.m_flag_ov = 1;
    const uint32_t psw = cpu.read_psw();
    one([](assembler& a) { a.db(op::BRKV); });
    EXPECT_EQ(cpu.pc(), 0x20000u + 0x100 * 21);
    EXPECT_EQ(bus.peek32(cpu.sp()), origin + 1);
    EXPECT_EQ(bus.peek32(cpu.sp() + 4), psw);
    EXPECT_EQ(bus.peek32(cpu.sp() + 8), 0x15010004u);
    EXPECT_EQ(bus.peek32(cpu.sp() + 12), origin);
    EXPECT_EQ(cpu.sp(), 0x8000u - 16);
}

TEST_F(v60_flow, system_instructions) {
    EXPECT_EQ(one([](assembler& a) { a.db(op::HALT); }), 1u);
    EXPECT_EQ(one([](assembler& a) { a.db(op::NOP); }), 1u);
    EXPECT_EQ(one([](assembler& a) { a.db(op::TRAPFL); }), 1u);

    // CLRTLB reads its operand and discards it.
    EXPECT_EQ(one([](assembler& a) { a.op1(op::CLRTLB, direct(0x5000)); }), 6u);
    EXPECT_EQ(bus.data_log(), (std::vector<bus_access>{{bus_access::mem, false, 32, 0x5000, 0}}));

    // GETPSW packs the flags.
    cpu.m_flag_cy = 1;
    cpu.m_flag_z = 9;
    EXPECT_EQ(one([](assembler& a) { a.op1(op::GETPSW, reg(3)); }), 2u);
    EXPECT_EQ(cpu.m_regs[3], 0x10000009u);
    one([](assembler& a) { a.op1(op::GETPSW, direct(0x5100)); });
    EXPECT_EQ(bus.peek32(0x5100), 0x10000009u);
}

TEST_F(v60_flow, sttask_stores_the_context) {
    cpu.m_regs[V60_TR] = 0x5000;
    cpu.m_regs[V60_TKCW] = 0xe0e0;
    cpu.m_regs[0] = 0xa0;
    EXPECT_EQ(one([](assembler& a) { a.op1(op::STTASK, imm(0x80000001, 32)); }), 6u);
    EXPECT_EQ(bus.data_log(), (std::vector<bus_access>{{bus_access::mem, true, 32, 0x5000, 0xe0e0},
                                                       {bus_access::mem, true, 32, 0x5004, 0xa0}}));

    // From level 1 with SYCW selecting L1SP and L3SP: SP goes to L1SP first, IS is set.
    for (int i = 0; i < 31; i++) cpu.m_regs[i] = 0x100 + i;
    cpu.write_psw(0x01000000);
    cpu.m_regs[V60_ISP] = 0x9000;
    cpu.sp() = 0x7777;
    cpu.m_regs[V60_L0SP + 3] = 0x3333;
    cpu.m_regs[V60_SYCW] = 0xa70;
    one([](assembler& a) { a.op1(op::STTASK, imm(0x40000104, 32)); });
    EXPECT_EQ(bus.data_log(),
              (std::vector<bus_access>{{bus_access::mem, true, 32, 0x5000, 0xe0e0},
                                       {bus_access::mem, true, 32, 0x5004, 0x7777},
                                       {bus_access::mem, true, 32, 0x5008, 0x3333},
                                       {bus_access::mem, true, 32, 0x500c, 0x102},
                                       {bus_access::mem, true, 32, 0x5010, 0x108},
                                       {bus_access::mem, true, 32, 0x5014, 0x11e}}));
    EXPECT_EQ(cpu.m_regs[V60_PSW], 0x11000000u);
    EXPECT_EQ(cpu.sp(), 0x9000u);
    EXPECT_EQ(cpu.m_regs[V60_ISP], 0x9000u);
}

using v60_flow_death = v60_flow;

TEST_F(v60_flow_death, fatal_paths) {
    // Jumps and calls to a register stop in every build.
    load_bytes({op::JMP | 1, 0x63});
    EXPECT_DEATH(cpu.step(), "JMP with a register operand: m_amflag == 0");
    load_bytes({op::JSR | 1, 0x63});
    EXPECT_DEATH(cpu.step(), "JSR with a register operand: m_amflag == 0");
    // TRAPFL with an enabled condition: PSW bits 8-12 against TKCW bits 4-8.
    cpu.m_regs[V60_PSW] |= 0x200;
    cpu.m_regs[V60_TKCW] = 0x20;
    load_bytes({op::TRAPFL});
    EXPECT_DEATH(cpu.step(), "Hit TRAPFL! PC=1000\n");
}
