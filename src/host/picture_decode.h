// Replacement pictures decoded from a file: PNG with libpng and JPEG with libjpeg, told apart
// by their first bytes whatever the file is called; anything else is refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The largest picture that can show all of its detail: a stage sky is 2048 native columns wide
// and at most 384 rows high, a screen picture spans the 384 rows, and the largest render scale
// shown is 6 (antialiasing renders above it but shows the picture averaged down to it).
constexpr int largest_shown_scale = 6;
constexpr int max_picture_width = 2048 * largest_shown_scale; // 12288
constexpr int max_picture_height = 384 * largest_shown_scale; // 2304

struct decoded_picture {
    std::vector<uint32_t> pixels; // 0x00RRGGBB, row after row; empty when refused
    int width = 0, height = 0;
    std::string refusal; // why the picture is not used ("is neither ..."); empty when decoded
};

// Decodes the picture that file holds from its start: 8-bit channels, palettes and grey
// expanded to RGB, 16-bit channels cut to their high byte, alpha dropped. A picture wider than
// max_width or higher than max_height is refused from its header, before any pixel is read.
decoded_picture read_picture(std::FILE* file, int max_width = max_picture_width,
                             int max_height = max_picture_height);
