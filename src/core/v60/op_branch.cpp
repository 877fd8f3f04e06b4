// Branches, decrement-and-branch, jumps, calls, returns, frames, traps and the small
// system instructions.
#include "core/v60/alu.h"

using v60_alu::sign_extend;

namespace {
constexpr uint32_t EXCEPTION_PSW_KEEP = 0xd4f8ffff; // EL, bits 29, 27, 18, 17, 16 cleared
// enter_exception ANDs the old PSW with EXCEPTION_PSW_KEEP and then ORs in this value, so bit 31
// of the new PSW is set whatever it was before.
constexpr uint32_t EXCEPTION_PSW_SET = 0x80000000;
}

// ---- relative branches ----

template <int C>
uint32_t v60_device::opBcc8() {
    // Not taken, 2 is the whole instruction: opcode plus 8-bit displacement. Taken, the
    // displacement is added to this opcode's own address, not the next instruction's, so a byte of
    // 0xfc lands at pc() - 4. It returns 0 because PC has already been moved.
    if (!condition(C)) return 2;
    set_pc(pc() + sign_extend(fetch8(pc() + 1)));
    return 0;
}

template <int C>
uint32_t v60_device::opBcc16() {
    // Same as the 8-bit form with a 16-bit displacement, so the untaken length is 3.
    if (!condition(C)) return 3;
    set_pc(pc() + sign_extend(fetch16(pc() + 1)));
    return 0;
}

uint32_t v60_device::opBSR() {
    // pc() + 3 is the byte after the opcode and 16-bit displacement; it has to be pushed before
    // set_pc replaces pc().
    push(pc() + 3);
    set_pc(pc() + sign_extend(fetch16(pc() + 1)));
    return 0;
}

// ---- decrement and branch, test and branch ----

template <int C>
uint32_t v60_device::opDBcc(int reg) {
    // Decrements first and tests the new value. A register holding 1 becomes 0 and falls through
    // with length 4. A register holding 0 wraps to 0xffffffff and still branches if the condition
    // holds.
    const uint32_t value = --m_regs[reg];
    if constexpr (C >= 12) normalize_flags();
    if (value == 0 || !condition(C)) return 4;
    set_pc(pc() + sign_extend(fetch16(pc() + 2)));
    return 0;
}

uint32_t v60_device::opTB(int reg) {
    // Branches only when the register is already zero and leaves it unchanged; the displacement
    // sits at pc() + 2, as in DBcc.
    if (m_regs[reg] != 0) return 4;
    set_pc(pc() + sign_extend(fetch16(pc() + 2)));
    return 0;
}

// The conditions in use: every code but 11, whose places hold an undefined opcode and TB.
#define V60_CONDITION(c)                                                                           \
    template uint32_t v60_device::opBcc8<c>();                                                     \
    template uint32_t v60_device::opBcc16<c>();                                                    \
    template uint32_t v60_device::opDBcc<c>(int)
// Each line explicitly instantiates the three templates for one condition code, which lets code in
// other translation units call them.
V60_CONDITION(0);
V60_CONDITION(1);
V60_CONDITION(2);
V60_CONDITION(3);
V60_CONDITION(4);
V60_CONDITION(5);
V60_CONDITION(6);
V60_CONDITION(7);
V60_CONDITION(8);
V60_CONDITION(9);
V60_CONDITION(10);
V60_CONDITION(12);
V60_CONDITION(13);
V60_CONDITION(14);
V60_CONDITION(15);
#undef V60_CONDITION

// ---- jumps, calls, returns ----

namespace {
// A jump or call target must be memory: a register operand stops the machine.
void require_address(const v60_device& d, const char* what) {
    if (d.m_amflag)
        v60_fatal("CPU - %s with a register operand: m_amflag == 0 failed (PC=%06x)\n", what,
                  d.m_regs[V60_PC]);
}
}

uint32_t v60_device::opJMP() {
    decode_single_operand(&v60_device::read_am_address, V60_BYTE);
    require_address(*this, "JMP");
    set_pc(m_am_result);
    return 0;
}

uint32_t v60_device::opJSR() {
    decode_single_operand(&v60_device::read_am_address, V60_BYTE);
    require_address(*this, "JSR");
    push(pc() + 1 + m_op1_length);
    set_pc(m_am_result);
    return 0;
}

uint32_t v60_device::opRSR() {
    set_pc(pop());
    return 0;
}

uint32_t v60_device::opRET() {
    decode_single_operand(&v60_device::read_am, V60_WORD);
    const uint32_t adjust = m_am_result;
    // Pops PC, then AP, and only then drops the adjust bytes from the stack.
    set_pc(pop());
    m_regs[V60_AP] = pop();
    sp() += adjust;
    return 0;
}

uint32_t v60_device::opPREPARE() {
    decode_single_operand(&v60_device::read_am, V60_WORD);
    // FP ends up pointing at the saved FP word, and the operand reserves that many bytes below it.
    // DISPOSE undoes both by restoring SP from FP and popping the old FP.
    push(m_regs[V60_FP]);
    m_regs[V60_FP] = sp();
    sp() -= m_am_result;
    return 1 + m_op1_length;
}

