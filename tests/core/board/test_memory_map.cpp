// Main-CPU memory map: every range, the lane rules of 8-, 16- and 32-bit
// accesses, odd addresses, the I/O space, the ROM bank and the write watch.
#include "board_fixture.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace board_test;

namespace {

class MemoryMap : public ::testing::Test {
protected:
    void SetUp() override {
        auto rom = program_image();
        // Recognisable words in each ROM area.
        put_le32(rom, 0x000100, 0x44332211);
        put_le32(rom, 0x200000, 0x88776655);
        put_le32(rom, 0xf80010, 0xccbbaa99);
        put_le32(rom, 0x0f0000, 0x0bad0bad);
        board = make_board(std::move(rom));
        // Banked image beyond the first 16 MB.
        for (uint32_t bank = 0; bank < 8; ++bank)
            put_le32(board->regions.maincpu, 0x1000000 + bank * 0x100000 + 0x40, 0xb0000000 + bank);
    }
    std::unique_ptr<tavrin> board;
};

// A RAM range of the map and how to look at its backing store.
struct ram_row {
    const char* name;
    uint32_t base;
    uint32_t last; // last even address
    std::function<uint16_t(tavrin&, uint32_t offset)> peek;
    bool byte_memory; // lanes (true) or masked merge (false); both keep the other byte
};

uint16_t byte_ram_word(const std::vector<uint8_t>& v, uint32_t o) {
    return static_cast<uint16_t>(v[o] | v[o + 1] << 8);
}

const ram_row ram_rows[] = {
    {"backup", 0x400000, 0x40fffe,
     [](tavrin& b, uint32_t o) { return byte_ram_word(b.backup_ram, o); }, true},
    {"work", 0x500000, 0x53fffe, [](tavrin& b, uint32_t o) { return byte_ram_word(b.work_ram, o); },
     true},
    {"list0", 0x600000, 0x60fffe, [](tavrin& b, uint32_t o) { return b.display_list0[o / 2]; },
     false},
    {"list1", 0x610000, 0x61fffe, [](tavrin& b, uint32_t o) { return b.display_list1[o / 2]; },
     false},
    {"tileA", 0x700000, 0x70fffe, [](tavrin& b, uint32_t o) { return b.tile_ram_a[o / 2]; }, false},
    {"tileB", 0x780000, 0x7ffffe, [](tavrin& b, uint32_t o) { return b.tile_ram_b[o / 2]; }, false},
    {"palette", 0x900000, 0x903ffe, [](tavrin& b, uint32_t o) { return b.palette_ram[o / 2]; },
     false},
    {"colour", 0x910000, 0x91bffe, [](tavrin& b, uint32_t o) { return b.colour_ram[o / 2]; },
     false},
};

} // namespace

TEST_F(MemoryMap, RomAreasReadTheImageAndIgnoreWrites) {
    tavrin& b = *board;
    EXPECT_EQ(b.read32(0x000100), 0x44332211u);
    EXPECT_EQ(b.read32(0x200000), 0x88776655u);
    EXPECT_EQ(b.read32(0xf80010), 0xccbbaa99u);
    // 0xf00000-0xf7ffff is not ROM, although the image holds bytes there.
    EXPECT_EQ(b.read16(0xf00000), 0xffff);
    EXPECT_EQ(b.read16(0xf7fffe), 0xffff);
    // Bits 24-31 of the address are ignored.
    EXPECT_EQ(b.read16(0x7f000100), 0x2211);
    b.write32(0x000100, 0);
    b.write8(0x200001, 0);
    b.write16(0xf80010, 0);
    EXPECT_EQ(b.read32(0x000100), 0x44332211u);
    EXPECT_EQ(b.read32(0x200000), 0x88776655u);
    EXPECT_EQ(b.read32(0xf80010), 0xccbbaa99u);
}

TEST_F(MemoryMap, BankRegisterSelectsOneOfEightBanks) {
    tavrin& b = *board;
    EXPECT_EQ(b.read32(0x100040), 0xb0000000u); // bank 0 after reset
    b.write16(0xe00004, 0x31);
    EXPECT_EQ(b.rom_bank, 0x1300000u);
    EXPECT_EQ(b.read32(0x100040), 0xb0000003u);
    b.write16(0xe00004, 0x32); // low nibble not 1: unchanged
    EXPECT_EQ(b.rom_bank, 0x1300000u);
    b.write8(0xe00005, 0x71); // high lane only: ignored
    EXPECT_EQ(b.rom_bank, 0x1300000u);
    b.write16(0xe00004, 0xf1); // bits 4-6 only
    EXPECT_EQ(b.rom_bank, 0x1700000u);
    EXPECT_EQ(b.read32(0x100040), 0xb0000007u);
    b.reset();
    EXPECT_EQ(b.rom_bank, 0x1000000u);
}

