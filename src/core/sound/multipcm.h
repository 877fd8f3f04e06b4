// 28-voice PCM sample-playback chip of the sound board: 8- and 12-bit samples from its own
// sample ROM, per-voice pitch, four-stage envelope, total level with glide, 16-position
// panning, pitch and amplitude LFOs; signed 16-bit stereo at clock / 224.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

struct pcm_voice {
    // Sample header as read from the sample ROM.
    struct sample_t {
        uint32_t start = 0; // 22-bit byte address
        uint32_t loop = 0;  // sample index
        uint32_t end = 0;   // sample index
        bool is_12bit = false;
        uint8_t ar = 0, d1r = 0, dl = 0, d2r = 0, rr = 0, krs = 0;
        uint8_t lfo_vib = 0;
        uint8_t am = 0;
    };

    enum env_state_t : int { attack = 0, decay1 = 1, decay2 = 2, release = 3 };

    std::array<uint8_t, 11> regs{};
    bool playing = false;
    sample_t sample;
    uint32_t offset = 0; // play position in samples, 12 fractional bits
    uint8_t octave = 0;  // 4-bit signed octave
    uint16_t fnum = 0;   // 10-bit F-number
    uint32_t step = 0;   // position increment per output sample, 12 fractional bits
    uint8_t pan = 0;
    int32_t tl_current = 0; // current total level, 12 fractional bits
    int32_t tl_target = 0;  // 0-127
    int32_t tl_step = 0;
    int32_t prev_sample = 0;
    int32_t env_level = 0; // 0 ... 0x3ff0000
    int env_state = attack;
    int32_t ar_step = 0, d1r_step = 0, d2r_step = 0, rr_step = 0;
    int32_t dl_threshold = 0;
    uint16_t pitch_lfo_phase = 0, amp_lfo_phase = 0;
    int32_t pitch_lfo_step = 0, amp_lfo_step = 0;
    int pitch_lfo_level = 0, amp_lfo_level = 0;         // 0 switches the LFO off
    int pitch_lfo_scale_sel = 0, amp_lfo_scale_sel = 0; // depth table in use
};

class gew_pcm_device {
public:
    using lfo_table_t = std::array<int32_t, 256>;

    gew_pcm_device() = default;
    virtual ~gew_pcm_device() = default;
    gew_pcm_device(const gew_pcm_device&) = delete;
    gew_pcm_device& operator=(const gew_pcm_device&) = delete;

    // Builds every table and allocates the voices; clock, voice_count, clock_divider and
    // read_byte must be set first.
    void start();
    // Keys every voice off; nothing else changes.
    void reset();
    uint8_t read(uint32_t offset) const;
    void write(uint32_t offset, uint8_t data);
    // Renders n stereo samples.
    void generate(int16_t* left, int16_t* right, int n);

    void write_voice_register(int v, int r, uint8_t d);
    void load_sample(pcm_voice& voice, uint32_t number);
    void build_envelope_steps();
    int32_t step_envelope(pcm_voice& voice);

    std::function<uint8_t(uint32_t)> read_byte;
    int clock = 10000000;
    int voice_count = 28;
    int clock_divider = 224;
    float rate = 0.0f;
    std::vector<pcm_voice> voices;
    int current_voice = 0;
    int current_register = 0;

    std::array<int32_t, 64> attack_steps{}, decay_steps{};
    std::array<int32_t, 2048> left_pan{}, right_pan{};
    std::array<uint32_t, 1024> pitch_table{};
    std::array<int32_t, 1024> volume_table{};
    std::array<int32_t, 2> tl_steps{-152, 76};
    lfo_table_t pitch_lfo_wave{}, amp_lfo_wave{};
    std::array<lfo_table_t, 8> pitch_lfo_scale{}, amp_lfo_scale{};

    // Voice chosen by each value of the voice-select register (data & 0x1f), -1 for none.
    static const std::array<int8_t, 32> select_table;

private:
    void key_on(pcm_voice& voice);
    void compute_steps(pcm_voice& voice);
    void set_pitch(pcm_voice& voice);
    void set_lfo(pcm_voice& voice, uint8_t d);
    int32_t sample_at(const pcm_voice& voice, uint32_t index) const;
};

class multipcm_device : public gew_pcm_device {
public:
    multipcm_device() = default;
    ~multipcm_device() override = default;
};
