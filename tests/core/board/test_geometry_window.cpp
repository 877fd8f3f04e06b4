// The geometry window on the native-simulation path, driven through the
// board's bus as the game drives it: the FIFO's low/high half protocol, the
// RAM port with auto-increment, command words arriving over several writes,
// invalid words, a pending skip across calls, and the board's reset.
#include "board_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../geometry/geometry_words.h"

using namespace board_test;
using namespace geometry_test;

namespace {

class GeometryWindow : public ::testing::Test {
protected:
    std::unique_ptr<tavrin> board = idle_board();
    tavrin& b = *board;

    // Sends one word as the game does: low half, then high half.
    void send(uint32_t word) {
        b.write16(fifo_port, static_cast<uint16_t>(word));
        b.write16(fifo_port + 2, static_cast<uint16_t>(word >> 16));
    }
    void send(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) send(w);
    }
    uint32_t receive() {
        const uint32_t lo = b.read16(fifo_port);
        return lo | static_cast<uint32_t>(b.read16(fifo_port + 2)) << 16;
    }
    // Replaces the dispatcher with a recorder of the words the window pushes.
    std::vector<uint32_t>& record_pushes() {
        b.tgp_in.notify = [this] {
            pushed.push_back(b.tgp_in.words.back());
            b.tgp_in.words.clear();
        };
        return pushed;
    }
    std::vector<uint32_t> pushed;
};

} // namespace

TEST_F(GeometryWindow, FifoHalvesFormOneWordOnTheHighHalf) {
    auto& words = record_pushes();
    b.write16(fifo_port, 0x5678);
    EXPECT_TRUE(words.empty()); // a low half alone pushes nothing
    b.write16(fifo_port + 2, 0x1234);
    // A high half without a fresh low half reuses the previous one.
    b.write16(fifo_port + 2, 0xabcd);
    // Byte writes hand over the whole 16-bit value whatever the lane.
    b.write8(fifo_port + 1, 0x99); // value 0x9900, mask 0xff00
    b.write8(fifo_port + 2, 0x42); // value 0x0042, mask 0x00ff
    // A 32-bit write is the low half then the high half.
    b.write32(fifo_port, 0xcafef00d);
    // The whole 0xd80000-0xd9ffff range is the port; bit 1 picks the half.
    b.write16(0xd9fffc, 0x0001);
    b.write16(0xd9fffe, 0x0002);
    EXPECT_EQ(words,
              (std::vector<uint32_t>{0x12345678, 0xabcd5678, 0x00429900, 0xcafef00d, 0x00020001}));
    EXPECT_EQ(b.tgp_in_latch, 0x00020001u);
}

TEST_F(GeometryWindow, ResultReadsTakeAWordOnlyAtTheLowHalf) {
    for (uint32_t w : {0x11112222u, 0x33334444u, 0x55556666u, 0x77778888u, 0x9999aaaau})
        b.tgp_out.words.push_back(w);
    EXPECT_EQ(b.read16(fifo_port), 0x2222);
    EXPECT_EQ(b.read16(fifo_port + 2), 0x1111);
    EXPECT_EQ(b.read16(fifo_port + 2), 0x1111); // the high half pops nothing
    EXPECT_EQ(b.read32(fifo_port), 0x33334444u);
    // Byte reads of either byte go through the low half: each takes a word.
    EXPECT_EQ(b.read8(fifo_port), 0x66);
    EXPECT_EQ(b.read8(fifo_port + 1), 0x88);
    EXPECT_EQ(b.read16(fifo_port + 2), 0x7777);
    EXPECT_EQ(b.tgp_out.words.size(), 1u);
    EXPECT_FALSE(b.tgp_out.starved);
}

