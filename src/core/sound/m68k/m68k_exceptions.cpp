// 680x0 exceptions, interrupts and the supervisor / status-register instructions.
#include "core/sound/m68k/m68k_ea.h"

#include <csetjmp>

// The bus-error path unwinds to this buffer with longjmp(..., 1) once its frame is built,
// abandoning the rest of the instruction handler that faulted.
extern jmp_buf m68k_bus_error_jump;

// ---------------------------------------------------------------- exception entry

uint32_t m68k_enter_supervisor() {
    // SR is read before any flag changes, so the value returned and pushed by callers is the
    // pre-exception SR. The stack slot is looked up once before and once after S is set, so the
    // outgoing A7 is stored in the old mode's slot and the supervisor pointer is loaded. Both
    // trace bits are cleared so the handler does not trace.
    uint32_t sr = m68k_get_sr();
    cpu.flag_t1 = cpu.flag_t0 = 0;
    cpu.sp_bank[m68k_stack_slot()] = cpu.regs[15];
    cpu.flag_s = 4;
    cpu.regs[15] = cpu.sp_bank[m68k_stack_slot()];
    return sr;
}

// Pushes run in reverse, so memory ends with SR at the lowest address, then PC, then the
// format/offset word. The top nibble (format) is 0 and the word holds the vector offset; vector 14
// gives 0x0038.
static void push_format0(uint32_t pc, uint32_t sr, uint32_t vector) {
    m68k_push_16(vector << 2);
    m68k_push_32(pc);
    m68k_push_16(sr);
}

// The 68000 frame has no format word: 6 bytes, SR above PC. The other models get the 8-byte format
// 0 frame.
void m68k_push_exception_frame(uint32_t pc, uint32_t sr, uint32_t vector) {
    if (cpu.cpu_type == M68K_CPU_000) {
        m68k_push_32(pc);
        m68k_push_16(sr);
    } else {
        push_format0(pc, sr, vector);
    }
}

// Each vector is a 4-byte handler address relative to VBR; vector 4 is read from vbr + 16.
static inline uint32_t vector_address(uint32_t vector) {
    return m68k_read_32(cpu.vbr + vector * 4);
}

// The instruction costs exactly the exception's cycles.
static inline void charge_exception(uint32_t vector) {
    // The caller has already been charged cycle_table[ir], so that amount is added back before the
    // vector's cost is taken. With 4 in the table and 34 for the vector, this adds 4 and subtracts
    // 34.
    m68k_cycles_remaining += cpu.cycle_table[cpu.ir] - cpu.exception_cycles[vector];
}

// Trap-style exceptions (CHK, TRAPV, TRAPcc) report cpu.pc, the address after the instruction.
// From the 68020 the frame is format 2, which also holds the instruction address.
void m68k_exception_trap(uint32_t vector) {
    uint32_t sr = m68k_enter_supervisor();
    if (cpu.cpu_type & M68K_CPU_000_010) {
        m68k_push_exception_frame(cpu.pc, sr, vector);
    } else {
        // Format 2 frame, built top-down: the instruction address (prev_pc), then 0x2000 | offset
        // (vector 6 gives 0x2018), then PC and SR. It is 12 bytes in all, which op_rte's format 2
        // path consumes.
        m68k_push_32(cpu.prev_pc);
        m68k_push_16(0x2000 | vector << 2);
        m68k_push_32(cpu.pc);
        m68k_push_16(sr);
    }
    cpu.pc = vector_address(vector);
    charge_exception(vector);
}

// Exception entry with the model's frame (68000 or format 0) naming frame_pc.
static void take_exception(uint32_t vector, uint32_t frame_pc) {
    uint32_t sr = m68k_enter_supervisor();
    m68k_push_exception_frame(frame_pc, sr, vector);
    cpu.pc = vector_address(vector);
    charge_exception(vector);
}

// Exceptions whose frame names the offending instruction itself.
static void exception_at_instruction(uint32_t vector) { take_exception(vector, cpu.prev_pc); }

