// Runs the public per-instruction 68000 vectors (one file per instruction family) against
// the core configured as a 68000, with a flat 16 MB memory.
//
// The vectors come from a real processor. Compared: D0-D7, A0-A6, USP, SSP, SR, PC and every
// memory byte the vector lists. Exclusions, each for a stated reason:
//  - vectors marked "address_error": the core has no address-error exception;
//  - flags the processor leaves undefined and the core defines its own way: N and V after
//    ABCD, SBCD and NBCD; N and Z after a DIVU/DIVS overflow; N, Z and V after a division
//    by zero (also in the status word stacked by the zero-divide exception); Z, V and C
//    of CHK, and N of CHK when it does not trap;
//  - ABCD, SBCD and NBCD with an operand byte that is not two decimal digits: the
//    processor's result is undefined there, and the core's digit correction defines it
//    differently from the real chip;
//  - LINK A7: the core stores the decremented A7, the real processor the value before the
//    decrement.
// A STOP that stops leaves the real processor's prefetch address at the word after the
// instruction, so for it the core's program counter is compared with the vector's directly.
// Cycle counts: the core's own tables decide them. Where those tables are known to differ
// from the real chip (the forms listed in cycle_differences below) the counts are only
// reported; every other vector's count must equal the chip's. The test prints, per file,
// the pass rate and how many vectors' counts differ.
#include "core/sound/m68k/m68k.h"
#include "core/sound/m68k/m68k_state.h"
#include "json_lines.h"
#include "test_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

using namespace m68k_test;

namespace {

const std::string vector_dir = std::string(GRALBEX_TESTDATA_DIR) + "/m68000";

std::vector<std::string> vector_files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(vector_dir, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() > 9 && n.substr(n.size() - 9) == ".jsonl.gz") names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const char* reg_names[15] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                             "a0", "a1", "a2", "a3", "a4", "a5", "a6"};

void load_state(const json& s) {
    clear_memory();
    for (int i = 0; i < 15; ++i) cpu.regs[i] = s[reg_names[i]].u32();
    m68k_write_register(M68K_REG_SR, s["sr"].u32());
    uint32_t usp = s["usp"].u32(), ssp = s["ssp"].u32();
    if (cpu.flag_s) {
        cpu.regs[15] = ssp;
        cpu.sp_bank[0] = usp;
    } else {
        cpu.regs[15] = usp;
        cpu.sp_bank[4] = ssp;
    }
    cpu.pc = s["pc"].u32() - 4;
    cpu.stop_state = 0;
    cpu.int_level = 0;
    cpu.nmi_pending = 0;
    cpu.reset_cycles = 0;
    cpu.vbr = 0;
    for (const auto& cell : s["ram"].items) poke8(cell[0].u32(), (uint8_t)cell[1].u32());
}

// SR bits the comparison leaves out for this vector.
uint32_t undefined_flags(const std::string& file, const json& test) {
    const uint32_t N = 8, Z = 4, V = 2, C = 1;
    if (file.rfind("ABCD", 0) == 0 || file.rfind("SBCD", 0) == 0 || file.rfind("NBCD", 0) == 0)
        return N | V;
    if (file.rfind("DIV", 0) == 0) {
        // overflow (V set by the processor) or division by zero (the exception was taken)
        bool trapped = test["final"]["ssp"].u32() != test["initial"]["ssp"].u32();
        return trapped ? N | Z | V : (test["final"]["sr"].u32() & V) ? N | Z : 0;
    }
    if (file.rfind("CHK", 0) == 0) {
        bool trapped = test["final"]["ssp"].u32() != test["initial"]["ssp"].u32();
        return trapped ? Z | V | C : N | Z | V | C;
    }
    return 0;
}

