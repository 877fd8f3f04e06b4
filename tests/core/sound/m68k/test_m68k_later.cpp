// The later models' paths of the 680x0 core, run as programs assembled at test time for
// each model (bit fields, compare-and-swap, long multiply and divide, CHK2/CMP2, MOVEC,
// TRAPcc, RTD), and the same opcodes on a 68000, which takes the exceptions.
#include "assembler.h"
#include "core/sound/m68k/m68k.h"
#include "core/sound/m68k/m68k_state.h"
#include "flat_memory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace m68k_test;

namespace {

// Assembles 680x0 programs at test time, runs each on a chosen model of the emulated core until it
// executes STOP, and reads the outcome back from memory. table_program turns a list of
// program_case rows into one program that restores a fixed state before each case, runs its setup
// and op, saves the status register, runs its result code and stores a 24-byte record at out + i *
// 24. check_table runs that source on every listed model and compares each record with its row.
// vector_table provides exception stubs that write the vector number to lastvec, and the
// hand-written programs reuse it. run must come before result, since run refills the shared `sym`
// map that result reads.
struct model_info {
    int model;
    const char* flag; // assembler processor option
};
constexpr model_info m68000{M68K_MODEL_68000, "-m68020"}; // later opcodes, run on a 68000
constexpr model_info m68010{M68K_MODEL_68010, "-m68010"};
constexpr model_info m68010_later{M68K_MODEL_68010, "-m68020"}; // later opcodes on a 68010
constexpr model_info m68ec020{M68K_MODEL_68EC020, "-m68020"};
constexpr model_info m68020{M68K_MODEL_68020, "-m68020"};
constexpr model_info m68ec030{M68K_MODEL_68EC030, "-m68030"};
constexpr model_info m68030{M68K_MODEL_68030, "-m68030"};
constexpr model_info m68040{M68K_MODEL_68040, "-m68040"};
const model_info later_models[] = {m68ec020, m68020, m68ec030, m68030, m68040};

// One case of a program table: `setup` and `op` run from a fixed state (supervisor, CCR 0,
// D0-D7 0, A0 = data, the three longs from data - 4 cleared); the status register is taken
// right after `op`, then `result` runs (it leaves the value to check in D0).
struct program_case {
    const char* setup;
    const char* op;
    const char* result;
    // Expected D0 after `result` has run.
    uint32_t d0;
    // Compared only with the low four bits of the saved status register, so X is never checked.
    uint32_t ccr;         // N, Z, V, C
    // Compared with lastvec, the number that a vector stub wrote.
    int vector = 0;       // exception taken by the case, 0 for none
    uint32_t mem[3] = {}; // longs at data - 4, data, data + 4 (checked when `check_mem`)
    bool check_mem = false;
};

// Outcome of one case as the program stored it.
struct case_result {
    // Same order as the record that table_program writes: D0 at +0, the status register at +4,
    // lastvec at +8 and the three data longs at +12, +16 and +20.
    uint32_t d0, sr, vector, mem[3];
};

// Bytes per case record: six longs. Case 2, for example, stores at out+48.
constexpr int RECORD = 24;

// Vector table: every vector v from 2 on goes to a stub that notes v in `lastvec`; the
// instruction traps (zero divide, CHK, TRAPcc) return, the others stop the program.
std::string vector_table() {
    // Vector 0 holds the initial supervisor stack pointer 0x8000 and vector 1 the initial PC
    // `start`. The stubs are placed at 0x400, past the 256 bytes taken by the 64 table entries.
    std::string s = "    .text\n    .org 0\n    dc.l 0x8000, start\n";
    for (int v = 2; v < 64; ++v) s += "    dc.l v" + std::to_string(v) + "\n";
    s += "    .org 0x400\n";
    for (int v = 2; v < 64; ++v) {
        // These three exceptions stack the address of the next instruction, so `rte` resumes the
        // case and its record is still stored. Every other vector stops the processor, which
        // leaves `finished` at 0.
        bool returns = v == 5 || v == 6 || v == 7;
        s += 'v' + std::to_string(v) + ": move.l #" + std::to_string(v) + ",lastvec\n" +
             (returns ? "    rte\n" : "    stop #0x2700\n");
    }
    return s;
}

std::string table_program(const std::vector<program_case>& cases) {
    std::string s = vector_table() + "start:\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        // Assembler expression for this case's record, for example "out+48" for i = 2.
        std::string out = "out+" + std::to_string(i * RECORD);
        // Resets per case: A0 = data (0x4004), the three longs around it cleared, lastvec cleared,
        // D0-D7 zeroed from `zeros`, and SR 0x2700 (supervisor, interrupt mask 7, CCR 0).
        s += "    lea data,%a0\n    clr.l data-4\n    clr.l data\n    clr.l data+4\n"
             "    clr.l lastvec\n    movem.l zeros,%d0-%d7\n    move.w #0x2700,%sr\n";
        s += std::string("    ") + cases[i].setup + "\n    " + cases[i].op + "\n";
        // SR is copied into D7 right after `op`, so flag changes made by `result` never reach the
        // record. D7's upper word is 0 from the MOVEM.
        s += "    move.w %sr,%d7\n    " + std::string(cases[i].result) + "\n";
        s += "    move.l %d0," + out + "\n    move.l %d7," + out + "+4\n";
        s += "    move.l lastvec," + out + "+8\n    move.l data-4," + out + "+12\n";
        s += "    move.l data," + out + "+16\n    move.l data+4," + out + "+20\n";
    }
    // `finished` becomes 1 only after the last case has stored its record. `data` follows a long
    // at 0x4000, so data - 4 is 0x4000. Records start at 0x5000, below the stack that starts at
    // 0x8000.
    s += "    move.l #1,finished\n    stop #0x2700\n"
         "pcdata: dc.l 0xbeef1234\n"
         "zeros: dc.l 0,0,0,0,0,0,0,0\n"
         "    .org 0x4000\n    dc.l 0\ndata: dc.l 0,0,0\n"
         "lastvec: dc.l 0\nfinished: dc.l 0\n"
         "    .org 0x5000\nout:\n";
    return s;
}

