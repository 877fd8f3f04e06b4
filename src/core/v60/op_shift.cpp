// Shifts (sha, shl), rotates (rot, rotc), single-bit operations on a word (test1, set1,
// clr1, not1), bit and byte reversal (rvbit, rvbyt) and setf.
#include "core/v60/alu.h"

using namespace v60_alu;

namespace {

// Result and all four flags of a shift or rotate of an n-bit value.
struct shifted {
    uint64_t r;
    uint8_t cy, ov;
};

constexpr uint64_t mask_of(int n) { return (uint64_t(1) << n) - 1; }
constexpr uint8_t bit(uint64_t v, int i) { return i >= 0 && i < 64 ? (v >> i) & 1 : 0; }

// The count k is the signed 8-bit first operand: positive moves toward the sign bit.
// Counts beyond the width keep their one-bit-at-a-time meaning: every bit has left.
shifted shift_logical(uint64_t v, int k, int n) {
    if (k > 0) return {k >= n ? 0 : (v << k) & mask_of(n), uint8_t(k > n ? 0 : bit(v, n - k)), 0};
    const int m = -k;
    return {m >= n ? 0 : v >> m, uint8_t(m > n ? 0 : bit(v, m - 1)), 0};
}

// Left: OV unless the bits that leave (the sign bit among them) all copy the sign.
// Right: copies of the sign enter.
shifted shift_arithmetic(uint64_t v, int k, int n) {
    const uint8_t sign = bit(v, n - 1);
    if (k > 0) {
        if (k > n) return {0, 0, uint8_t(v != 0)};
        const uint64_t out = v >> (n - k), ones = mask_of(k);
        return {(v << k) & mask_of(n), bit(v, n - k), uint8_t(sign ? out != ones : out != 0)};
    }
    const int m = -k;
    const uint64_t fill = sign ? mask_of(n) : 0;
    if (m >= n) return {fill, sign, 0};
    return {(v >> m) | (fill & ~(mask_of(n) >> m)), bit(v, m - 1), 0};
}

// Rotation of w bits by k places (either direction).
constexpr uint64_t rotate(uint64_t v, int k, int w) {
    int left = k % w;
    if (left < 0) left += w;
    return left == 0 ? v : ((v << left) | (v >> (w - left))) & mask_of(w);
}

shifted shift_rotate(uint64_t v, int k, int n) {
    const uint64_t r = rotate(v, k, n);
    return {r, k > 0 ? bit(r, 0) : bit(r, n - 1), 0};
}

// Rotation through CY: the n + 1 bits CY:value.
shifted shift_rotate_carry(uint64_t v, int k, int n, uint8_t cy) {
    const uint64_t r = rotate((uint64_t(cy) << n) | v, k, n + 1);
    return {r & mask_of(n), bit(r, n), 0};
}

// Count (byte, value decoding) and the operand at the width (address decoding); the
// result is always written back. A count of 0 clears CY and OV.
template <class T, class F>
uint32_t shift_shape(v60_device& d, F f) {
    constexpr uint8_t size = size_code<T>();
    constexpr int n = int(sizeof(T) * 8);
    d.decode_operands(&v60_device::read_am, V60_BYTE, &v60_device::read_am_address, size);
    const T a = static_cast<T>(d.load_operand(d.m_op2, d.m_op2_reg, size));
    const int k = int8_t(uint8_t(d.m_op1));
    const shifted s = k == 0 ? shifted{a, 0, 0} : f(uint64_t(a), k, n);
    const T r = static_cast<T>(s.r);
    d.m_flag_cy = s.cy;
    d.m_flag_ov = s.ov;
    set_sz(d, r);
    d.store_operand(d.m_op2, d.m_op2_reg, size, r);
    return 2 + d.m_op1_length + d.m_op2_length;
}

template <class T>
uint32_t rotate_carry(v60_device& d) {
    d.normalize_flags();
    const uint8_t cy = d.m_flag_cy;
    return shift_shape<T>(
        d, [cy](uint64_t v, int k, int n) { return shift_rotate_carry(v, k, n, cy); });
}

// test1 / set1 / clr1 / not1: CY = the old bit (first operand modulo 32) of the word,
// Z its complement; the three modifying forms write the changed word back.
enum class bit_op { set, clr, flip };

void bit_flags(v60_device& d, uint32_t word, uint32_t index) {
    d.m_flag_cy = (word >> (index & 31)) & 1;
    d.m_flag_z = !d.m_flag_cy;
}

template <bit_op Op>
uint32_t modify_bit(v60_device& d) {
    d.decode_operands(&v60_device::read_am, V60_WORD, &v60_device::read_am_address, V60_WORD);
    const uint32_t word = d.load_operand(d.m_op2, d.m_op2_reg, V60_WORD);
    const uint32_t m = 1u << (d.m_op1 & 31);
    bit_flags(d, word, d.m_op1);
    d.store_operand(d.m_op2, d.m_op2_reg, V60_WORD,
                    Op == bit_op::set   ? word | m
                    : Op == bit_op::clr ? word & ~m
                                        : word ^ m);
    return 2 + d.m_op1_length + d.m_op2_length;
}

uint32_t reverse_bits(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 8; i++) r |= ((v >> i) & 1) << (7 - i);
    return r;
}

