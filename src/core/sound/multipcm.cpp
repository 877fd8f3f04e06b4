/*
 * Emulates a multi-voice PCM sample-playback chip. start() turns the clock and divider into pan,
 * pitch, envelope, volume and LFO tables and allocates the voices, so it must run before write()
 * or generate(). The host writes a voice code to offset 1, a register number to offset 2 and data
 * to offset 0; write_voice_register applies the data, loading a 12-byte sample header through
 * read_byte on register 1 and keying on or off on register 4. generate() then mixes every playing
 * voice per output sample: interpolated fetch, pitch step with optional LFO, loop wrap, level
 * glide, amplitude LFO, envelope gain and pan gain, clamped to 16 bits.
 */
#include "core/sound/multipcm.h"

#include <algorithm>
#include <cmath>

namespace {

// Attack time in milliseconds by effective rate 0-63 (0-3 never advance).
constexpr std::array<double, 64> attack_ms = {
    0,       0,      0,       0,       6222.95, 4978.37, 4148.66, 3556.01, 3111.47, 2489.21,
    2074.33, 1778.0, 1555.74, 1244.63, 1037.19, 889.02,  777.87,  622.31,  518.59,  444.54,
    388.93,  311.16, 259.32,  222.27,  194.47,  155.6,   129.66,  111.16,  97.23,   77.82,
    64.85,   55.6,   48.62,   38.91,   32.43,   27.8,    24.31,   19.46,   16.24,   13.92,
    12.15,   9.75,   8.12,    6.98,    6.08,    4.9,     4.08,    3.49,    3.04,    2.49,
    2.13,    1.9,    1.72,    1.41,    1.18,    1.04,    0.91,    0.73,    0.59,    0.5,
    0.45,    0.45,   0.45,    0.45};

// Decay and release times are this many times the attack time.
constexpr double decay_factor = 14.32833;
// The envelope steps are reckoned at 44.1 kHz whatever the chip's output rate.
constexpr double envelope_rate = 44100.0;

// Pitch LFO depth in cents for depth settings 0-7; start() turns each into a 256-entry multiplier
// table.
constexpr std::array<double, 8> pitch_lfo_cents = {0,      3.378, 5.065, 6.75,
                                                   10.114, 20.17, 40.18, 79.307};
// Amplitude LFO depth in dB for depth settings 0-7, also turned into multiplier tables by start().
constexpr std::array<double, 8> amp_lfo_db = {0, 0.4, 0.8, 1.5, 3, 6, 12, 24};
// LFO frequency in Hz, chosen by bits 3-5 of register 6; the pitch and amplitude LFOs share it.
constexpr std::array<float, 8> lfo_hz = {0.168f, 2.019f, 3.196f, 4.206f,
                                         5.215f, 5.888f, 6.224f, 7.066f};

// Top of the envelope: level index 1023 in bits 16 and up, since volume_table is read with
// env_level >> 16.
constexpr int32_t env_max = 0x3ff0000;
// The attack approaches this value exponentially; because it lies above env_max, the level crosses
// env_max after a finite number of samples instead of only nearing it.
constexpr int32_t env_attack_target = 0x40b8000;
// Key-on starts the attack at level index 0x15f, not at silence.
constexpr int32_t env_key_on = 0x15f0000;

// Arithmetic right shift on a possibly negative value (well defined since C++20).
constexpr int32_t sar(int64_t v, int n) { return static_cast<int32_t>(v >> n); }

// Envelope rates from their three packed bytes: AR|D1R, DL|D2R, KRS|RR.
void unpack_envelope(pcm_voice::sample_t& s, uint8_t ar_d1r, uint8_t dl_d2r, uint8_t krs_rr) {
    s.ar = ar_d1r >> 4;
    s.d1r = ar_d1r & 15;
    s.dl = dl_d2r >> 4;
    s.d2r = dl_d2r & 15;
    s.krs = krs_rr >> 4;
    s.rr = krs_rr & 15;
}

} // namespace

// Every eighth code (7, 15, 23 and 31) selects no voice, so the 32 codes map onto voices 0-27 in
// four groups of seven.
const std::array<int8_t, 32> gew_pcm_device::select_table = {
    0,  1,  2,  3,  4,  5,  6,  -1, 7,  8,  9,  10, 11, 12, 13, -1,
    14, 15, 16, 17, 18, 19, 20, -1, 21, 22, 23, 24, 25, 26, 27, -1};