class M68kLater : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test assembles its programs with the external binutils, so without them the test
        // is skipped and not failed.
        if (!have_assembler()) GTEST_SKIP() << "m68k-linux-gnu binutils not installed";
        m68k_core_init();
    }
    // Assembles `source` for the model, resets the processor and runs until it stops.
    bool run(const model_info& m, const std::string& source) {
        // An empty symbol map is treated as a failed assembly.
        sym = load_program(source, m.flag);
        if (sym.empty()) return false;
        // The model is selected before the reset, and IRQ level, NMI, PMMU and registers are
        // cleared first, because the core's state persists between runs in one process.
        m68k_select_cpu_type(m.model);
        m68k_set_irq_level(0);
        cpu.nmi_pending = 0;
        cpu.pmmu_enabled = 0;
        for (auto& r : cpu.regs) r = 0;
        m68k_reset_cpu();
        // At most 200 slices of 10000 cycles, 2,000,000 in all. Bit 0 of stop_state marks that
        // STOP was reached, and a program that never stops makes run return false.
        for (int i = 0; i < 200 && !(cpu.stop_state & 1); ++i) m68k_run_cycles(10000);
        return cpu.stop_state & 1;
    }
    case_result result(size_t i) {
        // Record i starts at out + i * 24, in the same layout that table_program wrote.
        uint32_t a = sym["out"] + (uint32_t)(i * RECORD);
        return {peek32(a),
                peek32(a + 4),
                peek32(a + 8),
                {peek32(a + 12), peek32(a + 16), peek32(a + 20)}};
    }
    // Runs a table on each model and checks every case.
    void check_table(const std::vector<program_case>& cases,
                     std::initializer_list<model_info> models) {
        // One source text serves every model. Only the CPU type passed to the core changes, and
        // the assembler option comes from each model_info.
        std::string source = table_program(cases);
        for (const auto& m : models) {
            ASSERT_TRUE(run(m, source)) << m.flag;
            // A 0 here means some case took an exception whose stub stops, and lastvec names that
            // exception.
            EXPECT_EQ(peek32(sym["finished"]), 1u)
                << "model " << m.model << " stopped early, vector " << peek32(sym["lastvec"]);
            for (size_t i = 0; i < cases.size(); ++i) {
                const auto& c = cases[i];
                case_result r = result(i);
                std::string what =
                    std::string("model ") + std::to_string(m.model) + ": " + c.setup + " / " + c.op;
                EXPECT_EQ(r.d0, c.d0) << what;
                EXPECT_EQ(r.sr & 0xf, c.ccr) << what;
                EXPECT_EQ((int)r.vector, c.vector) << what;
                // Memory is compared only for rows that ask for it, because most rows leave the
                // data longs at their cleared value.
                if (c.check_mem) {
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(r.mem[k], c.mem[k]) << what << " long " << k;
                }
            }
        }
    }
    // Filled by run from the assembler's symbols and read by result, check_table and the tests, so
    // it always describes the last program run.
    std::map<std::string, uint32_t> sym;
};

// The CCR bit values used in the expected-flag columns.
constexpr uint32_t N = 8, Z = 4, V = 2, C = 1;

// ---------------------------------------------------------------- bit fields

