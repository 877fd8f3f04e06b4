// Software floating point against the host's own arithmetic as the oracle: SSE for single
// and double, the x87 unit for extended (with its precision control), the compiler's
// __float128 for quad. Results must agree bit for bit, exception flags exactly; where the
// host's invalid-operation results differ by design (its default NaN, its integer
// "indefinite"), the result is checked against this arithmetic's own rule instead.
#include "core/sound/m68k/m68k_softfloat.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include <x86intrin.h>

namespace {

// Indexed by the same mode number 0-3 that the checks store in fp_rounding_mode, so soft and host
// round alike only while this order matches the soft numbering.
constexpr int host_modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD};

// Each call advances the state by a fixed step and scrambles it with xor-shifts and multiplies, so
// a seed always yields the same operands and any failure reproduces.
struct rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int below(int n) { return (int)(next() % (uint64_t)n); }
};

// x87 precision control (control word bits 9-8): 0 24 bits, 2 53 bits, 3 64 bits.
void set_x87_precision(int pc) {
    // fnstcw stores the control word, bits 9-8 are replaced, and fldcw loads it back; with pc 2, a
    // word of 0x037f becomes 0x027f.
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    cw = (uint16_t)((cw & ~0x300) | (pc << 8));
    asm volatile("fldcw %0" : : "m"(cw));
}

// Runs a host computation in rounding mode `mode` (0-3) and returns its flags.
template <typename Fn>
int host_flags(int mode, Fn fn) {
    // The mode is set and the flags are cleared before fn runs, so the flags read back come from
    // fn alone; nearest rounding is restored afterwards.
    fesetround(host_modes[mode]);
    feclearexcept(FE_ALL_EXCEPT);
    fn();
    // The masked host flags are compared bit for bit with fp_exception_flags, so the soft flags
    // must use the same bit positions.
    int flags = fetestexcept(FE_ALL_EXCEPT) & 0x3d;
    fesetround(FE_TONEAREST);
    return flags;
}

// ---------------------------------------------------------------- formats

struct single_traits {
    using S = float32;
    using H = float;
    static constexpr int prec = 24, ebits = 8;
    static S to_soft(H h) {
        S s;
        std::memcpy(&s, &h, 4);
        return s;
    }
    static H to_host(S s) {
        H h;
        std::memcpy(&h, &s, 4);
        return h;
    }
    // frac is masked to the 23 stored bits, so make(false, 0, ~0ull) gives 0x007fffff, the largest
    // subnormal.
    static S make(bool sign, uint32_t e, uint64_t frac) {
        return ((uint32_t)sign << 31) | (e << 23) | (uint32_t)(frac & 0x7fffff);
    }
    static bool is_nan(S s) { return f32_is_nan(s); }
    static std::string text(S s) {
        char b[32];
        std::snprintf(b, sizeof b, "%08x", s);
        return b;
    }
    // Compares encodings, so +0 and -0 differ.
    static bool same(S a, S b) { return a == b; }
};

struct double_traits {
    using S = float64;
    using H = double;
    static constexpr int prec = 53, ebits = 11;
    static S to_soft(H h) {
        S s;
        std::memcpy(&s, &h, 8);
        return s;
    }
    static H to_host(S s) {
        H h;
        std::memcpy(&h, &s, 8);
        return h;
    }
    static S make(bool sign, uint32_t e, uint64_t frac) {
        return ((uint64_t)sign << 63) | ((uint64_t)e << 52) | (frac & 0xfffffffffffffull);
    }
    static bool is_nan(S s) { return f64_is_nan(s); }
    static std::string text(S s) {
        char b[32];
        std::snprintf(b, sizeof b, "%016llx", (unsigned long long)s);
        return b;
    }
    static bool same(S a, S b) { return a == b; }
};

