// 680x0 core: the state record, models, opcode tables, reset and the run loop.
#include "core/sound/m68k/m68k_ea.h"
#include "core/sound/m68k/m68k_softfloat.h"

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The live processor record: m68k_save_state and m68k_load_state copy it whole, and
// m68k_read_register reads it when it is given no saved state.
m68k_state_record m68k_cpu_state;
// m68k_run_cycles sets both counters to the budget, so start minus remaining is the cycles spent
// in the slice; m68k_adjust_budget and m68k_stop_slice move them in ways that keep that
// difference.
int m68k_cycles_remaining;
int m68k_cycles_start;
m68k_handler m68k_jump_table[0x10000];
// One row of per-opcode cycle counts per column; m68k_select_cpu_type points cpu.cycle_table at
// the row its model names.
uint8_t m68k_cycle_tables[5][0x10000];
// Filled by build_exception_tables; entry 0 of the selected row becomes the reset charge in
// m68k_reset_cpu.
uint8_t m68k_exception_cycle_tables[5][256];
// Target of the setjmp in m68k_run_cycles; a jump back to it resumes the instruction loop with the
// counters as they stand.
jmp_buf m68k_bus_error_jump;

namespace {

// Lets repeated m68k_core_init calls skip the table build while still reinstalling the callbacks.
bool tables_built;

// ---------------------------------------------------------------- default host callbacks

uint32_t callback_int_ack(uint32_t) {
    cpu.int_level = 0;
    return 0xffffffff;
}
uint32_t callback_one(uint32_t) { return 1; }
uint32_t callback_zero(uint32_t) { return 0; }

// Slot 0 gets callback_int_ack, slot 5 returns 1, and every other slot returns 0;
// m68k_set_host_callback falls back to this when it is given null.
m68k_host_callback default_callback(int slot) {
    switch (slot) {
        case 0: return callback_int_ack;
        case 5: return callback_one;
        default: return callback_zero;
    }
}

// ---------------------------------------------------------------- models

struct model {
    // m68k_select_cpu_type copies each field into the state record; column picks the row of both
    // cycle tables, and the int32 fields become the per-model cycle adjustments.
    uint32_t cpu_type, address_mask, sr_mask;
    int column; // cycle table and exception table
    uint32_t has_pmmu;
    int32_t reset_instr, bcc_b, bcc_w, dbcc_loop, dbcc_expired, scc_true, movem_w, movem_l, shift;
};

constexpr uint32_t KEEP_MASK = 0; // the 68LC040 keeps the previous address mask

// Row type - 1 belongs to model number type. For example, type 2 uses row 1, which gives cpu_type
// 4, a 24-bit address mask and column 1. The SCC68070 row matches that row except for cpu_type and
// its 32-bit mask.
constexpr model models[10] = {
    {1, 0x00ffffff, 0xa71f, 0, 0, 132, -2, 2, -2, 2, 2, 2, 3, 1},
    {4, 0x00ffffff, 0xa71f, 1, 0, 130, -4, 0, 0, 6, 0, 2, 3, 1},
    {8, 0x00ffffff, 0xf71f, 2, 0, 518, -2, 0, 0, 4, 0, 2, 2, 0},
    {16, 0xffffffff, 0xf71f, 2, 0, 518, -2, 0, 0, 4, 0, 2, 2, 0},
    {32, 0xffffffff, 0xf71f, 3, 0, 518, -2, 0, 0, 4, 0, 2, 2, 0},
    {64, 0xffffffff, 0xf71f, 3, 1, 518, -2, 0, 0, 4, 0, 2, 2, 0},
    {128, 0xffffffff, 0xf71f, 4, 0, 518, -2, 0, 0, 4, 0, 2, 2, 0},
    {256, KEEP_MASK, 0xf71f, 4, 1, 518, -2, 0, 0, 4, 0, 2, 2, 0},
    {512, 0xffffffff, 0xf71f, 4, 1, 518, -2, 0, 0, 4, 0, 2, 2, 0},
    {1024, 0xffffffff, 0xa71f, 1, 0, 130, -4, 0, 0, 6, 0, 2, 3, 1},
};

// Only m000 and m010 steer the choices, so columns 2 to 4 come out identical, and entries not set
// below stay 4. For example, e[4] is 34 in column 0, 38 in column 1 and 20 in columns 2 to 4.
void build_exception_tables() {
    for (int t = 0; t < 5; ++t) {
        uint8_t* e = m68k_exception_cycle_tables[t];
        bool m000 = t == 0, m010 = t == 1;
        std::fill(e, e + 256, 4);
        e[0] = m000 || m010 ? 40 : 4;
        e[2] = e[3] = m010 ? 126 : 50;
        e[4] = m000 ? 34 : m010 ? 38 : 20;
        e[5] = m000 ? 38 : m010 ? 44 : 38;
        e[6] = m000 ? 40 : m010 ? 44 : 40;
        e[7] = m000 || m010 ? 34 : 20;
        e[8] = m000 ? 34 : m010 ? 38 : 34;
        e[9] = m000 ? 34 : m010 ? 38 : 25;
        e[10] = e[11] = m000 ? 34 : m010 ? 4 : 20;
        e[15] = m000 || m010 ? 44 : 30;
        for (int v = 24; v < 32; ++v) e[v] = m000 ? 44 : m010 ? 46 : 30;
        for (int v = 32; v < 48; ++v) e[v] = m000 ? 34 : m010 ? 38 : 20;
    }
}

} // namespace