TEST_F(M68kLater, BitFieldsInRegistersAndMemory) {
    // Fields count from the most significant bit. For example, 0x12345678{#4:#8} gives 0x23. A
    // register width of 64 is taken modulo 32, and 0 means 32, so the whole register is read. A
    // register offset wraps: 40 acts as 8, and -4 takes the low nibble 8 and then the high nibble
    // 1, giving 0x81. In memory, offset -9 starts in the byte at data - 2, bit 7, so the two bits
    // are 1 and 1, giving 3. An empty bfffo field returns offset plus width, here 24.
    std::vector<program_case> cases = {
        // data register: offsets and widths
        {"move.l #0x12345678,%d1", "bfextu %d1{#4:#8},%d0", "", 0x23, 0},
        {"move.l #0x87654321,%d1", "bfexts %d1{#0:#8},%d0", "", 0xffffff87, N},
        {"move.l #0x87654321,%d1", "bfexts %d1{#0:#32},%d0", "", 0x87654321, N},
        {"move.l #0x87654321,%d1\n moveq #0x40,%d3", "bfextu %d1{#0:%d3},%d0", "", 0x87654321, N},
        {"moveq #0,%d1", "bfchg %d1{#28:#8}", "move.l %d1,%d0", 0xf000000f, Z},
        {"move.l #0x12345678,%d1\n moveq #40,%d2", "bfextu %d1{%d2:#8},%d0", "", 0x34, 0},
        {"move.l #0x12345678,%d1\n moveq #-4,%d2", "bfextu %d1{%d2:#8},%d0", "", 0x81, N},
        {"move.l #0x8000,%d1", "bfffo %d1{#8:#16},%d0", "", 16, 0},
        {"moveq #0,%d1", "bfffo %d1{#8:#16},%d0", "", 24, Z},
        {"moveq #0xa,%d0", "bfins %d0,%d1{#4:#4}", "move.l %d1,%d0", 0x0a000000, N},
        {"moveq #0x10,%d0\n moveq #-1,%d1", "bfins %d0,%d1{#0:#4}", "move.l %d1,%d0", 0x0fffffff,
         Z},
        {"moveq #0,%d1", "bfset %d1{#30:#4}", "move.l %d1,%d0", 0xc0000003, Z},
        {"moveq #-1,%d1", "bfclr %d1{#0:#1}", "move.l %d1,%d0", 0x7fffffff, N},
        {"move.l #0x00f00000,%d1", "bftst %d1{#8:#4}", "", 0, N},
        // memory: byte address from the signed offset, spans of one to five bytes (the test
        // bus, like the board's, ignores bit 0 of word and long addresses: fields start in
        // even bytes here)
        {"move.l #0x12345678,(%a0)", "bfextu (%a0){#4:#8},%d0", "", 0x23, 0},
        {"move.l #0x0000cd00,4(%a0)\n moveq #48,%d2", "bfextu (%a0){%d2:#8},%d0", "", 0xcd, N},
        {"move.l #0x000001ff,-4(%a0)\n moveq #-9,%d2", "bfextu (%a0){%d2:#2},%d0", "", 3, N},
        {"moveq #-16,%d2", "bfffo (%a0){%d2:#8},%d0", "", 0xfffffff8, Z},
        {"", "bfset (%a0){#5:#32}", "", 0, Z, 0, {0, 0x07ffffff, 0xf8000000}, true},
        {"move.l #-1,(%a0)\n move.l #-1,4(%a0)",
         "bfins %d0,(%a0){#4:#32}",
         "",
         0,
         Z,
         0,
         {0, 0xf0000000, 0x0fffffff},
         true},
        {"move.b #0x0f,4(%a0)", "bftst (%a0){#4:#32}", "", 0, Z},
        {"move.b #0x10,4(%a0)", "bftst (%a0){#4:#32}", "", 0, 0},
        {"move.w #0xff00,(%a0)", "bfchg (%a0){#4:#8}", "", 0, N, 0, {0, 0xf0f00000, 0}, true},
        {"move.l #0x00008000,(%a0)\n moveq #4,%d3", "bfexts (-2,%a0,%d3.w){#0:#8},%d0", "",
         0xffffff80, N},
        {"", "bfextu pcdata(%pc){#0:#16},%d0", "", 0xbeef, N},
        {"move.l #0x0000ff00,(%a0)", "bfffo 2(%a0){#0:#8},%d0", "", 0, N},
    };
    // These opcodes exist only from the 68020 on.
    check_table(cases, {m68ec020, m68020, m68ec030, m68030, m68040});
}

// ---------------------------------------------------------------- compare and swap

