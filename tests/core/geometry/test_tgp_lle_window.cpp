// The main CPU's side of the low-level geometry path: the window's FIFO, RAM and address
// ports, when the DSP runs, the catch-up limit, DSP programs driven through the window and by
// V60 code in a synthetic ROM (with the retried IN on an empty output FIFO), and a differential
// test of a real DSP program against the native simulation when a file names one.
#include "lle_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>

using namespace lle_test;

TEST(TgpLleWindow, FifoHalvesPushAndPopWholeWords) {
    auto b = lle_board(echo_program());
    tavrin::tgp_lle& t = *b->tgp;
    b->geometry_write16(fifo_port, 0x5678, 0x00ff); // the mask is not applied
    EXPECT_TRUE(t.fifo_in.empty());
    EXPECT_TRUE(t.fifo_out.empty()); // nothing pushed, so nothing echoed
    b->geometry_write16(fifo_port + 2, 0x1234, 0xff00);
    EXPECT_EQ(b->tgp_in_latch, 0x12345678u);
    EXPECT_EQ(t.fifo_out, std::deque<uint32_t>{0x12345678}); // the DSP ran at once
    b->geometry_write16(fifo_port + 2, 0xabcd, 0xffff);      // reuses the low half
    EXPECT_EQ(t.fifo_out, (std::deque<uint32_t>{0x12345678, 0xabcd5678}));
    EXPECT_TRUE(t.fifo_in.empty());

    EXPECT_EQ(b->geometry_read16(fifo_port), 0x5678);
    EXPECT_EQ(b->geometry_read16(fifo_port + 2), 0x1234);
    EXPECT_EQ(b->geometry_read16(fifo_port + 2), 0x1234); // the high half pops nothing
    EXPECT_EQ(pop_word(*b), 0xabcd5678u);
    EXPECT_EQ(b->v60.m_io_stall, 0);

    EXPECT_EQ(b->geometry_read16(fifo_port), 0); // empty: 0 and the V60's stall flag
    EXPECT_EQ(b->v60.m_io_stall, 1);
    EXPECT_EQ(b->tgp_out_word, 0xabcd5678u);
    EXPECT_EQ(b->geometry_read16(fifo_port + 2), 0xabcd);

    // The native simulation's FIFOs take no part.
    EXPECT_TRUE(b->tgp_in.words.empty());
    EXPECT_TRUE(b->tgp_out.words.empty());
}

TEST(TgpLleWindow, RamPortUsesTheDspsSharedRam) {
    struct ram_case {
        uint16_t addr;
        uint32_t index;
        uint16_t addr_after;
    };
    const ram_case cases[] = {
        {0x8005, 5, 0x8006}, {0x0005, 5, 0x0005}, {0x2005, 5, 0x2005}, {0xffff, 0x1fff, 0x0000}};
    for (const ram_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.addr);
        auto b = lle_board(echo_program());
        b->geometry_write16(addr_port, c.addr, 0xffff);
        EXPECT_EQ(b->geometry_read16(addr_port), c.addr);
        b->geometry_write16(ram_port, 0x5678, 0xffff);
        EXPECT_EQ(b->tgp->ram[c.index], 0u); // the low half stores nothing
        b->geometry_write16(ram_port + 2, 0x1234, 0xffff);
        EXPECT_EQ(b->tgp->ram[c.index], 0x12345678u);
        EXPECT_EQ(b->tgp_addr, c.addr_after);
        EXPECT_EQ(b->tgp_ram[c.index], 0u); // not the native simulation's RAM

        b->tgp_addr = c.addr;
        EXPECT_EQ(b->geometry_read16(ram_port), 0x5678);
        EXPECT_EQ(b->tgp_addr, c.addr); // a low-half read never advances
        EXPECT_EQ(b->geometry_read16(ram_port + 2), 0x1234);
        EXPECT_EQ(b->tgp_addr, c.addr_after);
    }
}

