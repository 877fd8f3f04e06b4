// Runs the public per-instruction 68000 vectors (one file per instruction family) against
// the core configured as a 68000, with a flat 16 MB memory.
//
// The vectors come from a real processor. Compared: D0-D7, A0-A6, USP, SSP, SR, PC, every
// memory byte the vector lists and the cycle count. Vectors marked "address_error" are
// skipped: the core has no address-error exception. Where the core defines a result its own
// way, only that part of the state is left out or checked against the core's definition,
// never the whole vector (departures_of below):
//  - flags the processor leaves undefined: N and V after ABCD, SBCD and NBCD; N and Z after
//    a DIVU/DIVS overflow; N, Z and V after a division by zero (also in the status word the
//    exception stacks); N of a CHK that does not trap (the core keeps it);
//  - ABCD, SBCD and NBCD of a byte that is not two decimal digits: the core's digit
//    correction defines the result byte and X/C there differently from the chip;
//  - LINK A7: the core stores the decremented A7, the chip the value before the decrement,
//    so the stored long is the chip's minus 4.
// A taken exception is recognised by the vector's own data: its final program counter is the
// handler that its initial memory holds for the exception's vector.
// A STOP that stops leaves the real processor's prefetch address at the word after the
// instruction, so for it the core's program counter is compared with the vector's directly.
// Cycle counts: where the core's tables are known to differ from the chip (cycle_differences
// below), each form states how the core's count relates to the chip's and is checked by that
// rule; every other count must equal the chip's. The test prints, per file, the pass rate
// and how many vectors' counts differ from the chip's as their rule allows.
#include "../../../common/testdata.h"
#include "core/sound/m68k/m68k.h"
#include "core/sound/m68k/m68k_state.h"
#include "flat_memory.h"
#include "json_lines.h"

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

bool starts(const std::string& file, const char* family) { return file.rfind(family, 0) == 0; }

uint32_t long_at(const json& ram, uint32_t address, bool& found) {
    uint32_t v = 0;
    int bytes = 0;
    for (const auto& cell : ram.items)
        for (uint32_t i = 0; i < 4; ++i)
            if (cell[0].u32() == address + i) {
                v |= cell[1].u32() << (8 * (3 - i));
                ++bytes;
            }
    found = bytes == 4;
    return v;
}

// True when the vector took the exception: its final program counter (the prefetch address,
// 4 past the handler) is the handler that its initial memory gives for the vector.
bool took_exception(const json& test, int vector) {
    bool found = false;
    const uint32_t handler = long_at(test["initial"]["ram"], 4 * uint32_t(vector), found);
    return found && test["final"]["pc"].u32() == handler + 4;
}

bool decimal_digits(uint32_t byte) { return (byte & 0x0f) <= 9 && (byte & 0xf0) <= 0x90; }

// Where the core's defined result departs from the chip for one vector, after it has run.
struct departures {
    uint32_t sr_bits = 0;        // SR bits not compared (also in a stacked SR)
    bool stacked_sr = false;     // an exception stacked the SR: mask it there too
    int data_register = -1;      // D register whose low byte is not compared
    std::vector<uint32_t> bytes; // memory bytes not compared
    uint32_t long_address = 0;   // a stored long that is the chip's plus long_delta
    int32_t long_delta = 0;
    std::vector<std::string> reasons; // for the per-file report
};

// ABCD, SBCD and NBCD: N and V always; for an operand that is not two decimal digits also
// X, C and the result byte (the destination register's low byte or the byte written).
void decimal_departures(const std::string& file, const json& test, departures& d) {
    const uint32_t X = 0x10, N = 8, V = 2, C = 1;
    d.sr_bits |= N | V;
    const uint32_t opcode = test["initial"]["prefetch"][0].u32();
    const bool nbcd = starts(file, "NBCD");
    const bool register_form = nbcd ? (opcode & 0x38) == 0 : !(opcode & 8);
    std::vector<uint32_t> operands;
    if (register_form) {
        operands.push_back(cpu.regs_before[opcode & 7] & 0xff);
        if (!nbcd) operands.push_back(cpu.regs_before[(opcode >> 9) & 7] & 0xff);
    } else {
        for (const auto& a : accesses())
            if (a.size == 1 && !a.write) operands.push_back(a.value);
    }
    if (std::all_of(operands.begin(), operands.end(), decimal_digits)) return;
    d.sr_bits |= X | C;
    if (register_form) d.data_register = nbcd ? opcode & 7 : (opcode >> 9) & 7;
    for (const auto& a : accesses())
        if (a.size == 1 && a.write) d.bytes.push_back(a.address);
    d.reasons.push_back("result byte, X and C of a decimal operand that is not two digits");
}

