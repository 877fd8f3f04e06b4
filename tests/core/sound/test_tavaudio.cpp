// The sound board: memory map, command latch, sample banks, FM glue and the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "chip_setup.h"
#include "core/sound/m68k/m68k.h"
#include "core/sound/tavaudio.h"
#include "core/sound/ym_glue.h"

namespace {

constexpr uint32_t pcm1_base = 0xc40000, pcm2_base = 0xc60000, fm_base = 0xd00000;

// A 256 KB program whose processor stops with every interrupt masked: SP 0xf10000,
// PC 0x400: STOP #0x2700; BRA.S back.
std::vector<uint8_t> idle_program() {
    std::vector<uint8_t> p(0x40000, 0);
    const uint8_t vectors[] = {0x00, 0xf1, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
    const uint8_t code[] = {0x4e, 0x72, 0x27, 0x00, 0x60, 0xfa};
    std::copy(std::begin(vectors), std::end(vectors), p.begin());
    std::copy(std::begin(code), std::end(code), p.begin() + 0x400);
    return p;
}

// The processor's interrupt input level (0 or 2 here), read by setting it back.
int irq_level() {
    const int previous = m68k_set_irq_level(0) >> 8;
    m68k_set_irq_level(previous);
    return previous;
}

class sound_board : public ::testing::Test {
protected:
    std::vector<uint8_t> program = idle_program();
    std::vector<uint8_t> pcm1 = std::vector<uint8_t>(0x20000, 0);
    std::vector<uint8_t> pcm2 = std::vector<uint8_t>(0x20000, 0);
    std::unique_ptr<tavaudio> board;

    void SetUp() override { rebuild(); }

    void rebuild() {
        board.reset();
        board = std::make_unique<tavaudio>(program, pcm1, pcm2);
        board->reset();
    }

    std::vector<int16_t> run(int calls, double us = 41.0) {
        std::vector<int16_t> out;
        for (int i = 0; i < calls; ++i) board->run(out, us);
        return out;
    }

    static void pcm_reg(uint32_t base, int voice, int r, uint8_t d) {
        tavaudio_write8(base + 3, pcm_select_code(voice));
        tavaudio_write8(base + 5, static_cast<uint8_t>(r));
        tavaudio_write8(base + 1, d);
    }

    // Keys on a voice that plays a constant 8-bit value at full level, one sample per chip
    // sample, for 65536 samples.
    static void play_constant(uint32_t base, std::vector<uint8_t>& rom, int voice, int8_t value,
                              int pan = 0) {
        pcm_header h;
        h.end = 0x10000;
        put_pcm_header(rom, 0, h);
        std::fill(rom.begin() + h.start, rom.begin() + h.start + 0x10000,
                  static_cast<uint8_t>(value));
        pcm_reg(base, voice, 0, static_cast<uint8_t>(pan << 4));
        pcm_reg(base, voice, 2, 0);
        pcm_reg(base, voice, 3, 0x10);
        pcm_reg(base, voice, 1, 0);
        pcm_reg(base, voice, 5, 1);
        pcm_reg(base, voice, 4, 0x80);
    }

    // Chip output of a constant sample value at full level and centre pan.
    int16_t chip_level(int8_t value) const {
        const gew_pcm_device& c = board->pcm_chip1;
        const int32_t y = (value * 256 * c.volume_table[1023]) >> 10;
        return static_cast<int16_t>((y * c.left_pan[0]) >> 12);
    }

    static void fm_write(int port, uint8_t reg, uint8_t value) {
        tavaudio_write8(fm_base + 1 + 4 * port, reg);
        tavaudio_write8(fm_base + 3 + 4 * port, value);
    }
};

TEST_F(sound_board, memory_map_bytes) {
    program[0x1234] = 0x5a;
    program[0x23456] = 0xa5;
    program[0x20000] = 0x3c;
    program[0x3ffff] = 0x77;
    EXPECT_EQ(tavaudio_read8(0x001234), 0x5au);
    EXPECT_EQ(tavaudio_read8(0x083456), 0xa5u); // the mirror shows offsets 0x20000-0x3ffff again
    EXPECT_EQ(tavaudio_read8(0x080000), 0x3cu);
    EXPECT_EQ(tavaudio_read8(0x09ffff), 0x77u);
    EXPECT_EQ(tavaudio_read8(0xff001234), 0x5au); // 24-bit addresses

    tavaudio_write8(0x001234, 0); // the program ROM ignores writes
    EXPECT_EQ(program[0x1234], 0x5a);
    tavaudio_write8(0xf00000, 0x11);
    tavaudio_write8(0xf0ffff, 0x22);
    EXPECT_EQ(tavaudio_read8(0xf00000), 0x11u);
    EXPECT_EQ(tavaudio_read8(0xf0ffff), 0x22u);
    EXPECT_EQ(board->ram[0xffff], 0x22);

    for (uint32_t a :
         {0x040000u, 0x07ffffu, 0x0a0000u, 0xc20000u, 0xc20005u, 0xc40000u, 0xc40009u, 0xc50000u,
          0xc50001u, 0xc70001u, 0xd00000u, 0xd00009u, 0xe00000u, 0xf10000u, 0xffffffu}) {
        EXPECT_EQ(tavaudio_read8(a), 0xffu) << std::hex << a;
        if (a != 0xc50001u && a != 0xc70001u) // the bank registers are write-only
            tavaudio_write8(a, 0x12);         // ignored
    }
    for (uint32_t a : {0xc40001u, 0xc40003u, 0xc40005u, 0xc40007u, 0xc60001u, 0xc60007u, 0xd00003u,
                       0xd00005u, 0xd00007u})
        EXPECT_EQ(tavaudio_read8(a), 0u) << std::hex << a;
    EXPECT_EQ(board->pcm_bank1, 0u);
    EXPECT_EQ(board->pcm_bank2, 0u);
    EXPECT_TRUE(board->replies.empty());
}

TEST_F(sound_board, word_and_long_access) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78};
    std::copy(std::begin(bytes), std::end(bytes), program.begin() + 0x100);
    EXPECT_EQ(tavaudio_read16(0x100), 0x1234u);
    EXPECT_EQ(tavaudio_read16(0x101), 0x1234u); // bit 0 cleared
    EXPECT_EQ(tavaudio_read32(0x100), 0x12345678u);

