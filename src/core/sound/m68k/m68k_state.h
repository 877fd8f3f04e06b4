// Processor state record and the helpers every part of the 680x0 core shares:
// memory access, instruction-stream fetch, stack, condition codes.
#pragma once

#include "core/sound/m68k/m68k.h"

#include <cstdint>
#include <vector>

struct m68k_state_record {
    uint32_t cpu_type;        // one bit per model
    uint32_t regs[16];        // D0-D7, A0-A7 (A7 = active stack pointer)
    uint32_t regs_before[16]; // copy taken before each instruction
    uint32_t prev_pc;         // address of the instruction being executed
    uint32_t pc;
    uint32_t sp_bank[7]; // [0] USP, [4] ISP, [6] MSP
    uint32_t vbr, sfc, dfc, cacr, caar;
    uint32_t ir;
    struct {
        uint16_t exponent;
        uint64_t significand;
    } fp_regs[8];
    uint32_t fpiar, fpsr, fpcr;
    uint32_t flag_t1, flag_t0; // 0x8000 / 0x4000
    uint32_t flag_s, flag_m;   // 4 / 2
    uint32_t flag_x, flag_n, flag_notz, flag_v, flag_c;
    uint32_t int_mask;   // mask * 256
    uint32_t int_level;  // input level * 256
    uint32_t stop_state; // bit 0 stopped, bit 1 halted
    uint32_t pref_addr, pref_data;
    uint32_t address_mask;
    uint32_t sr_mask;
    uint32_t reserved; // cleared by reset and RTE
    uint32_t run_mode; // 0 normal, 1 bus-error processing, 2 reset / after bus-error frame
    uint32_t has_pmmu, pmmu_enabled;
    uint32_t fpu_null_state;
    uint32_t reset_cycles;
    int32_t bcc_b_untaken_cycles, bcc_w_untaken_cycles, dbcc_loop_cycles, dbcc_expired_cycles;
    int32_t scc_true_cycles, movem_w_shift, movem_l_shift, shift_cycle_shift, reset_instr_cycles;
    uint32_t virq_lines;
    uint32_t nmi_pending;
    uint64_t pmmu_crp, pmmu_srp;
    uint32_t pmmu_tc;
    uint16_t pmmu_mmusr;
    const uint8_t* cycle_table;
    const uint8_t* exception_cycles;
    m68k_host_callback host_callbacks[11];
};

extern m68k_state_record m68k_cpu_state;
extern int m68k_cycles_remaining;
extern int m68k_cycles_start;

using m68k_handler = void (*)();
extern m68k_handler m68k_jump_table[0x10000];
extern uint8_t m68k_cycle_tables[5][0x10000];
extern uint8_t m68k_exception_cycle_tables[5][256];

struct m68k_handler_record {
    m68k_handler handler;
    uint32_t mask;
    uint32_t match;
    uint8_t cycles[5]; // 68000, 68010, 68020, 68030, 68040
};
extern std::vector<m68k_handler_record> m68k_handler_records;

// Short name for the one processor inside the core's sources.
namespace m68k_core_names {
inline m68k_state_record& cpu = m68k_cpu_state;
}
using m68k_core_names::cpu;

// Model tests on cpu_type.
constexpr uint32_t M68K_CPU_000 = 1;
constexpr uint32_t M68K_CPU_000_010 = 0x007;
constexpr uint32_t M68K_CPU_010_PLUS = 0x2fc;
constexpr uint32_t M68K_CPU_020_PLUS = 0x2f8;
constexpr uint32_t M68K_CPU_020 = 0x018;
constexpr uint32_t M68K_CPU_030_040 = 0x2e0;
constexpr uint32_t M68K_CPU_040 = 0x280;

// ---------------------------------------------------------------- register shorthands

inline uint32_t& m68k_dx() { return cpu.regs[(cpu.ir >> 9) & 7]; }
inline uint32_t& m68k_dy() { return cpu.regs[cpu.ir & 7]; }
inline uint32_t& m68k_ax() { return cpu.regs[8 + ((cpu.ir >> 9) & 7)]; }
inline uint32_t& m68k_ay() { return cpu.regs[8 + (cpu.ir & 7)]; }
inline uint32_t& m68k_sp() { return cpu.regs[15]; }

// Slot of sp_bank that holds the stack pointer of the current S/M state.
inline uint32_t m68k_stack_slot() { return cpu.flag_s | ((cpu.flag_s >> 1) & cpu.flag_m); }

// ---------------------------------------------------------------- sizes

constexpr uint32_t m68k_size_mask(int size) {
    return size == 1 ? 0xffu : size == 2 ? 0xffffu : 0xffffffffu;
}
// Shift that brings the sign bit of an operand to bit 7.
constexpr int m68k_n_shift(int size) { return size == 1 ? 0 : size == 2 ? 8 : 24; }

inline uint32_t m68k_sext8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)(uint8_t)v; }
inline uint32_t m68k_sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)(uint16_t)v; }
template <int SZ>
inline uint32_t m68k_sext(uint32_t v) {
    if constexpr (SZ == 1)
        return m68k_sext8(v);
    else if constexpr (SZ == 2)
        return m68k_sext16(v);
    else
        return v;
}

