// Test support for the V60 core: a RAM-backed, access-logging bus, a small instruction
// encoder for test programs, and a fixture that wires a device to them.
#pragma once

#include "core/v60/v60.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace v60_test {

// One bus access as the core made it.
struct bus_access {
    enum space_t : uint8_t { mem, io, fetch } space;
    bool write;
    uint8_t width; // 8, 16 or 32
    uint32_t address;
    uint32_t value;
    bool operator==(const bus_access&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const bus_access& a) {
    static const char* names[] = {"mem", "io", "fetch"};
    char buf[96];
    std::snprintf(buf, sizeof buf, "{%s %s%u %06x=%x}", names[a.space], a.write ? "W" : "R",
                  a.width, a.address, a.value);
    return os << buf;
}

// 16 MB of RAM behind all twelve bus operations. Data accesses and I/O accesses are logged
// (when `logging` is on); the instruction stream is read through `fetch_port`, which logs
// under its own space. Every address the core passes is checked against the 24-bit range.
class ram_bus : public v60_bus {
public:
    static constexpr uint32_t size = 0x1000000;

    ram_bus() : ram(size, 0) {}

    std::vector<uint8_t> ram;
    std::vector<bus_access> log;
    bool logging = true;
    uint32_t widest_address = 0; // largest address any operation received

    // I/O space: ports are bytes of this map, missing ones read as `io_default`.
    std::map<uint32_t, uint32_t> io_ports;
    uint32_t io_default = 0;
    // A read of `stall_port` sets the device's I/O stall flag `stall_reads` times first.
    uint32_t stall_port = 0xffffffff;
    int stall_reads = 0;
    // Each read of `charge_address` takes one extra cycle through the cycle pointer.
    uint32_t charge_address = 0xffffffff;
    v60_device* cpu = nullptr;

    uint8_t peek8(uint32_t a) const { return ram[a & 0xffffff]; }
    uint16_t peek16(uint32_t a) const { return uint16_t(peek8(a) | peek8(a + 1) << 8); }
    uint32_t peek32(uint32_t a) const { return peek16(a) | uint32_t(peek16(a + 2)) << 16; }
    void poke8(uint32_t a, uint8_t v) { ram[a & 0xffffff] = v; }
    void poke16(uint32_t a, uint16_t v) {
        poke8(a, uint8_t(v));
        poke8(a + 1, uint8_t(v >> 8));
    }
    void poke32(uint32_t a, uint32_t v) {
        poke16(a, uint16_t(v));
        poke16(a + 2, uint16_t(v >> 16));
    }
    void load(uint32_t a, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); i++) poke8(a + uint32_t(i), bytes[i]);
    }

    // Data accesses only (memory and I/O), in order.
    std::vector<bus_access> data_log() const {
        std::vector<bus_access> out;
        for (const bus_access& a : log)
            if (a.space != bus_access::fetch) out.push_back(a);
        return out;
    }

    uint32_t read(bus_access::space_t sp, uint8_t width, uint32_t a) {
        note(a);
        uint32_t v;
        if (sp == bus_access::io) {
            v = io_read(a, width);
        } else {
            v = peek8(a);
            if (width >= 16) v |= uint32_t(peek8(a + 1)) << 8;
            if (width == 32) v |= uint32_t(peek16(a + 2)) << 16;
            if (a == charge_address && cpu) *cpu->m_cycles_ptr -= 1;
        }
        if (logging) log.push_back({sp, false, width, a, v});
        return v;
    }

    void write(bus_access::space_t sp, uint8_t width, uint32_t a, uint32_t v) {
        note(a);
        if (logging) log.push_back({sp, true, width, a, v});
        if (sp == bus_access::io) {
            io_ports[a] = v;
            return;
        }
        poke8(a, uint8_t(v));
        if (width >= 16) poke8(a + 1, uint8_t(v >> 8));
        if (width == 32) poke16(a + 2, uint16_t(v >> 16));
    }

    uint8_t read8(uint32_t a) override { return uint8_t(read(bus_access::mem, 8, a)); }
    void write8(uint32_t a, uint8_t v) override { write(bus_access::mem, 8, a, v); }
    uint16_t read16(uint32_t a) override { return uint16_t(read(bus_access::mem, 16, a)); }
    void write16(uint32_t a, uint16_t v) override { write(bus_access::mem, 16, a, v); }
    uint32_t read32(uint32_t a) override { return read(bus_access::mem, 32, a); }
    void write32(uint32_t a, uint32_t v) override { write(bus_access::mem, 32, a, v); }
    uint8_t io_read8(uint32_t a) override { return uint8_t(read(bus_access::io, 8, a)); }
    void io_write8(uint32_t a, uint8_t v) override { write(bus_access::io, 8, a, v); }
    uint16_t io_read16(uint32_t a) override { return uint16_t(read(bus_access::io, 16, a)); }
    void io_write16(uint32_t a, uint16_t v) override { write(bus_access::io, 16, a, v); }
    uint32_t io_read32(uint32_t a) override { return read(bus_access::io, 32, a); }
    void io_write32(uint32_t a, uint32_t v) override { write(bus_access::io, 32, a, v); }

    // The instruction-stream view of the same RAM.
    struct fetch_view : v60_bus {
        ram_bus* owner;
        explicit fetch_view(ram_bus* o) : owner(o) {}
        uint8_t read8(uint32_t a) override { return uint8_t(owner->read(bus_access::fetch, 8, a)); }
        uint16_t read16(uint32_t a) override {
            return uint16_t(owner->read(bus_access::fetch, 16, a));
        }
        uint32_t read32(uint32_t a) override { return owner->read(bus_access::fetch, 32, a); }
        void write8(uint32_t, uint8_t) override { ADD_FAILURE() << "write through the fetch bus"; }
    } fetch_port{this};

