// The opcode map: one handler per first opcode byte, then the groups whose second byte picks
// the instruction (strings, decimal, bit strings, floating point, bit fields, and the
// decrement-and-branch forms).
#include "core/v60/v60.h"

#include <initializer_list>
#include <utility>

// Indexed by the first opcode byte. Each handler returns the instruction's length in bytes, and
// run and step add it to PC after the call. From 0xD0 up, each handler fills two adjacent slots
// because opcode bit 0 is the single operand's m bit, so both encodings reach one handler.
// Condition code 11 has no branch form: 0x6B and 0x7B go to op_unhandled like every other
// undefined first byte.
const v60_device::op_handler v60_device::opcode_table[256] = {
    /* 00 */ &v60_device::opHALT,
    &v60_device::opLDTASK,
    &v60_device::opSTPR,
    &v60_device::op_unhandled,
    /* 04 */ &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* 08 */ &v60_device::opRVBIT,
    &v60_device::opMOVB,
    &v60_device::opMOVSBH,
    &v60_device::opMOVZBH,
    /* 0C */ &v60_device::opMOVSBW,
    &v60_device::opMOVZBW,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* 10 */ &v60_device::opCLRTLBA,
    &v60_device::op_unhandled,
    &v60_device::opLDPR,
    &v60_device::opUPDPSWW,
    /* 14 */ &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* 18 */ &v60_device::op_unhandled,
    &v60_device::opMOVTHB,
    &v60_device::op_unhandled,
    &v60_device::opMOVH,
    /* 1C */ &v60_device::opMOVSHW,
    &v60_device::opMOVZHW,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* 20 */ &v60_device::opINB,
    &v60_device::opOUTB,
    &v60_device::opINH,
    &v60_device::opOUTH,
    /* 24 */ &v60_device::opINW,
    &v60_device::opOUTW,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* 28 */ &v60_device::op_unhandled,
    &v60_device::opMOVTWB,
    &v60_device::op_unhandled,
    &v60_device::opMOVTWH,
    /* 2C */ &v60_device::opRVBYT,
    &v60_device::opMOVW,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* 30 */ &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* 34 */ &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* 38 */ &v60_device::opNOTB,
    &v60_device::opNEGB,
    &v60_device::opNOTH,
    &v60_device::opNEGH,
    /* 3C */ &v60_device::opNOTW,
    &v60_device::opNEGW,
    &v60_device::op_unhandled,
    &v60_device::opMOVD,
    /* 40 */ &v60_device::opMOVEAB,
    &v60_device::opXCHB,
    &v60_device::opMOVEAH,
    &v60_device::opXCHH,
    /* 44 */ &v60_device::opMOVEAW,
    &v60_device::opXCHW,
    &v60_device::op_unhandled,
    &v60_device::opSETF,
    /* 48 */ &v60_device::opBSR,
    &v60_device::opCALL,
    &v60_device::opUPDPSWH,
    &v60_device::opCHLVL,
    /* 4C */ &v60_device::op_unhandled,
    &v60_device::opCHKAR,
    &v60_device::opCHKAW,
    &v60_device::opCHKAE,
    /* 50 */ &v60_device::opREMB,
    &v60_device::opREMUB,
    &v60_device::opREMH,
    &v60_device::opREMUH,
    /* 54 */ &v60_device::opREMW,
    &v60_device::opREMUW,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* 58 */ &v60_device::op_58,
    &v60_device::op_59,
    &v60_device::op_5a,
    &v60_device::op_5b,
    /* 5C */ &v60_device::op_5c,
    &v60_device::op_5d,
    &v60_device::op_unhandled,
    &v60_device::op_5f,
    /* 60 */ &v60_device::opBcc8<0>,
    &v60_device::opBcc8<1>,
    &v60_device::opBcc8<2>,
    &v60_device::opBcc8<3>,
    /* 64 */ &v60_device::opBcc8<4>,
    &v60_device::opBcc8<5>,
    &v60_device::opBcc8<6>,
    &v60_device::opBcc8<7>,
    /* 68 */ &v60_device::opBcc8<8>,
    &v60_device::opBcc8<9>,
    &v60_device::opBcc8<10>,
    &v60_device::op_unhandled,
    /* 6C */ &v60_device::opBcc8<12>,
    &v60_device::opBcc8<13>,
    &v60_device::opBcc8<14>,
    &v60_device::opBcc8<15>,
    /* 70 */ &v60_device::opBcc16<0>,
    &v60_device::opBcc16<1>,
    &v60_device::opBcc16<2>,
    &v60_device::opBcc16<3>,
    /* 74 */ &v60_device::opBcc16<4>,
    &v60_device::opBcc16<5>,
    &v60_device::opBcc16<6>,
    &v60_device::opBcc16<7>,
    /* 78 */ &v60_device::opBcc16<8>,
    &v60_device::opBcc16<9>,
    &v60_device::opBcc16<10>,
    &v60_device::op_unhandled,
    /* 7C */ &v60_device::opBcc16<12>,
    &v60_device::opBcc16<13>,
    &v60_device::opBcc16<14>,
    &v60_device::opBcc16<15>,
    /* 80 */ &v60_device::opADDB,
    &v60_device::opMULB,
    &v60_device::opADDH,
    &v60_device::opMULH,
    /* 84 */ &v60_device::opADDW,
    &v60_device::opMULW,
    &v60_device::opMULX,
    &v60_device::opTEST1,
    /* 88 */ &v60_device::opORB,
    &v60_device::opROTB,
    &v60_device::opORH,
    &v60_device::opROTH,
    /* 8C */ &v60_device::opORW,
    &v60_device::opROTW,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* 90 */ &v60_device::opADDCB,
    &v60_device::opMULUB,
    &v60_device::opADDCH,
    &v60_device::opMULUH,
    /* 94 */ &v60_device::opADDCW,
    &v60_device::opMULUW,
    &v60_device::opMULUX,
    &v60_device::opSET1,
    /* 98 */ &v60_device::opSUBCB,
    &v60_device::opROTCB,
    &v60_device::opSUBCH,
    &v60_device::opROTCH,
    /* 9C */ &v60_device::opSUBCW,
    &v60_device::opROTCW,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* A0 */ &v60_device::opANDB,
    &v60_device::opDIVB,
    &v60_device::opANDH,
    &v60_device::opDIVH,
    /* A4 */ &v60_device::opANDW,
    &v60_device::opDIVW,
    &v60_device::opDIVX,
    &v60_device::opCLR1,
    /* A8 */ &v60_device::opSUBB,
    &v60_device::opSHLB,
    &v60_device::opSUBH,
    &v60_device::opSHLH,
    /* AC */ &v60_device::opSUBW,
    &v60_device::opSHLW,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* B0 */ &v60_device::opXORB,
    &v60_device::opDIVUB,
    &v60_device::opXORH,
    &v60_device::opDIVUH,
    /* B4 */ &v60_device::opXORW,
    &v60_device::opDIVUW,
    &v60_device::opDIVUX,
    &v60_device::opNOT1,
    /* B8 */ &v60_device::opCMPB,
    &v60_device::opSHAB,
    &v60_device::opCMPH,
    &v60_device::opSHAH,
    /* BC */ &v60_device::opCMPW,
    &v60_device::opSHAW,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* C0 */ &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* C4 */ &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    &v60_device::op_c6,
    &v60_device::op_c7,
    /* C8 */ &v60_device::opBRK,
    &v60_device::opBRKV,
    &v60_device::opRSR,
    &v60_device::opTRAPFL,
    /* CC */ &v60_device::opDISPOSE,
    &v60_device::opNOP,
    &v60_device::op_unhandled,
    &v60_device::op_unhandled,
    /* D0 */ &v60_device::opDECB,
    &v60_device::opDECB,
    &v60_device::opDECH,
    &v60_device::opDECH,
    /* D4 */ &v60_device::opDECW,
    &v60_device::opDECW,
    &v60_device::opJMP,
    &v60_device::opJMP,
    /* D8 */ &v60_device::opINCB,
    &v60_device::opINCB,
    &v60_device::opINCH,
    &v60_device::opINCH,
    /* DC */ &v60_device::opINCW,
    &v60_device::opINCW,
    &v60_device::opPREPARE,
    &v60_device::opPREPARE,
    /* E0 */ &v60_device::opTASI,
    &v60_device::opTASI,
    &v60_device::opRET,
    &v60_device::opRET,
    /* E4 */ &v60_device::opPOPM,
    &v60_device::opPOPM,
    &v60_device::opPOP,
    &v60_device::opPOP,
    /* E8 */ &v60_device::opJSR,
    &v60_device::opJSR,
    &v60_device::opRETIU,
    &v60_device::opRETIU,
    /* EC */ &v60_device::opPUSHM,
    &v60_device::opPUSHM,
    &v60_device::opPUSH,
    &v60_device::opPUSH,
    /* F0 */ &v60_device::opTESTB,
    &v60_device::opTESTB,
    &v60_device::opTESTH,
    &v60_device::opTESTH,
    /* F4 */ &v60_device::opTESTW,
    &v60_device::opTESTW,
    &v60_device::opGETPSW,
    &v60_device::opGETPSW,
    /* F8 */ &v60_device::opTRAP,
    &v60_device::opTRAP,
    &v60_device::opRETIS,
    &v60_device::opRETIS,
    /* FC */ &v60_device::opSTTASK,
    &v60_device::opSTTASK,
    &v60_device::opCLRTLB,
    &v60_device::opCLRTLB,
};

