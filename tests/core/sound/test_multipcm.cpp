// PCM chip on a synthetic sample ROM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "chip_setup.h"
#include "core/sound/multipcm.h"

namespace {

using header_t = pcm_header;

class pcm_chip : public ::testing::Test {
protected:
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x40000, 0);
    std::vector<uint32_t> reads; // chip addresses read, when recording
    bool record = false;
    multipcm_device chip;

    void SetUp() override {
        chip.read_byte = [this](uint32_t a) -> uint8_t {
            if (record) reads.push_back(a);
            return a < rom.size() ? rom[a] : 0;
        };
        chip.start();
    }

    void put_header(int number, const header_t& h) { put_pcm_header(rom, number, h); }

    void reg(int voice, int r, uint8_t d) {
        chip.write(1, pcm_select_code(voice));
        chip.write(2, static_cast<uint8_t>(r));
        chip.write(0, d);
    }

    void set_pitch(int voice, int octave, int fnum, int sample_high_bit = 0) {
        reg(voice, 2, static_cast<uint8_t>(((fnum & 63) << 2) | sample_high_bit));
        reg(voice, 3, static_cast<uint8_t>(((octave & 15) << 4) | (fnum >> 6)));
    }

    // Voice at full level, centre pan, one sample per output sample, keyed on.
    void play(int voice, int sample, int octave = 1, int fnum = 0, uint8_t tl = 0,
              uint8_t pan = 0) {
        reg(voice, 0, static_cast<uint8_t>(pan << 4));
        set_pitch(voice, octave, fnum, sample >> 8);
        reg(voice, 1, static_cast<uint8_t>(sample));
        reg(voice, 5, static_cast<uint8_t>(tl << 1 | 1));
        reg(voice, 4, 0x80);
    }

    std::vector<int16_t> render(int n, std::vector<int16_t>* right = nullptr) {
        std::vector<int16_t> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
        chip.generate(l.data(), r.data(), n);
        if (right) *right = r;
        return l;
    }

    // Output of one voice at full envelope level, centre pan, TL 0, for an interpolated value x.
    int32_t full_level(int32_t x) const {
        const int32_t y = (x * chip.volume_table[1023]) >> 10;
        return (y * chip.left_pan[0]) >> 12;
    }

    pcm_voice& voice(int v) { return chip.voices[static_cast<size_t>(v)]; }
};

TEST_F(pcm_chip, output_rate_and_pitch_steps) {
    EXPECT_NEAR(chip.rate, 44642.86f, 0.01f);
    struct pitch_case {
        int octave, fnum;
        uint32_t step;
    };
    // Octave 1 with F-number 0 steps one sample (4096) per output sample; each octave doubles.
    // Octaves 8-15 are -8 ... -1. The highest octaves need more than 32 bits before the divide.
    const pitch_case cases[] = {
        {1, 0, 4096},       {2, 0, 8192},       {0, 0, 2048},   {15, 0, 1024},     {9, 0, 16},
        {7, 0, 4096u << 6}, {8, 0, 4096u << 7}, {1, 512, 6144}, {7, 1023, 524032},
    };
    for (const pitch_case& c : cases) {
        set_pitch(0, c.octave, c.fnum);
        EXPECT_NEAR(double(voice(0).step), double(c.step), c.step / 4096.0 + 1.0)
            << "octave " << c.octave << " fnum " << c.fnum;
        EXPECT_EQ(voice(0).octave, c.octave);
        EXPECT_EQ(voice(0).fnum, c.fnum);
    }
    set_pitch(0, 1, 0);
    EXPECT_EQ(voice(0).step, 4096u);
}