// All four of these use prev_pc as the frame PC rather than cpu.pc. Vectors: illegal 4, privilege
// 8, line A 10, line F 11.
void m68k_exception_illegal() { exception_at_instruction(4); }
void m68k_exception_privilege() { exception_at_instruction(8); }
void m68k_exception_line_a() { exception_at_instruction(10); }
void m68k_exception_line_f() { exception_at_instruction(11); }
void m68k_op_illegal() { m68k_exception_illegal(); }

void m68k_exception_bus_error() {
    // A bus error while run_mode is 1 (the frame for an earlier one is still being written) does
    // not nest. Instead it sets stop_state bit 1, which makes m68k_check_interrupts and
    // m68k_take_interrupt return at once.
    if (cpu.run_mode == 1) {
        tavaudio_read8(0xffff01);
        cpu.stop_state = 2;
        return;
    }
    // run_mode becomes 1 before any frame write, so a bus error raised by these writes takes the
    // branch above.
    charge_exception(2);
    cpu.run_mode = 1;
    // Registers are rolled back to regs_before, discarding what the faulting instruction had
    // already changed.
    for (int i = 0; i < 16; ++i) cpu.regs[i] = cpu.regs_before[i];
    uint32_t sr = m68k_enter_supervisor();
    // The frame is written with direct stores 32 bytes below the supervisor A7, not pushed. The
    // word at +6 is 0x8000 | (2 << 2): format 8, vector offset 8.
    uint32_t a = cpu.regs[15] - 32;
    m68k_write_16(a, sr);
    m68k_write_32(a + 2, cpu.prev_pc);
    m68k_write_16(a + 6, 0x8008);
    m68k_write_16(a + 8, 0);  // special status word
    m68k_write_32(a + 10, 0); // fault address
    m68k_write_16(a + 16, 0); // data output buffer
    m68k_write_16(a + 20, 0); // data input buffer
    m68k_write_16(a + 24, 0); // instruction input buffer
    // A7 moves only after every field is written, so the fields above use fixed offsets from a.
    cpu.regs[15] = a;
    cpu.pc = vector_address(2);
    // run_mode 2 stays set until op_rte or format_error clears it. Because longjmp skips the
    // handler's remaining steps, nothing after this line runs.
    cpu.run_mode = 2;
    longjmp(m68k_bus_error_jump, 1);
}

// ---------------------------------------------------------------- status register

void m68k_set_sr_unchecked(uint32_t value) {
    // sr_mask drops the bits this model does not have. A7 is banked before S and M change and
    // reloaded after, so a mode switch also switches stacks. Bit 13 maps to flag_s = 4 and bit 12
    // to flag_m = 2. The interrupt mask stays in place: 0x2700 gives int_mask 0x700.
    value &= cpu.sr_mask;
    cpu.sp_bank[m68k_stack_slot()] = cpu.regs[15];
    cpu.flag_t1 = value & 0x8000;
    cpu.flag_t0 = value & 0x4000;
    cpu.flag_s = (value >> 11) & 4;
    cpu.flag_m = (value >> 11) & 2;
    cpu.int_mask = value & 0x700;
    m68k_set_ccr(value);
    cpu.regs[15] = cpu.sp_bank[m68k_stack_slot()];
}

void m68k_set_sr(uint32_t value) {
    // After the SR is written, interrupts are checked again, because a lower mask may let a
    // pending level through at once.
    m68k_set_sr_unchecked(value);
    m68k_check_interrupts();
}

// ---------------------------------------------------------------- interrupts