TEST_F(MemoryMap, RamRangesWordByteAndLongAccesses) {
    tavrin& b = *board;
    for (const ram_row& row : ram_rows) {
        SCOPED_TRACE(row.name);
        for (uint32_t a : {row.base, row.base + 0x102, row.last}) {
            const uint32_t o = a - row.base;
            b.write16(a, 0x1234);
            EXPECT_EQ(b.read16(a), 0x1234);
            EXPECT_EQ(row.peek(b, o), 0x1234);
            b.write8(a, 0xab); // low lane only
            EXPECT_EQ(row.peek(b, o), 0x12ab);
            b.write8(a + 1, 0xcd); // high lane only
            EXPECT_EQ(row.peek(b, o), 0xcdab);
            EXPECT_EQ(b.read8(a), 0xab);
            EXPECT_EQ(b.read8(a + 1), 0xcd);
        }
        // 32-bit: low half at the lower address.
        b.write32(row.base + 0x10, 0xdeadbeef);
        EXPECT_EQ(row.peek(b, 0x10), 0xbeef);
        EXPECT_EQ(row.peek(b, 0x12), 0xdead);
        EXPECT_EQ(b.read32(row.base + 0x10), 0xdeadbeefu);
        // Odd addresses go byte by byte.
        b.write32(row.base + 0x21, 0x44332211);
        EXPECT_EQ(b.read8(row.base + 0x21), 0x11);
        EXPECT_EQ(b.read8(row.base + 0x24), 0x44);
        EXPECT_EQ(b.read32(row.base + 0x21), 0x44332211u);
        EXPECT_EQ(b.read16(row.base + 0x23), 0x4433);
        b.write16(row.base + 0x31, 0xbbaa);
        EXPECT_EQ(row.peek(b, 0x30) >> 8, 0xaa);
        EXPECT_EQ(row.peek(b, 0x32) & 0xff, 0xbb);
    }
}

TEST_F(MemoryMap, RamRangesEndExactlyAtTheirLimits) {
    tavrin& b = *board;
    const uint32_t beyond[] = {0x410000, 0x540000, 0x620000, 0x680004, 0x710000,
                               0x904000, 0x91c000, 0x300000, 0x800000, 0xa00000,
                               0xc01000, 0xc40004, 0xde0000, 0xe00010, 0xe80000};
    for (uint32_t a : beyond) {
        b.write16(a, 0x1234);
        EXPECT_EQ(b.read16(a), 0xffff) << std::hex << a;
    }
}

TEST_F(MemoryMap, TileRamWritesMarkTilesDirty) {
    tavrin& b = *board;
    b.tiles_dirty = false;
    b.write16(0x708000, 0x1111); // upper half of tile RAM A: not a tile change
    EXPECT_FALSE(b.tiles_dirty);
    EXPECT_EQ(b.tile_ram_a[0x4000], 0x1111);
    b.write16(0x707ffe, 0x2222);
    EXPECT_TRUE(b.tiles_dirty);
    b.tiles_dirty = false;
    b.write8(0x7c0001, 0x33);
    EXPECT_TRUE(b.tiles_dirty);
    b.tiles_dirty = false;
    b.write16(0x500000, 1);
    EXPECT_FALSE(b.tiles_dirty);
}

TEST_F(MemoryMap, PaletteWritesConvertColours) {
    tavrin& b = *board;
    // Bright: r = 31, g = 16, b = 1 with bit 15 set.
    b.write16(0x900002, 0x8000 | 1 << 10 | 16 << 5 | 31);
    EXPECT_EQ(b.palette_colours[1], 0xff8408u);
    // Bit 15 clear halves every channel.
    b.write16(0x900004, 1 << 10 | 16 << 5 | 31);
    EXPECT_EQ(b.palette_colours[2], 0x7f4204u);
    // A byte write merges into the word before converting.
    b.write8(0x900005, 0x86);
    EXPECT_EQ(b.palette_ram[2], 0x8000 | 1 << 10 | 16 << 5 | 31);
    EXPECT_EQ(b.palette_colours[2], 0xff8408u);
    EXPECT_EQ(b.palette_colours[0], 0u);
}

TEST_F(MemoryMap, ListControlRegisters) {
    tavrin& b = *board;
    EXPECT_EQ(b.read16(0x680000), 0x30);
    b.write16(0x680000, 0x0044);
    b.write8(0x680003, 0x1f);
    EXPECT_EQ(b.list_control[0], 0x0044);
    EXPECT_EQ(b.list_control[1], 0x1f00);
    EXPECT_EQ(b.read16(0x680000), 0x74);
    EXPECT_EQ(b.read16(0x680002), 0x1f00);
}

