// 93C46 serial EEPROM in its 64 x 16-bit organisation, driven through chip select, clock and
// data-in lines, with data-out read back; time is the I/O board's Z80 T-state count.
#pragma once

#include <cstddef>
#include <cstdint>

class eeprom_93c46 {
public:
    enum state_t : int32_t {
        idle = 0,
        selected = 1,
        command_in = 2,
        reading = 3,
        data_in = 4,
        busy = 5
    };

    static constexpr int words_count = 64;
    // Programming times in T-states at 4 MHz: ERASE 1 ms, WRITE 1.75 ms, ERAL and WRAL 8 ms.
    static constexpr int64_t erase_time = 4000;
    static constexpr int64_t write_time = 7000;
    static constexpr int64_t all_time = 32000;

    // words: the 64 words the chip stores (kept by the caller, which loads and saves them).
    explicit eeprom_93c46(uint16_t* words) : words_(words) {}

    // Interface idle, lines low, writes locked, no programming in progress; contents kept.
    void reset();
    // Applies the three lines at T-state now: data-in, then chip select (a rising edge
    // selects the chip, a falling edge returns it to idle), then the clock (a rising edge
    // runs clock()).
    void set_lines(int64_t now, bool select, bool clock_line, bool data);
    // One rising clock edge at T-state now.
    void clock(int64_t now);
    // Data-out in bit 7 with bits 0-6 set: the ready line while selected, the shifted data
    // while reading, otherwise all ones.
    uint8_t data_out(int64_t now) const;

    int32_t state = idle;
    int32_t cs = 0, clk = 0, di = 0; // the input lines as last applied
    uint32_t command = 0;            // command bits shifted in
    uint32_t data = 0;               // data shift register
    int32_t bits = 0;                // bits counted in the current phase
    int32_t write_all = 0;           // 1 while the data phase belongs to WRAL
    int32_t address = 0;             // word address 0-63
    bool locked = true;              // programming refused until EWEN
    int64_t busy_until = 0;          // T-state at which the last programming operation ends
    int64_t select_time = 0;         // T-state at which chip select last rose

private:
    uint16_t* words_;
    void run_command(int64_t now);
    void program(int64_t now, int64_t duration);
};

// The "eeprom_93c46.sav" image: the 64 words in little-endian byte order (128 bytes).
void eeprom_words_to_bytes(const uint16_t* words, uint8_t* bytes);
// Loads up to 128 bytes of such an image; words not covered keep their contents.
void eeprom_words_from_bytes(uint16_t* words, const uint8_t* bytes, size_t size);
