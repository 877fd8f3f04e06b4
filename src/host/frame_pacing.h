// Pacing of the frame loop (audio queue or clock), the in-between moment for motion
// smoothing, the picture hold and the frame-timing statistics.
#pragma once

#include <cstdint>
#include <string>

#include "core/board/video/bitmap.h"

// The board's frame period: 424 lines of 41 us.
constexpr uint64_t frame_period_ns = 17384000;
constexpr double board_frame_rate = 57.52416014726185;
// Audio queue limits in bytes (48 kHz, 16-bit stereo): the host keeps between one and two
// frames of sound queued.
constexpr int queue_full_bytes = 6671;
constexpr int queue_low_bytes = 3336;
// Frames run per pass while Tab is held.
constexpr int fast_forward_frames = 8;

// Frames to run for the bytes queued in the audio stream: none above the full mark, two below
// the low mark, else one.
int frames_for_queue(int queued_bytes);

// Clock pacing without audio: the time up to which frames have been accounted for.
struct frame_clock {
    uint64_t clock = 0;

    // Frames due at now; advances the clock by as many periods. More than 4 due: the host is
    // behind and resynchronises (one frame, the clock one period ahead of now). While now lies
    // before the clock (right after a resynchronisation), none are due.
    int due(uint64_t now);
    // The phase of now within the current period, 0 to 1 (0 while now lies before the clock).
    double phase(uint64_t now) const;
};

// The moment whose in-between picture is presented: with audio, from the queue; otherwise
// from the clock's phase. Never later than the newest frame.
double smoothing_moment(uint64_t frame_count, bool from_queue, int queued_bytes, double phase);

// The picture hold: the presented picture is frozen while the game shows lit pictures without
// polygons (a polygon scene returning from a 2D screen), so that smoothing restarts cleanly.
struct smoothing_hold {
    bool holding = false;
    int hold_frames = 0;
    int quads_now = 0;
    int quads_before = 0;
    // A new hold may start only after polygons were seen since the last hold began; without
    // this, a lasting lit screen without polygons would freeze again every 45 frames.
    bool armed = true;

    void clear(); // not holding, counts 0
    void start(); // holding from reset_game: hold frames 1, counts 0
};

// True when a sampled pixel (every 97th in memory order) has a channel above 12.
bool picture_lit(const bitmap_rgb32& picture);
// The same for count pixels of a picture from its pixel number first on (the samples being
// those whose number is a multiple of 97), pixels pointing at pixel first.
bool pixels_lit(const uint32_t* pixels, size_t first, size_t count);

// What the hold decides after a frame.
struct hold_result {
    bool upload = false;          // the picture is to be uploaded
    bool reset_smoothing = false; // the hold ended: the smoothing history starts afresh
};
hold_result update_hold(smoothing_hold& hold, int quads_drawn, bool lit);

// Frame-timing statistics, reported in the window title every 120 passes.
struct frame_stats {
    bool shown = false;
    int passes = 0;
    int dropouts = 0;
    uint64_t game_ns = 0;
    uint64_t longest_game_ns = 0;
    uint64_t picture_ns = 0;
    uint64_t window_start_ns = 0;
};
std::string timing_title(const frame_stats& st, int scale, uint64_t now_ns);
