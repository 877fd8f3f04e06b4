// The memory-management unit: translation through tables built in the test, the table forms
// that end the program, PMOVE of its registers, the instructions that only report
// themselves, and every opcode of its group from scrambled state.
#include "core_fixture.h"

#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace m68k_test;

namespace {

// Packs a 64-bit root pointer with the descriptor type in the upper long and the table address in
// the lower long, the form loaded into CRP and SRP below.
constexpr uint64_t root(uint32_t type, uint32_t table) { return (uint64_t)type << 32 | table; }
// TC with translation on: initial shift and the three index widths.
constexpr uint32_t tc(uint32_t is, uint32_t tia, uint32_t tib, uint32_t tic) {
    // Bit 31 turns translation on. The initial shift goes in bits 19-16, and the A, B and C index
    // widths in bits 15-12, 11-8 and 7-4. For example, tc(0, 8, 8, 0) = 0x80008800.
    return 0x80000000u | is << 16 | tia << 12 | tib << 8 | tic << 4;
}

// Each test of this fixture starts on a 68030 unless it selects another model itself.
class M68kMmu : public M68kCore {
protected:
    void SetUp() override {
        M68kCore::SetUp();
        select(M68K_MODEL_68030);
    }
};

// No instruction runs here. TC, CRP, SRP and the S flag are stored straight into the CPU state,
// and m68k_pmmu_translate is called directly on the logical address.
TEST_F(M68kMmu, TranslationThroughTheTables) {
    struct row {
        const char* what;
        uint32_t tc;
        uint64_t crp, srp;
        uint32_t supervisor;
        // Each pair is an address and the long written there before the walk.
        std::vector<std::pair<uint32_t, uint32_t>> longs; // descriptors to place
        // Worked from the level-B row. Index A is 0x01, so the walk reads 0x10004, which holds
        // table 0x20000 of type 2. Index B is 0x02, so it reads 0x20008, which holds page
        // 0x00123400. Adding the 16-bit offset 0xabcd gives 0x0012dfcd.
        uint32_t logical, physical;
    } rows[] = {
        {"level-B page",
         tc(0, 8, 8, 0),
         root(2, 0x10000),
         0,
         0,
         {{0x10004, 0x20002}, {0x20008, 0x00123401}},
         0x0102abcd,
         0x0012dfcd},
        {"level-A page: 24 offset bits",
         tc(0, 8, 8, 0),
         root(2, 0x10000),
         0,
         0,
         {{0x10014, 0x00300001}},
         0x05123456,
         0x00423456},
        {"8-byte descriptors",
         tc(0, 4, 0, 0),
         root(3, 0x30000),
         0,
         0,
         {{0x30018, 0x00000001}, {0x3001c, 0x00500000}},
         0x3abcdef0,
         0x0b0cdef0},
        {"three levels after an initial shift, then 8-byte descriptors",
         tc(8, 4, 4, 4),
         root(2, 0x10000),
         0,
         0,
         {{0x10004, 0x21002}, {0x21008, 0x22003}, {0x22018, 0x00000001}, {0x2201c, 0x00700000}},
         0xab123456,
         0x00700456},
        {"supervisor root pointer",
         tc(0, 8, 0, 0) | 0x02000000,
         root(2, 0x10000),
         root(2, 0x40000),
         4,
         {{0x40004, 0x00600001}, {0x10004, 0x00800001}},
         0x01000010,
         0x00600010},
        {"user state takes the CPU root",
         tc(0, 8, 0, 0) | 0x02000000,
         root(2, 0x10000),
         root(2, 0x40000),
         0,
         {{0x40004, 0x00600001}, {0x10004, 0x00800001}},
         0x01000010,
         0x00800010},
        {"supervisor without the SRP enable takes the CPU root",
         tc(0, 8, 0, 0),
         root(2, 0x10000),
         root(2, 0x40000),
         4,
         {{0x40004, 0x00600001}, {0x10004, 0x00800001}},
         0x01000010,
         0x00800010},
        {"page bits 7-0 and descriptor bits ignored",
         tc(0, 8, 0, 0),
         root(2, 0x10001),
         0,
         0,
         {{0x10004, 0x008000fd}},
         0x01000010,
         0x00800010},
    };
    for (const auto& r : rows) {
        // Clearing first keeps descriptors placed by an earlier row out of this row's walk.
        clear_memory();
        for (const auto& [address, value] : r.longs) poke32(address, value);
        cpu.pmmu_tc = r.tc;
        cpu.pmmu_crp = r.crp;
        cpu.pmmu_srp = r.srp;
        // Supervisor rows store 4 here. The rows show that SRP is used only when this is set
        // together with TC bit 0x02000000, and CRP is used otherwise.
        cpu.flag_s = r.supervisor;
        EXPECT_EQ(m68k_pmmu_translate(r.logical), r.physical) << r.what;
    }
}

// Each form makes translate end the process with code 1 and a message. EXPECT_EXIT runs the call
// in a child, so the descriptors poked between checks stay in place for the next check.
TEST_F(M68kMmu, TableFormsOutsideTheWalkEndTheProgram) {
    cpu.pmmu_tc = tc(0, 4, 4, 4);
    cpu.pmmu_crp = root(1, 0x10000);
    EXPECT_EXIT(m68k_pmmu_translate(0x1000), ::testing::ExitedWithCode(1),
                "680x0 PMMU: Unhandled root mode");
    cpu.pmmu_crp = root(2, 0x10000);
    poke32(0x10004, 0x00020000); // type 0 at level A
    EXPECT_EXIT(m68k_pmmu_translate(0x10000000), ::testing::ExitedWithCode(1),
                "Unhandled Table A mode 0 \\(addr_in 10000000\\)");
    // With tc(0, 4, 4, 4), logical 0x12000000 indexes A with 0x1, reading 0x10004 and reaching
    // table 0x20000. It then indexes B with 0x2, reading 0x20008.
    poke32(0x10004, 0x00020002);
    poke32(0x20008, 0x00030000); // type 0 at level B
    EXPECT_EXIT(m68k_pmmu_translate(0x12000000), ::testing::ExitedWithCode(1),
                "Unhandled Table B mode 0 \\(addr_in 12000000 PC");
    // a table descriptor that points back at its own table: the walk ends at level C
    poke32(0x10000, 0x00010002);
    EXPECT_EXIT(m68k_pmmu_translate(0x00000000), ::testing::ExitedWithCode(1),
                "Unhandled Table B mode 2 \\(addr_in 00000000");
}

// The steps depend on each other. Later forms read or write through A0 and A1 as earlier steps
// left them.
TEST_F(M68kMmu, PmoveMovesTheRegisters) {
    a(0) = 0x2000;
    a(1) = 0x2100;
    poke32(0x2000, 0x00008800);
    poke32(0x2004, 0x00030000);
    step({0xf010, 0x4000}); // pmove (a0),tc
    EXPECT_EQ(cpu.pmmu_tc, 0x00008800u);
    // 0x00008800 lacks bit 31, so loading it leaves translation off.
    EXPECT_EQ(cpu.pmmu_enabled, 0u);
    step({0xf000, 0x4200}); // pmove tc,d0
    EXPECT_EQ(d(0), 0x00008800u);
    step({0xf010, 0x4c00}); // pmove (a0),crp
    // The long at (a0) becomes the upper half of the 64-bit CRP and the next long becomes the
    // lower half.
    EXPECT_EQ(cpu.pmmu_crp, 0x0000880000030000ull);
    step({0xf011, 0x4e00}); // pmove crp,(a1)
    EXPECT_EQ(peek32(0x2100), 0x00008800u);
    EXPECT_EQ(peek32(0x2104), 0x00030000u);
    step({0xf018, 0x4800}); // pmove (a0)+,srp
    EXPECT_EQ(cpu.pmmu_srp, 0x0000880000030000ull);
    // The postincrement advances A0 by 8, the size of SRP.
    EXPECT_EQ(a(0), 0x2008u);
    step({0xf021, 0x4a00}); // pmove srp,-(a1)
    // The predecrement moves A1 from 0x2100 down by 8 to 0x20f8, so the lower half lands at
    // 0x20fc.
    EXPECT_EQ(a(1), 0x20f8u);
    EXPECT_EQ(peek32(0x20fc), 0x00030000u);
    // The 64-bit immediate is four extension words, upper long first.
    step({0xf03c, 0x4c00, 0x0000, 0x0002, 0x0001, 0x0000}); // pmove #imm,crp
    EXPECT_EQ(cpu.pmmu_crp, 0x0000000200010000ull);
    poke32(0x2010, 0xffff1234);     // A0 is 0x2008 after the (a0)+ form
    step({0xf028, 0x6000, 0x0008}); // pmove 8(a0),mmusr: the low word
    EXPECT_EQ(cpu.pmmu_mmusr, 0x1234u);
    step({0xf000, 0x6200}); // pmove mmusr,d0
    EXPECT_EQ(d(0), 0x1234u);
    // step returns cycles, so this repeats the first PMOVE only to read its cost.
    EXPECT_EQ(step({0xf010, 0x4000}), 8) << "the group's base cost";
}

// Each m68k_run_cycles(1) here carries out one of the three instructions, so the checks fall
// between them.
TEST_F(M68kMmu, EnablingTranslationMapsTheNextAccesses) {
    cpu.pmmu_crp = root(2, 0x10000);
    poke32(0x10000, 0x00000001); // logical 0x00xxxxxx: identity
    poke32(0x10004, 0x00030001); // logical 0x01xxxxxx: physical 0x030000 on
    poke32(0x30010, 0xcafebabe);
    // 0x80008000 has a single 8-bit level-A index. Logical 0x01000010 goes through 0x10004 to page
    // 0x00030000 plus offset 0x10, which is 0x30010, where 0xcafebabe waits.
    poke32(0x2000, tc(0, 8, 0, 0));
    // This zero is the TC value that the last PMOVE loads.
    poke32(0x2004, 0);
    a(0) = 0x2000;
    uint16_t program[] = {0xf010, 0x4000,         // pmove (a0),tc
                          0x2039, 0x0100, 0x0010, // move.l 0x01000010,d0
                          0xf018, 0x4000};        // pmove (a0)+,tc: 0 turns it off
    for (int i = 0; i < 7; ++i) poke16(CODE + 2 * i, program[i]);
    cpu.pc = CODE;
    m68k_run_cycles(1);
    EXPECT_EQ(cpu.pmmu_enabled, 1u);
    m68k_run_cycles(1);
    EXPECT_EQ(d(0), 0xcafebabeu);
    // Pointing A0 at the zero long makes the final PMOVE turn translation off.
    a(0) = 0x2004;
    m68k_run_cycles(1);
    EXPECT_EQ(cpu.pmmu_enabled, 0u);
    // Seven words are 14 bytes, so the PC stands past all three instructions.
    EXPECT_EQ(cpu.pc, CODE + 14);
}

// Each row captures stderr around one step. It requires the exact message, the PC just past the
// words the instruction consumed, and that no exception vector was taken.
TEST_F(M68kMmu, InstructionsNotCarriedOutReportThemselvesAndGoOn) {
    struct row {
        int model;
        std::initializer_list<uint16_t> words;
        const char* message;
        uint32_t next_pc;
    } rows[] = {
        {M68K_MODEL_68030, {0xf000, 0x2400}, "680x0: unhandled PFLUSH PC=1004\n", CODE + 4},
        {M68K_MODEL_68030, {0xf010, 0x9e11}, "680x0: unhandled PTEST\n", CODE + 4},
        {M68K_MODEL_68030, {0xf010, 0x2211}, "680x0: unhandled PLOAD\n", CODE + 4},
        {M68K_MODEL_68030, {0xf000, 0xa000}, "680x0: unhandled PFLUSHR\n", CODE + 4},
        {M68K_MODEL_68030, {0xf080, 0x0010}, "680x0: unhandled PBcc\n", CODE + 2},
        {M68K_MODEL_68030,
         {0xf010, 0x5000},
         "680x0: PMOVE to unknown MMU register 4, PC 1004\n",
         CODE + 4},
        {M68K_MODEL_68030,
         {0xf010, 0x4600},
         "680x0: PMOVE from unknown MMU register 1, PC 1004\n",
         CODE + 4},
        {M68K_MODEL_68030,
         {0xf010, 0xc000},
         "680x0: unknown PMOVE mode 6 (modes c000) (PC 1004)\n",
         CODE + 4},
        {M68K_MODEL_68040, {0xf518}, "68040: unhandled PFLUSH\n", CODE + 2},
        {M68K_MODEL_68040, {0xf000, 0x2400}, "680x0: unhandled PFLUSH PC=1004\n", CODE + 4},
    };
    for (const auto& r : rows) {
        select(r.model);
        a(0) = 0x2000;
        ::testing::internal::CaptureStderr();
        step(r.words);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), r.message);
        EXPECT_EQ(cpu.pc, r.next_pc) << r.message;
        EXPECT_EQ(vector_taken(), -1) << r.message;
    }
}