void gew_pcm_device::start() {
    // Output sample rate; for example 10 MHz / 224 is about 44643 Hz.
    rate = static_cast<float>(clock) / static_cast<float>(clock_divider);

    // Pan tables are indexed by level | pan << 7, giving 128 levels times 16 pan positions, 2048
    // entries.
    for (int level = 0; level < 128; ++level) {
        // Each total-level step is 24/64 = 0.375 dB, so level 127 is about 47.6 dB down; the 0.25
        // factor leaves headroom for the voice sum.
        const float db = static_cast<float>(level * 24) / 64.0f;
        const float base = 0.25f * std::pow(10.0f, -db / 20.0f);
        for (int p = 0; p < 16; ++p) {
            double l = 1.0, r = 1.0;
            // Pan 0 is full on both sides; 1-6 cut left by 3 dB per step, 7 mutes left, 8 mutes
            // both, 9 mutes right, and 10-15 cut right by 3 dB times (16 - p), so 15 cuts 3 dB and
            // 10 cuts 18 dB.
            if (p >= 1 && p <= 6) {
                l = std::pow(10.0, -3.0 * p / 20.0);
            } else if (p == 7) {
                l = 0.0;
            } else if (p == 8) {
                l = r = 0.0;
            } else if (p == 9) {
                r = 0.0;
            } else if (p >= 10) {
                r = std::pow(10.0, -3.0 * (16 - p) / 20.0);
            }
            const int index = level | (p << 7);
            // Gains have 12 fractional bits; level 0 with pan 0 gives 0.25 * 4096 = 1024.
            left_pan[index] = static_cast<int32_t>(l * base * 4096.0);
            right_pan[index] = static_cast<int32_t>(r * base * 4096.0);
        }
    }

    // Entry j is rate * (1 + j/1024) with 12 fractional bits; set_pitch shifts it by octave and
    // divides by rate, so rate cancels out of the final step.
    for (int j = 0; j < 1024; ++j)
        pitch_table[j] =
            static_cast<uint32_t>(static_cast<float>(j + 1024) * rate / 1024.0f * 4096.0f);

    build_envelope_steps();

    // Index j runs linearly from -96 dB at 0 to about -0.09 dB at 1023, in 12 fractional bits:
    // entry 1023 is about 4052 and entry 0 rounds to 0.
    for (int j = 0; j < 1024; ++j) {
        const float db = 96.0f - static_cast<float>(j) * 96.0f / 1024.0f;
        volume_table[j] = static_cast<int32_t>(std::pow(10.0f, -db / 20.0f) * 4096.0f);
    }

    // Pitch wave is a triangle centred on 128: it rises to 255 at i = 64, falls to 1 at i = 192
    // and climbs back to 127 at i = 255.
    for (int i = 0; i < 256; ++i) {
        if (i < 64)
            pitch_lfo_wave[i] = 128 + 2 * i;
        else if (i < 128)
            pitch_lfo_wave[i] = 383 - 2 * i;
        else if (i < 192)
            pitch_lfo_wave[i] = 384 - 2 * i;
        else
            pitch_lfo_wave[i] = 2 * i - 383;
        // Amplitude wave is an attenuation index: 255 at i = 0 down to 1 at i = 127, then 0 at i =
        // 128 up to 254 at i = 255.
        amp_lfo_wave[i] = i < 128 ? 255 - 2 * i : 2 * i - 256;
    }

    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 256; ++j) {
            // Entry 128 is 256 (unchanged pitch); the ends swing up or down by nearly the full
            // depth. The amplitude entry is 256 at index 0 and nears full attenuation at 255.
            pitch_lfo_scale[k][j] = static_cast<int32_t>(
                std::pow(2.0, (j - 128) * pitch_lfo_cents[k] / 128.0 / 1200.0) * 256.0);
            amp_lfo_scale[k][j] =
                static_cast<int32_t>(std::pow(10.0, -j * amp_lfo_db[k] / 256.0 / 20.0) * 256.0);
        }
    }

    // Every call replaces all voices with default ones, so start() also clears any voice state.
    voices.assign(static_cast<size_t>(voice_count), pcm_voice{});
}

// Entries 0-3 stay 0, so those rates never move the envelope. 67108864 is 2^26, just above
// env_max, so a linear decay from the top with decay_steps[i] takes about decay_samples samples.
void gew_pcm_device::build_envelope_steps() {
    attack_steps.fill(0);
    decay_steps.fill(0);
    for (int i = 4; i < 64; ++i) {
        const float attack_samples = static_cast<float>(attack_ms[i] * envelope_rate / 1000.0);
        const float decay_samples =
            static_cast<float>(attack_ms[i] * decay_factor * envelope_rate / 1000.0);
        attack_steps[i] = static_cast<int32_t>(67108864.0f / attack_samples);
        decay_steps[i] = static_cast<int32_t>(67108864.0f / decay_samples);
    }
    // With a step of 2^26, the attack update adds (target - level) * 4, which jumps past env_max
    // on the first sample, making rate 63 instant.
    attack_steps[63] = 0x4000000;
}

