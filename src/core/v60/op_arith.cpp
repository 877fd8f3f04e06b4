// Integer arithmetic and logic: add, addc, sub, subc, cmp, and, or, xor, not, neg, mul,
// mulu, div, divu, rem, remu at byte, halfword and word size, and the 64-bit mulx,
// mulux, divx and divux.
#include "core/v60/alu.h"

#include <limits>

using namespace v60_alu;

namespace {

template <class T>
constexpr int bits_of() {
    return int(sizeof(T) * 8);
}

// Logic results: OV cleared, S and Z from the result, CY kept.
template <class T>
T logic_flags(v60_device& d, T r) {
    d.m_flag_ov = 0;
    set_sz(d, r);
    return r;
}

// Multiply: OV for a product that does not fit unsigned in the width, or (signed) for
// every negative product. CY is kept.
template <class T, bool Signed>
T multiply(v60_device& d, T a, T b) {
    bool ov;
    T r;
    if constexpr (Signed) {
        using S = std::make_signed_t<T>;
        const int64_t p = int64_t(static_cast<S>(a)) * int64_t(static_cast<S>(b));
        ov = p < 0 || (uint64_t(p) >> bits_of<T>()) != 0;
        r = static_cast<T>(uint64_t(p));
    } else {
        const uint64_t p = uint64_t(a) * uint64_t(b);
        ov = (p >> bits_of<T>()) != 0;
        r = static_cast<T>(p);
    }
    d.m_flag_ov = ov;
    set_sz(d, r);
    return r;
}

enum class div_op { div, divu, rem, remu };

// Divide and remainder. A zero divisor leaves the destination with OV = 0. The most
// negative value divided by -1 keeps the destination with OV = 1 (div, and rem at word
// size, whose remainder would not be computable); rem of it at the narrower sizes is 0.
template <class T, div_op Op>
T divide(v60_device& d, T a, T b) {
    using S = std::make_signed_t<T>;
    const int64_t sa = static_cast<S>(a), sb = static_cast<S>(b);
    T r = a;
    d.m_flag_ov = 0;
    if (b != 0) {
        const bool overflow = sa == std::numeric_limits<S>::min() && sb == -1;
        switch (Op) {
            case div_op::div:
                if (overflow)
                    d.m_flag_ov = 1;
                else
                    r = static_cast<T>(sa / sb);
                break;
            case div_op::rem:
                if (overflow && sizeof(T) == 4)
                    d.m_flag_ov = 1;
                else
                    r = static_cast<T>(sa % sb);
                break;
            case div_op::divu: r = static_cast<T>(a / b); break;
            case div_op::remu: r = static_cast<T>(a % b); break;
        }
    }
    set_sz(d, r);
    return r;
}

template <class T>
struct arith {
    static uint32_t add(v60_device& d) {
        return modify_shape<T>(d, [&d](T a, T b) { return add_flags(d, a, b); });
    }
    static uint32_t addc(v60_device& d) {
        return modify_shape<T>(d,
                               [&d](T a, T b) { return add_flags(d, a, b, d.m_flag_cy ? 1 : 0); });
    }
    static uint32_t sub(v60_device& d) {
        return modify_shape<T>(d, [&d](T a, T b) { return sub_flags(d, a, b); });
    }
    static uint32_t subc(v60_device& d) {
        return modify_shape<T>(d,
                               [&d](T a, T b) { return sub_flags(d, a, b, d.m_flag_cy ? 1 : 0); });
    }
    static uint32_t cmp(v60_device& d) {
        return read_shape<T>(d, [&d](T a, T b) { sub_flags(d, a, b); });
    }
    static uint32_t and_(v60_device& d) {
        return modify_shape<T>(d, [&d](T a, T b) { return logic_flags<T>(d, a & b); });
    }
    static uint32_t or_(v60_device& d) {
        return modify_shape<T>(d, [&d](T a, T b) { return logic_flags<T>(d, a | b); });
    }
    static uint32_t xor_(v60_device& d) {
        return modify_shape<T>(d, [&d](T a, T b) { return logic_flags<T>(d, a ^ b); });
    }
    static uint32_t not_(v60_device& d) {
        return store_shape(
            d, &v60_device::read_am, size_code<T>(), size_code<T>(),
            [&d](uint32_t b) { return uint32_t(logic_flags<T>(d, static_cast<T>(~b))); });
    }
    // 0 - b: CY when b is not 0, OV for the most negative value, Z when b is 0.
    static uint32_t neg(v60_device& d) {
        return store_shape(
            d, &v60_device::read_am, size_code<T>(), size_code<T>(),
            [&d](uint32_t b) { return uint32_t(sub_flags<T>(d, 0, static_cast<T>(b))); });
    }
    template <bool Signed>
    static uint32_t mul(v60_device& d) {
        return modify_shape<T>(d, [&d](T a, T b) { return multiply<T, Signed>(d, a, b); });
    }
    template <div_op Op>
    static uint32_t div(v60_device& d) {
        return modify_shape<T>(d, [&d](T a, T b) { return divide<T, Op>(d, a, b); });
    }
};

// mulx / mulux: the word at the second operand times the first; the 64-bit product goes
// to the register pair or the two memory words. S and Z from all 64 bits.
template <bool Signed>
uint32_t multiply64(v60_device& d) {
    d.decode_operands(&v60_device::read_am, V60_WORD, &v60_device::read_am_address, V60_DWORD);
    const uint32_t a = d.load_operand(d.m_op2, d.m_op2_reg, V60_WORD);
    const uint64_t p = Signed ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(d.m_op1)))
                              : uint64_t(a) * uint64_t(d.m_op1);
    d.store_operand64(d.m_op2, d.m_op2_reg, p);
    d.m_flag_s = (p >> 63) & 1;
    d.m_flag_z = p == 0;
    return 2 + d.m_op1_length + d.m_op2_length;
}