    tavaudio_write16(0xf00011, 0xbeef);
    EXPECT_EQ(board->ram[0x10], 0xbe);
    EXPECT_EQ(board->ram[0x11], 0xef);
    tavaudio_write32(0xf00020, 0x01020304);
    EXPECT_EQ(tavaudio_read32(0xf00020), 0x01020304u);
    EXPECT_EQ(board->ram[0x23], 0x04);

    // Devices answer words with all ones in the high byte.
    EXPECT_EQ(tavaudio_read16(0xc20002), 0xff85u);
    EXPECT_EQ(tavaudio_read16(0xc50000), 0xffffu);
    EXPECT_EQ(tavaudio_read16(0xc40000), 0xff00u);
    EXPECT_EQ(tavaudio_read32(0xc20000), 0xff00ff85u);

    // A long write at the bank register: bits 16-17 set the bank, the low word goes to 0xc50003.
    tavaudio_write32(0xc50000, 0x00021201);
    EXPECT_EQ(board->pcm_bank1, 2u);
    tavaudio_write16(0xc70000, 0x0107);
    EXPECT_EQ(board->pcm_bank2, 3u);
    tavaudio_write8(0xc50000, 0x01); // the high byte of the bank register is ignored
    EXPECT_EQ(board->pcm_bank1, 2u);
    tavaudio_write8(0xc50001, 0x05);
    EXPECT_EQ(board->pcm_bank1, 1u);
    // Other device words are byte writes of the low 8 bits at the odd address.
    tavaudio_write16(0xc40002, 0xab05);
    EXPECT_EQ(board->pcm_chip1.current_voice, 5);
    tavaudio_write16(0xc60002, 0x0009);
    EXPECT_EQ(board->pcm_chip2.current_voice, 8);
}

