// Native code generation: one x86-64 function per V60 function, emitted with sljit. The
// code is call-threaded: most instructions call the interpreter's handler through the
// runtime; the native code holds the control flow between them and runs five instructions
// itself (byte load, bit test, be, bne, br).
#include "core/recompiler/codegen.h"

#include "core/recompiler/rec_runtime.h"
#include "core/recompiler/std_regex.h"
#include "core/v60/v60.h"

extern "C" {
#include "sljitLir.h"
}

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace rec {

// Indexed like the analysis's functions; the index compiled into each function's code finds its
// record here.
std::vector<compiled_function> compiled_functions;
// Sorted by pc; install_entry_table receives a pointer into this vector's storage.
std::vector<entry> entry_table;

// Reached from a function's lookup tail when the program counter is none of its instructions. It
// logs leaving the function and dispatches at the current program counter.
void native_jump_out(size_t function_index) {
    log_leave(compiled_functions[function_index].entry, *runtime.pc);
    dispatch(*runtime.pc);
}

// Returns the native address of the label for the current program counter inside the function, or
// nullptr when that is not one of its instructions.
void* native_lookup_label(size_t function_index) {
    const auto& addresses = compiled_functions[function_index].addresses;
    const auto it = addresses.find(*runtime.pc);
    return it == addresses.end() ? nullptr : it->second;
}

namespace {

// The addresses of the device's fields and of the budget, fixed once the device has its
// final place.
struct field_addresses {
    // Stored as immediates in the generated code. flags holds cy, ov, s and z in that order, which
    // flag_cy, flag_z and emit_zero_branch's loop rely on.
    sljit_sw pc, regs, flags[4], irq_line, cycles_left;

    explicit field_addresses(v60_device& cpu)
        : pc(sljit_sw(&cpu.m_regs[V60_PC])),
          regs(sljit_sw(&cpu.m_regs[0])), flags{sljit_sw(&cpu.m_flag_cy), sljit_sw(&cpu.m_flag_ov),
                                                sljit_sw(&cpu.m_flag_s), sljit_sw(&cpu.m_flag_z)},
          irq_line(sljit_sw(&cpu.m_irq_line)), cycles_left(sljit_sw(&runtime.cycles_left)) {}
    sljit_sw reg(unsigned n) const { return regs + sljit_sw(n * sizeof(uint32_t)); }
};
constexpr int flag_cy = 0, flag_z = 3;

// R0 carries the program counter for comparisons, and call arguments and results; R1 is only a
// temporary.
constexpr sljit_s32 R0 = SLJIT_R0, R1 = SLJIT_R1;
constexpr sljit_s32 MEM = SLJIT_MEM0();

// Decimal or hexadecimal capture to a number; false when it does not fit.
bool parse(const std::ssub_match& m, int base, uint32_t& out) {
    const char* first = &*m.first;
    const char* last = first + m.length();
    const auto [end, error] = std::from_chars(first, last, out, base);
    return error == std::errc() && end == last;
}

// Emits one function: a label for each instruction in fn.pcs order, an entry check, and one shared
// lookup tail that every exit of unknown destination jumps to.
class function_emitter {
public:
    function_emitter(sljit_compiler* c, size_t index, const function& fn, const analysis& an,
                     const field_addresses& at, bool native_ops_allowed)
        : c(c), index(index), fn(fn), an(an), at(at), native_allowed(native_ops_allowed),
          members(fn.pcs.begin(), fn.pcs.end()) {}

    // Emits the whole function; the labels of its instructions are kept for their addresses.
    void emit();
    void emit_cycle_check();
    void emit_native_op_exit(const instruction& insn, uint32_t fall, bool use_targets);

    // Each instruction's label, read as an address after code generation.
    std::unordered_map<uint32_t, sljit_label*> labels;
    size_t native_ops = 0;

private:
    sljit_compiler* c;
    size_t index;
    const function& fn;
    const analysis& an;
    const field_addresses& at;
    bool native_allowed;
    // fn's addresses, used to test whether a jump target is a member.
    std::unordered_set<uint32_t> members;
    // Jumps whose destination is the lookup tail, bound when the tail is emitted.
    std::vector<sljit_jump*> to_tail;
    // Jumps to member instructions, paired with their addresses. They are bound at the end of
    // emit, once every label exists.
    std::vector<std::pair<sljit_jump*, uint32_t>> pending;

    bool member(uint32_t a) const { return members.count(a) != 0; }

    // ---- emission helpers ----
    void load_pc() { sljit_emit_op1(c, SLJIT_MOV32, R0, 0, MEM, at.pc); }
    void store_pc(uint32_t value) {
        sljit_emit_op1(c, SLJIT_MOV32, MEM, at.pc, SLJIT_IMM, sljit_sw(value));
    }
    template <class F>
    void call(F* function, sljit_s32 arg_types) {
        sljit_emit_icall(c, SLJIT_CALL, arg_types, SLJIT_IMM, SLJIT_FUNC_ADDR(function));
    }
    sljit_jump* cmp32(sljit_s32 type, sljit_s32 reg, sljit_sw value) {
        return sljit_emit_cmp(c, type | SLJIT_32, reg, 0, SLJIT_IMM, value);
    }
    void jump_tail_if(sljit_s32 type, sljit_sw value) { to_tail.push_back(cmp32(type, R0, value)); }
    void jump_tail() { to_tail.push_back(sljit_emit_jump(c, SLJIT_JUMP)); }
    void jump_to(uint32_t a) { pending.push_back({sljit_emit_jump(c, SLJIT_JUMP), a}); }
    void here(sljit_jump* j) { sljit_set_label(j, sljit_emit_label(c)); }
    void ret() { sljit_emit_return_void(c); }
    // Program counter (in R0) equal to a target of this function: go to its label.
    void branch_to_members(const std::vector<uint32_t>& targets) {
        for (uint32_t t : targets)
            if (member(t)) pending.push_back({cmp32(SLJIT_EQUAL, R0, sljit_sw(t)), t});
    }

    // ---- instructions ----
    bool emit_native(const instruction& insn, uint32_t fall);
    bool emit_byte_load(const instruction& insn, uint32_t fall);
    bool emit_bit_test(const instruction& insn, uint32_t fall);
    void emit_zero_branch(const instruction& insn, uint32_t fall);
    void emit_unconditional(const instruction& insn);
    void emit_ordinary(const instruction& insn, uint32_t fall);
    void emit_fall_through(uint32_t fall, uint32_t next);
    void emit_lookup_tail();
};

// Each native instruction costs 8 units of the budget. native_service is called when the budget
// falls to 0 or below (5 left becomes -3) or when the interrupt line is non-zero, and is skipped
// otherwise.
void function_emitter::emit_cycle_check() {
    sljit_emit_op1(c, SLJIT_MOV32, R0, 0, MEM, at.cycles_left);
    sljit_emit_op2(c, SLJIT_SUB32, R0, 0, R0, 0, SLJIT_IMM, 8);
    sljit_emit_op1(c, SLJIT_MOV32, MEM, at.cycles_left, R0, 0);
    sljit_jump* spent = cmp32(SLJIT_SIG_LESS_EQUAL, R0, 0);
    sljit_emit_op1(c, SLJIT_MOV32_U8, R0, 0, MEM, at.irq_line);
    sljit_jump* quiet = cmp32(SLJIT_EQUAL, R0, 0);
    here(spent);
    call(native_service, SLJIT_ARGS0V());
    here(quiet);
}

// Service may change the program counter, so it is read again. With use_targets, a member target
// jumps to its label; fall continues inline; any other value goes to the tail.
void function_emitter::emit_native_op_exit(const instruction& insn, uint32_t fall,
                                           bool use_targets) {
    load_pc();
    if (use_targets) branch_to_members(insn.targets);
    jump_tail_if(SLJIT_NOT_EQUAL, sljit_sw(fall));
}

// Accepts only the form with an absolute hex address and a register 0-31. The register's low byte
// is replaced and its upper 24 bits kept, so 0x12345678 with byte 0xAB becomes 0x123456AB. No flag
// is written.
bool function_emitter::emit_byte_load(const instruction& insn, uint32_t fall) {
    static const std::regex pattern(R"(^mov\.b\s+([0-9A-F]+), R(\d+)$)");
    std::smatch m;
    uint32_t address = 0, reg = 0;
    if (!std::regex_match(insn.text, m, pattern) || !parse(m[1], 16, address) ||
        !parse(m[2], 10, reg) || reg > 31)
        return false;
    sljit_emit_op1(c, SLJIT_MOV32, R0, 0, SLJIT_IMM, sljit_sw(address));
    call(native_read8, SLJIT_ARGS1(32, 32));
    // Keeps only the low 8 bits of native_read8's result.
    sljit_emit_op2(c, SLJIT_AND32, R0, 0, R0, 0, SLJIT_IMM, 0xFF);
    sljit_emit_op1(c, SLJIT_MOV32, R1, 0, MEM, at.reg(reg));
    sljit_emit_op2(c, SLJIT_AND32, R1, 0, R1, 0, SLJIT_IMM, sljit_sw(int32_t(0xFFFFFF00)));
    sljit_emit_op2(c, SLJIT_OR32, R1, 0, R1, 0, R0, 0);
    sljit_emit_op1(c, SLJIT_MOV32, MEM, at.reg(reg), R1, 0);
    store_pc(fall);
    emit_cycle_check();
    emit_native_op_exit(insn, fall, false);
    return true;
}

// CY gets the tested bit and Z its inverse: testing bit 3 of 0x08 gives CY 1 and Z 0. The other
// flags are left alone.
bool function_emitter::emit_bit_test(const instruction& insn, uint32_t fall) {
    static const std::regex pattern(R"(^test1\s+#([0-9A-F]+), R(\d+)$)");
    std::smatch m;
    uint32_t bit = 0, reg = 0;
    if (!std::regex_match(insn.text, m, pattern) || !parse(m[1], 16, bit) ||
        !parse(m[2], 10, reg) || reg > 31 || bit > 31)
        return false;
    sljit_emit_op1(c, SLJIT_MOV32, R0, 0, MEM, at.reg(reg));
    if (bit) sljit_emit_op2(c, SLJIT_LSHR32, R0, 0, R0, 0, SLJIT_IMM, sljit_sw(bit));
    sljit_emit_op2(c, SLJIT_AND32, R0, 0, R0, 0, SLJIT_IMM, 1);
    sljit_emit_op1(c, SLJIT_MOV32_U8, MEM, at.flags[flag_cy], R0, 0);
    sljit_emit_op2(c, SLJIT_XOR32, R0, 0, R0, 0, SLJIT_IMM, 1);
    sljit_emit_op1(c, SLJIT_MOV32_U8, MEM, at.flags[flag_z], R0, 0);
    store_pc(fall);
    emit_cycle_check();
    emit_native_op_exit(insn, fall, false);
    return true;
}

void function_emitter::emit_zero_branch(const instruction& insn, uint32_t fall) {
    // The flag bytes become 0 or 1, as the interpreter's branch leaves them; R0 ends up
    // holding the zero flag.
    for (sljit_sw flag : at.flags) {
        sljit_emit_op1(c, SLJIT_MOV32_U8, R0, 0, MEM, flag);
        sljit_emit_op2u(c, SLJIT_SUB32 | SLJIT_SET_Z, R0, 0, SLJIT_IMM, 0);
        sljit_emit_op_flags(c, SLJIT_MOV32, R0, 0, SLJIT_NOT_EQUAL);
        sljit_emit_op1(c, SLJIT_MOV32_U8, MEM, flag, R0, 0);
    }
    // Masking bit 4 pairs 0x64 with 0x74, taken when Z is set, and 0x65 with 0x75, taken when Z is
    // clear.
    const bool on_zero = (insn.opcode & 0xEF) == 0x64;
    sljit_jump* taken = cmp32(SLJIT_EQUAL, R0, on_zero ? 1 : 0);
    store_pc(fall);
    sljit_jump* done = sljit_emit_jump(c, SLJIT_JUMP);
    here(taken);
    // emit_native chooses this path only for an instruction with exactly one target.
    store_pc(insn.targets[0]);
    here(done);
    emit_cycle_check();
    emit_native_op_exit(insn, fall, true);
}

// Stores the target, then after the cycle check jumps to its label when it is a member and to the
// tail otherwise. No fall-through code follows.
void function_emitter::emit_unconditional(const instruction& insn) {
    const uint32_t target = insn.targets[0];
    store_pc(target);
    emit_cycle_check();
    load_pc();
    branch_to_members(insn.targets);
    jump_tail();
}

bool function_emitter::emit_native(const instruction& insn, uint32_t fall) {
    // Masking bit 4 makes 0x6A and 0x7A one group: the br forms with 8-bit and 16-bit
    // displacements.
    const uint8_t group = insn.opcode & 0xEF;
    const bool one_target = insn.targets.size() == 1;
    // Tried first and matched on the text, so neither applies when the analysis kept no text.
    if (emit_byte_load(insn, fall) || emit_bit_test(insn, fall)) return true;
    if ((group == 0x64 || group == 0x65) && one_target) {
        emit_zero_branch(insn, fall);
        return true;
    }
    if (group == 0x6A && one_target) {
        emit_unconditional(insn);
        return true;
    }
    return false;
}

// A zero result from native_interpret_one sends a normal instruction to the tail, a branch or jump
// to its targets, and a call into native_dispatch_current. A non-zero result goes on to the
// fall-through code, except for a jump, which goes to the tail.
void function_emitter::emit_ordinary(const instruction& insn, uint32_t fall) {
    call(native_interpret_one, SLJIT_ARGS0(32));
    // Compares the program counter with the direct targets and the edge targets that are members;
    // any other value goes to the tail.
    const auto to_targets = [&] {
        load_pc();
        branch_to_members(insn.targets);
        branch_to_members(insn.edge_targets);
        jump_tail();
    };
    switch (insn.kind) {
        case instruction_kind::normal: jump_tail_if(SLJIT_EQUAL, 0); break;
        case instruction_kind::branch: {
            sljit_jump* not_taken = cmp32(SLJIT_NOT_EQUAL, R0, 0);
            to_targets();
            here(not_taken);
            break;
        }
        case instruction_kind::jump:
            jump_tail_if(SLJIT_NOT_EQUAL, 0);
            to_targets();
            break;
        case instruction_kind::call: {
            sljit_jump* not_taken = cmp32(SLJIT_NOT_EQUAL, R0, 0);
            // After the callee has run, code continues inline only if the program counter is back
            // at the return address.
            call(native_dispatch_current, SLJIT_ARGS0V());
            load_pc();
            jump_tail_if(SLJIT_NOT_EQUAL, sljit_sw(fall));
            here(not_taken);
            break;
        }
        case instruction_kind::ret:
        // Leaves the native function; ret and bad instructions get no fall-through code.
        case instruction_kind::bad: ret(); break;
    }
}

// Emits nothing when the next instruction is fall itself. A member fall is reached by a jump.
// Otherwise the runtime is sent to fall and the function returns.
void function_emitter::emit_fall_through(uint32_t fall, uint32_t next) {
    if (next == fall) return;
    if (member(fall)) {
        jump_to(fall);
        return;
    }
    sljit_emit_op1(c, SLJIT_MOV32, R0, 0, SLJIT_IMM, sljit_sw(fall));
    call(native_dispatch_to, SLJIT_ARGS1V(32));
    ret();
}

// Every exit of unknown destination lands here. A label of this function for the program counter
// is jumped to directly; any other value leaves through native_jump_out.
void function_emitter::emit_lookup_tail() {
    sljit_label* tail = sljit_emit_label(c);
    for (sljit_jump* j : to_tail) sljit_set_label(j, tail);
    sljit_emit_op1(c, SLJIT_MOV, R0, 0, SLJIT_IMM, sljit_sw(index));
    call(native_lookup_label, SLJIT_ARGS1(P, W));
    sljit_jump* none = sljit_emit_cmp(c, SLJIT_EQUAL, R0, 0, SLJIT_IMM, 0);
    sljit_emit_ijump(c, SLJIT_JUMP, R0, 0);
    here(none);
    sljit_emit_op1(c, SLJIT_MOV, R0, 0, SLJIT_IMM, sljit_sw(index));
    call(native_jump_out, SLJIT_ARGS1V(W));
    ret();
}

void function_emitter::emit() {
    // Takes one pointer argument and uses two scratch registers and one saved register.
    sljit_emit_enter(c, 0, SLJIT_ARGS1V(P), 2, 1, 0);
    load_pc();
    // Code entered with the program counter elsewhere goes through the lookup tail, so a function
    // can start at any of its instructions.
    jump_tail_if(SLJIT_NOT_EQUAL, sljit_sw(fn.entry));
    for (size_t i = 0; i < fn.pcs.size(); i++) {
        const uint32_t a = fn.pcs[i];
        const instruction& insn = an.instructions.at(a);
        const uint32_t fall = a + insn.length;
        // The last instruction's next is ~fall, which never equals fall, so its fall-through code
        // is always emitted.
        const uint32_t next = i + 1 < fn.pcs.size() ? fn.pcs[i + 1] : ~fall;
        labels[a] = sljit_emit_label(c);
        if (native_allowed && emit_native(insn, fall)) {
            native_ops++;
            if ((insn.opcode & 0xEF) == 0x6A) continue; // br: no fall-through
        } else {
            emit_ordinary(insn, fall);
            // Jumps, returns and bad instructions end inside emit_ordinary and need no
            // fall-through code.
            if (insn.kind != instruction_kind::normal && insn.kind != instruction_kind::branch &&
                insn.kind != instruction_kind::call)
                continue;
        }
        emit_fall_through(fall, next);
    }
    emit_lookup_tail();
    // labels.at cannot miss here: pending holds only member addresses, and every member got a
    // label.
    for (const auto& [jump, a] : pending) sljit_set_label(jump, labels.at(a));
}

// Compiles one function into its record; false when sljit cannot make it.
bool compile_function(size_t index, const function& fn, const analysis& an,
                      const field_addresses& at, compiled_function& out, stats& sums) {
    sljit_compiler* c = sljit_create_compiler(nullptr);
    if (!c) return false;
    // Setting the environment variable QZ_NO_NATIVE_OPS to any value sends every instruction
    // through the interpreter.
    function_emitter emitter(c, index, fn, an, at, std::getenv("QZ_NO_NATIVE_OPS") == nullptr);
    emitter.emit();
    out.entry = fn.entry;
    // Label addresses exist only after generation, so they are read before the compiler is freed.
    // On failure, the function returns false before out.code is set.
    void* code = sljit_generate_code(c, 0, nullptr);
    if (!code) {
        sljit_free_compiler(c);
        return false;
    }
    out.code = code;
    sums.code_bytes += sljit_get_generated_code_size(c);
    out.addresses.max_load_factor(1.0f);
    out.addresses.reserve(emitter.labels.size());
    for (const auto& [a, label] : emitter.labels)
        out.addresses[a] = reinterpret_cast<void*>(sljit_get_label_addr(label));
    sljit_free_compiler(c);
    sums.functions++;
    sums.instructions += fn.pcs.size();
    sums.native_ops += emitter.native_ops;
    return true;
}

// Frees the code of every record that has some, then empties the vector.
void release(std::vector<compiled_function>& records) {
    for (compiled_function& f : records)
        if (f.code) sljit_free_code(f.code, nullptr);
    records.clear();
}

} // namespace

// Compiles every function of a fresh analysis into a new set. On any failure the new code is freed
// and the installed set stays. Otherwise the old code is freed, the new set replaces it, and the
// entry table is rebuilt and installed. Stats, including the time taken, go to out when it is
// given.
bool recompile(const std::vector<uint8_t>& image, const code_map& map, stats* out) {
    const auto started = std::chrono::steady_clock::now();
    if (!runtime.cpu) {
        std::fprintf(stderr, "rec: no device attached; nothing compiled\n");
        return false;
    }
    const analysis an = analyse(image, map, true);
    const field_addresses at(*runtime.cpu);
    // Built in the analysis's order, so position i holds the index compiled into function i's
    // code.
    std::vector<compiled_function> built(an.functions.size());
    stats sums;
    for (size_t i = 0; i < an.functions.size(); i++) {
        if (!compile_function(i, an.functions[i], an, at, built[i], sums)) {
            std::fprintf(stderr, "rec: couldn't make native code for %06x\n",
                         an.functions[i].entry);
            release(built);
            return false;
        }
    }
    release(compiled_functions);
    compiled_functions = std::move(built);
    entry_table.clear();
    for (const compiled_function& f : compiled_functions)
        entry_table.push_back({f.entry, reinterpret_cast<native_code>(f.code)});
    std::sort(entry_table.begin(), entry_table.end(),
              [](const entry& a, const entry& b) { return a.pc < b.pc; });
    install_entry_table(entry_table.data(), entry_table.size());
    const auto elapsed = std::chrono::steady_clock::now() - started;
    sums.milliseconds =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000000.0;
    if (out) *out = sums;
    return true;
}

} // namespace rec
