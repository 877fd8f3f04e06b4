// PNG screenshots: 8-bit RGB, one IDAT chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The PNG file's bytes for a picture of 0x00RRGGBB pixels, rows one after another.
std::vector<uint8_t> encode_png(const uint32_t* pixels, int width, int height);

// Writes the picture as a PNG file; false (after a message on standard error) when the file
// could not be written completely.
bool write_png(const std::string& path, const uint32_t* pixels, int width, int height);
