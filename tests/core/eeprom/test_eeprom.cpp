// 93C46 EEPROM driven line by line: the serial commands, the busy/ready line, chip-select
// edges and the save image.
#include <gtest/gtest.h>

#include <cstring>

#include "core/eeprom/eeprom_93c46.h"

namespace {

enum : int { op_read = 2, op_write = 1, op_erase = 3, op_special = 0 };
enum : int { ewds = 0x00, wral = 0x10, eral = 0x20, ewen = 0x30 };

struct eeprom_fixture : ::testing::Test {
    uint16_t words[64];
    eeprom_93c46 ee{words};
    int64_t now = 100;

    void SetUp() override {
        for (int i = 0; i < 64; i++) words[i] = static_cast<uint16_t>(0x1000 + i);
        ee.reset();
    }
    // Each change of the lines happens 10 T-states after the previous one.
    void lines(bool cs, bool clk, bool di) {
        now += 10;
        ee.set_lines(now, cs, clk, di);
    }
    void select() { lines(true, false, false); }
    void deselect() { lines(false, false, false); }
    void bit(bool di) {
        lines(true, false, di);
        lines(true, true, di);
    }
    void send(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; i--) bit((value >> i) & 1);
    }
    // Chip select, start bit, 2 opcode bits and 6 address bits.
    void command(int op, int a) {
        select();
        bit(true);
        send(static_cast<uint32_t>(op << 6 | a), 8);
    }
    bool data_out() { return ee.data_out(now) & 0x80; }
    uint16_t read(int a) {
        command(op_read, a);
        EXPECT_FALSE(data_out()) << "dummy 0 before the data";
        uint16_t v = 0;
        for (int i = 0; i < 16; i++) {
            bit(false);
            v = static_cast<uint16_t>(v << 1 | data_out());
        }
        deselect();
        return v;
    }
    void special(int which) {
        command(op_special, which);
        deselect();
    }
    void write(int a, uint16_t v) {
        command(op_write, a);
        send(v, 16);
        deselect();
    }
    void wait_ready() { now = ee.busy_until; }
};

TEST_F(eeprom_fixture, ReadShiftsTheWordOutMostSignificantBitFirstAfterADummyZero) {
    words[0x2a] = 0xa5c3;
    command(op_read, 0x2a);
    EXPECT_EQ(ee.data_out(now), 0x7f); // dummy 0, bits 0-6 set
    uint16_t v = 0;
    for (int i = 0; i < 16; i++) {
        bit(false);
        v = static_cast<uint16_t>(v << 1 | data_out());
    }
    EXPECT_EQ(v, 0xa5c3);
    // Past the word the shift register brings up its zero-filled low half, then the ones
    // shifted in at every edge.
    for (int i = 0; i < 16; i++) {
        bit(false);
        EXPECT_FALSE(data_out());
    }
    bit(false);
    EXPECT_TRUE(data_out());
    deselect();
    EXPECT_EQ(ee.data_out(now), 0xff);
    EXPECT_EQ(ee.state, eeprom_93c46::idle);
    EXPECT_EQ(read(0x3f), 0x103f);
}

TEST_F(eeprom_fixture, ProgrammingIsRefusedUntilEwenAndAgainAfterEwds) {
    command(op_write, 3);
    send(0x5555, 15);
    EXPECT_EQ(ee.state, eeprom_93c46::data_in);
    bit(true); // sixteenth data bit: refused, back to idle
    EXPECT_EQ(ee.state, eeprom_93c46::idle);
    deselect();
    EXPECT_EQ(words[3], 0x1003);
    // Locked ERASE and ERAL drop back to idle without touching anything.
    command(op_erase, 3);
    EXPECT_EQ(ee.state, eeprom_93c46::idle);
    deselect();
    special(eral);
    EXPECT_EQ(words[3], 0x1003);
    EXPECT_EQ(words[63], 0x103f);

    special(ewen);
    EXPECT_FALSE(ee.locked);
    write(3, 0x5555);
    EXPECT_EQ(words[3], 0x5555);
    wait_ready();
    special(ewds);
    EXPECT_TRUE(ee.locked);
    write(4, 0);
    EXPECT_EQ(words[4], 0x1004);
}

// Busy time of each programming command, seen on data-out after chip select rises again.
struct busy_case {
    const char* name;
    int op, a;
    bool has_data;
    int64_t time;
};