struct ext_traits {
    using S = ext80;
    using H = long double;
    static constexpr int prec = 64, ebits = 15;
    // Copies the host long double's significand from bytes 0-7 and its sign and exponent from
    // bytes 8-9. to_host zeroes h first so the bytes past the tenth hold no leftovers.
    static S to_soft(H h) {
        S s;
        std::memcpy(&s.low, &h, 8);
        std::memcpy(&s.high, (const char*)&h + 8, 2);
        return s;
    }
    static H to_host(S s) {
        H h = 0;
        std::memcpy(&h, &s.low, 8);
        std::memcpy((char*)&h + 8, &s.high, 2);
        return h;
    }
    // Canonical encodings only: the integer bit set exactly for normal numbers.
    static S make(bool sign, uint32_t e, uint64_t frac) {
        // make(false, 1, 0) gives high 0x0001 and low 0x8000000000000000, the smallest normal;
        // with e 0 the integer bit stays clear.
        uint64_t sig = frac & 0x7fffffffffffffffull;
        if (e != 0) sig |= 0x8000000000000000ull;
        return {(uint16_t)((sign << 15) | e), sig};
    }
    static bool is_nan(S s) { return ext80_is_nan(s); }
    static std::string text(S s) {
        char b[40];
        std::snprintf(b, sizeof b, "%04x:%016llx", s.high, (unsigned long long)s.low);
        return b;
    }
    static bool same(S a, S b) { return a.high == b.high && a.low == b.low; }
};

struct quad_traits {
    using S = quad128;
    using H = __float128;
    static constexpr int prec = 113, ebits = 15;
    static S to_soft(H h) {
        S s;
        std::memcpy(&s.low, &h, 8);
        std::memcpy(&s.high, (const char*)&h + 8, 8);
        return s;
    }
    static H to_host(S s) {
        H h;
        std::memcpy(&h, &s.low, 8);
        std::memcpy((char*)&h + 8, &s.high, 8);
        return h;
    }
    static S make(bool sign, uint32_t e, uint64_t frac_hi, uint64_t frac_lo) {
        return {((uint64_t)sign << 63) | ((uint64_t)e << 48) | (frac_hi & 0xffffffffffffull),
                frac_lo};
    }
    // Puts the top 48 bits of the 64-bit fraction in high and its low 16 bits at the top of low,
    // so the fraction fills the upper 64 of the 112 fraction bits.
    static S make(bool sign, uint32_t e, uint64_t frac) {
        return make(sign, e, frac >> 16, frac << 48);
    }
    static bool is_nan(S s) { return quad_is_nan(s); }
    static std::string text(S s) {
        char b[40];
        std::snprintf(b, sizeof b, "%016llx:%016llx", (unsigned long long)s.high,
                      (unsigned long long)s.low);
        return b;
    }
    static bool same(S a, S b) { return a.high == b.high && a.low == b.low; }
};

// Operands: the edge values of a format (zeros, smallest and largest subnormal and
// normal, one, infinities, a quiet NaN) and random values whose exponents cluster near
// each other and near the edges, with significands of few bits (exact and half-way
// results) as often as of many.
template <class Tr>
std::vector<typename Tr::S> operands(rng& r, int random_count) {
    using S = typename Tr::S;
    // For single, ebits 8 gives emax 255 and bias 127; emax is the exponent of infinities and
    // NaNs.
    const uint32_t emax = (1u << Tr::ebits) - 1, bias = emax >> 1;
    std::vector<S> v;
    // For each sign: zero, smallest and largest subnormal, smallest normal, one, one with bit 62
    // of frac (which narrower formats mask away), largest finite, infinity. That is 16, and the
    // NaN below makes the 17 that operand_pairs counts on.
    for (bool s : {false, true}) {
        v.push_back(Tr::make(s, 0, 0));
        v.push_back(Tr::make(s, 0, 1));
        v.push_back(Tr::make(s, 0, ~0ull));
        v.push_back(Tr::make(s, 1, 0));
        v.push_back(Tr::make(s, bias, 0));
        v.push_back(Tr::make(s, bias, 1ull << 62));
        v.push_back(Tr::make(s, emax - 1, ~0ull));
        v.push_back(Tr::make(s, emax, 0));
    }
    // Exponent emax with every fraction bit set, so the top fraction bit is set too.
    v.push_back(Tr::make(false, emax, ~0ull));
    for (int i = 0; i < random_count; ++i) {
        bool s = r.next() & 1;
        uint32_t e;
        // Case 0 is bias-4 to bias+3, around one; case 1 is 0-3, subnormals and the smallest
        // normals; case 2 is emax-3 to emax-1; otherwise the mid range, which is 64 to 190 for
        // single.
        switch (r.below(4)) {
            case 0: e = bias + r.below(8) - 4; break;
            case 1: e = r.below(4); break;
            case 2: e = emax - 1 - r.below(3); break;
            default: e = bias - (bias >> 1) + r.below((int)bias); break;
        }
        uint64_t frac = r.next();
        int zeros = r.below(64);
        // Half the time the low `zeros` bits are cleared, giving short significands whose results
        // are often exact or half-way.
        if (r.next() & 1) frac = zeros ? frac >> zeros << zeros : frac;
        if (r.next() & 1) frac &= ~(1ull << 63); // keep the top fraction bits varied
        v.push_back(Tr::make(s, e, frac));
    }
    return v;
}

