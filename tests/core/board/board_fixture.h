// Synthetic boards for the board tests: small ROM regions with a reset vector
// at 0xfffff0 that branches to a test program (assembled with the V60 tests'
// encoder), and a sound program that idles.
#pragma once

#include "core/board/tavrin.h"

#include "../v60/v60_fixture.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace board_test {

using namespace v60_test;

// Where the fixture puts the test program (reachable from the reset vector
// with a 16-bit branch) and its interrupt handlers.
constexpr uint32_t program_base = 0xff8000;
constexpr uint32_t handler_base = 0xff9000;

// Counts an interrupt into the word at addr (through R0), acknowledges the
// level at 0xe00000 and returns.
inline void count_and_ack(assembler& a, uint32_t addr) {
    a.op2(op::MOVW, direct(addr), reg(0));
    a.op2(op::MOVEAW, disp(0, 1), reg(0)); // R0 += 1
    a.op2(op::MOVW, reg(0), direct(addr));
    a.op2(op::MOVB, imm(0x20, 8), direct(0xe00000));
    a.op1(op::RETIS, immq(0));
}

// Sets SP to the top of work RAM and enters `target` with the interrupt
// enable bit set, through a return-from-interrupt frame built in work RAM.
inline void enable_interrupts_and_go(assembler& a, uint32_t target) {
    constexpr uint32_t frame = 0x53fff0;
    a.op2(op::MOVW, imm(target, 32), direct(frame));
    a.op2(op::MOVW, imm(0x10040000, 32), direct(frame + 4)); // IS | IE
    a.op2(op::MOVW, imm(frame, 32), reg(31));
    a.op1(op::RETIS, immq(0));
}

inline void put_le32(std::vector<uint8_t>& rom, uint32_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) rom[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The little-endian word at a work-RAM address (0x500000-0x53fffc).
inline uint32_t work_ram_word(const tavrin& b, uint32_t address) {
    const uint32_t o = address - 0x500000;
    return static_cast<uint32_t>(b.work_ram[o]) | b.work_ram[o + 1] << 8 | b.work_ram[o + 2] << 16 |
           static_cast<uint32_t>(b.work_ram[o + 3]) << 24;
}

inline void place(std::vector<uint8_t>& rom, assembler& code) {
    const std::vector<uint8_t> b = code.finish();
    std::copy(b.begin(), b.end(), rom.begin() + code.org);
}

// A 16 MB program image of 0xff with the reset branch at 0xfffff0 leading to
// program_base. The caller places the program.
inline std::vector<uint8_t> program_image() {
    std::vector<uint8_t> rom(0x1000000, 0xff);
    assembler reset(0xfffff0);
    reset.db(0x7a).dh(static_cast<uint16_t>(program_base - 0xfffff0)); // br program_base
    place(rom, reset);
    return rom;
}

// Sound program: initial stack pointer 0x100000, start at 0x400, where it
// branches to itself (68000 code, big-endian words).
inline std::vector<uint8_t> idle_sound_program() {
    std::vector<uint8_t> snd(0x1000, 0);
    const uint8_t head[] = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
    std::copy(std::begin(head), std::end(head), snd.begin());
    snd[0x400] = 0x60;
    snd[0x401] = 0xfe;
    return snd;
}

inline tavrin::regions_t small_regions(std::vector<uint8_t> maincpu) {
    tavrin::regions_t r;
    r.maincpu = std::move(maincpu);
    r.copro_tables.assign(0x100, 0);
    r.polygons.assign(0x100, 0);
    r.sndcpu = idle_sound_program();
    r.pcm1.assign(0x100, 0);
    r.pcm2.assign(0x100, 0);
    return r;
}

// A board around the given program image, reset and ready to run.
inline std::unique_ptr<tavrin> make_board(std::vector<uint8_t> maincpu, bool sound = false) {
    auto b = std::make_unique<tavrin>(small_regions(std::move(maincpu)));
    if (sound) b->create_sound_board();
    b->reset();
    return b;
}

// A board whose V60 idles in a branch to itself.
inline std::unique_ptr<tavrin> idle_board(bool sound = false) {
    auto rom = program_image();
    assembler p(program_base);
    const int self = p.bound_label();
    p.bcc8(cc::R, self);
    place(rom, p);
    return make_board(std::move(rom), sound);
}

} // namespace board_test