TEST(TgpLleWindow, AddressAndDataWritesMergeByLanes) {
    auto b = lle_board(echo_program());
    b->geometry_write16(addr_port, 0x1234, 0xffff);
    b->geometry_write16(addr_port, 0xab00, 0x00ff);
    EXPECT_EQ(b->tgp_addr, 0x1200);
    b->geometry_write16(ram_port, 0x1111, 0xffff);
    b->geometry_write16(ram_port, 0x2222, 0xff00);
    b->geometry_write16(ram_port + 2, 0x3333, 0x00ff);
    EXPECT_EQ(b->tgp->ram[0x1200], 0x00332211u);
}

TEST(TgpLleWindow, OtherAddressesReadOnesAndOnlyPortAccessesRunTheDsp) {
    auto b = lle_board(echo_program());
    tavrin::tgp_lle& t = *b->tgp;
    for (uint32_t a : {0xd40000u, 0xda0000u, 0xdc0000u, 0xddfffeu})
        EXPECT_EQ(b->geometry_read16(a), 0xffff) << std::hex << a;

    // A word waiting in the input FIFO shows when the DSP ran.
    t.push_in(0x42);
    for (uint32_t a : {0xd40000u, 0xda0000u, 0xdc0000u}) b->geometry_write16(a, 1, 0xffff);
    b->geometry_write16(addr_port, 0, 0xffff);
    b->geometry_write16(ram_port, 0, 0xffff);
    b->geometry_write16(fifo_port, 0, 0xffff);
    EXPECT_TRUE(t.fifo_out.empty());
    EXPECT_EQ(b->geometry_read16(0xd40000), 0xffff); // every read catches up first
    EXPECT_EQ(t.fifo_out, std::deque<uint32_t>{0x42});

    t.push_in(0x43);
    b->geometry_write16(ram_port + 2, 0, 0xffff); // so does a high-half RAM write
    EXPECT_EQ(t.fifo_out, (std::deque<uint32_t>{0x42, 0x43}));
}

TEST(TgpLleWindow, DspRunsBeforeAHighHalfRamWriteLands) {
    // Each input word makes the DSP copy shared RAM word 0 to the output FIFO.
    using namespace dsp_asm;
    auto p = fifo_setup();
    p.push_back(mov(NOP, DATA_TO_HIGH, based(0), direct(0))); // wait for a word
    p.push_back(movr(NOP, IO_TO_REG, A, direct(0x01)));       // a = ram[addr_regs[0]]
    p.push_back(movr(NOP, REG_TO_DATA, A, based(0)));
    p.push_back(movr(NOP, REG_TO_IO, B, direct(0x00))); // addr_regs[0] = b, which is 0
    p.push_back(jmp(3));
    auto b = lle_board(dsp_image(p));
    tavrin::tgp_lle& t = *b->tgp;
    t.ram[0] = 0x11;
    t.push_in(1); // waits: the DSP has not run since
    b->geometry_write16(ram_port, 0x2222, 0xffff);
    b->geometry_write16(ram_port + 2, 0, 0xffff);
    EXPECT_EQ(t.fifo_out, std::deque<uint32_t>{0x11}); // the old word
    EXPECT_EQ(t.ram[0], 0x2222u);
}

TEST(TgpLleWindow, CatchUpGivesUpAfter64SlicesAndTheAccessCompletes) {
    using namespace dsp_asm;
    auto b = lle_board(dsp_image({jmp(0x123)}));
    b->tgp->rom[0x123] = jmp(0x123);
    b->geometry_write16(addr_port, 0x8001, 0xffff);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(b->geometry_read16(addr_port), 0x8001);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tgp: still running after 6.4M instructions (pc 123)\n");
    EXPECT_FALSE(b->tgp->core.stopped);
    EXPECT_EQ(b->tgp_addr, 0x8001);
    EXPECT_EQ(b->v60.m_io_stall, 0);
}

