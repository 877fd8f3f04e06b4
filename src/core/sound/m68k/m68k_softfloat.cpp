// Software floating point. Every format is unpacked into one working form, a sign, a
// 128-bit significand and a binary exponent (value = significand * 2^exponent); the
// operations work on that form and one rounding routine packs every result, so the four
// formats share one implementation and differ only in their traits (layout, precision,
// NaN encoding).
#include "core/sound/m68k/m68k_softfloat.h"

#include <tuple>
#include <type_traits>
#include <utility>

uint8_t fp_rounding_mode = 0;
uint8_t fp_tininess_mode = 0;
uint8_t fp_exception_flags = 0;
uint8_t ext80_rounding_precision = 80;

void fp_raise(uint8_t flags) { fp_exception_flags |= flags; }

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr u128 TOP = (u128)1 << 127;

// Leading zeros of a byte, for the leading-zero counts below.
struct clz_table {
    uint8_t n[256];
    constexpr clz_table() : n() {
        for (int i = 0; i < 256; ++i) {
            int c = 8;
            for (int v = i; v; v >>= 1) --c;
            n[i] = (uint8_t)c;
        }
    }
};
constexpr clz_table clz8;

int clz64(uint64_t v) {
    int n = 0;
    for (int shift = 56; shift >= 0; shift -= 8, n += 8) {
        uint32_t byte = (v >> shift) & 0xff;
        if (byte) return n + clz8.n[byte];
    }
    return 64;
}
int clz128(u128 v) {
    uint64_t hi = (uint64_t)(v >> 64);
    return hi ? clz64(hi) : 64 + clz64((uint64_t)v);
}

// Right shift that ORs every bit shifted out into bit 0 (any count).
u128 shift_right_jam(u128 v, int count) {
    if (count <= 0) return v;
    if (count >= 128) return v != 0;
    return (v >> count) | ((v << (128 - count)) != 0);
}

enum num_class { ZERO, FINITE, INF, NAN_ };

// Working form of a value: for FINITE, value = sig * 2^exp with sig != 0.
struct num {
    bool sign;
    num_class cls;
    int32_t exp;
    u128 sig;
};

// NaN in a format-independent form: the sign and the fraction bits below the integer
// bit, aligned at the top (the quiet bit is bit 127).
struct nan_payload {
    bool sign;
    u128 bits;
};

// ---------------------------------------------------------------- format traits

struct single_format {
    using T = float32;
    static constexpr int prec = 24, bias = 127, max_field = 0xff;
    static bool sign(T a) { return a >> 31; }
    static uint32_t field(T a) { return (a >> 23) & 0xff; }
    static u128 frac(T a) { return a & 0x7fffff; }
    static bool is_nan(T a) { return field(a) == 0xff && frac(a); }
    static bool is_snan(T a) { return is_nan(a) && !(a & 0x400000); }
    static nan_payload payload(T a) { return {sign(a), frac(a) << 105}; }
    static T from_payload(nan_payload p) {
        return ((uint32_t)p.sign << 31) | 0x7fc00000 | (uint32_t)(p.bits >> 105);
    }
    static T pack(bool s, uint32_t e, u128 k) {
        return ((uint32_t)s << 31) | (e << 23) | ((uint32_t)k & 0x7fffff);
    }
    static T default_nan() { return 0xffffffff; }
};

struct double_format {
    using T = float64;
    static constexpr int prec = 53, bias = 1023, max_field = 0x7ff;
    static bool sign(T a) { return a >> 63; }
    static uint32_t field(T a) { return (a >> 52) & 0x7ff; }
    static u128 frac(T a) { return a & 0xfffffffffffffull; }
    static bool is_nan(T a) { return field(a) == 0x7ff && frac(a); }
    static bool is_snan(T a) { return is_nan(a) && !(a & 0x8000000000000ull); }
    static nan_payload payload(T a) { return {sign(a), frac(a) << 76}; }
    static T from_payload(nan_payload p) {
        return ((uint64_t)p.sign << 63) | 0x7ff8000000000000ull | (uint64_t)(p.bits >> 76);
    }
    static T pack(bool s, uint32_t e, u128 k) {
        return ((uint64_t)s << 63) | ((uint64_t)e << 52) | ((uint64_t)k & 0xfffffffffffffull);
    }
    static T default_nan() { return ~0ull; }
};