// Both a PMOVE and the 68040-only 0xf518 must take vector 11 on each of these models. A TC still
// at zero shows the PMOVE never wrote it.
TEST_F(M68kMmu, ModelsWithoutTheUnitTakeTheLine1111Exception) {
    for (int model : {M68K_MODEL_68EC020, M68K_MODEL_68020, M68K_MODEL_68EC030, M68K_MODEL_68EC040,
                      M68K_MODEL_68LC040}) {
        for (std::initializer_list<uint16_t> words :
             {std::initializer_list<uint16_t>{0xf010, 0x4000}, {0xf518}}) {
            select(model);
            step(words);
            EXPECT_EQ(vector_taken(), 11) << "model " << model << " " << std::hex << *words.begin();
            EXPECT_EQ(cpu.pmmu_tc, 0u);
        }
    }
}

// Runs `body` in a child process; returns its exit status and its standard error.
template <typename F>
std::pair<int, std::string> in_child(F body) {
    int fds[2];
    // A failed pipe returns status -1 without forking.
    if (pipe(fds) != 0) return {-1, "pipe failed"};
    pid_t pid = fork();
    if (pid == 0) {
        // The child's stderr now goes into the pipe, and the child drops the read end it does not
        // use.
        dup2(fds[1], 2);
        close(fds[0]);
        body();
        // _exit skips the forked copy's atexit handlers and static destructors. A body that
        // returns therefore reports 0, and any other status comes from the body itself.
        _exit(0);
    }
    // The parent must close its write end, or read would never see end of file and the loop would
    // block after the child exits.
    close(fds[1]);
    std::string err;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, (size_t)n);
    close(fds[0]);
    int status = 0;
    // The raw wait status is returned, and the caller decodes it with WIFEXITED and WEXITSTATUS.
    waitpid(pid, &status, 0);
    return {status, err};
}