// Replaces the low byte / word / whole of a data register.
template <int SZ>
inline void m68k_set_low(uint32_t& reg, uint32_t v) {
    constexpr uint32_t mask = m68k_size_mask(SZ);
    reg = (reg & ~mask) | (v & mask);
}

// ---------------------------------------------------------------- condition codes

// N and Z from a result of the operand size; V and C cleared.
template <int SZ>
inline void m68k_flags_logic(uint32_t r) {
    cpu.flag_n = r >> m68k_n_shift(SZ);
    cpu.flag_notz = r & m68k_size_mask(SZ);
    cpu.flag_v = 0;
    cpu.flag_c = 0;
}

enum : int { M68K_ADD, M68K_SUB, M68K_NEG };

// Stores the flag words of an add, subtract or negate of size SZ (S, D zero-extended, R the
// unmasked 32-bit result) and returns R masked to the size. With EXTEND the Z flag is only
// ever cleared (multi-precision chains); with SET_X, X receives C.
template <int OP, int SZ, bool SET_X = true, bool EXTEND = false>
inline uint32_t m68k_flags_arith(uint32_t s, uint32_t d, uint32_t r) {
    uint32_t ve, ce = 0;
    if constexpr (OP == M68K_ADD) {
        ve = (s ^ r) & (d ^ r);
        if constexpr (SZ == 4) ce = (s & d) | (~r & (s | d));
    } else if constexpr (OP == M68K_SUB) {
        ve = (s ^ d) & (r ^ d);
        if constexpr (SZ == 4) ce = (s & r) | (~d & (s | r));
    } else {
        ve = d & r;
        if constexpr (SZ == 4) ce = d | r;
    }
    constexpr uint32_t mask = m68k_size_mask(SZ);
    if constexpr (SZ == 1) {
        cpu.flag_c = r;
        cpu.flag_n = r;
        cpu.flag_v = ve;
    } else if constexpr (SZ == 2) {
        cpu.flag_c = r >> 8;
        cpu.flag_n = r >> 8;
        cpu.flag_v = ve >> 8;
    } else {
        cpu.flag_c = ce >> 23;
        cpu.flag_n = r >> 24;
        cpu.flag_v = ve >> 24;
    }
    if constexpr (EXTEND)
        cpu.flag_notz |= r & mask;
    else
        cpu.flag_notz = r & mask;
    if constexpr (SET_X) cpu.flag_x = cpu.flag_c;
    return r & mask;
}

// Compare: flags of D - S, X unchanged, nothing written.
template <int SZ>
inline void m68k_flags_compare(uint32_t s, uint32_t d) {
    m68k_flags_arith<M68K_SUB, SZ, false>(s, d, d - s);
}

inline uint32_t m68k_get_ccr() {
    return ((cpu.flag_x >> 4) & 0x10) | ((cpu.flag_n >> 4) & 8) | ((cpu.flag_notz == 0) << 2) |
           ((cpu.flag_v >> 6) & 2) | ((cpu.flag_c >> 8) & 1);
}
inline uint32_t m68k_get_sr() {
    return cpu.flag_t1 | cpu.flag_t0 | cpu.int_mask | (cpu.flag_s << 11) | (cpu.flag_m << 11) |
           m68k_get_ccr();
}
inline void m68k_set_ccr(uint32_t v) {
    cpu.flag_x = (v << 4) & 0x100;
    cpu.flag_n = (v << 4) & 0x80;
    cpu.flag_notz = 1 - ((v >> 2) & 1);
    cpu.flag_v = (v << 6) & 0x80;
    cpu.flag_c = (v << 8) & 0x100;
}

// The sixteen conditions (cc = opcode bits 11-8).
inline bool m68k_condition(uint32_t cc) {
    switch (cc & 15) {
        case 0: return true;
        case 1: return false;
        case 2: return !(cpu.flag_c & 0x100) && cpu.flag_notz;
        case 3: return (cpu.flag_c & 0x100) || !cpu.flag_notz;
        case 4: return !(cpu.flag_c & 0x100);
        case 5: return cpu.flag_c & 0x100;
        case 6: return cpu.flag_notz;
        case 7: return !cpu.flag_notz;
        case 8: return !(cpu.flag_v & 0x80);
        case 9: return cpu.flag_v & 0x80;
        case 10: return !(cpu.flag_n & 0x80);
        case 11: return cpu.flag_n & 0x80;
        case 12: return !((cpu.flag_n ^ cpu.flag_v) & 0x80);
        case 13: return (cpu.flag_n ^ cpu.flag_v) & 0x80;
        case 14: return !((cpu.flag_n ^ cpu.flag_v) & 0x80) && cpu.flag_notz;
        default: return ((cpu.flag_n ^ cpu.flag_v) & 0x80) || !cpu.flag_notz;
    }
}

// ---------------------------------------------------------------- memory access

// Logical to physical address through the memory-management unit's tables (m68k_mmu.cpp).
uint32_t m68k_pmmu_translate(uint32_t address);

