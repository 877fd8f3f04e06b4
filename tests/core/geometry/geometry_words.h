// The words and ports of the geometry window for the tests: command words, float and angle
// arguments, and the window's three port addresses.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace geometry_test {

constexpr uint32_t addr_port = 0xd00000;
constexpr uint32_t ram_port = 0xd20000;
constexpr uint32_t fifo_port = 0xd80000;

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

} // namespace geometry_test
