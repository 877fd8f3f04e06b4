// Sound command latch: the 5120-cycle passage, the byte waiting behind it,
// reply pacing and the status byte, against the sound board's queues.
#include "board_fixture.h"

#include "core/sound/tavaudio.h"

#include <gtest/gtest.h>

using namespace board_test;

namespace {

// Each test starts from an idle board with a sound board attached, only interrupt level 3 unmasked
// and nothing pending; the helpers clear interrupts, test level 3 and advance the latch in fixed
// steps.
class SoundLatch : public ::testing::Test {
protected:
    void SetUp() override {
        board = idle_board(true);
        // A set mask bit blocks its level, so 0xf7 clears only bit 3 and 0xff, as used below,
        // blocks level 3 as well.
        board->set_irq_mask(0xf7); // level 3 only
        clear_irq();
    }
    // Both the board's pending bits and the V60 line are cleared, so a later check sees only what
    // the next step raises.
    void clear_irq() {
        board->irq_pending = 0;
        board->v60.set_irq_line(0);
    }
    bool level3() const { return (board->irq_pending & 8) != 0; }
    // Each tick passes 656 cycles, so seven ticks (4592) fall short of the 5120-cycle passage and
    // the eighth (5248) overshoots it by 128.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) board->sound_latch_tick(656);
    }
    std::unique_ptr<tavrin> board;
};

} // namespace

TEST_F(SoundLatch, AfterResetIdle) {
    // Status values in these tests: 0x85 idle, 0x81 with a byte in flight, 0x80 with another byte
    // waiting behind it, 0x87 with a reply waiting, 0x82 with a byte in flight, one waiting and a
    // reply pending.
    EXPECT_EQ(board->sound_status(), 0x85);
    // With no reply held, latch_reply is -1 and a word read of the latch gives 0xff00.
    EXPECT_EQ(board->read16(0xc40000), 0xff00);
    EXPECT_EQ(board->latch_reply, -1);
}

TEST_F(SoundLatch, OneCommandArrivesInTheEighthTick) {
    board->write16(0xc40000, 0x42);
    EXPECT_EQ(board->sound_status(), 0x81);
    EXPECT_TRUE(level3());
    clear_irq();
    ticks(7);
    EXPECT_TRUE(board->audio->commands.empty());
    EXPECT_EQ(board->sound_status(), 0x81);
    ticks(1); // 5120 - 8 * 656 = -128
    ASSERT_EQ(board->audio->commands.size(), 1u);
    EXPECT_EQ(board->audio->commands.front(), 0x42);
    EXPECT_EQ(board->sound_status(), 0x85);
    EXPECT_FALSE(level3()); // nothing was waiting
}

TEST_F(SoundLatch, SecondCommandWaitsAndAThirdReplacesIt) {
    board->sound_latch_write(1);
    board->sound_latch_write(2);
    EXPECT_EQ(board->sound_status(), 0x80);
    board->sound_latch_write(3); // replaces 2, which is lost
    EXPECT_EQ(board->latch_waiting, 3);
    clear_irq();
    ticks(8);
    EXPECT_EQ(board->audio->commands, (std::deque<uint8_t>{1}));
    EXPECT_EQ(board->latch_in_flight, 3); // entered flight in the delivering tick
    // The 128 cycles of overshoot from the delivering tick are taken off the next passage, leaving
    // 4992.
    EXPECT_EQ(board->latch_passage, 5120 - 128);
    EXPECT_TRUE(level3());
    EXPECT_EQ(board->sound_status(), 0x81);
    ticks(7); // 4992 - 7 * 656 = 400
    EXPECT_EQ(board->audio->commands.size(), 1u);
    ticks(1);
    EXPECT_EQ(board->audio->commands, (std::deque<uint8_t>{1, 3}));
    EXPECT_EQ(board->sound_status(), 0x85);
}

TEST_F(SoundLatch, MaskedLevelThreeIsNotRaised) {
    board->set_irq_mask(0xff);
    clear_irq();
    board->sound_latch_write(9);
    EXPECT_FALSE(level3());
    EXPECT_EQ(board->v60.m_irq_line, 0);
}

