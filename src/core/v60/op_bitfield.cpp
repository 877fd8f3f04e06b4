// Bit fields within one 32-bit word (0x5D group: extract sign- or zero-extended or
// left-justified, insert right- or left-justified) and bit strings (0x5B group: search
// upward for a 0 or a 1, move upward or downward). Bit 0 of a byte is its least
// significant bit; a bit address is a byte address plus a bit displacement.
#include "core/v60/ops_common.h"

using namespace v60_alu;

namespace {

constexpr int R27 = 27, R28 = 28;

// The low w bits; a width beyond the word counts as the whole word.
uint32_t field_mask(uint32_t w) { return w >= 32 ? 0xffffffffu : (1u << w) - 1; }
uint32_t field_width(uint32_t w) { return w > 32 ? 32 : w; }

// One operand field at PC + offset; m_bit selects its m bit in the second opcode byte.
uint32_t field(v60_device& d, v60_device::am_decoder decoder, uint8_t m_bit, uint32_t offset,
               uint8_t size) {
    return decode_field(d, decoder, d.m_subop_byte & m_bit, offset, size);
}

// Stores a word result through the second field at PC + offset; returns its length.
uint32_t store_word(v60_device& d, uint32_t offset, uint32_t value) {
    d.m_write_word = value;
    return field(d, &v60_device::write_am, 0x20, offset, V60_WORD);
}

enum class extract_kind { sign, zero, left };

// Extract: the field at bit p of the word that the source designates, w bits wide.
template <extract_kind K>
uint32_t extract(v60_device& d) {
    d.m_op1_length = field(d, &v60_device::read_bit_am, 0x40, 2, V60_BIT_GRANULE4);
    d.m_op1 = d.m_am_result;
    const uint32_t p = d.m_bit_offset & 31;
    d.m_count1 = count_byte(d, d.pc() + 2 + d.m_op1_length);
    const uint32_t w = field_width(d.m_count1), mask = field_mask(w);
    const uint32_t f = (d.m_op1 >> p) & mask;
    uint32_t r = f;
    if (K == extract_kind::sign && w > 0 && ((f >> (w - 1)) & 1))
        r = f | ~mask;
    else if (K == extract_kind::left)
        r = w == 0 ? 0 : f << (32 - w);
    d.m_op2_length = store_word(d, 3 + d.m_op1_length, r);
    return 3 + d.m_op1_length + d.m_op2_length;
}

// Insert: the low w bits of the source (or, left-justified, its top w bits) replace
// the field at the bit address; the word holding it is read and written back.
template <bool Left>
uint32_t insert(v60_device& d) {
    d.m_op1_length = field(d, &v60_device::read_am, 0x40, 2, V60_WORD);
    d.m_op1 = d.m_am_result;
    d.m_op2_length =
        field(d, &v60_device::read_bit_am_address, 0x20, 2 + d.m_op1_length, V60_BIT_GRANULE4);
    d.m_op2 = d.m_am_result;
    d.m_op2_reg = d.m_amflag;
    const uint32_t offset = d.m_bit_offset;
    d.m_count1 = count_byte(d, d.pc() + 2 + d.m_op1_length + d.m_op2_length);
    const uint32_t w = field_width(d.m_count1);
    const uint32_t s = Left && w > 0 ? d.m_op1 >> (32 - w) : d.m_op1;
    const uint32_t a = d.m_op2 + (offset >> 3), p = offset & 7;
    const uint32_t m = uint32_t(uint64_t(field_mask(w)) << p);
    const uint32_t word = d.m_program->read32(a);
    d.m_program->write32(a, (word & ~m) | (uint32_t(uint64_t(s) << p) & m));
    return 3 + d.m_op1_length + d.m_op2_length;
}

// A bit string's start: base from the field at PC + offset plus its bit displacement.
void decode_bit_string(v60_device& d, uint8_t m_bit, uint32_t offset, uint32_t& op,
                       uint32_t& bit_offset, uint32_t& field_length) {
    field_length = field(d, &v60_device::read_bit_am_address, m_bit, offset, V60_BIT_GRANULE1);
    op = d.m_am_result;
    bit_offset = d.m_bit_offset;
}

// Search upward for the first bit equal to Want; stores its index (or the length).
template <uint8_t Want>
uint32_t search(v60_device& d) {
    uint32_t bit_offset;
    decode_bit_string(d, 0x40, 2, d.m_op1, bit_offset, d.m_op1_length);
    d.m_count1 = count_byte(d, d.pc() + 2 + d.m_op1_length);
    uint32_t a = d.m_op1 + (bit_offset >> 3), p = bit_offset & 7;
    uint8_t byte = d.m_program->read8(a);
    uint32_t i = 0;
    for (; i < d.m_count1; i++) {
        d.m_regs[R28] = a;
        if (((byte >> p) & 1) == Want) break;
        if (++p == 8) {
            p = 0;
            byte = d.m_program->read8(++a);
        }
    }
    d.m_flag_z = i == d.m_count1;
    d.m_op2_length = store_word(d, 3 + d.m_op1_length, i);
    return 3 + d.m_op1_length + d.m_op2_length;
}

// Bit-string moves, byte by byte through the source and a destination byte that is
// written back whenever it is left and at the end. R28 and R27 follow the byte
// addresses of the bits processed.
uint32_t decode_move(v60_device& d) {
    decode_bit_string(d, 0x40, 2, d.m_op1, d.m_bit_offset1, d.m_op1_length);
    d.m_count1 = count_byte(d, d.pc() + 2 + d.m_op1_length);
    decode_bit_string(d, 0x20, 3 + d.m_op1_length, d.m_op2, d.m_bit_offset2, d.m_op2_length);
    return 3 + d.m_op1_length + d.m_op2_length;
}

uint8_t copy_bit(uint8_t src, uint32_t p1, uint8_t dst, uint32_t p2) {
    return uint8_t((dst & ~(1u << p2)) | (((src >> p1) & 1u) << p2));
}

// Upward from the first bits, or downward from the last bits (displacement + n - 1).
template <bool Down>
uint32_t move_bits(v60_device& d) {
    const uint32_t length = decode_move(d);
    const uint32_t n = d.m_count1, last = Down ? n - 1 : 0;
    const uint32_t step = Down ? 0xffffffffu : 1, edge = Down ? 0 : 7; // edge: a byte's last bit
    const uint32_t d1 = d.m_bit_offset1 + last, d2 = d.m_bit_offset2 + last;
    uint32_t a1 = d.m_op1 + (d1 >> 3), p1 = d1 & 7;
    uint32_t a2 = d.m_op2 + (d2 >> 3), p2 = d2 & 7;
    uint8_t src = d.m_program->read8(a1);
    uint8_t dst = d.m_program->read8(a2);
    for (uint32_t i = 0; i < n; i++) {
        d.m_regs[R28] = a1;
        d.m_regs[R27] = a2;
        dst = copy_bit(src, p1, dst, p2);
        if (p1 == edge) {
            src = d.m_program->read8(a1 += step);
            p1 = 7 - edge;
        } else {
            p1 += step;
        }
        if (p2 == edge) {
            d.m_program->write8(a2, dst);
            dst = d.m_program->read8(a2 += step);
            p2 = 7 - edge;
        } else {
            p2 += step;
        }
    }
    if (p2 != 7 - edge) // a partly written destination byte
        d.m_program->write8(a2, dst);
    return length;
}

} // namespace

uint32_t v60_device::opEXTBFS() { return extract<extract_kind::sign>(*this); }
uint32_t v60_device::opEXTBFZ() { return extract<extract_kind::zero>(*this); }
uint32_t v60_device::opEXTBFL() { return extract<extract_kind::left>(*this); }
uint32_t v60_device::opINSBFR() { return insert<false>(*this); }
uint32_t v60_device::opINSBFL() { return insert<true>(*this); }
uint32_t v60_device::opSCH0BSU() { return search<0>(*this); }
uint32_t v60_device::opSCH1BSU() { return search<1>(*this); }

uint32_t v60_device::opMOVBSU() { return move_bits<false>(*this); }
uint32_t v60_device::opMOVBSD() { return move_bits<true>(*this); }