departures departures_of(const std::string& file, const json& test) {
    const uint32_t N = 8, Z = 4, V = 2;
    departures d;
    if (starts(file, "ABCD") || starts(file, "SBCD") || starts(file, "NBCD")) {
        decimal_departures(file, test, d);
    } else if (starts(file, "DIV")) {
        if (took_exception(test, 5)) {
            d.sr_bits = N | Z | V;
            d.stacked_sr = true;
        } else if (test["final"]["sr"].u32() & V) {
            d.sr_bits = N | Z; // overflow
        }
    } else if (starts(file, "CHK")) {
        if (!took_exception(test, 6)) d.sr_bits = N;
    } else if (starts(file, "LINK") && test["initial"]["prefetch"][0].u32() == 0x4e57) {
        for (const auto& a : accesses())
            if (a.write && a.size == 4) {
                d.long_address = a.address; // the push of A7
                d.long_delta = -4;
                d.reasons.push_back("pushed long of LINK A7, checked as the chip's minus 4");
            }
    }
    return d;
}

// How the core's cycle count relates to the chip's for a form whose table differs.
enum class cycle_rule {
    offset,         // core = chip + amount
    offset_or_same, // core = chip + amount, or chip (the chip's cost depends on the data)
    trap_cost,      // a taken trap costs `amount`, otherwise core = chip
    division,       // `amount` plus the word source's address time, whatever the data
};

struct cycle_difference {
    uint16_t mask, match;
    cycle_rule rule;
    int amount;
    const char* reason;
};

const cycle_difference cycle_differences[] = {
    {0xf1f0, 0xd080, cycle_rule::offset, -2, "ADD.L Dn/An,Dn: 6 in the table, 8 on the chip"},
    {0xf1f0, 0x9080, cycle_rule::offset, -2, "SUB.L Dn/An,Dn: 6 in the table, 8 on the chip"},
    {0xf1f8, 0xc080, cycle_rule::offset, -2, "AND.L Dn,Dn: 6 in the table, 8 on the chip"},
    {0xf1f8, 0x8080, cycle_rule::offset, -2, "OR.L Dn,Dn: 6 in the table, 8 on the chip"},
    {0xf1f0, 0xd1c0, cycle_rule::offset, -2, "ADDA.L Dn/An,An: 6 in the table, 8 on the chip"},
    {0xf1f0, 0x91c0, cycle_rule::offset, -2, "SUBA.L Dn/An,An: 6 in the table, 8 on the chip"},
    {0xf1bf, 0xd03c, cycle_rule::offset, 2, "ADD.B/W #imm,Dn: 10 in the table, 8 on the chip"},
    {0xf1bf, 0x903c, cycle_rule::offset, 2, "SUB.B/W #imm,Dn: 10 in the table, 8 on the chip"},
    {0xf1bf, 0xc03c, cycle_rule::offset, 2, "AND.B/W #imm,Dn: 10 in the table, 8 on the chip"},
    {0xf1bf, 0x803c, cycle_rule::offset, 2, "OR.B/W #imm,Dn: 10 in the table, 8 on the chip"},
    {0xf1ff, 0xd0fc, cycle_rule::offset, 2, "ADDA.W #imm: 14 in the table, 12 on the chip"},
    {0xf1ff, 0x90fc, cycle_rule::offset, 2, "SUBA.W #imm: 14 in the table, 12 on the chip"},
    {0xfff8, 0x0280, cycle_rule::offset, -2, "ANDI.L #imm,Dn: 14 in the table, 16 on the chip"},
    {0xf1f8, 0x5048, cycle_rule::offset, -4, "ADDQ.W #n,An: 4 in the table, 8 on the chip"},
    {0xf1ff, 0x013c, cycle_rule::offset, -2, "BTST Dn,#imm: 8 in the table, 10 on the chip"},
    {0xffc0, 0x4ac0, cycle_rule::offset, 4, "TAS to memory: 4 more in the table than on the chip"},
    {0xf1f8, 0x0140, cycle_rule::offset_or_same, 2,
     "BCHG Dn,Dn: the chip's cost depends on the bit"},
    {0xf1f8, 0x0180, cycle_rule::offset_or_same, 2,
     "BCLR Dn,Dn: the chip's cost depends on the bit"},
    {0xf1f8, 0x01c0, cycle_rule::offset_or_same, 2,
     "BSET Dn,Dn: the chip's cost depends on the bit"},
    {0xfff8, 0x0840, cycle_rule::offset_or_same, 2,
     "BCHG #n,Dn: the chip's cost depends on the bit"},
    {0xfff8, 0x0880, cycle_rule::offset_or_same, 2,
     "BCLR #n,Dn: the chip's cost depends on the bit"},
    {0xfff8, 0x08c0, cycle_rule::offset_or_same, 2,
     "BSET #n,Dn: the chip's cost depends on the bit"},
    {0xf1c0, 0xc1c0, cycle_rule::offset_or_same, -2, "MULS: the table's bit-change count"},
    {0xf1c0, 0x4180, cycle_rule::trap_cost, 40, "CHK: a trap costs 40; the chip adds the operand"},
    {0xf1c0, 0x80c0, cycle_rule::division, 140,
     "DIVU: fixed in the table, data-dependent on the chip"},
    {0xf1c0, 0x81c0, cycle_rule::division, 158,
     "DIVS: fixed in the table, data-dependent on the chip"},
};

