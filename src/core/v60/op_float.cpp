// Single-precision floating point (0x5C group) and the word conversions (0x5F group).
// Values are IEEE 754 single-precision bit patterns in registers and memory words; the
// arithmetic rounds to nearest, ties to even, with gradual underflow and no traps.
#include "core/v60/ops_common.h"

#include <bit>
#include <cmath>

using namespace v60_alu;

namespace {

constexpr uint32_t SIGN = 0x80000000;
constexpr uint8_t FMT_M1 = 0x40, FMT_M2 = 0x20;

float to_float(uint32_t v) { return std::bit_cast<float>(v); }
uint32_t to_bits(float f) { return std::bit_cast<uint32_t>(f); }

// First operand: a value (word, or halfword for sclf.s) from the field at PC + 2.
void decode_source(v60_device& d, uint8_t size) {
    d.m_op1_length = decode_field(d, &v60_device::read_am, d.m_format_byte & FMT_M1, 2, size);
    d.m_op1 = d.m_am_result;
}

// Second operand: the field right behind the first, with the given decoder.
void decode_destination(v60_device& d, v60_device::am_decoder decoder) {
    d.m_op2_length =
        decode_field(d, decoder, d.m_format_byte & FMT_M2, 2 + d.m_op1_length, V60_WORD);
    d.m_op2 = d.m_am_result;
    d.m_op2_reg = d.m_amflag;
}

uint32_t float_length(const v60_device& d) { return 2 + d.m_op1_length + d.m_op2_length; }

// Stores a result into the second operand (decoded by address) with CY = OV = 0,
// S = the sign bit and Z = all 32 bits clear.
void store_result(v60_device& d, uint32_t r) {
    d.store_operand(d.m_op2, d.m_op2_reg, V60_WORD, r);
    d.m_flag_cy = 0;
    d.m_flag_ov = 0;
    d.m_flag_s = r >> 31;
    d.m_flag_z = r == 0;
}

// y op x: y is the second operand before the instruction, x the first.
template <class F>
uint32_t arithmetic(v60_device& d, F f) {
    decode_source(d, V60_WORD);
    decode_destination(d, &v60_device::read_am_address);
    const float y = to_float(d.load_operand(d.m_op2, d.m_op2_reg, V60_WORD));
    store_result(d, to_bits(f(y, to_float(d.m_op1))));
    return float_length(d);
}

// negf.s (sign inverted, CY when x > 0) and absf.s (sign cleared when x < 0, so -0
// and NaNs stay): functions of x alone; Z by comparison, so -0 counts as zero.
template <bool Negate>
uint32_t sign_op(v60_device& d) {
    decode_source(d, V60_WORD);
    decode_destination(d, &v60_device::read_am_address);
    const uint32_t x = d.m_op1;
    const uint32_t r = Negate || to_float(x) < 0.0f ? x ^ SIGN : x;
    store_result(d, r);
    d.m_flag_z = to_float(r) == 0.0f;
    if (Negate) d.m_flag_cy = to_float(x) > 0.0f;
    return float_length(d);
}

// Rounds to an integral value by TKCW bits 0-2; values of magnitude 2^23 or more are
// integral already. The sign is kept (-0.4 toward zero is -0).
float round_by_mode(float x, uint32_t mode) {
    if (!(std::fabs(x) < 8388608.0f)) return x;
    switch (mode & 7) {
        case 0: return std::round(x); // halves away from zero
        case 1: return std::floor(x);
        case 2: return std::ceil(x);
        default: return std::trunc(x);
    }
}

} // namespace

uint32_t v60_device::opCMPFS() {
    decode_source(*this, V60_WORD);
    decode_destination(*this, &v60_device::read_am);
    const float diff = to_float(m_op2) - to_float(m_op1);
    m_flag_cy = 0;
    m_flag_ov = 0;
    m_flag_s = diff < 0.0f;
    m_flag_z = diff == 0.0f;
    return float_length(*this);
}

uint32_t v60_device::opMOVFS() {
    decode_source(*this, V60_WORD);
    m_write_word = m_op1;
    decode_destination(*this, &v60_device::write_am);
    return float_length(*this);
}

uint32_t v60_device::opNEGFS() { return sign_op<true>(*this); }
uint32_t v60_device::opABSFS() { return sign_op<false>(*this); }

// sclf.s: the second operand scaled by 2 to the power of the signed halfword count.
uint32_t v60_device::opSCLFS() {
    decode_source(*this, V60_HALF);
    decode_destination(*this, &v60_device::read_am_address);
    const float y = to_float(load_operand(m_op2, m_op2_reg, V60_WORD));
    store_result(*this, to_bits(std::ldexp(y, int(int16_t(uint16_t(m_op1))))));
    return float_length(*this);
}

uint32_t v60_device::opADDFS() {
    return arithmetic(*this, [](float y, float x) { return y + x; });
}
uint32_t v60_device::opSUBFS() {
    return arithmetic(*this, [](float y, float x) { return y - x; });
}
uint32_t v60_device::opMULFS() {
    return arithmetic(*this, [](float y, float x) { return y * x; });
}
uint32_t v60_device::opDIVFS() {
    return arithmetic(*this, [](float y, float x) { return y / x; });
}

uint32_t v60_device::opCVTWS() {
    decode_source(*this, V60_WORD);
    const float r = float(int32_t(m_op1));
    m_write_word = to_bits(r);
    decode_destination(*this, &v60_device::write_am);
    m_flag_cy = r < 0.0f;
    m_flag_ov = 0;
    m_flag_s = m_write_word >> 31;
    m_flag_z = r == 0.0f;
    return float_length(*this);
}

// cvt.sw: the rounded value as a signed word. A value outside the word's range (and a NaN)
// saturates to the word's limit on its side and sets OV, so an overflow never reads as a
// valid result such as 0.
uint32_t v60_device::opCVTSW() {
    decode_source(*this, V60_WORD);
    const float x = round_by_mode(to_float(m_op1), m_regs[V60_TKCW]);
    uint32_t i;
    if (x >= -2147483648.0f && x < 2147483648.0f) {
        i = uint32_t(int32_t(x));
        m_flag_ov = 0;
    } else {
        i = std::signbit(x) ? 0x80000000u : 0x7fffffffu;
        m_flag_ov = 1;
    }
    m_write_word = i;
    decode_destination(*this, &v60_device::write_am);
    m_flag_s = i >> 31;
    m_flag_z = i == 0;
    return float_length(*this);
}
