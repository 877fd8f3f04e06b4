// The DSP's side of the low-level geometry path: which programs make the path, its memories
// and FIFOs as the DSP sees them, the I/O address registers into the shared RAM, the lookup
// ports, the FIFO bounds and the path's reset.
#include "lle_fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace lle_test;

// An image shorter than 8192 bytes makes no low-level path (tgp stays null). Each word holds
// 0x51000000 plus its index, so a ROM read shows which word it came from. The ROM keeps 2048
// words, so the 16384-byte image loads only its first half. The last assertions check the links
// from the path back to the board and from the core's bus to the path.
TEST(TgpLle, TheBoardTakesTheLowLevelPathForProgramsOfAtLeast8192Bytes) {
    struct size_case {
        size_t bytes;
        bool made;
    };
    const size_case cases[] = {{0, false}, {4, false}, {8191, false}, {8192, true}, {16384, true}};
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<uint32_t> words(c.bytes / 4);
        for (size_t i = 0; i < words.size(); ++i) words[i] = 0x51000000u + static_cast<uint32_t>(i);
        auto b = lle_board(dsp_image(words, c.bytes));
        ASSERT_EQ(b->tgp != nullptr, c.made);
        if (!c.made) continue;
        EXPECT_EQ(b->tgp->rom.size(), 2048u);
        EXPECT_EQ(b->tgp->rom_read(0), 0x51000000u);
        EXPECT_EQ(b->tgp->rom_read(2047), 0x510007ffu);
        EXPECT_EQ(b->tgp->rom_read(2048), 0x51000000u); // the address wraps in the 2048 words
        EXPECT_EQ(b->tgp->board, b.get());
        EXPECT_EQ(b->tgp->core.bus, b->tgp.get());
    }
}

// Set while the board is built, even to an empty string, QZ_TGP_SIM leaves tgp null. It is unset
// right after so other tests see it absent; create_tgp_lle then still refuses an 8191-byte image
// and builds the path from a full one.
TEST(TgpLle, QzTgpSimSelectsTheNativeSimulationEvenWhenEmpty) {
    setenv("QZ_TGP_SIM", "", 1);
    auto r = board_test::small_regions(board_test::program_image());
    r.tgp_program = echo_program();
    tavrin b(std::move(r));
    unsetenv("QZ_TGP_SIM");
    EXPECT_EQ(b.tgp, nullptr);
    EXPECT_FALSE(b.create_tgp_lle(std::vector<uint8_t>(8191)));
    EXPECT_EQ(b.tgp, nullptr);
    EXPECT_TRUE(b.create_tgp_lle(echo_program()));
    EXPECT_NE(b.tgp, nullptr);
}

TEST(TgpLle, DataMemoriesAndTheOutputFifo) {
    struct data_case {
        uint16_t address;
        bool stored;
    };
    // Addresses 0x000-0x0ff land in ram_low and 0x200-0x3ff in ram_high at address - 0x200 (0x3ff
    // is ram_high[0x1ff]); 0x101-0x1ff and everything from 0x401 up store nothing and read 0. Only
    // 0x400 pushes onto the output FIFO: it is still empty after the writes to 0x401, 0x800 and
    // 0xffff.
    const data_case cases[] = {{0x000, true},  {0x0ff, true},  {0x100, false},
                               {0x1ff, false}, {0x200, true},  {0x3ff, true},
                               {0x401, false}, {0x800, false}, {0xffff, false}};
    auto b = lle_board(echo_program());
    tavrin::tgp_lle& t = *b->tgp;
    for (const data_case& c : cases) {
        SCOPED_TRACE(c.address);
        t.data_write(c.address, 0xabc00000u | c.address);
        if (c.address == 0x100) continue; // the input FIFO
        EXPECT_EQ(t.data_read(c.address), c.stored ? 0xabc00000u | c.address : 0u);
    }
    EXPECT_EQ(t.ram_low[0xff], 0xabc000ffu);
    EXPECT_EQ(t.ram_high[0x1ff], 0xabc003ffu);
    EXPECT_TRUE(t.fifo_out.empty());
    t.data_write(0x400, 7);
    t.data_write(0x400, 8);
    EXPECT_EQ(t.fifo_out, (std::deque<uint32_t>{7, 8}));
}

