// Interrupt controller (levels 0 timers, 1 vertical blank, 3 sound) and the
// two programmable timers.
#include "core/board/tavrin.h"

int tavrin::irq_acknowledge() {
    for (int n = 0; n < 8; ++n) {
        if (irq_pending & (1u << n)) {
            irq_level = n;
            return n;
        }
    }
    return irq_level;
}

void tavrin::irq_ack_write(uint8_t value) {
    if (value == 0x10) {
        irq_pending = 0;
        v60.set_irq_line(0);
    } else if (value == 0x20) {
        irq_pending = static_cast<uint8_t>(irq_pending & ~(1u << (irq_level & 7)));
        if (irq_pending == 0) v60.set_irq_line(0);
    }
}

void tavrin::set_irq_mask(uint8_t value) {
    irq_mask = value;
    sound_irq_check();
}

void tavrin::raise_irq(int level) {
    irq_pending = static_cast<uint8_t>(irq_pending | (1u << (level & 7)));
    assert_line();
}

void tavrin::timer_write(int n, uint16_t value) {
    timer_reload[n] = value;
    timer_counter[n] = static_cast<int64_t>(value) * timer_unit;
}

uint16_t tavrin::timer_read(int n) {
    if (timer_reload[n] != 0) timer_count[n] = static_cast<uint16_t>(timer_counter[n] / timer_unit);
    return timer_count[n];
}

void tavrin::timers_tick(int cycles) {
    for (int n = 0; n < 2; ++n) {
        if (timer_reload[n] == 0) continue;
        timer_counter[n] -= cycles;
        // A reload of at least 1 gives a period of 2048 cycles or more, so
        // this loop runs a bounded number of times per tick.
        while (timer_counter[n] <= 0) {
            if (!(irq_mask & 1)) raise_irq(0);
            timer_counter[n] += static_cast<int64_t>(timer_reload[n]) * timer_unit;
        }
    }
}