struct ext80_format {
    using T = ext80;
    static constexpr int prec = 64, bias = 16383, max_field = 0x7fff;
    static bool sign(T a) { return a.high >> 15; }
    static uint32_t field(T a) { return a.high & 0x7fff; }
    // Bits 62-0: the class tests ignore the explicit integer bit.
    static u128 frac(T a) { return a.low & 0x7fffffffffffffffull; }
    static bool is_nan(T a) { return field(a) == 0x7fff && frac(a); }
    static bool is_snan(T a) { return is_nan(a) && !(a.low & 0x4000000000000000ull); }
    static nan_payload payload(T a) { return {sign(a), frac(a) << 65}; }
    static T from_payload(nan_payload p) {
        return {(uint16_t)((p.sign << 15) | 0x7fff),
                0xc000000000000000ull | (uint64_t)(p.bits >> 65)};
    }
    // The significand as stored; exponent field 0 reads as 1 (subnormals).
    static u128 significand(T a) { return a.low; }
    static T pack(bool s, uint32_t e, u128 k, int p) {
        return {(uint16_t)((s << 15) | e), (uint64_t)k << (64 - p)};
    }
    static T default_nan() { return {0xffff, ~0ull}; }
};

struct quad_format {
    using T = quad128;
    static constexpr int prec = 113, bias = 16383, max_field = 0x7fff;
    static u128 bits(T a) { return ((u128)a.high << 64) | a.low; }
    static T from_bits(u128 v) { return {(uint64_t)(v >> 64), (uint64_t)v}; }
    static bool sign(T a) { return a.high >> 63; }
    static uint32_t field(T a) { return (a.high >> 48) & 0x7fff; }
    static u128 frac(T a) { return bits(a) & (((u128)1 << 112) - 1); }
    static bool is_nan(T a) { return field(a) == 0x7fff && frac(a); }
    static bool is_snan(T a) { return is_nan(a) && !(a.high & 0x800000000000ull); }
    static nan_payload payload(T a) { return {sign(a), frac(a) << 16}; }
    static T from_payload(nan_payload p) {
        return from_bits(((u128)p.sign << 127) | ((u128)0x7fff8 << 108) | (p.bits >> 16));
    }
    static T pack(bool s, uint32_t e, u128 k) {
        return from_bits(((u128)s << 127) | ((u128)e << 112) | (k & (((u128)1 << 112) - 1)));
    }
    static T default_nan() { return {~0ull, ~0ull}; }
};

// Stored significand with the hidden bit (formats other than extended).
template <class F>
u128 significand(typename F::T a) {
    if constexpr (std::is_same_v<F, ext80_format>)
        return F::significand(a);
    else
        return F::frac(a) | (F::field(a) ? (u128)1 << (F::prec - 1) : 0);
}

template <class F>
typename F::T pack(bool s, uint32_t e, u128 k, int p) {
    if constexpr (std::is_same_v<F, ext80_format>)
        return F::pack(s, e, k, p);
    else
        return F::pack(s, e, k);
}

template <class F>
typename F::T make_zero(bool s) {
    return pack<F>(s, 0, 0, F::prec);
}
template <class F>
typename F::T make_inf(bool s) {
    return pack<F>(s, F::max_field, (u128)1 << (F::prec - 1), F::prec);
}

template <class F>
num unpack(typename F::T a) {
    bool s = F::sign(a);
    uint32_t e = F::field(a);
    if (e == F::max_field) return {s, F::is_nan(a) ? NAN_ : INF, 0, 0};
    u128 sig = significand<F>(a);
    if (sig == 0) return {s, ZERO, 0, 0};
    // sig * 2^(e - bias - (prec - 1)), the top bit placed at bit 127
    int32_t exp = (int32_t)(e ? e : 1) - F::bias - (F::prec - 1);
    int shift = clz128(sig);
    return {s, FINITE, exp - shift, sig << shift};
}