void m68k_take_interrupt(uint32_t level) {
    // Clearing bit 0 ends a STOP. Bit 1 (the double bus error halt) still blocks the interrupt.
    cpu.stop_state &= ~1u;
    if (cpu.stop_state & 2) return;
    uint32_t sr = m68k_enter_supervisor();
    // The mask is raised to the level being taken, in SR bit position: level 3 gives 0x300. Vector
    // 24 + level is the autovector (level 3 reads vbr + 108). A zero entry falls back to vector
    // 15.
    cpu.int_mask = level << 8;
    uint32_t vector = 24 + level;
    uint32_t handler = vector_address(vector);
    if (handler == 0) handler = vector_address(15);
    m68k_push_exception_frame(cpu.pc, sr, vector);
    // On 020+ with M set, the frame above went on the master stack. A7 is then banked into slot 6,
    // and the CPU moves to the interrupt stack from slot 4. There it pushes a format 1 copy with S
    // set, which op_rte's loop unwinds first.
    if ((cpu.cpu_type & M68K_CPU_020_PLUS) && cpu.flag_m) {
        cpu.sp_bank[6] = cpu.regs[15];
        cpu.flag_m = 0;
        cpu.regs[15] = cpu.sp_bank[4];
        m68k_push_16(0x1000 | vector << 2); // format 1, throwaway
        m68k_push_32(cpu.pc);
        m68k_push_16(sr | 0x2000);
    }
    cpu.pc = handler;
    // int_level is cleared once taken. The cost is subtracted directly, not through
    // charge_exception, since no instruction's table cycles were charged.
    cpu.int_level = 0;
    m68k_cycles_remaining -= cpu.exception_cycles[vector];
}

void m68k_check_interrupts() {
    // While halted (bit 1) nothing is taken. A pending NMI is taken at level 7 whatever the mask.
    // Otherwise int_level is compared in the same shifted form as int_mask: 0x500 against 0x300
    // takes level 5.
    if (cpu.stop_state & 2) return;
    if (cpu.nmi_pending) {
        cpu.nmi_pending = 0;
        m68k_take_interrupt(7);
    } else if (cpu.int_level > cpu.int_mask) {
        m68k_take_interrupt(cpu.int_level >> 8);
    }
}

// ---------------------------------------------------------------- instruction handlers

