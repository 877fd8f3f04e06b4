// Instruction families not yet carried out: every handler stops on the unhandled-opcode path.
#include "v60.h"

// Each expansion defines a whole member function that returns op_unhandled() without decoding any
// operand or touching a flag.
#define V60_PENDING(name) uint32_t v60_device::name() { return op_unhandled(); }

// One handler per line; the string entries further down are the ones that the 0x58 and 0x5A tables
// in this file point at.
V60_PENDING(opADDB)
V60_PENDING(opADDH)
V60_PENDING(opADDW)
V60_PENDING(opADDCB)
V60_PENDING(opADDCH)
V60_PENDING(opADDCW)
V60_PENDING(opSUBB)
V60_PENDING(opSUBH)
V60_PENDING(opSUBW)
V60_PENDING(opSUBCB)
V60_PENDING(opSUBCH)
V60_PENDING(opSUBCW)
V60_PENDING(opCMPB)
V60_PENDING(opCMPH)
V60_PENDING(opCMPW)
V60_PENDING(opANDB)
V60_PENDING(opANDH)
V60_PENDING(opANDW)
V60_PENDING(opORB)
V60_PENDING(opORH)
V60_PENDING(opORW)
V60_PENDING(opXORB)
V60_PENDING(opXORH)
V60_PENDING(opXORW)
V60_PENDING(opNOTB)
V60_PENDING(opNOTH)
V60_PENDING(opNOTW)
V60_PENDING(opNEGB)
V60_PENDING(opNEGH)
V60_PENDING(opNEGW)
V60_PENDING(opMULB)
V60_PENDING(opMULH)
V60_PENDING(opMULW)
V60_PENDING(opMULUB)
V60_PENDING(opMULUH)
V60_PENDING(opMULUW)
V60_PENDING(opDIVB)
V60_PENDING(opDIVH)
V60_PENDING(opDIVW)
V60_PENDING(opDIVUB)
V60_PENDING(opDIVUH)
V60_PENDING(opDIVUW)
V60_PENDING(opREMB)
V60_PENDING(opREMH)
V60_PENDING(opREMW)
V60_PENDING(opREMUB)
V60_PENDING(opREMUH)
V60_PENDING(opREMUW)
V60_PENDING(opMULX)
V60_PENDING(opMULUX)
V60_PENDING(opDIVX)
V60_PENDING(opDIVUX)
V60_PENDING(opSHAB)
V60_PENDING(opSHAH)
V60_PENDING(opSHAW)
V60_PENDING(opSHLB)
V60_PENDING(opSHLH)
V60_PENDING(opSHLW)
V60_PENDING(opROTB)
V60_PENDING(opROTH)
V60_PENDING(opROTW)
V60_PENDING(opROTCB)
V60_PENDING(opROTCH)
V60_PENDING(opROTCW)
V60_PENDING(opTEST1)
V60_PENDING(opSET1)
V60_PENDING(opCLR1)
V60_PENDING(opNOT1)
V60_PENDING(opRVBIT)
V60_PENDING(opRVBYT)
V60_PENDING(opSETF)
V60_PENDING(opLDPR)
V60_PENDING(opSTPR)
V60_PENDING(opLDTASK)
V60_PENDING(opUPDPSWW)
V60_PENDING(opUPDPSWH)
V60_PENDING(opCHLVL)
V60_PENDING(opCHKAR)
V60_PENDING(opCHKAW)
V60_PENDING(opCHKAE)
V60_PENDING(opINB)
V60_PENDING(opINH)
V60_PENDING(opINW)
V60_PENDING(opOUTB)
V60_PENDING(opOUTH)
V60_PENDING(opOUTW)
V60_PENDING(opCALL)
V60_PENDING(opCMPFS)
V60_PENDING(opMOVFS)
V60_PENDING(opNEGFS)
V60_PENDING(opABSFS)
V60_PENDING(opSCLFS)
V60_PENDING(opADDFS)
V60_PENDING(opSUBFS)
V60_PENDING(opMULFS)
V60_PENDING(opDIVFS)
V60_PENDING(opCVTWS)
V60_PENDING(opCVTSW)
V60_PENDING(opDECB)
V60_PENDING(opDECH)
V60_PENDING(opDECW)
V60_PENDING(opINCB)
V60_PENDING(opINCH)
V60_PENDING(opINCW)
V60_PENDING(opTASI)
V60_PENDING(opPOPM)
V60_PENDING(opPOP)
V60_PENDING(opPUSHM)
V60_PENDING(opPUSH)
V60_PENDING(opTESTB)
V60_PENDING(opTESTH)
V60_PENDING(opTESTW)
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
    // Placed in every slot of the 0x58 table that has no instruction; the message gives the group
    // and the PC padded to six hex digits.
    v60_fatal("Unhandled 58 opcode at PC: /%06x\n", pc());
}

