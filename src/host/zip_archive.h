// A small reader for the zip files of the user's ROM set: central directory, stored and
// deflated members, CRC-32 check. The input is untrusted: every size and offset is checked
// before use. Opening a zip reads only its end record and central directory; a member's data
// are read when it is extracted, and no member larger than the largest ROM region is ever
// allocated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct zip_entry {
    std::string name; // the member's name after its last "/"
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t size = 0;
    uint32_t local_header_offset = 0;
    uint16_t method = 0;
};

struct zip_archive {
    // The largest member the reader extracts: the size of the largest ROM region.
    static constexpr uint32_t max_member_size = 0x2000000;
    // The most central-directory bytes read from one zip (a ROM set's holds a few KB).
    static constexpr uint64_t max_directory_size = 0x1000000;

    std::vector<zip_entry> entries; // central-directory order

    // Reads the central directory of a regular file; the file stays open for extract().
    bool open(const std::string& path);
    // Parses an image already in memory.
    bool parse(std::vector<uint8_t> bytes);
    bool extract(const zip_entry& entry, std::vector<uint8_t>& out) const;

private:
    bool read_directory();
    // Reads len bytes at the offset of the zip; false when they do not all lie within it.
    bool read_at(uint64_t at, void* to, uint64_t len) const;
    bool inflate_member(uint64_t at, const zip_entry& e, std::vector<uint8_t>& out) const;

    std::shared_ptr<FILE> file; // the zip file, or null for an image in memory
    std::vector<uint8_t> image; // the image in memory
    uint64_t size = 0;          // the zip's size in bytes
};
