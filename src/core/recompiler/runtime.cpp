// The recompiler's runtime: the V60 program runs as a coroutine on its own stack, the
// program counter picks a compiled function or the interpreter, and the budget of cycles
// that the board grants per line decides when control goes back to the board.
#include "core/recompiler/rec_runtime.h"

#include "core/v60/v60.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

namespace rec {

runtime_state runtime;

namespace {

const entry empty_table[1] = {{0, nullptr}};

std::unordered_set<uint32_t> noted;             // program counters already reported
std::set<std::pair<uint32_t, uint32_t>> leaves; // (function, target) already printed
std::string entries_path = "build/cov/runtime_entries.txt";
unsigned limit = 16384;
stack_bounds host_stack; // known only to the sanitizer build

stack_bounds coroutine_bounds() {
    const stack_area& stack = coroutine_stack();
    return {stack.base, stack.size};
}

// Runs the instruction at the program counter through the interpreter's handler and
// returns its length (0 when the handler set the program counter), the counter advanced.
uint32_t execute_one(uint8_t& opcode) {
    v60_device& cpu = *runtime.cpu;
    opcode = cpu.fetch8(*runtime.pc);
    const v60_device::op_handler handler = v60_device::opcode_table[opcode];
    const uint32_t length = (cpu.*handler)();
    if (length) *runtime.pc += length;
    return length;
}

// Charges one instruction and serves the host and the interrupt line when needed.
void charge() {
    runtime.cycles_left -= 8;
    if (runtime.cycles_left <= 0 || runtime.cpu->m_irq_line) service();
}

void note_missing(uint32_t address) {
    if (!noted.insert(address).second) return;
    if (std::FILE* f = std::fopen(entries_path.c_str(), "a")) {
        std::fprintf(f, "entry %06x\n", address);
        std::fclose(f);
    }
    if (std::getenv("REC_VERBOSE"))
        std::fprintf(stderr,
                     "rec: interpreting %06x (not recompiled yet; noted for the next build)\n",
                     address);
}

// Interprets from the program counter until the code returns from where it started.
void interpret() {
    unsigned depth = 0;
    for (;;) {
        uint8_t opcode;
        const uint32_t length = execute_one(opcode);
        charge();
        if (length) continue;
        if (opcode_calls(opcode)) {
            depth++;
        } else if (opcode_returns(opcode)) {
            if (depth == 0) return;
            depth--;
        }
    }
}

// Too many native frames: drop them all and carry on from the coroutine's base. No V60
// state lives in them, so the program continues at its program counter unchanged.
[[noreturn]] void unwind_to_base() {
    const stack_area& stack = coroutine_stack();
    void* fresh = nullptr;
    void* discarded = nullptr;
    make_context(&fresh, stack.base, stack.size, coroutine_main, nullptr);
    switch_context(&discarded, &fresh, coroutine_bounds(), nullptr, true);
    __builtin_unreachable();
}

void yield() {
    stack_bounds from;
    switch_context(&runtime.coroutine_sp, &runtime.host_sp, host_stack, &from);
    if (from.bottom) host_stack = from;
}

} // namespace

unsigned nesting_limit() { return limit; }
void set_nesting_limit(unsigned n) { limit = std::max(n, 2u); }

void set_runtime_entries_path(const std::string& path) { entries_path = path; }

void install_entry_table(const entry* entries, size_t count) {
    runtime.entries = count ? entries : empty_table;
    runtime.entry_count = count;
}

void start(v60_device* cpu) {
    runtime.pc = &cpu->m_regs[V60_PC];
    runtime.cpu = cpu;
    cpu->m_cycles_ptr = &runtime.cycles_left;
    runtime.cycles_left = 0;
    if (!runtime.entries) runtime.entries = empty_table;
    const stack_area& stack = coroutine_stack();
    if (runtime.coroutine_sp) forget_frames(runtime.coroutine_sp);
    make_context(&runtime.coroutine_sp, stack.base, stack.size, coroutine_main, nullptr);
    runtime.depth = 0;
    runtime.max_depth = 0;
}

void start(v60_device* cpu, execute_hook& hook) {
    start(cpu);
    hook = run_cycles;
}

void stop(v60_device* cpu, execute_hook& hook) {
    hook = nullptr;
    cpu->m_cycles_ptr = &cpu->m_cycles;
}

void run_cycles(int cycles) {
    const int64_t budget = int64_t(runtime.cycles_left) + cycles;
    runtime.cycles_left = int32_t(std::clamp<int64_t>(budget, INT32_MIN, INT32_MAX));
    switch_context(&runtime.host_sp, &runtime.coroutine_sp, coroutine_bounds(), nullptr);
}

void coroutine_main(void*) {
    stack_bounds from;
    context_entered(&from);
    if (from.bottom && from.bottom != coroutine_stack().base) host_stack = from;
    runtime.depth = 0;
    for (;;) dispatch(*runtime.pc);
}

void dispatch(uint32_t address) {
    if (++runtime.depth > limit) unwind_to_base();
    runtime.max_depth = std::max(runtime.max_depth, runtime.depth);
    const entry* end = runtime.entries + runtime.entry_count;
    const entry* e = std::lower_bound(runtime.entries, end, address,
                                      [](const entry& x, uint32_t a) { return x.pc < a; });
    if (e != end && e->pc == address) {
        e->code(runtime.cpu);
    } else {
        note_missing(address);
        interpret();
    }
    runtime.depth--;
}

void service() {
    v60_device& cpu = *runtime.cpu;
    bool taken = false;
    const auto try_take = [&] {
        cpu.m_irq_taken = 0;
        cpu.try_interrupt();
        taken = cpu.m_irq_taken != 0;
    };
    if (cpu.m_irq_line) try_take();
    while (runtime.cycles_left <= 0) {
        yield();
        if (!taken && cpu.m_irq_line) try_take();
    }
    if (taken) dispatch(*runtime.pc);
}

void log_leave(uint32_t function_entry, uint32_t target) {
    if (!std::getenv("REC_LOG_LEAVE")) return;
    if (leaves.insert({function_entry, target}).second)
        std::fprintf(stderr, "rec: f_%06x jumps out to %06x\n", function_entry, target);
}

uint32_t native_interpret_one() {
    uint8_t opcode;
    const uint32_t length = execute_one(opcode);
    charge();
    return length;
}

void native_service() { service(); }
void native_dispatch_current() { dispatch(*runtime.pc); }
void native_dispatch_to(uint32_t target) { dispatch(target); }

uint32_t native_read8(uint32_t address) {
    // An I/O space whose bus keeps the default read answers 0xFF either way.
    return runtime.cpu->m_program->read8(address & 0xffffff);
}

} // namespace rec
