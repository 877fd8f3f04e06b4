// Sound programs on the 68000 through the whole sound board.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chip_setup.h"
#include "core/sound/m68k/m68k.h"
#include "core/sound/tavaudio.h"
#include "m68k_program.h"

namespace {

// The main board's side of the sound latch, 656 main-CPU cycles per video line: a command
// byte takes 5120 cycles to reach the sound board, one more may wait behind it, and a reply
// is taken only once the previous one has been read and 5120 cycles after the last take.
struct main_side_latch {
    static constexpr int passage_cycles = 5120;
    int waiting = -1, in_flight = -1, reply = -1, passage = 0, reply_hold = 0;

    void write(uint8_t b) {
        waiting = b;
        if (in_flight < 0) {
            in_flight = b;
            waiting = -1;
            passage = passage_cycles;
        }
    }

    int read() {
        const int r = reply;
        reply = -1;
        return r < 0 ? 0 : r;
    }

    void tick(tavaudio& sound, int cycles) {
        if (in_flight >= 0) {
            passage -= cycles;
            if (passage <= 0) {
                sound.commands.push_back(static_cast<uint8_t>(in_flight));
                in_flight = -1;
                if (waiting >= 0) {
                    passage += passage_cycles;
                    in_flight = waiting;
                    waiting = -1;
                }
            }
        }
        if (reply_hold > 0) reply_hold -= cycles;
        if (!sound.replies.empty() && reply < 0 && reply_hold <= 0) {
            reply = sound.replies.front();
            sound.replies.pop_front();
            reply_hold = passage_cycles;
        }
    }
};

class sound_program : public ::testing::Test {
protected:
    std::vector<uint8_t> program;
    std::vector<uint8_t> pcm1 = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> pcm2 = std::vector<uint8_t>(0x10000, 0);
    std::unique_ptr<tavaudio> board;
    std::vector<int16_t> out;

    // Assembles the program and builds the board around it; false when the tools are missing.
    bool load(const std::string& source) {
        if (!m68k_tools_present()) return false;
        std::optional<std::vector<uint8_t>> image = assemble_m68k(source);
        EXPECT_TRUE(image.has_value()) << source;
        if (!image) return false;
        program = *image;
        program.resize(0x40000, 0xff);
        board = std::make_unique<tavaudio>(program, pcm1, pcm2);
        board->reset();
        return true;
    }

    uint16_t ram_word(uint32_t offset) const {
        return static_cast<uint16_t>(board->ram[offset] << 8 | board->ram[offset + 1]);
    }
};

// Reset vectors, then the program at 0x400; every 68000 program here starts like this.
const char* const program_head = R"(
    .text
    .long 0x00f10000
    .long start
    .org 0x68
    .long level2
    .org 0x400
)";

TEST_F(sound_program, echo_through_the_latch) {
    // Each command byte c is answered with c + 1 and c + 2; the word at RAM 0 counts the
    // level-2 interrupts (autovector 26).
    const std::string source = std::string(program_head) + R"(
start:
    move.w #0x2000,%sr
idle:
    stop #0x2000
    bra.s idle
level2:
    move.l %d0,-(%sp)
    move.b 0xc20001,%d0
    addq.w #1,0xf00000
    addq.b #1,%d0
    move.b %d0,0xc20001
    addq.b #1,%d0
    move.b %d0,0xc20001
    move.l (%sp)+,%d0
    rte
)";
    if (!load(source)) GTEST_SKIP() << "m68k-linux-gnu-as / m68k-linux-gnu-ld not installed";
    main_side_latch latch;
    int line = 0;
    std::vector<std::pair<int, int>> replies; // (line taken, byte)
    int arrival = -1;
    auto run_lines = [&](int n) {
        for (int i = 0; i < n; ++i, ++line) {
            latch.tick(*board, 656);
            if (arrival < 0 && !board->commands.empty()) arrival = line;
            board->run(out, 41.0);
            if (latch.reply >= 0) replies.push_back({line, latch.read()});
        }
    };
    run_lines(10);
    EXPECT_EQ(ram_word(0), 0);

    const int written = line;
    latch.write(0x41);
    run_lines(40);
    // The byte reaches the sound board in the eighth line's tick, interrupts the 68000 once,
    // and the two replies come back 5120 cycles (eight lines) apart.
    EXPECT_EQ(arrival, written + 7);
    EXPECT_EQ(ram_word(0), 1);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], std::make_pair(arrival + 1, 0x42));
    EXPECT_EQ(replies[1], std::make_pair(arrival + 9, 0x43));
    EXPECT_EQ(board->latch, -1);

    // Two commands back to back: the second follows the first by 5120 cycles.
    replies.clear();
    arrival = -1;
    latch.write(0x10);
    latch.write(0x20);
    run_lines(60);
    EXPECT_EQ(ram_word(0), 3);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].second, 0x11);
    EXPECT_EQ(replies[1].second, 0x12);
    EXPECT_EQ(replies[2].second, 0x21);
    EXPECT_EQ(replies[3].second, 0x22);
    for (size_t i = 1; i < replies.size(); ++i)
        EXPECT_GE(replies[i].first - replies[i - 1].first, 8) << i;
    EXPECT_TRUE(board->commands.empty());
    EXPECT_TRUE(board->replies.empty());
}