// ---- sub-opcode groups ----

namespace {

using sub_table = std::array<v60_device::op_handler, 32>;

// A group's 32 sub-opcodes: the listed ones, every other code undefined.
constexpr sub_table
defined(std::initializer_list<std::pair<int, v60_device::op_handler>> instructions) {
    // Every slot starts as op_sub_unhandled, so any code left out of the list, such as 0x03 in the
    // byte-string group, dispatches to the fatal path. A code listed twice keeps the later
    // handler. The codes are used as indices as given, so each must lie in 0-31.
    sub_table t{};
    t.fill(&v60_device::op_sub_unhandled);
    for (const auto& [code, handler] : instructions) t[code] = handler;
    return t;
}

} // namespace

// Dispatch does not advance PC before a sub-handler runs, so PC still points at the group's first
// byte, and reading it again names the group. Both branches end in v60_fatal, which aborts, so no
// length is ever returned.
uint32_t v60_device::op_sub_unhandled() {
    const uint8_t group = fetch8(pc());
    if (group == 0x5c || group == 0x5f) v60_fatal("Unhandled %02X opcode at %08x\n", group, pc());
    v60_fatal("Unhandled %02X opcode at PC: /%06x\n", group, pc());
}

// 0x58: character strings of bytes.
const sub_table v60_device::string_table_b = defined({
    {0x00, &v60_device::opCMPCB},
    {0x01, &v60_device::opCMPCFB},
    {0x02, &v60_device::opCMPCSB},
    {0x08, &v60_device::opMOVCUB},
    {0x09, &v60_device::opMOVCDB},
    {0x0a, &v60_device::opMOVCFUB},
    {0x0b, &v60_device::opMOVCFDB},
    {0x0c, &v60_device::opMOVCSB},
    {0x18, &v60_device::opSCHCUB},
    {0x19, &v60_device::opSCHCDB},
    {0x1a, &v60_device::opSKPCUB},
    {0x1b, &v60_device::opSKPCDB},
});

