// The recompiled program against the interpreter, one instruction per grant and whole
// lines of 656 cycles: registers, flags, cycle counters and every data access must agree.
#include "rec_fixture.h"

#include <random>

using namespace rec_test;

namespace {

constexpr uint32_t data_byte = 0x100040;  // read by the byte loads
constexpr uint32_t call_frame = 0x100200; // argument pointer of the call instruction

// A program with every kind of control flow the code generator knows: native byte loads,
// bit tests, be, bne and br; bsr/jsr with rsr, call with ret, and a nested call.
struct mixed_program {
    uint32_t main, sub1, sub2, sub3;
    int loop;
};

mixed_program make_mixed(assembler& a) {
    const int loop = a.label(), even = a.label(), join = a.label(), sub1 = a.label(),
              sub2 = a.label(), sub3 = a.label();
    a.op2(op::MOVW, imm(0, 32), reg(1));
    a.op2(op::MOVW, imm(0x1234, 32), reg(3));
    a.bind(loop);
    a.op2(opc::ADDW, imm(1, 32), reg(1));
    a.op2(op::MOVB, direct(data_byte), reg(5)); // mov.b 100040, R5
    a.op2(opc::TEST1, immq(0), reg(1));         // test1 #0, R1
    a.bcc8(cc::E, even);                        // be
    a.bsr(sub1);
    a.br(join);
    a.bind(even);
    a.op1(op::JSR, direct(0)); // patched below: jsr sub2
    const size_t jsr_operand = a.code.size() - 4;
    a.bind(join);
    a.op2(opc::CMPW, imm(12, 32), reg(1));
    a.bcc8(cc::NE, loop);                           // bne
    a.f2(opc::CALL, direct(0), direct(call_frame)); // patched below: call sub3
    const size_t call_operand = a.code.size() - 9;
    a.op2(op::MOVW, imm(0, 32), reg(1));
    a.br(loop);
    a.bind(sub1);
    a.op2(opc::ADDW, reg(1), reg(2));
    a.op2(opc::XORW, imm(0x55, 32), reg(3));
    a.db(op::RSR);
    a.bind(sub2);
    a.op2(opc::SUBW, imm(3, 32), reg(4));
    a.bsr(sub1);                         // nested
    a.op2(opc::TEST1, immq(31), reg(3)); // test1 #1F, R3
    a.db(op::RSR);
    a.bind(sub3);
    a.op2(opc::ORW, reg(2), reg(6));
    a.op1(op::RET, immq(0));
    a.finish();
    const auto patch = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) a.code[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    patch(jsr_operand, a.address_of(sub2));
    patch(call_operand, a.address_of(sub3));
    return {a.org, a.address_of(sub1), a.address_of(sub2), a.address_of(sub3), loop};
}

class rec_lockstep : public lockstep {
protected:
    mixed_program p{};