TEST_F(M68kLater, CompareAndSwapHitAndMiss) {
    // Shared CAS2 setup: 1 at data and 2 at data + 4 (A1), update values 10 and 20 in D3 and D4,
    // and D2 = 7 so the compare values come from the variants below.
    const char* two = "move.l #1,(%a0)\n move.l #2,4(%a0)\n lea 4(%a0),%a1\n"
                      " moveq #10,%d3\n moveq #20,%d4\n moveq #7,%d2";
    std::string hit = std::string(two) + "\n moveq #1,%d1\n moveq #2,%d2";
    std::string first_fails = std::string(two) + "\n moveq #3,%d1";
    std::string second_fails = std::string(two) + "\n moveq #1,%d1\n moveq #5,%d2";
    std::string same_dc = std::string(two) + "\n moveq #9,%d1";
    // Flags are those of comparing memory minus the compare register. A miss at 7 against 5 gives
    // 2 and clears all flags, and CAS2 with memory 1 against compare 3 gives -2, so N and C are
    // set. On a miss the compare registers receive the memory values. With D1 used twice, it ends
    // holding the second long, 2. A byte postincrement of A7 steps by 2, giving 0x4006 where A0
    // gives 0x4005.
    std::vector<program_case> cases = {
        {"move.l #5,(%a0)\n moveq #5,%d1\n moveq #9,%d2",
         "cas.l %d1,%d2,(%a0)",
         "move.l %d1,%d0",
         5,
         Z,
         0,
         {0, 9, 0},
         true},
        {"move.l #7,(%a0)\n moveq #5,%d1\n moveq #9,%d2",
         "cas.l %d1,%d2,(%a0)",
         "move.l %d1,%d0",
         7,
         0,
         0,
         {0, 7, 0},
         true},
        {"move.l #0x12340000,(%a0)\n move.l #0xaaaa0005,%d1", "cas.w %d1,%d2,(%a0)",
         "move.l %d1,%d0", 0xaaaa1234, 0},
        {"moveq #0x55,%d2",
         "cas.b %d1,%d2,(%a0)+",
         "move.l %a0,%d0",
         0x4005,
         Z,
         0,
         {0, 0x55000000, 0},
         true},
        {"move.l %a7,%a5\n lea data,%a7\n moveq #0x66,%d2",
         "cas.b %d1,%d2,(%a7)+",
         "move.l %a7,%d0\n move.l %a5,%a7",
         0x4006,
         Z,
         0,
         {0, 0x66000000, 0},
         true},
        {"move.l #0x80,(%a0)\n moveq #1,%d1", "cas.l %d1,%d2,(%a0)", "move.l %d1,%d0", 0x80, 0},
        {hit.c_str(), "cas2.l %d1:%d2,%d3:%d4,(%a0):(%a1)", "", 0, Z, 0, {0, 10, 20}, true},
        {first_fails.c_str(),
         "cas2.l %d1:%d2,%d3:%d4,(%a0):(%a1)",
         "move.l %d2,%d0",
         2,
         N | C,
         0,
         {0, 1, 2},
         true},
        {second_fails.c_str(),
         "cas2.l %d1:%d2,%d3:%d4,(%a0):(%a1)",
         "move.l %d1,%d0",
         1,
         N | C,
         0,
         {0, 1, 2},
         true},
        {same_dc.c_str(), "cas2.l %d1:%d1,%d3:%d4,(%a0):(%a1)", "move.l %d1,%d0", 2, N | C},
        {"move.l #0x00010002,(%a0)\n moveq #1,%d1\n moveq #2,%d2\n moveq #3,%d3\n"
         " moveq #4,%d4\n lea 2(%a0),%a5\n move.l %a5,%d5",
         "cas2.w %d1:%d2,%d3:%d4,(%a0):(%d5)",
         "",
         0,
         Z,
         0,
         {0, 0x00030004, 0},
         true},
    };
    // These opcodes exist only from the 68020 on.
    check_table(cases, {m68ec020, m68020, m68ec030, m68030, m68040});
}

// ---------------------------------------------------------------- multiply and divide

TEST_F(M68kLater, LongMultiplyAndDivideWithOverflow) {
    // 0x10000 * 0x10000 = 2^32: the 32-bit form keeps 0 and sets Z and V, and the 64-bit form puts
    // 1 in the high register. When the high and low registers are the same, D0 ends with the low
    // long 0xfffffffe. A divide overflow leaves both registers unchanged. For example, 0x80000000
    // / -1 keeps D0 0x80000000 and D2 0x55. -7 / 2 gives quotient -3 and remainder -1. 0x1ffffffff
    // / 0xffffffff gives 2. The last row divides by D1 = 0, so it takes vector 5 and D0 stays 7.
    std::vector<program_case> cases = {
        {"move.l #0x10000,%d1\n move.l #0x10000,%d0", "mulu.l %d1,%d0", "", 0, Z | V},
        {"move.l #0x10000,%d1\n move.l #0x10000,%d0", "mulu.l %d1,%d2:%d0", "move.l %d2,%d0", 1, 0},
        {"moveq #-1,%d0\n moveq #2,%d1", "muls.l %d1,%d2:%d0", "move.l %d2,%d0", 0xffffffff, N},
        {"moveq #-1,%d0\n moveq #2,%d1", "muls.l %d1,%d0:%d0", "", 0xfffffffe, N},
        {"move.l #0x40000000,%d0\n moveq #2,%d1", "muls.l %d1,%d0", "", 0x80000000, N | V},
        {"moveq #-1,%d0\n moveq #-1,%d1", "mulu.l %d1,%d2:%d0", "move.l %d2,%d0", 0xfffffffe, N},
        {"moveq #1,%d2\n moveq #1,%d1", "divu.l %d1,%d2:%d0", "", 0, V},
        {"move.l #0x80000000,%d0\n moveq #-1,%d1\n moveq #0x55,%d2", "divsl.l %d1,%d2:%d0", "",
         0x80000000, V},
        {"move.l #0x80000000,%d0\n moveq #-1,%d1\n moveq #0x55,%d2", "divsl.l %d1,%d2:%d0",
         "move.l %d2,%d0", 0x55, V},
        {"move.l #0x80000000,%d2\n moveq #-1,%d1", "divs.l %d1,%d2:%d0", "", 0, N | V},
        {"moveq #-7,%d0\n moveq #2,%d1", "divsl.l %d1,%d2:%d0", "", 0xfffffffd, N},
        {"moveq #-7,%d0\n moveq #2,%d1", "divsl.l %d1,%d2:%d0", "move.l %d2,%d0", 0xffffffff, N},
        {"moveq #7,%d0\n moveq #2,%d1", "divu.l %d1,%d0", "", 3, 0},
        {"moveq #1,%d2\n moveq #-1,%d1\n moveq #-1,%d0", "divu.l %d1,%d2:%d0", "", 2, 0},
        {"moveq #7,%d0\n moveq #1,%d3", "divu.l %d1,%d0", "", 7, 0, 5},
    };
    // These opcodes exist only from the 68020 on.
    check_table(cases, {m68ec020, m68020, m68ec030, m68030, m68040});
}

