// I/O board: Z80 memory map, registers, EEPROM lines, time slices, a Z80 program that drives
// the EEPROM, and the board's built-in substitute.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/board/io_board.h"
#include "core/board/io_standin.h"

namespace {

struct io_fixture : ::testing::Test {
    uint8_t window[2048] = {};
    std::unique_ptr<io_board> io;

    void make(const std::vector<uint8_t>& rom) {
        io = std::make_unique<io_board>(rom, window);
        io->reset();
    }
    void SetUp() override { make({}); }
};

TEST_F(io_fixture, ConstructionPadsOrCutsTheRomAndStartsErased) {
    make({0x12, 0x34});
    EXPECT_EQ(io->rom.size(), 65536u);
    EXPECT_EQ(io->rom[1], 0x34);
    EXPECT_EQ(io->rom[2], 0xff);
    make(std::vector<uint8_t>(70000, 0x55));
    EXPECT_EQ(io->rom.size(), 65536u);
    for (uint16_t w : io->eeprom) EXPECT_EQ(w, 0xffff);
    for (uint8_t b : io->inputs) EXPECT_EQ(b, 0xff);
    EXPECT_EQ(io->z80.PC, 0);
    EXPECT_EQ(io->z80.read, &io_board::read);
}

TEST_F(io_fixture, Z80MemoryMap) {
    std::vector<uint8_t> rom(65536);
    for (size_t i = 0; i < rom.size(); i++) rom[i] = static_cast<uint8_t>(i ^ (i >> 8));
    make(rom);
    void* u = io.get();
    io->ram[0] = 0x11;
    io->ram[8191] = 0x22;
    io->direction = 0;
    io->latches[3] = 0x33;
    struct read_case {
        uint16_t address;
        uint8_t value;
    };
    const read_case reads[] = {
        {0x0000, rom[0]}, {0x3fff, rom[0x3fff]}, {0x4000, 0x11}, {0x5fff, 0x22}, {0x6000, 0},
        {0x7fff, 0},      {0x8003, 0x33},        {0x800d, 8},    {0x8010, 0},    {0xffff, 0},
    };
    for (const auto& r : reads)
        EXPECT_EQ(io_board::read(u, r.address), r.value) << std::hex << r.address;
    io_board::write(u, 0x0000, 0x99); // ROM: ignored
    io_board::write(u, 0x6000, 0x99); // unmapped
    io_board::write(u, 0x4123, 0x99);
    EXPECT_EQ(io->rom[0], rom[0]);
    EXPECT_EQ(io->ram[0x123], 0x99);
    io_board::write(u, 0x8005, 0x5a); // register 5 is the output
    EXPECT_EQ(io->output, 0x5a);
    EXPECT_EQ(io_board::port_in(&io->z80, 0x12), 0xff);
    // Every access stamps the EEPROM clock with the Z80's T-state count.
    io->z80.cycles = 1234;
    io_board::read(u, 0);
    EXPECT_EQ(io->now, 1234);
}

TEST_F(io_fixture, RegistersReadLatchOrInputByDirection) {
    io->inputs[0] = 0xfe;
    io->inputs[1] = 0xfd;
    io->inputs[2] = 0xfb;
    for (int n = 0; n < 7; n++) io->register_write(n, static_cast<uint8_t>(0x10 + n));
    for (int n = 0; n < 7; n++) EXPECT_EQ(io->register_read(n), 0x10 + n);
    io->register_write(8, 0x7f);
    const uint8_t inputs[7] = {0xff, 0xfe, 0xfd, 0xfb, 0xff, 0xff, 0xff};
    for (int n = 0; n < 7; n++) EXPECT_EQ(io->register_read(n), inputs[n]) << n;
    // Bit 0 of register 0 blanks the three input bytes.
    io->register_write(0, 0x01);
    EXPECT_TRUE(io->input_blank);
    for (int n = 1; n < 4; n++) EXPECT_EQ(io->register_read(n), 0xff);
    io->register_write(0, 0x00);
    EXPECT_EQ(io->register_read(1), 0xfe);
    const int all_ones[] = {7, 9, 14, 15};
    for (int n : all_ones) EXPECT_EQ(io->register_read(n), 0xff) << n;
    EXPECT_EQ(io->register_read(8), 0x7f);
    EXPECT_EQ(io->register_read(13), 8);
}

TEST_F(io_fixture, WindowCommands) {
    io->register_write(10, 0x34);
    io->register_write(9, 0); // low byte of the window address
    io->register_write(10, 0x0f);
    io->register_write(9, 1); // high byte
    EXPECT_EQ(io->window_address, 0x0f34);
    io->register_write(10, 0xa7);
    io->register_write(9, 7); // store at the address (masked to the 2 KB window)
    EXPECT_EQ(window[0x734], 0xa7);
    window[0x734] = 0x3c;
    EXPECT_EQ(io->register_read(12), 0x3c);
    io->register_write(9, 0x72); // store at window byte 2
    EXPECT_EQ(window[2], 0xa7);
    EXPECT_EQ(io->register_read(11), 0x72);
    EXPECT_EQ(io->register_read(10), 0xa7);
    io->register_write(9, 0x42); // other commands only store the command
    EXPECT_EQ(io->register_read(11), 0x42);
    EXPECT_EQ(window[0x734], 0x3c);
}

TEST_F(io_fixture, RegisterZeroDrivesTheEepromLines) {
    io->now = 10;
    io->register_write(0, 0x60); // chip select and data-in
    EXPECT_EQ(io->ee.cs, 1);
    EXPECT_EQ(io->ee.di, 1);
    EXPECT_EQ(io->ee.state, eeprom_93c46::selected);
    EXPECT_EQ(io->register_read(6), 0); // register 6 is an output: its latch
    io->register_write(8, 0x40);
    EXPECT_EQ(io->register_read(6), 0xff); // ready
    // Turning register 0 from input to output applies its latch at once; a clock bit in it is
    // a rising edge, here the start bit.
    io->register_write(8, 0x41);
    io->latches[0] = 0xe0;
    io->now = 20;
    io->register_write(8, 0x40);
    EXPECT_EQ(io->ee.clk, 1);
    EXPECT_EQ(io->ee.state, eeprom_93c46::command_in);
    // Within one write, data-in is applied before the clock edge: a start bit in one step.
    io->register_write(0, 0x00);
    io->now = 30;
    io->register_write(0, 0x40);
    io->now = 40;
    io->register_write(0, 0xe0);
    EXPECT_EQ(io->ee.state, eeprom_93c46::command_in);
    // Reset leaves the EEPROM idle and locked, keeping its words.
    io->eeprom[3] = 0x1234;
    io->ee.locked = false;
    io->reset();
    EXPECT_EQ(io->ee.state, eeprom_93c46::idle);
    EXPECT_TRUE(io->ee.locked);
    EXPECT_EQ(io->eeprom[3], 0x1234);
    EXPECT_EQ(io->direction, 0);
}

TEST_F(io_fixture, RunPaysBackOverrunsInTheNextSlice) {
    std::vector<uint8_t> rom = {0xc3, 0x00, 0x00}; // JP 0: 10 T-states
    make(rom);
    io->run(41.0); // 164 T-states: 17 jumps
    EXPECT_EQ(io->z80.cycles, 170u);
    EXPECT_DOUBLE_EQ(io->cycle_carry, -6.0);
    EXPECT_EQ(io->now, 170);
    io->run(1.0); // 4 - 6: nothing runs
    EXPECT_EQ(io->z80.cycles, 170u);
    EXPECT_DOUBLE_EQ(io->cycle_carry, -2.0);
    for (int i = 0; i < 100; i++) io->run(41.0);
    // On average exactly 164 T-states per slice.
    EXPECT_LE(io->z80.cycles, 170u + 4u + 100u * 164u);
    EXPECT_GT(io->z80.cycles + 10, 170u + 4u + 100u * 164u);
}

// Assembles a Z80 program with the system's z80asm; empty when the tool is missing.
std::vector<uint8_t> assemble(const std::string& source) {
    if (std::system("command -v z80asm >/dev/null 2>&1") != 0) return {};
    namespace fs = std::filesystem;
    fs::path dir = fs::path(::testing::TempDir()) / ("z80asm_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path in = dir / "prog.asm", out = dir / "prog.bin";
    std::ofstream(in) << source;
    std::string cmd = "z80asm -o '" + out.string() + "' '" + in.string() + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream f(out, std::ios::binary);
    std::vector<uint8_t> bin((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    return bin;
}

// EWEN, WRITE 0xBEEF to word 5, wait for ready (counting polls), READ word 5 back with its
// dummy bit, and hand the word to the main CPU in window bytes 0 and 1.
const char* const eeprom_program = R"(
REG0:   equ 0x8000
REG6:   equ 0x8006
DIR:    equ 0x8008
CMD:    equ 0x8009
DATA:   equ 0x800a
RES:    equ 0x4000
        org 0
        ld sp, 0x6000
        ld a, 0x40          ; register 6 reads the EEPROM's data-out
        ld (DIR), a
        ld hl, 0x9800       ; start bit, EWEN
        ld b, 9
        call command
        ld hl, 0xa280       ; start bit, WRITE word 5
        ld b, 9
        call send
        ld hl, 0xbeef
        ld b, 16
        call command
        call select
        ld de, 0
busy:   inc de              ; 38 T-states per poll
        ld a, (REG6)
        and 0x80
        jr z, busy
        ld (RES), de
        call deselect
        ld hl, 0xc280       ; start bit, READ word 5
        ld b, 9
        call send
        ld a, (REG6)        ; the dummy 0
        ld (RES+2), a
        ld b, 16
        ld de, 0
rd:     ld a, 0x40
        ld (REG0), a
        ld a, 0xc0
        ld (REG0), a
        ld a, (REG6)
        rla
        rl e
        rl d
        djnz rd
        call deselect
        ld (RES+3), de
        ld a, e
        ld (DATA), a
        ld a, 0x70
        ld (CMD), a
        ld a, d
        ld (DATA), a
        ld a, 0x71
        ld (CMD), a
        halt
command: call send
deselect: xor a
        ld (REG0), a
        ret
select: ld a, 0x40
        ld (REG0), a
        ret
send:   add hl, hl          ; next bit into carry
        ld a, 0x40
        jr nc, send0
        or 0x20
send0:  ld (REG0), a        ; clock low, data set
        or 0x80
        ld (REG0), a        ; clock high
        djnz send
        ret
)";

TEST_F(io_fixture, Z80ProgramWritesAndReadsTheEeprom) {
    std::vector<uint8_t> rom = assemble(eeprom_program);
    if (rom.empty()) GTEST_SKIP() << "z80asm (Debian package z80asm) is not installed";
    make(rom);
    for (int line = 0; line < 1000 && !io->z80.halted; line++) io->run(41.0);
    ASSERT_TRUE(io->z80.halted);
    EXPECT_EQ(io->eeprom[5], 0xbeef);
    EXPECT_EQ(io->eeprom[4], 0xffff);
    EXPECT_EQ(window[0], 0xef);
    EXPECT_EQ(window[1], 0xbe);
    EXPECT_EQ(io->ram[2] & 0x80, 0); // dummy bit
    EXPECT_EQ(io->ram[3] | io->ram[4] << 8, 0xbeef);
    // The ready line stayed low for the 7000 T-states of the write.
    int polls = io->ram[0] | io->ram[1] << 8;
    EXPECT_GE(polls * 38, 7000 - 150);
    EXPECT_LE(polls * 38, 7000 + 38);
    // The save image holds the words little-endian.
    uint8_t file[128];
    eeprom_words_to_bytes(io->eeprom, file);
    EXPECT_EQ(file[10], 0xef);
    EXPECT_EQ(file[11], 0xbe);
}

struct standin_fixture : ::testing::Test {
    uint8_t window[2048] = {};
    uint8_t inputs[3] = {0xfe, 0xfd, 0xfb};
    uint8_t output = 0;
    uint8_t command = 0;
    int64_t busy = 0;
    io_standin standin{window, inputs, output, command, busy};
};

TEST_F(standin_fixture, WindowReadsAndWrites) {
    for (int i = 0; i < 2048; i++) window[i] = static_cast<uint8_t>(0x80 | i);
    output = 0x42;
    command = 0x07;
    struct read_case {
        int index;
        uint8_t value;
    };
    const read_case reads[] = {{0, 0},     {7, 0},     {8, 0xfe},   {9, 0xfd},   {10, 0xfb},
                               {11, 0xff}, {14, 0xff}, {15, 0x42},  {16, 0x90},  {32, 0x07},
                               {33, 0x40}, {34, 0xa2}, {256, 0x80}, {2047, 0xff}};
    for (const auto& r : reads) EXPECT_EQ(standin.read(r.index), r.value) << r.index;
    standin.write(3, 0x11); // stored in the window, not read back
    EXPECT_EQ(window[3], 0x11);
    EXPECT_EQ(standin.read(3), 0);
    standin.write(15, 0x99);
    EXPECT_EQ(output, 0x99);
    EXPECT_EQ(window[15], 0x8f);
    standin.write(33, 0x55);
    EXPECT_EQ(window[33], 0x55);
    EXPECT_EQ(standin.read(33), 0x40);
    standin.write(300, 0x66);
    EXPECT_EQ(standin.read(300), 0x66);
}

TEST_F(standin_fixture, CommandRegisterStaysBusyForItsTime) {
    standin.write(32, 3);
    int lines = 0;
    while (standin.read(32) == 3 && lines < 10000) {
        standin.tick(656);
        lines++;
    }
    EXPECT_EQ(lines, 2440); // 1600000 / 656, counted in whole lines
    EXPECT_EQ(standin.read(32), 0);
    standin.write(32, 5);
    EXPECT_EQ(busy, 160);
    standin.tick(656);
    EXPECT_EQ(standin.read(32), 0);
    standin.write(32, 0); // nothing to count down
    standin.tick(656);
    EXPECT_EQ(busy, 160);
}

} // namespace