// Every opcode of the group from scrambled registers and extension words: it completes, or
// ends the program with exit code 1 through one of the unit's own messages (an operand mode
// outside the routines' set, a table form outside the walk), never by undefined behaviour.
TEST_F(M68kMmu, EveryOpcodeOfTheGroupCompletesOrEndsThroughItsMessages) {
    // A fixed seed makes a failing opcode recur on every run.
    std::mt19937 random(68030);
    for (int model : {M68K_MODEL_68030, M68K_MODEL_68040}) {
        // 0xf000 to 0xf1ff gives 512 opcodes per model, each starting from a fresh select.
        for (uint32_t op = 0xf000; op < 0xf200; ++op) {
            select(model);
            for (auto& r : cpu.regs) r = random();
            // Register 15, used as A7, gets an even value from 0x8000 to 0xfffe, so stack accesses
            // fall in ordinary memory.
            cpu.regs[15] = 0x8000 + (random() & 0x7ffe);
            cpu.pmmu_crp = random() | (uint64_t)random() << 32;
            // Ten random bytes after the opcode serve as whatever extension words it reads.
            for (uint32_t a = CODE + 2; a < CODE + 12; ++a) poke8(a, (uint8_t)random());
            // Running in a child lets exit(1) or a sanitizer abort end only that child. Changes
            // the body makes never reach the parent's state.
            auto [status, err] = in_child([&] {
                step({(uint16_t)op});
                m68k_run_cycles(1); // the next fetch, translated when a PMOVE turned it on
            });
            bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            // An exit code of 1 is accepted only alongside one of the two message prefixes.
            bool own_message = WIFEXITED(status) && WEXITSTATUS(status) == 1 &&
                               (err.find("680x0 PMMU: ") != std::string::npos ||
                                err.find("M68kFPU: ") != std::string::npos);
            // A sanitizer report fails the opcode even when the child exited with 0.
            bool sanitizer = err.find("runtime error") != std::string::npos ||
                             err.find("Sanitizer") != std::string::npos;
            ASSERT_TRUE((completed || own_message) && !sanitizer)
                << "model " << model << " opcode " << std::hex << op << " status " << status << "\n"
                << err;
        }
    }
}

} // namespace