// Pairs: every edge operand with every other, random operands paired with near
// neighbours (close exponents) and each other.
template <class Tr>
std::vector<std::pair<typename Tr::S, typename Tr::S>> operand_pairs(uint64_t seed, int count) {
    // With count 300 there are 317 operands. Each of the 17 edge rows pairs with all 317, and each
    // other row pairs with the 17 edges plus every seventh from index 17 (43 more), 23389 pairs in
    // all.
    rng r{seed};
    auto ops = operands<Tr>(r, count);
    std::vector<std::pair<typename Tr::S, typename Tr::S>> pairs;
    for (size_t i = 0; i < ops.size(); ++i)
        for (size_t j = 0; j < ops.size(); j += (i < 17 || j < 17) ? 1 : 7)
            pairs.push_back({ops[i], ops[j]});
    return pairs;
}

// Compares a soft result and flags with the host's.
template <class Tr>
void expect_same(const char* what, int mode, typename Tr::S a, typename Tr::S b, typename Tr::S got,
                 int got_flags, typename Tr::S want, int want_flags) {
    // Any NaN matches a NaN whatever its payload; other results must have identical encodings, and
    // the flags must always be equal.
    bool ok = Tr::is_nan(want) ? Tr::is_nan(got) : Tr::same(got, want);
    ok = ok && got_flags == want_flags;
    EXPECT_TRUE(ok) << what << " mode " << mode << " a=" << Tr::text(a) << " b=" << Tr::text(b)
                    << " got " << Tr::text(got) << " flags " << std::hex << got_flags << " want "
                    << Tr::text(want) << " flags " << want_flags;
}

// One table row: the soft function under test and the host expression it must reproduce.
template <class Tr>
struct binary_op {
    const char* name;
    typename Tr::S (*soft)(typename Tr::S, typename Tr::S);
    std::function<typename Tr::H(typename Tr::H, typename Tr::H)> host;
};

template <class Tr>
void check_binary(const std::vector<binary_op<Tr>>& ops, uint64_t seed, int count) {
    using H = typename Tr::H;
    auto pairs = operand_pairs<Tr>(seed, count);
    for (const auto& op : ops)
        for (int mode = 0; mode < 4; ++mode)
            for (auto [a, b] : pairs) {
                // Shared soft state, set just before the call so got_flags holds only this
                // operation's flags.
                fp_rounding_mode = (uint8_t)mode;
                fp_exception_flags = 0;
                auto got = op.soft(a, b);
                int got_flags = fp_exception_flags;
                // volatile keeps the compiler from folding the host arithmetic or evaluating it
                // outside the rounding mode set by host_flags.
                volatile H r = 0;
                int want_flags = host_flags(mode, [&] {
                    volatile H x = Tr::to_host(a), y = Tr::to_host(b);
                    r = op.host(x, y);
                });
                expect_same<Tr>(op.name, mode, a, b, got, got_flags, Tr::to_soft(r), want_flags);
                // HasFailure covers the whole current test, so after one failure every later table
                // stops after its first pair; TearDown restores fp_rounding_mode, which this
                // return skips.
                if (::testing::Test::HasFailure()) return; // one report per table
            }
    fp_rounding_mode = 0;
}