TEST_F(pcm_chip, pan_and_level_gains) {
    struct pan_case {
        int level, pan, left, right;
    };
    const int m3 = static_cast<int>(std::pow(10.0, -3.0 / 20.0) * 1024.0);   // -3 dB
    const int m18 = static_cast<int>(std::pow(10.0, -18.0 / 20.0) * 1024.0); // -18 dB
    const pan_case cases[] = {
        {0, 0, 1024, 1024}, {0, 1, m3, 1024},   {0, 6, m18, 1024}, {0, 7, 0, 1024}, {0, 8, 0, 0},
        {0, 9, 1024, 0},    {0, 10, 1024, m18}, {0, 15, 1024, m3}, {127, 0, 4, 4},
    };
    for (const pan_case& c : cases) {
        const int i = c.level | c.pan << 7;
        EXPECT_NEAR(chip.left_pan[i], c.left, 1) << "pan " << c.pan << " level " << c.level;
        EXPECT_NEAR(chip.right_pan[i], c.right, 1) << "pan " << c.pan << " level " << c.level;
    }
    EXPECT_EQ(chip.left_pan[127], 4);
    // 0.375 dB per level step: 16 steps are 6 dB, half the gain.
    EXPECT_NEAR(chip.left_pan[16], 512, 2);
    // Envelope gain: 96 dB over the 10-bit level.
    EXPECT_EQ(chip.volume_table[0], 0);
    EXPECT_NEAR(chip.volume_table[1023], 4052, 1);
    EXPECT_NEAR(chip.volume_table[1023 - 64], 2028, 4); // 6 dB lower
    for (int j = 1; j < 1024; ++j) ASSERT_GE(chip.volume_table[j], chip.volume_table[j - 1]);
}

TEST_F(pcm_chip, pan_and_total_level_reach_the_output) {
    header_t h;
    put_header(12, h);
    std::fill(rom.begin() + h.start, rom.begin() + h.start + 0x100, 0x40);
    struct case_t {
        uint8_t reg0; // pan in the high four bits; the low four have no effect
        uint8_t tl;
        int pan_index;
    };
    const case_t cases[] = {
        {0x7f, 0, 7 << 7}, {0x90, 0, 9 << 7}, {0x30, 40, 3 << 7 | 40}, {0x0c, 127, 127}};
    for (const case_t& c : cases) {
        pcm_chip::SetUp();
        play(0, 12, 1, 0, c.tl);
        reg(0, 0, c.reg0);
        std::vector<int16_t> right;
        const std::vector<int16_t> left = render(4, &right);
        const int32_t y = (0x4000 * chip.volume_table[1023]) >> 10;
        EXPECT_EQ(left[3], (y * chip.left_pan[c.pan_index]) >> 12) << int(c.reg0);
        EXPECT_EQ(right[3], (y * chip.right_pan[c.pan_index]) >> 12) << int(c.reg0);
    }
}

TEST_F(pcm_chip, lfo_tables) {
    const std::pair<int, int> pitch_wave[] = {{0, 128},   {63, 254}, {64, 255}, {127, 129},
                                              {128, 128}, {191, 2},  {192, 1},  {255, 127}};
    for (auto [i, v] : pitch_wave) EXPECT_EQ(chip.pitch_lfo_wave[i], v) << i;
    const std::pair<int, int> amp_wave[] = {{0, 255}, {127, 1}, {128, 0}, {255, 254}};
    for (auto [i, v] : amp_wave) EXPECT_EQ(chip.amp_lfo_wave[i], v) << i;
    for (int j = 0; j < 256; ++j) {
        EXPECT_EQ(chip.pitch_lfo_scale[0][j], 256);
        EXPECT_EQ(chip.amp_lfo_scale[0][j], 256);
    }
    // Depth 7: +-79.3 cents and 24 dB.
    EXPECT_EQ(chip.pitch_lfo_scale[7][255], 267);
    EXPECT_EQ(chip.pitch_lfo_scale[7][1], 244);
    EXPECT_EQ(chip.pitch_lfo_scale[7][128], 256);
    EXPECT_EQ(chip.amp_lfo_scale[7][0], 256);
    EXPECT_EQ(chip.amp_lfo_scale[7][255], 16);
    EXPECT_EQ(chip.amp_lfo_scale[5][128], 181); // 3 dB at the middle of a 6 dB depth
}