TEST_F(GeometryWindow, ReadingAnEmptyFifoGivesZeroAndMarksItStarved) {
    b.tgp_out.words.push_back(0xdeadbeef);
    EXPECT_EQ(receive(), 0xdeadbeefu);
    EXPECT_EQ(b.read16(fifo_port), 0);
    EXPECT_EQ(b.read16(fifo_port + 2), 0); // tgp_out_word is now 0
    EXPECT_TRUE(b.tgp_out.starved);
}

TEST_F(GeometryWindow, RamPortAddressesAndAutoIncrement) {
    struct row {
        uint16_t addr;
        uint32_t index;      // RAM word the access uses
        uint16_t addr_after; // after the high half
    };
    const row rows[] = {
        {0x8005, 5, 0x8006},
        {0x0005, 5, 0x0005},
        {0xffff, 0x7fff, 0x0000}, // wraps to 0, which no longer advances
        {0x7fff, 0x7fff, 0x7fff},
    };
    for (const row& r : rows) {
        b.write16(addr_port, r.addr);
        b.write16(ram_port, 0xbeef);
        EXPECT_EQ(b.tgp_addr, r.addr); // a low half stores nothing and never advances
        b.write16(ram_port + 2, 0xdead);
        EXPECT_EQ(b.tgp_ram[r.index], 0xdeadbeefu) << std::hex << r.addr;
        EXPECT_EQ(b.read16(addr_port), r.addr_after);
        b.write16(addr_port, r.addr);
        EXPECT_EQ(b.read16(ram_port), 0xbeef);
        EXPECT_EQ(b.read16(addr_port), r.addr);
        EXPECT_EQ(b.read16(ram_port + 2), 0xdead);
        EXPECT_EQ(b.read16(addr_port), r.addr_after);
        b.tgp_ram[r.index] = 0;
    }
}

TEST_F(GeometryWindow, SequentialRamAccessThroughWordWrites) {
    b.write16(addr_port, 0x8100);
    for (uint32_t i = 0; i < 4; ++i) b.write32(ram_port, 0x01010101u * (i + 1));
    b.write8(addr_port + 1, 0x81); // byte lanes merge into the register
    b.write8(addr_port, 0x01);
    EXPECT_EQ(b.tgp_addr, 0x8101);
    EXPECT_EQ(b.read32(ram_port), 0x02020202u);
    EXPECT_EQ(b.read32(ram_port), 0x03030303u);
    EXPECT_EQ(b.tgp_addr, 0x8103);
    EXPECT_EQ(b.tgp_ram[0x100], 0x01010101u);
    EXPECT_EQ(b.tgp_ram[0x103], 0x04040404u);
    // Masked halves of the data register: a byte write keeps the other byte.
    b.write16(addr_port, 0x0010);
    b.write16(ram_port, 0x1111);
    b.write8(ram_port + 3, 0x22); // high half 0x22xx, xx left over from before
    EXPECT_EQ(b.tgp_ram[0x10], 0x22041111u);
}

TEST_F(GeometryWindow, CommandsRunInsideTheWriteThatCompletesThem) {
    // A 12-argument load waits for its last word; one word arrives per write.
    send(command(0x07));
    for (int i = 0; i < 11; ++i) send(bits(static_cast<float>(i + 1)));
    EXPECT_EQ(b.tgp_in.words.size(), 12u);
    b.write16(fifo_port, static_cast<uint16_t>(bits(12.0f)));
    EXPECT_EQ(b.tgp_in.words.size(), 12u); // the low half completes nothing
    b.write16(fifo_port + 2, static_cast<uint16_t>(bits(12.0f) >> 16));
    EXPECT_TRUE(b.tgp_in.words.empty());
    send(command(0x52)); // read the translation
    EXPECT_EQ(receive(), bits(10.0f));
    EXPECT_EQ(receive(), bits(11.0f));
    EXPECT_EQ(receive(), bits(12.0f));
    EXPECT_EQ(b.read16(fifo_port), 0); // nothing more
}

