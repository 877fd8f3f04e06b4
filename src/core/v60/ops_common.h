// Operand helpers shared by the sub-opcode groups (strings, bit fields, bit strings,
// decimal, floating point), whose operand fields follow the second opcode byte.
#pragma once

#include "core/v60/alu.h"

namespace v60_alu {

// Decodes the operand field at PC + offset with the given decoder, m bit and size;
// returns the field's length.
inline uint32_t decode_field(v60_device& d, v60_device::am_decoder decoder, uint8_t m,
                             uint32_t offset, uint8_t size) {
    d.m_mode_size = size;
    d.m_mode_m = m;
    d.m_mode_address = d.pc() + offset;
    return (d.*decoder)();
}

// A length, width or pattern byte: bit 7 names a register holding the value, otherwise
// the byte is the value.
inline uint32_t count_byte(v60_device& d, uint32_t address) {
    const uint8_t b = d.fetch8(address);
    return (b & 0x80) ? d.m_regs[b & 0x1f] : b;
}

} // namespace v60_alu
