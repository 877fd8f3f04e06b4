// Start-up patches: the ROM patches keyed by CRC-32 (reached with forged images), the EEPROM
// settings patch and its CRC-16, the window layout of the substitute's image, the boot marker.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "board_fixture.h"
#include "core/board/startup_patches.h"

namespace {

using namespace startup_patches;

uint32_t crc_at(const std::vector<uint8_t>& image, size_t offset, size_t length) {
    return static_cast<uint32_t>(crc32(0, image.data() + offset, static_cast<uInt>(length)));
}

// Chooses the four bytes at image[at, at + 4) so that the CRC-32 of image[offset, offset +
// length) becomes target. The CRC is affine in those 32 bits, so the bits are found by
// solving a 32 x 32 linear system over GF(2).
void forge_crc(std::vector<uint8_t>& image, size_t offset, size_t length, size_t at,
               uint32_t target) {
    auto set_x = [&](uint32_t x) {
        for (int i = 0; i < 4; i++) image[at + i] = static_cast<uint8_t>(x >> (8 * i));
    };
    set_x(0);
    uint32_t base = crc_at(image, offset, length);
    uint32_t basis[32] = {}, combo[32] = {}; // indexed by pivot bit
    for (int i = 0; i < 32; i++) {
        set_x(1u << i);
        uint32_t v = crc_at(image, offset, length) ^ base, c = 1u << i;
        for (int b = 31; b >= 0 && v; b--) {
            if (!(v >> b & 1)) continue;
            if (!basis[b]) {
                basis[b] = v;
                combo[b] = c;
                v = 0;
            } else {
                v ^= basis[b];
                c ^= combo[b];
            }
        }
    }
    uint32_t want = target ^ base, x = 0;
    for (int b = 31; b >= 0; b--) {
        if (want >> b & 1) {
            ASSERT_NE(basis[b], 0u);
            want ^= basis[b];
            x ^= combo[b];
        }
    }
    set_x(x);
    ASSERT_EQ(crc_at(image, offset, length), target);
}

constexpr uint32_t patch_a_offset = 0x13C01C2, patch_b_offset = 0xFD080F;

// A main-program image with random bytes where the patches go, signed with the keys.
std::vector<uint8_t> keyed_image(size_t size) {
    std::vector<uint8_t> image(size, 0);
    std::mt19937 rng(7);
    for (size_t i = patch_b_offset; i < patch_b_offset + 9; i++)
        image[i] = static_cast<uint8_t>(rng());
    forge_crc(image, patch_b_offset, 9, patch_b_offset + 2, 0x9DBD988F);
    if (size >= patch_a_offset + 40) {
        for (size_t i = patch_a_offset; i < patch_a_offset + 40; i++)
            image[i] = static_cast<uint8_t>(rng());
        forge_crc(image, patch_a_offset, 40, patch_a_offset + 20, 0x71D41CDA);
    }
    return image;
}

TEST(rom_patches, BothApplyOnceToAKeyedImage) {
    std::vector<uint8_t> image = keyed_image(0x1400000);
    std::vector<uint8_t> before = image;
    EXPECT_EQ(apply_game_patches(image), 2);
    const uint8_t a[12] = {0x20, 0, 0, 0, 0x02, 0, 0, 0, 0x0E, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image.data() + patch_a_offset, a, 12), 0);
    for (size_t i = patch_a_offset + 12; i < patch_a_offset + 40; i++) EXPECT_EQ(image[i], 0) << i;
    for (size_t i = patch_b_offset; i < patch_b_offset + 9; i++) EXPECT_EQ(image[i], 0x20) << i;
    // Nothing outside the two ranges changed.
    EXPECT_EQ(image[patch_a_offset - 1], before[patch_a_offset - 1]);
    EXPECT_EQ(image[patch_a_offset + 40], before[patch_a_offset + 40]);
    EXPECT_EQ(image[patch_b_offset + 9], before[patch_b_offset + 9]);
    std::vector<uint8_t> patched = image;
    EXPECT_EQ(apply_game_patches(image), 0);
    EXPECT_EQ(image, patched);
}

TEST(rom_patches, ShortImageGetsOnlyTheFixedAreaPatch) {
    std::vector<uint8_t> image = keyed_image(0x13C01E9); // patch A needs 0x13C01EA bytes
    EXPECT_EQ(apply_game_patches(image), 1);
    EXPECT_EQ(image[patch_b_offset], 0x20);
}

TEST(rom_patches, PatchNeedsTheKeyAndTheLength) {
    std::vector<uint8_t> image(64, 0xab);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint32_t key = crc_at(image, 10, 4);
    EXPECT_FALSE(patch_image(image, 10, 4, key ^ 1, bytes));
    EXPECT_FALSE(patch_image(image, 62, 4, key, bytes));
    EXPECT_FALSE(patch_image(image, 0xffffffff, 4, key, bytes));
    EXPECT_EQ(image, std::vector<uint8_t>(64, 0xab));
    EXPECT_TRUE(patch_image(image, 60, 4, key, bytes));
    EXPECT_EQ(image[63], 4);
}