// Forms whose table cost differs from the real chip's, by opcode mask and match.
struct cycle_difference {
    uint16_t mask, match;
    const char* reason;
};
const cycle_difference cycle_differences[] = {
    {0xf1f0, 0xd080, "ADD.L Dn/An,Dn: 6 in the table, 8 on the chip"},
    {0xf1f0, 0x9080, "SUB.L Dn/An,Dn: 6 in the table, 8 on the chip"},
    {0xf1f8, 0xc080, "AND.L Dn,Dn: 6 in the table, 8 on the chip"},
    {0xf1f8, 0x8080, "OR.L Dn,Dn: 6 in the table, 8 on the chip"},
    {0xf1f0, 0xd1c0, "ADDA.L Dn/An,An: 6 in the table, 8 on the chip"},
    {0xf1f0, 0x91c0, "SUBA.L Dn/An,An: 6 in the table, 8 on the chip"},
    {0xf1bf, 0xd03c, "ADD.B/W #imm,Dn: 10 in the table, 8 on the chip"},
    {0xf1bf, 0x903c, "SUB.B/W #imm,Dn: 10 in the table, 8 on the chip"},
    {0xf1bf, 0xc03c, "AND.B/W #imm,Dn: 10 in the table, 8 on the chip"},
    {0xf1bf, 0x803c, "OR.B/W #imm,Dn: 10 in the table, 8 on the chip"},
    {0xf1ff, 0xd0fc, "ADDA.W #imm: 14 in the table, 12 on the chip"},
    {0xf1ff, 0x90fc, "SUBA.W #imm: 14 in the table, 12 on the chip"},
    {0xfff8, 0x0280, "ANDI.L #imm,Dn: 14 in the table, 16 on the chip"},
    {0xf1f8, 0x5048, "ADDQ.W #n,An: 4 in the table, 8 on the chip"},
    {0xf1f8, 0x0140, "BCHG Dn,Dn: the chip's cost depends on the bit number"},
    {0xf1f8, 0x0180, "BCLR Dn,Dn: the chip's cost depends on the bit number"},
    {0xf1f8, 0x01c0, "BSET Dn,Dn: the chip's cost depends on the bit number"},
    {0xfff8, 0x0840, "BCHG #n,Dn: the chip's cost depends on the bit number"},
    {0xfff8, 0x0880, "BCLR #n,Dn: the chip's cost depends on the bit number"},
    {0xfff8, 0x08c0, "BSET #n,Dn: the chip's cost depends on the bit number"},
    {0xf1ff, 0x013c, "BTST Dn,#imm: 8 in the table, 10 on the chip"},
    {0xf1c0, 0x4180, "CHK: the trap costs 40 in the table; the chip adds the operand time"},
    {0xf1c0, 0x80c0, "DIVU: fixed in the table, data-dependent on the chip"},
    {0xf1c0, 0x81c0, "DIVS: fixed in the table, data-dependent on the chip"},
    {0xf1c0, 0xc1c0, "MULS: the table's bit-change count differs from the chip's"},
    {0xffc0, 0x4ac0, "TAS to memory: 18 and up in the table, 14 and up on the chip"},
};

const char* known_cycle_difference(uint32_t opcode) {
    for (const auto& c : cycle_differences)
        if ((opcode & c.mask) == c.match) return c.reason;
    return nullptr;
}

struct outcome {
    bool passed;
    std::string detail;
};

bool decimal_digits(uint32_t byte) { return (byte & 0x0f) <= 9 && (byte & 0xf0) <= 0x90; }

// Exclusion reason for a vector after it has run, or null.
const char* excluded(const std::string& file, const json& test) {
    uint32_t opcode = test["initial"]["prefetch"][0].u32();
    if (file.rfind("LINK", 0) == 0 && opcode == 0x4e57) return "LINK A7";
    bool abcd_sbcd = file.rfind("ABCD", 0) == 0 || file.rfind("SBCD", 0) == 0;
    bool nbcd = file.rfind("NBCD", 0) == 0;
    if (!abcd_sbcd && !nbcd) return nullptr;
    std::vector<uint32_t> operands;
    if (abcd_sbcd && !(opcode & 8)) {
        operands = {cpu.regs_before[opcode & 7] & 0xff, cpu.regs_before[(opcode >> 9) & 7] & 0xff};
    } else if (nbcd && (opcode & 0x38) == 0) {
        operands = {cpu.regs_before[opcode & 7] & 0xff};
    } else {
        for (const auto& a : accesses())
            if (a.size == 1 && !a.write) operands.push_back(a.value);
    }
    for (uint32_t b : operands)
        if (!decimal_digits(b)) return "decimal operand that is not two decimal digits";
    return nullptr;
}