namespace {

// Privilege check made before any extension word is read.
inline bool privileged() {
    // On failure the privilege exception has already been taken, so every caller returns at once.
    if (cpu.flag_s) return true;
    m68k_exception_privilege();
    return false;
}

template <int SZ, int M>
void op_move_to_ccr() {
    m68k_set_ccr(m68k_read_ea<M, 2>());
}

template <int SZ, int M>
void op_move_to_sr() {
    if (!privileged()) return;
    m68k_set_sr(m68k_read_ea<M, 2>());
}

template <int SZ, int M>
void op_move_from_sr() {
    // When cpu_type is exactly 1, MOVE from SR runs in user mode with no privilege check.
    if (cpu.cpu_type != 1 && !privileged()) return;
    m68k_write_ea<M, 2>(m68k_get_sr());
}

template <int SZ, int M>
void op_move_from_ccr() {
    if (!m68k_model_check(M68K_CPU_010_PLUS)) return;
    m68k_write_ea<M, 2>(m68k_get_ccr());
}

void op_andi_ccr() { m68k_set_ccr(m68k_get_ccr() & m68k_read_imm_16()); }
// ORI and EORI keep only the low byte of the immediate, so the upper byte of the word never
// reaches the CCR.
void op_ori_ccr() { m68k_set_ccr(m68k_get_ccr() | (m68k_read_imm_16() & 0xff)); }
void op_eori_ccr() { m68k_set_ccr(m68k_get_ccr() ^ (m68k_read_imm_16() & 0xff)); }
void op_andi_sr() {
    // SR writes go through m68k_set_sr so that lowering the mask takes any pending interrupt.
    if (privileged()) m68k_set_sr(m68k_get_sr() & m68k_read_imm_16());
}
void op_ori_sr() {
    if (privileged()) m68k_set_sr(m68k_get_sr() | m68k_read_imm_16());
}
void op_eori_sr() {
    if (privileged()) m68k_set_sr(m68k_get_sr() ^ m68k_read_imm_16());
}

void op_move_to_usp() {
    // In supervisor mode A7 is not the user stack pointer, so USP is read and written in its bank
    // slot 0.
    if (privileged()) cpu.sp_bank[0] = m68k_ay();
}
void op_move_from_usp() {
    if (privileged()) m68k_ay() = cpu.sp_bank[0];
}

// MOVEC: returns a pointer to the control register named by code, or null (illegal).
uint32_t* control_register(uint32_t code, bool& ignore) {
    // For 0x803 and 0x804, the stack pointer in use lives in regs[15] and the other in its bank
    // slot. With M set, MSP is A7 and ISP is slot 4; otherwise ISP is A7 and MSP is slot 6. On the
    // 040, codes 003-007 and 805-807 set ignore, so MOVEC does nothing rather than raising
    // illegal.
    ignore = false;
    switch (code) {
        case 0x000: return &cpu.sfc;
        case 0x001: return &cpu.dfc;
        case 0x002: return cpu.cpu_type & M68K_CPU_020_PLUS ? &cpu.cacr : nullptr;
        case 0x800: return &cpu.sp_bank[0];
        case 0x801: return &cpu.vbr;
        case 0x802: return cpu.cpu_type & M68K_CPU_020_PLUS ? &cpu.caar : nullptr;
        case 0x803:
            if (!(cpu.cpu_type & M68K_CPU_020_PLUS)) return nullptr;
            return cpu.flag_m ? &cpu.regs[15] : &cpu.sp_bank[6];
        case 0x804:
            if (!(cpu.cpu_type & M68K_CPU_020_PLUS)) return nullptr;
            return cpu.flag_m ? &cpu.sp_bank[4] : &cpu.regs[15];
        case 0x003:
        case 0x004:
        case 0x005:
        case 0x006:
        case 0x007:
        case 0x805:
        case 0x806:
        case 0x807: ignore = (cpu.cpu_type & M68K_CPU_040) != 0; return nullptr;
        default: return nullptr;
    }
}

void op_movec_to_reg() {
    if (!m68k_model_check(M68K_CPU_010_PLUS) || !privileged()) return;
    // Extension word: bits 15-12 pick one of regs[0..15] (data, then address), and bits 11-0 name
    // the control register. 0x8801 moves VBR into regs[8].
    uint32_t ext = m68k_read_imm_16();
    bool ignore;
    uint32_t* rc = control_register(ext & 0xfff, ignore);
    if (ignore) return;
    if (!rc) return m68k_exception_illegal();
    cpu.regs[ext >> 12] = *rc;
}

void op_movec_from_reg() {
    if (!m68k_model_check(M68K_CPU_010_PLUS) || !privileged()) return;
    uint32_t ext = m68k_read_imm_16();
    uint32_t code = ext & 0xfff;
    bool ignore;
    uint32_t* rc = control_register(code, ignore);
    if (ignore) return;
    if (!rc) return m68k_exception_illegal();
    uint32_t v = cpu.regs[ext >> 12];
    // SFC and DFC keep 3 bits. CACR is stored whole on the 040. It is masked to 0xff1f on other
    // models in M68K_CPU_030_040, and to 0x0f otherwise.
    if (code <= 1) v &= 7;
    if (code == 2) {
        if (!(cpu.cpu_type & M68K_CPU_040)) v &= (cpu.cpu_type & M68K_CPU_030_040) ? 0xff1f : 0x0f;
    }
    *rc = v;
}

template <int SZ, int M>
void op_moves() {
    if (!m68k_model_check(M68K_CPU_010_PLUS) || !privileged()) return;
    // The extension word is read before the effective address, since the EA's own extension words
    // follow it.
    uint32_t ext = m68k_read_imm_16();
    uint32_t a = m68k_ea_address<M, SZ>();
    uint32_t& reg = cpu.regs[ext >> 12];
    bool extra = cpu.cpu_type & M68K_CPU_020;
    // Bit 11 set stores the register to memory. On a load, bit 15 (address register) sign-extends
    // into all 32 bits, while a data register keeps its upper bits. On the 68020, loads and long
    // stores cost 2 more cycles.
    if (ext & 0x800) {
        m68k_write<SZ>(a, reg);
        if (extra && SZ == 4) m68k_cycles_remaining -= 2;
    } else {
        uint32_t v = m68k_read<SZ>(a);
        if (ext & 0x8000)
            reg = m68k_sext<SZ>(v);
        else
            m68k_set_low<SZ>(reg, v);
        if (extra) m68k_cycles_remaining -= 2;
    }
}

void op_stop() {
    if (!privileged()) return;
    uint32_t v = m68k_read_imm_16();
    // Bit 0 is set before the SR is loaded, so an interrupt accepted by m68k_check_interrupts
    // clears it again in m68k_take_interrupt.
    cpu.stop_state |= 1;
    m68k_set_sr_unchecked(v);
    m68k_check_interrupts();
    // With c = 4, a remaining count of 10 becomes 4, while 3 stays 3 (3 % 4).
    int c = cpu.cycle_table[cpu.ir];
    if (m68k_cycles_remaining >= c)
        m68k_cycles_remaining = c;
    else
        m68k_cycles_remaining %= c;
}

void op_reset() {
    // Only the cost is modelled; no state is changed here.
    if (privileged()) m68k_cycles_remaining -= cpu.reset_instr_cycles;
}

void op_nop() {}
void op_line_a() { m68k_exception_line_a(); }
void op_line_f() { m68k_exception_line_f(); }

// TRAP #n: the frame names the next instruction.
void op_trap() { take_exception(32 + (cpu.ir & 15), cpu.pc); }

void op_trapv() {
    // flag_v keeps V in bit 7; when it is set, vector 7 is taken.
    if (cpu.flag_v & 0x80) m68k_exception_trap(7);
}

template <int OPERAND>
void op_trapcc() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    // OPERAND is 0, 2 or 4 bytes of unused operand, skipped before the test whether or not the
    // trap is taken.
    cpu.pc += OPERAND;
    if (m68k_condition(cpu.ir >> 8)) m68k_exception_trap(7);
}