TEST_F(SoundLatch, RepliesAreTakenOneAtATimeAndPaced) {
    // Replies are preloaded straight into the sound board's queue; a single tick moves the first
    // one into latch_reply.
    board->audio->replies = {0x11, 0x22};
    ticks(1);
    EXPECT_EQ(board->sound_status(), 0x87);
    EXPECT_TRUE(level3());
    clear_irq();
    ticks(10); // not read yet: the second stays in the queue
    EXPECT_EQ(board->audio->replies.size(), 1u);
    EXPECT_FALSE(level3());
    EXPECT_EQ(board->read8(0xc40000), 0x11);
    EXPECT_EQ(board->sound_status(), 0x85);
    ticks(1); // the hold ran out during the ten ticks
    EXPECT_EQ(board->latch_reply, 0x22);
    EXPECT_TRUE(level3());
    EXPECT_EQ(board->sound_reply_read(), 0x22);
    EXPECT_EQ(board->sound_reply_read(), 0);
}

TEST_F(SoundLatch, ReplyHoldLasts5120Cycles) {
    board->audio->replies = {0x11, 0x22};
    ticks(1);
    EXPECT_EQ(board->sound_reply_read(), 0x11);
    ticks(7); // 5120 - 7 * 656 = 528 left
    EXPECT_EQ(board->latch_reply, -1);
    ticks(1);
    EXPECT_EQ(board->latch_reply, 0x22);
}

TEST_F(SoundLatch, CommandBehindOneInFlightRaisesOnlyWhileAReplyWaits) {
    board->sound_latch_write(1);
    clear_irq();
    board->sound_latch_write(2);
    EXPECT_FALSE(level3());
    // Assigning latch_reply directly stands for a reply the main CPU has not yet read, which is
    // the one case where a write behind a busy latch raises level 3.
    board->latch_reply = 0x33;
    board->sound_latch_write(4);
    EXPECT_TRUE(level3());
    EXPECT_EQ(board->sound_status(), 0x82);
}

TEST_F(SoundLatch, UnmaskingLevelThreeRaisesAtOnceWhenTheLatchCanTakeAByte) {
    board->set_irq_mask(0xff);
    clear_irq();
    // The mask is written through the memory map here, so the check covers the register path and
    // its immediate re-evaluation of level 3.
    board->write16(0xe00002, 0xf7);
    EXPECT_TRUE(level3());
    // Nothing can be written without replacing a byte, and no reply waits.
    board->sound_latch_write(1);
    board->sound_latch_write(2);
    board->set_irq_mask(0xff);
    clear_irq();
    board->write16(0xe00002, 0xf7);
    EXPECT_FALSE(level3());
}

TEST_F(SoundLatch, ResetEmptiesTheLatchAndTheQueues) {
    board->sound_latch_write(1);
    board->sound_latch_write(2);
    board->latch_reply = 5;
    board->latch_reply_hold = 100;
    board->audio->replies = {7};
    // The fields are set by hand beforehand so that every one of them is seen to return to its
    // idle value.
    board->reset();
    EXPECT_EQ(board->latch_in_flight, -1);
    EXPECT_EQ(board->latch_waiting, -1);
    EXPECT_EQ(board->latch_reply, -1);
    EXPECT_EQ(board->latch_passage, 0);
    EXPECT_EQ(board->latch_reply_hold, 0);
    EXPECT_TRUE(board->audio->replies.empty());
}

TEST(SoundLatchWithoutSoundBoard, CommandsAreDroppedAndNoReplyArrives) {
    // The board is built without a sound board, so audio stays absent until create_sound_board is
    // called.
    auto b = idle_board(false);
    b->sound_latch_write(1);
    for (int i = 0; i < 8; ++i) b->sound_latch_tick(656);
    EXPECT_EQ(b->latch_in_flight, -1);
    EXPECT_EQ(b->sound_status(), 0x85);
    b->set_volumes(0.5f, 0.25f); // nothing to set, nothing remembered
    b->create_sound_board();
    // Both gains read 1.0 because the earlier set_volumes call had no sound board to apply to and
    // kept nothing.
    EXPECT_EQ(b->audio->music_gain, 1.0f);
    EXPECT_EQ(b->audio->effects_gain, 1.0f);
    b->set_volumes(0.5f, 2.5f); // no clamping
    EXPECT_EQ(b->audio->music_gain, 0.5f);
    EXPECT_EQ(b->audio->effects_gain, 2.5f);
}