// ---------------------------------------------------------------- rounding

// Whether the discarded part (rest top-aligned, plus sticky) rounds kept value k up.
bool round_up(bool sign, u128 k, u128 rest, bool sticky) {
    bool inexact = rest || sticky;
    switch (fp_rounding_mode & 3) {
        case 0: return rest > TOP || (rest == TOP && (sticky || (k & 1)));
        case 1: return false;
        case 2: return sign && inexact;
        default: return !sign && inexact;
    }
}

// Keeps the top `keep` bits of sig (bit 127 set) and rounds; returns the kept value and
// whether anything was discarded.
std::pair<u128, bool> round_bits(bool sign, u128 sig, bool sticky, int keep) {
    u128 k, rest;
    if (keep >= 128) {
        k = sig, rest = 0;
    } else if (keep > 0) {
        k = sig >> (128 - keep), rest = sig << keep;
    } else if (keep == 0) {
        k = 0, rest = sig;
    } else {
        k = 0, rest = 1; // far below half a unit
    }
    bool inexact = rest || sticky;
    return {k + round_up(sign, k, rest, sticky), inexact};
}

// Rounds sig * 2^exp (with sticky below it) to p significant bits of format F and packs.
template <class F>
typename F::T round_pack(bool sign, int32_t exp, u128 sig, bool sticky, int p = F::prec) {
    if (sig == 0) return make_zero<F>(sign);
    int shift = clz128(sig);
    sig <<= shift;
    int32_t e = exp - shift + 127 + F::bias; // biased exponent of the leading bit
    if (e < 1) {
        bool tiny = fp_tininess_mode == 1 || e < 0;
        if (!tiny) tiny = round_bits(sign, sig, sticky, p).first >> p == 0;
        auto [k, inexact] = round_bits(sign, sig, sticky, p - (1 - e));
        if (inexact) fp_raise(tiny ? FP_FLAG_UNDERFLOW | FP_FLAG_INEXACT : FP_FLAG_INEXACT);
        return pack<F>(sign, (uint32_t)(k >> (p - 1)), k, p);
    }
    auto [k, inexact] = round_bits(sign, sig, sticky, p);
    if (k >> p) k >>= 1, ++e;
    if (e >= F::max_field) {
        fp_raise(FP_FLAG_OVERFLOW | FP_FLAG_INEXACT);
        int mode = fp_rounding_mode & 3;
        if (mode == 0 || (mode == 3 && !sign) || (mode == 2 && sign)) return make_inf<F>(sign);
        u128 ones = ((u128)1 << p) - 1;
        return pack<F>(sign, F::max_field - 1, ones, p);
    }
    if (inexact) fp_raise(FP_FLAG_INEXACT);
    return pack<F>(sign, (uint32_t)e, k, p);
}

// Precision of extended arithmetic results.
int ext80_precision() {
    return ext80_rounding_precision == 32 ? 24 : ext80_rounding_precision == 64 ? 53 : 64;
}
template <class F>
int arith_precision() {
    if constexpr (std::is_same_v<F, ext80_format>)
        return ext80_precision();
    else
        return F::prec;
}

// ---------------------------------------------------------------- NaNs

template <class F>
typename F::T quiet(typename F::T a) {
    if (F::is_snan(a)) fp_raise(FP_FLAG_INVALID);
    return F::from_payload(F::payload(a));
}

template <class F>
typename F::T propagate(typename F::T a, typename F::T b) {
    if (F::is_snan(a) || F::is_snan(b)) fp_raise(FP_FLAG_INVALID);
    bool a_wins = F::is_nan(a) && (!F::is_snan(a) || !F::is_nan(b));
    return F::from_payload(F::payload(a_wins ? a : b));
}

template <class F>
typename F::T invalid() {
    fp_raise(FP_FLAG_INVALID);
    return F::default_nan();
}

// ---------------------------------------------------------------- arithmetic

