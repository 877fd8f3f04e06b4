// MB86233 reset, register views, the cycle loop and logging.
#include "core/geometry/mb86233.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void mb86233_log(const char* format, ...) {
    // The environment is checked on every call; when MB86233_LOG is unset nothing is formatted.
    if (!std::getenv("MB86233_LOG")) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void mb86233_core::reset() {
    // The bus, the run state, the remaining cycle budget and the input lines survive; every other
    // member goes back to its default initialiser through the assignment below.
    mb86233_bus* const keep_bus = bus;
    const bool keep_stopped = stopped;
    const int32_t keep_cycles = cycles;
    uint8_t keep_inputs[4];
    for (int i = 0; i < 4; ++i) keep_inputs[i] = inputs[i];
    *this = mb86233_core{};
    bus = keep_bus;
    stopped = keep_stopped;
    cycles = keep_cycles;
    for (int i = 0; i < 4; ++i) inputs[i] = keep_inputs[i];
}

void mb86233_core::run() {
    while (cycles > 0) {
        // pc moves past the instruction before it executes, so branches just overwrite it and a
        // call pushes the address of the next instruction.
        prev_pc = pc;
        pc = static_cast<uint16_t>(pc + 1);
        const outcome result = execute(bus->rom_read(prev_pc));
        // Held reads are settled once per instruction, with completed false for an abandoned one
        // so that the bus keeps that data for the retry.
        if (held_reads) {
            held_reads = false;
            bus->settle_reads(result != outcome::abandoned);
        }
        // An abandoned instruction rewinds pc to run again; refuse_read zeroed cycles, so the loop
        // ends after this pass, and stall is cleared for the retry while stopped stays set.
        if (result == outcome::abandoned) {
            pc = prev_pc;
            stall = false;
        } else if (result == outcome::done && repeat != 1) {
            pc = prev_pc;
            --repeat;
        }
        // One cycle per instruction; commit_late takes one more for a late ALU result.
        --cycles;
    }
}

// The data registers op_a, op_b, acc and prod, each under three numbers: the word, the
// exponent view and the sign-mantissa view.
uint32_t* mb86233_core::data_register(uint32_t number) {
    // Numbers 0x16-0x18 and anything outside 0x10-0x1e give nullptr and fall through to the other
    // register kinds.
    switch (number) {
        case 0x10:
        case 0x11:
        case 0x12: return &op_a;
        case 0x13:
        case 0x14:
        case 0x15: return &op_b;
        case 0x19:
        case 0x1a:
        case 0x1b: return &acc;
        case 0x1c:
        case 0x1d:
        case 0x1e: return &prod;
        default: return nullptr;
    }
}

namespace {

constexpr uint32_t exponent_field = 0x7f800000;

// 0: whole word, 1: exponent, 2: sign-mantissa.
int view_of(uint32_t number) { return static_cast<int>((number - 0x10) % 3); }

uint32_t view_read(uint32_t word, int view) {
    switch (view) {
        case 1: return word >> 23 & 0xff;
        // The exponent field is filled with copies of the sign, which makes bits 23-0 a
        // sign-extended 24-bit value; e.g. 0xc0400000 reads as 0xffc00000.
        case 2: return (word & 0x80000000u) ? word | exponent_field : word & ~exponent_field;
        default: return word;
    }
}

uint32_t view_write(uint32_t word, int view, uint32_t x) {
    switch (view) {
        case 1: return (word & ~exponent_field) | (x & 0xff) << 23;
        // Bit 23 of x becomes the sign and bits 22-0 the mantissa, while the exponent is kept.
        case 2: return (word & exponent_field) | (x & 0x800000) << 8 | (x & 0x7fffff);
        default: return x;
    }
}

} // namespace

uint32_t mb86233_core::read_reg(uint32_t number) {
    number &= 0x3f;
    if (const uint32_t* r = data_register(number)) return view_read(*r, view_of(number));
    // External registers 0x20-0x2f reach the bus as 0-15.
    if (number >= 0x20 && number <= 0x2f) return bus->ext_reg_read(number & 0x1f);
    switch (number) {
        case 0x00: return base0;
        case 0x01: return base1;
        case 0x02: return index0;
        case 0x03: return index1;
        case 0x0c: return counter0;
        case 0x0d: return counter1;
        case 0x1f: return shift;
        case 0x34: return reg52;
        // Unknown numbers read as 0.
        default: mb86233_log("unimplemented read_reg(%02x) (%x)\n", number, prev_pc); return 0;
    }
}

void mb86233_core::write_reg(uint32_t number, uint32_t value) {
    number &= 0x3f;
    if (uint32_t* r = data_register(number)) {
        *r = view_write(*r, view_of(number), value);
        return;
    }
    if (number >= 0x20 && number <= 0x2f) {
        bus->ext_reg_write(number & 0x1f, value);
        return;
    }
    // Internal registers keep only the low 16 or 8 bits of the value.
    const auto low16 = static_cast<uint16_t>(value);
    const auto low8 = static_cast<uint8_t>(value);
    switch (number) {
        case 0x00: base0 = low16; break;
        case 0x01: base1 = low16; break;
        case 0x02: index0 = low16; break;
        case 0x03: index1 = low16; break;
        case 0x05: incr0 = low16; break;
        case 0x06: incr1 = low16; break;
        case 0x08: reg8 = low16; break;
        case 0x0a:
            vsm_bits = value & 7;
            // E.g. vsm_bits 0 gives mask 7, 3 gives 63 and 7 gives 1023.
            vsm_mask = static_cast<uint16_t>((8 << vsm_bits) - 1);
            break;
        case 0x0c:
            counter0 = low8;
            // Writing 1 marks the counter expired at once; any other value clears the mark, and
            // count_loop counts down from it.
            status = counter0 == 1 ? status | counter0_expired : status & ~counter0_expired;
            break;
        case 0x0d:
            counter1 = low8;
            status = counter1 == 1 ? status | counter1_expired : status & ~counter1_expired;
            break;
        case 0x0f: break;
        case 0x1f: shift = low8; break;
        case 0x34: reg52 = low8; break;
        case 0x3c: reg60 = low16; break;
        default:
            mb86233_log("unimplemented write_reg(%02x, %08x) (%x)\n", number, value, prev_pc);
            break;
    }
}
