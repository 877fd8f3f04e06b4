// The 68000's memory map on the sound board.
#include "core/sound/tavaudio.h"
#include "core/sound/ym_glue.h"

namespace {

// The program ROM spans 256 KB from address 0.
constexpr uint32_t rom_end = 0x040000;
// The window 0x080000-0x09ffff reads program offsets 0x020000-0x03ffff.
constexpr uint32_t rom_mirror = 0x080000, rom_mirror_end = 0x0a0000, rom_mirror_shift = 0x060000;
constexpr uint32_t ram_base = 0xf00000, ram_end = 0xf10000;
constexpr uint32_t latch_data = 0xc20001, latch_status = 0xc20003;
// Bank registers take byte writes at base + 1 and word writes at base.
constexpr uint32_t pcm1_base = 0xc40000, pcm1_bank = 0xc50000;
constexpr uint32_t pcm2_base = 0xc60000, pcm2_bank = 0xc70000;
constexpr uint32_t fm_base = 0xd00000;

constexpr bool in_rom_mirror(uint32_t a) { return a >= rom_mirror && a < rom_mirror_end; }
constexpr bool in_ram(uint32_t a) { return a >= ram_base && a < ram_end; }

// Offset 0-3 of a chip whose four byte registers sit at base + 1, 3, 5, 7; -1 elsewhere.
int chip_register(uint32_t address, uint32_t base) {
    // Only odd addresses base + 1 to base + 7 qualify; example: 0xc40005 gives (0xc40005 >> 1) & 3
    // = 2. This relies on each base being a multiple of 8.
    if (address < base || address > base + 7 || !(address & 1)) return -1;
    return static_cast<int>((address >> 1) & 3);
}

// Byte of the sound program at an offset; a short region reads all ones beyond its end.
uint8_t program_byte(const std::vector<uint8_t>& rom, uint32_t offset) {
    return offset < rom.size() ? rom[offset] : 0xff;
}

} // namespace

uint8_t tavaudio::read8(uint32_t a) {
    a &= 0xffffff;
    if (a < rom_end) return program_byte(sndcpu, a);
    if (in_rom_mirror(a)) return program_byte(sndcpu, a - rom_mirror_shift);
    if (in_ram(a)) return ram[a - ram_base];
    if (a == latch_data) {
        // Reading the data byte empties the latch and drops the interrupt to level 0; an empty
        // latch reads 0.
        const int value = latch < 0 ? 0 : latch;
        latch = -1;
        m68k_set_irq_level(0);
        return static_cast<uint8_t>(value);
    }
    // Bit 1 of the status is set while a command is waiting.
    if (a == latch_status) return latch >= 0 ? 0x87 : 0x85;
    if (int r = chip_register(a, pcm1_base); r >= 0)
        return pcm_chip1.read(static_cast<uint32_t>(r));
    if (int r = chip_register(a, pcm2_base); r >= 0)
        return pcm_chip2.read(static_cast<uint32_t>(r));
    if (int r = chip_register(a, fm_base); r >= 0) return fm->chip.read(static_cast<uint32_t>(r));
    return 0xff;
}

void tavaudio::write8(uint32_t a, uint8_t value) {
    a &= 0xffffff;
    if (in_ram(a)) {
        ram[a - ram_base] = value;
    } else if (a == latch_data) {
        // The sound program's writes to the data byte go to the reply queue.
        replies.push_back(value);
    } else if (a == pcm1_bank + 1) {
        pcm_bank1 = value & 3u;
    } else if (a == pcm2_bank + 1) {
        pcm_bank2 = value & 3u;
    } else if (int r = chip_register(a, pcm1_base); r >= 0) {
        pcm_chip1.write(static_cast<uint32_t>(r), value);
    } else if (int r2 = chip_register(a, pcm2_base); r2 >= 0) {
        pcm_chip2.write(static_cast<uint32_t>(r2), value);
    } else if (int r3 = chip_register(a, fm_base); r3 >= 0) {
        fm->chip.write(static_cast<uint32_t>(r3), value);
    }
    // The program ROM, the latch status and unmapped addresses ignore writes.
}

uint16_t tavaudio::read16(uint32_t a) {
    a &= 0xfffffe;
    const bool memory = a < rom_end || in_rom_mirror(a) || in_ram(a);
    // Memory words are big-endian. Devices sit only on the odd byte, so their word reads return
    // 0xff in the high byte.
    if (memory) return static_cast<uint16_t>(read8(a) << 8 | read8(a + 1));
    return static_cast<uint16_t>(0xff00 | read8(a | 1));
}

void tavaudio::write16(uint32_t a, uint16_t value) {
    a &= 0xfffffe;
    if (in_ram(a)) {
        ram[a - ram_base] = static_cast<uint8_t>(value >> 8);
        ram[a - ram_base + 1] = static_cast<uint8_t>(value);
    } else if (a == pcm1_bank) {
        pcm_bank1 = value & 3u;
    } else if (a == pcm2_bank) {
        pcm_bank2 = value & 3u;
    } else {
        // Other word writes pass the low byte to the odd address, so a word write to base + 0 of a
        // chip reaches its register at base + 1.
        write8(a | 1, static_cast<uint8_t>(value));
    }
}

// Every bus function dereferences tavaudio_current, so a board must be current before the 68000
// runs.
uint32_t tavaudio_read8(uint32_t address) { return tavaudio_current->read8(address & 0xffffff); }

uint32_t tavaudio_read16(uint32_t address) { return tavaudio_current->read16(address & 0xffffff); }

uint32_t tavaudio_read32(uint32_t address) {
    address &= 0xffffff;
    const uint32_t high = tavaudio_current->read16(address);
    // Two word reads, high word first; the second address wraps within 24 bits.
    return high << 16 | tavaudio_current->read16((address + 2) & 0xffffff);
}

void tavaudio_write8(uint32_t address, uint32_t value) {
    tavaudio_current->write8(address & 0xffffff, static_cast<uint8_t>(value));
}

void tavaudio_write16(uint32_t address, uint32_t value) {
    tavaudio_current->write16(address & 0xffffff, static_cast<uint16_t>(value));
}

void tavaudio_write32(uint32_t address, uint32_t value) {
    address &= 0xffffff;
    tavaudio_current->write16(address, static_cast<uint16_t>(value >> 16));
    // The high word is written first, to the lower address.
    tavaudio_current->write16((address + 2) & 0xffffff, static_cast<uint16_t>(value));
}
