// Character strings of bytes (0x58 group) and halfwords (0x5A group): compare, move
// upward and downward (with fill or stop character) and search or skip. R26 holds the
// fill and stop character; R27 and R28 receive where the operation ended.
#include "core/v60/ops_common.h"

#include <algorithm>

using namespace v60_alu;

namespace {

constexpr int R26 = 26, R27 = 27, R28 = 28;

enum class variant { plain, fill, stop };

// One string operand by address decoding at PC + offset; returns the field's length.
uint32_t decode_string(v60_device& d, uint8_t m_bit, uint32_t offset, uint8_t size, uint32_t& op,
                       uint8_t& reg) {
    const uint32_t len =
        decode_field(d, &v60_device::read_am_address, d.m_subop_byte & m_bit, offset, size);
    op = d.m_am_result;
    reg = d.m_amflag;
    return len;
}

// Two strings, each followed by its length byte; returns the instruction's length.
uint32_t decode_two_strings(v60_device& d, uint8_t size) {
    d.m_op1_length = decode_string(d, 0x40, 2, size, d.m_op1, d.m_op1_reg);
    d.m_count1 = count_byte(d, d.pc() + 2 + d.m_op1_length);
    d.m_op2_length = decode_string(d, 0x20, 3 + d.m_op1_length, size, d.m_op2, d.m_op2_reg);
    d.m_count2 = count_byte(d, d.pc() + 3 + d.m_op1_length + d.m_op2_length);
    return 4 + d.m_op1_length + d.m_op2_length;
}

// A string with its length byte, then the character sought as a value.
uint32_t decode_search(v60_device& d, uint8_t size) {
    d.m_op1_length = decode_string(d, 0x40, 2, size, d.m_op1, d.m_op1_reg);
    d.m_count1 = count_byte(d, d.pc() + 2 + d.m_op1_length);
    d.m_op2_length =
        decode_field(d, &v60_device::read_am, d.m_subop_byte & 0x20, 3 + d.m_op1_length, size);
    d.m_op2 = d.m_am_result;
    return 3 + d.m_op1_length + d.m_op2_length;
}

template <class E>
struct elements {
    static constexpr uint32_t e = sizeof(E);
    static constexpr uint8_t move_size = e == 1 ? V60_BYTE : V60_HALF;

    static E read(v60_device& d, uint32_t a) {
        if constexpr (e == 1)
            return d.m_program->read8(a);
        else
            return d.m_program->read16(a);
    }
    static void write(v60_device& d, uint32_t a, E v) {
        if constexpr (e == 1)
            d.m_program->write8(a, v);
        else
            d.m_program->write16(a, v);
    }
    static E character(const v60_device& d) { return static_cast<E>(d.m_regs[R26]); }

    // Unsigned element compare. The fill form compares the longer string's tail against
    // the fill character (nothing is written); the stop form ends at a pair of equal
    // elements equal to the stop character, with CY cleared.
    template <variant V>
    static uint32_t compare(v60_device& d) {
        const uint32_t length = decode_two_strings(d, V60_BYTE);
        const uint32_t s1 = d.m_op1, s2 = d.m_op2, len1 = d.m_count1, len2 = d.m_count2;
        const E c = character(d);
        const uint32_t n = V == variant::fill ? std::max(len1, len2) : std::min(len1, len2);
        d.m_flag_z = 0;
        d.m_flag_s = 0;
        if (V == variant::stop) d.m_flag_cy = 1;
        uint32_t i = 0;
        bool stopped = false;
        for (; i < n && !stopped; i++) {
            const E c1 = i < len1 ? read(d, s1 + i * e) : c;
            const E c2 = i < len2 ? read(d, s2 + i * e) : c;
            if (c1 != c2) {
                d.m_flag_s = c1 > c2;
                stopped = true;
            } else if (V == variant::stop && c1 == c) {
                d.m_flag_cy = 0;
                stopped = true;
            }
        }
        if (stopped) i--;
        d.m_regs[R28] = s1 + i * e;
        d.m_regs[R27] = s2 + i * e;
        if (!stopped) {
            if (V == variant::fill) {
                d.m_flag_z = 1;
            } else {
                d.m_flag_s = len1 > len2;
                d.m_flag_z = len1 == len2;
            }
        }
        return length;
    }

    // Upward move of min(len1, len2) elements; the stop form ends after copying the stop
    // character; the fill form fills the rest of a longer destination.
    template <variant V>
    static uint32_t move_up(v60_device& d) {
        const uint32_t length = decode_two_strings(d, move_size);
        const uint32_t s1 = d.m_op1, s2 = d.m_op2, len1 = d.m_count1, len2 = d.m_count2;
        const E c = character(d);
        const uint32_t n = std::min(len1, len2);
        uint32_t i = 0;
        for (; i < n; i++) {
            const E v = read(d, s1 + i * e);
            write(d, s2 + i * e, v);
            if (V == variant::stop && v == c) break;
        }
        d.m_regs[R28] = s1 + i * e;
        d.m_regs[R27] = s2 + i * e;
        if (V == variant::fill && len1 < len2) {
            for (uint32_t k = n; k < len2; k++) write(d, s2 + k * e, c);
            d.m_regs[R27] = s2 + len2 * e;
        }
        return length;
    }

