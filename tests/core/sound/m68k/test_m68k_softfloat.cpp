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

// Host rounding modes indexed by the same 0-3 numbers as fp_rounding_mode: 0 nearest, 1 toward
// zero, 2 down, 3 up. The EdgeResults rows rely on this order, where mode 2 gives -0 for x - x.
constexpr int host_modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD};

// Deterministic generator, so each seed always gives the same operands. A counter advances by a
// fixed odd step and is then mixed by two xor-shift-multiply rounds and a final xor-shift.
struct rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Returns a value in [0, n). n must be positive, since n of zero divides by zero. The modulo
    // leaves a slight bias, which does not matter for picking test operands.
    int below(int n) { return (int)(next() % (uint64_t)n); }
};

// x87 precision control (control word bits 9-8): 0 24 bits, 2 53 bits, 3 64 bits.
void set_x87_precision(int pc) {
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    // Clears bits 9-8 and puts pc there. For example, pc 2 gives 0x200, so x87 results are rounded
    // to 53 bits until this is called again; the fixture's TearDown restores 3.
    cw = (uint16_t)((cw & ~0x300) | (pc << 8));
    asm volatile("fldcw %0" : : "m"(cw));
}

// Runs a host computation in rounding mode `mode` (0-3) and returns its flags.
template <typename Fn>
int host_flags(int mode, Fn fn) {
    // The rounding mode is set before the flags are cleared, so neither step can leave a stale
    // flag in the result read after fn runs.
    fesetround(host_modes[mode]);
    feclearexcept(FE_ALL_EXCEPT);
    fn();
    // Only the bits in 0x3d are kept, so host bit 0x02 never takes part in a comparison. The rest
    // are compared directly with fp_exception_flags, and check_unary tests FP_FLAG_INVALID against
    // these host bits. So the soft flag constants must use the host's bit values.
    int flags = fetestexcept(FE_ALL_EXCEPT) & 0x3d;
    fesetround(FE_TONEAREST);
    return flags;
}

// ---------------------------------------------------------------- formats

// Formats held in one host integer of the same size as the host type.
template <typename S_, typename H_>
struct word_traits {
    using S = S_;
    using H = H_;
    // Both conversions copy bits with memcpy, so NaN payloads and the sign of zero pass through
    // unchanged.
    static S to_soft(H h) {
        S s;
        std::memcpy(&s, &h, sizeof s);
        return s;
    }
    static H to_host(S s) {
        H h;
        std::memcpy(&h, &s, sizeof h);
        return h;
    }
    static std::string text(S s) {
        char b[32];
        // Zero-padded hex of the whole word, 2 digits per byte. For example, 1.0f prints as
        // 3f800000. The first digit is 8-f exactly when the sign bit is set, which check_to_int
        // relies on.
        std::snprintf(b, sizeof b, "%0*llx", (int)(2 * sizeof s), (unsigned long long)s);
        return b;
    }
    // Bitwise equality: +0 and -0 differ, and two NaNs match only with identical bits. That is why
    // expect_same treats wanted NaNs separately.
    static bool same(S a, S b) { return a == b; }
};

struct single_traits : word_traits<float32, float> {
    // prec and ebits are the significand bits counting the hidden bit, and the exponent field
    // width. operands derives emax and bias from ebits.
    static constexpr int prec = 24, ebits = 8;
    static S make(bool sign, uint32_t e, uint64_t frac) {
        // e is not masked, so callers keep it within 8 bits; frac is cut to its low 23 bits. For
        // example, make(false, 127, 0) is 0x3f800000, which is 1.0.
        return ((uint32_t)sign << 31) | (e << 23) | (uint32_t)(frac & 0x7fffff);
    }
    static bool is_nan(S s) { return f32_is_nan(s); }
};

struct double_traits : word_traits<float64, double> {
    static constexpr int prec = 53, ebits = 11;
    static S make(bool sign, uint32_t e, uint64_t frac) {
        return ((uint64_t)sign << 63) | ((uint64_t)e << 52) | (frac & 0xfffffffffffffull);
    }
    static bool is_nan(S s) { return f64_is_nan(s); }
};

