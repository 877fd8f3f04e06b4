// Cost of the sound board per emulated second (24,390 lines of 41 us).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/sound/tavaudio.h"

namespace {

// 24,390 lines of 41 us make 999,990 us, just under one emulated second.
constexpr int lines_per_second = 24390;

// SP 0xf10000, PC 0x400. Idle: STOP #0x2700 forever. Busy: ADDQ.L #1,D0; BRA.S back.
std::vector<uint8_t> program(bool busy_cpu) {
    std::vector<uint8_t> p(0x40000, 0);
    const uint8_t vectors[] = {0x00, 0xf1, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
    // The BRA.S sits at 0x404 and its displacement -6 counts from 0x406, landing back on the STOP
    // at 0x400.
    const uint8_t idle[] = {0x4e, 0x72, 0x27, 0x00, 0x60, 0xfa};
    // Here the BRA.S at 0x402 with displacement -4 lands on the ADDQ at 0x400.
    const uint8_t busy[] = {0x52, 0x80, 0x60, 0xfc};
    std::copy(std::begin(vectors), std::end(vectors), p.begin());
    if (busy_cpu)
        std::copy(std::begin(busy), std::end(busy), p.begin() + 0x400);
    else
        std::copy(std::begin(idle), std::end(idle), p.begin() + 0x400);
    return p;
}

// A looping 12-bit sine of 64 samples behind sample header 0.
std::vector<uint8_t> sample_rom() {
    std::vector<uint8_t> rom(0x10000, 0);
    const uint8_t header[12] = {0x40, 0x10, 0x00, 0x00, 0x00, 0xff,
                                0xc0, 0x00, 0xf0, 0x00, 0xff, 0x00};
    std::copy(std::begin(header), std::end(header), rom.begin());
    // Each pass packs two 12-bit samples into three bytes from 0x1000: the first's top eight bits,
    // then both low nibbles (the first's in the low half), then the second's top eight bits; 64
    // samples fill 96 bytes.
    for (int i = 0; i < 64; i += 2) {
        const auto s = [](int k) {
            // Negative values wrap to 12-bit two's complement: -1500 becomes 0xfa24 as uint16_t
            // and 0xa24 after the mask.
            return static_cast<uint16_t>(std::lround(1500 * std::sin(k * 2 * M_PI / 64))) & 0xfff;
        };
        uint8_t* b = &rom[0x1000 + 3 * (i / 2)];
        b[0] = static_cast<uint8_t>(s(i) >> 4);
        b[1] = static_cast<uint8_t>((s(i) & 15) | (s(i + 1) & 15) << 4);
        b[2] = static_cast<uint8_t>(s(i + 1) >> 4);
    }
    return rom;
}

void pcm_reg(uint32_t base, int voice, int r, uint8_t d) {
    // Voices go in groups of seven, each group taking eight slots: voice 9 becomes 1 * 8 + 2 = 10
    // and voice 27 becomes 30.
    tavaudio_write8(base + 3, static_cast<uint8_t>(voice / 7 * 8 + voice % 7));
    tavaudio_write8(base + 5, static_cast<uint8_t>(r));
    tavaudio_write8(base + 1, d);
}

void fm_reg(int port, uint8_t r, uint8_t d) {
    // The register number goes to the port's first address and the data two bytes above it; port 1
    // sits four bytes above port 0.
    tavaudio_write8(0xd00001 + 4 * port, r);
    tavaudio_write8(0xd00003 + 4 * port, d);
}

// All 56 PCM voices at different pitches with both LFOs, and all six FM channels keyed on.
void make_busy() {
    for (uint32_t base : {0xc40000u, 0xc60000u}) {
        for (int v = 0; v < 28; ++v) {
            // Values derived from v differ per voice: voice 5 writes 0x50 to register 0 and 0x28
            // to register 2.
            pcm_reg(base, v, 0, static_cast<uint8_t>((v & 15) << 4));
            pcm_reg(base, v, 2, static_cast<uint8_t>(v << 3));
            pcm_reg(base, v, 3, static_cast<uint8_t>(0x10 | (v & 3)));
            pcm_reg(base, v, 1, 0);
            pcm_reg(base, v, 6, 0x3b);
            pcm_reg(base, v, 10, 0x03);
            pcm_reg(base, v, 5, 0x21);
            pcm_reg(base, v, 4, 0x80);
        }
    }
    for (int port = 0; port < 2; ++port) {
        for (uint8_t ch = 0; ch < 3; ++ch) {
            // op takes 0, 4, 8 and 12, one register per operator, offset by the channel.
            for (uint8_t op = 0; op < 16; op += 4) {
                fm_reg(port, uint8_t(0x30 + op + ch), 0x01);
                fm_reg(port, uint8_t(0x40 + op + ch), 0x10);
                fm_reg(port, uint8_t(0x50 + op + ch), 0x1f);
                fm_reg(port, uint8_t(0x80 + op + ch), 0x0f);
            }
            fm_reg(port, uint8_t(0xb0 + ch), 0x32);
            fm_reg(port, uint8_t(0xb4 + ch), 0xc0);
            fm_reg(port, uint8_t(0xa4 + ch), uint8_t(0x20 + ch));
            fm_reg(port, uint8_t(0xa0 + ch), 0x69);
            // Always written through port 0; port 1 channel 2 gives 0xf0 | 4 | 2 = 0xf6.
            fm_reg(0, 0x28, uint8_t(0xf0 | port << 2 | ch));
        }
    }
}

void run_second(benchmark::State& state, bool busy_cpu, bool busy_chips) {
    std::vector<uint8_t> sndcpu = program(busy_cpu), pcm1 = sample_rom(), pcm2 = sample_rom();
    auto board = std::make_unique<tavaudio>(sndcpu, pcm1, pcm2);
    board->reset();
    if (busy_chips) make_busy();
    std::vector<int16_t> out;
    // Samples come in interleaved pairs, as the frames counter halves the size; reserving keeps
    // growth out of the timed loop while a second stays within 48,001 frames.
    out.reserve(2 * 48001);
    for (auto _ : state) {
        out.clear();
        for (int i = 0; i < lines_per_second; ++i) board->run(out, 41.0);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the frames of the last timed second only.
    state.counters["frames"] = static_cast<double>(out.size() / 2);
}

void BM_sound_second_idle(benchmark::State& state) { run_second(state, false, false); }
void BM_sound_second_busy_chips(benchmark::State& state) { run_second(state, false, true); }
void BM_sound_second_busy_cpu_and_chips(benchmark::State& state) { run_second(state, true, true); }

BENCHMARK(BM_sound_second_idle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sound_second_busy_chips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sound_second_busy_cpu_and_chips)->Unit(benchmark::kMillisecond);

} // namespace