void m68k_core_init() {
    if (!tables_built) {
        m68k_build_jump_table();
        build_exception_tables();
        tables_built = true;
    }
    // This runs on every call, so callbacks installed earlier are replaced by the defaults.
    for (int slot = 0; slot < 11; ++slot) cpu.host_callbacks[slot] = default_callback(slot);
}

void m68k_select_cpu_type(int type) {
    // Out-of-range types return before anything is touched, so the previous model stays in force.
    if (type < 1 || type > 10) return;
    const model& m = models[type - 1];
    cpu.cpu_type = m.cpu_type;
    if (m.address_mask != KEEP_MASK) cpu.address_mask = m.address_mask;
    cpu.sr_mask = m.sr_mask;
    cpu.cycle_table = m68k_cycle_tables[m.column];
    cpu.exception_cycles = m68k_exception_cycle_tables[m.column];
    cpu.has_pmmu = m.has_pmmu;
    cpu.reset_instr_cycles = m.reset_instr;
    cpu.bcc_b_untaken_cycles = m.bcc_b;
    cpu.bcc_w_untaken_cycles = m.bcc_w;
    cpu.dbcc_loop_cycles = m.dbcc_loop;
    cpu.dbcc_expired_cycles = m.dbcc_expired;
    cpu.scc_true_cycles = m.scc_true;
    cpu.movem_w_shift = m.movem_w;
    cpu.movem_l_shift = m.movem_l;
    cpu.shift_cycle_shift = m.shift;
}

void m68k_reset_cpu() {
    cpu.pmmu_enabled = 0;
    cpu.reserved = 0;
    cpu.run_mode = 2;
    cpu.stop_state = 0;
    m68k_cycles_remaining = 0;
    // Banks the current A7 in the slot for the stack mode still in force, before flag_s and flag_m
    // below change which slot is active.
    cpu.sp_bank[m68k_stack_slot()] = cpu.regs[15];
    cpu.int_mask = 0x700;
    cpu.int_level = 0;
    cpu.virq_lines = 0;
    cpu.vbr = 0;
    cpu.flag_t1 = cpu.flag_t0 = 0;
    cpu.flag_s = 4;
    cpu.flag_m = 0;
    cpu.regs[15] = tavaudio_read32(0);
    cpu.pc = tavaudio_read32(4 & cpu.address_mask);
    cpu.run_mode = 0;
    // The reset cost is charged by the next m68k_run_cycles, not here.
    cpu.reset_cycles = cpu.exception_cycles[0];
}

