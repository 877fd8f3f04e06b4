// Board object: state after construction, what a reset changes and keeps,
// the sound board's creation and replacement, and the board probes.
#include "board_fixture.h"

#include "core/sound/tavaudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace board_test;

namespace {

// Also true for an empty container, since std::all_of has nothing to reject.
template <typename V, typename T>
bool all_equal(const V& v, T value) {
    return std::all_of(std::begin(v), std::end(v), [&](auto x) { return x == value; });
}

} // namespace

TEST(BoardObject, StateAfterConstruction) {
    tavrin b(small_regions(program_image()));
    EXPECT_TRUE(all_equal(b.backup_ram, 0xff));
    EXPECT_EQ(b.backup_ram.size(), 65536u);
    EXPECT_TRUE(all_equal(b.work_ram, 0));
    EXPECT_EQ(b.work_ram.size(), 262144u);
    EXPECT_TRUE(all_equal(b.tile_ram_a, 0));
    EXPECT_EQ(b.tile_ram_a.size(), 32768u);
    EXPECT_TRUE(all_equal(b.tile_ram_b, 0));
    EXPECT_EQ(b.tile_ram_b.size(), 262144u);
    EXPECT_EQ(b.display_list0.size(), 32768u);
    EXPECT_EQ(b.display_list1.size(), 32768u);
    EXPECT_EQ(b.palette_ram.size(), 8192u);
    EXPECT_EQ(b.colour_ram.size(), 24576u);
    EXPECT_TRUE(all_equal(b.io_window, 0));
    EXPECT_TRUE(all_equal(b.inputs, 0xff));
    EXPECT_EQ(b.output.width, 496);
    EXPECT_EQ(b.output.height, 384);
    EXPECT_EQ(b.output.pixels.size(), 496u * 384u);
    EXPECT_TRUE(b.tiles_dirty);
    EXPECT_TRUE(b.render_enabled);
    EXPECT_TRUE(b.wide_active);
    EXPECT_FALSE(b.smoothing);
    EXPECT_EQ(b.render_scale, 1);
    // EXPECT_EQ compares floats exactly, so the stored aspect must round to this same float
    // literal.
    EXPECT_EQ(b.aspect, 1.3333334f);
    EXPECT_EQ(b.rom_bank, 0x1000000u);
    EXPECT_EQ(b.irq_mask, 0xff);
    EXPECT_EQ(b.latch_in_flight, -1);
    EXPECT_FALSE(b.audio);
    EXPECT_FALSE(b.io); // no ioboard region
    EXPECT_FALSE(b.execute_hook);
    // The V60 is wired to the board.
    EXPECT_EQ(b.v60.m_fetch, &b);
    EXPECT_EQ(b.v60.m_program->bus, &b);
    EXPECT_FALSE(b.v60.m_program->io);
    EXPECT_TRUE(b.v60.m_io->io);
    EXPECT_EQ(b.v60.m_cycles_ptr, &b.v60.m_cycles);
    EXPECT_EQ(b.v60.m_start_pc, 0xfffffff0u);
    ASSERT_TRUE(b.v60.m_irq_ack);
    // The acknowledge callback returns the level just raised, so raising level 3 makes it return
    // 3.
    b.raise_irq(3);
    EXPECT_EQ(b.v60.m_irq_ack(), 3);
}

