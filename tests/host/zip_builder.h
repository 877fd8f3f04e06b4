// Test helpers: write small zip files in memory, and forge CRC-32 values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

#include "host/romset.h"

namespace ziptest {

// deflate selects method 8 (raw deflate) instead of method 0 (stored); bytes are always the
// uncompressed contents.
struct member {
    std::string name;
    std::vector<uint8_t> bytes;
    bool deflate = false;
};

// Little-endian as zip requires: put16(o, 0x1234) appends 34 12.
inline void put16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& o, uint32_t v) {
    put16(o, v & 0xffff);
    put16(o, v >> 16);
}

inline uint32_t crc_of(const std::vector<uint8_t>& b) {
    return uint32_t(crc32(0L, b.data(), uInt(b.size())));
}

// Window bits of -15 give raw deflate with no zlib header or checksum, the form zip method 8
// holds; sizing from deflateBound lets the single Z_FINISH call finish.
inline std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& in) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&zs, uLong(in.size())) + 16);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A zip image with the members in order and an optional archive comment.
inline std::vector<uint8_t> build(const std::vector<member>& members,
                                  const std::string& comment = "") {
    std::vector<uint8_t> out, central;
    for (const member& m : members) {
        std::vector<uint8_t> data = m.deflate ? raw_deflate(m.bytes) : m.bytes;
        // The CRC covers the uncompressed bytes; offset, where this local header starts, is
        // recorded in the central entry.
        uint32_t crc = crc_of(m.bytes), offset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, m.deflate ? 8 : 0);
        put32(out, 0);
        put32(out, crc);
        put32(out, uint32_t(data.size()));
        put32(out, uint32_t(m.bytes.size()));
        put16(out, uint16_t(m.name.size()));
        put16(out, 0);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), data.begin(), data.end());
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, m.deflate ? 8 : 0);
        put32(central, 0);
        put32(central, crc);
        put32(central, uint32_t(data.size()));
        put32(central, uint32_t(m.bytes.size()));
        put16(central, uint16_t(m.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    // The central directory follows every local record; the end record gives its size, its offset
    // and the entry count, truncated to 16 bits.
    uint32_t cd_offset = uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint16_t(members.size()));
    put16(out, uint16_t(members.size()));
    put32(out, uint32_t(central.size()));
    put32(out, cd_offset);
    put16(out, uint16_t(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

// Appends four bytes to data so that its CRC-32 becomes target.
inline void forge_crc(std::vector<uint8_t>& data, uint32_t target) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    // zlib's crc32 returns the register inverted, so reg is the raw register after data and want
    // is the one needed after four more bytes.
    uint32_t reg = ~crc_of(data);
    uint32_t want = ~target;
    // Each step undoes one byte of reg' = table[(reg ^ b) & 0xff] ^ (reg >> 8): the top byte of
    // reg' picks the one table entry whose top byte matches, XOR with it restores reg >> 8, and k
    // fills the low byte as reg ^ b.
    for (int step = 0; step < 4; ++step) {
        uint32_t k = 0;
        while ((table[k] >> 24) != (want >> 24)) ++k;
        want = ((want ^ table[k]) << 8) | k;
    }
    // After four steps want is reg XOR the four bytes, which are appended low byte first, as the
    // update reads them.
    uint32_t bytes = want ^ reg;
    for (int i = 0; i < 4; ++i) data.push_back(uint8_t(bytes >> (8 * i)));
}

inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Empty input skips fwrite; a failing fclose also gives false.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A zip holding every member of the ROM set (16 bytes each, or the bytes that contents gives
// for the member at that slot and offset; CRC-32 forged), optionally with the I/O board's
// program.
struct member_contents {
    int slot;
    uint32_t offset;
    std::vector<uint8_t> bytes;
};
inline std::vector<uint8_t> complete_set(bool with_io,
                                         const std::vector<member_contents>& contents = {}) {
    std::vector<member> members;
    for (size_t i = 0; i < romset_members.size(); ++i) {
        // A member whose CRC-32 equals the one before it gets no entry.
        if (i > 0 && romset_members[i - 1].crc32 == romset_members[i].crc32) continue;
        // Member i defaults to 16 copies of byte i; a contents entry with the same slot and offset
        // replaces them, and the last match wins.
        std::vector<uint8_t> bytes(16, uint8_t(i));
        for (const member_contents& c : contents)
            if (c.slot == romset_members[i].slot && c.offset == romset_members[i].offset)
                bytes = c.bytes;
        forge_crc(bytes, romset_members[i].crc32);
        // Set members go under sub/ and are deflated; the I/O program below is stored at the top
        // level.
        members.push_back({std::string("sub/") + romset_members[i].file_name, bytes, true});
    }
    if (with_io) {
        std::vector<uint8_t> io(64, 0x3e);
        forge_crc(io, romset_io_member.crc32);
        members.push_back({"z80.bin", io});
    }
    return build(members);
}

} // namespace ziptest
