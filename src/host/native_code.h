// The host's link to the recompiler: building the game's native code and running it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class v60_device;

// What a successful build of native code reports.
struct native_build_stats {
    size_t functions = 0;
    size_t instructions = 0;
    size_t code_bytes = 0;
    double milliseconds = 0.0;
};

namespace native_code {
// Attaches the recompiler's runtime to the device (again after every board reset).
void start(v60_device& device);
// Runs the recompiled program for the cycles (the board's execute hook).
void run_cycles(int cycles);
// Reads the code map and compiles every function it names from the code image; false when
// the map does not load or a function cannot be compiled.
bool build(const std::vector<uint8_t>& code_image, const std::string& map_path,
           native_build_stats& stats);
} // namespace native_code
