// A V60 program in a synthetic ROM drives the board: it enables the timer,
// vertical-blank and sound interrupts, counts each kind into work RAM and
// sends sound commands; after N frames the counts follow the board's timing.
#include "board_fixture.h"

#include "core/sound/tavaudio.h"

#include <gtest/gtest.h>

using namespace board_test;

namespace {

constexpr uint32_t timer_count_at = 0x500000;
constexpr uint32_t vblank_count_at = 0x500004;
constexpr uint32_t sound_count_at = 0x500008;
constexpr uint16_t timer_reload = 5; // 10240 cycles

std::vector<uint8_t> counting_program() {
    auto rom = program_image();

    // Handlers. The vertical-blank handler also sends a sound command.
    assembler h(handler_base);
    const uint32_t timer_handler = h.here();
    count_and_ack(h, timer_count_at);
    const uint32_t vblank_handler = h.here();
    h.op2(op::MOVB, imm(0x5a, 8), direct(0xc40000));
    count_and_ack(h, vblank_count_at);
    const uint32_t sound_handler = h.here();
    count_and_ack(h, sound_count_at);
    place(rom, h);

    // Vector table at SBR = 0: vector 0x40 + level.
    put_le32(rom, 0x100, timer_handler);
    put_le32(rom, 0x104, vblank_handler);
    put_le32(rom, 0x10c, sound_handler);

    // The program idles in a loop of its own once the interrupts are on.
    assembler idle(program_base + 0x100);
    const int self = idle.bound_label();
    idle.bcc8(cc::R, self);
    place(rom, idle);

    assembler p(program_base);
    p.op2(op::MOVB, imm(0xf4, 8), direct(0xe00002));          // levels 0, 1, 3 on
    p.op2(op::MOVH, imm(timer_reload, 16), direct(0xe00008)); // timer 0
    p.op2(op::MOVB, imm(0x01, 8), direct(0xc40000));          // first command
    enable_interrupts_and_go(p, idle.org);
    place(rom, p);
    return rom;
}

} // namespace

TEST(EndToEnd, InterruptCountsAndSoundCommandsAfterNFrames) {
    auto b = make_board(counting_program(), true);
    // Every byte that reaches the sound board: the sound board takes the
    // first into its own latch (the idle sound program never reads it); the
    // hook collects the ones queued behind it.
    std::vector<uint8_t> delivered;
    b->line_hook = [&](int) {
        if (b->audio->latch >= 0 && delivered.empty())
            delivered.push_back(static_cast<uint8_t>(b->audio->latch));
        while (!b->audio->commands.empty()) {
            delivered.push_back(b->audio->commands.front());
            b->audio->commands.pop_front();
        }
    };
    constexpr int frames = 10;
    for (int f = 0; f < frames; ++f) b->run_frame();

    // The timer was started in line 0; its tick at the end of each line
    // subtracts 656, and an expiry is counted in the next line's slice.
    const int64_t ticks = int64_t{424} * frames;
    const int64_t timer_expected = (ticks - 1) * 656 / (int64_t{timer_reload} * 2048);
    EXPECT_EQ(work_ram_word(*b, timer_count_at), static_cast<uint32_t>(timer_expected));
    // One vertical blank per frame, handled in line 384.
    EXPECT_EQ(work_ram_word(*b, vblank_count_at), static_cast<uint32_t>(frames));
    // Level 3: the mask write (latch idle) and the first command before the
    // interrupts were on count once; then one per vertical-blank command.
    EXPECT_EQ(work_ram_word(*b, sound_count_at), static_cast<uint32_t>(1 + frames));
    // Every command reached the sound board: the first in line 7, each
    // vertical-blank one eight ticks after it was written.
    ASSERT_EQ(delivered.size(), static_cast<size_t>(1 + frames));
    EXPECT_EQ(delivered[0], 0x01);
    for (int f = 1; f <= frames; ++f) EXPECT_EQ(delivered[static_cast<size_t>(f)], 0x5a);
    EXPECT_EQ(b->sound_status(), 0x85);
    EXPECT_EQ(b->irq_pending & 0x0a, 0);
}