void format_error() {
    // Taken when op_rte finds a frame format it does not accept. It clears the same state as a
    // normal return, then builds a format 0 frame for vector 14 whose PC follows the RTE opcode.
    cpu.reserved = 0;
    cpu.run_mode = 0;
    uint32_t sr = m68k_enter_supervisor();
    push_format0(cpu.pc, sr, 14);
    cpu.pc = vector_address(14);
    charge_exception(14);
}

void finish_rte(uint32_t sr, uint32_t pc) {
    // PC is set before SR: if restoring SR lowers the mask and an interrupt is taken, its frame
    // holds the return address. Clearing run_mode ends a bus-error state begun in
    // m68k_exception_bus_error.
    cpu.pc = pc;
    m68k_set_sr(sr);
    cpu.reserved = 0;
    cpu.run_mode = 0;
}

void op_rte() {
    if (!privileged()) return;
    if (cpu.cpu_type == M68K_CPU_000) {
        uint32_t sr = m68k_pull_16();
        uint32_t pc = m68k_pull_32();
        return finish_rte(sr, pc);
    }
    // The format nibble is read at SP + 6 before popping. Format 0 drops its 2-byte word; format 8
    // is accepted only on this model, with 52 further bytes skipped.
    if (cpu.cpu_type == 4) {
        uint32_t format = m68k_read_16(m68k_sp() + 6) >> 12;
        if (format != 0 && format != 8) return format_error();
        uint32_t sr = m68k_pull_16();
        uint32_t pc = m68k_pull_32();
        m68k_sp() += format == 0 ? 2 : 52;
        return finish_rte(sr, pc);
    }
    // A format 1 frame only restores its SR, switching stacks as S and M dictate, and drops 8
    // bytes. The loop then reads the next frame on the new stack. The unchecked SR write keeps
    // interrupts from being taken mid-unwind. Format 2 drops 6 bytes after SR and PC.
    for (;;) {
        uint32_t format = m68k_read_16(m68k_sp() + 6) >> 12;
        if (format == 1) {
            uint32_t sr = m68k_read_16(m68k_sp());
            m68k_sp() += 8;
            m68k_set_sr_unchecked(sr);
            continue;
        }
        if (format != 0 && format != 2) return format_error();
        uint32_t sr = m68k_pull_16();
        uint32_t pc = m68k_pull_32();
        m68k_sp() += format == 0 ? 2 : 6;
        return finish_rte(sr, pc);
    }
}

void op_rtr() {
    // RTR restores only the CCR from the popped word and needs no privilege.
    m68k_set_ccr(m68k_pull_16());
    cpu.pc = m68k_pull_32();
}