TEST_F(MemoryMap, IoWindowHasHighByteSetAndChargesOneCyclePerWord) {
    tavrin& b = *board;
    // 0xc00100 on: plain window bytes also for the built-in substitute.
    b.write16(0xc00100, 0x1234); // the window keeps the low byte
    b.write8(0xc00103, 0x55);    // high lane only: ignored
    const int32_t before = b.v60.m_cycles;
    EXPECT_EQ(b.read16(0xc00100), 0xff34);
    EXPECT_EQ(b.v60.m_cycles, before - 1);
    EXPECT_EQ(b.read8(0xc00101), 0xff);
    EXPECT_EQ(b.read32(0xc00100), 0xff00ff34u); // two words, two cycles
    EXPECT_EQ(b.v60.m_cycles, before - 4);
    EXPECT_EQ(b.read16(0xc00102), 0xff00);
    // The charge goes to whichever counter the device designates.
    int32_t other = 100;
    b.v60.m_cycles_ptr = &other;
    b.read16(0xc00ffe);
    EXPECT_EQ(other, 99);
    EXPECT_EQ(b.v60.m_cycles, before - 5);
    b.v60.m_cycles_ptr = &b.v60.m_cycles;
}

TEST_F(MemoryMap, InterruptAndTimerRegisters) {
    tavrin& b = *board;
    for (uint32_t a : {0xe00000u, 0xe00004u, 0xe00006u, 0xe00008u, 0xe0000au})
        EXPECT_EQ(b.read16(a), 0xffff) << std::hex << a;
    EXPECT_EQ(b.read16(0xe00002), 0x00ff);
    b.write8(0xe00003, 0x00); // high lane: ignored
    EXPECT_EQ(b.irq_mask, 0xff);
    b.write8(0xe00002, 0xf7);
    EXPECT_EQ(b.irq_mask, 0xf7);
    EXPECT_EQ(b.read16(0xe00002), 0x00f7);
    // Timer reloads take the whole value whatever the lane.
    b.write8(0xe00009, 0x12);
    EXPECT_EQ(b.timer_reload[0], 0x1200);
    b.write8(0xe00008, 0x12);
    EXPECT_EQ(b.timer_reload[0], 0x0012);
    b.write16(0xe0000a, 100);
    EXPECT_EQ(b.timer_reload[1], 100);
    EXPECT_EQ(b.read16(0xe0000e), 100);
    b.write16(0xe0000e, 5); // count registers ignore writes
    EXPECT_EQ(b.read16(0xe0000e), 100);
    b.write16(0xe00006, 0x1234); // accepted without effect
}

TEST_F(MemoryMap, SoundPortRoutes) {
    tavrin& b = *board;
    EXPECT_EQ(b.read16(0xc40002), 0xff85);
    b.write8(0xc40001, 0x12); // high lane: ignored
    EXPECT_EQ(b.latch_in_flight, -1);
    b.write16(0xc40002, 0x12); // status: ignored
    EXPECT_EQ(b.latch_in_flight, -1);
    b.write16(0xc40000, 0x3412);
    EXPECT_EQ(b.latch_in_flight, 0x12);
    EXPECT_EQ(b.read16(0xc40002), 0xff81);
    EXPECT_EQ(b.read8(0xc40003), 0xff);
    b.latch_reply = 0x9a;
    EXPECT_EQ(b.read16(0xc40000), 0xff9a);
    EXPECT_EQ(b.read16(0xc40000), 0xff00);
}

// Without the low-level coprocessor the native simulation answers the three
// ports; the rest of the window reads all ones and ignores writes.
TEST_F(MemoryMap, GeometryWindowServedByTheSimulation) {
    tavrin& b = *board;
    ASSERT_FALSE(b.tgp);
    b.write16(0xd00000, 0x0012); // RAM address register
    EXPECT_EQ(b.read16(0xd00000), 0x0012);
    EXPECT_EQ(b.read16(0xd1fffe), 0x0012); // the whole range is the register
    b.write32(0xd20000, 0x89abcdef);       // RAM word 0x12, low half first
    EXPECT_EQ(b.tgp_ram[0x12], 0x89abcdefu);
    EXPECT_EQ(b.read32(0xd20000), 0x89abcdefu);
    EXPECT_EQ(b.read16(0xd80000), 0); // no result queued
    for (uint32_t a : {0xd40000u, 0xd7fffeu, 0xda0000u, 0xdc0000u, 0xddfffeu}) {
        b.write16(a, 0);
        EXPECT_EQ(b.read16(a), 0xffff) << std::hex << a;
    }
    EXPECT_EQ(b.read16(0xd00000), 0x0012);
    EXPECT_EQ(b.tgp_ram[0x12], 0x89abcdefu);
}