// divx / divux: the 64-bit dividend at the second operand divided by the first; quotient
// (low word) and remainder (high word) replace it. A zero divisor, or the signed quotient
// that does not fit in 64 bits, leaves the dividend in place and sets OV.
template <bool Signed>
uint32_t divide64(v60_device& d) {
    d.decode_operands(&v60_device::read_am, V60_WORD, &v60_device::read_am_address, V60_DWORD);
    const uint64_t dividend = d.load_operand64(d.m_op2, d.m_op2_reg);
    uint32_t low = uint32_t(dividend);
    const int64_t sd = int64_t(dividend), sv = int32_t(d.m_op1);
    if (d.m_op1 == 0 || (Signed && sd == std::numeric_limits<int64_t>::min() && sv == -1)) {
        d.m_flag_ov = 1;
    } else {
        uint64_t q, r;
        if constexpr (Signed) {
            q = uint64_t(sd / sv);
            r = uint64_t(sd % sv);
        } else {
            q = dividend / d.m_op1;
            r = dividend % d.m_op1;
        }
        low = uint32_t(q);
        d.store_operand64(d.m_op2, d.m_op2_reg, (r << 32) | low);
    }
    d.m_flag_s = low >> 31;
    d.m_flag_z = low == 0;
    return 2 + d.m_op1_length + d.m_op2_length;
}

using B = arith<uint8_t>;
using H = arith<uint16_t>;
using W = arith<uint32_t>;

} // namespace

uint32_t v60_device::opADDB() { return B::add(*this); }
uint32_t v60_device::opADDH() { return H::add(*this); }
uint32_t v60_device::opADDW() { return W::add(*this); }
uint32_t v60_device::opADDCB() { return B::addc(*this); }
uint32_t v60_device::opADDCH() { return H::addc(*this); }
uint32_t v60_device::opADDCW() { return W::addc(*this); }
uint32_t v60_device::opSUBB() { return B::sub(*this); }
uint32_t v60_device::opSUBH() { return H::sub(*this); }
uint32_t v60_device::opSUBW() { return W::sub(*this); }
uint32_t v60_device::opSUBCB() { return B::subc(*this); }
uint32_t v60_device::opSUBCH() { return H::subc(*this); }
uint32_t v60_device::opSUBCW() { return W::subc(*this); }
uint32_t v60_device::opCMPB() { return B::cmp(*this); }
uint32_t v60_device::opCMPH() { return H::cmp(*this); }
uint32_t v60_device::opCMPW() { return W::cmp(*this); }
uint32_t v60_device::opANDB() { return B::and_(*this); }
uint32_t v60_device::opANDH() { return H::and_(*this); }
uint32_t v60_device::opANDW() { return W::and_(*this); }
uint32_t v60_device::opORB() { return B::or_(*this); }
uint32_t v60_device::opORH() { return H::or_(*this); }
uint32_t v60_device::opORW() { return W::or_(*this); }
uint32_t v60_device::opXORB() { return B::xor_(*this); }
uint32_t v60_device::opXORH() { return H::xor_(*this); }
uint32_t v60_device::opXORW() { return W::xor_(*this); }
uint32_t v60_device::opNOTB() { return B::not_(*this); }
uint32_t v60_device::opNOTH() { return H::not_(*this); }
uint32_t v60_device::opNOTW() { return W::not_(*this); }
uint32_t v60_device::opNEGB() { return B::neg(*this); }
uint32_t v60_device::opNEGH() { return H::neg(*this); }
uint32_t v60_device::opNEGW() { return W::neg(*this); }
uint32_t v60_device::opMULB() { return B::mul<true>(*this); }
uint32_t v60_device::opMULH() { return H::mul<true>(*this); }
uint32_t v60_device::opMULW() { return W::mul<true>(*this); }
uint32_t v60_device::opMULUB() { return B::mul<false>(*this); }
uint32_t v60_device::opMULUH() { return H::mul<false>(*this); }
uint32_t v60_device::opMULUW() { return W::mul<false>(*this); }
uint32_t v60_device::opDIVB() { return B::div<div_op::div>(*this); }
uint32_t v60_device::opDIVH() { return H::div<div_op::div>(*this); }
uint32_t v60_device::opDIVW() { return W::div<div_op::div>(*this); }
uint32_t v60_device::opDIVUB() { return B::div<div_op::divu>(*this); }
uint32_t v60_device::opDIVUH() { return H::div<div_op::divu>(*this); }
uint32_t v60_device::opDIVUW() { return W::div<div_op::divu>(*this); }
uint32_t v60_device::opREMB() { return B::div<div_op::rem>(*this); }
uint32_t v60_device::opREMH() { return H::div<div_op::rem>(*this); }
uint32_t v60_device::opREMW() { return W::div<div_op::rem>(*this); }
uint32_t v60_device::opREMUB() { return B::div<div_op::remu>(*this); }
uint32_t v60_device::opREMUH() { return H::div<div_op::remu>(*this); }
uint32_t v60_device::opREMUW() { return W::div<div_op::remu>(*this); }
uint32_t v60_device::opMULX() { return multiply64<true>(*this); }
uint32_t v60_device::opMULUX() { return multiply64<false>(*this); }
uint32_t v60_device::opDIVX() { return divide64<true>(*this); }
uint32_t v60_device::opDIVUX() { return divide64<false>(*this); }