namespace {

// Lookup tables with a true quarter-wave sine.
std::vector<uint8_t> sine_tables() {
    auto tables = marked_tables();
    for (uint32_t i = 0; i < 0x4000; ++i) {
        const float s = static_cast<float>(std::sin(i * (std::numbers::pi / 2) / 0x4000));
        put_table(tables, i, dsp_asm::f(s));
    }
    return tables;
}

struct rotation_case {
    uint16_t angle;
    float x, y;
};
const rotation_case rotations[] = {
    {0x0000, 3, -2}, {0x1555, 3, -2},   {0x2000, 1, 1},  {0x4000, 3, -2},
    {0x8000, 3, -2}, {0xc000, 0.5f, 4}, {0xe000, -1, 2},
};

void expect_rotation(const rotation_case& c, float rx, float ry) {
    const double a = c.angle * (2 * std::numbers::pi / 65536);
    EXPECT_NEAR(rx, c.x * std::cos(a) - c.y * std::sin(a), 1e-3);
    EXPECT_NEAR(ry, c.x * std::sin(a) + c.y * std::cos(a), 1e-3);
}

} // namespace

TEST(TgpLleWindow, DspProgramRotatesAPointWithTheLookupPorts) {
    auto b = lle_board(rotate_program(), sine_tables());
    for (const rotation_case& c : rotations) {
        SCOPED_TRACE(c.angle);
        push_word(*b, c.angle);
        push_word(*b, dsp_asm::f(c.x));
        push_word(*b, dsp_asm::f(c.y));
        const float rx = as_float(pop_word(*b));
        const float ry = as_float(pop_word(*b));
        expect_rotation(c, rx, ry);
        EXPECT_TRUE(b->tgp->fifo_out.empty());
    }
}

namespace {

using namespace board_test;

constexpr uint32_t results_at = 0x500000;

// V60 code that sends each rotation's three words and stores the two answers.
std::vector<uint8_t> rotating_main_program() {
    auto rom = program_image();
    assembler p(program_base);
    uint32_t out = results_at;
    for (const rotation_case& c : rotations) {
        p.op2(op::MOVW, imm(c.angle, 32), direct(fifo_port));
        p.op2(op::MOVW, imm(dsp_asm::f(c.x), 32), direct(fifo_port));
        p.op2(op::MOVW, imm(dsp_asm::f(c.y), 32), direct(fifo_port));
        p.op2(op::MOVW, direct(fifo_port), direct(out));
        p.op2(op::MOVW, direct(fifo_port), direct(out + 4));
        out += 8;
    }
    const int self = p.bound_label();
    p.bcc8(cc::R, self);
    place(rom, p);
    return rom;
}

constexpr uint8_t INW = 0x24;
constexpr uint32_t handler_count_at = 0x500100;
constexpr uint32_t in_result_at = 0x500104;
constexpr uint32_t after_in_at = 0x500108;

// The main program reads the empty output FIFO with IN, which is retried until the timer
// interrupt's handler sends a word to the echoing DSP.
std::vector<uint8_t> stalled_in_program() {
    auto rom = program_image();
    assembler h(handler_base);
    const uint32_t handler = h.here();
    h.op2(op::MOVW, imm(0xcafe1234, 32), direct(fifo_port));
    count_and_ack(h, handler_count_at);
    place(rom, h);
    put_le32(rom, 0x100, handler); // timer: level 0

    assembler after(program_base + 0x100);
    after.op2(INW, direct(fifo_port), reg(4));
    after.op2(op::MOVW, reg(4), direct(in_result_at));
    after.op2(op::MOVW, direct(handler_count_at), direct(after_in_at));
    const int self = after.bound_label();
    after.bcc8(cc::R, self);
    place(rom, after);

    assembler p(program_base);
    p.op2(op::MOVB, imm(0xfe, 8), direct(0xe00002)); // level 0 only
    p.op2(op::MOVH, imm(5, 16), direct(0xe00008));   // timer 0: 10240 cycles
    enable_interrupts_and_go(p, after.org);
    place(rom, p);
    return rom;
}

} // namespace

