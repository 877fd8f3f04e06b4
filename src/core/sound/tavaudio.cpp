#include "tavaudio.h"

// Placeholder until the FM chip is wired in.
class tavaudio::ym_glue {};

tavaudio* tavaudio_current = nullptr;

tavaudio::tavaudio(std::vector<uint8_t>& sndcpu_, std::vector<uint8_t>& pcm1_, std::vector<uint8_t>& pcm2_)
    : sndcpu(sndcpu_), pcm1(pcm1_), pcm2(pcm2_), ram(0x10000, 0) {
    tavaudio_current = this;
}

tavaudio::~tavaudio() {
    if (tavaudio_current == this)
        tavaudio_current = nullptr;
}

void tavaudio::reset() {
    tavaudio_current = this;
    std::fill(ram.begin(), ram.end(), 0);
    commands.clear();
    replies.clear();
    latch = -1;
    pcm_bank1 = pcm_bank2 = 0;
}

void tavaudio::run(std::vector<int16_t>& out, double microseconds) {
    tavaudio_current = this;
    double o = microseconds * out_rate / 1000000.0 + out_frame_carry;
    int n = static_cast<int>(o);
    out_frame_carry = o - n;
    out.insert(out.end(), static_cast<size_t>(n) * 2, 0);
}
