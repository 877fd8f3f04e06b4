// The board without a low-level geometry path: no object is ever made, so
// the native simulation serves the geometry window. The DSP core's build of
// the low-level path replaces this file.
#include "core/board/tavrin.h"

bool tavrin::create_tgp_lle(const std::vector<uint8_t>&) { return false; }

void tavrin::tgp_lle_reset() {}

uint16_t tavrin::tgp_lle_read(uint32_t) { return 0xffff; }

void tavrin::tgp_lle_write(uint32_t, uint16_t, uint16_t) {}

void tgp_lle_delete(tavrin::tgp_lle*) {}