TEST_F(pcm_chip, voice_select_mapping_and_ignored_writes) {
    for (int code = 0; code < 64; ++code) {
        pcm_chip::SetUp();
        chip.write(1, static_cast<uint8_t>(code));
        chip.write(2, 5);
        chip.write(0, 0x21);
        const int c = code & 0x1f;
        const int expected = (c & 7) == 7 ? -1 : (c >> 3) * 7 + (c & 7);
        EXPECT_EQ(chip.current_voice, expected) << code;
        for (int v = 0; v < 28; ++v)
            EXPECT_EQ(voice(v).regs[5], v == expected ? 0x21 : 0)
                << "code " << code << " voice " << v;
    }
    // Register numbers above 10, offset 3 and reads change or return nothing.
    chip.write(1, 0);
    const std::vector<pcm_voice> before = chip.voices;
    for (int r : {11, 12, 0x80, 0xff}) {
        chip.write(2, static_cast<uint8_t>(r));
        chip.write(0, 0xff);
    }
    chip.write(3, 0xff);
    for (uint32_t offset = 0; offset < 4; ++offset) EXPECT_EQ(chip.read(offset), 0);
    for (int v = 0; v < 28; ++v) EXPECT_EQ(chip.voices[v].regs, before[v].regs);
    EXPECT_EQ(chip.current_voice, 0);
}

TEST_F(pcm_chip, header_load_and_register_write_back) {
    header_t h;
    h.start = 0x12345;
    h.is_12bit = true;
    h.loop = 0x0102;
    h.end = 0x0300;
    h.lfo_vib = 0x2b; // frequency 5, pitch depth 3
    h.ar = 9, h.d1r = 3, h.dl = 4, h.d2r = 5, h.krs = 6, h.rr = 7, h.am = 2;
    put_header(0x123, h);
    set_pitch(3, 1, 0, 1);
    reg(3, 1, 0x23);
    const pcm_voice& v = voice(3);
    EXPECT_EQ(v.sample.start, 0x12345u);
    EXPECT_TRUE(v.sample.is_12bit);
    EXPECT_EQ(v.sample.loop, 0x102u);
    EXPECT_EQ(v.sample.end, 0x300u);
    EXPECT_EQ(v.regs[7], 0x93);
    EXPECT_EQ(v.regs[8], 0x45);
    EXPECT_EQ(v.regs[9], 0x67);
    EXPECT_EQ(v.regs[6], 0x2b);
    EXPECT_EQ(v.regs[10], 2);
    EXPECT_EQ(v.pitch_lfo_level, 3);
    EXPECT_EQ(v.amp_lfo_level, 2);
    EXPECT_EQ(v.pitch_lfo_step, static_cast<int32_t>(5.888f * 256.0f / chip.rate * 256.0f));
    EXPECT_EQ(v.amp_lfo_step, v.pitch_lfo_step);
    EXPECT_FALSE(v.playing); // loading a header never starts a silent voice

    // A header loaded while playing restarts the voice with the new sample.
    header_t h2;
    h2.start = 0x2000;
    put_header(7, h2);
    reg(3, 4, 0x80);
    render(10);
    EXPECT_NE(v.offset, 0u);
    set_pitch(3, 1, 0, 0);
    reg(3, 1, 7);
    EXPECT_TRUE(v.playing);
    EXPECT_EQ(v.offset, 0u);
    EXPECT_EQ(v.sample.start, 0x2000u);
    EXPECT_EQ(v.env_level, 0x15f0000);
}

TEST_F(pcm_chip, plays_8bit_samples_with_interpolation) {
    header_t h;
    put_header(1, h);
    for (int i = 0; i < 0x100; ++i) rom[h.start + i] = static_cast<uint8_t>(i * 3 - 100);
    play(0, 1);
    const std::vector<int16_t> out = render(50);
    // At one sample per output sample the interpolation yields the previous sample.
    EXPECT_EQ(out[0], 0);
    for (int k = 1; k < 50; ++k)
        ASSERT_EQ(out[k], full_level(static_cast<int8_t>(rom[h.start + k - 1]) * 256)) << k;

    // Half speed: every other output lies halfway between two samples.
    pcm_chip::SetUp();
    play(0, 1, 0, 0);
    const std::vector<int16_t> half = render(20);
    auto s = [&](int i) { return static_cast<int8_t>(rom[h.start + i]) * 256; };
    for (int k = 2; k < 20; ++k) {
        const int m = k / 2;
        const int32_t x = k % 2 ? (s(m - 1) + s(m)) >> 1 : s(m - 1);
        ASSERT_EQ(half[k], full_level(x)) << k;
    }
}

