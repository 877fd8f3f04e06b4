// Boards on the low-level geometry path for the tests: a DSP program assembled with the test
// assembler, synthetic lookup tables, and the window's word-wide FIFO accesses.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "../board/board_fixture.h"
#include "core/geometry/tgp_lle.h"
#include "geometry_words.h"
#include "mb86233_asm.h"

namespace lle_test {

using dsp_asm::dsp_image;
using dsp_asm::echo_program;
using dsp_asm::fifo_setup;
using geometry_test::addr_port;
using geometry_test::as_float;
using geometry_test::bits;
using geometry_test::fifo_port;
using geometry_test::ram_port;

inline void put_table(std::vector<uint8_t>& tables, uint32_t index, uint32_t word) {
    for (int b = 0; b < 4; ++b) tables[index * 4 + b] = static_cast<uint8_t>(word >> (8 * b));
}

// Lookup tables in which word i is the float 0x3f800000 | i, so a result names its entry.
inline std::vector<uint8_t> marked_tables() {
    std::vector<uint8_t> tables(0x40000);
    for (uint32_t i = 0; i < 0x10000; ++i) put_table(tables, i, 0x3f800000 | i);
    return tables;
}

// A reset board around the given DSP program: on the low-level path, or with native set on
// the native simulation (QZ_TGP_SIM set during construction).
inline std::unique_ptr<tavrin> lle_board(std::vector<uint8_t> dsp,
                                         std::vector<uint8_t> tables = marked_tables(),
                                         std::vector<uint8_t> maincpu = {}, bool native = false) {
    if (native) setenv("QZ_TGP_SIM", "", 1);
    auto r = board_test::small_regions(maincpu.empty() ? board_test::program_image()
                                                       : std::move(maincpu));
    r.tgp_program = std::move(dsp);
    r.copro_tables = std::move(tables);
    auto b = std::make_unique<tavrin>(std::move(r));
    unsetenv("QZ_TGP_SIM");
    b->reset();
    return b;
}

// A command word through the FIFO port: low half, then high half.
inline void push_word(tavrin& b, uint32_t word) {
    b.geometry_write16(fifo_port, static_cast<uint16_t>(word), 0xffff);
    b.geometry_write16(fifo_port + 2, static_cast<uint16_t>(word >> 16), 0xffff);
}

inline uint32_t pop_word(tavrin& b) {
    const uint32_t low = b.geometry_read16(fifo_port);
    return low | static_cast<uint32_t>(b.geometry_read16(fifo_port + 2)) << 16;
}

// Rotation of a point by an angle with the sine and cosine ports: reads angle, x, y and
// answers x cos - y sin, x sin + y cos.
inline std::vector<uint8_t> rotate_program() {
    using namespace dsp_asm;
    auto p = fifo_setup();
    const auto loop = static_cast<uint32_t>(p.size());
    const std::vector<uint32_t> body = {
        mov(NOP, DATA_TO_IO, based(0), direct(0x20)),   // angle -> sine port
        mov(NOP, DATA_TO_HIGH, based(0), direct(0x10)), // x -> 0x210
        mov(NOP, DATA_TO_HIGH, based(0), direct(0x11)), // y -> 0x211
        movr(NOP, HIGH_TO_REG, A, direct(0x10)),        // a = x
        movr(NOP, IO_TO_REG, B, direct(0x21)),          // b = cos
        alu_op(FMUL),                                   // prod = x cos
        movr(NOP, HIGH_TO_REG, A, direct(0x11)),        // a = y
        movr(NOP, IO_TO_REG, B, direct(0x20)),          // b = sin
        movr(NOP, REG_TO_REG, ACC, PROD),               // acc = x cos
        alu_op(FMUL),                                   // prod = y sin
        alu_op(FMSB),                                   // acc = x cos - y sin
        movr(NOP, REG_TO_DATA, ACC, based(0)),          // -> output
        movr(NOP, HIGH_TO_REG, A, direct(0x10)),        // a = x (b is still sin)
        alu_op(FMUL),                                   // prod = x sin
        movr(NOP, REG_TO_REG, ACC, PROD),               // acc = x sin
        movr(NOP, HIGH_TO_REG, A, direct(0x11)),        // a = y
        movr(NOP, IO_TO_REG, B, direct(0x21)),          // b = cos
        alu_op(FMUL),                                   // prod = y cos
        alu_op(FADDP),                                  // acc = x sin + y cos
        movr(NOP, REG_TO_DATA, ACC, based(0)),          // -> output
        jmp(loop),
    };
    p.insert(p.end(), body.begin(), body.end());
    return dsp_image(p);
}

} // namespace lle_test
