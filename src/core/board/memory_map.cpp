// Main-CPU memory map: two decoders for 16-bit words, and the twelve bus
// operations built on them. The I/O space sees the same map.
#include "core/board/tavrin.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A 16-bit word from byte memory (ROM or RAM), low byte at the even address.
inline uint16_t byte_word(const std::vector<uint8_t>& bytes, uint32_t offset) {
    // Callers pass even offsets, and the byte at offset + 1 must exist in the vector.
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Byte memory written by lanes: low byte at the even address when the mask
// covers it, high byte at the odd one.
inline void write_lanes(std::vector<uint8_t>& ram, uint32_t offset, uint16_t value, uint16_t mask) {
    if (mask & 0x00ff) ram[offset] = static_cast<uint8_t>(value);
    // Any high mask bit selects the high byte. For example, mask 0xff00 writes only offset + 1,
    // and mask 0xffff writes both bytes.
    if (mask > 0xff) ram[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Write watch: QZ_WATCHW holds one hexadecimal address or two joined by '-'.
// Read once, at the first watched write of the process.
struct watch_range {
    // The default lo of 1 is above hi, so no address matches when QZ_WATCHW is unset.
    uint32_t lo = 1;
    uint32_t hi = 0;
};

watch_range read_watch_range() {
    watch_range w;
    const char* env = std::getenv("QZ_WATCHW");
    if (!env) return w;
    char* end = nullptr;
    // For example, "4000-40ff" watches 0x4000 to 0x40ff, while "4000" alone watches just that
    // address. A second value below the first matches nothing.
    const unsigned long lo = std::strtoul(env, &end, 16);
    w.lo = w.hi = static_cast<uint32_t>(lo);
    if (end && *end == '-') w.hi = static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 16));
    return w;
}

} // namespace

uint16_t tavrin::map_read16(uint32_t address) {
    // c is the address cut to 24 bits and made even, so odd addresses read the word that holds
    // them. Its top nibble picks a 1 MB page.
    const uint32_t c = address & 0xfffffe;
    switch (c >> 20) {
        case 0:
        case 2: return byte_word(regions.maincpu, c);
        // Page 1 is a banked view of maincpu. For example, with rom_bank 0x1200000, c = 0x100010
        // reads maincpu offset 0x1200010.
        case 1: return byte_word(regions.maincpu, rom_bank + (c & 0xffffe));
        // In page 15, only 0xf80000 and above map to ROM; the rest reads 0xffff.
        case 15: return c < 0xf80000 ? 0xffff : byte_word(regions.maincpu, c);
        default: break;
    }
    if (c >= 0x400000 && c <= 0x40ffff) return byte_word(backup_ram, c - 0x400000);
    if (c >= 0x500000 && c <= 0x53ffff) return byte_word(work_ram, c - 0x500000);
    // These regions are word arrays, indexed by half the offset from their base.
    if (c >= 0x600000 && c <= 0x60ffff) return list0_data[(c - 0x600000) >> 1];
    if (c >= 0x610000 && c <= 0x61ffff) return list1_data[(c - 0x610000) >> 1];
    if (c >= 0x680000 && c <= 0x680003)
        return list_control_read(static_cast<int>((c - 0x680000) >> 1));
    if (c >= 0x700000 && c <= 0x70ffff) return tile_ram_a[(c - 0x700000) >> 1];
    if (c >= 0x780000 && c <= 0x7fffff) return tile_ram_b[(c - 0x780000) >> 1];
    if (c >= 0x900000 && c <= 0x903fff) return palette_data[(c - 0x900000) >> 1];
    if (c >= 0x910000 && c <= 0x91bfff) return colour_data[(c - 0x910000) >> 1];
    if (c >= 0xc00000 && c <= 0xc00fff)
        return static_cast<uint16_t>(0xff00 | io_board_read(static_cast<int>((c - 0xc00000) >> 1)));
    if (c >= 0xc40000 && c <= 0xc40003)
        return static_cast<uint16_t>(0xff00 | ((c & 2) ? sound_status() : sound_reply_read()));
    if (c >= 0xd00000 && c <= 0xddffff) return geometry_read16(c);
    if (c == 0xe00002) return irq_mask_read();
    if (c == 0xe0000c || c == 0xe0000e) return timer_read(c == 0xe0000c ? 0 : 1);
    return 0xffff;
}