TEST_F(MemoryMap, IoSpaceSeesTheMapInWholeWords) {
    tavrin& b = *board;
    b.write16(0x500010, 0xbbaa);
    EXPECT_EQ(b.io_read16(0x500010), 0xbbaa);
    EXPECT_EQ(b.io_read16(0x500011), 0xbbaa); // no unaligned path
    EXPECT_EQ(b.io_read8(0x500011), 0xbb);
    EXPECT_EQ(b.io_read8(0x500010), 0xaa);
    b.write16(0x500020, 0xffff);
    b.io_write8(0x500021, 0x5a); // whole word at the even address, high byte 0
    EXPECT_EQ(b.read16(0x500020), 0x005a);
    b.io_write32(0x500030, 0x11223344);
    EXPECT_EQ(b.io_read32(0x500030), 0x11223344u);
    EXPECT_EQ(b.io_read32(0x000100), 0x44332211u);
    // The I/O space reaches the board's registers too.
    b.io_write8(0xe00002, 0xf0);
    EXPECT_EQ(b.irq_mask, 0xf0);
    EXPECT_EQ(b.io_read16(0xc40002), 0xff85);
}

TEST(RegionSizes, ShortRegionsArePaddedWithTheImportFill) {
    tavrin::regions_t r;
    r.maincpu = {0x11, 0x22, 0x33};
    r.copro_tables = {1};
    tavrin b(std::move(r));
    EXPECT_TRUE(r.maincpu.empty());
    EXPECT_GE(b.regions.maincpu.size(), 0x1800000u);
    EXPECT_GE(b.regions.copro_tables.size(), 0x40000u);
    EXPECT_GE(b.regions.polygons.size(), 0x1000000u);
    EXPECT_GE(b.regions.sndcpu.size(), 0xc0000u);
    EXPECT_GE(b.regions.pcm1.size(), 0x400000u);
    EXPECT_GE(b.regions.pcm2.size(), 0x400000u);
    EXPECT_TRUE(b.regions.tgp_program.empty());
    EXPECT_EQ(b.regions.copro_tables[0], 1);
    EXPECT_EQ(b.regions.copro_tables[1], 0);
    EXPECT_EQ(b.read16(0), 0x2211);
    EXPECT_EQ(b.read16(2), 0xff33);
    // Every ROM read, including the top of the last bank, stays inside.
    EXPECT_EQ(b.read16(0xfffffe), 0xffff);
    b.write16(0xe00004, 0x71);
    EXPECT_EQ(b.read16(0x1ffffe), 0xffff);
    EXPECT_EQ(b.read32(0xffffffff), 0x332211ffu); // wraps to address 0
}

// The write watch reads QZ_WATCHW once per process, so each case runs in a
// child process of its own.
namespace {

std::string watch_log(const char* range, const std::function<void(tavrin&)>& writes) {
    if (range)
        setenv("QZ_WATCHW", range, 1);
    else
        unsetenv("QZ_WATCHW");
    return stderr_of([&] {
        auto b = idle_board();
        b->frame_count = 7;
        b->v60.m_regs[32] = 0x123456;
        writes(*b);
    });
}

void expect_log(const char* range, const std::function<void(tavrin&)>& writes,
                const std::string& expected) {
    const std::string got = watch_log(range, writes);
    if (got != expected) {
        std::fprintf(stdout, "watch log:\n%s\nexpected:\n%s\n", got.c_str(), expected.c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

} // namespace

// Runs the writes in a child process with QZ_WATCHW set to range (unset when
// null) and expects exactly the given log on standard error.
void expect_watch(const char* range, const std::function<void(tavrin&)>& writes,
                  const std::string& expected) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(expect_log(range, writes, expected), ::testing::ExitedWithCode(0), "");
}

TEST(WriteWatch, RangeLogsEveryWriteWithItsEvenAddress) {
    expect_watch(
        "500000-50ffff",
        [](tavrin& b) {
            b.write16(0x500002, 0x1234);
            b.write8(0x500005, 0xab);
            b.write16(0x510000, 1); // outside
            b.write32(0x50fffe, 0x0000beef);
        },
        "frame 7: write 500002 = 1234/ffff pc 123456\n"
        "frame 7: write 500004 = ab00/ff00 pc 123456\n"
        "frame 7: write 50fffe = beef/ffff pc 123456\n");
}

TEST(WriteWatch, SingleAddressWatchesOneWordAndTheWriteStillHappens) {
    expect_watch(
        "c40000",
        [](tavrin& b) {
            b.write8(0xc40000, 0x42);
            b.write16(0xc40002, 1);
            if (b.latch_in_flight != 0x42) std::_Exit(2);
        },
        "frame 7: write c40000 = 0042/00ff pc 123456\n");
}

TEST(WriteWatch, WithoutTheVariableNothingIsLogged) {
    expect_watch(
        nullptr, [](tavrin& b) { b.write16(0x500000, 1); }, "");
}
