// Writing one row of a tile layer in groups of eight screen columns, the unit
// of the window masks: the caller has worked out which pixels of each group
// are drawn; these look their colours up and store them, with AVX2 gathers
// and masked stores where the processor has them.
#pragma once

#include <cstdint>

#include "core/board/video/simd_path.h"

struct tile_groups {
    uint32_t* out;           // destination of the first group's first pixel
    uint32_t* map;           // source map at the same place, or null
    const uint16_t* pix;     // colour numbers of the source row, 512 of them
    const uint32_t* colours; // palette: 0x2000 colours
    const uint8_t* bits;     // per group, bit i set: pixel i is drawn
    int groups;
    int col;      // source column of the first group's first pixel
    uint32_t tag; // source-map entry of the row's column 0
};

// Every path writes the same pixels; AVX2 leaves source-mapped rows to the
// baseline.
void put_tile_groups(const tile_groups& g, simd_path path = fastest_simd_path());
