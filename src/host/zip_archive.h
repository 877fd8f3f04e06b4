// A small reader for the zip files of the user's ROM set: central directory, stored and
// deflated members, CRC-32 check. The input is untrusted: every size and offset is checked
// before use, and no member larger than the largest ROM region is ever allocated.
#pragma once

#include <cstdint>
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

    std::vector<uint8_t> data;      // the whole zip file
    std::vector<zip_entry> entries; // central-directory order

    bool open(const std::string& path);
    // Parses an image already in memory (open() reads the file and calls this).
    bool parse(std::vector<uint8_t> bytes);
    bool extract(const zip_entry& entry, std::vector<uint8_t>& out) const;
};