int m68k_run_cycles(int budget) {
    // The pending reset cost comes out of the budget first. For example, a reset_cycles of 40 with
    // a budget of 30 returns 40 and runs nothing.
    if (cpu.reset_cycles) {
        int spent = (int)cpu.reset_cycles;
        cpu.reset_cycles = 0;
        budget -= spent;
        if (budget < 1) return spent;
    }
    m68k_cycles_remaining = m68k_cycles_start = budget;

    // int_level and int_mask both keep the level in bits 8 to 10, so they compare directly.
    // nmi_pending lets level 7 through even when the mask is 7.
    if (cpu.nmi_pending || cpu.int_level > cpu.int_mask) {
        // A halted processor uses up the whole budget and takes no interrupt.
        if (cpu.stop_state & 2) {
            m68k_cycles_remaining = 0;
            return budget;
        }
        if (cpu.nmi_pending) {
            cpu.nmi_pending = 0;
            m68k_take_interrupt(7);
        } else {
            m68k_take_interrupt(cpu.int_level >> 8);
        }
    }
    // A stopped or halted processor reports the whole budget as spent.
    if (cpu.stop_state) {
        m68k_cycles_remaining = 0;
        return budget;
    }

    setjmp(m68k_bus_error_jump);
    const uint8_t* cycles = cpu.cycle_table;
    do {
        // Keeps the registers and PC as they were before the instruction; the PC is readable as
        // register 29.
        std::memcpy(cpu.regs_before, cpu.regs, sizeof cpu.regs);
        cpu.prev_pc = cpu.pc;
        cpu.ir = m68k_read_imm_16();
        // The handler runs before the table charge for its opcode. The do-while always runs at
        // least one instruction, so the slice can end below zero and return more than the budget.
        m68k_jump_table[cpu.ir]();
        m68k_cycles_remaining -= cycles[cpu.ir];
    } while (m68k_cycles_remaining > 0);
    cpu.prev_pc = cpu.pc;
    return m68k_cycles_start - m68k_cycles_remaining;
}

int m68k_set_irq_level(int level) {
    uint32_t old = cpu.int_level;
    cpu.int_level = (uint32_t)(level & 7) << 8;
    // Only a change to level 7 sets nmi_pending, so holding 7 does not raise it again. For
    // example, going from 0x300 to level 7 sets it.
    if (cpu.int_level == 0x700 && old != 0x700) cpu.nmi_pending = 1;
    return (int)old;
}

void m68k_set_virtual_irq(int level, int asserted) {
    uint32_t bit = 1u << (level & 7);
    cpu.virq_lines = asserted ? cpu.virq_lines | bit : cpu.virq_lines & ~bit;
    if (cpu.virq_lines & 0x80) {
        if (cpu.int_level != 0x700) cpu.nmi_pending = 1;
        cpu.int_level = 0x700;
        return;
    }
    cpu.int_level = 0;
    for (int l = 6; l >= 1; --l)
        if (cpu.virq_lines & (1u << l)) {
            cpu.int_level = (uint32_t)l << 8;
            break;
        }
}

int m68k_virtual_irq_active(int level) { return (cpu.virq_lines >> (level & 7)) & 1; }

// Bit 1 of stop_state is what m68k_run_cycles tests for the halted case.
void m68k_halt() { cpu.stop_state |= 2; }

int m68k_cycles_spent() { return m68k_cycles_start - m68k_cycles_remaining; }
int m68k_cycles_left() { return m68k_cycles_remaining; }
// Adds the same amount to both counters, so the cycles already spent stay unchanged while the
// slice grows or shrinks.
void m68k_adjust_budget(int cycles) {
    m68k_cycles_start += cycles;
    m68k_cycles_remaining += cycles;
}
// The loop exits after the current instruction while the spent count holds. For example, start 100
// and remaining 30 become 70 and 0, and the call returns 30.
int m68k_stop_slice() {
    int left = m68k_cycles_remaining;
    m68k_cycles_start -= left;
    m68k_cycles_remaining = 0;
    return left;
}