// Result text of a value, every NaN alike (the host's default NaN differs by design).
template <class Tr>
std::string txt(typename Tr::S s) {
    // Different NaN payloads all print as NaN, so unary comparisons ignore them.
    return Tr::is_nan(s) ? "NaN" : Tr::text(s);
}
std::string txt(int64_t v) { return std::to_string(v); }

// One-operand table: soft and host results as text, compared with their flags in every
// rounding mode. Where the host reports invalid, `on_invalid` gives this arithmetic's
// own result for the operand.
template <class Tr>
void check_unary(const char* name, const std::vector<typename Tr::S>& ops,
                 std::function<std::string(typename Tr::S)> soft,
                 std::function<std::string(typename Tr::H)> host,
                 std::function<std::string(typename Tr::S)> on_invalid = nullptr) {
    using H = typename Tr::H;
    for (int mode = 0; mode < 4; ++mode)
        for (auto a : ops) {
            fp_rounding_mode = (uint8_t)mode;
            fp_exception_flags = 0;
            std::string got = soft(a);
            int got_flags = fp_exception_flags;
            std::string want;
            int want_flags = host_flags(mode, [&] {
                volatile H x = Tr::to_host(a);
                want = host(x);
            });
            // Only the expected text is replaced; the host's flags, invalid included, are still
            // required of the soft side.
            if (on_invalid && (want_flags & FP_FLAG_INVALID)) want = on_invalid(a);
            EXPECT_TRUE(got == want && got_flags == want_flags)
                << name << " mode " << mode << " a=" << Tr::text(a) << " got " << got << " flags "
                << std::hex << got_flags << " want " << want << " flags " << want_flags;
            if (::testing::Test::HasFailure()) return; // one report per table
        }
    fp_rounding_mode = 0;
}

template <class Tr>
std::vector<typename Tr::S> unary_operands(uint64_t seed, int count) {
    rng r{seed};
    return operands<Tr>(r, count);
}

// Integer bounds that the conversions saturate to.
template <typename I>
std::string saturated(bool negative) {
    // saturated<int16_t>(true) is "-32768" and saturated<int16_t>(false) is "32767".
    return txt((int64_t)(negative ? std::numeric_limits<I>::min() : std::numeric_limits<I>::max()));
}

class SoftFloat : public ::testing::Test {
protected:
    // Restores the defaults that every test expects: soft nearest rounding, 80-bit extended
    // precision, x87 precision control 3 and host nearest rounding.
    void TearDown() override {
        fp_rounding_mode = 0;
        ext80_rounding_precision = 80;
        set_x87_precision(3);
        fesetround(FE_TONEAREST);
    }
};

} // namespace

// Each format has its own seed (1-4) and 300 random operands, checked through four operations in
// four rounding modes.
TEST_F(SoftFloat, AddSubtractMultiplyDivideMatchTheHostInEveryRoundingMode) {
    check_binary<single_traits>({{"f32_add", f32_add, [](float x, float y) { return x + y; }},
                                 {"f32_sub", f32_sub, [](float x, float y) { return x - y; }},
                                 {"f32_mul", f32_mul, [](float x, float y) { return x * y; }},
                                 {"f32_div", f32_div, [](float x, float y) { return x / y; }}},
                                1, 300);
    check_binary<double_traits>({{"f64_add", f64_add, [](double x, double y) { return x + y; }},
                                 {"f64_sub", f64_sub, [](double x, double y) { return x - y; }},
                                 {"f64_mul", f64_mul, [](double x, double y) { return x * y; }},
                                 {"f64_div", f64_div, [](double x, double y) { return x / y; }}},
                                2, 300);
    using LD = long double;
    check_binary<ext_traits>({{"ext80_add", ext80_add, [](LD x, LD y) { return x + y; }},
                              {"ext80_sub", ext80_sub, [](LD x, LD y) { return x - y; }},
                              {"ext80_mul", ext80_mul, [](LD x, LD y) { return x * y; }},
                              {"ext80_div", ext80_div, [](LD x, LD y) { return x / y; }}},
                             3, 300);
    using Q = __float128;
    check_binary<quad_traits>({{"quad_add", quad_add, [](Q x, Q y) { return x + y; }},
                               {"quad_sub", quad_sub, [](Q x, Q y) { return x - y; }},
                               {"quad_mul", quad_mul, [](Q x, Q y) { return x * y; }},
                               {"quad_div", quad_div, [](Q x, Q y) { return x / y; }}},
                              4, 300);
}