TEST(rom_patches, TheV60SeesBothPatchesThroughTheBoard) {
    auto b = board_test::make_board(keyed_image(0x1800000));
    EXPECT_EQ(b->apply_rom_patches(), 2);
    EXPECT_EQ(b->read8(0xFD080F), 0x20);
    EXPECT_EQ(b->read8(0xFD0817), 0x20);
    b->write16(0xe00004, 0x31); // bank 3 in the window at 0x100000
    EXPECT_EQ(b->read8(0x1C01C2), 0x20);
    EXPECT_EQ(b->read8(0x1C01C6), 0x02);
    EXPECT_EQ(b->read8(0x1C01CA), 0x0E);
    EXPECT_EQ(b->apply_rom_patches(), 0);
    // The general form: key and length checked against the image.
    const uint8_t bytes[2] = {0xaa, 0xbb};
    uint32_t key = crc_at(b->regions.maincpu, 0x1000, 2);
    EXPECT_FALSE(b->patch_rom(0x1000, 2, key ^ 0x80000000u, bytes));
    EXPECT_FALSE(b->patch_rom(static_cast<uint32_t>(b->regions.maincpu.size() - 1), 2, key, bytes));
    EXPECT_TRUE(b->patch_rom(0x1000, 2, key, bytes));
    EXPECT_EQ(b->read16(0x1000), 0xbbaa);
}

TEST(settings_patch, Crc16CheckValue) {
    const char* check = "123456789";
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
    EXPECT_EQ(crc16(nullptr, 0), 0);
}

// A signed settings block with some content.
void signed_block(uint16_t* words) {
    for (int i = 0; i < 64; i++) words[i] = static_cast<uint16_t>(0x0101 * i + 0x2345);
    words[0] = 0x4452;
    words[1] = 0x554E;
}

TEST(settings_patch, SetsBothSettingsAndResignsTheBlock) {
    uint16_t words[64];
    signed_block(words);
    uint16_t before[64];
    std::memcpy(before, words, sizeof words);
    ASSERT_TRUE(patch_settings_words(words));
    EXPECT_EQ(words[8], 0x1900 | (before[8] & 0xff));
    EXPECT_EQ(words[10], 0x0100 | (before[10] & 0xff));
    for (int i = 0; i < 64; i++) {
        if (i != 4 && i != 8 && i != 10) {
            EXPECT_EQ(words[i], before[i]) << i;
        }
    }
    // Words 8-63 high byte first, followed by the CRC most significant byte first, leave a
    // zero remainder; the word holds the CRC with its bytes swapped.
    std::vector<uint8_t> bytes;
    for (int i = 8; i < 64; i++) {
        bytes.push_back(static_cast<uint8_t>(words[i] >> 8));
        bytes.push_back(static_cast<uint8_t>(words[i]));
    }
    bytes.push_back(static_cast<uint8_t>(words[4]));
    bytes.push_back(static_cast<uint8_t>(words[4] >> 8));
    EXPECT_EQ(crc16(bytes.data(), bytes.size()), 0);
    // A second pass changes nothing.
    std::memcpy(before, words, sizeof words);
    EXPECT_FALSE(patch_settings_words(words));
    EXPECT_EQ(std::memcmp(before, words, sizeof words), 0);
}

TEST(settings_patch, UnsignedOrAlreadyPatchedBlocksAreLeftAlone) {
    uint16_t words[64];
    for (uint16_t& w : words) w = 0xffff; // a fresh 93C46
    EXPECT_FALSE(patch_settings_words(words));
    for (uint16_t w : words) EXPECT_EQ(w, 0xffff);
    signed_block(words);
    words[1] = 0x554F;
    EXPECT_FALSE(patch_settings_words(words));
    signed_block(words);
    words[8] = 0x19aa; // already set: word 10 and the checksum stay as they are
    EXPECT_FALSE(patch_settings_words(words));
    EXPECT_EQ(words[10], 0x0101 * 10 + 0x2345);
    EXPECT_EQ(words[4], 0x0101 * 4 + 0x2345);
}

TEST(settings_patch, WindowImageKeepsWordsHighByteFirst) {
    uint8_t window[2048] = {};
    window[255] = 0x77;
    window[384] = 0x88;
    const uint8_t head[4] = {'D', 'R', 'U', 'N'};
    std::memcpy(window + 256, head, 4);
    window[272] = 0x05; // word 8
    window[273] = 0x66;
    window[277] = 0x44; // low half of word 10
    uint16_t words[64];
    window_to_words(window, words);
    EXPECT_EQ(words[0], 0x4452);
    EXPECT_EQ(words[1], 0x554E);
    ASSERT_TRUE(patch_settings_words(words));
    words_to_window(words, window);
    EXPECT_EQ(window[272], 0x19);
    EXPECT_EQ(window[273], 0x66);
    EXPECT_EQ(window[276], 0x01);
    EXPECT_EQ(window[277], 0x44);
    // Bytes 264 and 265: the low and then the high byte of the CRC.
    std::vector<uint8_t> block(window + 272, window + 384);
    uint16_t crc = crc16(block.data(), block.size());
    EXPECT_EQ(window[264], crc & 0xff);
    EXPECT_EQ(window[265], crc >> 8);
    EXPECT_EQ(window[255], 0x77);
    EXPECT_EQ(window[384], 0x88);
}

TEST(boot_marker, ReadsTheLittleEndianWordAt17F0) {
    std::vector<uint8_t> work_ram(262144, 0);
    EXPECT_EQ(boot_marker(work_ram), 0u);
    work_ram[0x17f3] = 0x80;
    EXPECT_EQ(boot_marker(work_ram), 0x80000000u);
    work_ram[0x17f0] = 0xf0;
    work_ram[0x17f1] = 0x20;
    work_ram[0x17f2] = 0x50;
    work_ram[0x17f3] = 0x00;
    EXPECT_EQ(boot_marker(work_ram), 0x5020f0u);
    EXPECT_EQ(boot_marker(std::vector<uint8_t>(16, 1)), 0u);
}

} // namespace