void op_rtd() {
    if (!m68k_model_check(M68K_CPU_010_PLUS)) return;
    uint32_t pc = m68k_pull_32();
    // The displacement is read before cpu.pc is replaced, because m68k_read_imm_16 reads at
    // cpu.pc. With displacement 8, SP rises 12 in all.
    uint32_t displacement = m68k_sext16(m68k_read_imm_16()); // from RTD's own extension word
    cpu.pc = pc;
    m68k_sp() += displacement;
}

template <int SZ, int M>
void op_chk() {
    if (SZ == 4 && !m68k_model_check(M68K_CPU_020_PLUS)) return;
    // Both operands are sign-extended to the operation size and compared signed. N is set only on
    // a trap: 0x80 below zero, 0 above the bound. With bound 10, value 11 traps with N clear and
    // value -1 traps with N set.
    int32_t bound = (int32_t)m68k_sext<SZ>(m68k_read_ea<M, SZ>());
    int32_t value = (int32_t)m68k_sext<SZ>(m68k_dx());
    cpu.flag_notz = (uint32_t)value & m68k_size_mask(SZ);
    cpu.flag_v = cpu.flag_c = 0;
    if (value < 0 || value > bound) {
        cpu.flag_n = value < 0 ? 0x80 : 0;
        m68k_exception_trap(6);
    }
}

template <int SZ, int M>
void op_chk2_cmp2() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t ext = m68k_read_imm_16();
    uint32_t reg = cpu.regs[ext >> 12];
    uint32_t a = m68k_ea_address<M, SZ>();
    // Both bounds are read from consecutive operands at a and a + SZ, then compared signed. Z
    // means equal to either bound; C (0x100) means outside. Bit 11 makes it CHK2: with bounds
    // 2..5, value 7 sets C and traps.
    int32_t lower = (int32_t)m68k_sext<SZ>(m68k_read<SZ>(a));
    int32_t upper = (int32_t)m68k_sext<SZ>(m68k_read<SZ>(a + SZ));
    // an address register is compared whole, a data register by its low part
    int32_t value = (int32_t)(ext & 0x8000 ? reg : m68k_sext<SZ>(reg));
    cpu.flag_notz = !(value == lower || value == upper);
    bool out = value < lower || value > upper;
    cpu.flag_c = out ? 0x100 : 0;
    if (out && (ext & 0x800)) m68k_exception_trap(6);
}

void op_link_w() {
    uint32_t& an = m68k_ay();
    // An is pushed, then An takes the new SP, then the sign-extended displacement is added; -8
    // reserves 8 bytes below the frame.
    m68k_sp() -= 4;
    m68k_write_32(m68k_sp(), an);
    an = m68k_sp();
    m68k_sp() += m68k_sext16(m68k_read_imm_16());
}

void op_link_l() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t& an = m68k_ay();
    m68k_sp() -= 4;
    m68k_write_32(m68k_sp(), an);
    an = m68k_sp();
    m68k_sp() += m68k_read_imm_32();
}

void op_unlk() {
    uint32_t& an = m68k_ay();
    // An's value is captured first, so when An is A7 the saved word is still read from the old
    // address and wins.
    uint32_t old = an;
    m68k_sp() = old + 4;
    an = m68k_read_32(old);
}

template <int SZ, int M>
void op_callm() {
    // Only decodes: the EA (with its extension words) is computed and 2 more bytes are skipped. No
    // stack or register state changes.
    if (!m68k_model_check(M68K_CPU_020)) return;
    m68k_ea_address<M, SZ>();
    cpu.pc += 2;
}
void op_rtm() { m68k_model_check(M68K_CPU_020); }

// Cycle rows by mode kind: D, A, (An), (An)+, -(An), (d16,An), (d8,An,Xn), (xxx).W, (xxx).L,
// (d16,PC), (d8,PC,Xn), #imm.
const m68k_cyc move_to_ccr_cyc[12] = {CS(12, 4), CNA,       CS(16, 8),  CS(16, 8),
                                      CS(18, 9), CS(20, 9), CS(22, 11), CS(20, 8),
                                      CS(24, 8), CS(20, 9), CS(22, 11), CS(16, 6)};
