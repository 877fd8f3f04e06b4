// ROM patches, EEPROM settings patch and boot marker.
#include "core/board/startup_patches.h"

#include <zlib.h>

#include <cstring>

namespace startup_patches {

namespace {

// One patch of the program image: length bytes from bytes go to offset only when the CRC-32 of
// what lies there equals crc. Unlisted entries of bytes are zero, so patch A writes zeros after
// its twelve listed bytes.
struct rom_patch {
    uint32_t offset;
    size_t length;
    uint32_t crc; // CRC-32 of the bytes there before
    uint8_t bytes[40];
};

// A: bank 3 of the banked window, V60 address 0x1C01C2; B: fixed ROM, V60 address 0xFD080F.
const rom_patch game_patches[] = {
    {0x13C01C2, 40, 0x71D41CDA, {0x20, 0, 0, 0, 0x02, 0, 0, 0, 0x0E, 0, 0, 0}},
    {0xFD080F, 9, 0x9DBD988F, {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
};

constexpr uint16_t signature0 = 0x4452; // "DR"
constexpr uint16_t signature1 = 0x554E; // "UN"
constexpr int checksum_word = 4;
constexpr int first_setting_word = 8;
constexpr int second_setting_word = 10;
constexpr uint8_t first_setting = 0x19;
constexpr uint8_t second_setting = 0x01;
constexpr int words_count = 64;

} // namespace

bool patch_image(std::vector<uint8_t>& image, uint32_t offset, size_t length, uint32_t crc,
                 const void* bytes) {
    // Comparing size - offset with length, rather than offset + length with size, keeps a huge
    // length from wrapping past the check.
    if (image.size() < offset || image.size() - offset < length) return false;
    uint8_t* at = image.data() + offset;
    // An image whose bytes at offset differ from the expected ones is left as it is.
    if (crc32(0, at, static_cast<uInt>(length)) != crc) return false;
    std::memcpy(at, bytes, length);
    return true;
}

// The patches are independent, so the result is 0, 1 or 2.
int apply_game_patches(std::vector<uint8_t>& image) {
    int applied = 0;
    for (const rom_patch& p : game_patches)
        if (patch_image(image, p.offset, p.length, p.crc, p.bytes)) applied++;
    return applied;
}

uint16_t crc16(const uint8_t* bytes, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; i++) {
        // Because << binds tighter than ^, the byte goes into the high half before the XOR.
        crc = static_cast<uint16_t>(crc ^ bytes[i] << 8);
        for (int b = 0; b < 8; b++)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// words must hold 64 entries. Words 0 and 1 carry the signature and word 4 the checksum.
bool patch_settings_words(uint16_t* words) {
    if (words[0] != signature0 || words[1] != signature1) return false;
    // Only the high byte of the first setting word marks the block as patched.
    if ((words[first_setting_word] >> 8) == first_setting) return false;
    // Each setting replaces the high byte of its word and keeps the low byte.
    words[first_setting_word] =
        static_cast<uint16_t>((words[first_setting_word] & 0x00ff) | first_setting << 8);
    words[second_setting_word] =
        static_cast<uint16_t>((words[second_setting_word] & 0x00ff) | second_setting << 8);
    // The CRC covers words 8 to 63, high byte first, so 2 * 56 = 112 bytes. The signature and
    // checksum words are outside it.
    uint8_t block[2 * (words_count - first_setting_word)];
    for (int i = first_setting_word; i < words_count; i++) {
        block[2 * (i - first_setting_word)] = static_cast<uint8_t>(words[i] >> 8);
        block[2 * (i - first_setting_word) + 1] = static_cast<uint8_t>(words[i]);
    }
    uint16_t crc = crc16(block, sizeof block);
    // The CRC is stored byte-swapped: 0x1234 becomes 0x3412.
    words[checksum_word] = static_cast<uint16_t>(crc << 8 | crc >> 8);
    return true;
}

void window_to_words(const uint8_t* window, uint16_t* words) {
    for (int i = 0; i < words_count; i++)
        words[i] = static_cast<uint16_t>(window[window_eeprom_offset + 2 * i] << 8 |
                                         window[window_eeprom_offset + 2 * i + 1]);
}

void words_to_window(const uint16_t* words, uint8_t* window) {
    for (int i = 0; i < words_count; i++) {
        window[window_eeprom_offset + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
        window[window_eeprom_offset + 2 * i + 1] = static_cast<uint8_t>(words[i]);
    }
}

uint32_t boot_marker(const std::vector<uint8_t>& work_ram) {
    // Work RAM too short to hold the marker reads as 0, the same as still booting.
    if (work_ram.size() < boot_marker_offset + 4) return 0;
    const uint8_t* p = work_ram.data() + boot_marker_offset;
    // p[3] is widened before the shift by 24 so the shift does not overflow int.
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace startup_patches

// The board's operations: the main program image, the EEPROM image (the I/O board's words, or
// the substitute's copy in the window) and the work-RAM marker.
#include "core/board/io_board.h"
#include "core/board/tavrin.h"

bool tavrin::patch_rom(uint32_t offset, size_t length, uint32_t crc, const void* bytes) {
    return startup_patches::patch_image(regions.maincpu, offset, length, crc, bytes);
}

int tavrin::apply_rom_patches() { return startup_patches::apply_game_patches(regions.maincpu); }

// With an I/O board, its EEPROM words are patched in place. Otherwise the window copy is unpacked,
// and it is written back only when the patch succeeded.
bool tavrin::patch_settings_block() {
    if (io) return startup_patches::patch_settings_words(io->eeprom);
    uint16_t words[64];
    startup_patches::window_to_words(io_window, words);
    if (!startup_patches::patch_settings_words(words)) return false;
    startup_patches::words_to_window(words, io_window);
    return true;
}

// Any nonzero marker counts as done, whatever scene kind it holds.
bool tavrin::boot_done() const { return startup_patches::boot_marker(work_ram) != 0; }