TEST_F(pcm_chip, plays_12bit_samples) {
    header_t h;
    h.is_12bit = true;
    put_header(2, h);
    // Samples 0-3 (12 bits each): 0x123, 0x456, 0x789, 0xabc packed as
    // [s0 high][s0 low | s1 low << 4][s1 high] [s2 high][s2 low | s3 low << 4][s3 high].
    const uint8_t packed[] = {0x12, 0x63, 0x45, 0x78, 0xc9, 0xab};
    std::copy(std::begin(packed), std::end(packed), rom.begin() + h.start);
    record = true;
    play(0, 2);
    reads.clear();
    const std::vector<int16_t> out = render(5);
    const int32_t expected[] = {0x1230, 0x4560, 0x7890, static_cast<int16_t>(0xabc0)};
    for (int k = 1; k < 5; ++k) EXPECT_EQ(out[k], full_level(expected[k - 1])) << k;
    // Sample 3 reads its high byte from start + 5 and its low bits from the top of start + 4.
    EXPECT_NE(std::find(reads.begin(), reads.end(), h.start + 5), reads.end());
}

TEST_F(pcm_chip, loops_and_broken_loop_points) {
    header_t h;
    h.loop = 0x10;
    h.end = 0x20;
    put_header(3, h);
    for (int i = 0; i < 0x20; ++i) rom[h.start + i] = static_cast<uint8_t>(i + 1);
    rom[h.start + 0x20] = 0x7f; // never played
    play(0, 3);
    const std::vector<int16_t> out = render(0x20 + 0x30);
    for (int k = 1; k < 0x50; ++k) {
        const int i = k - 1 < 0x20 ? k - 1 : 0x10 + (k - 1 - 0x20) % 0x10;
        ASSERT_EQ(out[k], full_level((i + 1) * 256)) << k;
    }

    // Loop points at or past the end (a broken header) stay defined: the voice plays on
    // through the reader, which answers 0 beyond the region.
    for (uint16_t loop : {uint16_t(0x20), uint16_t(0x40), uint16_t(0xffff)}) {
        pcm_chip::SetUp();
        h.loop = loop;
        h.is_12bit = loop == 0x40;
        put_header(3, h);
        play(0, 3, 7, 1023); // the highest pitch: about 128 samples per output sample
        render(20000);
        EXPECT_TRUE(voice(0).playing) << loop;
    }
}

TEST_F(pcm_chip, envelope_attack_decay_release_times) {
    header_t h;
    h.end = 0x10000;
    put_header(4, h);
    auto samples_in_state = [&](int state) {
        int n = 0;
        while (voice(0).playing && voice(0).env_state == state && n < 2000000) {
            render(1);
            ++n;
        }
        return n;
    };
    // Attack with rate 5 (effective rate 20, 388.93 ms at 44.1 kHz; key scaling off).
    h.ar = 5, h.d1r = 0, h.dl = 15;
    put_header(4, h);
    play(0, 4);
    EXPECT_EQ(voice(0).env_level, 0x15f0000);
    EXPECT_EQ(voice(0).ar_step, chip.attack_steps[20]);
    EXPECT_NEAR(samples_in_state(pcm_voice::attack), 388.93 * 44.1, 388.93 * 44.1 * 0.03);
    EXPECT_EQ(voice(0).env_state, pcm_voice::decay1);
    EXPECT_EQ(voice(0).env_level, 0x3ff0000);

    // Attack rate 15 is instant.
    h.ar = 15;
    put_header(4, h);
    play(0, 4);
    render(1);
    EXPECT_EQ(voice(0).env_level, 0x3ff0000);
    EXPECT_EQ(voice(0).env_state, pcm_voice::decay1);

    // Decay 1 down to the decay level (DL 8: half way), then decay 2 to silence.
    h.d1r = 10, h.dl = 8, h.d2r = 12;
    put_header(4, h);
    play(0, 4);
    render(1);
    const int d1 = samples_in_state(pcm_voice::decay1);
    EXPECT_EQ(voice(0).env_state, pcm_voice::decay2);
    EXPECT_LE(voice(0).env_level >> 22, 7);
    EXPECT_GE(voice(0).env_level >> 22, 6);
    const double d1_full = 0x3ff0000 / double(chip.decay_steps[40]); // effective rate 40
    EXPECT_NEAR(d1, d1_full / 2, d1_full * 0.01);
    EXPECT_NEAR(d1_full, 12.15 * 14.32833 * 44.1, 12.15 * 14.32833 * 44.1 * 0.01);
    // Decay 2 floors at 0 and keeps playing.
    render(static_cast<int>(0x2000000 / double(chip.decay_steps[48])) + 10);
    EXPECT_EQ(voice(0).env_level, 0);
    EXPECT_TRUE(voice(0).playing);

    // Release: rate 15 stops at once; rate 10 fades then stops.
    h.d1r = 0, h.dl = 15, h.rr = 15;
    put_header(4, h);
    play(0, 4);
    render(3);
    reg(0, 4, 0);
    EXPECT_FALSE(voice(0).playing);
    h.rr = 10;
    put_header(4, h);
    play(0, 4);
    render(3);
    reg(0, 4, 0);
    EXPECT_TRUE(voice(0).playing);
    EXPECT_EQ(voice(0).env_state, pcm_voice::release);
    const int r = samples_in_state(pcm_voice::release);
    EXPECT_FALSE(voice(0).playing);
    EXPECT_NEAR(r, 0x3ff0000 / double(chip.decay_steps[40]), 2);
}

