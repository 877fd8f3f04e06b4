// Instruction families not yet carried out: every handler stops on the unhandled-opcode path.
#include "v60.h"

#define V60_PENDING(name) uint32_t v60_device::name() { return op_unhandled(); }

V60_PENDING(opCMPCB)
V60_PENDING(opCMPCFB)
V60_PENDING(opCMPCSB)
V60_PENDING(opMOVCUB)
V60_PENDING(opMOVCDB)
V60_PENDING(opMOVCFUB)
V60_PENDING(opMOVCFDB)
V60_PENDING(opMOVCSB)
V60_PENDING(opSCHCUB)
V60_PENDING(opSCHCDB)
V60_PENDING(opSKPCUB)
V60_PENDING(opSKPCDB)
V60_PENDING(opCMPCH)
V60_PENDING(opCMPCFH)
V60_PENDING(opCMPCSH)
V60_PENDING(opMOVCUH)
V60_PENDING(opMOVCDH)
V60_PENDING(opMOVCFUH)
V60_PENDING(opMOVCFDH)
V60_PENDING(opMOVCSH)
V60_PENDING(opSCHCUH)
V60_PENDING(opSCHCDH)
V60_PENDING(opSKPCUH)
V60_PENDING(opSKPCDH)
V60_PENDING(opSCH0BSU)
V60_PENDING(opSCH1BSU)
V60_PENDING(opMOVBSU)
V60_PENDING(opMOVBSD)
V60_PENDING(opEXTBFS)
V60_PENDING(opEXTBFZ)
V60_PENDING(opEXTBFL)
V60_PENDING(opINSBFR)
V60_PENDING(opINSBFL)
V60_PENDING(opADDDC)
V60_PENDING(opSUBDC)
V60_PENDING(opSUBRDC)
V60_PENDING(opCVTDPZ)
V60_PENDING(opCVTDZP)

uint32_t v60_device::op58_unhandled()
{
    v60_fatal("Unhandled 58 opcode at PC: /%06x\n", pc());
}

uint32_t v60_device::op5A_unhandled()
{
    v60_fatal("Unhandled 5A opcode at PC: /%06x\n", pc());
}

uint32_t v60_device::op5B_unhandled()
{
    v60_fatal("Unhandled 5B opcode at PC: /%06x\n", pc());
}

uint32_t v60_device::op5D_unhandled()
{
    v60_fatal("Unhandled 5D opcode at PC: /%06x\n", pc());
}

uint32_t v60_device::op59_unhandled()
{
    v60_fatal("Unhandled 59 opcode at PC: /%06x\n", pc());
}

uint32_t v60_device::op5C_unhandled()
{
    v60_fatal("Unhandled 5C opcode at %08x\n", pc());
}

uint32_t v60_device::op5F_unhandled()
{
    v60_fatal("Unhandled 5F opcode at %08x\n", pc());
}

const v60_device::op_handler v60_device::float_table[32] = {
    &v60_device::opCMPFS, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled,
    &v60_device::op5C_unhandled, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled,
    &v60_device::opMOVFS, &v60_device::opNEGFS, &v60_device::opABSFS, &v60_device::op5C_unhandled,
    &v60_device::op5C_unhandled, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled,
    &v60_device::opSCLFS, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled,
    &v60_device::op5C_unhandled, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled,
    &v60_device::opADDFS, &v60_device::opSUBFS, &v60_device::opMULFS, &v60_device::opDIVFS,
    &v60_device::op5C_unhandled, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled, &v60_device::op5C_unhandled,
};

const v60_device::op_handler v60_device::convert_table[32] = {
    &v60_device::opCVTWS, &v60_device::opCVTSW, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled,
    &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled,
    &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled,
    &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled,
    &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled,
    &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled,
    &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled,
    &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled, &v60_device::op5F_unhandled,
};

