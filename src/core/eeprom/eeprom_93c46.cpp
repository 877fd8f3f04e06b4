// 93C46 serial protocol: start bit, 8 command bits (2 opcode, 6 address), 16 data bits.
#include "core/eeprom/eeprom_93c46.h"

// Only the interface is reset; the words behind words_ keep their contents, and with the lock set
// again a fresh EWEN is needed before any programming.
void eeprom_93c46::reset() {
    state = idle;
    cs = clk = di = 0;
    locked = true;
    busy_until = 0;
    select_time = 0;
}

void eeprom_93c46::set_lines(int64_t now, bool select, bool clock_line, bool data_line) {
    // Data-in is latched before the edges are handled, so a clock edge in the same call shifts in
    // the new data bit.
    di = data_line;
    if (select != static_cast<bool>(cs)) {
        cs = select;
        if (select) {
            select_time = now;
            // Recording select_time lets clock() refuse a start bit on an edge at the same T-state
            // as this rise.
            if (state == idle) state = selected;
        } else {
            state = idle;
        }
    }
    if (clock_line != static_cast<bool>(clk)) {
        clk = clock_line;
        if (clock_line) clock(now);
    }
}

uint8_t eeprom_93c46::data_out(int64_t now) const {
    switch (state) {
        // Ready/busy: bit 7 reads low until busy_until is reached after a programming operation.
        case selected: return now >= busy_until ? 0xff : 0x7f;
        // Bit 31 of the shift register holds the current output bit; see the reading case in
        // clock().
        case reading: return (data & 0x80000000u) ? 0xff : 0x7f;
        default: return 0xff;
    }
}

void eeprom_93c46::program(int64_t now, int64_t duration) {
    busy_until = now + duration;
    state = busy;
}

void eeprom_93c46::run_command(int64_t now) {
    // Bits 7-6 are the opcode and bits 5-0 the address; for opcode 0, address bits 5-4 pick the
    // sub-command, e.g. command 0x30 gives (0x30 >> 4) & 3 = 3, EWEN.
    int op = (command >> 6) & 3;
    int a = command & 0x3f;
    switch (op) {
        case 2: // READ
            address = a;
            data = 0;
            state = reading;
            break;
        case 1: // WRITE
            write_all = 0;
            address = a;
            data = 0;
            state = data_in;
            break;
        case 3: // ERASE
            // A locked ERASE, like a locked ERAL, drops back to idle without touching the words or
            // the busy time.
            if (locked) {
                state = idle;
            } else {
                words_[a] = 0xffff;
                program(now, erase_time);
            }
            break;
        default:
            switch ((a >> 4) & 3) {
                case 0: // EWDS
                    locked = true;
                    state = idle;
                    break;
                case 1: // WRAL
                    write_all = 1;
                    data = 0;
                    state = data_in;
                    break;
                case 2: // ERAL
                    if (locked) {
                        state = idle;
                    } else {
                        for (int i = 0; i < words_count; i++) words_[i] = 0xffff;
                        program(now, all_time);
                    }
                    break;
                default: // EWEN
                    locked = false;
                    state = idle;
                    break;
            }
            break;
    }
}

void eeprom_93c46::clock(int64_t now) {
    switch (state) {
        case selected:
            // A start bit counts only when programming has finished and the edge comes after the
            // T-state at which select rose.
            if (di && now >= busy_until && select_time < now) { // the start bit
                command = 0;
                bits = 0;
                state = command_in;
            }
            break;
        case command_in:
            command = (command << 1) | (di ? 1u : 0u);
            if (++bits == 8) {
                bits = 0;
                run_command(now);
            }
            break;
        case reading:
            // The first edge loads the word so that data-out shows its bit 15; later edges
            // shift the next bit up and fill with ones.
            data = bits == 0 ? static_cast<uint32_t>(words_[address & 0x3f]) << 16 : data * 2 + 1;
            // bits only tells the loading edge from the shifting ones; e.g. word 0x8001 loads as
            // 0x80010000 so data-out shows 1, and the next edge gives 0x00020001 and shows 0.
            bits++;
            break;
        case data_in:
            data = (data << 1) | (di ? 1u : 0u);
            // After 16 data bits the low half of the register is the value; the lock is checked
            // only now, so a locked WRITE still takes in all its data bits.
            if (++bits == 16) {
                uint16_t value = static_cast<uint16_t>(data);
                if (locked) {
                    state = idle;
                } else if (write_all) {
                    for (int i = 0; i < words_count; i++) words_[i] &= value;
                    program(now, all_time);
                } else {
                    words_[address & 0x3f] = value;
                    program(now, write_time);
                }
            }
            break;
        default: break;
    }
}

// bytes must have room for 128 bytes; word i becomes its low byte followed by its high byte.
void eeprom_words_to_bytes(const uint16_t* words, uint8_t* bytes) {
    for (int i = 0; i < eeprom_93c46::words_count; i++) {
        bytes[2 * i] = static_cast<uint8_t>(words[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

void eeprom_words_from_bytes(uint16_t* words, const uint8_t* bytes, size_t size) {
    // Input past 128 bytes is ignored; an odd size replaces only the low byte of the last word
    // reached, e.g. size 3 sets word 0 and the low byte of word 1.
    if (size > 2 * eeprom_93c46::words_count) size = 2 * eeprom_93c46::words_count;
    for (size_t i = 0; i < size; i++) {
        uint16_t& w = words[i / 2];
        w = (i & 1) ? static_cast<uint16_t>((w & 0x00ff) | bytes[i] << 8)
                    : static_cast<uint16_t>((w & 0xff00) | bytes[i]);
    }
}
