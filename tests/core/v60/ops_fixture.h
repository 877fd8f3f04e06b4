// Test support for the instruction families: runs one two-operand instruction on register
// operands many times over and compares it with a reference model.
#pragma once

#include "ops_reference.h"
#include "v60_fixture.h"

#include <string>

namespace v60_test {

class ops_fixture : public v60_fixture {
protected:
    // Bits above the operand width in the destination register; they must survive.
    static constexpr uint32_t high_junk = 0xa5c3e100;

    using v60_fixture::set_flags;
    void set_flags(const v60ref::flags& f) { set_flags(f.cy, f.ov, f.s, f.z); }
    v60ref::flags get_flags() const {
        return {cpu.m_flag_cy, cpu.m_flag_ov, cpu.m_flag_s, cpu.m_flag_z};
    }

    // Places "op  R1, R2" (format I, the register R2 second) at the origin.
    void load_reg_reg(uint8_t opcode) {
        assembler a(origin);
        a.op2(opcode, reg(1), reg(2));
        load(a);
        bus.logging = false;
    }

    // Runs the loaded "op R1, R2" with R1 = b, R2 = a (n-bit, junk above) and the flags;
    // returns R2's n bits and the flags. Checks the length and the untouched high bits.
    v60ref::outcome run_reg_reg(int n, uint32_t a, uint32_t b, const v60ref::flags& in) {
        const uint32_t mask = uint32_t(v60ref::mask_of(n));
        cpu.m_regs[1] = b;
        cpu.m_regs[2] = (high_junk & ~mask) | (a & mask);
        set_flags(in);
        cpu.pc() = origin;
        cpu.step();
        EXPECT_EQ(cpu.pc(), origin + 3);
        EXPECT_EQ(cpu.m_regs[2] & ~mask, high_junk & ~mask);
        return {cpu.m_regs[2] & mask, get_flags()};
    }
};

// Collects mismatches of a long sweep and reports the first few.
struct mismatch_report {
    std::string name;
    int count = 0;
    void check(const v60ref::outcome& got, const v60ref::outcome& want, const std::string& what) {
        if (got == want) return;
        if (count++ < 6) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "got %x cy%u ov%u s%u z%u, want %x cy%u ov%u s%u z%u",
                          got.r, got.f.cy, got.f.ov, got.f.s, got.f.z, want.r, want.f.cy, want.f.ov,
                          want.f.s, want.f.z);
            ADD_FAILURE() << name << " " << what << ": " << buf;
        }
    }
    ~mismatch_report() {
        if (count > 6) ADD_FAILURE() << name << ": " << count << " mismatches in all";
    }
};

// Flags to start from, varied with the operands so that kept flags are seen to be kept;
// a set CY is sometimes the byte 8 that a PSW write leaves.
inline v60ref::flags start_flags(uint32_t a, uint32_t b, uint8_t carry) {
    v60ref::flags f;
    f.cy = carry ? ((a ^ b) & 4 ? 8 : 1) : 0;
    f.ov = (a >> 1) & 1;
    f.s = (b >> 2) & 1;
    f.z = ((a + b) >> 3) & 1;
    return f;
}

// Values at the edges of an n-bit operand.
inline std::vector<uint32_t> boundary_values(int n) {
    const uint32_t max = uint32_t(v60ref::mask_of(n)), sign = 1u << (n - 1);
    return {0,
            1,
            2,
            3,
            7,
            sign - 2,
            sign - 1,
            sign,
            sign + 1,
            max - 2,
            max - 1,
            max,
            0x55555555u & max,
            0xaaaaaaaau & max,
            0x12345678u & max};
}

} // namespace v60_test