TEST(TgpLleEndToEnd, V60CodeDrivesTheDspProgramThroughTheWindow) {
    auto b = lle_board(rotate_program(), sine_tables(), rotating_main_program());
    b->run_frame();
    uint32_t at = results_at;
    for (const rotation_case& c : rotations) {
        SCOPED_TRACE(c.angle);
        expect_rotation(c, as_float(work_ram_word(*b, at)), as_float(work_ram_word(*b, at + 4)));
        at += 8;
    }
    EXPECT_TRUE(b->tgp->fifo_in.empty());
    EXPECT_TRUE(b->tgp->fifo_out.empty());
}

TEST(TgpLleEndToEnd, InOnAnEmptyOutputFifoIsRetriedUntilAWordArrives) {
    auto b = lle_board(echo_program(), marked_tables(), stalled_in_program());
    b->run_frame();
    EXPECT_GE(work_ram_word(*b, handler_count_at), 1u);
    EXPECT_EQ(work_ram_word(*b, in_result_at), 0xcafe1234u);
    EXPECT_EQ(work_ram_word(*b, after_in_at), 1u); // IN completed after the first interrupt
}

namespace {

std::vector<uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every answer word that one command gives on a freshly reset board.
std::vector<uint32_t> answers(tavrin& b, const std::vector<uint32_t>& words) {
    b.reset();
    for (uint32_t w : words) push_word(b, w);
    std::vector<uint32_t> out;
    b.tgp_out.starved = false;
    for (int i = 0; i < 256; ++i) {
        b.v60.m_io_stall = 0;
        const uint32_t w = pop_word(b);
        const bool empty = b.tgp ? b.v60.m_io_stall != 0 : b.tgp_out.starved;
        b.tgp_out.starved = false;
        if (empty) break;
        out.push_back(w);
    }
    return out;
}

std::string hex_list(const std::vector<uint32_t>& words) {
    std::ostringstream s;
    s << std::hex;
    for (uint32_t w : words) s << ' ' << w;
    return s.str();
}

} // namespace

// Sends every command of the native simulation's table, with integer and with float
// arguments, through the native simulation and through the DSP program named by
// GRALBEX_TGP_PROGRAM (with the tables named by GRALBEX_COPRO_TABLES, if set), and reports
// each command whose answers differ.
TEST(TgpLleDifferential, RealDspProgramAnswersAsTheNativeSimulation) {
    const char* program_path = std::getenv("GRALBEX_TGP_PROGRAM");
    if (!program_path) GTEST_SKIP() << "GRALBEX_TGP_PROGRAM names no DSP program";
    const auto program = read_file(program_path);
    ASSERT_GE(program.size(), tavrin::tgp_lle::program_bytes) << program_path;
    const char* tables_path = std::getenv("GRALBEX_COPRO_TABLES");
    const auto tables = tables_path ? read_file(tables_path) : std::vector<uint8_t>(0x40000);

    auto lle = lle_board(program, tables);
    auto native = lle_board(program, tables, {}, true);
    ASSERT_NE(lle->tgp, nullptr);
    ASSERT_EQ(native->tgp, nullptr);

    int differing = 0;
    for (int opcode = 0; opcode < tgp_sim::opcode_count; ++opcode) {
        const auto& command = tgp_sim::tgp_sim_command_table[static_cast<size_t>(opcode)];
        for (bool floats : {false, true}) {
            std::vector<uint32_t> words = {static_cast<uint32_t>(opcode) << 23};
            for (uint64_t i = 0; i < command.args; ++i)
                words.push_back(floats ? dsp_asm::f(0.5f + static_cast<float>(i))
                                       : static_cast<uint32_t>(i + 1));
            const auto want = answers(*native, words);
            const auto got = answers(*lle, words);
            if (want == got) continue;
            ++differing;
            ADD_FAILURE() << "command 0x" << std::hex << opcode
                          << (floats ? " (float arguments)" : " (integer arguments)") << ": native"
                          << hex_list(want) << "; DSP program" << hex_list(got);
        }
    }
    std::printf("%d command runs differ\n", differing);
}