uint32_t v60_device::opDISPOSE() {
    sp() = m_regs[V60_FP];
    m_regs[V60_FP] = pop();
    return 1;
}

// RETIU and RETIS restore PC and PSW the same way; the adjusted SP is saved into the bank
// of the mode being left when the PSW write switches stacks.
namespace {
uint32_t return_from_interrupt(v60_device& d) {
    d.decode_single_operand(&v60_device::read_am, V60_HALF);
    const uint32_t adjust = d.m_am_result;
    d.set_pc(d.pop());
    const uint32_t psw = d.pop();
    d.sp() += adjust;
    d.write_psw(psw);
    return 0;
}

// Enters an exception frame: EL 0, IS kept; returns the PSW before the change.
uint32_t enter_exception(v60_device& d) {
    const uint32_t old = d.read_psw();
    d.write_psw((old & EXCEPTION_PSW_KEEP) | EXCEPTION_PSW_SET);
    return old;
}

uint32_t vector_address(const v60_device& d, uint32_t offset) {
    return (d.m_regs[V60_SBR] & 0xfffff000) + offset;
}
}

uint32_t v60_device::opRETIU() { return return_from_interrupt(*this); }
uint32_t v60_device::opRETIS() { return return_from_interrupt(*this); }

// ---- traps ----

uint32_t v60_device::opTRAP() {
    decode_single_operand(&v60_device::read_am, V60_BYTE);
    // The high nibble is a condition code and the low nibble the trap number. With v = 0x25 it
    // tests condition 2 and, if that holds, pushes 0x35000004 and jumps through the word at vector
    // offset 0xc0 + 4 * 5 = 0xd4.
    const uint32_t v = m_am_result & 0xff;
    normalize_flags();
    if (!condition(static_cast<int>(v >> 4))) return 1 + m_op1_length;
    // The PSW change comes before the pushes, so the frame goes to the stack that the new PSW
    // selects. The frame holds the code word, the old PSW, and then the return address on top.
    const uint32_t old = enter_exception(*this);
    push(((0x30 + (v & 0xf)) << 24) | 4);
    push(old);
    push(pc() + 1 + m_op1_length);
    set_pc(m_program->read32(vector_address(*this, 0xc0 + 4 * (v & 0xf))));
    return 0;
}

// Break on overflow: traps through vector 21 only while OV is set.
uint32_t v60_device::opBRKV() {
    if (!m_flag_ov) return 1;
    const uint32_t old = enter_exception(*this);
    push(pc());
    push(0x15010004);
    push(old);
    push(pc() + 1);
    set_pc(m_program->read32(vector_address(*this, 0x54)));
    return 0;
}

uint32_t v60_device::opTRAPFL() {
    const uint32_t psw = read_psw();
    // PSW bits 8 to 12, shifted down to 4 to 8, are tested against TKCW bits 4 to 8. With no
    // common bit set, TRAPFL is a one-byte no-op.
    if ((psw >> 4) & m_regs[V60_TKCW] & 0x1f0) v60_fatal("Hit TRAPFL! PC=%x\n", pc());
    return 1;
}

uint32_t v60_device::opBRK() {
    v60_log("Skipping BRK opcode! PC=%x", pc());
    return 1;
}

// ---- system ----

uint32_t v60_device::opHALT() { return 1; }
uint32_t v60_device::opNOP() { return 1; }

uint32_t v60_device::opCLRTLBA() {
    v60_log("Skipping CLRTLBA opcode! PC=%x\n", pc());
    return 1;
}

uint32_t v60_device::opCLRTLB() {
    decode_single_operand(&v60_device::read_am, V60_WORD);
    return 1 + m_op1_length;
}

uint32_t v60_device::opGETPSW() {
    // m_write_word is set before decoding because write_am stores it while the operand is decoded.
    m_write_word = read_psw();
    decode_single_operand(&v60_device::write_am, V60_WORD);
    return 1 + m_op1_length;
}

uint32_t v60_device::opSTTASK() {
    decode_single_operand(&v60_device::read_am, V60_WORD);
    const uint32_t mask = m_am_result;
    uint32_t adr = m_regs[V60_TR];
    // The PSW is written first, so the SP saved into ISP is the one in effect after bit 28 is set.
    write_psw(read_psw() | 0x10000000);
    m_regs[V60_ISP] = sp();
    const auto store = [&](uint32_t v) {
        m_program->write32(adr, v);
        adr += 4;
    };
    // Words go to consecutive addresses from TR: TKCW, then L0SP to L3SP for each set SYCW bit 8
    // to 11, then R0 to R30 for each set mask bit. With SYCW bits 8 and 10 and mask 0x3, it stores
    // TKCW, L0SP, L2SP, R0 and R1 at TR to TR + 16.
    store(m_regs[V60_TKCW]);
    for (int i = 0; i < 4; i++)
        if (m_regs[V60_SYCW] & (0x100u << i)) store(m_regs[V60_L0SP + i]);
    for (int i = 0; i < 31; i++)
        if (mask & (1u << i)) store(m_regs[i]);
    return 1 + m_op1_length;
}