inline uint32_t m68k_data_address(uint32_t address) {
    if (cpu.pmmu_enabled) address = m68k_pmmu_translate(address);
    return address & cpu.address_mask;
}
inline uint32_t m68k_read_8(uint32_t a) { return tavaudio_read8(m68k_data_address(a)); }
inline uint32_t m68k_read_16(uint32_t a) { return tavaudio_read16(m68k_data_address(a)); }
inline uint32_t m68k_read_32(uint32_t a) { return tavaudio_read32(m68k_data_address(a)); }
inline void m68k_write_8(uint32_t a, uint32_t v) { tavaudio_write8(m68k_data_address(a), v); }
inline void m68k_write_16(uint32_t a, uint32_t v) { tavaudio_write16(m68k_data_address(a), v); }
inline void m68k_write_32(uint32_t a, uint32_t v) { tavaudio_write32(m68k_data_address(a), v); }

template <int SZ>
inline uint32_t m68k_read(uint32_t a) {
    if constexpr (SZ == 1)
        return m68k_read_8(a);
    else if constexpr (SZ == 2)
        return m68k_read_16(a);
    else
        return m68k_read_32(a);
}
template <int SZ>
inline void m68k_write(uint32_t a, uint32_t v) {
    if constexpr (SZ == 1)
        m68k_write_8(a, v & 0xff);
    else if constexpr (SZ == 2)
        m68k_write_16(a, v & 0xffff);
    else
        m68k_write_32(a, v);
}

inline uint32_t m68k_program_address(uint32_t address) {
    address &= cpu.address_mask;
    if (cpu.pmmu_enabled) address = m68k_pmmu_translate(address) & cpu.address_mask;
    return address;
}
inline uint32_t m68k_read_imm_16() {
    uint32_t v = tavaudio_read16(m68k_program_address(cpu.pc));
    cpu.pc += 2;
    return v;
}
inline uint32_t m68k_read_imm_32() {
    uint32_t v = tavaudio_read32(m68k_program_address(cpu.pc));
    cpu.pc += 4;
    return v;
}

inline void m68k_push_16(uint32_t v) {
    m68k_sp() -= 2;
    m68k_write_16(m68k_sp(), v & 0xffff);
}
inline void m68k_push_32(uint32_t v) {
    m68k_sp() -= 4;
    m68k_write_32(m68k_sp(), v);
}
inline uint32_t m68k_pull_16() {
    uint32_t v = m68k_read_16(m68k_sp());
    m68k_sp() += 2;
    return v;
}
inline uint32_t m68k_pull_32() {
    uint32_t v = m68k_read_32(m68k_sp());
    m68k_sp() += 4;
    return v;
}

// ---------------------------------------------------------------- exceptions (m68k_exceptions.cpp)

uint32_t m68k_enter_supervisor();
void m68k_push_exception_frame(uint32_t pc, uint32_t sr, uint32_t vector);
void m68k_exception_trap(uint32_t vector);
void m68k_exception_illegal();
void m68k_exception_privilege();
void m68k_exception_line_a();
void m68k_exception_line_f();
void m68k_exception_bus_error();
void m68k_set_sr_unchecked(uint32_t value);
void m68k_set_sr(uint32_t value);
void m68k_check_interrupts();
void m68k_take_interrupt(uint32_t level);
void m68k_op_illegal();

// Model test of the instructions that only some models have: true when cpu_type passes
// `test`, else the illegal-instruction exception is taken (before any extension word).
inline bool m68k_model_check(uint32_t test) {
    if (cpu.cpu_type & test) return true;
    m68k_exception_illegal();
    return false;
}

// ---------------------------------------------------------------- opcode records

// Per-family record lists, appended to by each instruction file.
void m68k_records_exceptions(std::vector<m68k_handler_record>& out);
void m68k_records_move(std::vector<m68k_handler_record>& out);
void m68k_records_flow(std::vector<m68k_handler_record>& out);
void m68k_records_arith(std::vector<m68k_handler_record>& out);
void m68k_records_muldiv(std::vector<m68k_handler_record>& out);
void m68k_records_logic(std::vector<m68k_handler_record>& out);
void m68k_records_shift(std::vector<m68k_handler_record>& out);
void m68k_records_bit(std::vector<m68k_handler_record>& out);
void m68k_records_bcd(std::vector<m68k_handler_record>& out);
void m68k_records_later(std::vector<m68k_handler_record>& out);
void m68k_build_jump_table();

// Handlers the line-1111 records name: the memory-management unit's instruction group and
// the 68040 PFLUSH (m68k_mmu.cpp).
void m68k_pmmu_instruction();
void m68k_pmmu_pflush_040();

// Bit-field memory access (m68k_ops_later.cpp): the bytes a field of `width` bits starting
// at bit `bit` (0..7, from bit 7) of the byte at `address` spans, left-aligned in 64 bits,
// and their write-back with the 32 bits from the field's first bit replaced by `value`.
uint64_t m68k_bitfield_read(uint32_t address, uint32_t bit, uint32_t width);
void m68k_bitfield_write(uint32_t address, uint32_t bit, uint32_t width, uint64_t raw,
                         uint32_t value);