void gew_pcm_device::reset() {
    // Only the playing flags change; registers, envelope state and tables stay as they are.
    for (pcm_voice& v : voices) v.playing = false;
}

// Every register reads as 0.
uint8_t gew_pcm_device::read(uint32_t) const { return 0; }

void gew_pcm_device::write(uint32_t offset, uint8_t data) {
    switch (offset) {
        case 0:
            // A data write with no voice selected touches nothing.
            if (current_register <= 10 && current_voice >= 0 && current_voice < voice_count)
                write_voice_register(current_voice, current_register, data);
            break;
        // Only the low five bits choose the code; codes that map to -1 make later data writes do
        // nothing.
        case 1: current_voice = select_table[data & 0x1f]; break;
        case 2: current_register = data; break;
        default: break;
    }
}

// Headers are 12 bytes each, so header `number` (0-511 from write_voice_register) starts at byte
// number * 12 of the sample ROM.
void gew_pcm_device::load_sample(pcm_voice& voice, uint32_t number) {
    uint8_t b[12];
    for (uint32_t i = 0; i < 12; ++i) b[i] = read_byte(number * 12 + i);
    pcm_voice::sample_t& s = voice.sample;
    // The 0x3fffff mask keeps bits 0-21, so bits 6 and 7 of byte 0 stay out of the address; bit 6
    // marks 12-bit data instead.
    s.start = ((uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2]) & 0x3fffff;
    s.is_12bit = (b[0] & 0x40) != 0;
    s.loop = (uint32_t(b[3]) << 8) | b[4];
    // End is stored negated: bytes ff 00 give 0x10000 - 0xff00 = 256 samples.
    s.end = 0x10000 - ((uint32_t(b[5]) << 8) | b[6]);
    s.lfo_vib = b[7];
    unpack_envelope(s, b[8], b[9], b[10]);
    s.am = b[11] & 15;
}

// Key rate scaling: unless krs is 15, each rate is raised by twice (octave + krs) plus F-number
// bit 9. Example: octave 2, krs 1, bit 9 set gives 7, so rate 5 uses entry 7 + 20 = 27.
void gew_pcm_device::compute_steps(pcm_voice& voice) {
    const pcm_voice::sample_t& s = voice.sample;
    int correction = 0;
    if (s.krs != 15) {
        // The octave is a 4-bit signed value, so 8-15 mean -8 to -1.
        const int octave = (voice.octave & 8) ? int(voice.octave) - 16 : int(voice.octave);
        correction = ((voice.fnum >> 9) & 1) | ((octave + s.krs) * 2);
    }
    auto entry = [correction](int r) {
        // Rate 0 always uses entry 0, which never moves the envelope, and rate 15 always uses
        // entry 63, whatever the scaling.
        if (r == 0) return 0;
        if (r == 15) return 63;
        return std::clamp(correction + 4 * r, 0, 63);
    };
    voice.ar_step = attack_steps[entry(s.ar)];
    voice.d1r_step = decay_steps[entry(s.d1r)];
    voice.d2r_step = decay_steps[entry(s.d2r)];
    voice.rr_step = decay_steps[entry(s.rr)];
    // Compared against the top four bits of env_level (bits 22 and up); dl 0 gives threshold 15,
    // so decay1 ends after its first step.
    voice.dl_threshold = 15 - s.dl;
}

// Restarts playback at the sample start with no level glide; steps are recomputed because octave
// and F-number feed key rate scaling. LFO phases are not reset.
void gew_pcm_device::key_on(pcm_voice& voice) {
    voice.offset = 0;
    voice.prev_sample = 0;
    voice.tl_current = voice.tl_target << 12;
    compute_steps(voice);
    voice.env_state = pcm_voice::attack;
    voice.env_level = env_key_on;
}

void gew_pcm_device::set_pitch(pcm_voice& voice) {
    // Octave comes from the high nibble of register 3. The F-number takes its bits 6-9 from the
    // low nibble of register 3 and bits 0-5 from the top six bits of register 2.
    voice.octave = voice.regs[3] >> 4;
    voice.fnum = static_cast<uint16_t>(((voice.regs[3] & 15) << 6) | (voice.regs[2] >> 2));
    const unsigned o = (voice.octave - 1u) & 15u;
    const uint64_t p = pitch_table[voice.fnum];
    // Shifted in 64 bits: octaves 7 and -8 would wrap in 32.
    const uint64_t shifted = o < 8 ? p << o : p >> (16 - o);
    voice.step = static_cast<uint32_t>(static_cast<float>(shifted) / rate);
}