TEST_F(eeprom_fixture, ReadyLineLowForTheProgrammingTime) {
    const busy_case cases[] = {
        {"WRITE", op_write, 9, true, 7000},
        {"ERASE", op_erase, 9, false, 4000},
        {"WRAL", op_special, wral, true, 32000},
        {"ERAL", op_special, eral, false, 32000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        special(ewen);
        command(c.op, c.a);
        if (c.has_data) send(0x7777, 16);
        int64_t done = now;
        EXPECT_EQ(ee.state, eeprom_93c46::busy);
        EXPECT_EQ(ee.busy_until, done + c.time);
        deselect();
        select();
        EXPECT_EQ(ee.data_out(done + c.time - 1), 0x7f);
        EXPECT_EQ(ee.data_out(done + c.time), 0xff);
        // A start bit while busy is not taken.
        bit(true);
        EXPECT_EQ(ee.state, eeprom_93c46::selected);
        deselect();
        wait_ready();
    }
}

TEST_F(eeprom_fixture, WriteEraseAndTheWholeChipCommands) {
    special(ewen);
    write(17, 0xbeef);
    wait_ready();
    EXPECT_EQ(words[17], 0xbeef);
    EXPECT_EQ(read(17), 0xbeef);
    command(op_erase, 17);
    deselect();
    wait_ready();
    EXPECT_EQ(words[17], 0xffff);
    EXPECT_EQ(words[16], 0x1010);

    // WRAL without ERAL ANDs the pattern into every word.
    command(op_special, wral);
    send(0x0f0f, 16);
    deselect();
    wait_ready();
    EXPECT_EQ(words[0], 0x1000 & 0x0f0f);
    EXPECT_EQ(words[63], 0x103f & 0x0f0f);
    EXPECT_EQ(words[17], 0x0f0f);
    // After ERAL, WRAL leaves every word equal to the pattern.
    special(eral);
    wait_ready();
    for (uint16_t w : words) EXPECT_EQ(w, 0xffff);
    command(op_special, wral);
    send(0x0f0f, 16);
    deselect();
    for (uint16_t w : words) EXPECT_EQ(w, 0x0f0f);
}

TEST_F(eeprom_fixture, StartBitNeedsDataInHighAndAClockAfterSelect) {
    select();
    bit(false); // leading zeros are ignored
    bit(false);
    EXPECT_EQ(ee.state, eeprom_93c46::selected);
    deselect();
    // Chip select and clock rising in the same write, data-in 1: not a start bit.
    lines(true, true, true);
    EXPECT_EQ(ee.state, eeprom_93c46::selected);
    lines(true, false, true);
    lines(true, true, true);
    EXPECT_EQ(ee.state, eeprom_93c46::command_in);
}

TEST_F(eeprom_fixture, ChipSelectFallingAbandonsACommand) {
    special(ewen);
    command(op_write, 2);
    send(0x12, 8);
    deselect();
    EXPECT_EQ(ee.state, eeprom_93c46::idle);
    select();
    send(0x34, 8); // no start bit: nothing shifts in
    deselect();
    EXPECT_EQ(words[2], 0x1002);
    // The clock only counts rising edges: holding it high shifts nothing.
    command(op_read, 1);
    lines(true, true, false);
    lines(true, true, false);
    EXPECT_EQ(ee.bits, 0);
    deselect();
}

TEST_F(eeprom_fixture, ResetKeepsTheContentsAndLocks) {
    special(ewen);
    command(op_read, 0);
    ee.reset();
    EXPECT_EQ(ee.state, eeprom_93c46::idle);
    EXPECT_TRUE(ee.locked);
    EXPECT_EQ(ee.cs, 0);
    EXPECT_EQ(words[0], 0x1000);
}

TEST(eeprom_file, WordsAreSavedLittleEndian) {
    uint16_t words[64];
    for (int i = 0; i < 64; i++) words[i] = static_cast<uint16_t>(0xa000 | i << 4 | 1);
    uint8_t bytes[128];
    eeprom_words_to_bytes(words, bytes);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0xa0);
    EXPECT_EQ(bytes[126], 0xf1);
    EXPECT_EQ(bytes[127], 0xa3);
    uint16_t back[64];
    std::memset(back, 0xff, sizeof back);
    eeprom_words_from_bytes(back, bytes, 3); // a short file covers a word and a half
    EXPECT_EQ(back[0], 0xa001);
    EXPECT_EQ(back[1], 0xff11);
    EXPECT_EQ(back[2], 0xffff);
    eeprom_words_from_bytes(back, bytes, 500);
    EXPECT_EQ(std::memcmp(back, words, sizeof words), 0);
}

} // namespace
