// The disassembler's lengths against the interpreter's: every instruction is generated for
// every first byte (and sub-opcode), every addressing-mode group of each operand and the
// immediate of each operand's size, then run once on the interpreter. The handler's returned
// length must equal the disassembler's, except for transfers that return 0 (they set PC).
// First bytes and sub-opcodes that the interpreter leaves unhandled must disassemble as
// undecodable, but for a list of instructions that the disassembler reads all the same; the
// analyser must treat every one of them as where the interpreter stops; every handled one
// must be covered by the generator.

#include "core/recompiler/rec.h"
#include "core/v60/v60.h"
#include "v60dasm_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <unistd.h>

namespace {

using bytes_t = std::vector<uint8_t>;
constexpr uint32_t base = 0x1000;

// ---- buses: instructions from a buffer; data reads give 1, writes vanish ----

// Small data values keep every instruction on its normal path: privileged register numbers,
// levels and divisors read from memory are 1, pointers point into low memory.
class ones_bus : public v60_bus {
public:
    uint8_t read8(uint32_t) override { return 1; }
    void write8(uint32_t, uint8_t) override {}
    uint16_t read16(uint32_t) override { return 1; }
    void write16(uint32_t, uint16_t) override {}
    uint32_t read32(uint32_t) override { return 1; }
    void write32(uint32_t, uint32_t) override {}
};

class code_bus : public v60_bus {
public:
    bytes_t code;
    uint8_t read8(uint32_t a) override {
        const uint32_t offset = a - base;
        return offset < code.size() ? code[offset] : 0;
    }
    void write8(uint32_t, uint8_t) override {}
};

// The instruction being run, shown if the interpreter stops the process.
char current_instruction[256];

void report_abort(int) {
    const char prefix[] = "\nlength agreement: stopped while running ";
    [[maybe_unused]] ssize_t n = write(2, prefix, sizeof prefix - 1);
    n = write(2, current_instruction, std::strlen(current_instruction));
    n = write(2, "\n", 1);
}

// ---- operand generation ----

// How the interpreter decodes an operand: value, address (register allowed or not),
// destination, or bit address. Register and immediate modes are excluded where the
// interpreter stops on them.
enum kind : uint8_t { rd, ad, ad_mem, wr, bit };
constexpr uint8_t B = 0, H = 1, W = 2, D = 3;

enum category : uint8_t { memory, reg, quick, immediate };

struct mode_sample {
    uint8_t m;
    bytes_t bytes;
    category cat;
};

// Every addressing-mode group with m = 0 and m = 1 (base R3, index R2, register R5).
const std::vector<mode_sample>& mode_samples() {
    static const std::vector<mode_sample> samples = {
        {0, {0x03, 0x40}, memory},
        {0, {0x23, 0x40, 0x00}, memory},
        {0, {0x43, 0x40, 0x00, 0x00, 0x00}, memory},
        {0, {0x63}, memory},
        {0, {0x83, 0x40}, memory},
        {0, {0xA3, 0x40, 0x00}, memory},
        {0, {0xC3, 0x40, 0x00, 0x00, 0x00}, memory},
        {0, {0xE1}, quick},
        {0, {0xF0, 0x40}, memory},
        {0, {0xF1, 0x40, 0x00}, memory},
        {0, {0xF2, 0x40, 0x00, 0x00, 0x00}, memory},
        {0, {0xF3, 0x00, 0x20, 0x00, 0x00}, memory},
        {0, {0xF4}, immediate}, // value bytes added by size
        {0, {0xF8, 0x40}, memory},
        {0, {0xF9, 0x40, 0x00}, memory},
        {0, {0xFA, 0x40, 0x00, 0x00, 0x00}, memory},
        {0, {0xFB, 0x00, 0x20, 0x00, 0x00}, memory},
        {0, {0xFC, 0x40, 0x08}, memory},
        {0, {0xFD, 0x40, 0x00, 0x08, 0x00}, memory},
        {0, {0xFE, 0x40, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}, memory},
        {1, {0x03, 0x40, 0x08}, memory},
        {1, {0x23, 0x40, 0x00, 0x08, 0x00}, memory},
        {1, {0x43, 0x40, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}, memory},
        {1, {0x65}, reg},
        {1, {0x83}, memory},
        {1, {0xA3}, memory},
        {1, {0xC2, 0x03, 0x40}, memory},
        {1, {0xC2, 0x23, 0x40, 0x00}, memory},
        {1, {0xC2, 0x43, 0x40, 0x00, 0x00, 0x00}, memory},
        {1, {0xC2, 0x63}, memory},
        {1, {0xC2, 0x83, 0x40}, memory},
        {1, {0xC2, 0xA3, 0x40, 0x00}, memory},
        {1, {0xC2, 0xC3, 0x40, 0x00, 0x00, 0x00}, memory},
        {1, {0xC2, 0xF0, 0x40}, memory},
        {1, {0xC2, 0xF1, 0x40, 0x00}, memory},
        {1, {0xC2, 0xF2, 0x40, 0x00, 0x00, 0x00}, memory},
        {1, {0xC2, 0xF3, 0x00, 0x20, 0x00, 0x00}, memory},
        {1, {0xC2, 0xF8, 0x40}, memory},
        {1, {0xC2, 0xF9, 0x40, 0x00}, memory},
        {1, {0xC2, 0xFA, 0x40, 0x00, 0x00, 0x00}, memory},
        {1, {0xC2, 0xFB, 0x00, 0x20, 0x00, 0x00}, memory},
    };
    return samples;
}

bool allowed(kind k, category c) {
    switch (k) {
        case rd:
        case ad: return true;
        case ad_mem: return c != reg;
        case wr: return c == memory || c == reg;
        case bit: return c == memory;
    }
    return false;
}

// One operand slot: its kind and its size as the interpreter decodes it.
struct slot {
    kind k;
    uint8_t size;
};

// The encodings of an operand slot: each allowed sample, immediates with the value 1 at the
// slot's size (none at double-word size, whose immediate the interpreter does not define).
std::vector<mode_sample> fields_for(slot s) {
    std::vector<mode_sample> out;
    for (const mode_sample& sample : mode_samples()) {
        if (!allowed(s.k, sample.cat)) continue;
        if (sample.cat == immediate) {
            if (s.size == D) continue;
            mode_sample imm = sample;
            imm.bytes.push_back(1);
            for (unsigned i = 1; i < (1u << s.size); ++i) imm.bytes.push_back(0);
            out.push_back(imm);
            continue;
        }
        out.push_back(sample);
    }
    return out;
}

// ---- the interpreter's instruction rows ----

struct two_row {
    uint8_t op;
    slot first, second;
};

// Two-operand instructions, format I and format II.
const two_row two_operand_rows[] = {
    // store: value, destination
    {0x08, {rd, B}, {wr, B}},
    {0x09, {rd, B}, {wr, B}},
    {0x1B, {rd, H}, {wr, H}},
    {0x2D, {rd, W}, {wr, W}},
    {0x0A, {rd, B}, {wr, H}},
    {0x0B, {rd, B}, {wr, H}},
    {0x0C, {rd, B}, {wr, W}},
    {0x0D, {rd, B}, {wr, W}},
    {0x1C, {rd, H}, {wr, W}},
    {0x1D, {rd, H}, {wr, W}},
    {0x19, {rd, H}, {wr, B}},
    {0x29, {rd, W}, {wr, B}},
    {0x2B, {rd, W}, {wr, H}},
    {0x38, {rd, B}, {wr, B}},
    {0x3A, {rd, H}, {wr, H}},
    {0x3C, {rd, W}, {wr, W}},
    {0x39, {rd, B}, {wr, B}},
    {0x3B, {rd, H}, {wr, H}},
    {0x3D, {rd, W}, {wr, W}},
    {0x2C, {rd, W}, {wr, W}},
    {0x47, {rd, B}, {wr, B}},
    {0x02, {rd, W}, {wr, W}},
    // address, destination
    {0x40, {ad, B}, {wr, W}},
    {0x42, {ad, H}, {wr, W}},
    {0x44, {ad, W}, {wr, W}},
    {0x20, {ad, B}, {wr, B}},
    {0x22, {ad, H}, {wr, H}},
    {0x24, {ad, W}, {wr, W}},
    // modify: value, address
    {0x80, {rd, B}, {ad, B}},
    {0x82, {rd, H}, {ad, H}},
    {0x84, {rd, W}, {ad, W}},
    {0x90, {rd, B}, {ad, B}},
    {0x92, {rd, H}, {ad, H}},
    {0x94, {rd, W}, {ad, W}},
    {0xA8, {rd, B}, {ad, B}},
    {0xAA, {rd, H}, {ad, H}},
    {0xAC, {rd, W}, {ad, W}},
    {0x98, {rd, B}, {ad, B}},
    {0x9A, {rd, H}, {ad, H}},
    {0x9C, {rd, W}, {ad, W}},
    {0xA0, {rd, B}, {ad, B}},
    {0xA2, {rd, H}, {ad, H}},
    {0xA4, {rd, W}, {ad, W}},
    {0x88, {rd, B}, {ad, B}},
    {0x8A, {rd, H}, {ad, H}},
    {0x8C, {rd, W}, {ad, W}},
    {0xB0, {rd, B}, {ad, B}},
    {0xB2, {rd, H}, {ad, H}},
    {0xB4, {rd, W}, {ad, W}},
    {0x81, {rd, B}, {ad, B}},
    {0x83, {rd, H}, {ad, H}},
    {0x85, {rd, W}, {ad, W}},
    {0x91, {rd, B}, {ad, B}},
    {0x93, {rd, H}, {ad, H}},
    {0x95, {rd, W}, {ad, W}},
    {0xA1, {rd, B}, {ad, B}},
    {0xA3, {rd, H}, {ad, H}},
    {0xA5, {rd, W}, {ad, W}},
    {0xB1, {rd, B}, {ad, B}},
    {0xB3, {rd, H}, {ad, H}},
    {0xB5, {rd, W}, {ad, W}},
    {0x50, {rd, B}, {ad, B}},
    {0x52, {rd, H}, {ad, H}},
    {0x54, {rd, W}, {ad, W}},
    {0x51, {rd, B}, {ad, B}},
    {0x53, {rd, H}, {ad, H}},
    {0x55, {rd, W}, {ad, W}},
    {0xB9, {rd, B}, {ad, B}},
    {0xBB, {rd, B}, {ad, H}},
    {0xBD, {rd, B}, {ad, W}},
    {0xA9, {rd, B}, {ad, B}},
    {0xAB, {rd, B}, {ad, H}},
    {0xAD, {rd, B}, {ad, W}},
    {0x89, {rd, B}, {ad, B}},
    {0x8B, {rd, B}, {ad, H}},
    {0x8D, {rd, B}, {ad, W}},
    {0x99, {rd, B}, {ad, B}},
    {0x9B, {rd, B}, {ad, H}},
    {0x9D, {rd, B}, {ad, W}},
    {0x97, {rd, W}, {ad, W}},
    {0xA7, {rd, W}, {ad, W}},
    {0xB7, {rd, W}, {ad, W}},
    {0x21, {rd, B}, {ad, W}},
    {0x23, {rd, H}, {ad, W}},
    {0x25, {rd, W}, {ad, W}},
    {0x86, {rd, W}, {ad, D}},
    {0x96, {rd, W}, {ad, D}},
    {0xA6, {rd, W}, {ad, D}},
    {0xB6, {rd, W}, {ad, D}},
    // read: value, value
    {0xB8, {rd, B}, {rd, B}},
    {0xBA, {rd, H}, {rd, H}},
    {0xBC, {rd, W}, {rd, W}},
    {0x87, {rd, W}, {rd, W}},
    {0x13, {rd, W}, {rd, W}},
    {0x4A, {rd, W}, {rd, W}},
    {0x4B, {rd, B}, {rd, B}},
    {0x4D, {rd, B}, {rd, B}},
    {0x4E, {rd, B}, {rd, B}},
    {0x4F, {rd, B}, {rd, B}},
    // address, value
    {0x12, {ad, W}, {rd, W}},
    {0x01, {ad, W}, {rd, W}},
    // address, address
    {0x49, {ad, B}, {ad, W}},
    {0x41, {ad, B}, {ad, B}},
    {0x43, {ad, H}, {ad, H}},
    {0x45, {ad, W}, {ad, W}},
    {0x3F, {ad, D}, {ad, D}},
};

struct one_row {
    uint8_t op; // the even byte; bit 0 is the m flag
    slot operand;
};

const one_row one_operand_rows[] = {
    {0xD0, {ad, B}}, {0xD2, {ad, H}}, {0xD4, {ad, W}},     {0xD6, {ad_mem, B}}, {0xD8, {ad, B}},
    {0xDA, {ad, H}}, {0xDC, {ad, W}}, {0xDE, {rd, W}},     {0xE0, {ad, B}},     {0xE2, {rd, W}},
    {0xE4, {rd, W}}, {0xE6, {wr, W}}, {0xE8, {ad_mem, B}}, {0xEA, {rd, H}},     {0xEC, {rd, W}},
    {0xEE, {rd, W}}, {0xF0, {rd, B}}, {0xF2, {rd, H}},     {0xF4, {rd, W}},     {0xF6, {wr, W}},
    {0xF8, {rd, B}}, {0xFA, {rd, H}}, {0xFC, {rd, W}},     {0xFE, {rd, W}},
};

// Sub-opcode layouts: two fields; string (field, length, field, length); field, length,
// field; field, field, length.
enum layout : uint8_t { fields2, string2, field_len_field, fields_len };

struct sub_row {
    uint8_t group;
    uint8_t code;
    layout shape;
    slot first, second;
};

const sub_row sub_rows[] = {
    {0x58, 0x00, string2, {ad, B}, {ad, B}},
    {0x58, 0x01, string2, {ad, B}, {ad, B}},
    {0x58, 0x02, string2, {ad, B}, {ad, B}},
    {0x58, 0x08, string2, {ad, B}, {ad, B}},
    {0x58, 0x09, string2, {ad, B}, {ad, B}},
    {0x58, 0x0A, string2, {ad, B}, {ad, B}},
    {0x58, 0x0B, string2, {ad, B}, {ad, B}},
    {0x58, 0x0C, string2, {ad, B}, {ad, B}},
    {0x58, 0x18, field_len_field, {ad, B}, {rd, B}},
    {0x58, 0x19, field_len_field, {ad, B}, {rd, B}},
    {0x58, 0x1A, field_len_field, {ad, B}, {rd, B}},
    {0x58, 0x1B, field_len_field, {ad, B}, {rd, B}},
    {0x5A, 0x00, string2, {ad, B}, {ad, B}},
    {0x5A, 0x01, string2, {ad, B}, {ad, B}},
    {0x5A, 0x02, string2, {ad, B}, {ad, B}},
    {0x5A, 0x08, string2, {ad, H}, {ad, H}},
    {0x5A, 0x09, string2, {ad, H}, {ad, H}},
    {0x5A, 0x0A, string2, {ad, H}, {ad, H}},
    {0x5A, 0x0B, string2, {ad, H}, {ad, H}},
    {0x5A, 0x0C, string2, {ad, H}, {ad, H}},
    {0x5A, 0x18, field_len_field, {ad, H}, {rd, H}},
    {0x5A, 0x19, field_len_field, {ad, H}, {rd, H}},
    {0x5A, 0x1A, field_len_field, {ad, H}, {rd, H}},
    {0x5A, 0x1B, field_len_field, {ad, H}, {rd, H}},
    {0x59, 0x00, fields_len, {rd, B}, {ad, B}},
    {0x59, 0x01, fields_len, {rd, B}, {ad, B}},
    {0x59, 0x02, fields_len, {rd, B}, {ad, B}},
    {0x59, 0x10, fields_len, {rd, B}, {ad, H}},
    {0x59, 0x18, fields_len, {rd, H}, {ad, B}},
    {0x5B, 0x00, field_len_field, {bit, B}, {wr, W}},
    {0x5B, 0x02, field_len_field, {bit, B}, {wr, W}},
    {0x5B, 0x08, field_len_field, {bit, B}, {bit, B}},
    {0x5B, 0x09, field_len_field, {bit, B}, {bit, B}},
    {0x5C, 0x00, fields2, {rd, W}, {rd, W}},
    {0x5C, 0x08, fields2, {rd, W}, {wr, W}},
    {0x5C, 0x09, fields2, {rd, W}, {ad, W}},
    {0x5C, 0x0A, fields2, {rd, W}, {ad, W}},
    {0x5C, 0x10, fields2, {rd, H}, {ad, W}},
    {0x5C, 0x18, fields2, {rd, W}, {ad, W}},
    {0x5C, 0x19, fields2, {rd, W}, {ad, W}},
    {0x5C, 0x1A, fields2, {rd, W}, {ad, W}},
    {0x5C, 0x1B, fields2, {rd, W}, {ad, W}},
    {0x5D, 0x08, field_len_field, {bit, W}, {wr, W}},
    {0x5D, 0x09, field_len_field, {bit, W}, {wr, W}},
    {0x5D, 0x0A, field_len_field, {bit, W}, {wr, W}},
    {0x5D, 0x18, fields_len, {rd, W}, {bit, W}},
    {0x5D, 0x19, fields_len, {rd, W}, {bit, W}},
    {0x5F, 0x00, fields2, {rd, W}, {wr, W}},
    {0x5F, 0x01, fields2, {rd, W}, {wr, W}},
};

// Length bytes: an immediate and a register (R5).
constexpr uint8_t length_bytes[] = {0x04, 0x85};

// The bytes of the pieces, one after the other.
bytes_t concat(std::initializer_list<bytes_t> pieces) {
    bytes_t out;
    for (const bytes_t& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// ---- running ----

struct generated {
    bytes_t bytes;
    unsigned key; // first byte, or (first byte << 8) | sub-opcode for the groups
};

class length_agreement : public ::testing::Test {
protected:
    ones_bus data;
    code_bus code;
    v60_device cpu{&data, 0};
    std::set<unsigned> compared; // keys with at least one length compared

    void SetUp() override { cpu.m_fetch = &code; }

    // Flag states to run each instruction in (CY, OV, S, Z): every condition is false in
    // one of them, so each conditional form also returns its length.
    static constexpr uint8_t flag_states[3][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 0, 0}};

    // Runs one instruction in a flag state and returns the handler's result.
    uint32_t execute(const bytes_t& bytes, const uint8_t (&flags)[4]) {
        code.code = bytes;
        cpu.reset();
        for (int r = 0; r < 31; ++r) cpu.m_regs[r] = 2;
        cpu.m_regs[7] = 1; // count-and-branch register: falls through
        cpu.m_regs[V60_SP] = 0x8000;
        cpu.m_regs[V60_PC] = base;
        cpu.m_flag_cy = flags[0];
        cpu.m_flag_ov = flags[1];
        cpu.m_flag_s = flags[2];
        cpu.m_flag_z = flags[3];
        return (cpu.*v60_device::opcode_table[bytes[0]])();
    }

    void check(const generated& g) {
        bytes_t bytes = g.bytes;
        bytes.resize(bytes.size() + 24, 0);
        const dasm_result r = disassemble_at(base, bytes);
        const std::string hex = hex_bytes(g.bytes);
        ASSERT_FALSE(undecodable(r.text)) << hex << "-> " << r.text;
        std::snprintf(current_instruction, sizeof current_instruction, "%s(%s)", hex.c_str(),
                      r.text.c_str());
        for (const auto& flags : flag_states) {
            const uint32_t length = execute(bytes, flags);
            if (length == 0) continue; // a transfer: it set PC itself
            EXPECT_EQ(r.length(), length) << hex << "-> " << r.text;
            compared.insert(g.key);
        }
    }

    void run_all(const std::vector<generated>& all) {
        const auto previous = std::signal(SIGABRT, report_abort);
        for (const generated& g : all) {
            check(g);
            if (HasFatalFailure()) break;
        }
        std::signal(SIGABRT, previous);
        // Only the transfers may have returned 0 every time.
        std::set<unsigned> keys;
        for (const generated& g : all) keys.insert(g.key);
        for (unsigned key : keys) {
            if (!transfers.count(key)) {
                EXPECT_TRUE(compared.count(key)) << std::hex << "never compared: " << key;
            }
        }
    }

    // First bytes whose handlers always set PC (jumps, calls, returns, br, chlvl, brkv).
    const std::set<unsigned> transfers = {0x48, 0x49, 0x4B, 0x6A, 0x7A, 0xC9, 0xCA, 0xD6, 0xD7,
                                          0xE2, 0xE3, 0xE8, 0xE9, 0xEA, 0xEB, 0xFA, 0xFB};
};

std::vector<generated> generate_two_operand() {
    std::vector<generated> out;
    for (const two_row& row : two_operand_rows) {
        const auto f1 = fields_for(row.first);
        const auto f2 = fields_for(row.second);
        // Format II: both fields.
        for (const mode_sample& a : f1)
            for (const mode_sample& b : f2)
                out.push_back(
                    {concat({{row.op, uint8_t(0x80 | a.m << 6 | b.m << 5)}, a.bytes, b.bytes}),
                     row.op});
        // Format I: register R5 second (d = 1) or first (d = 0).
        if (allowed(row.second.k, reg))
            for (const mode_sample& a : f1)
                out.push_back({concat({{row.op, uint8_t(0x20 | a.m << 6 | 5)}, a.bytes}), row.op});
        if (allowed(row.first.k, reg))
            for (const mode_sample& b : f2)
                out.push_back({concat({{row.op, uint8_t(b.m << 6 | 5)}, b.bytes}), row.op});
    }
    return out;
}

std::vector<generated> generate_one_operand() {
    std::vector<generated> out;
    for (const one_row& row : one_operand_rows)
        for (const mode_sample& a : fields_for(row.operand)) {
            const uint8_t op = uint8_t(row.op | a.m);
            out.push_back({concat({{op}, a.bytes}), op});
        }
    return out;
}

std::vector<generated> generate_sub_opcodes() {
    std::vector<generated> out;
    for (const sub_row& row : sub_rows) {
        const auto f1 = fields_for(row.first);
        const auto f2 = fields_for(row.second);
        for (const mode_sample& a : f1)
            for (const mode_sample& b : f2)
                for (const uint8_t high : {0x00, 0x80}) // byte 1 bit 7 is not used
                    for (const uint8_t len : length_bytes) {
                        const bytes_t head = {row.group,
                                              uint8_t(high | a.m << 6 | b.m << 5 | row.code)};
                        bytes_t bytes;
                        switch (row.shape) {
                            case fields2: bytes = concat({head, a.bytes, b.bytes}); break;
                            case string2:
                                bytes = concat({head, a.bytes, {len}, b.bytes, {len}});
                                break;
                            case field_len_field:
                                bytes = concat({head, a.bytes, {len}, b.bytes});
                                break;
                            case fields_len: bytes = concat({head, a.bytes, b.bytes, {len}}); break;
                        }
                        out.push_back({bytes, unsigned(row.group) << 8 | row.code});
                        if (row.shape == fields2) break; // no length byte
                    }
    }
    return out;
}

std::vector<generated> generate_fixed_forms() {
    std::vector<generated> out;
    for (const uint8_t op : {0x00, 0x10, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD})
        out.push_back({{op}, op});
    for (unsigned op = 0x60; op <= 0x7F; ++op) {
        if ((op & 0xF) == 0xB) continue;
        out.push_back({{uint8_t(op), 0x10, 0x00}, op});
        out.push_back({{uint8_t(op), 0xF0, 0xFF}, op});
    }
    out.push_back({{0x48, 0x10, 0x00}, 0x48});
    for (const uint8_t op : {0xC6, 0xC7})
        for (unsigned sel = 0; sel < 8; ++sel)
            out.push_back({{op, uint8_t(sel << 5 | 7), 0x10, 0x00}, op});
    return out;
}

TEST_F(length_agreement, two_operand_instructions) { run_all(generate_two_operand()); }

TEST_F(length_agreement, one_operand_instructions) { run_all(generate_one_operand()); }

TEST_F(length_agreement, sub_opcode_groups) { run_all(generate_sub_opcodes()); }

TEST_F(length_agreement, branches_and_fixed_forms) { run_all(generate_fixed_forms()); }

// The interpreter's sub-tables, by first byte (0x5E, the long floating point, has none).
struct group_table {
    uint8_t first;
    const std::array<v60_device::op_handler, 32>& table;
};

const group_table group_tables[] = {
    {0x58, v60_device::string_table_b}, {0x59, v60_device::decimal_table},
    {0x5A, v60_device::string_table_h}, {0x5B, v60_device::bitstring_table},
    {0x5C, v60_device::float_table},    {0x5D, v60_device::bitfield_table},
    {0x5F, v60_device::convert_table},
};

// Instructions that the disassembler reads but the interpreter does not run, by first byte
// or (first byte << 8) | sub-opcode: getra, getpte, getate, updpte, update, caxi; the long
// floating point; the field compares; the downward bit searches and the bit-string logic;
// the long conversions.
const std::set<unsigned> read_not_run = {
    0x03,   0x04,   0x05,   0x14,   0x15,   0x4C,   0x5E00, 0x5E08, 0x5E09, 0x5E0A,
    0x5E10, 0x5E18, 0x5E19, 0x5E1A, 0x5E1B, 0x5D00, 0x5D01, 0x5D02, 0x5B01, 0x5B03,
    0x5B0A, 0x5B0B, 0x5B10, 0x5B11, 0x5B12, 0x5B13, 0x5B14, 0x5B15, 0x5B16, 0x5B17,
    0x5B18, 0x5B19, 0x5B1A, 0x5B1B, 0x5F08, 0x5F09, 0x5F10, 0x5F11,
};

// The analyser's kind for an instruction at the start of the first code range, whose other
// bytes hold returns, so that no walk goes far.
class analysed_kind {
public:
    rec::instruction_kind operator()(const bytes_t& bytes) {
        std::fill(image.begin() + at, image.end(), 0xCA);
        std::copy(bytes.begin(), bytes.end(), image.begin() + at);
        return rec::analyse(image, {{at}, {}, {}}, false).instructions.at(at).kind;
    }

private:
    static constexpr uint32_t at = 0x200000;
    std::vector<uint8_t> image = std::vector<uint8_t>(0x300000, 0);
};

// Everything the interpreter executes is decodable and generated by the tests above; what it
// does not execute is undecodable, except the instructions that the disassembler reads all
// the same, and the analyser never lets any of them into a function.
TEST(length_agreement_coverage, unhandled_and_covered) {
    std::set<unsigned> generated_keys;
    for (const auto& list : {generate_two_operand(), generate_one_operand(), generate_sub_opcodes(),
                             generate_fixed_forms()})
        for (const generated& g : list) generated_keys.insert(g.key);

    analysed_kind analysed;
    std::set<unsigned> read_not_run_seen;
    const auto check_key = [&](unsigned key, bool interpreter_unhandled, const bytes_t& bytes) {
        const dasm_result r = disassemble_at(base, bytes);
        const bool read_only = read_not_run.count(key) != 0;
        if (read_only) read_not_run_seen.insert(key);
        EXPECT_EQ(undecodable(r.text), interpreter_unhandled && !read_only)
            << std::hex << key << ": " << r.text;
        EXPECT_TRUE(interpreter_unhandled || !read_only) << std::hex << "runs: " << key;
        EXPECT_EQ(analysed(bytes) == rec::instruction_kind::bad, interpreter_unhandled)
            << std::hex << key << ": " << r.text;
        if (!interpreter_unhandled) {
            EXPECT_TRUE(generated_keys.count(key)) << std::hex << "not generated: " << key;
        }
    };

    std::map<uint8_t, const group_table*> groups;
    for (const group_table& g : group_tables) groups[g.first] = &g;
    for (unsigned op = 0; op < 256; ++op) {
        const bool unhandled = v60_device::opcode_table[op] == &v60_device::op_unhandled;
        if (op < 0x58 || op > 0x5F) {
            // Second byte 0x65 and the fields after it are valid for any operand layout.
            check_key(op, unhandled, {uint8_t(op), 0x65, 0x61, 0x62, 0x63, 0x64, 0x65});
            continue;
        }
        const auto group = groups.find(uint8_t(op));
        EXPECT_EQ(group == groups.end(), unhandled) << std::hex << op;
        for (unsigned code = 0; code < 32; ++code) {
            const bool sub_unhandled = group == groups.end() ||
                                       group->second->table[code] == &v60_device::op_sub_unhandled;
            check_key(op << 8 | code, sub_unhandled,
                      {uint8_t(op), uint8_t(code), 0x61, 0x04, 0x62, 0x04, 0x63});
        }
    }
    EXPECT_EQ(read_not_run_seen, read_not_run);
}

} // namespace
