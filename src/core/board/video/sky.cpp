// The stage sky at the render scale: made once per stage, scale, filter or
// decode (softened and enlarged with the cubic filter, enlarged as it stands,
// or a replacement resampled linearly), then copied into the output in place
// of tile layer 4 with sub-pixel offsets.
#include "core/board/tavrin.h"
#include "core/board/video/render_switches.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t no_pixel = 0xffffffffu;
constexpr int sky_first_row = 48; // the sky starts at tilemap row 6
constexpr int middle_column = 248;

uint8_t channel(float sum) {
    return static_cast<uint8_t>(std::clamp(static_cast<int>(sum + 0.5f), 0, 255));
}

// Sums of weight x channel over the pairs of destination i, reading channel
// c of source s at value(s, c).
template <class Value>
void weigh(const resample_kernel& k, int i, float* sum, Value&& value) {
    sum[0] = sum[1] = sum[2] = 0;
    const float* pair = k.taps.data() + k.tap_first[i];
    for (int p = 0; p < k.tap_count[i]; ++p, pair += 2) {
        const int s = static_cast<int>(pair[1]);
        for (int c = 0; c < 3; ++c) sum[c] += pair[0] * value(s, c);
    }
}

} // namespace

void tavrin::set_background_filter(int mode) {
    background_filter = static_cast<uint8_t>(mode);
    scaled_sky_owner = nullptr;
}

void tavrin::drop_scaled_sky() {
    std::vector<uint32_t>().swap(scaled_sky);
    scaled_sky_owner = nullptr;
}

bool tavrin::scale_sky(const sky_art& art) {
    const int s = render_scale;
    const int64_t W = int64_t{2048} * s;
    const int64_t H = int64_t{art.rows} * 8 * s;
    drop_scaled_sky(); // the old sky goes before the new one is made
    scaled_sky_owner = &art;
    scaled_sky_scale = s;

    const bool replacement = !art.from_rom;
    const bool soft = !replacement && background_filter != 0;
    const int mode = replacement ? resample_linear : soft ? resample_cubic : resample_nearest;
    const int sw = art.width, sh = art.height;
    if (sw < 1 || sh < 1 || art.picture.size() < static_cast<uint64_t>(sw) * sh) return false;
    std::vector<float> middle;
    std::vector<uint32_t> softened;
    try {
        if (soft) softened = soften(art.picture, sw, sh);
        middle.assign(static_cast<size_t>(W * sh * 3), 0.0f);
        scaled_sky.assign(static_cast<size_t>(W * H), 0);
    } catch (const std::bad_alloc&) {
        // Too large for this machine: the cache stays empty for this stage
        // and scale, and layer 4 is drawn from its tiles instead.
        std::vector<float>().swap(middle);
        drop_scaled_sky();
        scaled_sky_owner = &art;
        return false;
    }
    const std::vector<uint32_t>& src = soft ? softened : art.picture;
    const resample_kernel kx = make_resample_kernel(sw, static_cast<int>(W), true, mode);
    const resample_kernel ky = make_resample_kernel(sh, static_cast<int>(H), false, mode);

    run_rows(sh, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            const uint32_t* row = src.data() + static_cast<size_t>(r) * sw;
            float* out = middle.data() + static_cast<size_t>(r) * W * 3;
            for (int j = 0; j < W; ++j, out += 3)
                weigh(kx, j, out,
                      [&](int x, int c) { return float((row[x] >> (16 - 8 * c)) & 0xff); });
        }
    });
    run_rows(static_cast<int>(H), [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            uint32_t* out = scaled_sky.data() + static_cast<size_t>(i) * W;
            for (int j = 0; j < W; ++j) {
                float sum[3];
                weigh(ky, i, sum, [&](int y, int c) {
                    return middle[(static_cast<size_t>(y) * W + j) * 3 + c];
                });
                out[j] = uint32_t(channel(sum[0])) << 16 | uint32_t(channel(sum[1])) << 8 |
                         channel(sum[2]);
            }
        }
    });
    return true;
}

bool tavrin::draw_sky(bitmap_rgb32& out, float dx, float dy) {
    static const bool log_sky = env_set("QZ_LOG_SKY");
    const sky_art* art = current_stage;
    if (!art) return false;
    const int s = render_scale;
    if (art != scaled_sky_owner || s != scaled_sky_scale) scale_sky(*art);
    if (scaled_sky.empty()) return false;

    const int side = side_columns;
    const int nw = native_frame.width;
    const int W = 2048 * s;
    const int H = art->rows * 8 * s;
    auto capture_at = [&](int row) {
        return layer_capture[static_cast<size_t>(row) * nw + side + middle_column];
    };
    if (layer_capture.size() < static_cast<size_t>(nw) * native_height) return true;

    int anchor = -1, sky_row = 0;
    for (int i = 0; i < native_height && anchor < 0; ++i) {
        const uint32_t word = capture_at(i);
        const int y = static_cast<int>((word >> 9) & 0x1ff) - sky_first_row;
        if (word != no_pixel && (word >> 18) == 2 && y >= 0 && y < art->rows * 8) {
            anchor = i;
            sky_row = y;
        }
    }
    if (anchor < 0) return true; // nothing of the sky is in the middle column

    const float fs = static_cast<float>(s);
    const long x =
        std::lroundf((static_cast<float>(sky_base) + dx - static_cast<float>(side)) * fs);
    const int x0 = static_cast<int>(((x % W) + W) % W);
    if (log_sky)
        std::fprintf(stderr, "K %.3f base %d dx %.3f x %.3f dy %.3f\n", smooth_time, sky_base,
                     double(dx), double(static_cast<float>(sky_base) + dx), double(dy));
    const int y0 = (sky_row - anchor) * s + static_cast<int>(std::lroundf(fs * dy));

    run_rows(s * native_height, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            const int n = std::clamp(static_cast<int>(std::floor((dy * fs + float(r)) / fs)), 0,
                                     native_height - 1);
            if (capture_at(n) == no_pixel) continue;
            const uint32_t* src =
                scaled_sky.data() + static_cast<size_t>(std::clamp(r + y0, 0, H - 1)) * W;
            uint32_t* dst = out.pixels.data() + static_cast<size_t>(r) * out.width;
            for (int done = 0, from = x0; done < out.width; from = 0) {
                const int n_px = std::min(out.width - done, W - from);
                std::memcpy(dst + done, src + from, sizeof(uint32_t) * n_px);
                done += n_px;
            }
        }
    });
    return true;
}