TEST_F(sound_board, short_program_region_reads_all_ones) {
    program.resize(0x100);
    program[7] = 0x80; // start at 0x80: STOP #0x2700; BRA.S back
    const uint8_t code[] = {0x4e, 0x72, 0x27, 0x00, 0x60, 0xfa};
    std::copy(std::begin(code), std::end(code), program.begin() + 0x80);
    rebuild();
    EXPECT_EQ(tavaudio_read8(0x0000ff), 0x00u);
    EXPECT_EQ(tavaudio_read8(0x000100), 0xffu);
    EXPECT_EQ(tavaudio_read16(0x03fffe), 0xffffu);
    EXPECT_EQ(tavaudio_read32(0x000200), 0xffffffffu);
    EXPECT_EQ(tavaudio_read8(0x080000), 0xffu);
    EXPECT_EQ(tavaudio_read8(0x09ffff), 0xffu);
    std::vector<int16_t> out = run(10);
    EXPECT_EQ(out.size(), 2u * 19);
}

TEST_F(sound_board, banked_sample_reader) {
    std::vector<uint8_t> region(0x400000);
    for (size_t i = 0; i < region.size(); ++i)
        region[i] = static_cast<uint8_t>(i * 7 + (i >> 12) * 13 + (i >> 20));
    struct case_t {
        uint32_t bank, address, offset;
    };
    const case_t cases[] = {
        {0, 0x000010, 0x000010}, {3, 0x0fffff, 0x0fffff}, {0, 0x100000, 0x000000},
        {1, 0x100000, 0x100000}, {2, 0x2abcde, 0x2abcde}, {3, 0x123456, 0x323456},
        {1, 0x3fffff, 0x1fffff}, {2, 0x400010, 0x000010}, {1, 0x200010, 0x100010},
        {0, 0x2fffff, 0x0fffff}, {3, 0x212345, 0x312345},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(tavaudio::banked_read(region, c.bank, c.address), region[c.offset])
            << c.bank << " " << std::hex << c.address;
    region.resize(0x150000);
    EXPECT_EQ(tavaudio::banked_read(region, 1, 0x14ffff), region[0x14ffff]);
    EXPECT_EQ(tavaudio::banked_read(region, 1, 0x150000), 0);
    EXPECT_EQ(tavaudio::banked_read(region, 3, 0x100000), 0);

    // Each chip reads its own region through its own bank.
    pcm1.assign(0x400000, 0);
    pcm2.assign(0x400000, 0);
    pcm1[0x200005] = 0x15;
    pcm2[0x300005] = 0x25;
    pcm2[0x000005] = 0x26;
    rebuild();
    tavaudio_write8(0xc50001, 2);
    tavaudio_write8(0xc70001, 3);
    EXPECT_EQ(board->pcm_chip1.read_byte(0x100005), 0x15);
    EXPECT_EQ(board->pcm_chip2.read_byte(0x100005), 0x25);
    EXPECT_EQ(board->pcm_chip2.read_byte(0x000005), 0x26);
}

TEST_F(sound_board, pcm_registers_on_the_bus) {
    pcm_reg(pcm1_base, 9, 5, 0x42);
    pcm_reg(pcm2_base, 27, 0, 0x70);
    EXPECT_EQ(board->pcm_chip1.voices[9].regs[5], 0x42);
    EXPECT_EQ(board->pcm_chip2.voices[27].regs[0], 0x70);
    EXPECT_EQ(board->pcm_chip2.voices[9].regs[5], 0);
    EXPECT_EQ(board->pcm_chip1.voices[27].regs[0], 0);
    tavaudio_write8(pcm1_base + 7, 0x33); // offset 3 does nothing
    EXPECT_EQ(board->pcm_chip1.current_register, 5);
}

TEST_F(sound_board, command_latch) {
    board->commands = {0x11, 0x22};
    run(1);
    EXPECT_EQ(board->latch, 0x11);
    EXPECT_EQ(irq_level(), 2);
    EXPECT_EQ(board->commands.size(), 1u);
    EXPECT_EQ(tavaudio_read8(0xc20003), 0x87u);
    EXPECT_EQ(tavaudio_read16(0xc20002), 0xff87u); // status reads leave the byte
    run(3);
    EXPECT_EQ(board->latch, 0x11); // the next byte waits until this one is read
    EXPECT_EQ(board->commands.size(), 1u);

    EXPECT_EQ(tavaudio_read8(0xc20001), 0x11u);
    EXPECT_EQ(board->latch, -1);
    EXPECT_EQ(irq_level(), 0);
    EXPECT_EQ(tavaudio_read8(0xc20003), 0x85u);
    EXPECT_EQ(tavaudio_read8(0xc20001), 0u); // nothing latched
    EXPECT_EQ(irq_level(), 0);

    run(1);
    EXPECT_EQ(board->latch, 0x22);
    EXPECT_EQ(irq_level(), 2);
    EXPECT_EQ(tavaudio_read16(0xc20000), 0xff22u); // a word read takes the byte too
    EXPECT_EQ(board->latch, -1);
    EXPECT_EQ(irq_level(), 0);

    tavaudio_write8(0xc20001, 0x99);
    tavaudio_write16(0xc20000, 0x1298);
    tavaudio_write8(0xc20003, 0x55); // accepted, no effect
    EXPECT_EQ(board->replies, (std::deque<uint8_t>{0x99, 0x98}));
    EXPECT_EQ(board->latch, -1);
}

TEST_F(sound_board, reset_keeps_gains_and_mixer_state) {
    play_constant(pcm1_base, pcm1, 3, 0x40);
    board->music_gain = 0.5f;
    board->effects_gain = 0.25f;
    board->commands = {1, 2};
    run(5);
    board->replies = {7};
    tavaudio_write8(0xf00100, 0xaa);
    tavaudio_write8(0xc50001, 1);
    tavaudio_write8(0xc70001, 2);
    const double carry = board->out_frame_carry;
    const std::vector<float> queue = board->pcm_left;
    ASSERT_FALSE(queue.empty());
    board->reset();
    EXPECT_EQ(board->ram[0x100], 0);
    EXPECT_TRUE(board->commands.empty());
    EXPECT_TRUE(board->replies.empty());
    EXPECT_EQ(board->latch, -1);
    EXPECT_EQ(irq_level(), 0);
    EXPECT_EQ(board->pcm_bank1, 0u);
    EXPECT_EQ(board->pcm_bank2, 0u);
    EXPECT_FALSE(board->pcm_chip1.voices[3].playing);
    EXPECT_EQ(board->music_gain, 0.5f);
    EXPECT_EQ(board->effects_gain, 0.25f);
    EXPECT_EQ(board->out_frame_carry, carry);
    EXPECT_EQ(board->pcm_left, queue);
}

TEST_F(sound_board, current_board_follows_the_newest) {
    EXPECT_EQ(tavaudio_current, board.get());
    auto second = std::make_unique<tavaudio>(program, pcm1, pcm2);
    EXPECT_EQ(tavaudio_current, second.get());
    board.reset(); // the old board leaves the pointer alone
    EXPECT_EQ(tavaudio_current, second.get());
    second->reset();
    board = std::move(second);
    EXPECT_EQ(tavaudio_current, board.get());
    board.reset();
    EXPECT_EQ(tavaudio_current, nullptr);
    rebuild();
}

TEST_F(sound_board, per_call_counts) {
    play_constant(pcm1_base, pcm1, 0, 0x10);
    board->fm->ymfm_set_timer(1, 1000000000);
    auto pcm_samples = [&] { return board->pcm_chip1.voices[0].offset >> 12; };
    auto fm_samples = [&] { return (1000000000 - board->fm->fm_timers[1]) / 144; };

    // 410 CPU cycles, 1.83 PCM, 2.28 FM and 1.97 output samples per 41 us. Right after
    // reset 40 of the cycles go to the reset itself and are handed back on the next call.
    std::vector<int16_t> out;
    board->run(out, 41.0);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(board->cpu_cycle_carry, 40.0);
    EXPECT_EQ(pcm_samples(), 1u);
    EXPECT_EQ(fm_samples(), 2);
    EXPECT_NEAR(board->out_frame_carry, 0.968, 1e-9);
    EXPECT_NEAR(board->pcm_sample_carry, 10000000.0f / 224.0f * 41e-6 - 1, 1e-9);
    EXPECT_NEAR(board->fm_sample_carry, 55555 * 41e-6 - 2, 1e-9);
    board->run(out, 41.0);
    EXPECT_EQ(out.size(), 6u);
    EXPECT_EQ(board->cpu_cycle_carry, 0.0);
    EXPECT_EQ(pcm_samples(), 3u);
    EXPECT_EQ(fm_samples(), 4);

    // One emulated second (24,390 lines of 41 us = 0.99999 s).
    for (int i = 2; i < 24390; ++i) board->run(out, 41.0);
    EXPECT_EQ(out.size(), 2u * 47999);
    EXPECT_EQ(pcm_samples(), 44642u);
    EXPECT_EQ(fm_samples(), 55554);
    EXPECT_EQ(board->cpu_cycle_carry, 0.0);
}

TEST_F(sound_board, constant_input_gives_constant_output) {
    play_constant(pcm1_base, pcm1, 0, 0x40);
    const std::vector<int16_t> out = run(1000);
    const int16_t expected = static_cast<int16_t>(chip_level(0x40) * 0.5f);
    for (size_t i = 8; i < out.size(); ++i) ASSERT_EQ(out[i], expected) << i;
}

TEST_F(sound_board, resampler_holds_the_last_sample_and_clips) {
    run(3);
    board->pcm_left = {1000.5f};
    board->pcm_right = {-2000.25f};
    board->fm_left = {10.0f};
    board->fm_right = {-10.0f};
    board->pcm_read_pos = board->fm_read_pos = 0.0;
    board->pcm_sample_carry = board->fm_sample_carry = 0.0;
    board->out_frame_carry = 2.0;
    std::vector<int16_t> out;
    board->run(out, 0.0); // no new chip samples, two output frames
    EXPECT_EQ(out, (std::vector<int16_t>{1010, -2010, 1010, -2010}));
    EXPECT_EQ(board->pcm_left.size(), 1u);
    EXPECT_EQ(board->fm_left.size(), 1u);

    board->pcm_left = {40000.0f, -1.0f};
    board->pcm_right = {-40000.0f, 1.0f};
    board->fm_left = {5000.0f};
    board->fm_right = {-5000.0f};
    board->pcm_read_pos = board->fm_read_pos = 0.0;
    board->out_frame_carry = 1.0;
    out.clear();
    board->run(out, 0.0);
    EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768}));
    // Interpolation between two queued samples.
    board->pcm_left = {0.0f, 100.0f};
    board->pcm_right = {0.0f, -100.0f};
    board->fm_left = board->fm_right = {};
    board->pcm_read_pos = 0.5;
    board->out_frame_carry = 1.0;
    out.clear();
    board->run(out, 0.0);
    EXPECT_EQ(out, (std::vector<int16_t>{50, -50}));
}

