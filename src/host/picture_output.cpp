#include "host/picture_output.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/board/video/row_pool.h"
#include "host/frame_pacing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int render_scale_for(int scale, int antialiasing) {
    const int s = std::max(1, scale);
    const int f = std::max(1, std::min(antialiasing, 12 / s));
    return s * f;
}

int antialias_factor(int render_scale, int scale) {
    return std::max(1, render_scale / std::max(1, scale));
}

namespace {

// floor(x / area) for the block sums that occur (x <= area * 255, area <= 144) as a 64-bit
// product with m = ceil(2^32 / area): m * area exceeds 2^32 by less than area, so the error
// x * (m * area - 2^32) / 2^32 stays below 1 / area and the floor is exact.
struct block_divider {
    uint64_t m;
    explicit block_divider(uint32_t area) : m(((uint64_t(1) << 32) + area - 1) / area) {}
    uint32_t operator()(uint32_t x) const { return uint32_t((x * m) >> 32); }
};

#if defined(__SSE2__)
// A factor-2 row four output pixels at a time from two rows of eight: the channels widened
// to 16 bits, the rows added, then each pixel's right neighbour; the sums fit 16 bits and a
// shift by 2 is the exact floor of the average. The top byte is dropped as in the plain
// row. Returns the number of output pixels done.
template <class Half>
__m128i pair_sums(__m128i top, __m128i bottom, Half half) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rows = _mm_add_epi16(half(top, zero), half(bottom, zero));
    return _mm_add_epi16(rows, _mm_srli_si128(rows, 8)); // lanes 0-3: the pixel pair's sum
}

int downsample_pairs(const uint32_t* block_row, size_t stride, uint32_t* row, int out_width) {
    const __m128i colour = _mm_set1_epi32(0x00ffffff);
    int x = 0;
    for (; x + 4 <= out_width; x += 4) {
        __m128i sums[2];
        for (int h = 0; h < 2; ++h) {
            const uint32_t* at = block_row + size_t(x) * 2 + size_t(h) * 4;
            const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + stride));
            // The halves as lambdas: the intrinsics have no address in an unoptimised build.
            const __m128i lo = pair_sums(
                top, bottom, [](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); });
            const __m128i hi = pair_sums(
                top, bottom, [](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); });
            sums[h] = _mm_srli_epi16(_mm_unpacklo_epi64(lo, hi), 2);
        }
        const __m128i packed = _mm_and_si128(_mm_packus_epi16(sums[0], sums[1]), colour);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), packed);
    }
    return x;
}
#else
int downsample_pairs(const uint32_t*, size_t, uint32_t*, int) { return 0; }
#endif

// One output row. Red and blue are summed together in two 16-bit lanes of one word (at most
// 12 x 12 x 255 per lane), green in its own. N is the factor when known at compile time,
// else 0.
template <int N>
void downsample_row(const uint32_t* block_row, size_t stride, int n, uint32_t* row, int out_width,
                    const block_divider& divide) {
    if constexpr (N != 0) n = N;
    int x = 0;
    if constexpr (N == 2) x = downsample_pairs(block_row, stride, row, out_width);
    for (; x < out_width; ++x) {
        uint32_t red_blue = 0, green = 0;
        const uint32_t* block = block_row + size_t(x) * size_t(n);
        for (int dy = 0; dy < n; ++dy, block += stride)
            for (int dx = 0; dx < n; ++dx) {
                red_blue += block[dx] & 0x00ff00ffu;
                green += block[dx] & 0x0000ff00u;
            }
        if constexpr (N == 2) { // a shift divides both lanes at once
            row[x] = (red_blue >> 2 & 0x00ff00ffu) | (green >> 2 & 0x0000ff00u);
        } else {
            row[x] =
                divide(red_blue >> 16) << 16 | divide(green >> 8) << 8 | divide(red_blue & 0xffff);
        }
    }
}

} // namespace