template <class F>
typename F::T add_signed(typename F::T a, typename F::T b, bool negate_b) {
    num x = unpack<F>(a), y = unpack<F>(b);
    if (x.cls == NAN_ || y.cls == NAN_) return propagate<F>(a, b);
    y.sign ^= negate_b;
    if (x.cls == INF || y.cls == INF) {
        if (x.cls == INF && y.cls == INF && x.sign != y.sign) return invalid<F>();
        return make_inf<F>(x.cls == INF ? x.sign : y.sign);
    }
    bool down = (fp_rounding_mode & 3) == 2;
    if (x.cls == ZERO && y.cls == ZERO) return make_zero<F>(x.sign == y.sign ? x.sign : down);
    int p = arith_precision<F>();
    if (x.cls == ZERO) return round_pack<F>(y.sign, y.exp, y.sig, false, p);
    if (y.cls == ZERO) return round_pack<F>(x.sign, x.exp, x.sig, false, p);
    // one spare bit at the top for the carry of an addition
    x.sig >>= 1, ++x.exp;
    y.sig >>= 1, ++y.exp;
    if (x.exp < y.exp || (x.exp == y.exp && x.sig < y.sig)) std::swap(x, y);
    y.sig = shift_right_jam(y.sig, x.exp - y.exp);
    if (x.sign == y.sign) return round_pack<F>(x.sign, x.exp, x.sig + y.sig, false, p);
    u128 diff = x.sig - y.sig;
    if (diff == 0) return make_zero<F>(down);
    return round_pack<F>(x.sign, x.exp, diff, false, p);
}

// 128 x 128 -> upper 128 bits of the product and whether the lower half is non-zero.
std::pair<u128, bool> mul_high(u128 a, u128 b) {
    uint64_t a1 = (uint64_t)(a >> 64), a0 = (uint64_t)a, b1 = (uint64_t)(b >> 64), b0 = (uint64_t)b;
    u128 p00 = (u128)a0 * b0, p01 = (u128)a0 * b1, p10 = (u128)a1 * b0, p11 = (u128)a1 * b1;
    u128 mid = (p00 >> 64) + (uint64_t)p01 + (uint64_t)p10;
    u128 low = (mid << 64) | (uint64_t)p00;
    u128 high = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    return {high, low != 0};
}

template <class F>
typename F::T mul(typename F::T a, typename F::T b) {
    num x = unpack<F>(a), y = unpack<F>(b);
    if (x.cls == NAN_ || y.cls == NAN_) return propagate<F>(a, b);
    bool s = x.sign ^ y.sign;
    if (x.cls == INF || y.cls == INF) {
        if (x.cls == ZERO || y.cls == ZERO) return invalid<F>();
        return make_inf<F>(s);
    }
    if (x.cls == ZERO || y.cls == ZERO) return make_zero<F>(s);
    auto [high, sticky] = mul_high(x.sig, y.sig);
    return round_pack<F>(s, x.exp + y.exp + 128, high, sticky, arith_precision<F>());
}

template <class F>
typename F::T div(typename F::T a, typename F::T b) {
    num x = unpack<F>(a), y = unpack<F>(b);
    if (x.cls == NAN_ || y.cls == NAN_) return propagate<F>(a, b);
    bool s = x.sign ^ y.sign;
    if (x.cls == INF) return y.cls == INF ? invalid<F>() : make_inf<F>(s);
    if (y.cls == INF) return make_zero<F>(s);
    if (y.cls == ZERO) {
        if (x.cls == ZERO) return invalid<F>();
        fp_raise(FP_FLAG_DIVBYZERO);
        return make_inf<F>(s);
    }
    if (x.cls == ZERO) return make_zero<F>(s);
    if ((uint64_t)x.sig == 0 && (uint64_t)y.sig == 0) {
        // significands of at most 64 bits: two 128-by-64-bit divisions give 125 or more
        // quotient bits
        uint64_t xa = (uint64_t)(x.sig >> 64), ya = (uint64_t)(y.sig >> 64);
        u128 n = (u128)xa << 64;
        u128 q = n / ya, r = n % ya;
        u128 n2 = r << 64;
        u128 q2 = n2 / ya, r2 = n2 % ya;
        bool sticky = (q2 & 3) || r2;
        return round_pack<F>(s, x.exp - y.exp - 64 - 62, q << 62 | q2 >> 2, sticky,
                             arith_precision<F>());
    }
    // restoring division: 128 quotient bits of x.sig / y.sig (both with bit 127 set)
    u128 r = x.sig, q = 0;
    bool carry = false;
    for (int i = 0; i < 128; ++i) {
        q <<= 1;
        if (carry || r >= y.sig) r -= y.sig, q |= 1;
        carry = r >> 127;
        r <<= 1;
    }
    return round_pack<F>(s, x.exp - y.exp - 127, q, r != 0, arith_precision<F>());
}

