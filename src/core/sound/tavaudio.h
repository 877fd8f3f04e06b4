// The sound board: a 68000 running the sound program, 64 KB of sound RAM, two PCM chips,
// a YM3438 FM chip, a one-byte command latch from the main board, a reply queue back to it,
// and a mixer that resamples the three chips into 48 kHz signed 16-bit stereo.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/sound/m68k/m68k.h"
#include "core/sound/multipcm.h"

class tavaudio {
public:
    // The FM chip (ymfm's YM3438) with its two timers; defined in ym_glue.h.
    class ym_glue;

    // Keeps references to the three regions (never copies them): they must outlive the
    // sound board and must not be reallocated. Call reset() before the first run().
    tavaudio(std::vector<uint8_t>& sndcpu, std::vector<uint8_t>& pcm1, std::vector<uint8_t>& pcm2);
    ~tavaudio();
    tavaudio(const tavaudio&) = delete;
    tavaudio& operator=(const tavaudio&) = delete;

    // Power-on state: RAM zeroed, both queues and the latch emptied, banks 0, chips reset,
    // 68000 reset with interrupt level 0. The gains, mixer queues and carries stay.
    void reset();
    // Runs the sound board for the given time (41 us per video line) and appends the 48 kHz
    // stereo samples (left, right) to out.
    void run(std::vector<int16_t>& out, double microseconds);

    // 68000 bus, 24-bit addresses.
    uint8_t read8(uint32_t address);
    void write8(uint32_t address, uint8_t value);
    uint16_t read16(uint32_t address);
    void write16(uint32_t address, uint16_t value);

    // Sample-ROM reader of a PCM chip: bank switching over chip addresses 0x100000-0x3fffff.
    static uint8_t banked_read(const std::vector<uint8_t>& region, uint32_t bank,
                               uint32_t address) {
        const uint32_t offset =
            (address & 0x300000) ? (bank << 20) | (address & 0xfffff) : address & 0x3fffff;
        return offset < region.size() ? region[offset] : 0;
    }

    std::vector<uint8_t>& sndcpu;
    std::vector<uint8_t>& pcm1;
    std::vector<uint8_t>& pcm2;
    std::vector<uint8_t> ram;
    multipcm_device pcm_chip1, pcm_chip2;
    std::unique_ptr<ym_glue> fm;
    uint32_t pcm_bank1 = 0, pcm_bank2 = 0;
    float music_gain = 1.0f;      // first PCM chip and the FM chip
    float effects_gain = 1.0f;    // second PCM chip
    std::deque<uint8_t> commands; // from the main board, oldest first
    std::deque<uint8_t> replies;  // written by the sound program, oldest first
    int latch = -1;               // command byte the 68000 can read, -1 when empty

    double pcm_sample_carry = 0.0, fm_sample_carry = 0.0, out_frame_carry = 0.0,
           cpu_cycle_carry = 0.0;
    std::vector<float> pcm_left, pcm_right;
    double pcm_read_pos = 0.0;
    std::vector<float> fm_left, fm_right;
    double fm_read_pos = 0.0;

    static constexpr int cpu_clock = 10000000;
    static constexpr int fm_clock = 8000000;
    static constexpr int out_rate = 48000;

private:
    void refill_latch();
    void run_cpu(double microseconds);
    void generate_pcm(int n);
    void generate_fm(int n);
    void mix_out(std::vector<int16_t>& out, int n, double step_pcm, double step_fm);
};

// The sound board whose bus the 68000 sees (exactly one runs at a time).
extern tavaudio* tavaudio_current;

// The 68000 bus functions tavaudio_read8 ... tavaudio_write32 (declared in m68k.h) are
// defined in tavaudio_map.cpp; each ANDs the address with 0xffffff.
