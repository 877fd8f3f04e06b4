// Geometry window at 0xd00000-0xddffff. Without a geometry device on the board
// the window reads all ones and ignores writes.
#include "core/board/tavrin.h"

uint16_t tavrin::geometry_read16(uint32_t) { return 0xffff; }

void tavrin::geometry_write16(uint32_t, uint16_t, uint16_t) {}