// ---------------------------------------------------------------- decimal and addressing

TEST_F(M68kLater, PackUnpackAndMemoryIndirectAddressing) {
    // Memory image: 0x11223344 at 0x4000, 0x55667788 at data, and the pointer 0x4000 at data + 4.
    // Through it, ([4,%a0],8) reads data + 4 and returns 0x4000, and ([-4,%a0,%d1.l*8]) indexes to
    // data + 4 before the indirection.
    const char* pointer = "lea -4(%a0),%a1\n move.l %a1,4(%a0)\n move.l #0x11223344,-4(%a0)\n"
                          " move.l #0x55667788,(%a0)\n moveq #1,%d1";
    // PACK and UNPK leave the flags alone, so the expected N in the first row comes from the
    // setup's move of 0xaaaaaaaa. In memory form, PACK reads the bytes at data + 1 and data, then
    // writes 0x12 at data + 1. UNPK reads 0x56 at data + 3 and writes 0x0506 to data + 6 and data
    // + 7, which leaves A0 at 0x400a.
    std::vector<program_case> cases = {
        {"move.l #0xffff0304,%d1\n move.l #0xaaaaaaaa,%d0", "pack %d1,%d0,#0", "", 0xaaaaaa34, N},
        {"move.l #0x3734,%d1", "pack %d1,%d0,#0", "", 0x74, 0},
        {"move.l #0x0a0b,%d1", "pack %d1,%d0,#0xf6f6", "", 0x11, 0}, // 0x0a0b + 0xf6f6 = 0x10101
        {"moveq #0x74,%d1\n move.l #0x12340000,%d0", "unpk %d1,%d0,#0x3030", "", 0x12343734, 0},
        {"move.l #0x01020000,(%a0)\n lea 2(%a0),%a1\n lea 2(%a0),%a0",
         "pack -(%a1),-(%a0),#0",
         "move.l %a0,%d0",
         0x4005,
         0,
         0,
         {0, 0x01120000, 0},
         true},
        {"move.l #0x00000056,(%a0)\n lea 4(%a0),%a1\n lea 8(%a0),%a0",
         "unpk -(%a1),-(%a0),#0",
         "move.l %a0,%d0",
         0x400a,
         0,
         0,
         {0, 0x56, 0x00000506},
         true},
        {pointer, "move.l ([4,%a0]),%d0", "", 0x11223344, 0},
        {pointer, "move.l ([4,%a0],%d1.l*4,0),%d0", "", 0x55667788, 0},
        {pointer, "move.l ([-4,%a0,%d1.l*8]),%d0", "", 0x11223344, 0},
        {pointer, "move.l (-4,%a0,%d1.w*4),%d0", "", 0x55667788, 0},
        {pointer, "move.l ([4,%a0],8),%d0", "", 0x00004000, 0},
    };
    // These opcodes exist only from the 68020 on.
    check_table(cases, {m68ec020, m68020, m68ec030, m68030, m68040});
}

// ---------------------------------------------------------------- bounds

