// Process-wide render state: one copy for the whole program, not one per
// board (one board draws at a time). The two switches keep the values of the
// last render-scale setting.
#pragma once

#include <cstdint>
#include <cstdlib>

// Whether an environment switch of the video code is set (to anything).
inline bool env_set(const char* name) { return std::getenv(name) != nullptr; }

// Above render scale 1: translucent spans are blended and marked, and the
// marks are removed after each polygon pass.
extern bool hires_mode;
// Render scale 2 and up without QZ_ZOLT_RASTER: quads use the sub-pixel
// rasteriser and the view frustum reaches one pixel further right and down.
extern bool subpixel_raster;

// Rows of the output picture that received a blended pixel since the window
// was last emptied; empty while blend_row_min > blend_row_max.
extern int blend_row_min;
extern int blend_row_max;

constexpr int blend_rows_empty_min = 0x40000000;
constexpr int blend_rows_empty_max = -1;

// The blend marks (bit 24) of n pixels removed.
void clear_alpha_span(uint32_t* px, int n);