TEST_F(pcm_chip, key_rate_scaling) {
    struct krs_case {
        int octave, fnum, krs, rate, entry;
    };
    const krs_case cases[] = {
        {1, 0, 15, 5, 20},        // scaling off
        {2, 512, 0, 5, 25},       // 4 octaves-worth: (2 + 0) * 2 | 1
        {2, 0, 3, 5, 30},         // (2 + 3) * 2
        {14, 0, 1, 1, 2},         // octave -2: (-2 + 1) * 2 = -2
        {8, 0, 0, 2, 0},          // octave -8: -16 + 8 clamps to 0
        {7, 512, 15 - 1, 10, 63}, // clamps at 63
        {1, 0, 0, 0, 0},          // rate 0 never advances
        {14, 0, 0, 15, 63},       // rate 15 is always the fastest
    };
    header_t h;
    put_header(5, h);
    for (const krs_case& c : cases) {
        set_pitch(0, c.octave, c.fnum);
        reg(0, 1, 5);
        reg(0, 7, static_cast<uint8_t>(c.rate << 4 | c.rate));
        reg(0, 9, static_cast<uint8_t>(c.krs << 4 | 1));
        EXPECT_EQ(voice(0).ar_step, chip.attack_steps[c.entry]) << c.octave << " " << c.krs;
        EXPECT_EQ(voice(0).d1r_step, chip.decay_steps[c.entry]) << c.octave << " " << c.krs;
    }
    EXPECT_EQ(chip.attack_steps[63], 0x4000000);
    EXPECT_EQ(chip.attack_steps[3], 0);
    EXPECT_EQ(chip.decay_steps[3], 0);
}

TEST_F(pcm_chip, total_level_glide) {
    header_t h;
    h.end = 0x10000;
    put_header(6, h);
    play(0, 6, 1, 0, 127);
    EXPECT_EQ(voice(0).tl_current, 127 << 12);
    // Towards a lower attenuation (louder) at 152 per sample.
    reg(0, 5, 0);
    int n = 0;
    while ((voice(0).tl_current >> 12) != 0 && n < 100000) {
        render(1);
        ++n;
    }
    EXPECT_EQ(n, 3396); // 127 * 4096 - 3396 * 152 = 4000, the first value below 4096
    // Back up at 76 per sample, then the level stays.
    reg(0, 5, 100 << 1);
    n = 0;
    while ((voice(0).tl_current >> 12) != 100 && n < 100000) {
        render(1);
        ++n;
    }
    EXPECT_EQ(n, 5337); // 4000 + 5337 * 76 >= 100 * 4096
    const int32_t settled = voice(0).tl_current;
    render(100);
    EXPECT_EQ(voice(0).tl_current, settled);
    // A jump write sets the level at once.
    reg(0, 5, 20 << 1 | 1);
    EXPECT_EQ(voice(0).tl_current, 20 << 12);
}