template <class F>
typename F::T rem(typename F::T a, typename F::T b) {
    num x = unpack<F>(a), y = unpack<F>(b);
    if (x.cls == NAN_ || y.cls == NAN_) return propagate<F>(a, b);
    if (x.cls == INF || y.cls == ZERO) return invalid<F>();
    if (y.cls == INF || x.cls == ZERO) return a;
    // Integer significands with free bits at the top: the whole low half when both fit in
    // 64 bits, else 14 bits (quad significands have 113). The quotient is formed in chunks
    // of as many bits; only its last bit matters (ties go to the even quotient).
    int free = ((uint64_t)x.sig == 0 && (uint64_t)y.sig == 0) ? 64 : 14;
    u128 xs = x.sig >> free, ys = y.sig >> free;
    int32_t d = x.exp - y.exp;
    if (d < -1) return round_pack<F>(x.sign, x.exp, x.sig, false);
    int32_t scale = y.exp + free; // unit of the working remainder
    if (d == -1) ys <<= 1, --scale;
    u128 q = xs / ys, r = xs % ys;
    while (d > 0) {
        int k = d < free - 1 ? d : free - 1;
        u128 t = r << k;
        q = t / ys, r = t % ys;
        d -= k;
    }
    bool q_odd = q & 1;
    bool s = x.sign;
    if (r > ys - r || (r == ys - r && q_odd)) r = ys - r, s = !s;
    if (r == 0) return make_zero<F>(x.sign);
    return round_pack<F>(s, scale, r, false);
}

template <class F>
typename F::T sqrt(typename F::T a) {
    num x = unpack<F>(a);
    if (x.cls == NAN_) return quiet<F>(a);
    if (x.cls == ZERO) return a;
    if (x.sign) return invalid<F>();
    if (x.cls == INF) return a;
    // radicand sig * 2^s with exp - s even, as a 256-bit number; digit-by-digit root
    int s = (x.exp & 1) ? 127 : 128;
    u128 rad_hi = s == 128 ? x.sig : x.sig >> 1;
    u128 rad_lo = s == 128 ? 0 : x.sig << 127;
    // root bits: 128 for quad, 72 (the precision, rounding bits and a margin) otherwise;
    // the radicand bits not reached count as sticky
    const int bits = F::prec > 64 ? 128 : 72;
    u128 root = 0, rem_hi = 0, rem_lo = 0; // remainder as a 256-bit number
    for (int i = 0; i < bits; ++i) {
        u128 two = rad_hi >> 126;
        rad_hi = (rad_hi << 2) | (rad_lo >> 126);
        rad_lo <<= 2;
        rem_hi = (rem_hi << 2) | (rem_lo >> 126);
        rem_lo = (rem_lo << 2) | two;
        // trial = 4 * root + 1 (at most 130 bits)
        u128 t_lo = (root << 2) | 1, t_hi = root >> 126;
        if (rem_hi > t_hi || (rem_hi == t_hi && rem_lo >= t_lo)) {
            rem_hi -= t_hi + (rem_lo < t_lo);
            rem_lo -= t_lo;
            root = (root << 1) | 1;
        } else {
            root <<= 1;
        }
    }
    bool sticky = rem_hi || rem_lo || rad_hi || rad_lo;
    return round_pack<F>(false, (x.exp - s) / 2 + (128 - bits), root, sticky, arith_precision<F>());
}