// Rising zero crossings per second.
double frequency(const std::vector<int16_t>& stereo, int channel, double seconds) {
    int crossings = 0;
    for (size_t i = 2 + channel; i < stereo.size(); i += 2)
        if (stereo[i - 2] < 0 && stereo[i] >= 0) ++crossings;
    return crossings / seconds;
}

TEST_F(sound_program, pcm_and_fm_tones_have_their_pitch) {
    // PCM voice 0 of chip 1: one sine period in 100 samples at one sample per chip sample
    // (44,642.86 / 100 Hz), right channel only. FM channel 0: F-number 0x2a0 in block 4
    // (0x2a0 * 2^4 * 55,555 / 2^21 Hz), left channel only.
    pcm_header h;
    h.end = 100;
    put_pcm_header(pcm1, 0, h);
    for (int i = 0; i < 100; ++i)
        pcm1[h.start + i] = static_cast<uint8_t>(std::lround(100 * std::sin(2 * M_PI * i / 100)));
    const std::pair<uint8_t, uint8_t> pcm_regs[] = {{0, 0x70}, {2, 0},    {3, 0x10},
                                                    {1, 0},    {5, 0x01}, {4, 0x80}};

    std::ostringstream src;
    src << program_head << "start:\n";
    for (auto [reg, value] : pcm_regs)
        src << "    move.b #0,"
            << "0xc40003\n    move.b #" << int(reg) << ",0xc40005\n    move.b #" << int(value)
            << ",0xc40001\n";
    for (auto [reg, value] : fm_tone(0x2a0, 4, 0x80))
        src << "    move.b #" << int(reg) << ",0xd00001\n    move.b #" << int(value)
            << ",0xd00003\n";
    src << "idle:\n    stop #0x2700\n    bra.s idle\nlevel2:\n    rte\n";
    if (!load(src.str())) GTEST_SKIP() << "m68k-linux-gnu-as / m68k-linux-gnu-ld not installed";

    for (int i = 0; i < 2439; ++i) // 0.1 s to settle
        board->run(out, 41.0);
    out.clear();
    for (int i = 0; i < 24390; ++i) // 0.99999 s
        board->run(out, 41.0);
    const double seconds = out.size() / 2 / 48000.0;
    EXPECT_NEAR(seconds, 1.0, 0.001);
    const double fm_hz = 0x2a0 * 16 * 55555.0 / 2097152.0;
    const double pcm_hz = 10000000.0 / 224.0 / 100.0;
    EXPECT_NEAR(frequency(out, 0, seconds), fm_hz, fm_hz * 0.01);
    EXPECT_NEAR(frequency(out, 1, seconds), pcm_hz, pcm_hz * 0.01);
    int16_t lo = 0, hi = 0;
    for (int16_t s : out) lo = std::min(lo, s), hi = std::max(hi, s);
    EXPECT_GT(hi, 1000);
    EXPECT_LT(lo, -1000);
    EXPECT_LT(hi, 32767); // no clipping
    EXPECT_GT(lo, -32768);
}

} // namespace