const v60_device::op_handler v60_device::string_table_b[32] = {
    &v60_device::opCMPCB, &v60_device::opCMPCFB, &v60_device::opCMPCSB, &v60_device::op58_unhandled,
    &v60_device::op58_unhandled, &v60_device::op58_unhandled, &v60_device::op58_unhandled, &v60_device::op58_unhandled,
    &v60_device::opMOVCUB, &v60_device::opMOVCDB, &v60_device::opMOVCFUB, &v60_device::opMOVCFDB,
    &v60_device::opMOVCSB, &v60_device::op58_unhandled, &v60_device::op58_unhandled, &v60_device::op58_unhandled,
    &v60_device::op58_unhandled, &v60_device::op58_unhandled, &v60_device::op58_unhandled, &v60_device::op58_unhandled,
    &v60_device::op58_unhandled, &v60_device::op58_unhandled, &v60_device::op58_unhandled, &v60_device::op58_unhandled,
    &v60_device::opSCHCUB, &v60_device::opSCHCDB, &v60_device::opSKPCUB, &v60_device::opSKPCDB,
    &v60_device::op58_unhandled, &v60_device::op58_unhandled, &v60_device::op58_unhandled, &v60_device::op58_unhandled,
};

const v60_device::op_handler v60_device::string_table_h[32] = {
    &v60_device::opCMPCH, &v60_device::opCMPCFH, &v60_device::opCMPCSH, &v60_device::op5A_unhandled,
    &v60_device::op5A_unhandled, &v60_device::op5A_unhandled, &v60_device::op5A_unhandled, &v60_device::op5A_unhandled,
    &v60_device::opMOVCUH, &v60_device::opMOVCDH, &v60_device::opMOVCFUH, &v60_device::opMOVCFDH,
    &v60_device::opMOVCSH, &v60_device::op5A_unhandled, &v60_device::op5A_unhandled, &v60_device::op5A_unhandled,
    &v60_device::op5A_unhandled, &v60_device::op5A_unhandled, &v60_device::op5A_unhandled, &v60_device::op5A_unhandled,
    &v60_device::op5A_unhandled, &v60_device::op5A_unhandled, &v60_device::op5A_unhandled, &v60_device::op5A_unhandled,
    &v60_device::opSCHCUH, &v60_device::opSCHCDH, &v60_device::opSKPCUH, &v60_device::opSKPCDH,
    &v60_device::op5A_unhandled, &v60_device::op5A_unhandled, &v60_device::op5A_unhandled, &v60_device::op5A_unhandled,
};

const v60_device::op_handler v60_device::bitstring_table[32] = {
    &v60_device::opSCH0BSU, &v60_device::op5B_unhandled, &v60_device::opSCH1BSU, &v60_device::op5B_unhandled,
    &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled,
    &v60_device::opMOVBSU, &v60_device::opMOVBSD, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled,
    &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled,
    &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled,
    &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled,
    &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled,
    &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled, &v60_device::op5B_unhandled,
};

const v60_device::op_handler v60_device::bitfield_table[32] = {
    &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled,
    &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled,
    &v60_device::opEXTBFS, &v60_device::opEXTBFZ, &v60_device::opEXTBFL, &v60_device::op5D_unhandled,
    &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled,
    &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled,
    &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled,
    &v60_device::opINSBFR, &v60_device::opINSBFL, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled,
    &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled, &v60_device::op5D_unhandled,
};

const v60_device::op_handler v60_device::decimal_table[32] = {
    &v60_device::opADDDC, &v60_device::opSUBDC, &v60_device::opSUBRDC, &v60_device::op59_unhandled,
    &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled,
    &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled,
    &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled,
    &v60_device::opCVTDPZ, &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled,
    &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled,
    &v60_device::opCVTDZP, &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled,
    &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled, &v60_device::op59_unhandled,
};

uint32_t v60_device::op_58()
{
    m_subop_byte = fetch8(pc() + 1);
    return (this->*string_table_b[m_subop_byte & 0x1f])();
}

uint32_t v60_device::op_5a()
{
    m_subop_byte = fetch8(pc() + 1);
    return (this->*string_table_h[m_subop_byte & 0x1f])();
}

uint32_t v60_device::op_5b()
{
    m_subop_byte = fetch8(pc() + 1);
    return (this->*bitstring_table[m_subop_byte & 0x1f])();
}

uint32_t v60_device::op_5d()
{
    m_subop_byte = fetch8(pc() + 1);
    return (this->*bitfield_table[m_subop_byte & 0x1f])();
}

uint32_t v60_device::op_59()
{
    m_subop_byte = fetch8(pc() + 1);
    return (this->*decimal_table[m_subop_byte & 0x1f])();
}

uint32_t v60_device::op_5c()
{
    m_format_byte = fetch8(pc() + 1);
    return (this->*float_table[m_format_byte & 0x1f])();
}

uint32_t v60_device::op_5f()
{
    m_format_byte = fetch8(pc() + 1);
    return (this->*convert_table[m_format_byte & 0x1f])();
}