TEST_F(sound_board, gains_and_clipping) {
    play_constant(pcm1_base, pcm1, 0, 0x40);
    play_constant(pcm2_base, pcm2, 0, 0x20);
    board->music_gain = 0.5f;
    board->effects_gain = 2.0f;
    std::vector<int16_t> out = run(100);
    const float a = chip_level(0x40), b = chip_level(0x20);
    EXPECT_EQ(out[out.size() - 2], static_cast<int16_t>((a * 0.5f + b * 2.0f) * 0.5f)); // left
    EXPECT_EQ(out.back(), static_cast<int16_t>((a * 0.5f + b * 2.0f) * 0.5f));          // right

    play_constant(pcm1_base, pcm1, 1, 0x7f);
    play_constant(pcm2_base, pcm2, 1, 0x7f);
    board->music_gain = board->effects_gain = 4.0f;
    out = run(100);
    EXPECT_EQ(out.back(), 32767);
    play_constant(pcm1_base, pcm1, 1, -0x80);
    play_constant(pcm2_base, pcm2, 1, -0x80);
    play_constant(pcm1_base, pcm1, 0, -0x80);
    play_constant(pcm2_base, pcm2, 0, -0x80);
    out = run(100);
    EXPECT_EQ(out.back(), -32768);
}

TEST_F(sound_board, fm_follows_the_music_gain) {
    for (auto [reg, value] : fm_tone(0x2a0, 4, 0xc0)) fm_write(0, reg, value);
    auto peak = [](const std::vector<int16_t>& v) {
        int m = 0;
        for (int16_t s : v) m = std::max(m, std::abs(int(s)));
        return m;
    };
    board->effects_gain = 0.0f;
    const int full = peak(run(2000));
    EXPECT_GT(full, 500);
    board->music_gain = 0.5f;
    run(10); // samples made at the old gain leave the queue
    EXPECT_NEAR(peak(run(2000)), full / 2, full / 50 + 2);
    board->music_gain = 0.0f;
    board->effects_gain = 1.0f;
    run(10);
    EXPECT_EQ(peak(run(2000)), 0);
}