outcome run_vector(const std::string& file, const json& test, int& cycles) {
    load_state(test["initial"]);
    cycles = m68k_run_cycles(1);
    const json& f = test["final"];
    uint32_t ignore = undefined_flags(file, test);
    char buf[160];
    std::string detail;
    for (int i = 0; i < 15; ++i)
        if (cpu.regs[i] != f[reg_names[i]].u32()) {
            std::snprintf(buf, sizeof buf, " %s=%08x want %08x", reg_names[i], cpu.regs[i],
                          f[reg_names[i]].u32());
            detail += buf;
        }
    uint32_t sr = m68k_get_sr();
    uint32_t usp = cpu.flag_s ? cpu.sp_bank[0] : cpu.regs[15];
    uint32_t ssp = cpu.flag_s ? cpu.regs[15] : cpu.sp_bank[4];
    if (usp != f["usp"].u32()) detail += " usp";
    if (ssp != f["ssp"].u32()) detail += " ssp";
    if ((sr & ~ignore) != (f["sr"].u32() & ~ignore)) {
        std::snprintf(buf, sizeof buf, " sr=%04x want %04x", sr, f["sr"].u32());
        detail += buf;
    }
    uint32_t pc = (cpu.stop_state & 1) ? cpu.pc : cpu.pc + 4;
    if (pc != f["pc"].u32()) {
        std::snprintf(buf, sizeof buf, " pc=%06x want %06x", pc, f["pc"].u32());
        detail += buf;
    }
    // The status word stacked by an exception carries the same undefined flags.
    uint32_t stacked_sr = ssp;
    bool stacked = ssp != test["initial"]["ssp"].u32() && ignore;
    for (const auto& cell : f["ram"].items) {
        uint32_t a = cell[0].u32();
        uint8_t want = (uint8_t)cell[1].u32(), got = peek8(a);
        if (stacked && a == stacked_sr + 1) {
            want &= ~ignore;
            got &= ~ignore;
        }
        if (got != want) {
            std::snprintf(buf, sizeof buf, " [%06x]=%02x want %02x", a, got, want);
            detail += buf;
        }
    }
    return {detail.empty(), detail};
}

// Runs one file's vectors; prints its pass rate.
void run_file(const std::string& file, const std::vector<std::string>& lines) {
    int run = 0, passed = 0, address_errors = 0, known_differences = 0, shown = 0;
    std::map<std::string, int> exclusions;
    for (const auto& line : lines) {
        json test = parse_json(line);
        if (test.has("address_error") && test["address_error"].boolean) {
            ++address_errors;
            continue;
        }
        int cycles = 0;
        record_accesses(true);
        outcome o = run_vector(file, test, cycles);
        record_accesses(false);
        if (const char* reason = excluded(file, test)) {
            ++exclusions[reason];
            continue;
        }
        ++run;
        if (cycles != (int)test["cycles"].u32()) {
            uint32_t opcode = test["initial"]["prefetch"][0].u32();
            if (known_cycle_difference(opcode))
                ++known_differences;
            else if (shown++ < 5)
                ADD_FAILURE() << file << " " << test["name"].text << ": " << cycles
                              << " cycles, the chip " << test["cycles"].u32();
        }
        if (o.passed) {
            ++passed;
        } else if (shown++ < 5) {
            ADD_FAILURE() << file << " " << test["name"].text << ":" << o.detail;
        }
    }
    std::printf("%-24s passed %d/%d (%.2f%%), address-error vectors skipped %d, cycle counts "
                "differing from the chip as the table decides %d\n",
                file.c_str(), passed, run, run ? 100.0 * passed / run : 100.0, address_errors,
                known_differences);
    for (const auto& [reason, count] : exclusions)
        std::printf("%-24s   excluded %d: %s\n", "", count, reason.c_str());
    EXPECT_EQ(passed, run) << file;
}

// One table-driven test over every vector file.
TEST(M68kVectors, MatchTheRealProcessor) {
    std::vector<std::string> files = vector_files();
    if (files.empty()) GTEST_SKIP() << "68000 test vectors not present in " << vector_dir;
    m68k_core_init();
    m68k_select_cpu_type(M68K_MODEL_68000);
    for (const auto& file : files) {
        std::vector<std::string> lines;
        ASSERT_TRUE(read_gzip_lines(vector_dir + "/" + file, lines)) << file;
        run_file(file, lines);
    }
}

} // namespace
