// Sound command latch at 0xc40000: one command byte in flight for 5120 V60
// cycles with one more waiting behind it, and replies handed over one at a
// time, no faster than one per 5120 cycles. Level 3 signals both directions.
#include "core/board/tavrin.h"

#include "core/sound/tavaudio.h"

namespace {
constexpr int level_sound = 3;
}

void tavrin::sound_raise() {
    if (!(irq_mask & (1u << level_sound))) raise_irq(level_sound);
}

void tavrin::sound_latch_write(uint8_t b) {
    latch_waiting = b;
    if (latch_in_flight < 0) {
        latch_in_flight = b;
        latch_waiting = -1;
        latch_passage = latch_pacing;
        sound_raise();
    } else if (latch_reply >= 0) {
        sound_raise();
    }
}

uint8_t tavrin::sound_reply_read() {
    const int32_t r = latch_reply;
    latch_reply = -1;
    return r < 0 ? 0 : static_cast<uint8_t>(r);
}

uint8_t tavrin::sound_status() const {
    uint8_t s = 0x80;
    if (latch_waiting < 0) s |= 0x01;
    if (latch_reply >= 0) s |= 0x02;
    if (latch_waiting < 0 && latch_in_flight < 0) s |= 0x04;
    return s;
}

void tavrin::sound_irq_check() {
    if (latch_waiting < 0 || latch_reply >= 0) sound_raise();
}

void tavrin::sound_latch_tick(int cycles) {
    if (latch_in_flight >= 0) {
        latch_passage -= cycles;
        if (latch_passage <= 0) {
            if (audio) audio->commands.push_back(static_cast<uint8_t>(latch_in_flight));
            latch_in_flight = -1;
            if (latch_waiting >= 0) {
                latch_passage += latch_pacing; // the overshoot carries
                latch_in_flight = latch_waiting;
                latch_waiting = -1;
                sound_raise();
            }
        }
    }
    if (latch_reply_hold > 0) latch_reply_hold -= cycles;
    if (audio && !audio->replies.empty() && latch_reply < 0 && latch_reply_hold <= 0) {
        latch_reply = audio->replies.front();
        audio->replies.pop_front();
        latch_reply_hold = latch_pacing;
        sound_raise();
    }
}
