// Recompiler internals shared by the runtime, the code generator and the tests.
#pragma once

#include "core/recompiler/rec.h"

#include <cstddef>
#include <cstdint>

namespace rec {

// ---- the runtime's state (one instance) ----
struct runtime_state {
    int32_t cycles_left = 0;
    uint32_t* pc = nullptr;
    v60_device* cpu = nullptr;
    const entry* entries = nullptr;
    size_t entry_count = 0;
    void* coroutine_sp = nullptr;
    void* host_sp = nullptr;
    unsigned depth = 0;     // nested dispatches on the coroutine stack
    unsigned max_depth = 0; // deepest nesting since the last start
};
extern runtime_state runtime;

// Nested dispatches allowed before the coroutine stack is unwound to its base.
unsigned nesting_limit();
void set_nesting_limit(unsigned limit);

void dispatch(uint32_t pc);
void service();
void log_leave(uint32_t function_entry, uint32_t target);
void coroutine_main(void* argument);

// ---- entry points of compiled code (called by absolute address) ----
uint32_t native_interpret_one();
void native_service();
void native_dispatch_current();
void native_dispatch_to(uint32_t target);
void native_jump_out(size_t function_index);
void* native_lookup_label(size_t function_index);
uint32_t native_read8(uint32_t address);

// ---- context switching ----

// The coroutine's stack: mapped once, with an inaccessible guard page below `base`.
struct stack_area {
    unsigned char* base = nullptr; // lowest usable address
    size_t size = 0;               // usable bytes
};
constexpr size_t coroutine_stack_size = 0x10000000;
const stack_area& coroutine_stack();

// Lays a fresh frame at the top of [stack_base, stack_base + size) that, when switched
// to, calls entry(argument); stores the frame's address in *out_sp.
void make_context(void** out_sp, void* stack_base, size_t size, void (*entry)(void*),
                  void* argument);

// Clears what the sanitizer knows of the coroutine stack's frames from `lowest` up: they
// were abandoned without returning.
void forget_frames(const void* lowest);

// A switch between two stacks, told to the address sanitizer when it is built in.
struct stack_bounds {
    const void* bottom = nullptr;
    size_t size = 0;
};
// Saves the current context into *save_to and resumes the one at *load_from, which runs
// on `target`. When this context is resumed later, `came_from` (may be null) receives the
// stack that switched back. `abandon` tells that the current context is never resumed.
void switch_context(void** save_to, void** load_from, const stack_bounds& target,
                    stack_bounds* came_from, bool abandon = false);
// First call of every entry routine started by make_context: completes the switch into
// the fresh context; `came_from` receives the stack that switched to it.
void context_entered(stack_bounds* came_from);

} // namespace rec

// The machine-level switch: pushes the callee-saved registers, MXCSR and the x87 control
// word, stores the stack pointer through save_to, loads it through load_from and restores
// the other context's registers.
extern "C" void swap_context(void** save_to, void** load_from);
// First return target of a fresh frame: calls the entry routine with its argument.
extern "C" void context_trampoline();