uint32_t m68k_read_register(const void* state, int reg) {
    const m68k_state_record& s =
        state ? *static_cast<const m68k_state_record*>(state) : m68k_cpu_state;
    bool user = !s.flag_s;
    switch (reg) {
        case 16: return s.pc;
        case 17:
            // The flags are kept in shifted forms that are folded back into SR bit positions. For
            // example, flag_c 0x100 gives bit 0 and flag_x 0x100 gives 0x10, and Z is set when
            // flag_notz is 0.
            return s.flag_t1 | s.flag_t0 | s.int_mask | (s.flag_s << 11) | (s.flag_m << 11) |
                   ((s.flag_x >> 4) & 0x10) | ((s.flag_n >> 4) & 8) | ((s.flag_notz == 0) << 2) |
                   ((s.flag_v >> 6) & 2) | ((s.flag_c >> 8) & 1);
        case 18: return s.regs[15];
        // The active stack pointer is always regs[15]. Each named pointer reads from there when it
        // is the active one, and otherwise from its bank slot: 0 user, 4 interrupt, 6 master.
        case 19: return user ? s.regs[15] : s.sp_bank[0];
        case 20: return (!user && !s.flag_m) ? s.regs[15] : s.sp_bank[4];
        case 21: return (!user && s.flag_m) ? s.regs[15] : s.sp_bank[6];
        case 22: return s.sfc;
        case 23: return s.dfc;
        case 24: return s.vbr;
        case 25: return s.cacr;
        case 26: return s.caar;
        case 27: return s.pref_addr;
        case 28: return s.pref_data;
        case 29: return s.prev_pc;
        case 30: return s.ir;
        case 31:
            switch (s.cpu_type) {
                case 1: return 1;
                case 4: return 2;
                case 8: return 3;
                case 16: return 4;
                case 512: return 9;
                default: return 0;
            }
        default: return reg >= 0 && reg < 16 ? s.regs[reg] : 0;
    }
}

void m68k_write_register(int reg, uint32_t value) {
    bool user = !cpu.flag_s;
    switch (reg) {
        case 15:
        case 18: cpu.regs[15] = value; break;
        case 16: cpu.pc = value; break;
        case 17:
            // Bits outside the model's mask are dropped first; on the 68000 mask 0xa71f, T0 and M
            // always read back as 0.
            value &= cpu.sr_mask;
            cpu.int_mask = value & 0x700;
            m68k_set_ccr(value);
            cpu.flag_t1 = value & 0x8000;
            cpu.flag_t0 = value & 0x4000;
            cpu.flag_s = (value >> 11) & 4;
            cpu.flag_m = (value >> 11) & 2;
            break;
        case 19: (user ? cpu.regs[15] : cpu.sp_bank[0]) = value; break;
        case 20: ((!user && !cpu.flag_m) ? cpu.regs[15] : cpu.sp_bank[4]) = value; break;
        case 21: ((!user && cpu.flag_m) ? cpu.regs[15] : cpu.sp_bank[6]) = value; break;
        case 22: cpu.sfc = value & 7; break;
        case 23: cpu.dfc = value & 7; break;
        case 24: cpu.vbr = value; break;
        case 25: cpu.cacr = value; break;
        case 26: cpu.caar = value; break;
        case 29: cpu.prev_pc = value; break;
        case 30: cpu.ir = value & 0xffff; break;
        // Takes a model number from m68k_model, not the cpu_type value stored in the record.
        case 31: m68k_select_cpu_type((int)value); break;
        default:
            // A7 is handled by the case 15 above, so only 0 to 14 arrive here.
            if (reg >= 0 && reg < 15) cpu.regs[reg] = value;
            break;
    }
}

size_t m68k_state_size() { return sizeof(m68k_state_record); }

size_t m68k_save_state(void* destination) {
    // A null destination just asks for the size.
    if (destination) std::memcpy(destination, &m68k_cpu_state, sizeof m68k_cpu_state);
    return sizeof m68k_cpu_state;
}

void m68k_load_state(const void* source) {
    if (!source) return;
    std::memcpy(&m68k_cpu_state, source, sizeof m68k_cpu_state);
    fp_rounding_mode = (uint8_t)((m68k_cpu_state.fpcr >> 4) & 3); // follows the loaded fpcr
}

void m68k_set_host_callback(int slot, m68k_host_callback callback) {
    if (slot < 0 || slot > 10) return;
    // Passing null puts back the default for that slot.
    cpu.host_callbacks[slot] = callback ? callback : default_callback(slot);
}

void m68k_fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(1);
}