struct ext_traits {
    using S = ext80;
    using H = long double;
    static constexpr int prec = 64, ebits = 15;
    // The 80-bit value sits in the first 10 bytes of the host long double: 8 bytes of significand,
    // then 2 bytes of sign and exponent.
    static S to_soft(H h) {
        S s;
        std::memcpy(&s.low, &h, 8);
        std::memcpy(&s.high, (const char*)&h + 8, 2);
        return s;
    }
    static H to_host(S s) {
        // h starts at zero so the host type's bytes past the first 10 are defined before the 10
        // meaningful ones are copied in.
        H h = 0;
        std::memcpy(&h, &s.low, 8);
        std::memcpy((char*)&h + 8, &s.high, 2);
        return h;
    }
    // Canonical encodings only: the integer bit set exactly for normal numbers.
    static S make(bool sign, uint32_t e, uint64_t frac) {
        // Bit 63 is the explicit integer bit. It is dropped from frac and set only for a nonzero
        // exponent, so make(s, emax, 0) is an infinity with significand 0x8000000000000000, and
        // subnormals and zeros keep it clear.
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

// __float128 is held as two 64-bit words: low at the lower address, then high with sign, 15-bit
// exponent and the top 48 fraction bits.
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
    // frac_hi is cut to the 48 fraction bits in the high word; frac_lo fills the low word
    // unchanged.
    static S make(bool sign, uint32_t e, uint64_t frac_hi, uint64_t frac_lo) {
        return {((uint64_t)sign << 63) | ((uint64_t)e << 48) | (frac_hi & 0xffffffffffffull),
                frac_lo};
    }
    static S make(bool sign, uint32_t e, uint64_t frac) {
        // Adapts the 64-bit fraction used by operands: the top 48 bits go to the high word and the
        // low 16 to the top of the low word. For example, frac 1 becomes low = 1 << 48.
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
    // emax is the all-ones exponent and bias is half of it. For single, ebits 8 gives emax 255 and
    // bias 127.
    const uint32_t emax = (1u << Tr::ebits) - 1, bias = emax >> 1;
    std::vector<S> v;
    // Eight edge values per sign, 16 in all. Together with the NaN added below, that makes the 17
    // fixed operands that operand_pairs pairs with everything.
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
    // An all-ones fraction under the all-ones exponent is a NaN with the top fraction bit set. It
    // is only added with a positive sign.
    v.push_back(Tr::make(false, emax, ~0ull));
    for (int i = 0; i < random_count; ++i) {
        bool s = r.next() & 1;
        uint32_t e;
        // Four equally likely exponent bands. Near the bias (bias-4 to bias+3), so sums and
        // differences cancel. 0 to 3, for subnormals and the smallest normals. emax-3 to emax-1,
        // for overflow. A wide middle band, from bias - bias/2 for bias values; for single that is
        // 64 to 190.
        switch (r.below(4)) {
            case 0: e = bias + r.below(8) - 4; break;
            case 1: e = r.below(4); break;
            case 2: e = emax - 1 - r.below(3); break;
            default: e = bias - (bias >> 1) + r.below((int)bias); break;
        }
        uint64_t frac = r.next();
        int zeros = r.below(64);
        // Half the time the low `zeros` bits (0 to 63) are cleared. This leaves short significands
        // whose results are often exact or fall exactly half-way.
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
    rng r{seed};
    auto ops = operands<Tr>(r, count);
    std::vector<std::pair<typename Tr::S, typename Tr::S>> pairs;
    // Every pair involving one of the first 17 (edge) operands is kept. Between two random
    // operands only every 7th j is taken. With 300 random operands that is 17 * 317 + 300 * 60 =
    // 23389 pairs.
    for (size_t i = 0; i < ops.size(); ++i)
        for (size_t j = 0; j < ops.size(); j += (i < 17 || j < 17) ? 1 : 7)
            pairs.push_back({ops[i], ops[j]});
    return pairs;
}

// Compares a soft result and flags with the host's.
template <class Tr>
void expect_same(const char* what, int mode, typename Tr::S a, typename Tr::S b, typename Tr::S got,
                 int got_flags, typename Tr::S want, int want_flags) {
    // A wanted NaN accepts any NaN, because the host's default NaN differs by design. Every other
    // result must match bit for bit, and the flags exactly.
    bool ok = Tr::is_nan(want) ? Tr::is_nan(got) : Tr::same(got, want);
    ok = ok && got_flags == want_flags;
    EXPECT_TRUE(ok) << what << " mode " << mode << " a=" << Tr::text(a) << " b=" << Tr::text(b)
                    << " got " << Tr::text(got) << " flags " << std::hex << got_flags << " want "
                    << Tr::text(want) << " flags " << want_flags;
}

// One row of a binary table: the soft function and a host operation over the host type that serves
// as its oracle.
template <class Tr>
struct binary_op {
    const char* name;
    typename Tr::S (*soft)(typename Tr::S, typename Tr::S);
    std::function<typename Tr::H(typename Tr::H, typename Tr::H)> host;
};

template <class Tr>
void check_binary(const std::vector<binary_op<Tr>>& ops, uint64_t seed, int count) {
    using H = typename Tr::H;
    // The same pairs serve every operation and rounding mode in the table, so a failure report can
    // be reproduced from the seed and count.
    auto pairs = operand_pairs<Tr>(seed, count);
    for (const auto& op : ops)
        for (int mode = 0; mode < 4; ++mode)
            for (auto [a, b] : pairs) {
                // The soft state is set and cleared before each call, because fp_exception_flags
                // accumulates across operations.
                fp_rounding_mode = (uint8_t)mode;
                fp_exception_flags = 0;
                auto got = op.soft(a, b);
                int got_flags = fp_exception_flags;
                // The volatile result and operands force the host operation to run inside
                // host_flags, after the host mode is set and the flags are cleared, instead of
                // being folded or moved by the compiler.
                volatile H r = 0;
                int want_flags = host_flags(mode, [&] {
                    volatile H x = Tr::to_host(a), y = Tr::to_host(b);
                    r = op.host(x, y);
                });
                expect_same<Tr>(op.name, mode, a, b, got, got_flags, Tr::to_soft(r), want_flags);
                // HasFailure covers the whole test. After the first mismatch, this table and every
                // later table in the same test stop at their first comparison. The mode reset
                // below is then skipped, and TearDown restores it.
                if (::testing::Test::HasFailure()) return; // one report per table
            }
    fp_rounding_mode = 0;
}

// Result text of a value, every NaN alike (the host's default NaN differs by design).
template <class Tr>
std::string txt(typename Tr::S s) {
    // NaN results print as "NaN" whatever their sign and payload, so text comparison treats all
    // NaNs alike. Non-NaN results stay bitwise.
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
    // Results are compared as text so the same table can check floating results, via txt, and
    // integer results, via the int64_t overload.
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
            // Only the expected text is replaced on invalid; the flags must still match the host
            // exactly, invalid included.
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
    // The bound is widened to int64_t so that 32-bit and 64-bit conversions print alike. For
    // example, saturated<int32_t>(true) is "-2147483648".
    return txt((int64_t)(negative ? std::numeric_limits<I>::min() : std::numeric_limits<I>::max()));
}

// Fixture whose TearDown restores every global mode a test may change, including after an early
// return on failure.
class SoftFloat : public ::testing::Test {
protected:
    // Restores soft rounding to nearest, extended precision to 80, the x87 unit to 64-bit
    // significands (control 3) and host rounding to nearest. These match the states the other
    // tests assume.
    void TearDown() override {
        fp_rounding_mode = 0;
        ext80_rounding_precision = 80;
        set_x87_precision(3);
        fesetround(FE_TONEAREST);
    }
};

} // namespace

TEST_F(SoftFloat, AddSubtractMultiplyDivideMatchTheHostInEveryRoundingMode) {
    // Each format uses its own seed (1 to 4) and 300 random operands, with the host's native
    // operators as the oracle: SSE for float and double, x87 for long double, and the compiler's
    // __float128 support.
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
    // The soft precision setting 32 is paired with x87 control 0 (24-bit significands), and 64
    // with control 2 (53-bit). Both sides must round every extended result to the same width.
    for (auto [bits, pc] : {std::pair{32, 0}, std::pair{64, 2}}) {
        // Both the soft and host precision stay in force for the whole pass; TearDown puts both
        // back to full width.
        ext80_rounding_precision = (uint8_t)bits;
        set_x87_precision(pc);
        check_binary<ext_traits>({{"ext80_add", ext80_add, [](LD x, LD y) { return x + y; }},
                                  {"ext80_sub", ext80_sub, [](LD x, LD y) { return x - y; }},
                                  {"ext80_mul", ext80_mul, [](LD x, LD y) { return x * y; }},
                                  {"ext80_div", ext80_div, [](LD x, LD y) { return x / y; }}},
                                 5 + bits, 200);
        // The same 300 square-root operands (seed 7) are checked under each precision, against the
        // host's long double square root rounded by the current x87 control.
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
    H r = std::remainder(x, y);
    // The ternary adds the sign rule on top of std::remainder. For example, ieee_remainder(4.0,
    // 2.0) is +0 in every mode, and ieee_remainder(-4.0, 2.0) is -0.
    return r == 0 ? std::copysign(H(0), x) : r;
}

TEST_F(SoftFloat, RemainderMatchesTheHost) {
    // Quad has no host remainder here; QuadSquareRootAndRemainderAgreeWithExactResults checks it
    // against ext80_rem instead.
    check_binary<single_traits>({{"f32_rem", f32_rem, ieee_remainder<float>}}, 11, 300);
    check_binary<double_traits>({{"f64_rem", f64_rem, ieee_remainder<double>}}, 12, 300);
    check_binary<ext_traits>({{"ext80_rem", ext80_rem, ieee_remainder<long double>}}, 13, 300);
}

TEST_F(SoftFloat, SquareRootMatchesTheHost) {
    // 2000 random operands per format, so that many results fall on or near exact squares and
    // subnormals.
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

// Host conversions to integers in the current rounding mode and toward zero.
int32_t x87_to_int32(long double x) {
    int32_t v;
    // The "t" constraint loads x onto the top of the x87 stack. fistp stores it rounded in the
    // current x87 rounding mode and pops it, hence the "st" clobber.
    asm volatile("fistpl %0" : "=m"(v) : "t"(x) : "st");
    return v;
}
int64_t x87_to_int64(long double x) {
    int64_t v;
    asm volatile("fistpll %0" : "=m"(v) : "t"(x) : "st");
    return v;
}
int32_t x87_to_int32_truncate(long double x) {
    int32_t v;
    // fisttp always truncates, whatever the rounding mode, which makes it the host oracle for the
    // _truncate conversions.
    asm volatile("fisttpl %0" : "=m"(v) : "t"(x) : "st");
    return v;
}
int64_t x87_to_int64_truncate(long double x) {
    int64_t v;
    asm volatile("fisttpll %0" : "=m"(v) : "t"(x) : "st");
    return v;
}

// The four integer conversions of one format: soft function, host function, bound type.
template <class Tr, typename I>
struct int_conversion {
    // Name of the soft function, shown in failure reports.
    const char* name;
    I (*soft)(typename Tr::S);
    std::function<I(typename Tr::H)> host;
};

template <class Tr, typename I>
void check_to_int(const std::vector<typename Tr::S>& ops, const int_conversion<Tr, I>& c) {
    // Both results are widened to int64_t text. When the host reports invalid, the expected value
    // becomes the saturated bound. A NaN or a positive operand saturates to the maximum. Any other
    // operand whose hex text starts with 8-f, meaning the sign bit is set, saturates to the
    // minimum; for example, -1e19 as int32 gives "-2147483648".
    check_unary<Tr>(
        c.name, ops, [&](typename Tr::S a) { return txt((int64_t)c.soft(a)); },
        [&](typename Tr::H x) { return txt((int64_t)c.host(x)); },
        [](typename Tr::S a) { return saturated<I>(!Tr::is_nan(a) && Tr::text(a)[0] >= '8'); });
}

// Values around the integer bounds and the halves, in addition to the usual operands.
template <class Tr>
std::vector<typename Tr::S> integer_operands(uint64_t seed) {
    using H = typename Tr::H;
    auto ops = unary_operands<Tr>(seed, 400);
    // Each constant is rounded to H first, so several collapse in the narrow formats. For example,
    // for float both 2147483647.0 and 2147483647.5 become 2147483648, which still probes the int32
    // limit.
    for (H v : {H(0.5), H(1.5), H(2.5), H(-0.5), H(-2.5), H(0.75), H(2147483647.0), H(2147483647.5),
                H(2147483648.0), H(-2147483648.0), H(-2147483648.5), H(-2147483649.0),
                H(9223372036854775807.0L), H(-9223372036854775808.0L), H(1e19), H(-1e19),
                H(4503599627370495.5), H(8388607.5)})
        ops.push_back(Tr::to_soft(v));
    return ops;
}

TEST_F(SoftFloat, IntegerConversionsMatchTheHost) {
    auto s_ops = integer_operands<single_traits>(31);
    // SSE conversions round in the current MXCSR mode, which host_flags sets; the cvtt forms
    // truncate.
    check_to_int<single_traits, int32_t>(s_ops, {"f32_to_int32", f32_to_int32, [](float x) {
                                                     return _mm_cvtss_si32(_mm_set_ss(x));
                                                 }});
    check_to_int<single_traits, int32_t>(s_ops,
                                         {"f32_to_int32_truncate", f32_to_int32_truncate,
                                          [](float x) { return _mm_cvttss_si32(_mm_set_ss(x)); }});
    check_to_int<single_traits, int64_t>(s_ops, {"f32_to_int64", f32_to_int64, [](float x) {
                                                     return _mm_cvtss_si64(_mm_set_ss(x));
                                                 }});
    check_to_int<single_traits, int64_t>(s_ops,
                                         {"f32_to_int64_truncate", f32_to_int64_truncate,
                                          [](float x) { return _mm_cvttss_si64(_mm_set_ss(x)); }});
    auto d_ops = integer_operands<double_traits>(32);
    check_to_int<double_traits, int32_t>(d_ops, {"f64_to_int32", f64_to_int32, [](double x) {
                                                     return _mm_cvtsd_si32(_mm_set_sd(x));
                                                 }});
    check_to_int<double_traits, int32_t>(d_ops,
                                         {"f64_to_int32_truncate", f64_to_int32_truncate,
                                          [](double x) { return _mm_cvttsd_si32(_mm_set_sd(x)); }});
    check_to_int<double_traits, int64_t>(d_ops, {"f64_to_int64", f64_to_int64, [](double x) {
                                                     return _mm_cvtsd_si64(_mm_set_sd(x));
                                                 }});
    check_to_int<double_traits, int64_t>(d_ops,
                                         {"f64_to_int64_truncate", f64_to_int64_truncate,
                                          [](double x) { return _mm_cvttsd_si64(_mm_set_sd(x)); }});
    auto x_ops = integer_operands<ext_traits>(33);
    check_to_int<ext_traits, int32_t>(x_ops, {"ext80_to_int32", ext80_to_int32, x87_to_int32});
    check_to_int<ext_traits, int32_t>(
        x_ops, {"ext80_to_int32_truncate", ext80_to_int32_truncate, x87_to_int32_truncate});
    check_to_int<ext_traits, int64_t>(x_ops, {"ext80_to_int64", ext80_to_int64, x87_to_int64});
    check_to_int<ext_traits, int64_t>(
        x_ops, {"ext80_to_int64_truncate", ext80_to_int64_truncate, x87_to_int64_truncate});
    auto q_ops = integer_operands<quad_traits>(34);
    // Quad is checked only in truncating form, with the C cast as the host oracle.
    check_to_int<quad_traits, int32_t>(q_ops, {"quad_to_int32_truncate", quad_to_int32_truncate,
                                               [](__float128 x) { return (int32_t)x; }});
    check_to_int<quad_traits, int64_t>(q_ops, {"quad_to_int64_truncate", quad_to_int64_truncate,
                                               [](__float128 x) { return (int64_t)x; }});
}

// One conversion from an integer against the host's cast in rounding mode `mode`.
template <class Tr, typename I>
void check_from_int(const char* name, typename Tr::S (*soft)(I), I v, int mode) {
    // Conversions from integers can only be exact or inexact, so soft and host results are
    // compared as full bit text with no NaN handling.
    fp_rounding_mode = (uint8_t)mode;
    fp_exception_flags = 0;
    std::string got = Tr::text(soft(v));
    int got_flags = fp_exception_flags;
    std::string want;
    int want_flags = host_flags(mode, [&] {
        // Volatile keeps the conversion a runtime operation in the host mode, not a compile-time
        // constant rounded to nearest.
        volatile I x = v;
        want = Tr::text(Tr::to_soft((typename Tr::H)x));
    });
    // The soft mode is reset before the expectation, so a failing check does not leave a mode
    // behind for the next call.
    fp_rounding_mode = 0;
    EXPECT_TRUE(got == want && got_flags == want_flags)
        << name << " mode " << mode << " of " << v << ": got " << got << " flags " << got_flags
        << " want " << want << " flags " << want_flags;
}

TEST_F(SoftFloat, ConversionsFromIntegersMatchTheHost) {
    rng r{41};
    // 2^24 + 1 and -(2^24 + 3) are not representable in single, and 2^53 + 1 is not representable
    // in double. Each mode must round them as the host does.
    std::vector<int64_t> values = {0,
                                   1,
                                   -1,
                                   INT32_MAX,
                                   INT32_MIN,
                                   INT64_MAX,
                                   INT64_MIN,
                                   (1 << 24) + 1,
                                   -((1 << 24) + 3),
                                   (1ll << 53) + 1};
    // Shifting a full 64-bit value right by 0 to 62 bits gives magnitudes of every length. A shift
    // of 0 can leave the top bit set, giving negative values.
    for (int i = 0; i < 500; ++i) values.push_back((int64_t)(r.next() >> r.below(63)));
    for (int mode = 0; mode < 4; ++mode)
        for (int64_t v : values) {
            // v32 keeps the low 32 bits of v. For example, INT64_MAX becomes -1 and INT64_MIN
            // becomes 0, so the 32-bit conversions get their own spread of values.
            int32_t v32 = (int32_t)v;
            check_from_int<single_traits, int32_t>("f32_from_int32", f32_from_int32, v32, mode);
            check_from_int<single_traits, int64_t>("f32_from_int64", f32_from_int64, v, mode);
            check_from_int<double_traits, int32_t>("f64_from_int32", f64_from_int32, v32, mode);
            check_from_int<double_traits, int64_t>("f64_from_int64", f64_from_int64, v, mode);
            check_from_int<ext_traits, int32_t>("ext80_from_int32", ext80_from_int32, v32, mode);
            check_from_int<ext_traits, int64_t>("ext80_from_int64", ext80_from_int64, v, mode);
            check_from_int<quad_traits, int32_t>("quad_from_int32", quad_from_int32, v32, mode);
            check_from_int<quad_traits, int64_t>("quad_from_int64", quad_from_int64, v, mode);
            if (HasFailure()) return;
        }
}

// The SSE4.1 rounding instructions in the current mode (the C library's rint returns -0
// for +0 when rounding down).
__attribute__((target("sse4.1"))) float sse_rint(float x) {
    // The result lane comes from x rounded to an integral value in the current MXCSR direction.
    // The zero first operand only fills the unused upper lanes.
    return _mm_cvtss_f32(_mm_round_ss(_mm_set_ss(0), _mm_set_ss(x), _MM_FROUND_CUR_DIRECTION));
}
__attribute__((target("sse4.1"))) double sse_rint(double x) {
    return _mm_cvtsd_f64(_mm_round_sd(_mm_set_sd(0), _mm_set_sd(x), _MM_FROUND_CUR_DIRECTION));
}

TEST_F(SoftFloat, RoundingToIntegralValuesMatchesTheHost) {
    // integer_operands supplies halves such as 0.5, 2.5 and -2.5, where the four modes disagree.
    check_unary<single_traits>(
        "f32_round_to_int", integer_operands<single_traits>(51),
        [](float32 a) { return txt<single_traits>(f32_round_to_int(a)); },
        [](float x) { return txt<single_traits>(single_traits::to_soft(sse_rint(x))); });
    check_unary<double_traits>(
        "f64_round_to_int", integer_operands<double_traits>(52),
        [](float64 a) { return txt<double_traits>(f64_round_to_int(a)); },
        [](double x) { return txt<double_traits>(double_traits::to_soft(sse_rint(x))); });
    // Extended uses the C library's rint on long double, which rounds in the x87 mode set by
    // host_flags.
    check_unary<ext_traits>(
        "ext80_round_to_int", integer_operands<ext_traits>(53),
        [](ext80 a) { return txt<ext_traits>(ext80_round_to_int(a)); },
        [](long double x) { return txt<ext_traits>(ext_traits::to_soft(std::rint(x))); });
}

// One conversion between formats: soft function and the host's cast.
template <class From, class To>
void check_conversion(const char* name, typename To::S (*soft)(typename From::S), uint64_t seed) {
    // 1500 random source operands. The host's cast to To::H is the oracle, with NaN results
    // compared only as NaN and the flags compared exactly.
    check_unary<From>(
        name, unary_operands<From>(seed, 1500),
        [&](typename From::S a) { return txt<To>(soft(a)); },
        [](typename From::H x) { return txt<To>(To::to_soft((typename To::H)x)); });
}

TEST_F(SoftFloat, ConversionsBetweenFormatsMatchTheHost) {
    // Every ordered pair of the four formats, twelve conversions, each with its own seed.
    check_conversion<single_traits, double_traits>("f32_to_float64", f32_to_float64, 61);
    check_conversion<single_traits, ext_traits>("ext80_from_float32", ext80_from_float32, 62);
    check_conversion<single_traits, quad_traits>("f32_to_quad", f32_to_quad, 63);
    check_conversion<double_traits, single_traits>("f64_to_float32", f64_to_float32, 64);
    check_conversion<double_traits, ext_traits>("ext80_from_float64", ext80_from_float64, 65);
    check_conversion<double_traits, quad_traits>("f64_to_quad", f64_to_quad, 66);
    check_conversion<ext_traits, single_traits>("ext80_to_float32", ext80_to_float32, 67);
    check_conversion<ext_traits, double_traits>("ext80_to_float64", ext80_to_float64, 68);
    check_conversion<ext_traits, quad_traits>("ext80_to_quad", ext80_to_quad, 69);
    check_conversion<quad_traits, single_traits>("quad_to_float32", quad_to_float32, 70);
    check_conversion<quad_traits, double_traits>("quad_to_float64", quad_to_float64, 71);
    check_conversion<quad_traits, ext_traits>("quad_to_ext80", quad_to_ext80, 72);
}

// The six comparisons of one format against the host's ordered and unordered tests.
template <class Tr>
void check_comparisons(bool (*eq)(typename Tr::S, typename Tr::S),
                       bool (*le)(typename Tr::S, typename Tr::S),
                       bool (*lt)(typename Tr::S, typename Tr::S),
                       bool (*le_quiet)(typename Tr::S, typename Tr::S),
                       bool (*lt_quiet)(typename Tr::S, typename Tr::S), uint64_t seed) {
    using H = typename Tr::H;
    // One comparison row: the soft predicate and the host expression whose raised flags must
    // match.
    struct row {
        const char* name;
        bool (*soft)(typename Tr::S, typename Tr::S);
        std::function<bool(H, H)> host;
    };
    // With a NaN operand, the host's == raises invalid only for a signalling NaN, <= and < raise
    // it for any NaN, and the isless builtins raise nothing. The soft predicates must raise
    // exactly the same.
    const row rows[] = {
        {"eq", eq, [](H x, H y) { return x == y; }},
        {"le", le, [](H x, H y) { return x <= y; }},
        {"lt", lt, [](H x, H y) { return x < y; }},
        {"le_quiet", le_quiet, [](H x, H y) { return __builtin_islessequal(x, y); }},
        {"lt_quiet", lt_quiet, [](H x, H y) { return __builtin_isless(x, y); }},
    };
    auto pairs = operand_pairs<Tr>(seed, 120);
    for (auto [a, b] : pairs) {
        // An odd seed keeps each pair as it is. An even seed replaces a with b, so every
        // comparison is of a value with itself. Seed 81 therefore tests ordering and 82 tests
        // equality, including a NaN with itself.
        a = (seed & 1) ? a : b; // also equal operands
        for (const auto& r : rows) {
            fp_exception_flags = 0;
            bool got = r.soft(a, b);
            int got_flags = fp_exception_flags;
            bool want = false;
            // Comparisons do not round, so the host runs in mode 0 only.
            int want_flags = host_flags(0, [&] {
                volatile H x = Tr::to_host(a), y = Tr::to_host(b);
                want = r.host(x, y);
            });
            EXPECT_TRUE(got == want && got_flags == want_flags)
                << r.name << " a=" << Tr::text(a) << " b=" << Tr::text(b) << " got " << got
                << " flags " << got_flags << " want " << want << " flags " << want_flags;
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST_F(SoftFloat, ComparisonsMatchTheHost) {
    for (uint64_t seed : {81, 82}) {
        // Both seeds run over all four formats, so each format gets the mixed pairs and the
        // equal-operand pairs.
        check_comparisons<single_traits>(f32_eq, f32_le, f32_lt, f32_le_quiet, f32_lt_quiet, seed);
        check_comparisons<double_traits>(f64_eq, f64_le, f64_lt, f64_le_quiet, f64_lt_quiet, seed);
        check_comparisons<ext_traits>(ext80_eq, ext80_le, ext80_lt, ext80_le_quiet, ext80_lt_quiet,
                                      seed);
        check_comparisons<quad_traits>(quad_eq, quad_le, quad_lt, quad_le_quiet, quad_lt_quiet,
                                       seed);
    }
}

// Rules of this arithmetic where the host differs by design or has no oracle.
ext80 X(uint16_t high, uint64_t low) { return {high, low}; }
// The explicit integer bit of an extended significand. For example, X(0x3fff, ONE) is 1.0 and
// X(0x7fff, ONE) is infinity.
constexpr uint64_t ONE = 0x8000000000000000ull;

TEST_F(SoftFloat, InvalidOperationsGiveTheAllOnesDefaultNaN) {
    // Plus and minus infinity, zero and one, built directly as extended bit patterns.
    const ext80 inf = X(0x7fff, ONE), zero = X(0, 0), one = X(0x3fff, ONE);
    struct row {
        const char* name;
        ext80 result;
    };
    // The flags are cleared once for all seven operations. Because flags accumulate, the check
    // below shows that none of them raised anything besides invalid.
    fp_exception_flags = 0;
    const row rows[] = {{"inf - inf", ext80_sub(inf, inf)},     {"0 * inf", ext80_mul(zero, inf)},
                        {"0 / 0", ext80_div(zero, zero)},       {"inf / inf", ext80_div(inf, inf)},
                        {"1 rem 0", ext80_rem(one, zero)},      {"inf rem 1", ext80_rem(inf, one)},
                        {"sqrt -1", ext80_sqrt(X(0xbfff, ONE))}};
    for (const auto& r : rows) {
        EXPECT_EQ(r.result.high, 0xffff) << r.name;
        EXPECT_EQ(r.result.low, ~0ull) << r.name;
    }
    // Every row gives sign, exponent and significand all ones, with nothing other than invalid
    // raised.
    EXPECT_EQ(fp_exception_flags, FP_FLAG_INVALID);
    // 0xbf800000 is -1.0 in single; its square root gives the single all-ones NaN. f64_div(0, 0)
    // and quad 0 * infinity follow the same all-ones rule.
    EXPECT_EQ(f32_sqrt(0xbf800000), 0xffffffffu);
    EXPECT_EQ(f64_div(0, 0), ~0ull);
    quad128 q = quad_mul({0, 0}, {0x7fff000000000000ull, 0});
    EXPECT_EQ(q.high, ~0ull);
    EXPECT_EQ(q.low, ~0ull);
}

TEST_F(SoftFloat, NaNOperandsChooseAndQuietByTheirRules) {
    const uint32_t qa = 0x7fc00001, sa = 0x7f800001, qb = 0xffc00002, sb = 0xff800002;
    const uint32_t one = 0x3f800000;
    struct row {
        uint32_t a, b, result;
        uint8_t flags;
    };
    // qa and qb carry the quiet bit 0x00400000; sa and sb do not. Quieting only sets that bit. For
    // example, sb 0xff800002 becomes 0xffc00002, and sa becomes 0x7fc00001.
    const row rows[] = {
        {qa, qb, qa, 0},               // a quiet first operand wins
        {qa, sb, qa, FP_FLAG_INVALID}, // ... also over a signalling second
        {sa, qb, qb, FP_FLAG_INVALID}, // a signalling first loses to any NaN
        {sa, sb, 0xffc00002, FP_FLAG_INVALID},
        {one, sb, 0xffc00002, FP_FLAG_INVALID}, // the only NaN, made quiet
        {sa, one, 0x7fc00001, FP_FLAG_INVALID},
    };
    for (const auto& r : rows) {
        fp_exception_flags = 0;
        EXPECT_EQ(f32_add(r.a, r.b), r.result) << std::hex << r.a << " " << r.b;
        EXPECT_EQ(fp_exception_flags, r.flags) << std::hex << r.a << " " << r.b;
    }
    // extended quieting sets significand bits 63 and 62; conversions keep the payload top
    fp_exception_flags = 0;
    // The operand has the all-ones exponent, no integer bit and payload 0x123, so it is a
    // signalling NaN. The check below shows invalid is raised.
    ext80 q = ext80_sqrt(X(0x7fff, 0x0000000000000123ull));
    EXPECT_EQ(q.low, 0xc000000000000123ull);
    EXPECT_EQ(fp_exception_flags, FP_FLAG_INVALID);
    // The 63 bits below the integer bit, 0x4123456789abcdef, keep their top 23 bits, 0x412345, as
    // the single fraction. The sign and the all-ones exponent make 0xffc12345, and quiet input
    // raises nothing.
    EXPECT_EQ(ext80_to_float32(X(0xffff, 0xc123456789abcdefull)), 0xffc12345u);
    // An extended NaN is signalling when bit 62 is clear and the fraction is nonzero. With bits
    // 62-0 all clear, the value is infinity, not a NaN.
    EXPECT_TRUE(ext80_is_signaling_nan(X(0x7fff, 0x8000000000000001ull)));
    EXPECT_FALSE(ext80_is_signaling_nan(X(0x7fff, 0xc000000000000000ull)));
    EXPECT_FALSE(ext80_is_nan(X(0x7fff, 0x8000000000000000ull)));
}

TEST_F(SoftFloat, EdgeResults) {
    // Exponent 0x4000 is 2^1 and 0x4001 is 2^2. Significand 0xa0... is 1.25 and 0xe0... is 1.75,
    // so five is 1.25 * 4 and seven is 1.75 * 4.
    const ext80 one = X(0x3fff, ONE), two = X(0x4000, ONE), five = X(0x4001, 0xa000000000000000ull),
                seven = X(0x4001, 0xe000000000000000ull);
    struct row {
        const char* name;
        int mode;
        std::function<ext80()> op;
        ext80 result;
        uint8_t flags;
    };
    // 5 rem 2: 2.5 ties to the even quotient 2, leaving 1. 7 rem 2: 3.5 ties to 4, leaving -1,
    // which is X(0xbfff, ONE). Overflow from the largest exponent gives infinity to nearest but
    // the largest finite value toward zero, with overflow and inexact in both.
    const row rows[] = {
        {"x - x nearest", 0, [&] { return ext80_sub(one, one); }, X(0, 0), 0},
        {"x - x toward zero", 1, [&] { return ext80_sub(one, one); }, X(0, 0), 0},
        {"x - x up", 3, [&] { return ext80_sub(one, one); }, X(0, 0), 0},
        {"x - x down", 2, [&] { return ext80_sub(one, one); }, X(0x8000, 0), 0},
        {"1 / +0", 0, [&] { return ext80_div(one, X(0, 0)); }, X(0x7fff, ONE), FP_FLAG_DIVBYZERO},
        {"5 rem 2", 0, [&] { return ext80_rem(five, two); }, one, 0},
        {"7 rem 2", 0, [&] { return ext80_rem(seven, two); }, X(0xbfff, ONE), 0},
        {"sqrt -0", 0, [&] { return ext80_sqrt(X(0x8000, 0)); }, X(0x8000, 0), 0},
        {"overflow toward zero", 1, [&] { return ext80_mul(X(0x7ffe, ONE), two); },
         X(0x7ffe, ~0ull), FP_FLAG_OVERFLOW | FP_FLAG_INEXACT},
        {"overflow nearest", 0, [&] { return ext80_mul(X(0x7ffe, ONE), two); }, X(0x7fff, ONE),
         FP_FLAG_OVERFLOW | FP_FLAG_INEXACT},
    };
    for (const auto& r : rows) {
        fp_rounding_mode = (uint8_t)r.mode;
        fp_exception_flags = 0;
        ext80 v = r.op();
        EXPECT_TRUE(v.high == r.result.high && v.low == r.result.low)
            << r.name << ": " << ext_traits::text(v);
        EXPECT_EQ(fp_exception_flags, r.flags) << r.name;
    }
    fp_rounding_mode = 0;
    struct int_row {
        ext80 value;
        int mode;
        int32_t result;
        uint8_t flags;
    };
    // X(0xc01e, ONE) is exactly -2^31 and converts without flags. Adding bit 32 to the significand
    // makes it -(2^31 + 1), which saturates to INT32_MIN with invalid. 0x4000 with 0xa0... is 2.5:
    // nearest ties to 2, upward gives 3. A NaN gives 0x7fffffff.
    const int_row ints[] = {
        {X(0x7fff, 0xc000000000000000ull), 0, 0x7fffffff, FP_FLAG_INVALID},
        {X(0xc01e, ONE), 0, INT32_MIN, 0},
        {X(0xc01e, ONE | (1ull << 32)), 0, INT32_MIN, FP_FLAG_INVALID},
        {X(0x4000, 0xa000000000000000ull), 0, 2, FP_FLAG_INEXACT},
        {X(0x4000, 0xa000000000000000ull), 3, 3, FP_FLAG_INEXACT},
    };
    for (const auto& r : ints) {
        fp_rounding_mode = (uint8_t)r.mode;
        fp_exception_flags = 0;
        EXPECT_EQ(ext80_to_int32(r.value), r.result) << ext_traits::text(r.value);
        EXPECT_EQ(fp_exception_flags, r.flags) << ext_traits::text(r.value);
    }
    fp_rounding_mode = 0;
    // the flag byte accumulates
    fp_exception_flags = 0;
    // 1 + 2^-64 (exponent 0x3fbf is 64 below one's) is inexact. The exact 1 + 1 that follows does
    // not clear that flag.
    ext80_add(one, X(0x3fbf, ONE));
    ext80_add(one, one);
    EXPECT_EQ(fp_exception_flags, FP_FLAG_INEXACT);
    // -2^31 is exact in single, so it converts with no flags to 0xcf000000.
    EXPECT_EQ(f32_from_int32(INT32_MIN), 0xcf000000u);
    // just below the smallest normal single: rounds up to it; tiny only before rounding
    for (uint8_t tininess : {0, 1}) {
        fp_tininess_mode = tininess;
        fp_exception_flags = 0;
        // The operand is 2^-126 * (1 - 2^-26). With an unbounded exponent it rounds up to 2^-126,
        // the smallest normal single. Tininess mode 1, which judges before rounding, adds
        // underflow; mode 0 leaves only inexact.
        EXPECT_EQ(f64_to_float32(0x380ffffff8000000ull), 0x00800000u);
        EXPECT_EQ(fp_exception_flags,
                  tininess ? FP_FLAG_UNDERFLOW | FP_FLAG_INEXACT : FP_FLAG_INEXACT);
    }
    fp_tininess_mode = 0;
}

// Quad square root and remainder have no host oracle: exact squares and their
// neighbours, and the remainder of values that extended holds exactly.
TEST_F(SoftFloat, QuadSquareRootAndRemainderAgreeWithExactResults) {
    rng r{91};
    for (int i = 0; i < 300; ++i) {
        // A 53-bit integer scaled by 2^-30, so d is an exact double below 2^23 and its quad square
        // fits the 113-bit significand exactly.
        double d = (double)(r.next() >> 11) * 0x1p-30;
        quad128 root = f64_to_quad(double_traits::to_soft(d));
        // 53 + 53 = 106 significand bits fit in quad's 113, so square is exactly root squared and
        // its square root must be root in every mode, with no flags.
        quad128 square = quad_mul(root, root); // exact: 106 bits
        for (int mode = 0; mode < 4; ++mode) {
            fp_rounding_mode = (uint8_t)mode;
            fp_exception_flags = 0;
            // Flags were cleared just before this call, so the expectation below checks this call
            // alone.
            quad128 s = quad_sqrt(square);
            EXPECT_TRUE(quad_traits::same(s, root)) << d;
            EXPECT_EQ(fp_exception_flags, 0) << d;
            // one unit above the square: the root lies just above it, within one unit
            if (mode == 0) continue;
            quad128 above = square;
            // One unit in the last place above square, carrying into the high word when the low
            // word wraps.
            if (++above.low == 0) ++above.high;
            s = quad_sqrt(above);
            quad128 want = root;
            // The true root lies strictly between root and the next quad value. Toward zero and
            // down give root; upward gives root plus one unit, again carrying into the high word.
            // Nearest is skipped above.
            if (mode == 3 && ++want.low == 0) ++want.high;
            EXPECT_TRUE(quad_traits::same(s, want)) << d << " mode " << mode;
            EXPECT_EQ(fp_exception_flags, FP_FLAG_INEXACT);
        }
    }
    fp_rounding_mode = 0;
    // Extended values convert to quad exactly: both formats use 15-bit exponents and quad's
    // 113-bit significand holds the 64-bit one. So ext80_rem, converted, is the exact oracle for
    // quad_rem.
    auto pairs = operand_pairs<ext_traits>(92, 200);
    for (auto [a, b] : pairs) {
        // A NaN from ext80_rem accepts any quad NaN, as in expect_same.
        quad128 want = ext80_to_quad(ext80_rem(a, b));
        quad128 got = quad_rem(ext80_to_quad(a), ext80_to_quad(b));
        EXPECT_TRUE(quad_traits::is_nan(want) ? quad_traits::is_nan(got)
                                              : quad_traits::same(got, want))
            << ext_traits::text(a) << " rem " << ext_traits::text(b);
        if (HasFailure()) return;
    }
}

// Quad NaNs, made from a NaN operand or converted into quad, keep the operand's sign.
TEST_F(SoftFloat, QuadNaNsKeepTheOperandSign) {
    // The quiet bit of quad is 0x0000800000000000 in the high word. qp and qn are quiet NaNs of
    // each sign with no payload, while sp and sn are signalling with payloads in the low and high
    // words.
    const quad128 qp = {0x7fff800000000000ull, 0}, qn = {0xffff800000000000ull, 0};
    const quad128 sp = {0x7fff000000000000ull, 1}, sn = {0xffff000012340000ull, 0};
    const quad128 one = {0x3fff000000000000ull, 0};
    // The signalling operands with only the quiet bit added; sign and payload are unchanged.
    const quad128 sp_quiet = {0x7fff800000000000ull, 1}, sn_quiet = {0xffff800012340000ull, 0};
    struct row {
        const char* name;
        std::function<quad128()> op;
        quad128 result;
        uint8_t flags;
    };
    // The single-precision choice rules carry over: a quiet first operand wins and a signalling
    // first loses to a quiet second, so "+s / -q" gives qn. Conversions place the source fraction
    // at the top of quad's 112-bit fraction. For example, 0x7ff123456789abcd keeps fraction
    // 0x123456789abcd, quieted to high 0x7fff923456789abc and low 0xd000000000000000.
    const row rows[] = {
        {"sqrt +q", [&] { return quad_sqrt(qp); }, qp, 0},
        {"sqrt -q", [&] { return quad_sqrt(qn); }, qn, 0},
        {"sqrt +s", [&] { return quad_sqrt(sp); }, sp_quiet, FP_FLAG_INVALID},
        {"+q + 1", [&] { return quad_add(qp, one); }, qp, 0},
        {"1 + -s", [&] { return quad_add(one, sn); }, sn_quiet, FP_FLAG_INVALID},
        {"+q - 1", [&] { return quad_sub(qp, one); }, qp, 0},
        {"-q - 1", [&] { return quad_sub(qn, one); }, qn, 0},
        {"1 * +s", [&] { return quad_mul(one, sp); }, sp_quiet, FP_FLAG_INVALID},
        {"1 * -q", [&] { return quad_mul(one, qn); }, qn, 0},
        {"+q / -q", [&] { return quad_div(qp, qn); }, qp, 0},
        {"+s / -q", [&] { return quad_div(sp, qn); }, qn, FP_FLAG_INVALID},
        {"+q rem 1", [&] { return quad_rem(qp, one); }, qp, 0},
        {"round -s", [&] { return quad_round_to_int(sn); }, sn_quiet, FP_FLAG_INVALID},
        {"f32 +q", [] { return f32_to_quad(0x7fc00000); }, qp, 0},
        {"f32 -q", [] { return f32_to_quad(0xffc12345); }, {0xffff82468a000000ull, 0}, 0},
        {"f64 +s",
         [] { return f64_to_quad(0x7ff123456789abcdull); },
         {0x7fff923456789abcull, 0xd000000000000000ull},
         FP_FLAG_INVALID},
        {"f64 -q", [] { return f64_to_quad(0xfff8000000000000ull); }, qn, 0},
        {"ext80 +q", [] { return ext80_to_quad(X(0x7fff, 0xc000000000000000ull)); }, qp, 0},
        {"ext80 -q",
         [] { return ext80_to_quad(X(0xffff, 0xc123456789abcdefull)); },
         {0xffff82468acf1357ull, 0x9bde000000000000ull},
         0},
    };
    // Flags are cleared per row because they accumulate, so each row's expected flags belong to
    // its own operation alone.
    for (const auto& r : rows) {
        fp_exception_flags = 0;
        quad128 v = r.op();
        EXPECT_TRUE(quad_traits::same(v, r.result)) << r.name << ": " << quad_traits::text(v);
        EXPECT_EQ(fp_exception_flags, r.flags) << r.name;
    }
}
