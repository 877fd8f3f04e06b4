// PC-play-style start-up changes: two patches of the main program image, keyed by the CRC-32
// of the bytes they replace, the settings block of the EEPROM (two settings and its CRC-16),
// and the work-RAM marker with which the game signals the end of its boot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace startup_patches {

// Work-RAM offset of the 32-bit little-endian boot marker (main-CPU address 0x5017f0); after
// the boot the game keeps the current scene's kind there.
constexpr size_t boot_marker_offset = 0x17f0;
// Window bytes 256-383 hold the EEPROM image when the board has no I/O board.
constexpr size_t window_eeprom_offset = 256;
constexpr size_t eeprom_image_bytes = 128;

// Copies length bytes over image[offset, offset + length) when the image is long enough and
// the CRC-32 of the bytes there equals crc; otherwise changes nothing and returns false.
bool patch_image(std::vector<uint8_t>& image, uint32_t offset, size_t length, uint32_t crc,
                 const void* bytes);
// The game's two patches, A then B; returns how many were applied.
int apply_game_patches(std::vector<uint8_t>& image);

// CRC-16 with polynomial 0x1021, initial value 0, no reflection, no final XOR.
uint16_t crc16(const uint8_t* bytes, size_t size);
// Sets the two settings and re-signs the block of 64 words; false (nothing changed) when the
// block is unsigned or already patched.
bool patch_settings_words(uint16_t* words);

// The 64 words of the substitute's EEPROM image in the window (high byte first), and back.
void window_to_words(const uint8_t* window, uint16_t* words);
void words_to_window(const uint16_t* words, uint8_t* window);

// The 32-bit boot marker read from work RAM (0 while the game boots).
uint32_t boot_marker(const std::vector<uint8_t>& work_ram);

} // namespace startup_patches
