// The picture the window shows: the board's picture with the antialias factor averaged
// away, and the PNG files made from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The output picture at output size. With a factor of 1 the board's own pixels are used
// without a copy; otherwise the rows are averaged on the row pool into a reused buffer.
class picture_output {
public:
    const uint32_t* picture(const bitmap_rgb32& board_picture, int n);
    int width = 0;
    int height = 0;

private:
    std::vector<uint32_t> buffer;
};

// The next free screenshot path "<folder>/shot%03d.png" at or after number (which is moved
// past it); the folder is created when missing. Empty when no number below 1000 is free.
std::string next_screenshot_path(const std::string& folder, int& number);
