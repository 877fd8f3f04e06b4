// The I/O board inside the board: its Z80 runs in the frame loop, shares the window with the
// V60, and the built-in substitute answers when there is no I/O board.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "board_fixture.h"
#include "core/board/io_board.h"

namespace {

using namespace board_test;

// Z80 program: register 1 reads input byte 0; loop: copy it to the output register and,
// through the data register and command 0x70, to window byte 0.
const std::vector<uint8_t> echo_program = {
    0x3e, 0x02, 0x32, 0x08, 0x80, // LD A,2; LD (8008h),A
    0x3a, 0x01, 0x80,             // loop: LD A,(8001h)
    0x32, 0x05, 0x80,             // LD (8005h),A
    0x32, 0x0a, 0x80,             // LD (800Ah),A
    0x3e, 0x70, 0x32, 0x09, 0x80, // LD A,70h; LD (8009h),A
    0x18, 0xf0,                   // JR loop
};

std::unique_ptr<tavrin> board_with_io(std::vector<uint8_t> ioboard) {
    auto rom = program_image();
    assembler p(program_base);
    const int self = p.bound_label();
    p.bcc8(cc::R, self);
    place(rom, p);
    tavrin::regions_t r = small_regions(std::move(rom));
    r.ioboard = std::move(ioboard);
    auto b = std::make_unique<tavrin>(std::move(r));
    b->reset();
    return b;
}

TEST(IoBoardInBoard, Z80RunsEachLineAndSharesTheWindow) {
    auto b = board_with_io(echo_program);
    ASSERT_NE(b->io, nullptr);
    b->inputs[0] = 0x5a;
    b->run_frame();
    EXPECT_EQ(b->io_output, 0x5a);
    EXPECT_EQ(b->io_window[0], 0x5a);
    EXPECT_EQ(b->read16(0xc00000), 0xff5a);
    // 164 T-states per line, overruns carried: one frame is 424 x 164 within one instruction.
    EXPECT_GE(b->io->z80.cycles, 424u * 164u);
    EXPECT_LT(b->io->z80.cycles, 424u * 164u + 13u);
    // The V60 writes the window; the Z80 sees it through register 12.
    b->write16(0xc00000 + 2 * 0x123, 0x77);
    b->io->window_address = 0x123;
    EXPECT_EQ(b->io->register_read(12), 0x77);
}

TEST(IoBoardInBoard, ResetClearsTheWindowAndRestartsTheZ80ButKeepsTheEeprom) {
    auto b = board_with_io(echo_program);
    b->run_frame();
    b->io->eeprom[7] = 0x1234;
    b->io_window[300] = 9;
    b->reset();
    EXPECT_EQ(b->io_window[300], 0);
    EXPECT_EQ(b->io->z80.PC, 0);
    EXPECT_EQ(b->io->z80.cycles, 0u);
    EXPECT_EQ(b->io->eeprom[7], 0x1234);
    // A fresh 93C46 (all ones) has no signed settings block.
    for (uint16_t& w : b->io->eeprom) w = 0xffff;
    EXPECT_FALSE(b->patch_settings_block());
}

TEST(IoBoardInBoard, SettingsPatchWorksOnTheEepromWords) {
    auto b = board_with_io(echo_program);
    for (int i = 0; i < 64; i++) b->io->eeprom[i] = static_cast<uint16_t>(i * 0x0303);
    b->io->eeprom[0] = 0x4452;
    b->io->eeprom[1] = 0x554E;
    EXPECT_TRUE(b->patch_settings_block());
    EXPECT_EQ(b->io->eeprom[8] >> 8, 0x19);
    EXPECT_EQ(b->io->eeprom[10] >> 8, 0x01);
    EXPECT_FALSE(b->patch_settings_block());
    for (int i = 256; i < 384; i++) EXPECT_EQ(b->io_window[i], 0) << i;
}

TEST(IoBoardInBoard, StandinVariableOrMissingRegionMeansNoIoBoard) {
    auto without = board_with_io({});
    EXPECT_EQ(without->io, nullptr);
    ASSERT_EQ(setenv("QZ_IO_STANDIN", "", 1), 0); // set, even empty
    auto forced = board_with_io(echo_program);
    unsetenv("QZ_IO_STANDIN");
    EXPECT_EQ(forced->io, nullptr);
}

TEST(IoStandinInBoard, AnswersTheWindowAndKeepsItsEepromImageOverReset) {
    auto b = idle_board();
    ASSERT_EQ(b->io, nullptr);
    b->inputs[0] = 0xfe;
    b->inputs[2] = 0xfb;
    EXPECT_EQ(b->read16(0xc00010), 0xfffe);
    EXPECT_EQ(b->read16(0xc00014), 0xfffb);
    EXPECT_EQ(b->read16(0xc00042), 0xff40);
    b->write16(0xc0001e, 0x33);
    EXPECT_EQ(b->io_output, 0x33);
    EXPECT_EQ(b->read16(0xc0001e), 0xff33);

    // The EEPROM image in bytes 256-383, words high byte first, survives a reset.
    const uint8_t head[4] = {'D', 'R', 'U', 'N'};
    std::memcpy(b->io_window + 256, head, 4);
    b->io_window[273] = 0x66;
    b->reset();
    EXPECT_EQ(b->io_window[256], 'D');
    EXPECT_TRUE(b->patch_settings_block());
    EXPECT_EQ(b->io_window[272], 0x19);
    EXPECT_EQ(b->io_window[273], 0x66);
    EXPECT_EQ(b->io_window[276], 0x01);
    EXPECT_EQ(b->read16(0xc00000 + 2 * 272), 0xff19);
    EXPECT_FALSE(b->patch_settings_block());
}

TEST(IoStandinInBoard, CommandThreeStaysBusyForAbout2440Lines) {
    auto b = idle_board();
    b->write16(0xc00040, 3);
    int lines = 0;
    b->line_hook = [&](int) {
        if (b->standin_command == 3) ++lines;
    };
    for (int f = 0; f < 6; f++) b->run_frame();
    EXPECT_EQ(lines, 2439); // still 3 after 2439 lines, 0 after the 2440th
    EXPECT_EQ(b->read16(0xc00040), 0xff00);
    // Any other command clears after the next line.
    b->write16(0xc00040, 9);
    EXPECT_EQ(b->read16(0xc00040), 0xff09);
    b->run_frame();
    EXPECT_EQ(b->read16(0xc00040), 0xff00);
}

TEST(BootDetection, DoneOnceTheGameWritesTheMarker) {
    auto rom = program_image();
    assembler p(program_base);
    p.op2(op::MOVW, imm(0x5020f0, 32), direct(0x5017f0));
    const int self = p.bound_label();
    p.bcc8(cc::R, self);
    place(rom, p);
    auto b = make_board(std::move(rom));
    std::memset(b->work_ram.data() + 0x17f0, 0, 4); // what the host does before the boot
    EXPECT_FALSE(b->boot_done());
    b->run_frame();
    EXPECT_TRUE(b->boot_done());
    EXPECT_EQ(b->work_ram[0x17f0], 0xf0);
}

} // namespace