// Rounds a finite value to an integer magnitude (at most 2^128 - 1) by the current mode;
// returns the magnitude, whether bits were discarded and whether it is too large.
struct int_result {
    u128 mag;
    bool inexact, huge;
};
int_result to_integer(const num& x, bool truncate) {
    if (x.cls == ZERO) return {0, false, false};
    int32_t lead = x.exp + 127; // exponent of the leading bit
    if (lead >= 127) return {0, false, true};
    int keep = lead + 1;
    uint8_t saved = fp_rounding_mode;
    if (truncate) fp_rounding_mode = 1;
    auto [k, inexact] = round_bits(x.sign, x.sig, false, keep);
    fp_rounding_mode = saved;
    return {k, inexact, false};
}

template <class F, typename I>
I to_int(typename F::T a, bool truncate) {
    using U = std::make_unsigned_t<I>;
    constexpr U max_pos = (U) ~(U)0 >> 1;
    num x = unpack<F>(a);
    if (x.cls == NAN_) x.sign = false;
    if (x.cls == NAN_ || x.cls == INF) {
        fp_raise(FP_FLAG_INVALID);
        return x.sign ? (I)(max_pos + 1) : (I)max_pos;
    }
    int_result r = to_integer(x, truncate);
    if (r.huge || r.mag > (u128)max_pos + x.sign) {
        fp_raise(FP_FLAG_INVALID);
        return x.sign ? (I)(max_pos + 1) : (I)max_pos;
    }
    if (r.inexact) fp_raise(FP_FLAG_INEXACT);
    U mag = (U)r.mag;
    return (I)(x.sign ? (U)(0 - mag) : mag);
}

template <class F>
typename F::T round_to_int(typename F::T a) {
    num x = unpack<F>(a);
    if (x.cls == NAN_) return quiet<F>(a);
    if (x.cls != FINITE || x.exp + 127 >= F::prec - 1) return a;
    int_result r = to_integer(x, false);
    if (r.inexact) fp_raise(FP_FLAG_INEXACT);
    if (r.mag == 0) return make_zero<F>(x.sign);
    return round_pack<F>(x.sign, 0, r.mag, false);
}

template <class F>
typename F::T from_int(int64_t v) {
    if (v == 0) return make_zero<F>(false);
    u128 mag = v < 0 ? (u128)(0 - (uint64_t)v) : (u128)v;
    return round_pack<F>(v < 0, 0, mag, false);
}

// Conversion between formats; the extended target keeps its full precision.
template <class F, class G>
typename G::T convert(typename F::T a) {
    num x = unpack<F>(a);
    switch (x.cls) {
        case NAN_:
            if (F::is_snan(a)) fp_raise(FP_FLAG_INVALID);
            return G::from_payload(F::payload(a));
        case INF: return make_inf<G>(x.sign);
        case ZERO: return make_zero<G>(x.sign);
        default: return round_pack<G>(x.sign, x.exp, x.sig, false);
    }
}

// ---------------------------------------------------------------- comparisons

// -1, 0, 1 for ordered operands; 2 when either is a NaN (flags raised by the callers).
template <class F>
int compare(typename F::T a, typename F::T b) {
    if (F::is_nan(a) || F::is_nan(b)) return 2;
    num x = unpack<F>(a), y = unpack<F>(b);
    if (x.cls == ZERO && y.cls == ZERO) return 0;
    auto key = [](const num& n) {
        // magnitude order: zero < finite (by exponent, significand) < infinity
        int rank = n.cls == ZERO ? 0 : n.cls == FINITE ? 1 : 2;
        return std::tuple<int, int32_t, u128>(rank, n.exp, n.sig);
    };
    if (x.sign != y.sign) return x.sign ? -1 : 1;
    auto kx = key(x), ky = key(y);
    int c = kx < ky ? -1 : kx > ky ? 1 : 0;
    return x.sign ? -c : c;
}

