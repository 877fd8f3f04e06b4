// Fujitsu MB86233 DSP interpreter used by the geometry coprocessor's low-level path.
//
// mb86233.cpp: reset, the register views, the cycle loop and logging; mb86233_exec.cpp: decode
// and execution by instruction type, address units, branches; mb86233_alu.cpp: the ALU codes
// (their two commit points are inline at the end of this file). The core reaches program memory, data memory, I/O ports and external
// registers only through mb86233_bus; its owner implements the bus and owns the core.
#pragma once

#include <cstdint>

struct mb86233_core;

class mb86233_bus {
public:
    virtual ~mb86233_bus() = default;
    virtual uint32_t rom_read(uint16_t address) = 0;
    // May refuse the read: it then calls the core's refuse_read and returns anything; the core
    // abandons the instruction.
    virtual uint32_t data_read(uint16_t address) = 0;
    virtual void data_write(uint16_t address, uint32_t value) = 0;
    virtual uint32_t io_read(uint16_t address) = 0;
    virtual void io_write(uint16_t address, uint32_t value) = 0;
    virtual uint32_t ext_reg_read(uint32_t) { return 0; }
    virtual void ext_reg_write(uint32_t, uint32_t) {}
    // A read that only looked at its data sets the core's held_reads; when the instruction
    // completes (or is abandoned) the core calls this once, so that the bus consumes the data
    // only for a completed instruction.
    virtual void settle_reads(bool completed) { (void)completed; }
};

// printf-style message on standard error, printed only when MB86233_LOG is set.
void mb86233_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct mb86233_core {
    // Status bits.
    static constexpr uint32_t zero_bit = 0x2;
    static constexpr uint32_t negative_bit = 0x8;
    static constexpr uint32_t flag_bits = 0x8aa; // cleared by every flag-setting result
    static constexpr uint32_t counter0_expired = 1u << 30;
    static constexpr uint32_t counter1_expired = 1u << 31;

    mb86233_bus* bus = nullptr;
    bool stopped = false;
    int32_t cycles = 0;
    uint32_t status = 0xf8000003;
    uint32_t op_a = 0;
    uint32_t op_b = 0;
    uint32_t acc = 0;
    uint32_t prod = 0;
    uint32_t alu_mask = 0, alu_set = 0;
    uint32_t alu_r1 = 0, alu_r2 = 0;
    uint16_t prev_pc = 0;
    uint16_t pc = 0;
    uint16_t reg8 = 0;
    uint16_t base0 = 0, base1 = 0;
    uint16_t index0 = 0, index1 = 0;
    uint16_t incr0 = 0, incr1 = 0;
    uint16_t vsm_mask = 7;
    uint16_t pc_stack[4] = {};
    uint16_t reg60 = 0;
    uint16_t mode = 1;
    uint8_t repeat = 1;
    uint8_t reg52 = 1;
    uint8_t counter0 = 1, counter1 = 1;
    uint8_t shift = 0;
    uint8_t vsm_bits = 0;
    uint8_t inputs[4] = {}; // never driven by the board: conditions 10-12 and 18 are false
    bool stall = false;
    bool held_reads = false; // see mb86233_bus::settle_reads

    void reset();
    // A bus's refusal of a data read (an empty input FIFO): the core stops at once and abandons
    // the instruction, to retry it on the next run.
    void refuse_read() {
        stall = stopped = true;
        cycles = 0;
    }
    // Executes instructions while cycles > 0; returns early when a read stalls.
    void run();
    uint32_t read_reg(uint32_t number);
    void write_reg(uint32_t number, uint32_t value);

private:
    // One ALU evaluation: the pending results and how they reach the registers.
    enum class commit : uint8_t { none, early, late_acc, late_acc_prod, late_flags, late_prod };
    struct alu_result {
        uint32_t r1 = 0, r2 = 0, set = 0;
        commit kind = commit::none;
    };
    alu_result alu_evaluate(uint32_t code) const;
    alu_result alu_stage(uint32_t code) const { return code ? alu_evaluate(code) : alu_result{}; }
    void commit_early(const alu_result& r);
    void commit_late(const alu_result& r);
    // How an instruction ended: completed, abandoned on a stall, or completed outside the
    // repeat step (the repeat-setting instruction).
    enum class outcome : uint8_t { done, abandoned, no_repeat };
    // One side of a data transfer: what it reads or writes and, for memories and ports,
    // the address unit, the 9-bit address field and the constant added to the address.
    enum class place : uint8_t { data, io, rom, reg };
    struct end {
        place where;
        uint8_t unit;
        uint16_t field; // address field, or register number for place::reg
        uint16_t offset;
    };

    outcome execute(uint32_t word);
    outcome exec_dual_load(uint32_t word);
    outcome exec_transfer(uint32_t word);
    outcome exec_register_transfer(uint32_t word, const alu_result& alu);
    outcome exec_misc(uint32_t word);
    outcome exec_branch(uint32_t word);
    outcome transfer(const end& from, const end& to, const alu_result& alu);
    uint32_t read_end(const end& from);
    void write_end(const end& to, uint32_t value);

    uint16_t address(int unit, uint32_t field) const;
    void advance(int unit, uint32_t field);
    bool condition(uint32_t c) const;
    void count_loop(uint32_t c);
    void push_pc(uint16_t address);
    uint32_t* data_register(uint32_t number);
    void set_status_flags(uint32_t set) { status = (status & ~flag_bits) | set; }
};

// The two commit points of a pending ALU result (see mb86233_alu.cpp for the codes).
inline void mb86233_core::commit_early(const alu_result& r) {
    if (r.kind != commit::early) return;
    acc = alu_r1 = r.r1;
    alu_mask = flag_bits;
    alu_set = r.set;
    set_status_flags(r.set);
}

inline void mb86233_core::commit_late(const alu_result& r) {
    switch (r.kind) {
        case commit::none:
        case commit::early: return;
        case commit::late_prod:
            prod = alu_r1 = r.r1;
            alu_mask = alu_set = 0;
            --cycles;
            return;
        case commit::late_acc_prod: prod = alu_r2 = r.r2; [[fallthrough]];
        case commit::late_acc: acc = alu_r1 = r.r1; break;
        case commit::late_flags: break;
    }
    alu_mask = flag_bits;
    alu_set = r.set;
    set_status_flags(r.set);
    --cycles;
}