    // Downward move, last element first; the fill form fills the destination's tail from
    // its highest element down.
    template <variant V>
    static uint32_t move_down(v60_device& d) {
        const uint32_t length = decode_two_strings(d, move_size);
        const uint32_t s1 = d.m_op1, s2 = d.m_op2, len1 = d.m_count1, len2 = d.m_count2;
        const uint32_t n = std::min(len1, len2);
        for (uint32_t j = n; j-- > 0;) write(d, s2 + j * e, read(d, s1 + j * e));
        d.m_regs[R28] = s1 + (len1 - 1 - n) * e;
        d.m_regs[R27] = s2 + (len2 - 1 - n) * e;
        if (V == variant::fill && len1 < len2) {
            const E c = character(d);
            for (uint32_t k = len2; k-- > n;) write(d, s2 + k * e, c);
            d.m_regs[R27] = s2 - e;
        }
        return length;
    }

    // Search (stop at an element equal to the character) or skip (stop at one that
    // differs), upward or downward. R27 = the stop index, R28 its address; Z when the
    // scan ran through.
    template <bool Skip, bool Down>
    static uint32_t scan(v60_device& d) {
        const uint32_t length = decode_search(d, move_size);
        const uint32_t s1 = d.m_op1, len1 = d.m_count1;
        const E ch = static_cast<E>(d.m_op2);
        bool stopped = false;
        int64_t i;
        if (Down) {
            for (i = int32_t(len1 - 1); i >= 0 && !stopped; i--)
                stopped = (read(d, s1 + uint32_t(i) * e) == ch) != Skip;
            if (stopped) i++;
        } else {
            for (i = 0; i < int64_t(len1) && !stopped; i++)
                stopped = (read(d, s1 + uint32_t(i) * e) == ch) != Skip;
            if (stopped) i--;
        }
        d.m_regs[R27] = uint32_t(i);
        d.m_regs[R28] = s1 + uint32_t(i) * e;
        d.m_flag_z = !stopped;
        return length;
    }
};

using B = elements<uint8_t>;
using H = elements<uint16_t>;

} // namespace

uint32_t v60_device::opCMPCB() { return B::compare<variant::plain>(*this); }
uint32_t v60_device::opCMPCFB() { return B::compare<variant::fill>(*this); }
uint32_t v60_device::opCMPCSB() { return B::compare<variant::stop>(*this); }
uint32_t v60_device::opMOVCUB() { return B::move_up<variant::plain>(*this); }
uint32_t v60_device::opMOVCFUB() { return B::move_up<variant::fill>(*this); }
uint32_t v60_device::opMOVCSB() { return B::move_up<variant::stop>(*this); }
uint32_t v60_device::opMOVCDB() { return B::move_down<variant::plain>(*this); }
uint32_t v60_device::opMOVCFDB() { return B::move_down<variant::fill>(*this); }
uint32_t v60_device::opSCHCUB() { return B::scan<false, false>(*this); }
uint32_t v60_device::opSCHCDB() { return B::scan<false, true>(*this); }
uint32_t v60_device::opSKPCUB() { return B::scan<true, false>(*this); }
uint32_t v60_device::opSKPCDB() { return B::scan<true, true>(*this); }
uint32_t v60_device::opCMPCH() { return H::compare<variant::plain>(*this); }
uint32_t v60_device::opCMPCFH() { return H::compare<variant::fill>(*this); }
uint32_t v60_device::opCMPCSH() { return H::compare<variant::stop>(*this); }
uint32_t v60_device::opMOVCUH() { return H::move_up<variant::plain>(*this); }
uint32_t v60_device::opMOVCFUH() { return H::move_up<variant::fill>(*this); }
uint32_t v60_device::opMOVCSH() { return H::move_up<variant::stop>(*this); }
uint32_t v60_device::opMOVCDH() { return H::move_down<variant::plain>(*this); }
uint32_t v60_device::opMOVCFDH() { return H::move_down<variant::fill>(*this); }
uint32_t v60_device::opSCHCUH() { return H::scan<false, false>(*this); }
uint32_t v60_device::opSCHCDH() { return H::scan<false, true>(*this); }
uint32_t v60_device::opSKPCUH() { return H::scan<true, false>(*this); }
uint32_t v60_device::opSKPCDH() { return H::scan<true, true>(*this); }
