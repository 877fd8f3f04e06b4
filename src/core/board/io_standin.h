// The board's built-in substitute for the I/O board, used when there is no ioboard program or
// QZ_IO_STANDIN is set: it serves the input bytes and the output register in the shared
// window directly, imitates a busy command register, and leaves the EEPROM image (window
// bytes 256-383) to the window itself.
#pragma once

#include <cstdint>

class io_standin {
public:
    static constexpr int64_t long_busy = 1600000; // V60 cycles of command 3 (0.1 s)
    static constexpr int64_t short_busy = 160;    // V60 cycles of any other command

    // A view of the board's fields the substitute works on: the 2048-byte window, the three
    // input bytes, the output register, the command register and its busy count.
    io_standin(uint8_t* window, const uint8_t* inputs, uint8_t& output, uint8_t& command,
               int64_t& busy)
        : window_(window), inputs_(inputs), output_(output), command_(command), busy_(busy) {}

    // The byte the main CPU reads at window index 0-2047.
    uint8_t read(int index) const;
    void write(int index, uint8_t value);
    // Counts the command register's busy time down by the V60 cycles of one line.
    void tick(int cycles);

private:
    uint8_t* window_;
    const uint8_t* inputs_;
    uint8_t& output_;
    uint8_t& command_;
    int64_t& busy_;
};