TEST(BoardObject, ResetRestartsTheProcessorAndKeepsMemories) {
    auto b = idle_board(true);
    b->run_frame();
    b->work_ram[10] = 1;
    b->backup_ram[10] = 2;
    b->io_window[300] = 0x44; // the stand-in's EEPROM image lives here
    b->inputs[1] = 0x7f;
    b->samples.push_back(1);
    b->write16(0xe00004, 0x21);
    b->audio->replies.push_back(9);
    // The count is taken after the extra sample, so the check below shows that reset neither
    // clears nor trims the sample buffer.
    const size_t samples = b->samples.size();
    b->reset();
    EXPECT_EQ(b->v60.m_regs[32], 0xfffff0u);
    EXPECT_EQ(b->v60.m_regs[33], 0x10000000u);
    EXPECT_EQ(b->rom_bank, 0x1000000u);
    EXPECT_EQ(b->work_ram[10], 1);
    EXPECT_EQ(b->backup_ram[10], 2);
    EXPECT_EQ(b->io_window[300], 0x44);
    EXPECT_EQ(b->inputs[1], 0x7f);
    EXPECT_EQ(b->samples.size(), samples);
    // The single frame run before the reset is still counted: reset leaves frame_count alone.
    EXPECT_EQ(b->frame_count, 1u);
    EXPECT_TRUE(b->audio->replies.empty());
}

TEST(BoardObject, StandInEnvironmentLeavesNoIoBoard) {
    // The variable is set only around construction, so only the constructor can see it; with it
    // set, the ioboard region below leaves no I/O board.
    setenv("QZ_IO_STANDIN", "", 1);
    auto r = small_regions(program_image());
    r.ioboard.assign(0x100, 0);
    tavrin b(std::move(r));
    unsetenv("QZ_IO_STANDIN");
    EXPECT_FALSE(b.io);
    // A byte in the I/O window survives reset when no I/O board exists.
    b.io_window[256] = 0x12;
    b.reset();
    EXPECT_EQ(b.io_window[256], 0x12);
}

TEST(BoardObject, SoundBoardIsReplacedAndResetButKeepsNothingOfTheOld) {
    auto b = idle_board();
    b->create_sound_board();
    tavaudio* first = b->audio.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&first->sndcpu, &b->regions.sndcpu); // by reference, no copy
    EXPECT_EQ(&first->pcm1, &b->regions.pcm1);
    EXPECT_EQ(&first->pcm2, &b->regions.pcm2);
    // The volumes go to the first sound board only; its replacement starts again from a music gain
    // of 1.0.
    b->set_volumes(0.3f, 0.6f);
    first->commands.push_back(1);
    b->create_sound_board();
    ASSERT_TRUE(b->audio);
    EXPECT_TRUE(b->audio->commands.empty());
    EXPECT_EQ(b->audio->music_gain, 1.0f);
    // The global tavaudio_current follows the newest sound board, not the replaced one.
    EXPECT_EQ(tavaudio_current, b->audio.get());
}

TEST(BoardObject, BackdropHashAndWideProbe) {
    auto b = idle_board();
    // FNV-1a over 4096 zero words.
    uint32_t h = 0x811c9dc5u;
    // XOR with a zero word leaves h unchanged, so each of the 4096 steps reduces to the multiply
    // by the FNV prime.
    for (int i = 0; i < 4096; ++i) h *= 16777619u;
    EXPECT_EQ(b->backdrop_hash(), h);
    // Changes at 0x1fff and 0x3000 leave the hash alone, while one at 0x2000 changes it, so the
    // hashed span starts at 0x2000 and ends before 0x3000.
    b->tile_ram_a[0x1fff] = 5; // outside the hashed words
    b->tile_ram_a[0x3000] = 5;
    EXPECT_EQ(b->backdrop_hash(), h);
    b->tile_ram_a[0x2000] = 1;
    EXPECT_NE(b->backdrop_hash(), h);

    EXPECT_TRUE(b->is_wide()); // marker 0: the current wide state
    b->wide_active = false;
    EXPECT_FALSE(b->is_wide());
    // A marker of 0x5020f0 reports wide even with wide_active false; 0x5020f4 reports narrow even
    // with it true.
    b->write32(0x5017f0, 0x5020f0);
    EXPECT_TRUE(b->is_wide());
    b->write32(0x5017f0, 0x5020f4);
    b->wide_active = true;
    EXPECT_FALSE(b->is_wide());
}