TEST_F(M68kLater, Chk2AndCmp2Bounds) {
    // bounds -16..16 (word), 5..16 (byte), -5..5 (long); N and V set beforehand stay set
    const char* w = "move.l #0xfff00010,(%a0)\n";
    // The first byte is the lower bound 5 and the next byte the upper bound 16.
    const char* b = "move.l #0x05100000,(%a0)\n";
    const char* l = "move.l #-5,(%a0)\n moveq #5,%d2\n move.l %d2,4(%a0)\n";
    // Joins a bounds store and a register load into one setup string.
    auto with = [](const char* bounds, const char* reg) { return std::string(bounds) + reg; };
    std::vector<std::string> setups = {
        with(w, "moveq #0,%d1"),           with(w, "moveq #16,%d1"),
        with(w, "move.l #0x1234fff0,%d1"), with(w, "move.l #0xffef,%d1"),
        with(w, "move.l #0xffff0011,%d1"), with(w, "move.l #-1,%a1"),
        with(w, "move.l #0x10000,%a1"),    with(b, "moveq #4,%d1"),
        with(b, "moveq #5,%d1"),           with(l, "moveq #5,%d1"),
        with(l, "moveq #6,%d1"),
    };
    for (auto& s : setups) { // the register loads above change N and V: set them again
        // 0x270a keeps the supervisor state and mask 7 and sets N and V (0x0a), so every expected
        // value includes N | V.
        s += "\n move.w #0x270a,%sr";
    }
    // Z means the value equals a bound and C means it lies outside the bounds. A data register is
    // compared at the operand size, so 0x1234fff0 counts as the word -16 and gives Z. An address
    // register is compared whole: -1 lies within the sign-extended -16..16, while 0x10000 does
    // not. CHK2 also takes vector 6 when C is set.
    std::vector<program_case> cases = {
        {setups[0].c_str(), "cmp2.w (%a0),%d1", "", 0, N | V},
        {setups[1].c_str(), "cmp2.w (%a0),%d1", "", 0, N | V | Z},
        {setups[2].c_str(), "cmp2.w (%a0),%d1", "", 0, N | V | Z},
        {setups[3].c_str(), "cmp2.w (%a0),%d1", "", 0, N | V | C},
        {setups[4].c_str(), "cmp2.w (%a0),%d1", "", 0, N | V | C},
        // an address register is compared whole
        {setups[5].c_str(), "cmp2.w (%a0),%a1", "", 0, N | V},
        {setups[6].c_str(), "cmp2.w (%a0),%a1", "", 0, N | V | C},
        {setups[7].c_str(), "chk2.b (%a0),%d1", "", 0, N | V | C, 6},
        {setups[8].c_str(), "chk2.b (%a0),%d1", "", 0, N | V | Z},
        {setups[9].c_str(), "cmp2.l (%a0),%d1", "", 0, N | V | Z},
        {setups[10].c_str(), "chk2.l (%a0),%d1", "", 0, N | V | C, 6},
    };
    // These opcodes exist only from the 68020 on.
    check_table(cases, {m68ec020, m68020, m68ec030, m68030, m68040});
}

// ---------------------------------------------------------------- supervisor and flow

TEST_F(M68kLater, TrapOnConditionAndReturnWithDisplacement) {
    // TRAPcc takes vector 7 when its condition holds, and the `rte` resumes past any word or long
    // operand, so the result moves still run. RTD pops the return address and then adds its
    // displacement to SP. With #8 the two cleared longs are dropped and SP returns to its start.
    // With #-4, SP goes from start - 8 to start - 4 and then to start - 8, so the difference is 8.
    std::vector<program_case> cases = {
        {"moveq #0,%d1", "trapeq", "", 0, Z, 7},
        {"moveq #0,%d1", "trapne.w #1", "moveq #1,%d0", 1, Z},
        {"moveq #1,%d1", "trapt.l #2", "moveq #2,%d0", 2, 0, 7},
        {"", "trapf", "", 0, 0},
        {"move.l %sp,%d3\n clr.l -(%sp)\n clr.l -(%sp)",
         "bsr.s 1f\n bra.s 2f\n1: rtd #8\n2:", "sub.l %sp,%d3\n move.l %d3,%d0", 0, Z},
        {"move.l %sp,%d3\n clr.l -(%sp)",
         "bsr.s 1f\n bra.s 2f\n1: rtd #-4\n2:", "sub.l %sp,%d3\n move.l %d3,%d0", 8, Z},
    };
    // These opcodes exist only from the 68020 on.
    check_table(cases, {m68ec020, m68020, m68ec030, m68030, m68040});
}

