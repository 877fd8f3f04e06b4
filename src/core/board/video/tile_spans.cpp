// Tile groups: a straight loop per group where all eight pixels are drawn and
// no source wrap falls inside, each pixel alone otherwise; the AVX2 version
// gathers and stores any group that does not wrap in one go.
#include "core/board/video/tile_spans.h"

#include <immintrin.h>

namespace {

constexpr int map_mask = 511;
constexpr int last_straight = 512 - 8; // a group from a later column wraps

uint32_t colour_of(const tile_groups& g, int col) { return g.colours[g.pix[col] & 0x1fff]; }

// The drawn pixels of group k one by one, with their source-map entries.
void put_bits(const tile_groups& g, int k, unsigned bits) {
    const int x = 8 * k;
    for (; bits; bits &= bits - 1) {
        const int i = x + __builtin_ctz(bits);
        const int col = (g.col + i) & map_mask;
        g.out[i] = colour_of(g, col);
        if (g.map) g.map[i] = g.tag | static_cast<uint32_t>(col);
    }
}

void put_groups_baseline(const tile_groups g) {
    for (int k = 0; k < g.groups; ++k) {
        const unsigned bits = g.bits[k];
        const int col = (g.col + 8 * k) & map_mask;
        if (bits == 0xff && col <= last_straight && !g.map) {
            uint32_t* out = g.out + 8 * k;
            for (int i = 0; i < 8; ++i) out[i] = colour_of(g, col + i);
        } else if (bits) {
            put_bits(g, k, bits);
        }
    }
}

// g is copied so that its fields stay in registers across the stores.
[[gnu::target("avx2")]] void put_groups_avx2(const tile_groups g) {
    const __m256i lane_bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i colour_mask = _mm256_set1_epi32(0x1fff);
    const int* colours = reinterpret_cast<const int*>(g.colours);
    for (int k = 0; k < g.groups; ++k) {
        const unsigned bits = g.bits[k];
        if (!bits) continue;
        const int col = (g.col + 8 * k) & map_mask;
        if (col > last_straight) {
            put_bits(g, k, bits);
            continue;
        }
        const __m128i pens = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.pix + col));
        const __m256i index = _mm256_and_si256(_mm256_cvtepu16_epi32(pens), colour_mask);
        const __m256i px = _mm256_i32gather_epi32(colours, index, 4);
        int* out = reinterpret_cast<int*>(g.out + 8 * k);
        if (bits == 0xff) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), px);
        } else {
            const __m256i sel =
                _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(bits)), lane_bits);
            _mm256_maskstore_epi32(out, _mm256_cmpeq_epi32(sel, lane_bits), px);
        }
    }
}

} // namespace

void put_tile_groups(const tile_groups& g, simd_path path) {
    if (path == simd_path::avx2 && !g.map)
        put_groups_avx2(g);
    else
        put_groups_baseline(g);
}
