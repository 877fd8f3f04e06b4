// Flat 16 MB memory standing in for the sound board's bus in the processor tests.
#pragma once

#include <cstdint>
#include <vector>

namespace m68k_test {

// Every byte the current test has set or the processor has written, so a test can clear
// just those instead of the whole 16 MB.
void clear_memory();
void poke8(uint32_t address, uint8_t value);
uint8_t peek8(uint32_t address);
void poke16(uint32_t address, uint16_t value);
void poke32(uint32_t address, uint32_t value);
uint32_t peek32(uint32_t address);
uint16_t peek16(uint32_t address);

// Bus accesses made by the processor since the last clear_memory (reads and writes).
struct access {
    uint32_t address;
    uint32_t value;
    int size;
    bool write;
};
const std::vector<access>& accesses();
void record_accesses(bool on);

} // namespace m68k_test
