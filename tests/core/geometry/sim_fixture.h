// A native geometry simulation on its own, fed word by word as the window
// feeds it, with helpers for float words and for draining the results.
#pragma once

#include "core/geometry/tgp_sim.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace geometry_test {

inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
inline float as_float(uint32_t w) { return std::bit_cast<float>(w); }
inline uint32_t command(int opcode) { return static_cast<uint32_t>(opcode) << 23; }
inline uint32_t angle_word(int angle) { return static_cast<uint32_t>(angle) & 0xffff; }

// Words of float arguments.
inline std::vector<uint32_t> floats(std::initializer_list<float> values) {
    std::vector<uint32_t> out;
    for (float v : values) out.push_back(bits(v));
    return out;
}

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
