// Repeat count, skip, pseudo-random numbers and the fixed -1 answer of the
// native geometry simulation (the other fixed answers are cmd_fixed).
#include "core/geometry/tgp_sim.h"

#include <algorithm>
#include <bit>

void tgp_sim::cmd_set_count() {
    for (int i = 0; i < 3; ++i) tgp_in.pop();
    tgp_count = tgp_in.pop();
}

// The dispatcher discards the words written after the current call.
void tgp_sim::cmd_skip() {
    tgp_in.pop();
    tgp_skip_done = 0;
    tgp_skip_total = tgp_count;
}

// At most out_limit numbers per command: the count is a raw word of the game.
void tgp_sim::cmd_random() {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(tgp_count, out_limit));
    for (uint32_t i = 0; i < n; ++i) {
        tgp_seed = tgp_seed * 1103515245u + 12345u;
        const uint32_t r = ((tgp_seed >> 16) & 0x7fff) % 1000;
        push_float(static_cast<float>(r / 100.0));
    }
}

void tgp_sim::cmd_minus_one() {
    for (int i = 0; i < 3; ++i) tgp_in.pop();
    push_word(0xbf800000u);
}