void downsample_rows(const bitmap_rgb32& src, int n, uint32_t* out, int out_width, int first,
                     int last) {
    const size_t stride = size_t(src.width);
    downsample_block_rows(src.pixels.data() + size_t(first) * size_t(n) * stride, stride, n,
                          out + size_t(first) * size_t(out_width), out_width, last - first);
}

void downsample_block_rows(const uint32_t* block_rows, size_t stride, int n, uint32_t* out,
                           int out_width, int rows) {
    const block_divider divide(uint32_t(n) * uint32_t(n));
    auto row_with = [&](auto one_row) {
        for (int y = 0; y < rows; ++y)
            one_row(block_rows + size_t(y) * size_t(n) * stride, stride, n,
                    out + size_t(y) * size_t(out_width), out_width, divide);
    };
    switch (n) {
        case 2: row_with(downsample_row<2>); break;
        case 3: row_with(downsample_row<3>); break;
        default: row_with(downsample_row<0>); break;
    }
}

const uint32_t* picture_output::picture(const bitmap_rgb32& board_picture, int n) {
    n = std::max(1, n);
    width = board_picture.width / n;
    height = board_picture.height / n;
    if (n == 1) return board_picture.pixels.data();
    if (averaged(board_picture, n)) return buffer.data();
    buffer.resize(size_t(width) * size_t(height));
    const int w = width;
    uint32_t* out = buffer.data();
    row_pool::run(height, [&](int first, int last) {
        downsample_rows(board_picture, n, out, w, first, last);
    });
    return buffer.data();
}

void picture_output::attach(tavrin& board, int n) {
    detach();
    if (n <= 1) return;
    source = &board;
    factor = n;
    buffer.resize(size_t(board.output.width / n) * size_t(board.output.height / n));
    told = ~uint64_t(0);
    misfit = ~uint64_t(0);
    lit_picture = ~uint64_t(0);
    board.rows_final = [this](int first, int last, const uint32_t* rows) {
        average_rows(first, last, rows);
    };
    board.keep_output = false;
}

void picture_output::detach() {
    if (source) {
        source->rows_final = nullptr;
        source->keep_output = true;
    }
    source = nullptr;
}

void picture_output::average_rows(int first, int last, const uint32_t* rows) {
    const bitmap_rgb32& board_picture = source->output;
    const int n = factor;
    const int w = board_picture.width / n;
    const int rows_each = source->render_scale / n; // output rows of a native row
    if (source->render_scale % n != 0 || board_picture.width % n != 0 ||
        size_t(w) * size_t(board_picture.height / n) != buffer.size()) {
        misfit = source->pictures_drawn;
        return;
    }
    told = source->pictures_drawn;
    const size_t stride = size_t(board_picture.width);
    const size_t row_pixels = stride * size_t(source->render_scale); // of a native row
    downsample_block_rows(rows, stride, n, buffer.data() + size_t(first * rows_each) * size_t(w), w,
                          (last - first) * rows_each);
    if (pixels_lit(rows, size_t(first) * row_pixels, size_t(last - first) * row_pixels))
        lit_picture = source->pictures_drawn;
}

bool picture_output::lit(const bitmap_rgb32& board_picture) const {
    if (averaged(board_picture, factor)) return lit_picture == source->pictures_drawn;
    return picture_lit(board_picture);
}

// Whether the buffer holds the board's current picture, every row of it averaged into the
// buffer as it was finished (a resize counts as a new picture, so a told one has the current
// size).
bool picture_output::averaged(const bitmap_rgb32& board_picture, int n) const {
    return source && &board_picture == &source->output && n == factor &&
           told == source->pictures_drawn && misfit != source->pictures_drawn;
}

std::string next_screenshot_path(const std::string& folder, int& number) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (; number < 1000; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "/shot%03d.png", number);
        std::string path = folder + name;
        if (!fs::exists(path, ec)) {
            ++number;
            return path;
        }
    }
    return {};
}
