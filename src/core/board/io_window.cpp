// I/O window at 0xc00000-0xc00fff (one byte per 16-bit word, in the low half)
// and the per-line step of the I/O board.
//
// This is the board side as it stands without the I/O board object and its
// built-in substitute: the window is plain shared memory and nothing runs per
// line. The I/O board plugs in here (make_io_board, the read/write/tick rules,
// io_board_reset, the deleter).
#include "tavrin.h"

void io_board_deleter::operator()(io_board*) const noexcept {}

void tavrin::make_io_board() {}

void tavrin::io_board_reset() {}

uint8_t tavrin::io_board_read(int index)
{
    *v60.m_cycles_ptr -= 1;  // every read of the window costs the V60 one cycle
    return io_window[index & 0x7ff];
}

void tavrin::io_board_write(int index, uint8_t value)
{
    io_window[index & 0x7ff] = value;
}

void tavrin::io_board_tick(int) {}