// The depth levels are always refreshed, and level 0 turns an LFO off in generate(). The frequency
// and depth tables change only when the byte written is nonzero.
void gew_pcm_device::set_lfo(pcm_voice& voice, uint8_t d) {
    voice.pitch_lfo_level = voice.regs[6] & 7;
    voice.amp_lfo_level = voice.regs[10] & 7;
    if (d == 0) return;
    const float hz = lfo_hz[(voice.regs[6] >> 3) & 7];
    // Step into a 16-bit phase that wraps at the LFO frequency: 7.066 Hz at about 44643 Hz gives
    // 7.066 * 65536 / 44643, about 10.
    const int32_t step = static_cast<int32_t>(hz * 256.0f / rate * 256.0f);
    voice.pitch_lfo_step = voice.amp_lfo_step = step;
    voice.pitch_lfo_scale_sel = voice.regs[6] & 7;
    voice.amp_lfo_scale_sel = voice.regs[10] & 7;
}

void gew_pcm_device::write_voice_register(int v, int r, uint8_t d) {
    pcm_voice& voice = voices[static_cast<size_t>(v)];
    // The byte is stored before the switch, so set_pitch and set_lfo read the new value.
    voice.regs[static_cast<size_t>(r)] = d;
    pcm_voice::sample_t& s = voice.sample;
    switch (r) {
        case 0: voice.pan = d >> 4; break;
        case 1:
            // Register 2 bit 0 is bit 8 of the sample number, so register 2 must be written before
            // register 1 to reach headers 256-511.
            load_sample(voice, ((voice.regs[2] & 1u) << 8) | voice.regs[1]);
            // The header's envelope bytes are copied into registers 7-9 so that a later write to
            // one of them repacks the other two from the header values.
            voice.regs[7] = static_cast<uint8_t>((s.ar << 4) | s.d1r);
            voice.regs[8] = static_cast<uint8_t>((s.dl << 4) | s.d2r);
            voice.regs[9] = static_cast<uint8_t>((s.krs << 4) | s.rr);
            // The recursive writes set both LFOs from the header as if the program had written
            // registers 6 and 10.
            write_voice_register(v, 6, s.lfo_vib);
            write_voice_register(v, 10, s.am);
            // A voice already playing restarts with the new sample.
            if (voice.playing) key_on(voice);
            break;
        case 2:
        case 3: set_pitch(voice); break;
        case 4:
            // Bit 7 keys on; this restarts even a voice that is already playing.
            if (d & 0x80) {
                voice.playing = true;
                key_on(voice);
            } else if (voice.playing) {
                // A release rate of 15 cuts the voice at once; any other rate moves it to the
                // release stage.
                if (s.rr == 15)
                    voice.playing = false;
                else
                    voice.env_state = pcm_voice::release;
            }
            break;
        case 5:
            voice.tl_target = d >> 1;
            // Bit 0 jumps to the new level at once. Otherwise the level glides by 152/4096 per
            // sample toward a lower target, about one step per 27 samples, or by 76/4096 toward a
            // higher one, about one step per 54 samples.
            if (d & 1)
                voice.tl_current = voice.tl_target << 12;
            else
                voice.tl_step = tl_steps[voice.tl_target < (voice.tl_current >> 12) ? 0 : 1];
            break;
        case 6:
        case 10: set_lfo(voice, d); break;
        case 7:
        case 8:
        case 9:
            // Any write to registers 7-9 repacks all six rates from the three bytes and recomputes
            // the steps.
            unpack_envelope(s, voice.regs[7], voice.regs[8], voice.regs[9]);
            compute_steps(voice);
            break;
        default: break;
    }
}

// Advances one sample and returns a gain with 12 fractional bits from volume_table[env_level >>
// 16]. Attack is exponential; decay1, decay2 and release fall linearly. Decay2 holds at 0 while
// the voice keeps playing, and only release stops a voice.
int32_t gew_pcm_device::step_envelope(pcm_voice& voice) {
    switch (voice.env_state) {
        case pcm_voice::attack:
            voice.env_level +=
                sar(int64_t(env_attack_target - voice.env_level) * voice.ar_step, 24);
            if (voice.env_level <= env_max - 1) return volume_table[voice.env_level >> 16];
            voice.env_level = env_max;
            voice.env_state = voice.d1r_step > 0x3ffffff ? pcm_voice::decay2 : pcm_voice::decay1;
            return volume_table[1023];
        case pcm_voice::decay1:
            voice.env_level = std::max(0, voice.env_level - voice.d1r_step);
            // decay1 ends once the level's top four bits drop to dl_threshold.
            if ((voice.env_level >> 22) <= voice.dl_threshold) voice.env_state = pcm_voice::decay2;
            break;
        case pcm_voice::decay2:
            voice.env_level = std::max(0, voice.env_level - voice.d2r_step);
            break;
        // Release and any other state value land here; reaching 0 ends playback.
        default:
            voice.env_level -= voice.rr_step;
            if (voice.env_level <= 0) {
                voice.env_level = 0;
                voice.playing = false;
            }
            break;
    }
    return volume_table[voice.env_level >> 16];
}