TEST_F(pcm_chip, lfos_modulate_pitch_and_amplitude) {
    header_t h;
    h.end = 0x10000;
    put_header(8, h);
    for (int i = 0; i < 0x10000; ++i) rom[h.start + i] = 0x40;
    play(0, 8);
    // Pitch LFO: frequency 7, depth 7 (+-79 cents): the step swings around 4096 and back.
    reg(0, 6, 7 << 3 | 7);
    EXPECT_EQ(voice(0).pitch_lfo_step, 10);
    uint32_t lo = ~0u, hi = 0, prev = voice(0).offset;
    uint64_t total = 0;
    const int period = 65536 / 10 + 1;
    for (int k = 0; k < period; ++k) {
        render(1);
        const uint32_t d = voice(0).offset - prev;
        prev = voice(0).offset;
        lo = std::min(lo, d), hi = std::max(hi, d);
        total += d;
    }
    EXPECT_NEAR(hi, 4096 * 267 / 256, 16);
    EXPECT_NEAR(lo, 4096 * 244 / 256, 16);
    EXPECT_NEAR(double(total) / period, 4096.0, 8.0);
    // A zero write switches it off and keeps the step; the voice plays at its own pitch again.
    reg(0, 6, 0);
    EXPECT_EQ(voice(0).pitch_lfo_level, 0);
    EXPECT_EQ(voice(0).pitch_lfo_step, 10);
    prev = voice(0).offset;
    render(1);
    EXPECT_EQ(voice(0).offset - prev, 4096u);

    // Amplitude LFO depth 7 (24 dB): the output swings between 1/16 and full.
    reg(0, 6, 7 << 3);
    reg(0, 10, 7);
    int16_t amp_lo = 32767, amp_hi = 0;
    for (int k = 0; k < period; ++k) {
        const int16_t s = render(1)[0];
        amp_lo = std::min(amp_lo, s), amp_hi = std::max(amp_hi, s);
    }
    const int32_t full = full_level(0x4000);
    EXPECT_NEAR(amp_hi, full, full / 50);
    EXPECT_NEAR(amp_lo, full / 16, full / 50);
}

TEST_F(pcm_chip, key_on_restarts_and_reset_keys_off) {
    header_t h;
    h.end = 0x1000;
    h.ar = 4;
    put_header(9, h);
    play(0, 9);
    play(27, 9);
    render(100);
    EXPECT_GT(voice(0).env_level, 0x15f0000);
    reg(0, 4, 0x80);
    EXPECT_EQ(voice(0).offset, 0u);
    EXPECT_EQ(voice(0).env_level, 0x15f0000);
    EXPECT_EQ(voice(0).env_state, pcm_voice::attack);
    const auto regs = voice(0).regs;
    chip.reset();
    EXPECT_FALSE(voice(0).playing);
    EXPECT_FALSE(voice(27).playing);
    EXPECT_EQ(voice(0).regs, regs);
    for (int16_t s : render(10)) EXPECT_EQ(s, 0);
}

TEST_F(pcm_chip, all_voices_at_full_level_clip) {
    header_t h;
    put_header(10, h);
    put_header(11, h);
    h.start = 0x2000;
    put_header(11, h);
    std::fill(rom.begin() + 0x1000, rom.begin() + 0x1100, 0x7f);
    std::fill(rom.begin() + 0x2000, rom.begin() + 0x2100, 0x80);
    for (int v = 0; v < 28; ++v) play(v, 10);
    std::vector<int16_t> right;
    std::vector<int16_t> left = render(10, &right);
    EXPECT_EQ(left[5], 32767);
    EXPECT_EQ(right[5], 32767);
    for (int v = 0; v < 28; ++v) play(v, 11);
    left = render(10, &right);
    EXPECT_EQ(left[5], -32768);
    EXPECT_EQ(right[5], -32768);
}

TEST_F(pcm_chip, data_write_without_a_voice_does_nothing) {
    const std::vector<pcm_voice> before = chip.voices;
    for (uint8_t code : {7, 15, 23, 31}) {
        chip.write(1, code);
        EXPECT_EQ(chip.current_voice, -1);
        for (int r = 0; r <= 10; ++r) {
            chip.write(2, static_cast<uint8_t>(r));
            chip.write(0, 0xff);
        }
    }
    for (size_t v = 0; v < before.size(); ++v) {
        EXPECT_EQ(chip.voices[v].regs, before[v].regs);
        EXPECT_FALSE(chip.voices[v].playing);
    }
}

} // namespace