uint32_t reverse_bytes(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

} // namespace

uint32_t v60_device::opSHAB() { return shift_shape<uint8_t>(*this, shift_arithmetic); }
uint32_t v60_device::opSHAH() { return shift_shape<uint16_t>(*this, shift_arithmetic); }
uint32_t v60_device::opSHAW() { return shift_shape<uint32_t>(*this, shift_arithmetic); }
uint32_t v60_device::opSHLB() { return shift_shape<uint8_t>(*this, shift_logical); }
uint32_t v60_device::opSHLH() { return shift_shape<uint16_t>(*this, shift_logical); }
uint32_t v60_device::opSHLW() { return shift_shape<uint32_t>(*this, shift_logical); }
uint32_t v60_device::opROTB() { return shift_shape<uint8_t>(*this, shift_rotate); }
uint32_t v60_device::opROTH() { return shift_shape<uint16_t>(*this, shift_rotate); }
uint32_t v60_device::opROTW() { return shift_shape<uint32_t>(*this, shift_rotate); }
uint32_t v60_device::opROTCB() { return rotate_carry<uint8_t>(*this); }
uint32_t v60_device::opROTCH() { return rotate_carry<uint16_t>(*this); }
uint32_t v60_device::opROTCW() { return rotate_carry<uint32_t>(*this); }

uint32_t v60_device::opTEST1() {
    decode_operands(&v60_device::read_am, V60_WORD, &v60_device::read_am, V60_WORD);
    bit_flags(*this, m_op2, m_op1);
    return 2 + m_op1_length + m_op2_length;
}

uint32_t v60_device::opSET1() { return modify_bit<bit_op::set>(*this); }
uint32_t v60_device::opCLR1() { return modify_bit<bit_op::clr>(*this); }
uint32_t v60_device::opNOT1() { return modify_bit<bit_op::flip>(*this); }

uint32_t v60_device::opRVBIT() {
    return store_shape(*this, &v60_device::read_am, V60_BYTE, V60_BYTE, reverse_bits);
}
uint32_t v60_device::opRVBYT() {
    return store_shape(*this, &v60_device::read_am, V60_WORD, V60_WORD, reverse_bytes);
}

// setf: 1 or 0 as a byte by the condition in bits 0-3 of the first operand; the flag
// bytes are rewritten as 0 or 1 first.
uint32_t v60_device::opSETF() {
    return store_shape(*this, &v60_device::read_am, V60_BYTE, V60_BYTE, [this](uint32_t c) {
        normalize_flags();
        return uint32_t(condition(int(c & 15)));
    });
}
