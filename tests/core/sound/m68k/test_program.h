// Programs assembled at test time with binutils for m68k and loaded into the test memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace m68k_test {

bool have_m68k_tools();
// Assembles `source` for address 0 with the assembler's processor option (e.g. "-m68040"),
// loads it into the test memory (cleared first) and returns its symbols; empty on failure,
// with the assembler's messages in `errors`.
std::map<std::string, uint32_t> assemble_and_load(const std::string& source, const char* cpu,
                                                  std::string& errors);

} // namespace m68k_test