TEST_F(SoftFloat, ExtendedResultsFollowThePrecisionControlLikeTheX87) {
    using LD = long double;
    // Extended precision 32 is matched against x87 control 0 (24-bit significands) and 64 against
    // control 2 (53-bit); the seeds become 37 and 69.
    for (auto [bits, pc] : {std::pair{32, 0}, std::pair{64, 2}}) {
        ext80_rounding_precision = (uint8_t)bits;
        set_x87_precision(pc);
        check_binary<ext_traits>({{"ext80_add", ext80_add, [](LD x, LD y) { return x + y; }},
                                  {"ext80_sub", ext80_sub, [](LD x, LD y) { return x - y; }},
                                  {"ext80_mul", ext80_mul, [](LD x, LD y) { return x * y; }},
                                  {"ext80_div", ext80_div, [](LD x, LD y) { return x / y; }}},
                                 5 + bits, 200);
        check_unary<ext_traits>(
            "ext80_sqrt", unary_operands<ext_traits>(7, 300),
            [](ext80 a) { return txt<ext_traits>(ext80_sqrt(a)); },
            [](LD x) { return txt<ext_traits>(ext_traits::to_soft(std::sqrt(x))); });
    }
}

// A zero remainder has the sign of the dividend in every rounding mode (the C library's
// single and double versions return -0 when rounding down).
template <typename H>
H ieee_remainder(H x, H y) {
    // When the remainder is zero, copysign gives it the dividend's sign, so a -0 returned by the
    // library under downward rounding becomes +0 for a positive x.
    H r = std::remainder(x, y);
    return r == 0 ? std::copysign(H(0), x) : r;
}

// Seeds 11-13 give each format its own operands; only single, double and extended have rows.
TEST_F(SoftFloat, RemainderMatchesTheHost) {
    check_binary<single_traits>({{"f32_rem", f32_rem, ieee_remainder<float>}}, 11, 300);
    check_binary<double_traits>({{"f64_rem", f64_rem, ieee_remainder<double>}}, 12, 300);
    check_binary<ext_traits>({{"ext80_rem", ext80_rem, ieee_remainder<long double>}}, 13, 300);
}

// Uses 2000 operands, since there is only one per call; std::sqrt's overload follows the argument
// type, so each format is rounded at its own precision.
TEST_F(SoftFloat, SquareRootMatchesTheHost) {
    check_unary<single_traits>(
        "f32_sqrt", unary_operands<single_traits>(21, 2000),
        [](float32 a) { return txt<single_traits>(f32_sqrt(a)); },
        [](float x) { return txt<single_traits>(single_traits::to_soft(std::sqrt(x))); });
    check_unary<double_traits>(
        "f64_sqrt", unary_operands<double_traits>(22, 2000),
        [](float64 a) { return txt<double_traits>(f64_sqrt(a)); },
        [](double x) { return txt<double_traits>(double_traits::to_soft(std::sqrt(x))); });
    check_unary<ext_traits>(
        "ext80_sqrt", unary_operands<ext_traits>(23, 2000),
        [](ext80 a) { return txt<ext_traits>(ext80_sqrt(a)); },
        [](long double x) { return txt<ext_traits>(ext_traits::to_soft(std::sqrt(x))); });
}