// 0x59: decimal arithmetic and conversions.
const sub_table v60_device::decimal_table = defined({
    {0x00, &v60_device::opADDDC},
    {0x01, &v60_device::opSUBDC},
    {0x02, &v60_device::opSUBRDC},
    {0x10, &v60_device::opCVTDPZ},
    {0x18, &v60_device::opCVTDZP},
});

// 0x5A: character strings of halfwords.
const sub_table v60_device::string_table_h = defined({
    {0x00, &v60_device::opCMPCH},
    {0x01, &v60_device::opCMPCFH},
    {0x02, &v60_device::opCMPCSH},
    {0x08, &v60_device::opMOVCUH},
    {0x09, &v60_device::opMOVCDH},
    {0x0a, &v60_device::opMOVCFUH},
    {0x0b, &v60_device::opMOVCFDH},
    {0x0c, &v60_device::opMOVCSH},
    {0x18, &v60_device::opSCHCUH},
    {0x19, &v60_device::opSCHCDH},
    {0x1a, &v60_device::opSKPCUH},
    {0x1b, &v60_device::opSKPCDH},
});

// 0x5B: bit strings.
const sub_table v60_device::bitstring_table = defined({
    {0x00, &v60_device::opSCH0BSU},
    {0x02, &v60_device::opSCH1BSU},
    {0x08, &v60_device::opMOVBSU},
    {0x09, &v60_device::opMOVBSD},
});

// 0x5C: single-precision arithmetic.
const sub_table v60_device::float_table = defined({
    {0x00, &v60_device::opCMPFS},
    {0x08, &v60_device::opMOVFS},
    {0x09, &v60_device::opNEGFS},
    {0x0a, &v60_device::opABSFS},
    {0x10, &v60_device::opSCLFS},
    {0x18, &v60_device::opADDFS},
    {0x19, &v60_device::opSUBFS},
    {0x1a, &v60_device::opMULFS},
    {0x1b, &v60_device::opDIVFS},
});

// 0x5D: bit fields.
const sub_table v60_device::bitfield_table = defined({
    {0x08, &v60_device::opEXTBFS},
    {0x09, &v60_device::opEXTBFZ},
    {0x0a, &v60_device::opEXTBFL},
    {0x18, &v60_device::opINSBFR},
    {0x19, &v60_device::opINSBFL},
});

// 0x5F: conversions between words and single-precision values.
const sub_table v60_device::convert_table = defined({
    {0x00, &v60_device::opCVTWS},
    {0x01, &v60_device::opCVTSW},
});

