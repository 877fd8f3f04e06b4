// A native geometry simulation on its own, fed word by word as the window
// feeds it, with helpers for float words and for draining the results.
#pragma once

#include "core/geometry/tgp_sim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "geometry_words.h"

namespace geometry_test {

class Sim : public ::testing::Test {
protected:
    Sim() { sim.tgp_sim_reset_commands(); } // as after the board's reset

    void send(uint32_t word) { sim.tgp_in.push(word); }
    void send(const std::vector<uint32_t>& words) {
        for (uint32_t w : words) send(w);
    }
    // A command word followed by its arguments.
    void run(int opcode, const std::vector<uint32_t>& args = {}) {
        send(command(opcode));
        send(args);
    }
    // Every result queued so far, oldest first; the queue is emptied.
    std::vector<uint32_t> results() {
        std::vector<uint32_t> out(sim.tgp_out.words.begin(), sim.tgp_out.words.end());
        sim.tgp_out.words.clear();
        return out;
    }
    void load(const tgp_sim::matrix_t& m) {
        send(command(0x07));
        for (float e : m) send(bits(e));
    }

    tgp_sim sim;
};

// The matrix's elements as result words.
inline std::vector<uint32_t> words_of(const tgp_sim::matrix_t& m) {
    std::vector<uint32_t> out;
    for (float e : m) out.push_back(bits(e));
    return out;
}

} // namespace geometry_test
