// V60 state, reset, execution loop, interrupts and the PSW with its stack banks.
#include "core/v60/v60.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// ---- bus defaults ----

namespace {
// The upper part of a split access wraps within the 24-bit address space, so a word at the
// top of memory never reaches the bus as an address above 0xffffff.
constexpr uint32_t upper_part(uint32_t a, uint32_t offset) { return (a + offset) & 0xffffff; }
}

// Little-endian composition from byte reads. read16(0xffffff) takes the low byte from 0xffffff and
// the high byte from 0x000000, because upper_part wraps the second address.
uint16_t v60_bus::read16(uint32_t a) {
    return static_cast<uint16_t>(read8(a) | (read8(upper_part(a, 1)) << 8));
}

void v60_bus::write16(uint32_t a, uint16_t v) {
    write8(a, static_cast<uint8_t>(v));
    write8(upper_part(a, 1), static_cast<uint8_t>(v >> 8));
}

uint32_t v60_bus::read32(uint32_t a) {
    return read16(a) | (static_cast<uint32_t>(read16(upper_part(a, 2))) << 16);
}

void v60_bus::write32(uint32_t a, uint32_t v) {
    write16(a, static_cast<uint16_t>(v));
    write16(upper_part(a, 2), static_cast<uint16_t>(v >> 16));
}

uint8_t v60_bus::io_read8(uint32_t) { return 0xff; }
void v60_bus::io_write8(uint32_t, uint8_t) {}
uint16_t v60_bus::io_read16(uint32_t) { return 0xffff; }
void v60_bus::io_write16(uint32_t, uint16_t) {}
uint32_t v60_bus::io_read32(uint32_t) { return 0xffffffff; }
void v60_bus::io_write32(uint32_t, uint32_t) {}

// ---- fatal and log paths ----

