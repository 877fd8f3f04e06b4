// Reference models of the integer arithmetic, shift and rotate instructions, written
// from the flag rules in their plainest form (wide integer arithmetic, one bit at a
// time) so that they share no code or trick with the interpreter they check.
#pragma once

#include <cstdint>

namespace v60ref {

struct flags {
    uint8_t cy = 0, ov = 0, s = 0, z = 0;
    bool operator==(const flags&) const = default;
};

struct outcome {
    uint32_t r = 0; // value left in the destination
    flags f;
    bool operator==(const outcome&) const = default;
};

inline uint64_t mask_of(int n) { return (uint64_t{1} << n) - 1; }
inline int64_t as_signed(uint64_t v, int n) {
    v &= mask_of(n);
    return (v >> (n - 1)) ? static_cast<int64_t>(v) - static_cast<int64_t>(uint64_t{1} << n)
                          : static_cast<int64_t>(v);
}
inline uint8_t sign_of(uint64_t v, int n) { return static_cast<uint8_t>((v >> (n - 1)) & 1); }
inline bool fits_signed(int64_t v, int n) {
    int64_t lo = -(int64_t{1} << (n - 1)), hi = (int64_t{1} << (n - 1)) - 1;
    return v >= lo && v <= hi;
}
inline uint8_t carry_in(const flags& f) { return f.cy ? 1 : 0; }

// add / addc: a is the destination, b the source.
inline outcome add(int n, uint32_t a, uint32_t b, flags in, bool with_carry) {
    uint64_t c = with_carry ? carry_in(in) : 0;
    uint64_t wide = uint64_t{a} + b + c;
    int64_t swide = as_signed(a, n) + as_signed(b, n) + static_cast<int64_t>(c);
    outcome o;
    o.r = static_cast<uint32_t>(wide & mask_of(n));
    o.f.cy = wide > mask_of(n);
    o.f.ov = !fits_signed(swide, n);
    o.f.s = sign_of(o.r, n);
    o.f.z = o.r == 0;
    return o;
}

// sub / subc / cmp: a - b (- CY); cmp writes nothing, its r is a.
inline outcome sub(int n, uint32_t a, uint32_t b, flags in, bool with_carry) {
    int64_t c = with_carry ? carry_in(in) : 0;
    int64_t wide = static_cast<int64_t>(a) - static_cast<int64_t>(b) - c;
    int64_t swide = as_signed(a, n) - as_signed(b, n);
    outcome o;
    o.r = static_cast<uint32_t>(static_cast<uint64_t>(wide) & mask_of(n));
    o.f.cy = wide < 0;
    // With a borrow the overflow looks at the signs of a, b and the result.
    o.f.ov = with_carry ? ((sign_of(a, n) != sign_of(b, n)) && (sign_of(a, n) != sign_of(o.r, n)))
                        : !fits_signed(swide, n);
    o.f.s = sign_of(o.r, n);
    o.f.z = with_carry ? o.r == 0 : a == b;
    return o;
}

inline outcome cmp(int n, uint32_t a, uint32_t b, flags in) {
    outcome o = sub(n, a, b, in, false);
    o.r = a;
    return o;
}

// and / or / xor / not: CY kept, OV cleared.
inline outcome logic(int n, uint32_t r, flags in) {
    outcome o;
    o.r = static_cast<uint32_t>(r & mask_of(n));
    o.f = in;
    o.f.ov = 0;
    o.f.s = sign_of(o.r, n);
    o.f.z = o.r == 0;
    return o;
}

// neg: 0 - b with CY when b is not 0.
inline outcome neg(int n, uint32_t b, flags) {
    outcome o;
    o.r = static_cast<uint32_t>((uint64_t{0} - b) & mask_of(n));
    o.f.cy = (b & mask_of(n)) != 0;
    o.f.ov = as_signed(b, n) == -(int64_t{1} << (n - 1));
    o.f.s = sign_of(o.r, n);
    o.f.z = (b & mask_of(n)) == 0;
    return o;
}

// mul / mulu: CY unchanged; OV for every negative product (signed) or one too wide.
inline outcome mul(int n, uint32_t a, uint32_t b, flags in, bool is_signed) {
    outcome o;
    o.f = in;
    if (is_signed) {
        int64_t p = as_signed(a, n) * as_signed(b, n);
        o.r = static_cast<uint32_t>(static_cast<uint64_t>(p) & mask_of(n));
        o.f.ov = p < 0 || p > static_cast<int64_t>(mask_of(n));
    } else {
        uint64_t p = uint64_t{a} * b;
        o.r = static_cast<uint32_t>(p & mask_of(n));
        o.f.ov = p > mask_of(n);
    }
    o.f.s = sign_of(o.r, n);
    o.f.z = o.r == 0;
    return o;
}

// div / divu / rem / remu: CY unchanged; a zero divisor leaves a with OV = 0.
enum class divkind { div, divu, rem, remu };
inline outcome divide(int n, uint32_t a, uint32_t b, flags in, divkind k) {
    outcome o;
    o.f = in;
    o.f.ov = 0;
    const int64_t sa = as_signed(a, n), sb = as_signed(b, n);
    const int64_t most_negative = -(int64_t{1} << (n - 1));
    if (b == 0) {
        o.r = a;
    } else if (k == divkind::div && sa == most_negative && sb == -1) {
        o.r = a;
        o.f.ov = 1;
    } else if (k == divkind::rem && sa == most_negative && sb == -1) {
        if (n == 32) { // left unchanged and reported as an overflow
            o.r = a;
            o.f.ov = 1;
        } else {
            o.r = 0;
        }
    } else {
        int64_t v = 0;
        switch (k) {
            case divkind::div: v = sa / sb; break; // C++ rounds toward zero
            case divkind::divu: v = static_cast<int64_t>(a / b); break;
            case divkind::rem: v = sa - (sa / sb) * sb; break;
            case divkind::remu: v = static_cast<int64_t>(a % b); break;
        }
        o.r = static_cast<uint32_t>(static_cast<uint64_t>(v) & mask_of(n));
    }
    o.f.s = sign_of(o.r, n);
    o.f.z = o.r == 0;
    return o;
}

// Shifts and rotates, one bit at a time. k is the signed 8-bit count.
inline outcome shl(int n, uint32_t a, int k) {
    outcome o;
    uint64_t v = a & mask_of(n);
    uint8_t cy = 0;
    for (int i = 0; i < (k < 0 ? -k : k); i++) {
        if (k > 0) {
            cy = sign_of(v, n);
            v = (v << 1) & mask_of(n);
        } else {
            cy = v & 1;
            v >>= 1;
        }
    }
    o.r = static_cast<uint32_t>(v);
    o.f.cy = cy;
    o.f.ov = 0;
    o.f.s = sign_of(v, n);
    o.f.z = v == 0;
    return o;
}

inline outcome sha(int n, uint32_t a, int k) {
    outcome o;
    uint64_t v = a & mask_of(n);
    const uint8_t sign = sign_of(v, n);
    uint8_t cy = 0, ov = 0;
    for (int i = 0; i < (k < 0 ? -k : k); i++) {
        if (k > 0) {
            cy = sign_of(v, n);
            if (cy != sign) ov = 1; // a bit shifted out differs from the sign
            v = (v << 1) & mask_of(n);
        } else {
            cy = v & 1;
            v = (v >> 1) | (uint64_t{sign} << (n - 1));
        }
    }
    o.r = static_cast<uint32_t>(v);
    o.f.cy = cy;
    o.f.ov = ov;
    o.f.s = sign_of(v, n);
    o.f.z = v == 0;
    return o;
}

inline outcome rot(int n, uint32_t a, int k) {
    outcome o;
    uint64_t v = a & mask_of(n);
    for (int i = 0; i < (k < 0 ? -k : k); i++) {
        if (k > 0)
            v = ((v << 1) & mask_of(n)) | sign_of(v, n);
        else
            v = (v >> 1) | ((v & 1) << (n - 1));
    }
    o.r = static_cast<uint32_t>(v);
    o.f.cy = k == 0 ? 0 : (k > 0 ? (v & 1) : sign_of(v, n));
    o.f.ov = 0;
    o.f.s = sign_of(v, n);
    o.f.z = v == 0;
    return o;
}

inline outcome rotc(int n, uint32_t a, int k, flags in) {
    outcome o;
    uint64_t v = a & mask_of(n);
    uint8_t cy = carry_in(in);
    for (int i = 0; i < (k < 0 ? -k : k); i++) {
        uint8_t out;
        if (k > 0) {
            out = sign_of(v, n);
            v = ((v << 1) & mask_of(n)) | cy;
        } else {
            out = v & 1;
            v = (v >> 1) | (uint64_t{cy} << (n - 1));
        }
        cy = out;
    }
    o.r = static_cast<uint32_t>(v);
    o.f.cy = k == 0 ? 0 : cy;
    o.f.ov = 0;
    o.f.s = sign_of(v, n);
    o.f.z = v == 0;
    return o;
}

} // namespace v60ref
