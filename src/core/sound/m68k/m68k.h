// Public interface of the 680x0 processor core (used by the sound board as a 68000).
// There is exactly one processor per process; every operation works on it.
// Files: m68k.h this interface; m68k_state.h the state record and shared helpers;
// m68k_core.cpp models, reset and the run loop; m68k_records.cpp the opcode records and the
// jump and cycle tables built from them; m68k_cycles.h shared cycle rows; m68k_ea.{h,cpp}
// effective addresses; m68k_exceptions.cpp exceptions, interrupts and supervisor
// instructions; m68k_ops_<family>.cpp the handlers of one family (move, arith, logic, shift,
// bit, bcd, muldiv, flow, later models' groups).
#pragma once

#include <cstddef>
#include <cstdint>

// Bus of the board the processor sits on. The sound board defines these; the processor
// calls them with the address already ANDed with its address mask.
uint32_t tavaudio_read8(uint32_t address);
uint32_t tavaudio_read16(uint32_t address);
uint32_t tavaudio_read32(uint32_t address);
void tavaudio_write8(uint32_t address, uint32_t value);
void tavaudio_write16(uint32_t address, uint32_t value);
void tavaudio_write32(uint32_t address, uint32_t value);

// Models accepted by m68k_select_cpu_type.
enum m68k_model : int {
    M68K_MODEL_68000 = 1,
    M68K_MODEL_68010 = 2,
    M68K_MODEL_68EC020 = 3,
    M68K_MODEL_68020 = 4,
    M68K_MODEL_68EC030 = 5,
    M68K_MODEL_68030 = 6,
    M68K_MODEL_68EC040 = 7,
    M68K_MODEL_68LC040 = 8,
    M68K_MODEL_68040 = 9,
    M68K_MODEL_SCC68070 = 10,
};

// Register numbers of m68k_read_register / m68k_write_register.
enum m68k_register : int {
    M68K_REG_D0 = 0,
    M68K_REG_A0 = 8,
    M68K_REG_A7 = 15,
    M68K_REG_PC = 16,
    M68K_REG_SR = 17,
    M68K_REG_SP = 18,
    M68K_REG_USP = 19,
    M68K_REG_ISP = 20,
    M68K_REG_MSP = 21,
    M68K_REG_SFC = 22,
    M68K_REG_DFC = 23,
    M68K_REG_VBR = 24,
    M68K_REG_CACR = 25,
    M68K_REG_CAAR = 26,
    M68K_REG_PREF_ADDR = 27,
    M68K_REG_PREF_DATA = 28,
    M68K_REG_PPC = 29,
    M68K_REG_IR = 30,
    M68K_REG_CPU_TYPE = 31,
};

// Builds the opcode tables on the first call; installs the default host callbacks.
void m68k_core_init();
// Applies one model (1..10, see m68k_model); any other value changes nothing.
void m68k_select_cpu_type(int type);
// Processor reset: supervisor state, mask 7, SP and PC read from addresses 0 and 4.
void m68k_reset_cpu();
// Runs instructions for about `budget` cycles; returns the cycles spent.
int m68k_run_cycles(int budget);
// Sets the interrupt input level (0..7); returns the previous level times 256.
int m68k_set_irq_level(int level);
void m68k_set_virtual_irq(int level, int asserted);
int m68k_virtual_irq_active(int level);
void m68k_halt();

int m68k_cycles_spent();
int m68k_cycles_left();
void m68k_adjust_budget(int cycles);
int m68k_stop_slice();

// Reads a register of a saved state, or of the live processor when `state` is null.
uint32_t m68k_read_register(const void* state, int reg);
void m68k_write_register(int reg, uint32_t value);

size_t m68k_state_size();
size_t m68k_save_state(void* destination);
void m68k_load_state(const void* source);

// Host callbacks (slots 0..10) are stored and never called by the core.
using m68k_host_callback = uint32_t (*)(uint32_t);
void m68k_set_host_callback(int slot, m68k_host_callback callback);

// Prints a printf-style message to standard error and ends the program with exit code 1.
[[noreturn]] void m68k_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