void v60_fatal(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

void v60_log(const char* fmt, ...) {
    if (!std::getenv("V60_LOG")) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

// ---- set-up and reset ----

v60_device::v60_device(v60_bus* bus, uint32_t start_pc)
    : m_cycles_ptr(&m_cycles), m_program(&m_program_space), m_io(&m_io_space),
      m_start_pc(start_pc) {
    // m_program and m_io point at the device's own space members, so a later set_bus updates what
    // they refer to in place.
    set_bus(bus);
}

void v60_device::set_bus(v60_bus* bus) {
    m_fetch = bus;
    m_program_space = {bus, false};
    m_io_space = {bus, true};
}

void v60_device::reset() {
    for (uint32_t& r : m_regs) r = 0;
    m_flag_cy = m_flag_ov = m_flag_s = m_flag_z = 0;
    m_irq_line = m_nmi_line = 0;
    m_cycles = 0;
    m_io_stall = 0;
    m_op1 = m_op2 = 0;
    m_op1_reg = m_op2_reg = 0;
    m_format_byte = 0;
    m_count1 = m_count2 = 0;
    m_subop_byte = 0;
    m_bit_offset1 = m_bit_offset2 = 0;
    m_amflag = 0;
    m_am_result = 0;
    m_bit_offset = 0;
    m_op1_length = m_op2_length = 0;
    m_mode_address = 0;
    m_mode_m = 0;
    m_mode_byte = m_mode_byte2 = 0;
    m_write_byte = 0;
    m_write_half = 0;
    m_write_word = 0;
    m_mode_size = 0;

    // The start address is masked to 24 bits, so the default 0xfffffff0 begins execution at
    // 0xfffff0.
    m_regs[V60_PC] = m_start_pc & 0xffffff;
    m_regs[V60_PSW] = 0x10000000;
    m_regs[V60_SYCW] = 0x70;
    m_regs[V60_TKCW] = 0xe000;
    m_regs[V60_PIR] = 0x6000;
    m_regs[V60_PSW2] = 0xf002;
}

// ---- execution ----

int v60_device::run(int cycles) {
    // Cycles are added to any balance left over, so an overrun from the previous call (m_cycles
    // below zero) shortens this one. Each instruction is charged a flat 8 cycles before it runs.
    // The returned value is the requested count, not the cycles actually used.
    m_cycles += cycles;
    if (m_irq_line) try_interrupt();
    while (m_cycles > 0) {
        m_prev_pc = pc();
        if (m_insn_hook) m_insn_hook(pc());
        m_cycles -= 8;
        const uint8_t op = fetch8(pc());
        pc() += (this->*opcode_table[op])();
        if (m_irq_line) try_interrupt();
    }
    return cycles;
}

uint32_t v60_device::step() {
    if (m_irq_line) try_interrupt();
    m_prev_pc = pc();
    const uint8_t op = fetch8(pc());
    pc() += (this->*opcode_table[op])();
    return m_prev_pc;
}

uint32_t v60_device::op_unhandled() {
    v60_fatal("Unhandled OpCode found : %02x at %08x\n", fetch16(pc()), pc());
}

// ---- interrupts ----

void v60_device::try_interrupt() {
    if (!m_irq_line) return;
    // Maskable requests wait while PSW bit 18 is clear; the line stays set and is retried after
    // every instruction. A line state of 1 stays asserted after the interrupt is taken, while any
    // other nonzero state is cleared so it is taken once.
    if (!(m_regs[V60_PSW] & (1u << 18))) return;
    if (m_irq_line != 1) m_irq_line = 0;
    const int vector = 0x40 + (m_irq_ack ? m_irq_ack() : 0);
    take_interrupt(vector);
}

void v60_device::take_interrupt(int vector) {
    const uint32_t old = read_psw();
    // The new PSW is written before the pushes. With IS set, write_psw swaps SP to the interrupt
    // bank, so the old PSW and then the return PC land on that stack.
    write_psw((old & 0xd4f8ffff) | 0x90000000);
    push(old);
    const uint32_t return_pc = pc();
    push(return_pc);
    // The vector table sits at SBR rounded down to a 4 KiB boundary, with one 32-bit address per
    // vector. For example, vector 0x43 (acknowledge value 3) is read from offset 0x10C.
    const uint32_t table = m_regs[V60_SBR] & 0xfffff000;
    set_pc(m_program->read32(table + static_cast<uint32_t>(vector) * 4));
    const uint32_t new_pc = pc();
    m_irq_taken = 1;
    if (m_irq_hook) m_irq_hook(vector, return_pc, new_pc);
}

void v60_device::set_nmi_line(int state) {
    // NMI is edge-triggered: only a change to state 1 takes vector 2. Repeated 1s are ignored
    // until another state clears the line, and PSW bit 18 is not checked.
    if (state != 1) {
        m_nmi_line = 0;
        return;
    }
    if (m_nmi_line) return;
    m_nmi_line = 1;
    take_interrupt(2);
}

// ---- PSW ----

uint32_t v60_device::read_psw() {
    uint32_t psw = m_regs[V60_PSW] & 0xfffffff0;
    if (m_flag_cy) psw |= 8;
    if (m_flag_ov) psw |= 4;
    if (m_flag_s) psw |= 2;
    if (m_flag_z) psw |= 1;
    m_regs[V60_PSW] = psw;
    return psw;
}

namespace {
constexpr uint32_t PSW_IS = 1u << 28;

// Bank that holds SP for a PSW: ISP while IS is set, else L0SP-L3SP by EL.
int stack_bank(uint32_t psw) {
    return (psw & PSW_IS) ? V60_ISP : V60_L0SP + static_cast<int>((psw >> 24) & 3);
}
}

void v60_device::write_psw(uint32_t psw) {
    const uint32_t old = m_regs[V60_PSW];
    // SP is saved into the old PSW's bank and reloaded from the new one when IS changes, or when
    // EL changes while IS stays clear. For example, going from IS clear with EL 0 to IS set saves
    // SP in L0SP (37) and loads ISP (36).
    const bool is_change = (old ^ psw) & PSW_IS;
    const bool el_change = !(old & PSW_IS) && ((old ^ psw) & (3u << 24));
    const bool switch_stack = is_change || el_change;
    if (switch_stack) m_regs[stack_bank(old)] = sp();
    m_regs[V60_PSW] = psw;
    m_flag_cy = psw & 8;
    m_flag_ov = psw & 4;
    m_flag_s = psw & 2;
    m_flag_z = psw & 1;
    if (switch_stack) sp() = m_regs[stack_bank(psw)];
}

uint32_t v60_device::psw_for_exception(int is_interrupt, int level) {
    const uint32_t old = read_psw();
    uint32_t psw = (old & ~(3u << 24)) | ((static_cast<uint32_t>(level) & 3) << 24);
    psw &= ~((1u << 29) | (1u << 27) | (1u << 18) | (1u << 17) | (1u << 16));
    psw |= 1u << 31;
    if (is_interrupt) psw |= PSW_IS;
    write_psw(psw);
    return old;
}

// ---- conditions ----

bool v60_device::condition(int code) {
    switch (code & 15) {
        case 0: return m_flag_ov;
        case 1: return !m_flag_ov;
        case 2: return m_flag_cy;
        case 3: return !m_flag_cy;
        case 4: return m_flag_z;
        case 5: return !m_flag_z;
        case 6: return m_flag_cy || m_flag_z;
        case 7: return !m_flag_cy && !m_flag_z;
        case 8: return m_flag_s;
        case 9: return !m_flag_s;
        case 10: return true;
        case 11: return false;
        default: break;
    }
    // Codes 12-15 compare S with OV for equality, so the flag bytes must be 0 or 1 first. With S
    // stored as 2 and OV as 1, both flags are set, yet they would compare unequal without
    // normalising.
    normalize_flags();
    switch (code & 15) {
        case 12: return m_flag_s != m_flag_ov;
        case 13: return m_flag_s == m_flag_ov;
        case 14: return m_flag_z || m_flag_s != m_flag_ov;
        default: return !m_flag_z && m_flag_s == m_flag_ov;
    }
}