const m68k_cyc move_to_sr_cyc[12] = {CS(12, 8),  CNA,        CS(16, 12), CS(16, 12),
                                     CS(18, 13), CS(20, 13), CS(22, 15), CS(20, 12),
                                     CS(24, 12), CS(20, 13), CS(22, 15), CS(16, 10)};
// These rows are for destinations, so the last three columns (PC-relative and immediate) hold CNA.
const m68k_cyc move_from_sr_cyc[12] = {CY(6, 4, 8), CNA,        CS(12, 12), CS(12, 12),
                                       CS(14, 13),  CS(16, 13), CS(18, 15), CS(16, 12),
                                       CS(20, 12),  CNA,        CNA,        CNA};
const m68k_cyc move_from_ccr_cyc[12] = {CY(0, 4, 4),  CNA,          CY(0, 12, 8),  CY(0, 12, 8),
                                        CY(0, 14, 9), CY(0, 16, 9), CY(0, 18, 11), CY(0, 16, 8),
                                        CY(0, 20, 8), CNA,          CNA,           CNA};
const m68k_cyc moves_bw_cyc[12] = {CNA,           CNA,           CY(0, 18, 9),  CY(0, 18, 9),
                                   CY(0, 20, 10), CY(0, 26, 10), CY(0, 30, 12), CY(0, 26, 9),
                                   CY(0, 30, 9),  CNA,           CNA,           CNA};
const m68k_cyc moves_l_cyc[12] = {CNA,           CNA,           CY(0, 22, 9),  CY(0, 22, 9),
                                  CY(0, 28, 10), CY(0, 32, 10), CY(0, 36, 12), CY(0, 32, 9),
                                  CY(0, 36, 9),  CNA,           CNA,           CNA};
const m68k_cyc chk_w_cyc[12] = {CY(10, 8, 8),   CNA,
                                CY(14, 12, 12), CY(14, 12, 12),
                                CY(16, 14, 13), CY(18, 16, 13),
                                CY(20, 18, 15), CY(18, 16, 12),
                                CY(22, 20, 12), CY(18, 16, 13),
                                CY(20, 18, 15), CY(14, 12, 10)};
const m68k_cyc chk_l_cyc[12] = {CS(0, 8),  CNA,       CS(0, 12), CS(0, 12), CS(0, 13), CS(0, 13),
                                CS(0, 15), CS(0, 12), CS(0, 12), CS(0, 13), CS(0, 15), CS(0, 12)};
const m68k_cyc chk2_cyc[12] = {CNA,       CNA,       CS(0, 22), CNA,       CNA,       CS(0, 23),
                               CS(0, 25), CS(0, 22), CS(0, 22), CS(0, 23), CS(0, 23), CNA};
const m68k_cyc callm_cyc[12] = {CNA,       CNA,       CS(0, 64), CNA,       CNA,       CS(0, 65),
                                CS(0, 67), CS(0, 64), CS(0, 64), CS(0, 65), CS(0, 67), CNA};

} // namespace

