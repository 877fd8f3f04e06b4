// Picture types shared by the board's video code and the host.
#pragma once

#include <cstdint>
#include <vector>

// A picture: width x height 32-bit pixels 0x00RRGGBB, row after row (stride =
// width). The top byte is not colour.
struct bitmap_rgb32 {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// A clipping rectangle, all four edges inclusive.
struct rectangle {
    int min_x = 0;
    int max_x = 0;
    int min_y = 0;
    int max_y = 0;
};
