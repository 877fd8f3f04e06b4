/*
 * Decides how many frames the host loop runs, either from the fill of the audio queue or from
 * frame_clock, and where between frames the smoothed picture lies. update_hold runs the picture
 * hold as a small state machine: each frame it is given the quad count and whether the picture is
 * lit, and its state carries over in smoothing_hold between calls, reset by clear or start.
 * timing_title formats the statistics gathered over a window.
 */
#include "host/frame_pacing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int frames_for_queue(int queued_bytes) {
    // For example, 7000 bytes run no frame, 3000 run two and 5000 run one.
    if (queued_bytes > queue_full_bytes) return 0;
    return queued_bytes < queue_low_bytes ? 2 : 1;
}

int frame_clock::due(uint64_t now) {
    // Signed: after a resynchronisation the clock lies ahead of now.
    const int64_t ahead = int64_t(now - clock);
    if (ahead < 0) return 0;
    // Whole periods due; for example, now 40 ms past clock gives d = 2 and advances the clock
    // 34.768 ms, and the remainder is left for phase.
    const uint64_t d = uint64_t(ahead) / frame_period_ns;
    if (d > 4) {
        // Rather than catch up with many frames, one frame runs and the clock jumps one period
        // past now.
        clock = now + frame_period_ns;
        return 1;
    }
    clock += d * frame_period_ns;
    return int(d);
}

double frame_clock::phase(uint64_t now) const {
    const int64_t since = int64_t(now - clock);
    if (since <= 0) return 0.0;
    return std::min(1.0, double(since) / double(frame_period_ns));
}

double smoothing_moment(uint64_t frame_count, bool from_queue, int queued_bytes, double phase) {
    const double base = double(frame_count) - 1.0;
    // queue_low_bytes is about one frame of sound, so a fuller queue moves the moment back; for
    // example, frame_count 10 with 3336 bytes gives 10, and with 6671 bytes about 9.0003; the
    // result is capped at frame_count.
    const double t = from_queue ? base + 2.0 - queued_bytes / double(queue_low_bytes)
                                : base + std::min(1.0, phase);
    return std::min(double(frame_count), t);
}

void smoothing_hold::clear() {
    holding = false;
    hold_frames = 0;
    quads_now = 0;
    quads_before = 0;
}

void smoothing_hold::start() {
    holding = true;
    hold_frames = 1;
    quads_now = 0;
    quads_before = 0;
    armed = false;
}

bool picture_lit(const bitmap_rgb32& picture) {
    const size_t count = std::min(picture.pixels.size(), size_t(std::max(0, picture.width)) *
                                                             size_t(std::max(0, picture.height)));
    return pixels_lit(picture.pixels.data(), 0, count);
}

bool pixels_lit(const uint32_t* pixels, size_t first, size_t count) {
    constexpr size_t step = 97;
    // Starts at the first pixel whose absolute number is a multiple of 97; for example, first =
    // 100 gives i = 94, which is pixel 194 = 2 × 97.
    for (size_t i = (step - first % step) % step; i < count; i += step) {
        const uint32_t p = pixels[i];
        // Each channel of 0x00RRGGBB is tested against 12.
        if (((p >> 16) & 0xff) > 12 || ((p >> 8) & 0xff) > 12 || (p & 0xff) > 12) return true;
    }
    return false;
}

hold_result update_hold(smoothing_hold& hold, int quads_drawn, bool lit) {
    // After the shift, earlier is the quad count from two frames back, quads_before is the last
    // frame's and quads_now is this frame's.
    const int earlier = hold.quads_before;
    hold.quads_before = hold.quads_now;
    hold.quads_now = quads_drawn;
    if (hold.quads_now > 0) hold.armed = true;

    hold_result r;
    // An unlit picture is always uploaded, and the hold state is left as it was apart from the
    // counts.
    if (!lit) {
        r.upload = true;
        return r;
    }
    if (!hold.holding) {
        // Without polygons the hold starts, unless it already ran since polygons were last
        // seen (a lasting screen without polygons is then shown, not held again).
        if (hold.quads_now == 0 && hold.armed) {
            hold.holding = true;
            hold.hold_frames = 1;
            hold.armed = false;
        } else {
            r.upload = true;
        }
        return r;
    }
    const bool settled =
        hold.quads_now > 0 && earlier > 0 &&
        int64_t(hold.quads_now) >= 4 * std::llabs(int64_t(hold.quads_now) - earlier);
    bool end = settled;
    // hold_frames starts at 1, so without settling the hold ends once the count passes 45.
    if (!end) end = ++hold.hold_frames > 45;
    if (end) {
        hold.holding = false;
        r.reset_smoothing = true;
        r.upload = true;
    }
    return r;
}

std::string timing_title(const frame_stats& st, int scale, uint64_t now_ns) {
    // safe avoids division by zero; the window covers 120 passes, game time is averaged over the
    // frames the board rate would give in s, and picture time is averaged per pass.
    const double s = double(now_ns - st.window_start_ns) / 1e9;
    const double safe = s > 0 ? s : 1e-9;
    char text[256];
    std::snprintf(text, sizeof text,
                  "Gralbex  %dx  %.0f pictures/s  game %.1f ms/frame (max %.1f)  picture %.1f ms  "
                  "sound dropouts %d",
                  scale, 120.0 / safe, double(st.game_ns) / (board_frame_rate * safe) / 1e6,
                  double(st.longest_game_ns) / 1e6, double(st.picture_ns) / 120e6, st.dropouts);
    return text;
}