void m68k_records_exceptions(m68k_records& out) {
    // line 1010 and line 1111 first: every more specific record replaces them
    m68k_emit(out, op_line_a, 0xf000, 0xa000, CS(4, 4));
    m68k_emit5(out, op_line_f, 0xf000, 0xf000, 4, 4, 4, 4, 4);

    m68k_emit_modes(out, M68K_MODES(op_move_to_ccr, 2), 0xfff8, 0x44c0, move_to_ccr_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_move_to_sr, 2), 0xfff8, 0x46c0, move_to_sr_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_move_from_sr, 2), 0xfff8, 0x40c0, move_from_sr_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_move_from_ccr, 2), 0xfff8, 0x42c0, move_from_ccr_cyc, false);
    m68k_emit(out, op_andi_ccr, 0xffff, 0x023c, CY(20, 16, 12));
    m68k_emit(out, op_ori_ccr, 0xffff, 0x003c, CY(20, 16, 12));
    m68k_emit(out, op_eori_ccr, 0xffff, 0x0a3c, CY(20, 16, 12));
    m68k_emit(out, op_andi_sr, 0xffff, 0x027c, CY(20, 16, 12));
    m68k_emit(out, op_ori_sr, 0xffff, 0x007c, CY(20, 16, 12));
    m68k_emit(out, op_eori_sr, 0xffff, 0x0a7c, CY(20, 16, 12));
    m68k_emit(out, op_move_to_usp, 0xfff8, 0x4e60, CY(4, 6, 2));
    m68k_emit(out, op_move_from_usp, 0xfff8, 0x4e68, CY(4, 6, 2));
    m68k_emit(out, op_movec_to_reg, 0xffff, 0x4e7a, CY(0, 12, 6));
    m68k_emit(out, op_movec_from_reg, 0xffff, 0x4e7b, CY(0, 10, 12));
    m68k_emit_modes(out, M68K_MODES(op_moves, 1), 0xfff8, 0x0e00, moves_bw_cyc, true);
    m68k_emit_modes(out, M68K_MODES(op_moves, 2), 0xfff8, 0x0e40, moves_bw_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_moves, 4), 0xfff8, 0x0e80, moves_l_cyc, false);
    m68k_emit(out, op_stop, 0xffff, 0x4e72, CY(4, 4, 8));
    m68k_emit(out, op_reset, 0xffff, 0x4e70, CY(0, 0, 0));
    m68k_emit(out, op_nop, 0xffff, 0x4e71, CY(4, 4, 2));
    m68k_emit(out, m68k_op_illegal, 0xffff, 0x4afc, CY(4, 4, 4));
    // BKPT (0x4848-0x484f) is handled as an illegal instruction.
    m68k_emit(out, m68k_op_illegal, 0xfff8, 0x4848, CY(0, 10, 10)); // BKPT
    m68k_emit(out, op_trap, 0xfff0, 0x4e40, CY(4, 4, 4));
    m68k_emit(out, op_trapv, 0xffff, 0x4e76, CY(4, 4, 4));
    for (uint32_t cc = 0; cc < 16; ++cc) {
        // Each condition 0-15 gets three opcodes, which differ in the operand skipped. For cc = 7:
        // 0x57fc has none, 0x57fa skips a word, 0x57fb a long.
        m68k_emit(out, op_trapcc<0>, 0xffff, 0x50fc | cc << 8, CS(0, 4));
        m68k_emit(out, op_trapcc<2>, 0xffff, 0x50fa | cc << 8, CS(0, 6));
        m68k_emit(out, op_trapcc<4>, 0xffff, 0x50fb | cc << 8, CS(0, 8));
    }
    m68k_emit(out, op_rte, 0xffff, 0x4e73, CY(20, 24, 20));
    m68k_emit(out, op_rtr, 0xffff, 0x4e77, CY(20, 20, 14));
    m68k_emit(out, op_rtd, 0xffff, 0x4e74, CY(0, 16, 10));
    m68k_emit_modes(out, M68K_MODES(op_chk, 2), 0xf1f8, 0x4180, chk_w_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_chk, 4), 0xf1f8, 0x4100, chk_l_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_chk2_cmp2, 1), 0xfff8, 0x00c0, chk2_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_chk2_cmp2, 2), 0xfff8, 0x02c0, chk2_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_chk2_cmp2, 4), 0xfff8, 0x04c0, chk2_cyc, false);
    m68k_emit(out, op_link_w, 0xfff8, 0x4e50, CY(16, 16, 5));
    m68k_emit(out, op_link_l, 0xfff8, 0x4808, CY(0, 0, 6));
    m68k_emit(out, op_unlk, 0xfff8, 0x4e58, CY(12, 12, 6));
    m68k_emit_modes(out, M68K_MODES(op_callm, 4), 0xfff8, 0x06c0, callm_cyc, false);
    // The 0xfff0 mask spans 0x06c0-0x06cf, the same range as the CALLM records emitted just
    // before.
    m68k_emit(out, op_rtm, 0xfff0, 0x06c0, CS(0, 19));
}
