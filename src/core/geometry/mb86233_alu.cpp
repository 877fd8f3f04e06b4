// MB86233 ALU: the 32 ALU codes, their status flags and their early and late commits.
#include <bit>
#include <cmath>

#include "core/geometry/mb86233.h"

namespace {

float as_float(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t as_bits(float value) { return std::bit_cast<uint32_t>(value); }

// Zero sets only zero_bit, and a set bit 31 only negative_bit.
uint32_t int_flags(uint32_t r) {
    if (r == 0) return mb86233_core::zero_bit;
    return (r & 0x80000000u) ? mb86233_core::negative_bit : 0;
}

// +0 and -0 both count as zero.
uint32_t float_flags(uint32_t r) { return int_flags((r & 0x7fffffffu) ? r : 0); }

uint32_t add(uint32_t a, uint32_t b) { return as_bits(as_float(a) + as_float(b)); }
uint32_t sub(uint32_t a, uint32_t b) { return as_bits(as_float(a) - as_float(b)); }
uint32_t mul(uint32_t a, uint32_t b) { return as_bits(as_float(a) * as_float(b)); }
uint32_t div(uint32_t a, uint32_t b) { return as_bits(as_float(a) / as_float(b)); }

// Float to int32 under mode bits 2..1: half away from zero, up, down, toward zero. NaN and
// values outside the int32 range give 0x80000000.
uint32_t to_int(uint32_t bits, uint16_t mode) {
    const double v = as_float(bits);
    double r;
    // E.g. 2.5 gives 3 under mode 0, and -2.5 gives -2 under mode 1.
    switch (mode >> 1 & 3) {
        case 0: r = std::round(v); break;
        case 1: r = std::ceil(v); break;
        case 2: r = std::floor(v); break;
        default: r = std::trunc(v); break;
    }
    // Working in double lets this test catch values that do not fit; a NaN fails both comparisons
    // and so also gives 0x80000000.
    if (!(r >= -2147483648.0 && r < 2147483648.0)) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(r));
}

} // namespace

mb86233_core::alu_result mb86233_core::alu_evaluate(uint32_t code) const {
    using enum commit;
    // Only 5 bits of the shift count are kept, so shifts stay below 32.
    const unsigned s = shift & 31;
    // Evaluation only reads registers; the result waits in r until commit_early or commit_late
    // stores it, so the transfer of the same instruction reads the registers as they were.
    alu_result r;
    auto early_int = [&](uint32_t v) { r = {v, 0, int_flags(v), early}; };
    auto late_float = [&](uint32_t v) { r = {v, 0, float_flags(v), late_acc}; };
    // Multiply-accumulate form: acc gets the given result and prod the new product op_b * op_a,
    // both at the late commit.
    auto late_pair = [&](uint32_t v1) {
        r = {v1, mul(op_b, op_a), float_flags(v1), late_acc_prod};
    };
    switch (code) {
        case 0: break;
        case 1: early_int(acc & op_a); break;
        case 2: early_int(acc | op_a); break;
        case 3: early_int(acc ^ op_a); break;
        case 4: early_int(~acc); break;
        // Compare: only the flags of acc - op_a are committed; acc is unchanged.
        case 5: r = {0, 0, float_flags(sub(acc, op_a)), late_flags}; break;
        case 6: late_float(add(acc, op_a)); break;
        case 7: late_float(sub(acc, op_a)); break;
        // late_prod leaves the status flags as they are.
        case 8: r = {mul(op_b, op_a), 0, 0, late_prod}; break;
        case 9: late_pair(add(acc, prod)); break;
        case 10: late_pair(sub(acc, prod)); break;
        case 11: {
            // Absolute value by clearing the sign bit; only the zero flag can be set.
            const uint32_t v = acc & 0x7fffffffu;
            r = {v, 0, v == 0 ? zero_bit : 0, late_acc};
            break;
        }
        case 12: late_float(add(prod, acc)); break;
        case 13: late_pair(prod); break;
        case 14: early_int(as_bits(static_cast<float>(static_cast<int32_t>(acc)))); break;
        case 15: early_int(to_int(acc, mode)); break;
        case 16: late_float(div(acc, op_a)); break;
        case 17: {
            // The sign flips unless the magnitude is zero, so both zeros give +0.
            const uint32_t v = (acc & 0x7fffffffu) ? acc ^ 0x80000000u : 0;
            r = {v, 0, int_flags(v), late_acc};
            break;
        }
        case 19: late_float(add(op_a, op_b)); break;
        case 20: late_float(sub(op_b, op_a)); break;
        case 22: early_int(acc >> s); break;
        case 23:
        case 25: early_int(acc << s); break;
        case 24: early_int(static_cast<uint32_t>(static_cast<int32_t>(acc) >> s)); break;
        case 26: early_int(op_a + acc); break;
        case 27: early_int(acc - op_a); break;
        // Codes 18, 21 and 28-31 are logged and give no result (commit none).
        default: mb86233_log("unhandled alu pre %02x\n", code); break;
    }
    return r;
}
