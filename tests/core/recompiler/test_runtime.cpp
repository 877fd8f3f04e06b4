// The runtime and the build on one device: budgets per line, the runtime-entries file and
// the log switches, the native operations' effects, and builds that fail or hold nothing.
#include "rec_fixture.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

using namespace rec_test;

// The link sends the build's calls of sljit_generate_code here (see CMakeLists.txt), so a
// test can make one function of a build fail as when executable memory runs out.
struct sljit_compiler;
extern "C" void* __real_sljit_generate_code(sljit_compiler* c, int32_t options, void* data);
namespace {
int generations_before_failure = -1; // the next build fails after this many functions
}
extern "C" void* __wrap_sljit_generate_code(sljit_compiler* c, int32_t options, void* data) {
    if (generations_before_failure >= 0 && generations_before_failure-- == 0) return nullptr;
    return __real_sljit_generate_code(c, options, data);
}

namespace {

class rec_runtime : public ::testing::Test {
protected:
    std::unique_ptr<machine> m = std::make_unique<machine>();
    temp_entries_file entries_file;
    rec::stats built{};

    void TearDown() override { rec::install_entry_table(nullptr, 0); }

    void load(assembler& a) { m->bus.load(a.org, a.finish()); }
    // At code_base: R1 += 1, then back, forever (two instructions, one addition).
    void load_counting_loop() {
        assembler a(code_base);
        const int loop = a.bound_label();
        a.op2(opc::ADDW, imm(1, 32), reg(1));
        a.br(loop);
        load(a);
    }
    void build(const rec::code_map& map) {
        rec::start(&m->cpu);
        ASSERT_TRUE(rec::recompile(code_image(m->bus), map, &built));
    }
    std::string entries_text() const {
        std::ifstream in(entries_file.path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(rec_runtime, a_line_runs_82_instructions_and_an_empty_grant_none) {
    load_counting_loop();
    rec::code_map map;
    map.entries = {code_base};
    build(map);
    rec::run_cycles(656);
    EXPECT_EQ(rec::runtime.cycles_left, 0);
    EXPECT_EQ(m->cpu.m_regs[1], 41u); // 82 instructions, half of them additions
    rec::runtime.cycles_left = -20;   // overspent by someone else
    rec::run_cycles(16);
    EXPECT_EQ(rec::runtime.cycles_left, -4);
    EXPECT_EQ(m->cpu.m_regs[1], 41u);
    rec::run_cycles(660);
    EXPECT_EQ(rec::runtime.cycles_left, 0);
    EXPECT_EQ(m->cpu.m_regs[1], 41u + 41);
}

// The switch to native code and back: the hook runs the program on the runtime's budget;
// after stop the device counts its own cycles and the hook is gone.
TEST_F(rec_runtime, start_and_stop_switch_the_cycle_counter_and_the_hook) {
    load_counting_loop();
    rec::execute_hook hook;
    rec::start(&m->cpu, hook);
    ASSERT_TRUE(hook);
    EXPECT_EQ(m->cpu.m_cycles_ptr, &rec::runtime.cycles_left);
    hook(656);
    EXPECT_EQ(m->cpu.m_regs[1], 41u);
    EXPECT_EQ(rec::runtime.cycles_left, 0);
    rec::stop(&m->cpu, hook);
    EXPECT_FALSE(hook);
    EXPECT_EQ(m->cpu.m_cycles_ptr, &m->cpu.m_cycles);
}

TEST_F(rec_runtime, each_missing_entry_is_noted_once) {
    // Code of its own (no other test uses these addresses): a loop, interrupted often; the
    // handler is not compiled either.
    constexpr uint32_t main_pc = 0xF90000, handler = 0xF90100;
    assembler a(main_pc);
    const int loop = a.bound_label();
    a.op2(opc::ADDW, imm(1, 32), reg(1));
    a.br(loop);
    load(a);
    assembler h(handler);
    h.op2(opc::ADDW, imm(1, 32), reg(2));
    h.op1(op::RETIS, immq(0));
    load(h);
    m->bus.poke32(vector_table + 4 * 0x40, handler);
    m->cpu.pc() = main_pc;
    rec::start(&m->cpu);
    rec::install_entry_table(nullptr, 0);
    scoped_env verbose("REC_VERBOSE", "1");
    ::testing::internal::CaptureStderr();
    for (int line = 0; line < 20; line++) {
        m->cpu.set_irq_line(2);
        rec::run_cycles(656);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(m->cpu.m_regs[2], 20u);
    EXPECT_EQ(entries_text(), "entry f90000\nentry f90100\n");
    EXPECT_EQ(err, "rec: interpreting f90000 (not recompiled yet; noted for the next build)\n"
                   "rec: interpreting f90100 (not recompiled yet; noted for the next build)\n");
}

TEST_F(rec_runtime, interpreted_depth_follows_taken_calls_and_returns) {
    // Interpreted from a dispatch at f90200: a trap whose condition fails (not a call),
    // two nested bsr/rsr pairs, then the rsr at depth 0.
    constexpr uint32_t start_pc = 0xF90200;
    assembler a(start_pc);
    const int sub = a.label(), inner = a.label();
    a.op1(op::TRAP, imm(0x53, 8)); // not taken: Z is set
    a.bsr(sub);
    a.op2(opc::ADDW, imm(1, 32), reg(3));
    a.db(op::RSR); // depth 0: ends the dispatch
    a.bind(sub);
    a.bsr(inner);
    a.db(op::RSR);
    a.bind(inner);
    a.op2(opc::ADDW, imm(1, 32), reg(4));
    a.db(op::RSR);
    load(a);
    m->cpu.m_flag_z = 1;
    m->cpu.pc() = start_pc;
    m->cpu.sp() = stack_top - 4;
    m->bus.poke32(stack_top - 4, 0xF90300); // where the final rsr returns
    assembler after(0xF90300);
    after.op2(opc::ADDW, imm(1, 32), reg(5));
    const int self = after.bound_label();
    after.br(self);
    load(after);
    rec::start(&m->cpu);
    rec::install_entry_table(nullptr, 0);
    rec::run_cycles(8 * 10);
    EXPECT_EQ(m->cpu.m_regs[3], 1u);
    EXPECT_EQ(m->cpu.m_regs[4], 1u);
    EXPECT_EQ(m->cpu.m_regs[5], 1u);
    // The code after the return ran in a dispatch of its own: it was noted.
    EXPECT_NE(entries_text().find("entry f90300\n"), std::string::npos);
}

TEST_F(rec_runtime, jumps_out_are_logged_once_when_asked) {
    assembler a(code_base);
    a.op2(op::MOVW, imm(code_base + 0x100, 32), reg(7));
    a.op1(op::JMP, regind(7));
    load(a);
    assembler t(code_base + 0x100);
    t.op2(op::MOVW, imm(code_base, 32), reg(7));
    t.op2(opc::ADDW, imm(1, 32), reg(1));
    t.op1(op::JMP, regind(7));
    load(t);
    rec::code_map map;
    map.entries = {code_base};
    build(map);
    scoped_env log("REC_LOG_LEAVE", "1");
    ::testing::internal::CaptureStderr();
    for (int line = 0; line < 5; line++) rec::run_cycles(656);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_GT(m->cpu.m_regs[1], 10u);
    EXPECT_EQ(err, "rec: f_200000 jumps out to 200100\n");
}

// The native operations' effects on the device, against the interpreter's.
TEST_F(rec_runtime, native_operation_effects) {
    struct op_case {
        const char* name;
        std::function<void(assembler&)> emit;
        std::function<void(v60_device&)> prepare;
        std::function<void(const v60_device&)> check;
        bool normalises = false; // the native form leaves every flag byte 0 or 1
    };
    const op_case cases[] = {
        {"byte load changes only the low byte",
         [](assembler& a) { a.op2(op::MOVB, direct(0x100040), reg(5)); },
         [](v60_device& c) { c.m_regs[5] = 0x12345678; },
         [](const v60_device& c) { EXPECT_EQ(c.m_regs[5], 0x123456A7u); }},
        {"byte load through the I/O space (unmapped ports read 0)",
         [](assembler& a) { a.op2(op::MOVB, direct(0x100040), reg(5)); },
         [](v60_device& c) {
             c.m_regs[5] = 0x12345678;
             c.m_program = &c.m_io_space;
         },
         [](const v60_device& c) { EXPECT_EQ(c.m_regs[5], 0x12345600u); }},
        {"bit 0 set", [](assembler& a) { a.op2(opc::TEST1, immq(0), reg(3)); },
         [](v60_device& c) {
             c.m_regs[3] = 1;
             c.m_flag_ov = 5;
             c.m_flag_s = 0;
             c.m_flag_z = 1;
         },
         [](const v60_device& c) {
             EXPECT_EQ(c.m_flag_cy, 1);
             EXPECT_EQ(c.m_flag_z, 0);
             EXPECT_EQ(c.m_flag_ov, 5);
         }},
        {"bit 31 set", [](assembler& a) { a.op2(opc::TEST1, imm(31, 32), reg(3)); },
         [](v60_device& c) { c.m_regs[3] = 0x80000000; },
         [](const v60_device& c) {
             EXPECT_EQ(c.m_flag_cy, 1);
             EXPECT_EQ(c.m_flag_z, 0);
         }},
        {"be with a zero flag byte of 2",
         [](assembler& a) {
             const int l = a.label();
             a.bcc8(cc::E, l);
             a.db(op::NOP);
             a.bind(l);
         },
         [](v60_device& c) {
             c.m_flag_z = 2;
             c.m_flag_cy = 7;
             c.m_flag_ov = 0;
             c.m_flag_s = 0x80;
         },
         [](const v60_device& c) {
             EXPECT_EQ(c.m_regs[V60_PC], code_base + 3);
             EXPECT_NE(c.m_flag_z, 0);
             EXPECT_NE(c.m_flag_cy, 0);
             EXPECT_EQ(c.m_flag_ov, 0);
             EXPECT_NE(c.m_flag_s, 0);
         },
         true},
    };
    for (const op_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool native : {true, false}) {
            m = std::make_unique<machine>();
            assembler a(code_base);
            c.emit(a);
            const int self = a.bound_label();
            a.br(self);
            load(a);
            m->bus.poke8(0x100040, 0xA7);
            c.prepare(m->cpu);
            std::unique_ptr<scoped_env> off;
            if (!native) off = std::make_unique<scoped_env>("QZ_NO_NATIVE_OPS", "1");
            rec::code_map map;
            map.entries = {code_base};
            build(map);
            EXPECT_EQ(built.native_ops, native ? 2u : 0u);
            rec::run_cycles(8);
            c.check(m->cpu);
            EXPECT_EQ(rec::runtime.cycles_left, 0);
            if (native && c.normalises) {
                for (uint8_t f :
                     {m->cpu.m_flag_cy, m->cpu.m_flag_ov, m->cpu.m_flag_s, m->cpu.m_flag_z})
                    EXPECT_LE(f, 1);
            }
        }
    }
}

TEST_F(rec_runtime, failed_build_keeps_the_previous_one_and_the_stats) {
    assembler a(code_base);
    const int loop = a.bound_label();
    a.op2(opc::ADDW, imm(1, 32), reg(1));
    a.br(loop);
    const uint32_t second = a.here();
    a.db(op::RSR);
    load(a);
    rec::code_map map;
    map.entries = {code_base};
    build(map);
    const auto* table = rec::runtime.entries;
    ASSERT_EQ(rec::runtime.entry_count, 1u);

    map.entries.insert(second);
    rec::stats untouched{7, 7, 7, 7, 7.0};
    generations_before_failure = 1; // the second function, at `second`
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(rec::recompile(code_image(m->bus), map, &untouched));
    char expected[64];
    std::snprintf(expected, sizeof expected, "rec: couldn't make native code for %06x\n", second);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
    generations_before_failure = -1;
    EXPECT_EQ(untouched.functions, 7u);
    EXPECT_EQ(untouched.code_bytes, 7u);
    EXPECT_EQ(untouched.milliseconds, 7.0);
    EXPECT_EQ(rec::runtime.entries, table);
    EXPECT_EQ(rec::runtime.entry_count, 1u);
    rec::run_cycles(80);
    EXPECT_EQ(m->cpu.m_regs[1], 5u); // the first build still runs
}

TEST_F(rec_runtime, build_of_nothing_installs_an_empty_table) {
    build({});
    EXPECT_EQ(built.functions, 0u);
    EXPECT_EQ(built.instructions, 0u);
    EXPECT_EQ(built.native_ops, 0u);
    EXPECT_EQ(built.code_bytes, 0u);
    EXPECT_EQ(rec::runtime.entry_count, 0u);
    EXPECT_GE(built.milliseconds, 0.0);
}

} // namespace