private:
    void note(uint32_t a) {
        if (a > widest_address) widest_address = a;
    }

    uint32_t io_read(uint32_t a, uint8_t width) {
        if (a == stall_port && stall_reads > 0 && cpu) {
            stall_reads--;
            cpu->m_io_stall = 1;
            return 0;
        }
        auto it = io_ports.find(a);
        const uint32_t v = it == io_ports.end() ? io_default : it->second;
        return width == 8 ? (v & 0xff) : width == 16 ? (v & 0xffff) : v;
    }
};

// ---- instruction encoder ----

// One addressing-mode field: its bytes and its m bit. Register operands made by reg() can
// also be placed in the register slot of format I.
struct am {
    std::vector<uint8_t> bytes;
    bool m = false;
    int reg = -1; // >= 0: a plain register operand
};

inline void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v);
    put16(b, v >> 16);
}
inline void put(std::vector<uint8_t>& b, int bits, uint32_t v) {
    if (bits == 8)
        b.push_back(uint8_t(v));
    else if (bits == 16)
        put16(b, v);
    else
        put32(b, v);
}
inline int width_sel(int bits) { return bits == 8 ? 0 : bits == 16 ? 1 : 2; }

inline am reg(int n) { return {{uint8_t(0x60 | n)}, true, n}; }
inline am regind(int n) { return {{uint8_t(0x60 | n)}, false}; }
inline am autoinc(int n) { return {{uint8_t(0x80 | n)}, true}; }
inline am autodec(int n) { return {{uint8_t(0xa0 | n)}, true}; }
inline am immq(int v) { return {{uint8_t(0xe0 | (v & 15))}, false}; }
// Displacement from Rn (bits 8, 16, 32).
inline am disp(int n, int32_t d, int bits = 8) {
    am a{{uint8_t((width_sel(bits) << 5) | n)}, false};
    put(a.bytes, bits, uint32_t(d));
    return a;
}
// Word pointer at Rn + d, the operand where it points.
inline am disp_ind(int n, int32_t d, int bits = 8) {
    am a{{uint8_t(((4 + width_sel(bits)) << 5) | n)}, false};
    put(a.bytes, bits, uint32_t(d));
    return a;
}
// Word pointer at Rn + d1, the operand at pointer + d2.
inline am dbl_disp(int n, int32_t d1, int32_t d2, int bits = 8) {
    am a{{uint8_t((width_sel(bits) << 5) | n)}, true};
    put(a.bytes, bits, uint32_t(d1));
    put(a.bytes, bits, uint32_t(d2));
    return a;
}
// Immediate of 1, 2 or 4 bytes (must match the operand size of the instruction).
inline am imm(uint32_t v, int bits) {
    am a{{0xf4}, false};
    put(a.bytes, bits, v);
    return a;
}
inline am pc_disp(int32_t d, int bits = 8) {
    am a{{uint8_t(0xf0 + width_sel(bits))}, false};
    put(a.bytes, bits, uint32_t(d));
    return a;
}
inline am pc_disp_ind(int32_t d, int bits = 8) {
    am a{{uint8_t(0xf8 + width_sel(bits))}, false};
    put(a.bytes, bits, uint32_t(d));
    return a;
}
inline am pc_dbl_disp(int32_t d1, int32_t d2, int bits = 8) {
    am a{{uint8_t(0xfc + width_sel(bits))}, false};
    put(a.bytes, bits, uint32_t(d1));
    put(a.bytes, bits, uint32_t(d2));
    return a;
}
inline am direct(uint32_t address) {
    am a{{0xf3}, false};
    put32(a.bytes, address);
    return a;
}
inline am direct_deferred(uint32_t address) {
    am a{{0xfb}, false};
    put32(a.bytes, address);
    return a;
}
// Indexed modes (index register x scaled by the operand size). sel: 0-2 displacement
// indexed 8/16/32, 3 register indirect indexed, 4-6 displacement indirect indexed.
inline am indexed(int sel, int x, int base, int32_t d = 0) {
    am a{{uint8_t(0xc0 | x), uint8_t((sel << 5) | base)}, true};
    const int low = sel & 3;
    if (sel != 3) put(a.bytes, low == 0 ? 8 : low == 1 ? 16 : 32, uint32_t(d));
    return a;
}
// Group 7a (PC- and absolute-based indexed): sel 0-2 PC displacement indexed 8/16/32,
// 3 direct address indexed, 8-10 PC displacement indirect indexed, 11 deferred indexed.
inline am indexed_7a(int sel, int x, uint32_t d) {
    am a{{uint8_t(0xc0 | x), uint8_t(0xf0 | sel)}, true};
    const int low = sel & 3;
    put(a.bytes, low == 0 ? 8 : low == 1 ? 16 : 32, d);
    return a;
}

