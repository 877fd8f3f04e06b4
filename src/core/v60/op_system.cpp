// System-register and privileged instructions: ldpr, stpr, ldtask, updpsw, chlvl, the
// access checks, the I/O-space transfers in and out, and call.
#include "core/v60/alu.h"

using namespace v60_alu;

namespace {

constexpr uint32_t PSW_IS = 0x10000000;
constexpr uint32_t last_privileged = 28; // privileged register p is register-file entry 36 + p

uint32_t two_operand_length(const v60_device& d) { return 2 + d.m_op1_length + d.m_op2_length; }

// updpsw: the PSW bits selected by the mask (second operand) take the first operand's.
uint32_t update_psw(v60_device& d, uint32_t field) {
    d.decode_operands(&v60_device::read_am, V60_WORD, &v60_device::read_am, V60_WORD);
    const uint32_t mask = d.m_op2 & field;
    d.write_psw((d.read_psw() & ~mask) | (d.m_op1 & mask));
    return two_operand_length(d);
}

// chkar / chkaw / chkae: both byte operands are read; access is always granted.
uint32_t check_access(v60_device& d) {
    d.decode_operands(&v60_device::read_am, V60_BYTE, &v60_device::read_am, V60_BYTE);
    d.m_flag_cy = 0;
    d.m_flag_s = 0;
    d.m_flag_z = 1;
    return two_operand_length(d);
}

// in: the port is the first operand's address. A read the device cannot satisfy yet
// (stall flag) is not stored and the whole instruction runs again. The flag is cleared just
// before the port read, so only a stall raised by that read retries the instruction.
uint32_t port_in(v60_device& d, uint8_t size) {
    d.decode_first_operand(&v60_device::read_am_address, size);
    const uint32_t port = d.m_op1;
    d.m_io_stall = 0;
    const uint32_t v = size == V60_BYTE   ? d.m_io->read8(port)
                       : size == V60_HALF ? d.m_io->read16(port)
                                          : d.m_io->read32(port);
    if (d.m_io_stall) {
        d.m_io_stall = 0;
        return 0;
    }
    d.set_write_value(size, v);
    d.write_second_operand(size);
    return two_operand_length(d);
}

uint32_t port_out(v60_device& d, uint8_t size) {
    d.decode_operands(&v60_device::read_am, size, &v60_device::read_am_address, V60_WORD);
    switch (size) {
        case V60_BYTE: d.m_io->write8(d.m_op2, uint8_t(d.m_op1)); break;
        case V60_HALF: d.m_io->write16(d.m_op2, uint16_t(d.m_op1)); break;
        default: d.m_io->write32(d.m_op2, d.m_op1); break;
    }
    return two_operand_length(d);
}

} // namespace

uint32_t v60_device::opLDPR() {
    decode_operands(&v60_device::read_am_address, V60_WORD, &v60_device::read_am, V60_WORD);
    if (m_op2 > last_privileged) v60_fatal("Invalid operand on LDPR PC=%x\n", pc());
    m_regs[V60_ISP + m_op2] = m_op1_reg ? m_regs[m_op1 & 0x1f] : m_op1;
    return two_operand_length(*this);
}

uint32_t v60_device::opSTPR() {
    decode_first_operand(&v60_device::read_am, V60_WORD);
    if (m_op1 > last_privileged) v60_fatal("Invalid operand on STPR PC=%x\n", pc());
    m_write_word = m_regs[V60_ISP + m_op1];
    write_second_operand(V60_WORD);
    return two_operand_length(*this);
}

// ldtask: leaves the interrupt stack, then loads TKCW, the level stack pointers that
// SYCW bits 8-11 select and the registers of the mask (R0-R30) from the task context.
uint32_t v60_device::opLDTASK() {
    decode_operands(&v60_device::read_am_address, V60_WORD, &v60_device::read_am, V60_WORD);
    const uint32_t mask = m_op1;
    uint32_t adr = m_op2;
    const auto next = [&] {
        const uint32_t v = m_program->read32(adr);
        adr += 4;
        return v;
    };
    write_psw(read_psw() & ~PSW_IS);
    m_regs[V60_TR] = m_op2;
    m_regs[V60_TKCW] = next();
    for (int i = 0; i < 4; i++)
        if (m_regs[V60_SYCW] & (0x100u << i)) m_regs[V60_L0SP + i] = next();
    const uint32_t psw = m_regs[V60_PSW];
    sp() = (psw & PSW_IS) ? m_regs[V60_ISP] : m_regs[V60_L0SP + ((psw >> 24) & 3)];
    for (int i = 0; i < 31; i++)
        if (mask & (1u << i)) m_regs[i] = next();
    return two_operand_length(*this);
}

uint32_t v60_device::opUPDPSWW() { return update_psw(*this, 0x00ffffff); }
uint32_t v60_device::opUPDPSWH() { return update_psw(*this, 0x0000ffff); }

// chlvl: an exception to level L (0-3) through vector 24 + L, with a four-word frame on
// the new level's stack.
uint32_t v60_device::opCHLVL() {
    decode_operands(&v60_device::read_am, V60_BYTE, &v60_device::read_am, V60_BYTE);
    const uint32_t level = m_op1;
    if (level > 3) v60_fatal("Illegal data field on opCHLVL, PC=%x\n", pc());
    const uint32_t ret = pc() + two_operand_length(*this);
    const uint32_t old = psw_for_exception(0, int(level));
    push(m_op2);
    push(((level + 24) << 24) | 8);
    push(old);
    push(ret);
    set_pc(m_program->read32((m_regs[V60_SBR] & 0xfffff000) + 0x60 + 4 * level));
    return 0;
}

uint32_t v60_device::opCHKAR() { return check_access(*this); }
uint32_t v60_device::opCHKAW() { return check_access(*this); }
uint32_t v60_device::opCHKAE() { return check_access(*this); }

uint32_t v60_device::opINB() { return port_in(*this, V60_BYTE); }
uint32_t v60_device::opINH() { return port_in(*this, V60_HALF); }
uint32_t v60_device::opINW() { return port_in(*this, V60_WORD); }
uint32_t v60_device::opOUTB() { return port_out(*this, V60_BYTE); }
uint32_t v60_device::opOUTH() { return port_out(*this, V60_HALF); }
uint32_t v60_device::opOUTW() { return port_out(*this, V60_WORD); }

// call: pushes AP, takes the argument pointer into AP, pushes the return address.
uint32_t v60_device::opCALL() {
    decode_operands(&v60_device::read_am_address, V60_BYTE, &v60_device::read_am_address, V60_WORD);
    push(m_regs[V60_AP]);
    m_regs[V60_AP] = m_op2;
    push(pc() + two_operand_length(*this));
    set_pc(m_op1);
    return 0;
}
