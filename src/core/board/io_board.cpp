// I/O board: Z80 memory map, registers, EEPROM lines and the time-sliced run loop.
#include "core/board/io_board.h"

// Every EEPROM word starts at 0xffff here; the host may load its own contents into the words
// afterwards.
io_board::io_board(const std::vector<uint8_t>& r, uint8_t* w) : rom(r), window(w) {
    // resize pads a short image with 0xff up to 64 KB and cuts a longer one, so read() can index
    // any address below 0x4000 without a bounds check.
    rom.resize(65536, 0xff);
    for (uint16_t& word : eeprom) word = 0xffff;
}

void io_board::reset() {
    // reset() must run before run(), because z80 is value-initialised with no callbacks. The
    // static callbacks find this board again through z80.user.
    z80_core_init(&z80);
    z80.read = read;
    z80.write = write;
    z80.port_in = port_in;
    z80.port_out = port_out;
    z80.user = this;
    for (uint8_t& l : latches) l = 0;
    direction = 0;
    data = 0;
    command = 0;
    window_address = 0;
    input_blank = false;
    cycle_carry = 0;
    now = 0;
    ee.reset();
}

void io_board::run(double microseconds) {
    // The budget is in T-states. For example, a 41 µs slice is 164 T-states; with a carry of -3
    // from an overrun, the budget is 161.
    double budget = microseconds * z80_hz / 1000000.0 + cycle_carry;
    uint64_t start = z80.cycles;
    // When an earlier overrun leaves the budget at or below zero, no instruction runs and the
    // whole deficit carries on to the next slice.
    if (budget > 0) {
        do {
            // now holds the start cycle of each instruction, so the EEPROM sees instruction time;
            // read() and write() then advance it to the cycle of each access.
            now = static_cast<int64_t>(z80.cycles);
            z80_core_step(&z80);
        } while (static_cast<double>(z80.cycles - start) < budget);
        // Instructions can't be split, so the count may pass the budget. With a budget of 161 and
        // a finish at 163, the carry is -2.
        budget -= static_cast<double>(z80.cycles - start);
    }
    cycle_carry = budget;
    now = static_cast<int64_t>(z80.cycles);
}

uint8_t io_board::read(void* user, uint16_t address) {
    auto* io = static_cast<io_board*>(user);
    io->now = static_cast<int64_t>(io->z80.cycles);
    // The map is ROM at 0x0000-0x3fff, the 8 KB RAM at 0x4000-0x5fff and the registers at
    // 0x8000-0x800f, selected by the low nibble. Everything else reads 0, and write() ignores it.
    if (address < 0x4000) return io->rom[address];
    if (address < 0x6000) return io->ram[address - 0x4000];
    if (address >= 0x8000 && address < 0x8010) return io->register_read(address & 0xf);
    return 0;
}

void io_board::write(void* user, uint16_t address, uint8_t value) {
    auto* io = static_cast<io_board*>(user);
    io->now = static_cast<int64_t>(io->z80.cycles);
    if (address >= 0x4000 && address < 0x6000) {
        io->ram[address - 0x4000] = value;
    } else if (address >= 0x8000 && address < 0x8010) {
        io->register_write(address & 0xf, value);
    }
}

uint8_t io_board::port_in(z80_core*, uint8_t) { return 0xff; }

void io_board::port_out(z80_core*, uint8_t, uint8_t) {}

uint8_t io_board::input_read(int reg) {
    switch (reg) {
        case 1:
        case 2:
        // Registers 1-3 map to inputs[0]-inputs[2]. For example, register 2 reads inputs[1], or
        // 0xff while bit 0 of register 0 blanks the inputs.
        case 3: return input_blank ? 0xff : inputs[reg - 1];
        case 6: return ee.data_out(now);
        default: return 0xff;
    }
}

uint8_t io_board::register_read(int reg) {
    switch (reg) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        // Bit n of direction picks the input for register n. With direction 0x40, register 6 reads
        // the EEPROM output, and the other registers read back their latches.
        case 6: return (direction >> reg) & 1 ? input_read(reg) : latches[reg];
        case 8: return direction;
        case 10: return data;
        case 11: return command;
        case 12: return window[window_address & 0x7ff];
        case 13: return 8;
        default: return 0xff;
    }
}

void io_board::register_write(int reg, uint8_t value) {
    switch (reg) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            // The latch is stored and applied whatever the direction bit says.
            latches[reg] = value;
            apply_output(reg, value);
            break;
        case 8:
            // This loop runs before direction is updated, because it compares the old bits with
            // the new ones. A register that turns from input to output gets its latch applied
            // again. For example, old 0x01 and new 0x00 calls apply_output(0, latches[0]).
            for (int n = 0; n < 7; n++)
                if ((direction >> n & 1) && !(value >> n & 1)) apply_output(n, latches[n]);
            direction = value;
            break;
        case 9:
            command = value;
            // Writing data 0x12 with command 1 and then data 0x34 with command 0 gives
            // window_address 0x1234, which every window access masks to 0x234.
            if (value == 0) {
                window_address = static_cast<uint16_t>((window_address & 0xff00) | data);
            } else if (value == 1) {
                window_address = static_cast<uint16_t>((window_address & 0x00ff) | data << 8);
            } else if (value == 7) {
                window[window_address & 0x7ff] = data;
            } else if (value >= 0x70 && value <= 0x77) {
                window[value & 7] = data;
            }
            break;
        case 10: data = value; break;
        default: break;
    }
}

void io_board::apply_output(int reg, uint8_t value) {
    if (reg == 0) {
        // Bits 6, 7 and 5 go to ee.set_lines in that order, timed at now. Registers other than 0
        // and 5 have no side effect.
        ee.set_lines(now, value & 0x40, value & 0x80, value & 0x20);
        input_blank = value & 1;
    } else if (reg == 5) {
        output = value;
    }
}