// Assembles a program at a fixed origin. Labels may be used before they are bound.
class assembler {
public:
    explicit assembler(uint32_t origin) : org(origin) {}

    uint32_t org;
    std::vector<uint8_t> code;

    uint32_t here() const { return org + uint32_t(code.size()); }
    assembler& db(uint8_t v) {
        code.push_back(v);
        return *this;
    }
    assembler& dh(uint16_t v) {
        put16(code, v);
        return *this;
    }
    assembler& dw(uint32_t v) {
        put32(code, v);
        return *this;
    }
    assembler& bytes(const std::vector<uint8_t>& b) {
        code.insert(code.end(), b.begin(), b.end());
        return *this;
    }

    // Format II: two addressing-mode fields.
    assembler& f2(uint8_t op, const am& a, const am& b) {
        db(op).db(uint8_t(0x80 | (a.m ? 0x40 : 0) | (b.m ? 0x20 : 0)));
        return bytes(a.bytes).bytes(b.bytes);
    }
    // Format I, register Rn first and the field second (d = 0).
    assembler& f1_reg_first(uint8_t op, int n, const am& b) {
        db(op).db(uint8_t((b.m ? 0x40 : 0) | n));
        return bytes(b.bytes);
    }
    // Format I, the field first and register Rn second (d = 1).
    assembler& f1_reg_second(uint8_t op, const am& a, int n) {
        db(op).db(uint8_t((a.m ? 0x40 : 0) | 0x20 | n));
        return bytes(a.bytes);
    }
    // Two operands: format I when one of them is a plain register, else format II.
    assembler& op2(uint8_t op, const am& a, const am& b) {
        if (b.reg >= 0) return f1_reg_second(op, a, b.reg);
        if (a.reg >= 0) return f1_reg_first(op, a.reg, b);
        return f2(op, a, b);
    }
    // Single operand (opcode pairs with the m bit in bit 0).
    assembler& op1(uint8_t op, const am& a) {
        db(uint8_t(op | (a.m ? 1 : 0)));
        return bytes(a.bytes);
    }

    // Labels and relative branches (displacements count from the branch's first byte).
    int label() {
        labels.push_back(-1);
        return int(labels.size() - 1);
    }
    assembler& bind(int l) {
        labels[size_t(l)] = int64_t(here());
        return *this;
    }
    int bound_label() {
        int l = label();
        bind(l);
        return l;
    }
    assembler& bcc8(int cond, int l) { return branch(uint8_t(0x60 | cond), l, 8, 1); }
    assembler& bcc16(int cond, int l) { return branch(uint8_t(0x70 | cond), l, 16, 1); }
    assembler& br(int l) { return bcc16(10, l); }
    assembler& bsr(int l) { return branch(0x48, l, 16, 1); }
    // DBcc/TB: group 0xC6 or 0xC7, sub index 0-7, register r.
    assembler& dbcc(uint8_t group, int index, int r, int l) {
        const uint32_t at = here();
        db(group).db(uint8_t((index << 5) | r));
        fix(at, code.size(), l, 16);
        return dh(0);
    }
    uint32_t address_of(int l) const { return uint32_t(labels[size_t(l)]); }

