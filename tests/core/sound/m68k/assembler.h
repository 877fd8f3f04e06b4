// Test programs assembled at test time with binutils for m68k (m68k-linux-gnu-as, -ld,
// -objcopy, -nm) and loaded into the flat test memory at address 0.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace m68k_test {

// True when the m68k binutils are installed (the program tests skip otherwise).
bool have_assembler();

// Assembles `source` for the processor named by `cpu_flag` ("-m68000", "-m68020", ...),
// clears the test memory, loads the program at address 0 and returns its symbols. On an
// assembly error the test fails with the assembler's messages and the map is empty.
std::map<std::string, uint32_t> load_program(const std::string& source,
                                             const std::string& cpu_flag = "-m68000");

} // namespace m68k_test