// Each row runs as its own one-case program on its own model, so each model's control-register set
// and writable bits are checked. SFC and DFC read back 7 after -1 is written to them, and CACR
// reads back 0x0f, 0xff1f or 0xffffffff depending on the model.
TEST_F(M68kLater, ControlRegistersPerModel) {
    struct row {
        model_info m;
        const char* code;
        uint32_t d0;
        int vector;
    } rows[] = {
        {m68010, "moveq #-1,%d1\n movec %d1,%sfc\n movec %sfc,%d0", 7, 0},
        {m68010, "moveq #-1,%d1\n movec %d1,%dfc\n movec %dfc,%d0", 7, 0},
        {m68010, "move.l #0x12345,%d1\n movec %d1,%vbr\n movec %vbr,%d0", 0x12345, 0},
        {m68010, "move.l #0x6000,%d1\n movec %d1,%usp\n move.l %usp,%a1\n move.l %a1,%d0", 0x6000,
         0},
        {m68010, ".word 0x4e7a, 0x0002", 0, 4}, // CACR
        {m68010, ".word 0x4e7a, 0x0803", 0, 4}, // MSP
        {m68ec020, "moveq #-1,%d1\n movec %d1,%cacr\n movec %cacr,%d0", 0x0f, 0},
        {m68020, "moveq #-1,%d1\n movec %d1,%cacr\n movec %cacr,%d0", 0x0f, 0},
        {m68020, "move.l #0x1234,%d1\n movec %d1,%caar\n movec %caar,%d0", 0x1234, 0},
        {m68020, "move.l #0x1234,%d1\n movec %d1,%msp\n movec %msp,%d0", 0x1234, 0},
        {m68020, "movec %isp,%d0", 0x8000, 0}, // A7 while not on the master stack
        {m68020, ".word 0x4e7b, 0x1003", 0, 4},
        {m68ec030, "moveq #-1,%d1\n movec %d1,%cacr\n movec %cacr,%d0", 0xff1f, 0},
        {m68030, "moveq #-1,%d1\n movec %d1,%cacr\n movec %cacr,%d0", 0xff1f, 0},
        {m68040, "moveq #-1,%d1\n movec %d1,%cacr\n movec %cacr,%d0", 0xffffffff, 0},
        {m68040, "moveq #-1,%d1\n .word 0x4e7b, 0x1003\n .word 0x4e7a, 0x0806", 0, 0},
        {m68000, "movec %vbr,%d0", 0, 4},
    };
    for (const auto& r : rows) {
        // The CCR column is 0 only to fill the row, since these rows check only D0 and lastvec.
        std::vector<program_case> one = {{"", r.code, "", r.d0, 0, r.vector}};
        std::string source = table_program(one);
        ASSERT_TRUE(run(r.m, source));
        case_result got = result(0);
        // A stub that stops leaves D0 unchecked, so only the vector number is compared for those
        // rows.
        if (r.vector == 0) {
            EXPECT_EQ(got.d0, r.d0) << "model " << r.m.model << ": " << r.code;
            EXPECT_EQ(peek32(sym["lastvec"]), 0u) << r.code;
        } else {
            EXPECT_EQ(peek32(sym["lastvec"]), (uint32_t)r.vector)
                << "model " << r.m.model << ": " << r.code;
        }
    }
}

// The later models' forms of the families every model has.
TEST_F(M68kLater, LaterFormsOfTheCommonFamilies) {
    // MOVE from CCR returns all five bits, X included. The VBR row points vector 7 of a table at
    // 0x6000 (offset 28 = 0x601c) at the v6 stub. Reading 6 therefore shows that the moved table
    // was used, and `result` sets VBR back to D0, which is 0.
    std::vector<program_case> from_68010 = {
        {"move.w #0x271f,%sr", "move.w %ccr,%d0", "", 0x1f, N | Z | V | C},
        // VBR moves the vector table: TRAPV takes vector 7 from 0x6000 + 28
        {"lea 0x6000,%a1\n move.l #v6,0x601c\n movec %a1,%vbr\n move.w #0x2702,%sr", "trapv",
         "movec %d0,%vbr", 0, V, 6},
        {"move.l %sp,%d3\n clr.l -(%sp)",
         "bsr.s 1f\n bra.s 2f\n1: rtd #4\n2:", "sub.l %sp,%d3\n move.l %d3,%d0", 0, Z},
        // MOVES: an address register receives the operand sign-extended, a data register
        // its low part
        {"move.l #0x80000000,(%a0)", "moves.b (%a0),%a1", "move.l %a1,%d0", 0xffffff80, N},
        {"move.l #0x80000000,(%a0)\n move.l #0x12345678,%d1", "moves.w (%a0),%d1", "move.l %d1,%d0",
         0x12348000, 0},
        {"move.l #0x12345678,%d1", "moves.l %d1,4(%a0)", "", 0, 0, 0, {0, 0, 0x12345678}, true},
    };
    // These forms exist from the 68010 on, so this table also runs on a 68010.
    check_table(from_68010, {m68010, m68020, m68040});
    // LINK.L pushes A6 (4 bytes) and adds -0x10000, so SP drops by 0x10004. CHK.L traps only when
    // D1 is above the bound 0x20000. CMPI against 0xbeef - 5 at pcdata sets N. BSR.L pushes the
    // address of its label 1, so subtracting that label leaves 0.
    std::vector<program_case> from_68020 = {
        {"move.l #0x80,%d1", "extb.l %d1", "move.l %d1,%d0", 0xffffff80, N},
        {"move.l %sp,%d3", "link.l %a6,#-0x10000", "move.l %d3,%d0\n sub.l %sp,%d0\n unlk %a6",
         0x10004, 0},
        {"move.l #0x10000,%d1\n move.l #0x20000,%d2", "chk.l %d2,%d1", "", 0, 0},
        {"move.l #0x30000,%d1\n move.l #0x20000,%d2", "chk.l %d2,%d1", "", 0, 0, 6},
        {"move.l #0x8000,%a1", "tst.w %a1", "", 0, N},
        {"moveq #1,%d1", "tst.l #0", "", 0, Z},
        {"", "cmpi.w #5,pcdata(%pc)", "", 0, N},
        {"", "bra.l 1f\n moveq #9,%d0\n1:", "", 0, 0},
        {"", "bsr.l 1f\n1: move.l (%sp)+,%d0", "lea 1b,%a2\n sub.l %a2,%d0", 0, 0},
    };
    // The 68EC030 is not listed for these forms.
    check_table(from_68020, {m68ec020, m68020, m68030, m68040});
}

