// Interrupt controller and timers: acknowledge order, clearing, the mask at
// the sources, and timer periods counted per line.
#include "board_fixture.h"

#include <gtest/gtest.h>

using namespace board_test;

TEST(Interrupts, AcknowledgeYieldsTheLowestPendingLevel) {
    auto b = idle_board();
    EXPECT_EQ(b->irq_acknowledge(), 0); // nothing pending: the previous level (0 after reset)

    b->raise_irq(3);
    b->raise_irq(1);
    EXPECT_EQ(b->v60.m_irq_line, 1);
    EXPECT_EQ(b->irq_acknowledge(), 1);
    EXPECT_EQ(b->irq_pending, 0x0a); // acknowledge leaves the bit set
    b->write16(0xe00000, 0x20);      // clears level 1 only
    EXPECT_EQ(b->irq_pending, 0x08);
    EXPECT_EQ(b->v60.m_irq_line, 1); // level 3 still asks
    EXPECT_EQ(b->irq_acknowledge(), 3);
    b->write8(0xe00000, 0x20);
    EXPECT_EQ(b->irq_pending, 0);
    EXPECT_EQ(b->v60.m_irq_line, 0);
    EXPECT_EQ(b->irq_acknowledge(), 3); // remembered
}

TEST(Interrupts, ClearWritesAndOtherValues) {
    auto b = idle_board();
    b->raise_irq(0);
    b->raise_irq(1);
    b->raise_irq(3);
    EXPECT_EQ(b->irq_acknowledge(), 0);
    b->irq_pending &= static_cast<uint8_t>(~1u); // cleared by other means
    b->write16(0xe00000, 0x20);                  // clears level 0 again, others stay
    EXPECT_EQ(b->irq_pending, 0x0a);
    b->write16(0xe00000, 0x30); // other values do nothing
    b->write8(0xe00001, 0x10);  // high lane: ignored
    EXPECT_EQ(b->irq_pending, 0x0a);
    EXPECT_EQ(b->v60.m_irq_line, 1);
    b->write16(0xe00000, 0x10); // clears everything
    EXPECT_EQ(b->irq_pending, 0);
    EXPECT_EQ(b->v60.m_irq_line, 0);
}

TEST(Interrupts, ResetClearsInterruptStateButNotTimers) {
    auto b = idle_board();
    b->set_irq_mask(0x00);
    b->raise_irq(1);
    b->irq_acknowledge();
    b->timer_write(1, 7);
    b->timers_tick(656);
    b->reset();
    EXPECT_EQ(b->irq_pending, 0);
    EXPECT_EQ(b->irq_mask, 0xff);
    EXPECT_EQ(b->irq_level, 0);
    EXPECT_EQ(b->v60.m_irq_line, 0);
    EXPECT_EQ(b->timer_reload[1], 7);
    EXPECT_EQ(b->timer_counter[1], 7 * 2048 - 656);
    b->timers_tick(656); // keeps counting after the reset
    EXPECT_EQ(b->timer_counter[1], 7 * 2048 - 2 * 656);
}

TEST(Timers, ReloadOneExpiresInTheFourthTickAndCarriesTheOvershoot) {
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "enabled");
        auto b = idle_board();
        b->set_irq_mask(masked ? 0xff : 0xfe);
        b->irq_pending = 0;
        b->v60.set_irq_line(0);
        b->write16(0xe00008, 1);
        for (int tick = 1; tick <= 3; ++tick) {
            b->timers_tick(656);
            EXPECT_EQ(b->irq_pending, 0) << "tick " << tick;
        }
        b->timers_tick(656);
        EXPECT_EQ(b->timer_counter[0], 1472); // 2048 - 4 * 656 + 2048
        EXPECT_EQ(b->irq_pending, masked ? 0 : 1);
        EXPECT_EQ(b->v60.m_irq_line, masked ? 0 : 1);
    }
}

TEST(Timers, CountRegisterAndStoppedTimer) {
    auto b = idle_board();
    b->write16(0xe0000a, 100);
    EXPECT_EQ(b->read16(0xe0000e), 100);
    b->timers_tick(656);
    EXPECT_EQ(b->read16(0xe0000e), 99); // 204144 / 2048
    b->write16(0xe0000a, 0);            // stop: the count keeps its last value
    b->timers_tick(656 * 50);
    EXPECT_EQ(b->read16(0xe0000e), 99);
    EXPECT_EQ(b->read16(0xe0000c), 0); // timer 0 never ran
}

TEST(Timers, BothTimersRaiseLevelZeroAtTheirOwnPeriods) {
    auto b = idle_board();
    b->set_irq_mask(0xfe);
    b->write16(0xe00008, 3); // 6144 cycles
    b->write16(0xe0000a, 5); // 10240 cycles
    int expiries = 0;
    for (int tick = 1; tick <= 200; ++tick) {
        b->timers_tick(656);
        if (b->irq_pending & 1) {
            ++expiries;
            b->write16(0xe00000, 0x10);
        }
        const int64_t t = int64_t{656} * tick;
        const bool expect = (t / 6144 != (t - 656) / 6144) || (t / 10240 != (t - 656) / 10240);
        ASSERT_EQ(expect, expiries > 0) << "tick " << tick;
        expiries = 0;
    }
}