// Each of these dispatchers calls subop. It stores the whole second byte in m_subop_byte and
// indexes the group's table by the low five bits. For 0x58 followed by 0x89 that is code 0x09,
// opMOVCDB, and the upper three bits remain available in m_subop_byte. The chosen handler's return
// value is the instruction length, passed straight back to the run loop.
uint32_t v60_device::op_58() { return (this->*string_table_b[subop()])(); }
uint32_t v60_device::op_59() { return (this->*decimal_table[subop()])(); }
uint32_t v60_device::op_5a() { return (this->*string_table_h[subop()])(); }
uint32_t v60_device::op_5b() { return (this->*bitstring_table[subop()])(); }
uint32_t v60_device::op_5d() { return (this->*bitfield_table[subop()])(); }

// Mirrors the run-time dispatch without executing anything. An op_unhandled first byte is
// rejected, a group byte is checked against its table with the same low-five-bit mask, and every
// other first byte is accepted. For example, 0x58,0x23 gives code 3, undefined in the byte-string
// table, so the result is false. 0x5C,0x08 gives opMOVFS, so it is true. 0xC6 or 0xC7 with any
// second byte is true, since their tables are not consulted here.
bool v60_device::executes(uint8_t first, uint8_t second) {
    // Pairs each group dispatcher with the table it reads. A group dispatcher missing from this
    // list falls through to the final return, so executes would accept every one of its second
    // bytes.
    static constexpr struct {
        op_handler handler;
        const sub_table* table;
    } groups[] = {
        {&v60_device::op_58, &string_table_b}, {&v60_device::op_59, &decimal_table},
        {&v60_device::op_5a, &string_table_h}, {&v60_device::op_5b, &bitstring_table},
        {&v60_device::op_5c, &float_table},    {&v60_device::op_5d, &bitfield_table},
        {&v60_device::op_5f, &convert_table},
    };
    // The group is found by comparing handler pointers rather than first-byte values, so the match
    // follows whatever slot opcode_table gives a dispatcher.
    const op_handler handler = opcode_table[first];
    if (handler == &v60_device::op_unhandled) return false;
    // The mask matches the dispatchers', so second bytes that differ only in their top three bits
    // give the same answer.
    for (const auto& group : groups)
        if (handler == group.handler)
            return (*group.table)[second & 0x1f] != &v60_device::op_sub_unhandled;
    return true;
}

// Unlike the other groups, the floating-point and conversion dispatchers keep the second byte in
// m_format_byte rather than m_subop_byte, so the whole byte is available there. The table index is
// still the low five bits; for example, 0x1a selects opMULFS.
uint32_t v60_device::op_5c() {
    m_format_byte = fetch8(pc() + 1);
    return (this->*float_table[m_format_byte & 0x1f])();
}

// Same pattern for the word and single-precision conversions. Second byte 0x01, or 0x21 since only
// the low five bits index, selects opCVTSW, and codes 2-31 reach op_sub_unhandled.
uint32_t v60_device::op_5f() {
    m_format_byte = fetch8(pc() + 1);
    return (this->*convert_table[m_format_byte & 0x1f])();
}

// 0xC6 and 0xC7: the top three bits of the second byte pick the condition, the low five the
// counter register. 0xC6 holds the decrement-and-branch forms of the even condition codes,
// 0xC7 those of the odd ones, with TB (test the register for zero) in the place of code 11.
const v60_device::db_handler v60_device::db_table_c6[8] = {
    &v60_device::opDBcc<0>,  &v60_device::opDBcc<2>,  &v60_device::opDBcc<4>,
    &v60_device::opDBcc<6>,  &v60_device::opDBcc<8>,  &v60_device::opDBcc<10>,
    &v60_device::opDBcc<12>, &v60_device::opDBcc<14>,
};

// Slot i here holds condition 2i+1, and db_table_c6 slot i holds 2i, so the top three bits of the
// second byte together with opcode bit 0 form the four-bit code. Slot 5 is the only one that
// departs from this rule.
const v60_device::db_handler v60_device::db_table_c7[8] = {
    &v60_device::opDBcc<1>,  &v60_device::opDBcc<3>,  &v60_device::opDBcc<5>,
    &v60_device::opDBcc<7>,  &v60_device::opDBcc<9>,  &v60_device::opTB,
    &v60_device::opDBcc<13>, &v60_device::opDBcc<15>,
};

// The counter register number is handed to the handler as an argument. Example: second byte 0x45
// gives slot (0x45 >> 5) & 7 = 2, which is opDBcc<4> with register 5.
uint32_t v60_device::op_c6() {
    const uint8_t b = fetch8(pc() + 1);
    return (this->*db_table_c6[(b >> 5) & 7])(b & 0x1f);
}

// Same split through the odd-code table: after 0xC7, the byte 0xA3 gives slot 5, which is opTB
// with register 3.
uint32_t v60_device::op_c7() {
    const uint8_t b = fetch8(pc() + 1);
    return (this->*db_table_c7[(b >> 5) & 7])(b & 0x1f);
}
