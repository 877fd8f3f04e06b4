/*
 * Drives the sound board. Each run() call hands at most one queued command to the latch (raising
 * 68000 interrupt level 2), runs the 68000 for the elapsed time, then generates the whole number
 * of PCM and FM samples that time covers and carries the fractions to the next call. mix_out
 * resamples both queues into interleaved 48 kHz output by linear interpolation. The 68000 bus
 * functions go through tavaudio_current, which the constructor, reset() and run() set to this
 * board.
 */
#include "core/sound/tavaudio.h"

#include <algorithm>
#include <array>

#include "core/sound/ym_glue.h"

// The destructor clears this only while it still points at the board being destroyed.
tavaudio* tavaudio_current = nullptr;

namespace {

constexpr int pcm_voices = 28;
// With the 10 MHz clock this gives about 44643 Hz per PCM chip.
constexpr int pcm_divider = 224;

// Linear interpolation in a sample queue; an empty queue is silent and positions past the
// end hold the last sample.
float sample_queue(const std::vector<float>& q, double position) {
    if (q.empty()) return 0.0f;
    const size_t k = static_cast<size_t>(position);
    const size_t last = q.size() - 1;
    const float a = q[std::min(k, last)];
    const float b = q[std::min(k + 1, last)];
    // Example: q = {0, 10} at position 0.25 gives 2.5; position 5 gives 10.
    const float frac = static_cast<float>(position - static_cast<double>(k));
    return a + (b - a) * frac;
}

// Drops the samples the resampler has passed, always keeping the last one so the next call
// can interpolate from it.
void consume(std::vector<float>& left, std::vector<float>& right, double& read_pos) {
    // Example: read_pos 3.7 drops three samples and leaves 0.7. A position past the end drops all
    // but the last sample and keeps the excess in read_pos.
    size_t k = read_pos >= 1.0 ? static_cast<size_t>(read_pos) : 0;
    k = left.empty() ? 0 : std::min(k, left.size() - 1);
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(k));
    // Left and right are always pushed in pairs, so the same count applies to both.
    right.erase(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(k));
    read_pos -= static_cast<double>(k);
}

// Whole units in `units` plus the fraction left from before; the new fraction stays in carry.
int take_whole(double units, double& carry) {
    // Example: units 2.6 with carry 0.7 returns 3 and leaves 0.3.
    const double total = units + carry;
    const int whole = static_cast<int>(total);
    carry = total - whole;
    return whole;
}

int16_t to_sample(float v) {
    // NaN is the only value not equal to itself.
    if (!(v == v)) // NaN from a NaN gain
        return 0;
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

} // namespace

tavaudio::tavaudio(std::vector<uint8_t>& sndcpu_, std::vector<uint8_t>& pcm1_,
                   std::vector<uint8_t>& pcm2_)
    : sndcpu(sndcpu_), pcm1(pcm1_), pcm2(pcm2_), ram(0x10000, 0) {
    // Clock, voice count and divider are set before start() because it builds the tables from
    // them.
    for (multipcm_device* chip : {&pcm_chip1, &pcm_chip2}) {
        chip->clock = cpu_clock;
        chip->voice_count = pcm_voices;
        chip->clock_divider = pcm_divider;
    }
    // Each lambda reads the board's current bank at call time, so a bank write takes effect on the
    // next sample fetch.
    pcm_chip1.read_byte = [this](uint32_t a) { return banked_read(pcm1, pcm_bank1, a); };
    pcm_chip2.read_byte = [this](uint32_t a) { return banked_read(pcm2, pcm_bank2, a); };
    pcm_chip1.start();
    pcm_chip2.start();
    fm = std::make_unique<ym_glue>();
    // Set before the 68000 core is initialised, since its bus calls go through this pointer.
    tavaudio_current = this;
    m68k_core_init();
    m68k_select_cpu_type(M68K_MODEL_68000);
}

tavaudio::~tavaudio() {
    if (tavaudio_current == this) tavaudio_current = nullptr;
}

void tavaudio::reset() {
    tavaudio_current = this;
    std::fill(ram.begin(), ram.end(), 0);
    commands.clear();
    replies.clear();
    latch = -1;
    pcm_bank1 = pcm_bank2 = 0;
    pcm_chip1.reset();
    pcm_chip2.reset();
    fm->chip.reset();
    m68k_reset_cpu();
    m68k_set_irq_level(0);
}