TEST_F(sound_board, fm_timers) {
    // Timer A loaded with 1023: one FM sample (144 input clocks).
    fm_write(0, 0x24, 0xff);
    fm_write(0, 0x25, 0x03);
    fm_write(0, 0x27, 0x05); // load and flag timer A
    EXPECT_EQ(board->fm->fm_timers[0], 144);
    EXPECT_EQ(tavaudio_read8(fm_base + 1) & 1, 0u);
    std::vector<int16_t> out;
    board->run(out, 20.0); // one FM sample: 144 - 144 = 0, not yet expired
    EXPECT_EQ(tavaudio_read8(fm_base + 1) & 1, 0u);
    board->run(out, 20.0);
    EXPECT_EQ(tavaudio_read8(fm_base + 1) & 1, 1u);
    EXPECT_EQ(board->fm->fm_timers[0], 144); // the chip loads it again
    fm_write(0, 0x27, 0x00);
    EXPECT_EQ(board->fm->fm_timers[0], -1);

    // 0 clocks expires on the next FM sample (the chip then loads its own period again:
    // timer A 1000 is 24 samples, timer B 0 is 4096); a count of exactly one sample's clocks
    // reaches 0 and lives one more sample; -1 never expires.
    fm_write(0, 0x24, 1000 >> 2);
    fm_write(0, 0x25, 1000 & 3);
    fm_write(0, 0x27, 0x14); // flag timer A, clear its status, do not load
    EXPECT_EQ(tavaudio_read8(fm_base + 1) & 1, 0u);
    board->fm->ymfm_set_timer(0, 0);
    board->fm->ymfm_set_timer(1, 144);
    board->run(out, 20.0);
    EXPECT_EQ(tavaudio_read8(fm_base + 1) & 1, 1u);
    EXPECT_EQ(board->fm->fm_timers[0], 24 * 144);
    EXPECT_EQ(board->fm->fm_timers[1], 0);
    board->run(out, 20.0);
    EXPECT_EQ(board->fm->fm_timers[1], 4096 * 144);

    fm_write(0, 0x27, 0x14);
    board->fm->ymfm_set_timer(0, -1);
    board->fm->ymfm_set_timer(1, -1);
    run(1000);
    EXPECT_EQ(board->fm->fm_timers[0], -1);
    EXPECT_EQ(board->fm->fm_timers[1], -1);
    EXPECT_EQ(tavaudio_read8(fm_base + 1) & 3, 0u);
}

TEST_F(sound_board, queues_stay_bounded_over_a_million_calls) {
    play_constant(pcm1_base, pcm1, 0, 0x10);
    std::vector<int16_t> out;
    size_t frames = 0, longest = 0;
    double furthest = 0.0;
    for (int i = 0; i < 1000000; ++i) {
        out.clear();
        board->run(out, 41.0);
        frames += out.size() / 2;
        longest = std::max({longest, board->pcm_left.size(), board->fm_left.size()});
        furthest = std::max({furthest, board->pcm_read_pos, board->fm_read_pos});
        ASSERT_EQ(board->pcm_left.size(), board->pcm_right.size());
        ASSERT_EQ(board->fm_left.size(), board->fm_right.size());
    }
    EXPECT_LE(longest, 4u);
    EXPECT_LT(furthest, 2.0);
    EXPECT_NEAR(double(frames), 1968000.0, 1.0);
}

} // namespace
