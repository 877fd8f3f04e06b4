// I/O window at 0xc00000-0xc00fff (one byte per 16-bit word, in the low half)
// and the per-line step of the I/O board: with the I/O board the window is
// memory shared with its Z80; without it the board's built-in substitute
// answers the window.
#include <cstring>

#include "core/board/io_board.h"
#include "core/board/io_standin.h"
#include "core/board/tavrin.h"

namespace {

// The substitute's view of the board's window, inputs, output and command register.
io_standin standin(tavrin& b) {
    return io_standin(b.io_window, b.inputs, b.io_output, b.standin_command, b.standin_busy);
}

} // namespace

void io_board_deleter::operator()(io_board* board) const noexcept { delete board; }

void tavrin::make_io_board() { io.reset(new io_board(regions.ioboard, io_window)); }

void tavrin::io_board_reset() { io->reset(); }

uint8_t tavrin::io_board_read(int index) {
    *v60.m_cycles_ptr -= 1; // every read of the window costs the V60 one cycle
    index &= 0x7ff;
    if (io) return io_window[index];
    return standin(*this).read(index);
}

void tavrin::io_board_write(int index, uint8_t value) {
    index &= 0x7ff;
    if (io)
        io_window[index] = value;
    else
        standin(*this).write(index, value);
}

void tavrin::io_board_tick(int cycles) {
    if (!io) {
        standin(*this).tick(cycles);
        return;
    }
    std::memcpy(io->inputs, inputs, sizeof inputs);
    io->run(cycles * 1000000.0 / 16000000.0);
    io_output = io->output;
}