TEST(TgpLle, IoAddressRegistersStepThroughTheSharedRam) {
    auto b = lle_board(echo_program());
    tavrin::tgp_lle& t = *b->tgp;
    for (uint32_t i = 0; i < 0x2000; ++i) t.ram[i] = 0x5000 + i;

    // Register k sits at port 8k, and its data port at 8k + 1. A data read takes ram at the
    // register's index, then advances the whole register: 0x40010 reads ram[0x10] and becomes
    // 0x40014, then reads ram[0x14] and becomes 0x40018; port 0x08 returns the register itself.
    t.io_write(0x08, 0x40010); // register 1: index 0x10, steps of 4
    EXPECT_EQ(t.io_read(0x09), 0x5010u);
    EXPECT_EQ(t.io_read(0x09), 0x5014u);
    EXPECT_EQ(t.io_read(0x08), 0x40018u);
    t.io_write(0x09, 0xaa);
    EXPECT_EQ(t.ram[0x18], 0xaau);

    // The register keeps its unmasked value and counts past 0x1fff (0x3fff to 0x4000); only the
    // index used on the 8192-word ram is masked to 13 bits, so the next read wraps to ram[0].
    t.io_write(0x18, 0x3fff); // register 3: index masked to 0x1fff, steps of 1
    EXPECT_EQ(t.io_read(0x19), 0x5000u + 0x1fff);
    EXPECT_EQ(t.addr_regs[3], 0x4000u);
    EXPECT_EQ(t.io_read(0x19), 0x5000u); // 0x4000 & 0x1fff

    // Unmapped ports read 0; 0x2e is a plain register, and writing it reaches no address register.
    for (uint16_t other : {0x02, 0x07, 0x0f, 0x2c, 0x2d, 0x2e, 0x2f, 0x30, 0xffff})
        EXPECT_EQ(t.io_read(other), 0u) << other;
    t.io_write(0x2e, 0x77);
    EXPECT_EQ(t.reg_2e, 0x77u);
    EXPECT_EQ(t.addr_regs[0], 0u);
}

TEST(TgpLle, SineAndCosinePortsFoldTheQuarterWave) {
    struct sine_case {
        uint32_t angle;
        uint16_t port;
        uint32_t want;
    };
    constexpr uint32_t neg = 0x80000000;
    // An entry's index shows in its low bits. Sine reads entry angle, cosine reads 0x4000 - angle
    // (0x1234 gives 0x2dcc), and an index that would be 0x4000 reads 0x3fff. Ports 0x22 and 0x23
    // match 0x20 and 0x21 with the sign bit set, as does a sine past a half turn (0xc000). 0x11234
    // acts as 0x1234.
    const sine_case cases[] = {
        {0x1234, 0x20, 0x3f801234},       {0x1234, 0x21, 0x3f802dcc},
        {0x1234, 0x22, neg | 0x3f801234}, {0x1234, 0x23, neg | 0x3f802dcc},
        {0x4000, 0x20, 0x3f803fff}, // the quarter turn reads the last entry
        {0x0000, 0x21, 0x3f803fff},       {0x0000, 0x20, 0x3f800000},
        {0xc000, 0x20, neg | 0x3f803fff}, {0x11234, 0x20, 0x3f801234},
    };
    auto b = lle_board(echo_program());
    tavrin::tgp_lle& t = *b->tgp;
    for (const sine_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.angle << " port " << c.port);
        // Any port from 0x20 to 0x23 takes the angle; t.angle keeps the whole written word, high
        // bits included, while the lookup uses only the low 16.
        t.io_write(static_cast<uint16_t>(0x20 + (c.port & 3)), c.angle);
        EXPECT_EQ(t.angle, c.angle);
        EXPECT_EQ(t.io_read(c.port), c.want);
    }
}

TEST(TgpLle, ReciprocalAndInverseSquareRootRebuildTheExponent) {
    auto tables = marked_tables();
    put_table(tables, 0xe000, 0xbf80e000); // negative entries for the sign rule
    put_table(tables, 0xe001, 0xbf80e001);
    auto b = lle_board(echo_program(), tables);
    tavrin::tgp_lle& t = *b->tgp;
    struct lookup_case {
        uint16_t port;
        float x;
        uint32_t want;
    };
    // The answer keeps the entry's mantissa and rebuilds the exponent from the input's: for the
    // reciprocal, 1.0 (0x7f) gives 0x7f and 2.0 (0x80) gives 0x7e; for the inverse square root,
    // 1.0 gives 0x7f and both 2.0 and 4.0 give 0x7e. Reciprocal entries start at 0x8000 and
    // inverse square roots at 0xc000, offset by the input mantissa (1.5 picks 0xa000) and, for
    // 0x2a, by the exponent's parity.
    const lookup_case cases[] = {
        {0x28, 1.0f, 0x3f808000},  // entry 0x8000, exponent 0x7f
        {0x28, 2.0f, 0x3f008000},  // one lower than for 1.0
        {0x28, -2.0f, 0xbf008000}, // the input's sign
        {0x29, 1.0f, 0x3f808001},  // the second entry of the pair
        {0x28, 1.5f, 0x3f80a000},  // mantissa 0x400000: pair 0x2000
        {0x2a, 1.0f, 0x3f80c000},  // odd exponent: bit 13 of the index clear
        {0x2a, 4.0f, 0x3f00c000},  // 1/sqrt(4): exponent 0x7e
        {0x2a, 2.0f, 0x3f00e000},  // even exponent: bit 13 set
        {0x2b, 2.0f, 0xbf00e001},  // port 0x2b keeps the entry's sign
        {0x2a, 2.0f, 0x3f00e000},  // port 0x2a clears it
    };
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "port " << std::hex << c.port << " x " << c.x);
        t.io_write(c.port, bits(c.x));
        EXPECT_EQ(t.io_read(c.port), c.want);
    }
}

