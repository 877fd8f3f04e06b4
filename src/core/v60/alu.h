// Helpers shared by the instruction families: operand shapes and flag computation.
#pragma once

#include "core/v60/v60.h"

#include <type_traits>

namespace v60_alu {

// Unsigned type of an operand size code (0 byte, 1 halfword, 2 word).
template <uint8_t Size>
struct sized;
template <>
struct sized<V60_BYTE> {
    using type = uint8_t;
};
template <>
struct sized<V60_HALF> {
    using type = uint16_t;
};
template <>
struct sized<V60_WORD> {
    using type = uint32_t;
};
template <uint8_t Size>
using sized_t = typename sized<Size>::type;

template <class T>
constexpr uint8_t size_code() {
    return sizeof(T) == 1 ? V60_BYTE : sizeof(T) == 2 ? V60_HALF : V60_WORD;
}

template <class T>
constexpr bool sign_of(T v) {
    return (v >> (sizeof(T) * 8 - 1)) & 1;
}

// Sign-extends the low bits of a value of type T to 32 bits.
template <class T>
constexpr uint32_t sign_extend(T v) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<std::make_signed_t<T>>(v)));
}

// S and Z from a result.
template <class T>
inline void set_sz(v60_device& d, T r) {
    d.m_flag_s = sign_of(r);
    d.m_flag_z = r == 0;
}

// r = a + b + carry_in with CY (carry out of the top bit), OV, S, Z.
template <class T>
inline T add_flags(v60_device& d, T a, T b, unsigned carry_in = 0) {
    const uint64_t wide = uint64_t(a) + uint64_t(b) + (carry_in ? 1 : 0);
    const T r = static_cast<T>(wide);
    d.m_flag_cy = (wide >> (sizeof(T) * 8)) & 1;
    d.m_flag_ov = sign_of(static_cast<T>((a ^ r) & (b ^ r)));
    set_sz(d, r);
    return r;
}

// r = a - b - borrow_in with CY (borrow), OV, S, Z (Z = r == 0).
template <class T>
inline T sub_flags(v60_device& d, T a, T b, unsigned borrow_in = 0) {
    const uint64_t subtrahend = uint64_t(b) + (borrow_in ? 1 : 0);
    const T r = static_cast<T>(uint64_t(a) - subtrahend);
    d.m_flag_cy = uint64_t(a) < subtrahend;
    d.m_flag_ov = sign_of(static_cast<T>((a ^ b) & (a ^ r)));
    set_sz(d, r);
    return r;
}

// Store shape: first operand decoded at the source size (value or address decoding), the
// result of f(m_op1) stored into the second operand at the destination size.
template <class F>
inline uint32_t store_shape(v60_device& d, v60_device::am_decoder dec, uint8_t src_size,
                            uint8_t dst_size, F f) {
    d.decode_first_operand(dec, src_size);
    d.set_write_value(dst_size, f(d.m_op1));
    d.write_second_operand(dst_size);
    return 2 + d.m_op1_length + d.m_op2_length;
}

// Modify shape: b = first operand's value, a = second operand (register part or memory)
// read at the size; f(a, b) is written back to the same place.
template <class T, class F>
inline uint32_t modify_shape(v60_device& d, F f) {
    constexpr uint8_t size = size_code<T>();
    d.decode_operands(&v60_device::read_am, size, &v60_device::read_am_address, size);
    const T a = static_cast<T>(d.load_operand(d.m_op2, d.m_op2_reg, size));
    const T r = f(a, static_cast<T>(d.m_op1));
    d.store_operand(d.m_op2, d.m_op2_reg, size, r);
    return 2 + d.m_op1_length + d.m_op2_length;
}

// Read shape: both operands by value; f(a = second, b = first) writes nothing.
template <class T, class F>
inline uint32_t read_shape(v60_device& d, F f) {
    constexpr uint8_t size = size_code<T>();
    d.decode_operands(&v60_device::read_am, size, &v60_device::read_am, size);
    f(static_cast<T>(d.m_op2), static_cast<T>(d.m_op1));
    return 2 + d.m_op1_length + d.m_op2_length;
}

} // namespace v60_alu
