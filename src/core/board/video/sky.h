// Records of the stage skies and the whole-screen replacement pictures, the
// weights of a one-dimensional resample, and the 64-bit word hash with which
// the video code recognises sky columns, sky sources and unchanged display
// lists. stage_detect.cpp recognises the skies, resample.cpp holds the
// kernels and the softening, sky.cpp scales and draws a sky,
// side_columns.cpp fills the wide-screen sides from a screen picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// FNV-1a style hash over whole 16- or 32-bit values (not bytes), from the
// video code's own start value.
constexpr uint64_t word_hash_start = 0x14650fb0739d0383ull;
constexpr uint64_t word_hash_prime = 0x100000001b3ull;

constexpr uint64_t word_hash_step(uint64_t h, uint64_t v) { return (h ^ v) * word_hash_prime; }

// Hash of count values taken every stride elements from words, continuing h.
template <class W>
uint64_t word_hash64(const W* words, size_t count, size_t stride = 1,
                     uint64_t h = word_hash_start) {
    for (size_t i = 0; i < count; ++i)
        h = word_hash_step(h, static_cast<uint64_t>(words[i * stride]));
    return h;
}

// One stage's sky: the tilemap read from the game's sky-art record, the
// hashes that recognise its columns, and the picture drawn in place of tile
// layer 4 (decoded from the live tiles, or a replacement from the host).
struct sky_art {
    std::string key;
    int rows = 0;                                // tile rows, 1..48
    std::vector<uint16_t> tilemap;               // rows x 256 tile words
    std::unordered_map<uint64_t, int> column_of; // column hash -> column, unique ones only
    std::vector<uint32_t> picture;               // 0x00RRGGBB, width x height
    int width = 0, height = 0;
    bool from_rom = true;             // picture decoded from the tiles, else a replacement
    std::vector<uint32_t> palettes;   // banks used by tilemap, in order of first use
    std::vector<uint32_t> characters; // characters used by tilemap, in order of first use
    int period = 256;                 // horizontal repeat in tile columns
    uint64_t decoded_hash = 0;        // source hash at the last decode
    uint64_t seen_hash = 0;           // source hash at the last check
    int stable_count = 0;             // checks in a row that saw seen_hash
};

// A replacement picture for a whole screen ("title" or "select"), found by
// the backdrop hash of its tilemap.
struct screen_picture {
    std::string key;
    uint32_t hash = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB
    int width = 0, height = 0;
};

// Weights for resampling n source samples to m destination samples: the
// pairs (weight, source index) of destination i start at float tap_first[i]
// of taps and number tap_count[i].
struct resample_kernel {
    std::vector<int> tap_first;
    std::vector<int> tap_count;
    std::vector<float> taps;
};

// Resample modes.
enum : int { resample_linear = 0, resample_nearest = 1, resample_cubic = 2 };