template <class F>
int compare_flags(typename F::T a, typename F::T b, bool signaling) {
    int c = compare<F>(a, b);
    if (c == 2 && (signaling || F::is_snan(a) || F::is_snan(b))) fp_raise(FP_FLAG_INVALID);
    return c;
}

} // namespace

#define SOFT_FLOAT_DEFINE(P, F)                                                                    \
    F::T P##_from_int32(int32_t v) { return from_int<F>(v); }                                      \
    F::T P##_from_int64(int64_t v) { return from_int<F>(v); }                                      \
    int32_t P##_to_int32(F::T a) { return to_int<F, int32_t>(a, false); }                          \
    int32_t P##_to_int32_truncate(F::T a) { return to_int<F, int32_t>(a, true); }                  \
    int64_t P##_to_int64(F::T a) { return to_int<F, int64_t>(a, false); }                          \
    int64_t P##_to_int64_truncate(F::T a) { return to_int<F, int64_t>(a, true); }                  \
    F::T P##_round_to_int(F::T a) { return round_to_int<F>(a); }                                   \
    F::T P##_add(F::T a, F::T b) { return add_signed<F>(a, b, false); }                            \
    F::T P##_sub(F::T a, F::T b) { return add_signed<F>(a, b, true); }                             \
    F::T P##_mul(F::T a, F::T b) { return mul<F>(a, b); }                                          \
    F::T P##_div(F::T a, F::T b) { return div<F>(a, b); }                                          \
    F::T P##_rem(F::T a, F::T b) { return rem<F>(a, b); }                                          \
    F::T P##_sqrt(F::T a) { return sqrt<F>(a); }                                                   \
    bool P##_eq(F::T a, F::T b) { return compare_flags<F>(a, b, false) == 0; }                     \
    bool P##_le(F::T a, F::T b) { return (unsigned)(compare_flags<F>(a, b, true) + 1) <= 1; }      \
    bool P##_lt(F::T a, F::T b) { return compare_flags<F>(a, b, true) == -1; }                     \
    bool P##_eq_signaling(F::T a, F::T b) { return compare_flags<F>(a, b, true) == 0; }            \
    bool P##_le_quiet(F::T a, F::T b) {                                                            \
        return (unsigned)(compare_flags<F>(a, b, false) + 1) <= 1;                                 \
    }                                                                                              \
    bool P##_lt_quiet(F::T a, F::T b) { return compare_flags<F>(a, b, false) == -1; }              \
    bool P##_is_nan(F::T a) { return F::is_nan(a); }                                               \
    bool P##_is_signaling_nan(F::T a) { return F::is_snan(a); }

SOFT_FLOAT_DEFINE(f32, single_format)
SOFT_FLOAT_DEFINE(f64, double_format)
SOFT_FLOAT_DEFINE(ext80, ext80_format)
SOFT_FLOAT_DEFINE(quad, quad_format)
#undef SOFT_FLOAT_DEFINE

float64 f32_to_float64(float32 a) { return convert<single_format, double_format>(a); }
quad128 f32_to_quad(float32 a) { return convert<single_format, quad_format>(a); }
ext80 ext80_from_float32(float32 a) { return convert<single_format, ext80_format>(a); }
float32 f64_to_float32(float64 a) { return convert<double_format, single_format>(a); }
quad128 f64_to_quad(float64 a) { return convert<double_format, quad_format>(a); }
ext80 ext80_from_float64(float64 a) { return convert<double_format, ext80_format>(a); }
float32 ext80_to_float32(ext80 a) { return convert<ext80_format, single_format>(a); }
float64 ext80_to_float64(ext80 a) { return convert<ext80_format, double_format>(a); }
quad128 ext80_to_quad(ext80 a) { return convert<ext80_format, quad_format>(a); }
float32 quad_to_float32(quad128 a) { return convert<quad_format, single_format>(a); }
float64 quad_to_float64(quad128 a) { return convert<quad_format, double_format>(a); }
ext80 quad_to_ext80(quad128 a) { return convert<quad_format, ext80_format>(a); }