TEST(TgpLle, ArctangentCorrectsTheEntryAndPicksTheOctant) {
    auto tables = marked_tables();
    put_table(tables, 0x4123, 0x12340567);
    put_table(tables, 0x4124, 0x0001000e);
    put_table(tables, 0x7fff, 0x00020003);
    auto b = lle_board(echo_program(), tables);
    tavrin::tgp_lle& t = *b->tgp;
    struct atan_case {
        uint32_t v;
        bool s0, s1, s2;
        uint32_t want;
    };
    // 0x12340567 corrects to 0x11230567; 0x0001000e to 0x0001000d; 0x00020003 to 0x00010003.
    const atan_case cases[] = {
        {0x0123, false, false, false, 0x0567}, {0x0123, true, false, false, 0x9123},
        {0x0123, false, true, false, 0x1123},  {0x0123, false, false, true, 0x5123},
        {0x0123, false, true, true, 0xc567},   {0x0123, true, true, true, 0xd123},
        {0x0123, true, false, true, 0x4567},   {0x0124, false, false, false, 0x000d},
        {0x4000, false, false, false, 0x0003}, {0x8124, false, false, false, 0x0003},
    };
    for (const atan_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.v << " signs " << c.s0 << c.s1 << c.s2);
        // The rows vary only the sign bits of the words at ports 0x24-0x26, and 0x27 takes the
        // index v: 0x0123 reads entry 0x4123, while 0x4000 and 0x8124 both read the entry at
        // 0x7fff. In these rows an odd count of set signs picks the corrected entry's high half
        // and an even count its low half. The sign combination adds 0x4000, 0x8000 or 0xc000: s2
        // alone gives 0x5123, and s1 with s2 gives 0xc567.
        t.io_write(0x24, c.s0 ? 0x80000000 : 0);
        t.io_write(0x25, c.s1 ? 0xbf800000 : 0x3f800000);
        t.io_write(0x26, c.s2 ? 0x80000001 : 1);
        t.io_write(0x27, c.v);
        // All four ports read back the same answer once v is written.
        for (uint16_t port = 0x24; port <= 0x27; ++port) EXPECT_EQ(t.io_read(port), c.want);
    }
}

TEST(TgpLle, FifosDropWordsPastTheirBoundAndSayItOnce) {
    auto b = lle_board(echo_program());
    tavrin::tgp_lle& t = *b->tgp;
    // Both FIFOs are filled three words past fifo_limit. The first limit words stay and later ones
    // are dropped, so the last kept input is limit - 1. Each FIFO logs one line for its three
    // dropped words.
    const size_t limit = tavrin::tgp_lle::fifo_limit;
    ::testing::internal::CaptureStderr();
    for (size_t i = 0; i < limit + 3; ++i) t.push_in(static_cast<uint32_t>(i));
    for (size_t i = 0; i < limit + 3; ++i) t.data_write(0x400, static_cast<uint32_t>(i));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.fifo_in.size(), limit);
    EXPECT_EQ(t.fifo_out.size(), limit);
    EXPECT_EQ(t.fifo_in.back(), limit - 1);
    EXPECT_EQ(log, "tgp: input FIFO full, words dropped\ntgp: output FIFO full, words dropped\n");
}

TEST(TgpLle, ResetClearsTheRunStateButKeepsDataMemoriesAndProgram) {
    auto b = lle_board(echo_program());
    tavrin::tgp_lle& t = *b->tgp;
    t.ram_low[3] = 1;
    t.ram_high[4] = 2;
    t.ram[5] = 3;
    t.addr_regs[2] = 4;
    t.angle = t.recip_in = t.isqrt_in = t.reg_2e = t.atan_regs[1] = 5;
    t.fifo_in = {1, 2};
    t.fifo_out = {3};
    t.core.acc = 6;
    t.core.pc = 7;
    // The ROM is compared by its first word, which reset must leave intact.
    const uint32_t first = t.rom[0];
    // Reset clears the shared ram, the address registers, the lookup inputs, the FIFOs and the
    // core's acc and pc. It keeps ram_low, ram_high and the ROM, and leaves the core's status at
    // 0xf8000003 rather than zero.
    b->reset();
    EXPECT_EQ(t.ram_low[3], 1u);
    EXPECT_EQ(t.ram_high[4], 2u);
    EXPECT_EQ(t.rom[0], first);
    EXPECT_EQ(t.ram[5], 0u);
    EXPECT_EQ(t.addr_regs[2], 0u);
    EXPECT_EQ(t.angle | t.recip_in | t.isqrt_in | t.reg_2e | t.atan_regs[1], 0u);
    EXPECT_TRUE(t.fifo_in.empty());
    EXPECT_TRUE(t.fifo_out.empty());
    EXPECT_EQ(t.core.acc, 0u);
    EXPECT_EQ(t.core.pc, 0);
    EXPECT_EQ(t.core.status, 0xf8000003u);
}
