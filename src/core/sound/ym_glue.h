// The sound board's YM3438 FM chip on ymfm, with the two timers counted by the mixer.
#pragma once

#include <cstdint>

#include "core/sound/tavaudio.h"
#include "ymfm_opn.h"

class tavaudio::ym_glue : public ymfm::ymfm_interface {
public:
    ym_glue();
    virtual ~ym_glue(); // the ymfm_interface base has no virtual destructor

    // Mode writes and interrupt checks reach the engine at once (nothing is deferred).
    void ymfm_sync_mode_write(uint8_t data) override;
    void ymfm_sync_check_interrupts() override;
    // Loads a timer with a count of input clocks; -1 stops it.
    void ymfm_set_timer(uint32_t tnum, int32_t duration_in_clocks) override;
    // The chip is never busy and its interrupt output is not connected.
    void ymfm_set_busy_end(uint32_t clocks) override;
    bool ymfm_is_busy() override;
    void ymfm_update_irq(bool asserted) override;
    uint8_t ymfm_external_read(ymfm::access_class type, uint32_t address) override;
    void ymfm_external_write(ymfm::access_class type, uint32_t address, uint8_t data) override;

    // Counts both running timers down by the input clocks of one FM sample; a timer that
    // runs out stops and tells the engine (which may load it again).
    void advance_timers(int64_t clocks);

    ymfm::ym3438 chip;
    int64_t fm_timers[2] = {-1, -1};
};
