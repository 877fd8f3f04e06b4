/*
 * Connects the ymfm chip to the sound engine. Mode writes and interrupt checks are passed to
 * m_engine at once. Timer loads are kept in fm_timers, which advance_timers counts down. Busy, IRQ
 * and external access do nothing.
 */
#include "core/sound/ym_glue.h"

tavaudio::ym_glue::ym_glue() : chip(*this) {}

tavaudio::ym_glue::~ym_glue() = default;

void tavaudio::ym_glue::ymfm_sync_mode_write(uint8_t data) { m_engine->engine_mode_write(data); }

void tavaudio::ym_glue::ymfm_sync_check_interrupts() { m_engine->engine_check_interrupts(); }

void tavaudio::ym_glue::ymfm_set_timer(uint32_t tnum, int32_t duration_in_clocks) {
    // Only timers 0 and 1 are kept and other numbers are ignored. A stop request (-1) is stored as
    // is, and advance_timers skips negative counts.
    if (tnum < 2) fm_timers[tnum] = duration_in_clocks;
}

void tavaudio::ym_glue::ymfm_set_busy_end(uint32_t) {}

bool tavaudio::ym_glue::ymfm_is_busy() { return false; }

void tavaudio::ym_glue::ymfm_update_irq(bool) {}

uint8_t tavaudio::ym_glue::ymfm_external_read(ymfm::access_class, uint32_t) { return 0; }

void tavaudio::ym_glue::ymfm_external_write(ymfm::access_class, uint32_t, uint8_t) {}

void tavaudio::ym_glue::advance_timers(int64_t clocks) {
    for (uint32_t t = 0; t < 2; ++t) {
        if (fm_timers[t] < 0) continue;
        const int64_t left = fm_timers[t] - clocks;
        // A timer runs out only when it passes zero. For example, a count of 5 minus 5 clocks
        // leaves 0 and keeps running, while minus 6 expires.
        if (left < 0) {
            // The timer is stopped before the engine is told. If engine_timer_expired reloads it
            // through ymfm_set_timer, the new count is kept and not overwritten.
            fm_timers[t] = -1;
            m_engine->engine_timer_expired(t);
        } else {
            fm_timers[t] = left;
        }
    }
}
