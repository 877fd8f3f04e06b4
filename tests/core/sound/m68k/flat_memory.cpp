/*
 * Models the bus as a 16 MB big-endian byte array whose addresses wrap to 24 bits. Each poke
 * records its address in touched, so clear_memory zeroes just those bytes and empties the access
 * log. The tavaudio_* functions are the processor's path in: they log each access while recording
 * is on and then go through peek and poke, so processor writes are cleared too.
 */
#include "flat_memory.h"

#include "core/sound/m68k/m68k.h"

#include <cstdlib>
#include <memory>

namespace m68k_test {
namespace {

// A power of two, so address & (SIZE - 1) wraps: 0x01000010 becomes 0x10.
constexpr uint32_t SIZE = 1u << 24;
// calloc: the pages are zero until first touched.
std::unique_ptr<uint8_t[], decltype(&std::free)> memory((uint8_t*)std::calloc(SIZE, 1), &std::free);
std::vector<uint32_t> touched;
std::vector<access> log;
bool recording;

void note(uint32_t address, uint32_t value, int size, bool write) {
    if (recording) log.push_back({address, value, size, write});
}

} // namespace

void clear_memory() {
    // touched can list an address more than once, and zeroing it twice is harmless; the recording
    // switch is left as it was.
    for (uint32_t a : touched) memory[a] = 0;
    touched.clear();
    log.clear();
}

void poke8(uint32_t address, uint8_t value) {
    address &= SIZE - 1;
    memory[address] = value;
    touched.push_back(address);
}
uint8_t peek8(uint32_t address) { return memory[address & (SIZE - 1)]; }
// High byte first: poke16(a, 0x1234) stores 0x12 at a and 0x34 at a + 1.
void poke16(uint32_t address, uint16_t value) {
    poke8(address, value >> 8);
    poke8(address + 1, value & 0xff);
}
void poke32(uint32_t address, uint32_t value) {
    poke16(address, value >> 16);
    poke16(address + 2, value & 0xffff);
}
uint16_t peek16(uint32_t address) { return (uint16_t)(peek8(address) << 8 | peek8(address + 1)); }
uint32_t peek32(uint32_t address) {
    return (uint32_t)peek8(address) << 24 | peek8(address + 1) << 16 | peek8(address + 2) << 8 |
           peek8(address + 3);
}

const std::vector<access>& accesses() { return log; }
void record_accesses(bool on) { recording = on; }

} // namespace m68k_test

using namespace m68k_test;

// Word and long accesses ignore address bit 0, as the board's bus does.
uint32_t tavaudio_read8(uint32_t address) {
    uint32_t v = peek8(address);
    note(address, v, 1, false);
    return v;
}
uint32_t tavaudio_read16(uint32_t address) {
    // A word read at 0x1001 reads 0x1000-0x1001 and logs address 0x1000.
    address &= ~1u;
    uint32_t v = (uint32_t)peek8(address) << 8 | peek8(address + 1);
    note(address, v, 2, false);
    return v;
}
uint32_t tavaudio_read32(uint32_t address) {
    address &= ~1u;
    uint32_t v = peek32(address);
    note(address, v, 4, false);
    return v;
}
void tavaudio_write8(uint32_t address, uint32_t value) {
    note(address, value & 0xff, 1, true);
    poke8(address, value & 0xff);
}
void tavaudio_write16(uint32_t address, uint32_t value) {
    address &= ~1u;
    note(address, value & 0xffff, 2, true);
    poke16(address, value & 0xffff);
}
void tavaudio_write32(uint32_t address, uint32_t value) {
    address &= ~1u;
    note(address, value, 4, true);
    poke32(address, value);
}