// The later models' instructions on models without them: the illegal-instruction exception
// (line 1111 for MOVE16), with the frame naming the instruction.
TEST_F(M68kLater, EarlierModelsTakeTheExceptions) {
    // Each row runs a bare program whose op sits at label `at`. A0 and A1 point into memory at
    // 0x4000 and 0x4100, and any exception stops through its stub.
    struct row {
        model_info m;
        const char* code;
        int vector;
    } rows[] = {
        {m68000, "bfextu %d1{#4:#8},%d0", 4},
        {m68000, "bfset (%a0){#0:#8}", 4},
        {m68000, "cas.l %d1,%d2,(%a0)", 4},
        {m68000, "cas2.l %d1:%d2,%d3:%d4,(%a0):(%a1)", 4},
        {m68000, "mulu.l %d1,%d0", 4},
        {m68000, "divs.l %d1,%d0", 4},
        {m68000, "chk2.w (%a0),%d1", 4},
        {m68000, "trapeq", 4},
        {m68000, "rtd #4", 4},
        {m68000, "bkpt #1", 4},
        {m68000, ".word 0xf620, 0x1000", 11}, // MOVE16 (A0)+,(A1)+
        {m68010_later, "bfextu %d1{#4:#8},%d0", 4},
        {m68010_later, "cas.w %d1,%d2,(%a0)", 4},
        {m68010_later, "trapt", 4},
        {m68010, "bkpt #2", 4},
        {m68020, "bkpt #3", 4},
        {m68020, ".word 0xf620, 0x1000", 11},
        {m68030, ".word 0xf620, 0x1000", 11},
    };
    for (const auto& r : rows) {
        // The program defines its own lastvec and no `finished`, so success is judged only by the
        // vector number and the stack frame.
        std::string source = vector_table() +
                             "start: lea 0x4000,%a0\n lea 0x4100,%a1\nat: " + r.code +
                             "\n stop #0x2700\nlastvec: dc.l 0\n";
        ASSERT_TRUE(run(r.m, source)) << r.code;
        EXPECT_EQ(peek32(sym["lastvec"]), (uint32_t)r.vector)
            << "model " << r.m.model << ": " << r.code;
        // The stub stops with the exception frame still on the supervisor stack. The long two
        // bytes above A7, after the stacked SR word, is the stacked PC, and it must equal `at`.
        EXPECT_EQ(peek32(cpu.regs[15] + 2), sym["at"]) << "the frame names the instruction";
    }
}

TEST_F(M68kLater, Move16CopiesSixteenBytesOnThe68040) {
    // The first copy moves 16 bytes from src to dst. The second uses one register as both source
    // and destination.
    std::string source = vector_table() + R"(
start:  lea src,%a0
        lea dst,%a1
        move16 (%a0)+,(%a1)+
        move.l %a0,%d0
        move.l %a1,%d1
        lea src,%a2
        move16 (%a2)+,(%a2)+
        move.l %a2,%d2
        stop #0x2700
lastvec: dc.l 0
        .org 0x3000
src:    dc.l 0x11111111, 0x22222222, 0x33333333, 0x44444444
dst:    dc.l 0, 0, 0, 0
)";
    ASSERT_TRUE(run(m68040, source));
    EXPECT_EQ(peek32(sym["lastvec"]), 0u);
    // Each of the four longs is compared between src and dst.
    for (uint32_t k = 0; k < 16; k += 4) EXPECT_EQ(peek32(sym["dst"] + k), peek32(sym["src"] + k));
    EXPECT_EQ(cpu.regs[0], sym["src"] + 16);
    EXPECT_EQ(cpu.regs[1], sym["dst"] + 16);
    // A2 advances by 16 for the source and again for the destination, 32 in all.
    EXPECT_EQ(cpu.regs[2], sym["src"] + 32) << "the same register advances by 32";
}

} // namespace