TEST_F(GeometryWindow, InvalidWordsAreDroppedAndTheNextCommandRuns) {
    send({0x34000000, 0x02000000, 0xffffffff}); // opcode 0x68, empty 0x04, too large
    EXPECT_TRUE(b.tgp_in.words.empty());
    EXPECT_TRUE(b.tgp_out.words.empty());
    send({command(0x00), bits(1.5f), bits(2.0f)});
    EXPECT_EQ(receive(), bits(3.5f));
}

TEST_F(GeometryWindow, PendingSkipDiscardsTheNextWordsAcrossWrites) {
    send({command(0x59), 0, 0, 0, 2, command(0x62), 0});
    // The two words after the skip are discarded, whatever they are.
    send({command(0x25), command(0x32)});
    EXPECT_TRUE(b.tgp_out.words.empty());
    send(command(0x25)); // the third starts a command
    EXPECT_EQ(receive(), 0u);
    EXPECT_EQ(b.tgp_skip_total, 0u);
}

TEST_F(GeometryWindow, BoardResetClearsTheWindowAndCommandState) {
    send({command(0x59), 0, 0, 0, 5});
    send({command(0x24), bits(2.0f)});
    send({command(0x12), bits(1.0f), bits(2.0f), bits(3.0f)});
    send({command(0x05), command(0x4a), 3});
    send({command(0x0e), bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f)});
    send({command(0x56), 0x8007});
    send(command(0x07)); // left waiting for arguments
    b.tgp_out.words.push_back(1);
    b.write16(addr_port, 0x8123);
    b.write32(ram_port, 0x55555555);
    b.write16(ram_port, 0x7777); // a low half waiting in the data register
    const uint32_t seed = b.tgp_seed;

    b.reset();
    EXPECT_EQ(b.tgp_addr, 0);
    EXPECT_EQ(b.tgp_data[0], 0);
    EXPECT_EQ(b.tgp_data[1], 0);
    EXPECT_TRUE(std::all_of(b.tgp_ram.begin(), b.tgp_ram.end(), [](uint32_t w) { return w == 0; }));
    EXPECT_TRUE(b.tgp_in.words.empty());
    EXPECT_TRUE(b.tgp_out.words.empty());
    EXPECT_EQ(b.tgp_count, 0u);
    EXPECT_EQ(b.tgp_acc, 0u);
    EXPECT_EQ(b.tgp_stack_top, 0);
    EXPECT_EQ(b.tgp_matrix, (tgp_sim::matrix_t{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    // Kept: the stack's and slots' contents, the seed, read pointer, sphere.
    EXPECT_EQ(b.tgp_stack[0][9], 1.0f);
    EXPECT_EQ(b.tgp_slots[3][10], 2.0f);
    EXPECT_EQ(b.tgp_seed, seed);
    EXPECT_EQ(b.tgp_read_ptr, 0x0007);
    EXPECT_EQ(b.tgp_sphere[3], 4.0f);
    // The hook still runs the simulation.
    send({command(0x01), bits(5.0f), bits(2.0f)});
    EXPECT_EQ(receive(), bits(3.0f));
}

TEST(GeometryPath, SimulationServesTheWindowWithoutAFullDspProgram) {
    struct row {
        size_t program_bytes;
        bool sim_env;
    };
    const row rows[] = {{0, false}, {8191, false}, {8192, true}};
    for (const row& r : rows) {
        if (r.sim_env)
            setenv("QZ_TGP_SIM", "", 1);
        else
            unsetenv("QZ_TGP_SIM");
        auto regions = small_regions(program_image());
        regions.tgp_program.assign(r.program_bytes, 0);
        tavrin b(std::move(regions));
        EXPECT_FALSE(b.tgp) << r.program_bytes;
        b.reset();
        b.write32(fifo_port, 0x10u << 23); // identity
        b.write32(fifo_port, 0x11u << 23); // read the matrix
        EXPECT_EQ(b.read32(fifo_port), bits(1.0f)) << r.program_bytes;
    }
    unsetenv("QZ_TGP_SIM");
}