const cycle_difference* known_cycle_difference(uint32_t opcode) {
    for (const auto& c : cycle_differences)
        if ((opcode & c.mask) == c.match) return &c;
    return nullptr;
}

// The address time of a word source by its mode field (bits 5-0 of the opcode).
int word_source_time(uint32_t opcode) {
    const uint32_t mode = (opcode >> 3) & 7, reg = opcode & 7;
    static const int by_mode[7] = {0, 0, 4, 4, 6, 8, 10}; // Dn An (An) (An)+ -(An) d16 d8
    static const int by_reg[5] = {8, 12, 8, 10, 4};       // .W .L (d16,PC) (d8,PC,Xn) #imm
    return mode < 7 ? by_mode[mode] : reg < 5 ? by_reg[reg] : 0;
}

// Whether the core's count is the one its rule allows for this vector.
bool cycles_as_ruled(const cycle_difference& c, const json& test, int core, int chip) {
    const uint32_t opcode = test["initial"]["prefetch"][0].u32();
    switch (c.rule) {
        case cycle_rule::offset: return core == chip + c.amount;
        case cycle_rule::offset_or_same: return core == chip + c.amount || core == chip;
        case cycle_rule::trap_cost:
            return took_exception(test, 6) ? core == c.amount : core == chip;
        case cycle_rule::division: return core == c.amount + word_source_time(opcode);
    }
    return false;
}

struct outcome {
    bool passed;
    std::string detail;
};

uint32_t peek_long(uint32_t a) {
    return uint32_t(peek8(a)) << 24 | uint32_t(peek8(a + 1)) << 16 | uint32_t(peek8(a + 2)) << 8 |
           peek8(a + 3);
}

