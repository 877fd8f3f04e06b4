// Data movement: mov, movs, movz, movt, movea, mov.d, xch. Only movt touches a flag (OV).
#include "core/v60/alu.h"

using namespace v60_alu;

namespace {

// Used where the value is stored unchanged: the plain and zero-extending moves and movea.
uint32_t identity(uint32_t v) { return v; }

template <class T>
uint32_t sign_extended(uint32_t v) {
    // Casting to T first keeps only T's width, so sign_extended<uint8_t>(0x1ff) gives 0xffffffff.
    return sign_extend(static_cast<T>(v));
}

// Copy at one size, or widen from From (value decoding) to To.
template <class From, class To, bool Signed>
uint32_t widen(v60_device& d) {
    // movz differs from mov only in the two size codes; only the sign-extending forms change the
    // value.
    return store_shape(d, &v60_device::read_am, size_code<From>(), size_code<To>(),
                       Signed ? sign_extended<From> : identity);
}

// movt: keeps the low part; OV when the source is not the sign extension of that part.
template <class From, class To>
uint32_t truncate(v60_device& d) {
    return store_shape(d, &v60_device::read_am, size_code<From>(), size_code<To>(),
                       [&d](uint32_t v) {
                           // movt.wb with 0x00000080 stores 0x80 and sets OV, since 0x80 extends
                           // to 0xffffff80. With 0xffffff80 it stores the same byte with OV clear.
                           // The lambda captures d by reference to set the flag.
                           d.m_flag_ov = static_cast<From>(sign_extend(static_cast<To>(v))) !=
                                         static_cast<From>(v);
                           return static_cast<uint32_t>(static_cast<To>(v));
                       });
}

// movea: the address that address decoding yields at the size, stored as a word.
uint32_t move_address(v60_device& d, uint8_t size) {
    return store_shape(d, &v60_device::read_am_address, size, V60_WORD, identity);
}

uint32_t exchange(v60_device& d, uint8_t size) {
    // Both operands are decoded by address, so each may be a register or memory. Both are loaded
    // before either store, so the second store still writes the original first value.
    d.decode_operands(&v60_device::read_am_address, size, &v60_device::read_am_address, size);
    const uint32_t first = d.load_operand(d.m_op1, d.m_op1_reg, size);
    const uint32_t second = d.load_operand(d.m_op2, d.m_op2_reg, size);
    d.store_operand(d.m_op1, d.m_op1_reg, size, second);
    d.store_operand(d.m_op2, d.m_op2_reg, size, first);
    return 2 + d.m_op1_length + d.m_op2_length;
}

} // namespace

// Each opcode is one instantiation: the two types give the source and destination sizes, and the
// flag selects sign extension.
uint32_t v60_device::opMOVB() { return widen<uint8_t, uint8_t, false>(*this); }
uint32_t v60_device::opMOVH() { return widen<uint16_t, uint16_t, false>(*this); }
uint32_t v60_device::opMOVW() { return widen<uint32_t, uint32_t, false>(*this); }
uint32_t v60_device::opMOVSBH() { return widen<uint8_t, uint16_t, true>(*this); }
uint32_t v60_device::opMOVSBW() { return widen<uint8_t, uint32_t, true>(*this); }
uint32_t v60_device::opMOVSHW() { return widen<uint16_t, uint32_t, true>(*this); }
uint32_t v60_device::opMOVZBH() { return widen<uint8_t, uint16_t, false>(*this); }
uint32_t v60_device::opMOVZBW() { return widen<uint8_t, uint32_t, false>(*this); }
uint32_t v60_device::opMOVZHW() { return widen<uint16_t, uint32_t, false>(*this); }
uint32_t v60_device::opMOVTHB() { return truncate<uint16_t, uint8_t>(*this); }
uint32_t v60_device::opMOVTWB() { return truncate<uint32_t, uint8_t>(*this); }
uint32_t v60_device::opMOVTWH() { return truncate<uint32_t, uint16_t>(*this); }
uint32_t v60_device::opMOVEAB() { return move_address(*this, V60_BYTE); }
uint32_t v60_device::opMOVEAH() { return move_address(*this, V60_HALF); }
uint32_t v60_device::opMOVEAW() { return move_address(*this, V60_WORD); }
uint32_t v60_device::opXCHB() { return exchange(*this, V60_BYTE); }
uint32_t v60_device::opXCHH() { return exchange(*this, V60_HALF); }
uint32_t v60_device::opXCHW() { return exchange(*this, V60_WORD); }

uint32_t v60_device::opMOVD() {
    decode_operands(&v60_device::read_am_address, V60_DWORD, &v60_device::read_am_address,
                    V60_DWORD);
    store_operand64(m_op2, m_op2_reg, load_operand64(m_op1, m_op1_reg));
    return 2 + m_op1_length + m_op2_length;
}
