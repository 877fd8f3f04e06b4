/*
 * Builds a PNG file in memory from 0x00RRGGBB pixels and saves it. Each row is prefixed with a
 * filter byte of none and stores three bytes per pixel; the whole stream is deflated by zlib in
 * one call, then the signature and the IHDR, single IDAT and IEND chunks are laid out, each with
 * its length and CRC.
 */
#include "host/png_writer.h"

#include <cstdio>
#include <zlib.h>

#include "host/save_files.h"

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    put_be32(out, uint32_t(data.size()));
    const size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the chunk type and data but not the length, which is why type_at marks where
    // the type begins.
    uLong crc = crc32(0L, out.data() + type_at, uInt(4 + data.size()));
    put_be32(out, uint32_t(crc));
}

} // namespace

std::vector<uint8_t> encode_png(const uint32_t* pixels, int width, int height) {
    // A negative size counts as 0, so the loops read no pixel and the header records a zero
    // dimension.
    const size_t w = size_t(width > 0 ? width : 0), h = size_t(height > 0 ? height : 0);
    std::vector<uint8_t> raw;
    raw.reserve(h * (3 * w + 1));
    for (size_t y = 0; y < h; ++y) {
        raw.push_back(0); // filter: none
        for (size_t x = 0; x < w; ++x) {
            uint32_t p = pixels[y * w + x];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    // compressBound gives deflate's worst-case size; compress2 at level 6 then lowers packed_size
    // to the bytes it actually wrote.
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 6);
    packed.resize(packed_size);

    std::vector<uint8_t> ihdr;
    put_be32(ihdr, uint32_t(w));
    put_be32(ihdr, uint32_t(h));
    // Bit depth 8 and colour type 2 (truecolour), then compression, filter and interlace methods
    // all 0.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

bool write_png(const std::string& path, const uint32_t* pixels, int width, int height) {
    std::vector<uint8_t> file = encode_png(pixels, width, height);
    return save_bytes(path, file.data(), file.size());
}
