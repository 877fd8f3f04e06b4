// The host's link to the recompiler: building the game's native code and switching the
// board's main CPU between it and the interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class tavrin;

// What a successful build of native code reports.
struct native_build_stats {
    size_t functions = 0;
    size_t instructions = 0;
    size_t code_bytes = 0;
    double milliseconds = 0.0;
};

namespace native_code {
// Runs the board's V60 program as native code from its program counter (again after every
// board reset).
void start(tavrin& board);
// Back to the interpreter.
void stop(tavrin& board);
// Reads the code map and compiles every function it names from the code image; false when
// the map does not load or a function cannot be compiled.
bool build(const std::vector<uint8_t>& code_image, const std::string& map_path,
           native_build_stats& stats);
} // namespace native_code