    // Resolves the branches; every label must be bound.
    std::vector<uint8_t> finish() {
        for (const fixup& f : fixups) {
            EXPECT_GE(labels[size_t(f.l)], 0) << "unbound label";
            const uint32_t d = uint32_t(labels[size_t(f.l)]) - f.from;
            if (f.bits == 8) {
                EXPECT_TRUE(int32_t(d) >= -128 && int32_t(d) < 128) << "8-bit branch out of range";
                code[f.pos] = uint8_t(d);
            } else {
                code[f.pos] = uint8_t(d);
                code[f.pos + 1] = uint8_t(d >> 8);
            }
        }
        return code;
    }

private:
    struct fixup {
        size_t pos;
        uint32_t from;
        int l;
        int bits;
    };
    std::vector<int64_t> labels;
    std::vector<fixup> fixups;

    void fix(uint32_t from, size_t pos, int l, int bits) { fixups.push_back({pos, from, l, bits}); }
    assembler& branch(uint8_t op, int l, int bits, int) {
        const uint32_t at = here();
        db(op);
        fix(at, code.size(), l, bits);
        return bits == 8 ? db(0) : dh(0);
    }
};

// Opcodes used by the tests, by mnemonic.
namespace op {
constexpr uint8_t HALT = 0x00, MOVB = 0x09, MOVSBH = 0x0A, MOVZBH = 0x0B, MOVSBW = 0x0C,
                  MOVZBW = 0x0D, MOVTHB = 0x19, MOVH = 0x1B, MOVSHW = 0x1C, MOVZHW = 0x1D,
                  MOVTWB = 0x29, MOVTWH = 0x2B, MOVW = 0x2D, MOVD = 0x3F, MOVEAB = 0x40,
                  XCHB = 0x41, MOVEAH = 0x42, XCHH = 0x43, MOVEAW = 0x44, XCHW = 0x45, BSR = 0x48,
                  CLRTLBA = 0x10, BRK = 0xC8, BRKV = 0xC9, RSR = 0xCA, TRAPFL = 0xCB,
                  DISPOSE = 0xCC, NOP = 0xCD, JMP = 0xD6, PREPARE = 0xDE, RET = 0xE2, JSR = 0xE8,
                  RETIU = 0xEA, GETPSW = 0xF6, TRAP = 0xF8, RETIS = 0xFA, STTASK = 0xFC,
                  CLRTLB = 0xFE;
}
// Condition codes.
namespace cc {
constexpr int V = 0, NV = 1, L = 2, NL = 3, E = 4, NE = 5, NH = 6, H = 7, N = 8, P = 9, R = 10,
              LT = 12, GE = 13, LE = 14, GT = 15;
}

// A device on a fresh RAM bus, reset, with PC at `origin` and a stack set up.
class v60_fixture : public ::testing::Test {
protected:
    static constexpr uint32_t origin = 0x1000;
    static constexpr uint32_t stack_top = 0x8000;

    ram_bus bus;
    v60_device cpu{&bus};

    void SetUp() override {
        cpu.m_fetch = &bus.fetch_port;
        bus.cpu = &cpu;
        cpu.m_start_pc = origin;
        cpu.reset();
        cpu.sp() = stack_top;
    }

    // Loads a program at its origin, points PC at it and clears the bus_access log.
    void load(assembler& a) {
        bus.load(a.org, a.finish());
        cpu.pc() = a.org;
        bus.log.clear();
    }
    // Loads raw bytes at the origin.
    void load_bytes(const std::vector<uint8_t>& b) {
        bus.load(origin, b);
        cpu.pc() = origin;
        bus.log.clear();
    }
    // Executes n instructions with step().
    void steps(int n) {
        for (int i = 0; i < n; i++) cpu.step();
    }
    // Runs one instruction and returns the handler's length (PC difference).
    uint32_t exec_one() {
        const uint32_t before = cpu.pc();
        cpu.step();
        return cpu.pc() - before;
    }
    // Assembles one instruction at the origin with f, runs it, returns its length.
    template <class F>
    uint32_t one(F f) {
        assembler a(origin);
        f(a);
        load(a);
        return exec_one();
    }
    void set_flags(uint8_t cy, uint8_t ov, uint8_t s, uint8_t z) {
        cpu.m_flag_cy = cy;
        cpu.m_flag_ov = ov;
        cpu.m_flag_s = s;
        cpu.m_flag_z = z;
    }
    void expect_flags(uint8_t cy, uint8_t ov, uint8_t s, uint8_t z) {
        EXPECT_EQ(cpu.m_flag_cy, cy);
        EXPECT_EQ(cpu.m_flag_ov, ov);
        EXPECT_EQ(cpu.m_flag_s, s);
        EXPECT_EQ(cpu.m_flag_z, z);
    }
    bool flags_normalised() const {
        return cpu.m_flag_cy <= 1 && cpu.m_flag_ov <= 1 && cpu.m_flag_s <= 1 && cpu.m_flag_z <= 1;
    }
};

} // namespace v60_test
