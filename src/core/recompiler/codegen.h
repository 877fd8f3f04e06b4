// The records of the installed build: one compiled function per analysed function.
#pragma once

#include "core/recompiler/rec.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace rec {

struct compiled_function {
    uint32_t entry = 0;
    void* code = nullptr;                          // owned by the build
    std::unordered_map<uint32_t, void*> addresses; // V60 address -> native address
};

// The installed build, in the analysis's order (a function's index is its position),
// and its entry table sorted by pc.
extern std::vector<compiled_function> compiled_functions;
extern std::vector<entry> entry_table;

} // namespace rec