uint32_t v60_device::op5A_unhandled()
{
    // Filler for the 0x5A table, the halfword counterpart of 0x58.
    v60_fatal("Unhandled 5A opcode at PC: /%06x\n", pc());
}

uint32_t v60_device::op5B_unhandled()
{
    // Filler for the 0x5B bit-string table.
    v60_fatal("Unhandled 5B opcode at PC: /%06x\n", pc());
}

uint32_t v60_device::op5D_unhandled()
{
    // Filler for the 0x5D bit-field table, where slots 0 to 7 are all filler.
    v60_fatal("Unhandled 5D opcode at PC: /%06x\n", pc());
}

uint32_t v60_device::op59_unhandled()
{
    // Filler for the 0x59 decimal table.
    v60_fatal("Unhandled 59 opcode at PC: /%06x\n", pc());
}

uint32_t v60_device::op5C_unhandled()
{
    // Filler for the 0x5C table; unlike the ones above, it prints the PC padded to eight hex
    // digits.
    v60_fatal("Unhandled 5C opcode at %08x\n", pc());
}

uint32_t v60_device::op5F_unhandled()
{
    // Filler for the 0x5F conversion table, where only slots 0 and 1 hold instructions.
    v60_fatal("Unhandled 5F opcode at %08x\n", pc());
}

// Indexed by the low 5 bits of the format byte, so 0x59 gives 0x19 = 25, opSUBFS. Slots 0, 8 to
// 10, 16 and 24 to 27 hold instructions; every other slot stops the machine.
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

// Slot 0 converts a word to single precision and slot 1 converts back; the other 30 slots are
// filler.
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

// Byte string forms for 0x58: compares in slots 0 to 2, moves in 8 to 12, and searches and skips
// in 24 to 27.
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

// Halfword forms for 0x5A sit in the same slot positions as the byte table, so one sub-opcode
// picks the matching operation in either group.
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

// Slots 0 and 2 search for a 0 bit and a 1 bit. Slots 8 and 9 move upward and downward. Slots 1
// and 3 are filler.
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

// Extracts sit in slots 8 to 10 (sign, zero, left) and inserts in 24 and 25 (right, left).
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

// Add and the two subtracts are in slots 0 to 2, packed to zoned in 16, and zoned to packed in 24.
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
    // The whole second byte is kept because the handlers read its 0x40 and 0x20 bits to choose how
    // each operand is decoded; only the low 5 bits pick the handler.
    m_subop_byte = fetch8(pc() + 1);
    // Masking with 0x1f keeps any byte value inside the 32-entry table, and the handler's return
    // value passes back unchanged.
    return (this->*string_table_b[m_subop_byte & 0x1f])();
}

uint32_t v60_device::op_5a()
{
    // Same as op_58 for the halfword table: subop byte 0x08 selects opMOVCUH here and opMOVCUB
    // there.
    m_subop_byte = fetch8(pc() + 1);
    return (this->*string_table_h[m_subop_byte & 0x1f])();
}

uint32_t v60_device::op_5b()
{
    // Subop byte 0x48 gives slot 8, opMOVBSU, leaving the 0x40 bit for operand decoding.
    m_subop_byte = fetch8(pc() + 1);
    return (this->*bitstring_table[m_subop_byte & 0x1f])();
}

uint32_t v60_device::op_5d()
{
    // 0x38 masks to 0x18 = 24, which is opINSBFR.
    m_subop_byte = fetch8(pc() + 1);
    return (this->*bitfield_table[m_subop_byte & 0x1f])();
}

uint32_t v60_device::op_59()
{
    // 0x10 selects opCVTDPZ and 0x18 selects opCVTDZP.
    m_subop_byte = fetch8(pc() + 1);
    return (this->*decimal_table[m_subop_byte & 0x1f])();
}

uint32_t v60_device::op_5c()
{
    // The floating-point groups store the byte in m_format_byte instead; the float handlers test
    // its 0x40 and 0x20 bits for their two operands.
    m_format_byte = fetch8(pc() + 1);
    return (this->*float_table[m_format_byte & 0x1f])();
}

uint32_t v60_device::op_5f()
{
    // Shares m_format_byte with the 0x5C group; 0x01 selects opCVTSW.
    m_format_byte = fetch8(pc() + 1);
    return (this->*convert_table[m_format_byte & 0x1f])();
}
