// Lockstep harness: the same program and state on two devices, one run by the V60
// interpreter and one by the recompiler's runtime, compared after every grant.
#pragma once

#include "../v60/v60_fixture.h"
#include "core/recompiler/codegen.h"
#include "core/recompiler/rec.h"
#include "core/recompiler/rec_runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace rec_test {

using namespace v60_test;

constexpr uint32_t code_base = 0x200000; // the first code range
constexpr uint32_t vector_table = 0x10000;
constexpr uint32_t stack_top = 0x80000;
constexpr uint32_t interrupt_stack = 0x90000;
constexpr uint32_t psw_is = 1u << 28, psw_ie = 1u << 18;

// Encodings beyond the interpreter tests' list.
namespace opc {
constexpr uint8_t ADDW = 0x84, SUBW = 0xAC, CMPW = 0xBC, XORW = 0xB4, ORW = 0x8C, ANDW = 0xA4,
                  TEST1 = 0x87, INW = 0x24, CALL = 0x49, SHLW = 0xAD, INCW = 0xDC, DECW = 0xD4;
}

// The flat V60 address space that the build reads: the bus's RAM (the analyser reads
// nothing above the 16 MB that it covers).
inline std::vector<uint8_t> code_image(const ram_bus& bus) { return bus.ram; }

// A device on its own RAM bus, wired like the interpreter tests' fixture.
struct machine {
    ram_bus bus;
    v60_device cpu{&bus};

    machine() {
        cpu.m_fetch = &bus.fetch_port;
        bus.cpu = &cpu;
        cpu.m_start_pc = code_base;
        cpu.reset();
        cpu.sp() = stack_top;
        cpu.m_regs[V60_ISP] = interrupt_stack;
        cpu.m_regs[V60_SBR] = vector_table;
        cpu.write_psw(psw_is | psw_ie);
        cpu.sp() = stack_top;
        bus.poke8(0xFFFFF0, 0x06); // no code at the reset address: an undefined opcode
        bus.logging = true;
    }
};

// Points the runtime's entries file into a temporary folder for the whole test.
class temp_entries_file {
public:
    temp_entries_file() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        dir = std::filesystem::temp_directory_path() /
              ("rec_test_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::create_directories(dir);
        path = (dir / "runtime_entries.txt").string();
        rec::set_runtime_entries_path(path);
    }
    ~temp_entries_file() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
    std::string path;
};

class lockstep : public ::testing::Test {
protected:
    std::unique_ptr<machine> ref = std::make_unique<machine>();
    std::unique_ptr<machine> jit = std::make_unique<machine>();
    temp_entries_file entries_file;
    rec::stats built{};
    int irq_level = 0;

    void SetUp() override {
        for (machine* m : {ref.get(), jit.get()}) m->cpu.m_irq_ack = [this] { return irq_level; };
    }

    void TearDown() override { rec::install_entry_table(nullptr, 0); }

    // Applies f to both devices (state set-up must be the same on both).
    template <class F>
    void both(F f) {
        f(*ref);
        f(*jit);
    }

    void load(assembler& a) {
        const std::vector<uint8_t> code = a.finish();
        both([&](machine& m) { m.bus.load(a.org, code); });
    }
    void poke32(uint32_t address, uint32_t value) {
        both([&](machine& m) { m.bus.poke32(address, value); });
    }
    void set_vector(int vector, uint32_t handler) {
        poke32(vector_table + 4 * uint32_t(vector), handler);
    }

    // Attaches the runtime and builds native code for the map (or installs no code).
    void build(const rec::code_map& map, bool compile = true) {
        rec::start(&jit->cpu);
        if (compile)
            ASSERT_TRUE(rec::recompile(code_image(jit->bus), map, &built));
        else
            rec::install_entry_table(nullptr, 0);
        both([](machine& m) { m.bus.log.clear(); });
    }

    // One grant to both; true while they agree.
    bool grant(int cycles, int call) {
        ref->cpu.run(cycles);
        rec::run_cycles(cycles);
        return agree(call);
    }

    // Runs `calls` grants in lockstep; stops at the first difference.
    void run(int calls, int cycles = 8) {
        for (int i = 0; i < calls; i++)
            if (!grant(cycles, i)) return;
    }

    bool agree(int call) {
        v60_device& a = ref->cpu;
        v60_device& b = jit->cpu;
        bool same = true;
        const auto check = [&](bool ok, const char* what, uint64_t x, uint64_t y) {
            if (!ok && same)
                ADD_FAILURE() << "call " << call << ": " << what << " interpreter " << std::hex << x
                              << " recompiled " << y << " (pc " << a.pc() << ")";
            same = same && ok;
        };
        for (int r = 0; r < V60_NUM_REGS; r++)
            check(a.m_regs[r] == b.m_regs[r], ("register " + std::to_string(r)).c_str(),
                  a.m_regs[r], b.m_regs[r]);
        const uint8_t fa[] = {a.m_flag_cy, a.m_flag_ov, a.m_flag_s, a.m_flag_z};
        const uint8_t fb[] = {b.m_flag_cy, b.m_flag_ov, b.m_flag_s, b.m_flag_z};
        for (int f = 0; f < 4; f++) check((fa[f] != 0) == (fb[f] != 0), "flag", fa[f], fb[f]);
        check(a.m_cycles == rec::runtime.cycles_left, "cycles", uint32_t(a.m_cycles),
              uint32_t(rec::runtime.cycles_left));
        check(a.m_irq_line == b.m_irq_line, "interrupt line", a.m_irq_line, b.m_irq_line);
        const auto la = ref->bus.data_log();
        const auto lb = jit->bus.data_log();
        check(la == lb, "data accesses", la.size(), lb.size());
        ref->bus.log.clear();
        jit->bus.log.clear();
        return same;
    }

    void expect_same_memory() { EXPECT_TRUE(ref->bus.ram == jit->bus.ram) << "memory differs"; }
};

// Sets an environment variable for the lifetime of the object.
class scoped_env {
public:
    scoped_env(const char* name, const char* value) : name(name) { ::setenv(name, value, 1); }
    ~scoped_env() { ::unsetenv(name); }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    const char* name;
};

} // namespace rec_test
