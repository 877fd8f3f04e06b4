// V60 -> x86-64 recompiler: the code map, the code analyser, native code generation and
// the coroutine runtime that runs the V60 program with a cycle budget per board line.
// Files: rec.h this interface; code_map.cpp the map file; analyser.cpp decoding the program
// into functions (through the disassembler: v60dasm.{h,cpp}, v60dasm_table.cpp,
// disasm_interface.h); codegen.{h,cpp} native code with sljit; runtime.cpp dispatch, the
// budget and the interpreter fallback; context.cpp the coroutine's stack switching;
// rec_runtime.h the internals shared by these and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class v60_device;

namespace rec {

// ---- runtime ----

// A compiled function: native code that takes the device pointer (and ignores it).
using native_code = void (*)(v60_device*);

// One installed function: its V60 entry address and its native code.
struct entry {
    uint32_t pc;
    native_code code;
};

// What runs the V60 program for a number of cycles: the board's execute hook.
using execute_hook = std::function<void(int cycles)>;

// Attaches the runtime to the device and makes a fresh coroutine that, when first
// entered, dispatches from the device's current program counter. The device then charges
// its cycles to the runtime's budget.
void start(v60_device* cpu);
// The switch to native code in one step: start, and the hook set to run_cycles. Again after
// every reset of the board, whose reset gives the device its own cycle counter back.
void start(v60_device* cpu, execute_hook& hook);
// Back to the interpreter: the device counts its own cycles and the hook is cleared.
void stop(v60_device* cpu, execute_hook& hook);
// Adds the cycles to the budget and runs the V60 program until it has used it up.
void run_cycles(int cycles);
// Installs the table of compiled functions (sorted by pc, no duplicates; not owned).
void install_entry_table(const entry* entries, size_t count);

// Where newly met entry points are appended ("build/cov/runtime_entries.txt" unless set).
void set_runtime_entries_path(const std::string& path);

// ---- code map and analysis ----

struct code_map {
    std::set<uint32_t> entries;                   // function entries
    std::map<uint32_t, std::set<uint32_t>> edges; // indirect source -> targets
    std::set<uint32_t> pcs;                       // extra addresses to decode from
};

enum class instruction_kind : uint8_t {
    normal = 0,
    branch = 1,
    jump = 2,
    call = 3,
    ret = 4,
    bad = 5
};
const char* kind_name(instruction_kind kind);

// Opcode bytes that enter a subroutine or a trap, and those that return from one.
inline bool opcode_calls(uint8_t op) {
    switch (op) {
        case 0x48:
        case 0x49:
        case 0xC9:
        case 0xE8:
        case 0xE9:
        case 0xF8:
        case 0xF9: return true;
        default: return false;
    }
}

inline bool opcode_returns(uint8_t op) {
    switch (op) {
        case 0xCA:
        case 0xE2:
        case 0xE3:
        case 0xEA:
        case 0xEB:
        case 0xFA:
        case 0xFB: return true;
        default: return false;
    }
}

struct instruction {
    uint32_t pc = 0;
    uint32_t length = 0;
    uint8_t opcode = 0;
    instruction_kind kind = instruction_kind::normal;
    std::string text;
    std::vector<uint32_t> targets;      // direct targets, in the order found
    std::vector<uint32_t> edge_targets; // the map's indirect targets (branch, jump)
};

struct function {
    uint32_t entry = 0;
    std::vector<uint32_t> pcs; // entry first, then ascending
};

struct analysis {
    std::map<uint32_t, instruction> instructions;
    std::vector<function> functions;              // ascending entry
    std::map<uint32_t, std::set<uint32_t>> edges; // cleaned edges
};

// Finds the program's functions from the map's entries, edges and extra addresses and
// the reset address; `image` is the flat address space (address = index).
analysis analyse(const std::vector<uint8_t>& image, const code_map& map, bool keep_text);

// Reads "entry", "edge", "irq" and "pc" lines into the map; false when the file does not
// open. Lines that do not parse completely are ignored.
bool load_code_map(code_map& map, const std::string& path);
// Writes a code map (entries and cleaned edges) and a readable listing of an analysis.
void write_code_map(const analysis& a, const char* path);
void write_listing(const analysis& a, const char* path);

// ---- native code ----

struct stats {
    size_t functions = 0;
    size_t instructions = 0;
    size_t native_ops = 0;
    size_t code_bytes = 0;
    double milliseconds = 0;
};

// Compiles every function of the analysis of `image` and `map` and installs the new
// entry table. False (stats untouched, previous build kept) when a function's native code
// cannot be made. `start` must have run before.
bool recompile(const std::vector<uint8_t>& image, const code_map& map, stats* out);

} // namespace rec