void tavaudio::refill_latch() {
    // One command per run() call at most, and only once the sound program has read the previous
    // one.
    if (latch >= 0 || commands.empty()) return;
    latch = commands.front();
    commands.pop_front();
    m68k_set_irq_level(2);
}

void tavaudio::run_cpu(double us) {
    const double t = us * cpu_clock / 1000000.0 + cpu_cycle_carry;
    // The core can run more or fewer cycles than asked, so the difference, possibly negative, is
    // carried into the next slice. Example: 41 us at 10 MHz asks for 410 cycles.
    const int used = m68k_run_cycles(static_cast<int>(t));
    cpu_cycle_carry = t - used;
}

void tavaudio::generate_pcm(int n) {
    // Chunks of 64 keep the scratch buffers small whatever n is.
    constexpr int chunk = 64;
    std::array<int16_t, chunk> l1, r1, l2, r2;
    for (int done = 0; done < n; done += chunk) {
        const int m = std::min(chunk, n - done);
        pcm_chip1.generate(l1.data(), r1.data(), m);
        pcm_chip2.generate(l2.data(), r2.data(), m);
        for (int i = 0; i < m; ++i) {
            // The music and effects chips are mixed at half weight each.
            pcm_left.push_back((l1[i] * music_gain + l2[i] * effects_gain) * 0.5f);
            pcm_right.push_back((r1[i] * music_gain + r2[i] * effects_gain) * 0.5f);
        }
    }
}

void tavaudio::generate_fm(int n) {
    // Integer clocks per output sample, used to advance the FM timers after each frame.
    const int64_t clocks_per_sample = fm_clock / fm->chip.sample_rate(fm_clock);
    for (int i = 0; i < n; ++i) {
        ymfm::ym3438::output_data frame;
        // One frame at a time so the timers move between frames.
        fm->chip.generate(&frame, 1);
        fm->advance_timers(clocks_per_sample);
        fm_left.push_back(0.3f * music_gain * static_cast<float>(frame.data[0]));
        fm_right.push_back(0.3f * music_gain * static_cast<float>(frame.data[1]));
    }
}

void tavaudio::mix_out(std::vector<int16_t>& out, int n, double step_pcm, double step_fm) {
    for (int i = 0; i < n; ++i) {
        // The steps are source rate over 48000; for PCM about 44643 / 48000, roughly 0.93 source
        // samples per output frame.
        const double p = pcm_read_pos + i * step_pcm;
        const double f = fm_read_pos + i * step_fm;
        out.push_back(to_sample(sample_queue(pcm_left, p) + sample_queue(fm_left, f)));
        out.push_back(to_sample(sample_queue(pcm_right, p) + sample_queue(fm_right, f)));
    }
    pcm_read_pos += n * step_pcm;
    fm_read_pos += n * step_fm;
    // Only the samples read past are dropped, so the next call interpolates from where this one
    // stopped.
    consume(pcm_left, pcm_right, pcm_read_pos);
    consume(fm_left, fm_right, fm_read_pos);
}

void tavaudio::run(std::vector<int16_t>& out, double us) {
    if (!(us > 0.0)) // a negative or NaN time counts as none
        us = 0.0;
    // Another board may have run since this one, so the pointer is reset before the 68000 runs.
    tavaudio_current = this;
    refill_latch();
    run_cpu(us);

    const double r_pcm = pcm_chip1.rate;
    const double r_fm = fm->chip.sample_rate(fm_clock);

    // Samples are made after the CPU slice, so register writes in the slice affect all of that
    // slice's samples. Example: 41 us gives 48000 * 41e-6 = 1.968 output frames, so one frame now
    // and 0.968 carried, two frames next time.
    generate_pcm(take_whole(r_pcm * us / 1000000.0, pcm_sample_carry));
    generate_fm(take_whole(r_fm * us / 1000000.0, fm_sample_carry));
    mix_out(out, take_whole(us * out_rate / 1000000.0, out_frame_carry), r_pcm / out_rate,
            r_fm / out_rate);
}
