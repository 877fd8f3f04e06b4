// The picture the window shows: the board's picture with the antialias factor averaged
// away, and the PNG files made from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/board/tavrin.h"
#include "core/board/video/bitmap.h"

// The board's render scale for a scale setting and antialiasing: scale x f with
// f = min(antialiasing, 12 / scale), f raised to 1.
int render_scale_for(int scale, int antialiasing);

// The antialias factor: the board's render scale over the scale setting (at least 1).
int antialias_factor(int render_scale, int scale);

// Averages each n x n block of src into one pixel of out (out_width = src width / n) for the
// output rows [first, last).
void downsample_rows(const bitmap_rgb32& src, int n, uint32_t* out, int out_width, int first,
                     int last);
// The same for rows output rows whose blocks start at block_rows, stride pixels apart.
void downsample_block_rows(const uint32_t* block_rows, size_t stride, int n, uint32_t* out,
                           int out_width, int rows);

// The output picture at output size. With a factor of 1 the board's own pixels are used
// without a copy; otherwise the rows are averaged on the row pool into a reused buffer.
class picture_output {
public:
    picture_output() = default;
    picture_output(const picture_output&) = delete;
    picture_output& operator=(const picture_output&) = delete;
    ~picture_output() { detach(); }

    const uint32_t* picture(const bitmap_rgb32& board_picture, int n);
    // From now on each picture the board draws is averaged by a factor of n band by band as
    // its rows are finished, while they are still in cache, so picture() finds it done; the
    // board need not keep the whole picture. Attach again after the board's picture size
    // changes; a factor of 1 detaches.
    void attach(tavrin& board, int n);
    // picture_lit of the board's picture, found as its rows were averaged when they were.
    bool lit(const bitmap_rgb32& board_picture) const;
    void detach();
    int width = 0;
    int height = 0;

private:
    // The native rows [first, last) of source's picture that the board has just finished,
    // their first output row at rows.
    void average_rows(int first, int last, const uint32_t* rows);
    bool averaged(const bitmap_rgb32& board_picture, int n) const;

    std::vector<uint32_t> buffer;
    tavrin* source = nullptr;
    int factor = 1;
    // The board's picture whose rows were averaged (all of them, as the board tells each
    // row once), and the one whose rows did not fit the buffer.
    std::atomic<uint64_t> told{~uint64_t(0)};
    std::atomic<uint64_t> misfit{~uint64_t(0)};
    std::atomic<uint64_t> lit_picture{~uint64_t(0)}; // the last one with a lit sample
};

// The next free screenshot path "<folder>/shot%03d.png" at or after number (which is moved
// past it); the folder is created when missing. Empty when no number below 1000 is free.
std::string next_screenshot_path(const std::string& folder, int& number);
