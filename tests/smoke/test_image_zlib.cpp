// zlib (compress, inflate, CRC-32) and stb_image decoding a PNG written here with zlib.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <gtest/gtest.h>
#include <stb_image.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// PNG stores integers big-endian: 0x0102 becomes 00 00 01 02.
void put_be32(bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts only the data, while the CRC covers the type and data, so start is taken after
// the length is written.
void put_chunk(bytes& out, const char* type, const bytes& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, static_cast<std::uint32_t>(
                      crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// compress2 emits a zlib stream with header and Adler-32, the form PNG's IDAT expects; level 9 is
// the strongest.
bytes deflate_all(const bytes& in) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// An 8-bit RGB PNG with no filtering.
bytes make_png(int w, int h, const bytes& rgb) {
    // Each row is prefixed with filter type 0; rgb must hold w * h * 3 bytes, so 3 by 2 gives 20
    // raw bytes.
    bytes raw;
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
    }
    bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    bytes ihdr;
    put_be32(ihdr, static_cast<std::uint32_t>(w));
    put_be32(ihdr, static_cast<std::uint32_t>(h));
    // Bit depth 8, colour type 2 (RGB), then the default compression and filter methods and no
    // interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", deflate_all(raw));
    put_chunk(png, "IEND", {});
    return png;
}

TEST(ZlibSmoke, RoundTripAndKnownChecksum) {
    const std::string check = "123456789";
    // 0xcbf43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(check.data()), 9), 0xcbf43926u);

    bytes data(100000);
    // A fixed pattern, so a failure reproduces; EXPECT_LT then checks that deflate shrank it.
    for (std::size_t i = 0; i < data.size(); i++) data[i] = static_cast<std::uint8_t>((i * i) >> 7);
    const bytes packed = deflate_all(data);
    EXPECT_LT(packed.size(), data.size());
    bytes back(data.size());
    // size goes in as the buffer capacity and comes back as the count written.
    uLongf size = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &size, packed.data(), static_cast<uLong>(packed.size())),
              Z_OK);
    EXPECT_EQ(size, data.size());
    EXPECT_EQ(back, data);
}

TEST(StbImageSmoke, DecodesPngIntoRgba) {
    const int w = 3, h = 2;
    const bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const bytes png = make_png(w, h, rgb);

    int iw = 0, ih = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &iw, &ih, &channels, 4);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(iw, w);
    EXPECT_EQ(ih, h);
    EXPECT_EQ(channels, 3);
    for (int i = 0; i < w * h; i++) {
        EXPECT_EQ(pixels[i * 4 + 0], rgb[i * 3 + 0]) << "pixel " << i;
        EXPECT_EQ(pixels[i * 4 + 1], rgb[i * 3 + 1]) << "pixel " << i;
        EXPECT_EQ(pixels[i * 4 + 2], rgb[i * 3 + 2]) << "pixel " << i;
        EXPECT_EQ(pixels[i * 4 + 3], 255) << "pixel " << i;
    }
    stbi_image_free(pixels);

    // A picture cut short is refused, not decoded from whatever follows.
    const bytes cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    EXPECT_EQ(
        stbi_load_from_memory(cut.data(), static_cast<int>(cut.size()), &iw, &ih, &channels, 4),
        nullptr);
}

} // namespace
