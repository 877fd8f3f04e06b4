// Plain file reads and safe replacement of the files the program writes (save files,
// settings, screenshots).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Replaces the file with the bytes: written to a temporary file beside it, checked, then
// renamed over the old one. On failure the old file stays, a message goes to standard error
// and the result is false.
bool save_bytes(const std::string& path, const void* data, size_t size);

// Reads up to size bytes of the file into the buffer; a shorter file fills only its length,
// a missing file changes nothing. Returns the count of bytes read.
size_t load_bytes(const std::string& path, void* buffer, size_t size);

// The whole file, or false when it does not open or read.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out);
