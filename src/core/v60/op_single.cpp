// Single-operand data instructions: inc, dec, test, tasi, and the stack instructions
// push, pop, pushm and popm.
#include "core/v60/alu.h"

using namespace v60_alu;

namespace {

// Read-modify-write of the low bits of a register or of a memory operand decoded by address.
template <class T, class F>
uint32_t modify_single(v60_device& d, F f) {
    constexpr uint8_t size = size_code<T>();
    d.decode_single_operand(&v60_device::read_am_address, size);
    const uint32_t op = d.m_am_result;
    const uint8_t is_reg = d.m_amflag;
    const T r = f(static_cast<T>(d.load_operand(op, is_reg, size)));
    d.store_operand(op, is_reg, size, r);
    return 1 + d.m_op1_length;
}

template <class T>
uint32_t increment(v60_device& d) {
    return modify_single<T>(d, [&d](T x) { return add_flags<T>(d, x, 1); });
}

template <class T>
uint32_t decrement(v60_device& d) {
    return modify_single<T>(d, [&d](T x) { return sub_flags<T>(d, x, 1); });
}

template <class T>
uint32_t test(v60_device& d) {
    d.decode_single_operand(&v60_device::read_am, size_code<T>());
    set_sz(d, static_cast<T>(d.m_am_result));
    d.m_flag_cy = 0;
    d.m_flag_ov = 0;
    return 1 + d.m_op1_length;
}

} // namespace

uint32_t v60_device::opINCB() { return increment<uint8_t>(*this); }
uint32_t v60_device::opINCH() { return increment<uint16_t>(*this); }
uint32_t v60_device::opINCW() { return increment<uint32_t>(*this); }
uint32_t v60_device::opDECB() { return decrement<uint8_t>(*this); }
uint32_t v60_device::opDECH() { return decrement<uint16_t>(*this); }
uint32_t v60_device::opDECW() { return decrement<uint32_t>(*this); }
uint32_t v60_device::opTESTB() { return test<uint8_t>(*this); }
uint32_t v60_device::opTESTH() { return test<uint16_t>(*this); }
uint32_t v60_device::opTESTW() { return test<uint32_t>(*this); }

// tasi: flags of 0xFF subtracted from the byte, then the byte becomes 0xFF.
uint32_t v60_device::opTASI() {
    return modify_single<uint8_t>(*this, [this](uint8_t x) {
        sub_flags<uint8_t>(*this, x, 0xff);
        return uint8_t(0xff);
    });
}

// push: the operand is decoded before SP moves.
uint32_t v60_device::opPUSH() {
    decode_single_operand(&v60_device::read_am, V60_WORD);
    push(m_am_result);
    return 1 + m_op1_length;
}

// pop: the destination is decoded after SP has moved.
uint32_t v60_device::opPOP() {
    m_write_word = pop();
    decode_single_operand(&v60_device::write_am, V60_WORD);
    return 1 + m_op1_length;
}

// pushm: the PSW (mask bit 31) first, then R30 down to R0, so R0 ends lowest.
uint32_t v60_device::opPUSHM() {
    decode_single_operand(&v60_device::read_am, V60_WORD);
    const uint32_t mask = m_am_result;
    if (mask & 0x80000000) push(read_psw());
    for (int n = 30; n >= 0; n--)
        if (mask & (1u << n)) push(m_regs[n]);
    return 1 + m_op1_length;
}

// popm: R0 up to R30, then (mask bit 31) the low half of the PSW from the next word.
uint32_t v60_device::opPOPM() {
    decode_single_operand(&v60_device::read_am, V60_WORD);
    const uint32_t mask = m_am_result;
    for (int n = 0; n <= 30; n++)
        if (mask & (1u << n)) m_regs[n] = pop();
    if (mask & 0x80000000) {
        write_psw((read_psw() & 0xffff0000) | m_program->read16(sp()));
        sp() += 4;
    }
    return 1 + m_op1_length;
}
