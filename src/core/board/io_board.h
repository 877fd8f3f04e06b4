// The I/O board: its own Z80 at 4 MHz running the ioboard program, 8 KB of RAM, sixteen
// registers at 0x8000, the 93C46 EEPROM and a 2 KB window shared with the main CPU.
#pragma once

#include <cstdint>
#include <vector>

#include "core/eeprom/eeprom_93c46.h"
#include "core/z80/z80.h"

class io_board {
public:
    // rom: the ioboard region (padded with 0xff or cut to 64 KB); window: the board's shared
    // 2 KB window. The Z80 is set up by reset(), which the board calls before the first frame.
    io_board(const std::vector<uint8_t>& rom, uint8_t* window);
    io_board(const io_board&) = delete;
    io_board& operator=(const io_board&) = delete;

    // Z80 at address 0, registers cleared, EEPROM interface idle and locked; EEPROM
    // contents, ROM, RAM, inputs and output are kept.
    void reset();
    // Runs the Z80 for the given time; overruns are paid back in the next slice.
    void run(double microseconds);

    // Z80 callbacks.
    static uint8_t read(void* user, uint16_t address);
    static void write(void* user, uint16_t address, uint8_t value);
    static uint8_t port_in(z80_core* core, uint8_t port);
    static void port_out(z80_core* core, uint8_t port, uint8_t value);

    uint8_t register_read(int reg);
    void register_write(int reg, uint8_t value);
    uint8_t input_read(int reg);
    void apply_output(int reg, uint8_t value);

    static constexpr double z80_hz = 4000000.0;

    uint8_t inputs[3] = {0xff, 0xff, 0xff}; // copy of the board's input bytes (active low)
    uint8_t output = 0;                     // register 5
    uint16_t eeprom[64];                    // the 93C46's words, loaded and saved by the host
    std::vector<uint8_t> rom;               // 64 KB program ROM (the first 16 KB are reachable)
    uint8_t ram[8192] = {};
    uint8_t* window; // the board's shared window, 2048 bytes
    z80_core z80{};
    double cycle_carry = 0;  // T-states left over (positive) or overrun (negative)
    int64_t now = 0;         // T-state count at the current instruction or access: the EEPROM clock
    uint8_t latches[7] = {}; // last values written to registers 0-6
    uint8_t direction = 0;   // register 8: bit n set = register n reads its input
    uint8_t data = 0;        // register 10
    uint8_t command = 0;     // register 9
    uint16_t window_address = 0; // window address of commands 0, 1, 7 and register 12
    bool input_blank = false;    // bit 0 of the last value applied to register 0
    eeprom_93c46 ee{eeprom};     // serial interface of the EEPROM over the words above
};