void tavrin::map_write16(uint32_t address, uint16_t value, uint16_t mask) {
    // This static local reads QZ_WATCHW once, on the first write, and keeps it for the whole
    // process.
    static const watch_range watch = read_watch_range();
    const uint32_t c = address & 0xfffffe;
    if (c >= watch.lo && c <= watch.hi)
        std::fprintf(stderr, "frame %llu: write %06x = %04x/%04x pc %06x\n",
                     static_cast<unsigned long long>(frame_count), c, value, mask,
                     v60.m_regs[V60_PC]);

    // Byte-wide registers below act only when the low lane is written. A write that touches only
    // the high byte does nothing there.
    const bool low_lane = (mask & 0x00ff) != 0;
    if (c < 0x400000 || c >= 0xf80000) return; // ROM
    // The check above ensures c is at least 0x400000 here.
    if (c <= 0x40ffff) return write_lanes(backup_ram, c - 0x400000, value, mask);
    if (c >= 0x500000 && c <= 0x53ffff) return write_lanes(work_ram, c - 0x500000, value, mask);
    if (c >= 0x600000 && c <= 0x60ffff)
        return merge_lanes(list0_data[(c - 0x600000) >> 1], value, mask);
    if (c >= 0x610000 && c <= 0x61ffff)
        return merge_lanes(list1_data[(c - 0x610000) >> 1], value, mask);
    if (c >= 0x680000 && c <= 0x680003)
        return list_control_write(static_cast<int>((c - 0x680000) >> 1), value, mask);
    if (c >= 0x700000 && c <= 0x70ffff) {
        merge_lanes(tile_ram_a[(c - 0x700000) >> 1], value, mask);
        // Only the lower 32 KB of tile_ram_a (offset bit 15 clear) sets tiles_dirty; writes to
        // 0x708000-0x70ffff don't.
        if (!((c - 0x700000) & 0x8000)) tiles_dirty = true;
        return;
    }
    if (c >= 0x780000 && c <= 0x7fffff) {
        merge_lanes(tile_ram_b[(c - 0x780000) >> 1], value, mask);
        tiles_dirty = true;
        return;
    }
    if (c >= 0x900000 && c <= 0x903fff)
        return palette_write(static_cast<int>((c - 0x900000) >> 1), value, mask);
    if (c >= 0x910000 && c <= 0x91bfff)
        return merge_lanes(colour_data[(c - 0x910000) >> 1], value, mask);
    if (c >= 0xc00000 && c <= 0xc00fff) {
        if (low_lane)
            io_board_write(static_cast<int>((c - 0xc00000) >> 1), static_cast<uint8_t>(value));
        return;
    }
    if (c == 0xc40000) {
        if (low_lane) sound_latch_write(static_cast<uint8_t>(value));
        return;
    }
    if (c >= 0xd00000 && c <= 0xddffff) return geometry_write16(c, value, mask);
    switch (c) {
        case 0xe00000:
            if (low_lane) irq_ack_write(static_cast<uint8_t>(value));
            return;
        case 0xe00002:
            if (low_lane) set_irq_mask(static_cast<uint8_t>(value));
            return;
        case 0xe00004:
            // Only values with a low nibble of 1 switch the bank, and bits 4-6 choose it. For
            // example, 0x21 gives (0x10 + 2) << 20 = 0x1200000.
            if (low_lane && (value & 0xf) == 1) rom_bank = (0x10u + ((value >> 4) & 7u)) << 20;
            return;
        case 0xe00008:
        case 0xe0000a: return timer_write(c == 0xe00008 ? 0 : 1, value); // whole value, any lane
        default: return;
    }
}

// ---- data space ----

uint8_t tavrin::read8(uint32_t a) {
    const uint16_t w = map_read16(a);
    // Byte reads fetch the whole word and take its high half for odd addresses, so any side effect
    // of reading the word still happens.
    return static_cast<uint8_t>((a & 1) ? w >> 8 : w);
}

void tavrin::write8(uint32_t a, uint8_t v) {
    if (a & 1)
        map_write16(a, static_cast<uint16_t>(v << 8), 0xff00);
    else
        map_write16(a, v, 0x00ff);
}

uint16_t tavrin::read16_unaligned(uint32_t a) {
    // Each byte goes through map_read16 on its own. For example, 0x500001 combines the high byte
    // of word 0x500000 with the low byte of word 0x500002.
    return static_cast<uint16_t>(read8(a) | read8(a + 1) << 8);
}

uint16_t tavrin::read16(uint32_t a) { return (a & 1) ? read16_unaligned(a) : map_read16(a); }

void tavrin::write16(uint32_t a, uint16_t v) {
    if (a & 1) {
        write8(a, static_cast<uint8_t>(v));
        write8(a + 1, static_cast<uint8_t>(v >> 8));
    } else {
        map_write16(a, v, 0xffff);
    }
}

// 32-bit accesses are two 16-bit ones through the given operation, the low
// half first at the lower address.
uint32_t tavrin::read_pair(uint16_t (tavrin::*read)(uint32_t), uint32_t a) {
    // The two halves are read as separate accesses, low half first. For example, read32(0x500000)
    // is word 0x500000 | word 0x500002 << 16.
    const uint32_t lo = (this->*read)(a);
    return lo | static_cast<uint32_t>((this->*read)(a + 2)) << 16;
}

void tavrin::write_pair(void (tavrin::*write)(uint32_t, uint16_t), uint32_t a, uint32_t v) {
    (this->*write)(a, static_cast<uint16_t>(v));
    (this->*write)(a + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t tavrin::read32(uint32_t a) { return read_pair(&tavrin::read16, a); }

void tavrin::write32(uint32_t a, uint32_t v) { write_pair(&tavrin::write16, a, v); }

// ---- I/O space: the same map, whole words only ----

uint8_t tavrin::io_read8(uint32_t a) {
    // In I/O space, the byte is cut from the even word, as in the data space.
    const uint16_t w = io_read16(a & ~1u);
    return static_cast<uint8_t>((a & 1) ? w >> 8 : w);
}

// The byte is written as a whole word at the even address with its high byte zero, whichever byte
// a names.
void tavrin::io_write8(uint32_t a, uint8_t v) { io_write16(a & ~1u, v); }

// map_read16 clears bit 0, so an odd I/O address reads the word below it.
uint16_t tavrin::io_read16(uint32_t a) { return map_read16(a); }

void tavrin::io_write16(uint32_t a, uint16_t v) { map_write16(a, v, 0xffff); }

uint32_t tavrin::io_read32(uint32_t a) { return read_pair(&tavrin::io_read16, a); }

void tavrin::io_write32(uint32_t a, uint32_t v) { write_pair(&tavrin::io_write16, a, v); }
