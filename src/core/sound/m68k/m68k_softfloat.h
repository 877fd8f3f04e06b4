// Software IEEE 754 arithmetic on integers for the single, double, 80-bit extended and
// 128-bit quad formats, with process-wide rounding mode, precision and sticky flags.
// m68k_softfloat.cpp holds the generic rounding and the operations of all four formats.
#pragma once

#include <cstdint>

using float32 = uint32_t;
using float64 = uint64_t;
// Extended: sign/exponent word (sign bit 15, exponent bits 14-0, bias 16383) and a 64-bit
// significand with an explicit integer bit (bit 63).
struct ext80 {
    uint16_t high;
    uint64_t low;
};
// Quad: sign bit 63 of high, exponent bits 62-48 (bias 16383), 112 fraction bits.
struct quad128 {
    uint64_t high;
    uint64_t low;
};

// 0 nearest (ties to even), 1 toward zero, 2 down, 3 up.
extern uint8_t fp_rounding_mode;
// 0 tininess detected after rounding, 1 before rounding.
extern uint8_t fp_tininess_mode;
// Sticky exception bits (values below).
extern uint8_t fp_exception_flags;
// Significant bits of extended results: 80 full, 64 rounds to 53 bits, 32 to 24 bits.
extern uint8_t ext80_rounding_precision;

enum : uint8_t {
    FP_FLAG_INVALID = 0x01,
    FP_FLAG_DIVBYZERO = 0x04,
    FP_FLAG_OVERFLOW = 0x08,
    FP_FLAG_UNDERFLOW = 0x10,
    FP_FLAG_INEXACT = 0x20,
};

void fp_raise(uint8_t flags);

// One block of declarations per format; the names carry the format's prefix.
#define SOFT_FLOAT_OPS(P, T)                                                                       \
    T P##_from_int32(int32_t v);                                                                   \
    T P##_from_int64(int64_t v);                                                                   \
    int32_t P##_to_int32(T a);                                                                     \
    int32_t P##_to_int32_truncate(T a);                                                            \
    int64_t P##_to_int64(T a);                                                                     \
    int64_t P##_to_int64_truncate(T a);                                                            \
    T P##_round_to_int(T a);                                                                       \
    T P##_add(T a, T b);                                                                           \
    T P##_sub(T a, T b);                                                                           \
    T P##_mul(T a, T b);                                                                           \
    T P##_div(T a, T b);                                                                           \
    T P##_rem(T a, T b);                                                                           \
    T P##_sqrt(T a);                                                                               \
    bool P##_eq(T a, T b);                                                                         \
    bool P##_le(T a, T b);                                                                         \
    bool P##_lt(T a, T b);                                                                         \
    bool P##_eq_signaling(T a, T b);                                                               \
    bool P##_le_quiet(T a, T b);                                                                   \
    bool P##_lt_quiet(T a, T b);                                                                   \
    bool P##_is_nan(T a);                                                                          \
    bool P##_is_signaling_nan(T a);

SOFT_FLOAT_OPS(f32, float32)
SOFT_FLOAT_OPS(f64, float64)
SOFT_FLOAT_OPS(ext80, ext80)
SOFT_FLOAT_OPS(quad, quad128)
#undef SOFT_FLOAT_OPS

// Conversions between the formats (narrowing rounds, widening is exact).
float64 f32_to_float64(float32 a);
quad128 f32_to_quad(float32 a);
ext80 ext80_from_float32(float32 a);
float32 f64_to_float32(float64 a);
quad128 f64_to_quad(float64 a);
ext80 ext80_from_float64(float64 a);
float32 ext80_to_float32(ext80 a);
float64 ext80_to_float64(ext80 a);
quad128 ext80_to_quad(ext80 a);
float32 quad_to_float32(quad128 a);
float64 quad_to_float64(quad128 a);
ext80 quad_to_ext80(quad128 a);
