// Decimal instructions (0x59 group): packed-decimal add and subtract of one byte (two
// digits) with carry, and the conversions between a packed byte and two zoned bytes.
// Digits above 9 are computed through; Z is sticky over a chain of bytes (cleared by a
// nonzero result, otherwise kept).
#include "core/v60/ops_common.h"

using namespace v60_alu;

namespace {

// Source value, destination address (or register), then the extension byte (zone
// pattern). Returns the instruction's length.
uint32_t decode_decimal(v60_device& d, uint8_t src_size, uint8_t dst_size) {
    d.m_op1_length = decode_field(d, &v60_device::read_am, d.m_subop_byte & 0x40, 2, src_size);
    d.m_op1 = d.m_am_result;
    d.m_op2_length = decode_field(d, &v60_device::read_am_address, d.m_subop_byte & 0x20,
                                  2 + d.m_op1_length, dst_size);
    d.m_op2 = d.m_am_result;
    d.m_op2_reg = d.m_amflag;
    d.m_count1 = count_byte(d, d.pc() + 2 + d.m_op1_length + d.m_op2_length);
    return 3 + d.m_op1_length + d.m_op2_length;
}

void sticky_zero(v60_device& d, int value) {
    if (value != 0) d.m_flag_z = 0;
}

// Value of a packed byte, each digit taken as it is (0 to 15).
int packed_value(uint32_t v) { return 10 * int((v >> 4) & 0xf) + int(v & 0xf); }

// Tens in the high nibble, units in the low one, of a value that may be negative after
// an invalid-digit subtraction (two's complement byte of the signed quotient and rest).
uint8_t pack(int v) { return uint8_t((uint32_t(v / 10) << 4) | uint32_t(v % 10)); }

int carry_in(const v60_device& d) { return d.m_flag_cy ? 1 : 0; }

enum class dec_sub { dst_minus_src, src_minus_dst };

template <dec_sub Order>
uint32_t subtract(v60_device& d, const char* name) {
    const uint32_t length = decode_decimal(d, V60_BYTE, V60_BYTE);
    if (d.m_count1) v60_log("%s %x (pat: %x)\n", name, d.m_op1, d.m_count1);
    const int dv = packed_value(d.load_operand(d.m_op2, d.m_op2_reg, V60_BYTE));
    const int sv = packed_value(d.m_op1);
    int r = int8_t(
        uint8_t(Order == dec_sub::dst_minus_src ? dv - sv - carry_in(d) : sv - dv - carry_in(d)));
    if (r < 0) {
        d.m_flag_cy = 1;
        d.m_flag_z = 0;
        r += 100;
    } else {
        d.m_flag_cy = 0;
        sticky_zero(d, r);
    }
    d.store_operand(d.m_op2, d.m_op2_reg, V60_BYTE, pack(r));
    return length;
}

} // namespace

uint32_t v60_device::opADDDC() {
    const uint32_t length = decode_decimal(*this, V60_BYTE, V60_BYTE);
    if (m_count1) v60_log("ADDDC %x (pat: %x)\n", m_op1, m_count1);
    const uint32_t dst = load_operand(m_op2, m_op2_reg, V60_BYTE);
    int sum = (10 * int(((m_op1 >> 4) & 0xf) + ((dst >> 4) & 0xf)) + int(m_op1 & 0xf) +
               int(dst & 0xf) + carry_in(*this)) &
              0xff;
    if (sum > 99) {
        m_flag_cy = 1;
        m_flag_z = 0;
        sum -= 100;
    } else {
        m_flag_cy = 0;
        sticky_zero(*this, sum);
    }
    store_operand(m_op2, m_op2_reg, V60_BYTE, pack(sum));
    return length;
}

uint32_t v60_device::opSUBDC() { return subtract<dec_sub::dst_minus_src>(*this, "SUBDC"); }
uint32_t v60_device::opSUBRDC() { return subtract<dec_sub::src_minus_dst>(*this, "SUBRDC"); }

// Packed to zoned: the high digit goes to the low byte, the low digit to the high byte,
// each ORed with the zone pattern.
uint32_t v60_device::opCVTDPZ() {
    const uint32_t length = decode_decimal(*this, V60_BYTE, V60_HALF);
    const uint32_t p = m_count1, s = m_op1;
    const uint32_t h = (p | (p << 8) | ((s >> 4) & 0xf) | ((s & 0xf) << 8)) & 0xffff;
    sticky_zero(*this, int(s));
    store_operand(m_op2, m_op2_reg, V60_HALF, h);
    return length;
}

// Zoned to packed: the low byte's digit becomes the high digit. Zones that differ from
// the pattern and digits above 9 are only logged.
uint32_t v60_device::opCVTDZP() {
    const uint32_t length = decode_decimal(*this, V60_HALF, V60_BYTE);
    const uint32_t p = m_count1, s = m_op1;
    if ((((s >> 8) ^ p) | (s ^ p)) & 0xf0) v60_log("CVTD.ZP Decimal exception #1!\n");
    if ((s & 0xf) > 9 || ((s >> 8) & 0xf) > 9) v60_log("CVTD.ZP Decimal exception #2!\n");
    const uint32_t b = (((s & 0xf) << 4) | ((s >> 8) & 0xf)) & 0xff;
    sticky_zero(*this, int(b));
    store_operand(m_op2, m_op2_reg, V60_BYTE, b);
    return length;
}