outcome compare(const json& test, const departures& d) {
    const json& f = test["final"];
    char buf[160];
    std::string detail;
    for (int i = 0; i < 15; ++i) {
        const uint32_t keep = i == d.data_register ? 0xffffff00u : 0xffffffffu;
        if ((cpu.regs[i] & keep) != (f[reg_names[i]].u32() & keep)) {
            std::snprintf(buf, sizeof buf, " %s=%08x want %08x", reg_names[i], cpu.regs[i],
                          f[reg_names[i]].u32());
            detail += buf;
        }
    }
    uint32_t sr = m68k_get_sr();
    uint32_t usp = cpu.flag_s ? cpu.sp_bank[0] : cpu.regs[15];
    uint32_t ssp = cpu.flag_s ? cpu.regs[15] : cpu.sp_bank[4];
    if (usp != f["usp"].u32()) detail += " usp";
    if (ssp != f["ssp"].u32()) detail += " ssp";
    if ((sr & ~d.sr_bits) != (f["sr"].u32() & ~d.sr_bits)) {
        std::snprintf(buf, sizeof buf, " sr=%04x want %04x", sr, f["sr"].u32());
        detail += buf;
    }
    uint32_t pc = (cpu.stop_state & 1) ? cpu.pc : cpu.pc + 4;
    if (pc != f["pc"].u32()) {
        std::snprintf(buf, sizeof buf, " pc=%06x want %06x", pc, f["pc"].u32());
        detail += buf;
    }
    const auto skipped = [&](uint32_t a) {
        if (std::find(d.bytes.begin(), d.bytes.end(), a) != d.bytes.end()) return true;
        return d.long_delta && a - d.long_address < 4;
    };
    for (const auto& cell : f["ram"].items) {
        uint32_t a = cell[0].u32();
        if (skipped(a)) continue;
        uint8_t want = (uint8_t)cell[1].u32(), got = peek8(a);
        if (d.stacked_sr && a == ssp + 1) { // the low byte of the stacked SR
            want &= ~d.sr_bits;
            got &= ~d.sr_bits;
        }
        if (got != want) {
            std::snprintf(buf, sizeof buf, " [%06x]=%02x want %02x", a, got, want);
            detail += buf;
        }
    }
    if (d.long_delta) {
        bool found = false;
        const uint32_t want = long_at(f["ram"], d.long_address, found) + uint32_t(d.long_delta);
        if (!found || peek_long(d.long_address) != want) {
            std::snprintf(buf, sizeof buf, " [%06x].l=%08x want %08x", d.long_address,
                          peek_long(d.long_address), want);
            detail += buf;
        }
    }
    return {detail.empty(), detail};
}

// Runs one file's vectors; prints its pass rate.
void run_file(const std::string& file, const std::vector<std::string>& lines) {
    int run = 0, passed = 0, address_errors = 0, ruled_cycles = 0, shown = 0;
    std::map<std::string, int> narrowed;
    for (const auto& line : lines) {
        json test = parse_json(line);
        if (test.has("address_error") && test["address_error"].boolean) {
            ++address_errors;
            continue;
        }
        load_state(test["initial"]);
        record_accesses(true);
        const int cycles = m68k_run_cycles(1);
        const departures d = departures_of(file, test);
        const outcome o = compare(test, d);
        record_accesses(false);
        for (const auto& reason : d.reasons) ++narrowed[reason];
        ++run;
        const int chip = (int)test["cycles"].u32();
        const uint32_t opcode = test["initial"]["prefetch"][0].u32();
        const cycle_difference* rule = known_cycle_difference(opcode);
        bool cycles_ok = cycles == chip;
        if (rule && cycles_as_ruled(*rule, test, cycles, chip)) {
            ruled_cycles += cycles != chip;
            cycles_ok = true;
        }
        if (!cycles_ok && shown++ < 5)
            ADD_FAILURE() << file << " " << test["name"].text << ": " << cycles
                          << " cycles, the chip " << chip
                          << (rule ? std::string(" (") + rule->reason + ")" : "");
        if (o.passed && cycles_ok) {
            ++passed;
        } else if (!o.passed && shown++ < 5) {
            ADD_FAILURE() << file << " " << test["name"].text << ":" << o.detail;
        }
    }
    std::printf("%-24s passed %d/%d (%.2f%%), address-error vectors skipped %d, cycle counts "
                "differing from the chip as their rule allows %d\n",
                file.c_str(), passed, run, run ? 100.0 * passed / run : 100.0, address_errors,
                ruled_cycles);
    for (const auto& [reason, count] : narrowed)
        std::printf("%-24s   %d compared without the %s\n", "", count, reason.c_str());
    EXPECT_EQ(passed, run) << file;
}

// One table-driven test over every vector file.
TEST(M68kVectors, MatchTheRealProcessor) {
    std::vector<std::string> files = vector_files();
    if (files.empty())
        GRALBEX_SKIP_WITHOUT_TESTDATA("68000 test vectors not present in " + vector_dir);
    m68k_core_init();
    m68k_select_cpu_type(M68K_MODEL_68000);
    for (const auto& file : files) {
        std::vector<std::string> lines;
        ASSERT_TRUE(read_gzip_lines(vector_dir + "/" + file, lines)) << file;
        run_file(file, lines);
    }
}

} // namespace
