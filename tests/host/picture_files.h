// Small PNG and JPEG files made for the picture tests and the picture fuzzer: PNG chunk by
// chunk with zlib (any colour type, depth, palette, transparency, interlacing), JPEG with
// libjpeg (colour, grey or CMYK, baseline or progressive).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace picture_files {

using bytes = std::vector<uint8_t>;

inline void put_be32(bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

inline void put_chunk(bytes& out, const char* type, const bytes& data) {
    put_be32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

inline bytes deflated(const bytes& in) {
    uLongf size = compressBound(uLong(in.size()));
    bytes out(size);
    if (compress2(out.data(), &size, in.data(), uLong(in.size()), 9) != Z_OK) return {};
    out.resize(size);
    return out;
}

enum png_colour : uint8_t { grey = 0, rgb = 2, palette = 3, grey_alpha = 4, rgba = 6 };

struct png_layout {
    uint32_t width = 1, height = 1;
    uint8_t depth = 8;
    png_colour colour = rgb;
    bool interlaced = false;
    bytes plte, trns; // written when not empty
    // The scanlines as the file holds them before compression, each with its filter byte
    // (for an interlaced picture the rows of the seven passes one after another).
    bytes scanlines;
};

inline bytes png_file(const png_layout& s) {
    bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bytes ihdr;
    put_be32(ihdr, s.width);
    put_be32(ihdr, s.height);
    ihdr.insert(ihdr.end(), {s.depth, uint8_t(s.colour), 0, 0, uint8_t(s.interlaced ? 1 : 0)});
    put_chunk(png, "IHDR", ihdr);
    if (!s.plte.empty()) put_chunk(png, "PLTE", s.plte);
    if (!s.trns.empty()) put_chunk(png, "tRNS", s.trns);
    put_chunk(png, "IDAT", deflated(s.scanlines));
    put_chunk(png, "IEND", {});
    return png;
}

// Unfiltered scanlines of rows of raw bytes.
inline bytes unfiltered(const std::vector<bytes>& rows) {
    bytes out;
    for (const bytes& r : rows) {
        out.push_back(0);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

enum class jpeg_kind { colour, grey, cmyk };

struct jpeg_style {
    bool progressive = false;
    bool arithmetic = false; // arithmetic coding instead of Huffman tables
    int restart_rows = 0;    // a restart marker every so many rows of blocks; 0: none
};

// A JPEG of samples (3, 1 or 4 bytes per pixel by kind, row after row) at quality 100.
inline bytes jpeg_file(int w, int h, jpeg_kind kind, const bytes& samples, jpeg_style style = {}) {
    static const struct {
        J_COLOR_SPACE space;
        int components;
    } kinds[] = {{JCS_RGB, 3}, {JCS_GRAYSCALE, 1}, {JCS_CMYK, 4}};
    const auto& k = kinds[int(kind)];
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = k.components;
    c.in_color_space = k.space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    if (style.progressive) jpeg_simple_progression(&c);
    c.arith_code = style.arithmetic;
    c.restart_in_rows = style.restart_rows;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data()) +
                       size_t(c.next_scanline) * size_t(w) * size_t(k.components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    bytes file(out, out + size);
    std::free(out);
    return file;
}

inline bool put_file(const std::string& path, const bytes& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace picture_files