int32_t gew_pcm_device::sample_at(const pcm_voice& voice, uint32_t i) const {
    const uint32_t start = voice.sample.start;
    // 8-bit samples are signed bytes scaled by 256 to the 16-bit range.
    if (!voice.sample.is_12bit) return static_cast<int8_t>(read_byte(start + i)) * 256;
    // Two 12-bit samples in three bytes: high bytes first and third, low nibbles in the middle.
    const uint32_t a = start + 3 * (i >> 1);
    const uint32_t mid = read_byte(a + 1);
    const uint32_t bits = (i & 1) ? (uint32_t(read_byte(a + 2)) << 8) | (mid & 0xf0)
                                  : (uint32_t(read_byte(a)) << 8) | ((mid & 0x0f) << 4);
    return static_cast<int16_t>(bits);
}

void gew_pcm_device::generate(int16_t* left_out, int16_t* right_out, int n) {
    for (int k = 0; k < n; ++k) {
        int32_t left = 0, right = 0;
        for (pcm_voice& v : voices) {
            if (!v.playing) continue;
            // The pan table row comes from the integer part of the current total level.
            const int pan_index = (v.tl_current >> 12) | (v.pan << 7);
            const uint32_t i = v.offset >> 12;
            const int32_t frac = static_cast<int32_t>(v.offset & 0xfff);
            const int32_t s = sample_at(v, i);
            // Linear interpolation from prev_sample to the current sample by the 12-bit fraction;
            // a fraction of 0 yields prev_sample.
            int32_t x = sar(int64_t(4096 - frac) * v.prev_sample + int64_t(frac) * s, 12);

            uint32_t step = v.step;
            if (v.pitch_lfo_level != 0) {
                v.pitch_lfo_phase = static_cast<uint16_t>(v.pitch_lfo_phase + v.pitch_lfo_step);
                const uint64_t scale = static_cast<uint32_t>(
                    pitch_lfo_scale[v.pitch_lfo_scale_sel][pitch_lfo_wave[v.pitch_lfo_phase >> 8]]);
                // The scale has 8 fractional bits, so scale * 16 >> 12 is scale / 256; 256 leaves
                // the step unchanged.
                step = static_cast<uint32_t>((scale * 16 * step) >>
                                             12); // 64 bits: high octaves would wrap
            }
            v.offset += step;
            // prev_sample moves on only when the integer position changes.
            if ((v.offset >> 12) != i) v.prev_sample = s;
            // end and loop are sample indices, so they are shifted into the 12-bit fixed-point
            // position before comparing.
            if (v.offset >= (v.sample.end << 12))
                v.offset -= (v.sample.end - v.sample.loop)
                            << 12; // unsigned: a loop at or past the end stays defined

            // The glide stops once the integer level equals the target.
            if ((v.tl_current >> 12) != v.tl_target) v.tl_current += v.tl_step;

            if (v.amp_lfo_level != 0) {
                v.amp_lfo_phase = static_cast<uint16_t>(v.amp_lfo_phase + v.amp_lfo_step);
                const int32_t scale =
                    amp_lfo_scale[v.amp_lfo_scale_sel][amp_lfo_wave[v.amp_lfo_phase >> 8]];
                x = sar(int64_t(scale) * 16 * x, 12);
            }

            const int32_t g = step_envelope(v);
            // The envelope gain near 4052 and the level-0, pan-0 gain of 1024 leave x at about
            // 4052/1024 * 1024/4096, nearly 0.99 of itself.
            const int32_t y = sar(int64_t(x) * g, 10);
            left += sar(int64_t(y) * left_pan[static_cast<size_t>(pan_index)], 12);
            right += sar(int64_t(y) * right_pan[static_cast<size_t>(pan_index)], 12);
        }
        // The voice sum is clamped only here, after every voice has been added.
        left_out[k] = static_cast<int16_t>(std::clamp(left, -32768, 32767));
        right_out[k] = static_cast<int16_t>(std::clamp(right, -32768, 32767));
    }
}