    void load_mixed() {
        assembler a(code_base);
        p = make_mixed(a);
        load(a);
        both([](machine& m) { m.bus.poke8(data_byte, 0xA5); });
    }
};

// The same program under code maps that cover it fully, partly and not at all, with
// native operations on and off.
struct map_case {
    const char* name;
    bool compile;
    bool with_subs;
    bool native_ops;
};

class rec_lockstep_maps : public rec_lockstep, public ::testing::WithParamInterface<map_case> {};

TEST_P(rec_lockstep_maps, one_instruction_per_grant_then_whole_lines) {
    const map_case& c = GetParam();
    load_mixed();
    rec::code_map map;
    map.entries.insert(p.main);
    if (c.with_subs) map.entries.insert({p.sub1, p.sub2, p.sub3});
    std::unique_ptr<scoped_env> no_native;
    if (!c.native_ops) no_native = std::make_unique<scoped_env>("QZ_NO_NATIVE_OPS", "1");
    build(map, c.compile);
    if (c.compile) {
        // bsr, jsr and call targets become functions even when the map leaves them out.
        EXPECT_EQ(built.functions, 4u);
        if (c.native_ops)
            EXPECT_GT(built.native_ops, 0u);
        else
            EXPECT_EQ(built.native_ops, 0u);
    }
    run(400);
    run(30, 656);
    expect_same_memory();
}

INSTANTIATE_TEST_SUITE_P(maps, rec_lockstep_maps,
                         ::testing::Values(map_case{"empty_entry_table", false, false, true},
                                           map_case{"main_only", true, false, true},
                                           map_case{"full", true, true, true},
                                           map_case{"full_without_native_ops", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A jump table through a register: with "edge" lines the cases are part of the function,
// without them every jump leaves it.
class rec_jump_table : public rec_lockstep, public ::testing::WithParamInterface<bool> {};

TEST_P(rec_jump_table, cases_reached_with_and_without_edges) {
    const bool edges = GetParam();
    constexpr uint32_t table = 0x2F0000;
    assembler a(code_base);
    const int loop = a.label();
    a.op2(op::MOVW, imm(0, 32), reg(2));
    a.bind(loop);
    a.op2(opc::ADDW, imm(1, 32), reg(2));
    a.op2(opc::ANDW, imm(3, 32), reg(2));
    a.op2(op::MOVW, indexed_7a(3, 2, table), reg(7)); // R7 = table[R2]
    const uint32_t jump_at = a.here();
    a.op1(op::JMP, regind(7)); // jmp [R7]
    uint32_t cases[4];
    for (int k = 0; k < 4; k++) {
        cases[k] = a.here();
        a.op2(opc::ADDW, imm(uint32_t(k + 1), 32), reg(9));
        a.op2(opc::TEST1, immq(k), reg(9));
        a.br(loop);
    }
    load(a);
    for (int k = 0; k < 4; k++) poke32(table + 4 * uint32_t(k), cases[k]);
    rec::code_map map;
    map.entries.insert(code_base);
    if (edges)
        for (uint32_t c : cases) map.edges[jump_at].insert(c);
    build(map);
    // The first case lies at the jump's own fall-through address: cleaning drops that
    // edge, so that case is left by a jump out in both variants.
    EXPECT_EQ(built.instructions, edges ? 5u + 3 * 3 : 5u);
    run(300);
    run(20, 656);
    expect_same_memory();
}

INSTANTIATE_TEST_SUITE_P(edges, rec_jump_table, ::testing::Bool());

// Two functions that jump to each other through registers, for ever: each jump out nests
// a dispatch, which the nesting bound unwinds (a small bound, and the built-in one).
class rec_nesting : public lockstep, public ::testing::WithParamInterface<unsigned> {};

TEST_P(rec_nesting, endless_jumps_out_stay_within_the_bound) {
    const unsigned limit = GetParam() ? GetParam() : rec::nesting_limit();
    assembler a(code_base);
    const int second = a.label();
    a.op2(op::MOVW, imm(0, 32), reg(8)); // patched below: the second function's address
    const size_t second_operand = a.code.size() - 4;
    a.op2(opc::ADDW, imm(1, 32), reg(1));
    a.op1(op::JMP, regind(8));
    a.bind(second);
    a.op2(opc::ADDW, imm(2, 32), reg(1));
    a.op2(op::MOVW, imm(code_base, 32), reg(9));
    a.op1(op::JMP, regind(9));
    a.finish();
    const uint32_t f2 = a.address_of(second);
    for (int i = 0; i < 4; i++) a.code[second_operand + size_t(i)] = uint8_t(f2 >> (8 * i));
    load(a);
    rec::code_map map;
    map.entries = {code_base, f2};
    const unsigned saved = rec::nesting_limit();
    rec::set_nesting_limit(limit);
    build(map);
    run(600);
    // Enough lines for more jumps than the bound allows nested.
    const int lines = int(limit / 82 * 3 * 2 + 20);
    for (int line = 0; line < lines; line++)
        if (!grant(656, line)) break;
    rec::set_nesting_limit(saved);
    EXPECT_EQ(rec::runtime.max_depth, limit);
    EXPECT_GT(jit->cpu.m_regs[1], 3 * limit);
    expect_same_memory();
}

INSTANTIATE_TEST_SUITE_P(bounds, rec_nesting, ::testing::Values(16u, 0u), [](const auto& info) {
    return info.param ? std::string("small") : std::string("built_in");
});

// Traps into a compiled handler that returns with retis, and interrupts raised at every
// instruction boundary of the loop in turn.
class rec_exceptions : public rec_lockstep {
protected:
    uint32_t handler = 0, irq_handler = 0;

    void load_with_handlers() {
        assembler a(code_base);
        p = make_mixed(a);
        handler = a.here();
        a.op2(opc::ADDW, imm(1, 32), reg(10));
        a.op2(opc::TEST1, immq(1), reg(10));
        a.op1(op::RETIS, immq(4));
        irq_handler = a.here();
        a.op2(opc::ADDW, imm(0x100, 32), reg(11));
        a.op2(op::MOVB, direct(data_byte), reg(12));
        a.op1(op::RETIS, immq(0));
        load(a);
        both([](machine& m) { m.bus.poke8(data_byte, 0x3C); });
        set_vector(48 + 3, handler);       // trap #3
        set_vector(0x40 + 1, irq_handler); // interrupt level 1
        irq_level = 1;
    }
};

TEST_F(rec_exceptions, trap_and_retis_inside_compiled_code) {
    assembler a(code_base);
    const int loop = a.bound_label();
    a.op2(opc::ADDW, imm(1, 32), reg(1));
    a.op1(op::TRAP, imm(0xA3, 8)); // always, vector 51
    a.op2(opc::TEST1, immq(2), reg(1));
    a.bcc8(cc::NE, loop);
    a.op1(op::TRAP, imm(0x53, 8)); // only while Z is clear: falls through here
    a.br(loop);
    handler = a.here();
    a.op2(opc::ADDW, imm(1, 32), reg(10));
    a.op1(op::RETIS, immq(4));
    load(a);
    set_vector(48 + 3, handler);
    rec::code_map map;
    map.entries = {code_base, handler};
    build(map);
    run(300);
    run(10, 656);
    EXPECT_GT(jit->cpu.m_regs[10], 20u);
    expect_same_memory();
}

TEST_F(rec_exceptions, interrupt_raised_at_each_instruction_of_the_loop) {
    load_with_handlers();
    rec::code_map map;
    map.entries = {code_base, irq_handler};
    const auto start_ram = ref->bus.ram;
    machine initial; // the register state to come back to
    // From the first resumption on: a fresh coroutine runs its first instruction before it
    // looks at the line, where the interpreter's first run looks before.
    for (int raise_at = 1; raise_at < 40; raise_at++) {
        SCOPED_TRACE("interrupt raised before grant " + std::to_string(raise_at));
        both([&](machine& m) {
            m.bus.ram = start_ram;
            std::copy(std::begin(initial.cpu.m_regs), std::end(initial.cpu.m_regs), m.cpu.m_regs);
            m.cpu.write_psw(psw_is | psw_ie);
            m.cpu.m_cycles = 0;
            m.cpu.m_irq_line = 0;
        });
        if (raise_at == 1)
            build(map);
        else
            rec::start(&jit->cpu);
        both([](machine& m) { m.bus.log.clear(); });
        bool same = true;
        for (int call = 0; call < 60 && same; call++) {
            if (call == raise_at)
                both([](machine& m) { m.cpu.set_irq_line(2); }); // taken once, then lowered
            same = grant(8, call);
        }
        EXPECT_EQ(jit->cpu.m_regs[11], 0x100u);
        if (!same) break;
    }
}

TEST_F(rec_exceptions, level_interrupt_held_across_whole_lines) {
    load_with_handlers();
    rec::code_map map;
    map.entries = {code_base, irq_handler};
    build(map);
    for (int line = 0; line < 40; line++) {
        if (line % 5 == 2) both([](machine& m) { m.cpu.set_irq_line(1); });
        if (line % 5 == 3) both([](machine& m) { m.cpu.set_irq_line(0); });
        if (!grant(656, line)) break;
    }
    EXPECT_GT(jit->cpu.m_regs[11], 0u);
    expect_same_memory();
}

// An IN instruction whose device stalls runs again, each attempt charged; an interrupt
// taken during the stall returns to the IN.
class rec_in_stall : public lockstep, public ::testing::WithParamInterface<int> {};

TEST_P(rec_in_stall, repeats_the_instruction) {
    const int interrupt_at = GetParam(); // grant before which the line rises; -1 none
    assembler a(code_base);
    const int loop = a.bound_label();
    a.op2(opc::INW, direct(0x50), reg(4));
    a.op2(opc::ADDW, reg(4), reg(5));
    a.br(loop);
    const uint32_t handler = a.here();
    a.op2(opc::ADDW, imm(1, 32), reg(11));
    a.op1(op::RETIS, immq(0));
    load(a);
    set_vector(0x40, handler);
    both([](machine& m) {
        m.bus.io_ports[0x50] = 7;
        m.bus.stall_port = 0x50;
        m.bus.stall_reads = 3;
    });
    rec::code_map map;
    map.entries = {code_base, handler};
    build(map);
    for (int call = 0; call < 40; call++) {
        if (call == interrupt_at) both([](machine& m) { m.cpu.set_irq_line(2); });
        if (!grant(8, call)) break;
    }
    EXPECT_EQ(jit->bus.stall_reads, 0);
    EXPECT_NE(jit->cpu.m_regs[5], 0u);
    EXPECT_EQ(jit->cpu.m_regs[11], interrupt_at < 0 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(interrupt, rec_in_stall, ::testing::Values(-1, 1, 2, 3));

// Reads that charge a cycle through the device's counter carry the overspend into the
// next line.
TEST_F(rec_lockstep, charged_reads_carry_into_the_next_line) {
    assembler a(code_base);
    const int loop = a.bound_label();
    a.op2(op::MOVB, direct(data_byte), reg(5));
    a.op2(opc::ADDW, imm(1, 32), reg(1));
    a.br(loop);
    load(a);
    both([](machine& m) { m.bus.charge_address = data_byte; });
    rec::code_map map;
    map.entries = {code_base};
    build(map);
    bool overspent = false;
    for (int line = 0; line < 12; line++) {
        if (!grant(656, line)) break;
        overspent = overspent || rec::runtime.cycles_left < 0;
    }
    EXPECT_TRUE(overspent);
}

// A function whose code runs off the end of the code range into RAM: the fall-through is
// dispatched there and returns to the caller.
TEST_F(rec_lockstep, function_falling_through_past_its_end) {
    constexpr uint32_t tail_fn = 0x2FFFF8;
    assembler m(code_base);
    const int loop = m.bound_label();
    m.op1(op::JSR, direct(tail_fn));
    m.op2(opc::ADDW, imm(1, 32), reg(1));
    m.br(loop);
    load(m);
    assembler t(tail_fn);
    t.op2(opc::ADDW, imm(3, 32), reg(2)); // 7 bytes: ends at 0x2FFFFF
    t.db(op::NOP);                        // the range's last byte
    t.op2(opc::XORW, imm(0xF0, 32), reg(2));
    t.db(op::RSR);
    load(t);
    rec::code_map map;
    map.entries = {code_base, tail_fn};
    build(map);
    EXPECT_EQ(built.functions, 2u);
    run(200);
    expect_same_memory();
}

// rec::start while the coroutine is suspended: the next grant starts afresh at the
// program counter.
TEST_F(rec_lockstep, start_while_suspended_restarts_at_the_program_counter) {
    load_mixed();
    rec::code_map map;
    map.entries = {p.main};
    build(map);
    run(37);
    both([&](machine& m) {
        m.cpu.pc() = p.sub1;
        m.cpu.sp() = stack_top;
        m.bus.poke32(stack_top, p.main);
    });
    rec::start(&jit->cpu);
    ref->bus.log.clear();
    jit->bus.log.clear();
    run(100);
    expect_same_memory();
}

// Random straight-line blocks of register arithmetic, bit tests and byte loads, joined by
// random conditional branches.
class rec_random : public rec_lockstep, public ::testing::WithParamInterface<unsigned> {};

TEST_P(rec_random, programs_from_a_safe_subset) {
    std::mt19937 rng(GetParam());
    const auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    assembler a(code_base);
    constexpr int blocks = 12;
    std::vector<int> labels;
    for (int i = 0; i < blocks; i++) labels.push_back(a.label());
    const uint8_t alu[] = {opc::ADDW, opc::SUBW, opc::XORW, opc::ORW,
                           opc::ANDW, opc::CMPW, op::MOVW};
    for (int b = 0; b < blocks; b++) {
        a.bind(labels[size_t(b)]);
        const unsigned n = 1 + pick(5);
        for (unsigned i = 0; i < n; i++) {
            const int rd = 1 + int(pick(8));
            switch (pick(4)) {
                case 0: a.op2(alu[pick(7)], imm(rng(), 32), reg(rd)); break;
                case 1: a.op2(alu[pick(7)], reg(1 + int(pick(8))), reg(rd)); break;
                case 2: a.op2(opc::TEST1, immq(int(pick(16))), reg(rd)); break;
                default: a.op2(op::MOVB, direct(data_byte + pick(4)), reg(rd)); break;
            }
        }
        const int target = labels[pick(blocks)];
        if (b == blocks - 1 || pick(3) == 0)
            a.br(target);
        else
            a.bcc16(int(pick(10)), target); // conditions 0-9
    }
    load(a);
    both([](machine& m) {
        for (uint32_t i = 0; i < 4; i++) m.bus.poke8(data_byte + i, uint8_t(0x81 * (i + 1)));
    });
    rec::code_map map;
    map.entries = {code_base};
    build(map);
    run(500);
    run(10, 656);
    expect_same_memory();
}

INSTANTIATE_TEST_SUITE_P(seeds, rec_random, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

} // namespace
