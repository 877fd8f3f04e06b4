// Instruction groups of the later models: bit fields, compare-and-swap (CAS, CAS2),
// MOVE16, and the records of the other coprocessor opcodes of line 1111 (the coprocessor
// opcodes that do nothing on the 68020 and later do nothing there; the memory-management
// unit's handlers are in m68k_mmu.cpp).
#include "core/sound/m68k/m68k_ea.h"

#include <algorithm>
#include <bit>

namespace {

// ---------------------------------------------------------------- bit fields

enum { BFTST, BFEXTU, BFCHG, BFEXTS, BFCLR, BFFFO, BFSET, BFINS };

// Offset and width of a bit-field extension word. The offset is the register's whole value
// (signed) or the immediate 0..31; the width is 1..32.
struct bitfield_spec {
    uint32_t ext;
    int32_t offset;
    uint32_t width;
    uint32_t top; // the top `width` bits set
};

bitfield_spec bitfield_decode(uint32_t ext) {
    bitfield_spec b;
    b.ext = ext;
    b.offset = ext & 0x800 ? (int32_t)cpu.regs[(ext >> 6) & 7] : (int32_t)((ext >> 6) & 31);
    uint32_t w = ext & 0x20 ? cpu.regs[ext & 7] : ext;
    b.width = ((w - 1) & 31) + 1;
    b.top = 0xffffffffu << (32 - b.width);
    return b;
}

inline uint32_t& bitfield_dn(const bitfield_spec& b) { return cpu.regs[(b.ext >> 12) & 7]; }

// N from the field's first bit, Z from its bits; `aligned` holds the field at bit 31.
inline void bitfield_flags(uint32_t aligned) {
    cpu.flag_n = aligned >> 24;
    cpu.flag_notz = aligned;
    cpu.flag_v = cpu.flag_c = 0;
}

// The low `width` bits of Dn moved to the top (the value BFINS inserts).
inline uint32_t insert_value(const bitfield_spec& b) { return bitfield_dn(b) << (32 - b.width); }

// Results of the extracting instructions from the field at bit 31; `offset` is the
// offset BFFFO reports from.
template <int OP>
void bitfield_result(const bitfield_spec& b, uint32_t field, uint32_t offset) {
    uint32_t shift = 32 - b.width;
    if constexpr (OP == BFEXTU)
        bitfield_dn(b) = field >> shift;
    else if constexpr (OP == BFEXTS)
        bitfield_dn(b) = (uint32_t)((int32_t)field >> shift);
    else if constexpr (OP == BFFFO)
        bitfield_dn(b) = offset + std::min<uint32_t>(std::countl_zero(field), b.width);
}

// New field bits (at bit 31) of the modifying instructions.
template <int OP>
uint32_t bitfield_new(const bitfield_spec& b, uint32_t field) {
    if constexpr (OP == BFCHG) return ~field & b.top;
    if constexpr (OP == BFCLR) return 0;
    if constexpr (OP == BFSET) return b.top;
    return insert_value(b);
}

constexpr bool modifies(int op) { return op == BFCHG || op == BFCLR || op == BFSET || op == BFINS; }

// Bit field in a data register: a ring of 32 bits, the offset taken modulo 32.
template <int OP>
void bitfield_register(const bitfield_spec& b) {
    uint32_t offset = (uint32_t)b.offset & 31;
    uint32_t& dr = m68k_dy();
    uint32_t field = std::rotl(dr, (int)offset) & b.top;
    if constexpr (OP == BFINS) {
        uint32_t v = insert_value(b);
        bitfield_flags(v);
        dr = (dr & ~std::rotr(b.top, (int)offset)) | std::rotr(v, (int)offset);
    } else {
        bitfield_flags(field);
        if constexpr (modifies(OP)) {
            uint32_t mask = std::rotr(b.top, (int)offset);
            dr = (dr & ~mask) | std::rotr(bitfield_new<OP>(b, field), (int)offset);
        }
        bitfield_result<OP>(b, field, offset);
    }
}

} // namespace

// The bytes a field spans, left-aligned in 64 bits; the field's first bit is bit 63 - bit.
uint64_t m68k_bitfield_read(uint32_t address, uint32_t bit, uint32_t width) {
    switch ((bit + width + 7) / 8) {
        case 1: return (uint64_t)m68k_read_8(address) << 56;
        case 2: return (uint64_t)m68k_read_16(address) << 48;
        case 3: {
            uint64_t w = (uint64_t)m68k_read_16(address) << 48;
            return w | (uint64_t)m68k_read_8(address + 2) << 40;
        }
        case 4: return (uint64_t)m68k_read_32(address) << 32;
        default: {
            uint64_t l = (uint64_t)m68k_read_32(address) << 32;
            return l | (uint64_t)m68k_read_8(address + 4) << 24;
        }
    }
}

// Writes back the bytes read by m68k_bitfield_read with the 32 bits from the field's first
// bit replaced by `value`; the other bits of those bytes come from `raw`.
void m68k_bitfield_write(uint32_t address, uint32_t bit, uint32_t width, uint64_t raw,
                         uint32_t value) {
    uint64_t keep = ~(0xffffffff00000000ull >> bit);
    uint64_t v = (raw & keep) | ((uint64_t)value << 32 >> bit);
    switch ((bit + width + 7) / 8) {
        case 1: m68k_write_8(address, (uint32_t)(v >> 56)); break;
        case 2: m68k_write_16(address, (uint32_t)(v >> 48)); break;
        case 3:
            m68k_write_16(address, (uint32_t)(v >> 48));
            m68k_write_8(address + 2, (uint32_t)(v >> 40) & 0xff);
            break;
        case 4: m68k_write_32(address, (uint32_t)(v >> 32)); break;
        default:
            m68k_write_32(address, (uint32_t)(v >> 32));
            m68k_write_8(address + 4, (uint32_t)(v >> 24) & 0xff);
            break;
    }
}

namespace {

// Bit field in memory: the offset is signed and counts from bit 7 of the byte at ea.
template <int OP>
void bitfield_memory(const bitfield_spec& b, uint32_t ea) {
    uint32_t address = ea + (uint32_t)(b.offset >> 3);
    uint32_t bit = (uint32_t)b.offset & 7;
    if constexpr (modifies(OP)) {
        uint64_t raw = m68k_bitfield_read(address, bit, b.width);
        uint32_t aligned = (uint32_t)(raw << bit >> 32);
        uint32_t field = aligned & b.top;
        uint32_t v = bitfield_new<OP>(b, field);
        bitfield_flags(OP == BFINS ? v : field);
        m68k_bitfield_write(address, bit, b.width, raw, (aligned & ~b.top) | v);
    } else {
        uint32_t aligned = m68k_read_32(address) << bit;
        if (bit + b.width > 32) aligned |= m68k_read_8(address + 4) >> (8 - bit);
        uint32_t field = aligned & b.top;
        bitfield_flags(field);
        bitfield_result<OP>(b, field, (uint32_t)b.offset);
    }
}

template <int OP, int M>
void op_bitfield() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    bitfield_spec b = bitfield_decode(m68k_read_imm_16());
    if constexpr (M == MD_D)
        bitfield_register<OP>(b);
    else
        bitfield_memory<OP>(b, m68k_ea_address<M, 4>());
}

// One handler per mode kind of a bit-field instruction (modes without a record are never
// reached; they repeat the (An) handler).
template <int OP>
constexpr std::array<m68k_handler, MD_COUNT> bitfield_handlers = {
    op_bitfield<OP, MD_D>,    op_bitfield<OP, MD_AI>,   op_bitfield<OP, MD_AI>,
    op_bitfield<OP, MD_AI>,   op_bitfield<OP, MD_AI>,   op_bitfield<OP, MD_DI>,
    op_bitfield<OP, MD_IX>,   op_bitfield<OP, MD_AW>,   op_bitfield<OP, MD_AL>,
    op_bitfield<OP, MD_PCDI>, op_bitfield<OP, MD_PCIX>, op_bitfield<OP, MD_AI>,
    op_bitfield<OP, MD_AI>,   op_bitfield<OP, MD_AI>};

// ---------------------------------------------------------------- compare and swap

constexpr int CAS_STORE_CYCLES = 3;

template <int SZ, int M>
void op_cas() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t ext = m68k_read_imm_16();
    uint32_t a = m68k_ea_address<M, SZ>();
    uint32_t dst = m68k_read<SZ>(a);
    uint32_t& dc = cpu.regs[ext & 7];
    m68k_flags_compare<SZ>(dc & m68k_size_mask(SZ), dst);
    if (cpu.flag_notz) return m68k_set_low<SZ>(dc, dst);
    m68k_cycles_remaining -= CAS_STORE_CYCLES;
    m68k_write<SZ>(a, cpu.regs[(ext >> 6) & 7]);
}

template <int SZ>
void op_cas2() {
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t ext = m68k_read_imm_32();
    uint32_t a1 = cpu.regs[ext >> 28], a2 = cpu.regs[(ext >> 12) & 15];
    uint32_t& dc1 = cpu.regs[(ext >> 16) & 7];
    uint32_t& dc2 = cpu.regs[ext & 7];
    uint32_t op1 = m68k_read<SZ>(a1);
    uint32_t op2 = m68k_read<SZ>(a2);
    m68k_flags_compare<SZ>(dc1 & m68k_size_mask(SZ), op1);
    if (cpu.flag_notz == 0) m68k_flags_compare<SZ>(dc2 & m68k_size_mask(SZ), op2);
    if (cpu.flag_notz != 0) {
        m68k_set_low<SZ>(dc1, op1);
        m68k_set_low<SZ>(dc2, op2);
        return;
    }
    m68k_cycles_remaining -= CAS_STORE_CYCLES;
    m68k_write<SZ>(a1, cpu.regs[(ext >> 22) & 7]);
    m68k_write<SZ>(a2, cpu.regs[(ext >> 6) & 7]);
}

// ---------------------------------------------------------------- MOVE16 and line 1111

// MOVE16 (Ax)+,(Ay)+: 16 bytes as four longs, addresses used as they are. Only the 68040
// class has it; the others take the line-1111 exception, as a 68000 does.
void op_move16() {
    if (!(cpu.cpu_type & M68K_CPU_040)) return m68k_exception_line_f();
    uint32_t ext = m68k_read_imm_16();
    uint32_t& ax = m68k_ay();
    uint32_t& ay = cpu.regs[8 + ((ext >> 12) & 7)];
    for (uint32_t k = 0; k < 16; k += 4) m68k_write_32(ay + k, m68k_read_32(ax + k));
    ax += 16;
    ay += 16;
}

inline bool coprocessor_model() {
    if (cpu.cpu_type & M68K_CPU_020_PLUS) return true;
    m68k_exception_line_f();
    return false;
}
void op_coprocessor_nothing() { coprocessor_model(); }
void op_coprocessor_trapcc() {
    if (coprocessor_model()) cpu.pc += 4;
}

struct bitfield_row {
    uint16_t match;
    uint8_t d, ai, di, ix, aw, al, pcdi, pcix;
};
constexpr bitfield_row bitfields[8] = {
    {0xe8c0, 6, 17, 18, 20, 17, 17, 18, 20},  // BFTST
    {0xe9c0, 8, 19, 20, 22, 19, 19, 20, 22},  // BFEXTU
    {0xeac0, 12, 24, 25, 27, 24, 24, NA, NA}, // BFCHG
    {0xebc0, 8, 19, 20, 22, 19, 19, 20, 22},  // BFEXTS
    {0xecc0, 12, 24, 25, 27, 24, 24, NA, NA}, // BFCLR
    {0xedc0, 18, 32, 33, 35, 32, 32, 33, 35}, // BFFFO
    {0xeec0, 12, 24, 25, 27, 24, 24, NA, NA}, // BFSET
    {0xefc0, 10, 21, 22, 24, 21, 21, NA, NA}, // BFINS
};
const std::array<m68k_handler, MD_COUNT> bitfield_forms[8] = {
    bitfield_handlers<BFTST>,  bitfield_handlers<BFEXTU>, bitfield_handlers<BFCHG>,
    bitfield_handlers<BFEXTS>, bitfield_handlers<BFCLR>,  bitfield_handlers<BFFFO>,
    bitfield_handlers<BFSET>,  bitfield_handlers<BFINS>};

m68k_cyc later(uint8_t c) { return c == NA ? CNA : CS(0, c); }

const m68k_cyc cas_cyc[12] = {CNA,       CNA,       CS(0, 16), CS(0, 16), CS(0, 17), CS(0, 17),
                              CS(0, 19), CS(0, 16), CS(0, 16), CNA,       CNA,       CNA};

} // namespace

void m68k_records_later(m68k_records& out) {
    for (int i = 0; i < 8; ++i) {
        const bitfield_row& b = bitfields[i];
        m68k_cyc rows[12] = {later(b.d),  CNA,           later(b.ai),   CNA,
                             CNA,         later(b.di),   later(b.ix),   later(b.aw),
                             later(b.al), later(b.pcdi), later(b.pcix), CNA};
        m68k_emit_modes(out, bitfield_forms[i].data(), 0xfff8, b.match, rows, false);
    }
    m68k_emit_modes(out, M68K_MODES(op_cas, 1), 0xfff8, 0x0ac0, cas_cyc, true);
    m68k_emit_modes(out, M68K_MODES(op_cas, 2), 0xfff8, 0x0cc0, cas_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_cas, 4), 0xfff8, 0x0ec0, cas_cyc, false);
    m68k_emit(out, op_cas2<2>, 0xffff, 0x0cfc, CS(0, 12)); // CAS2.W
    m68k_emit(out, op_cas2<4>, 0xffff, 0x0efc, CS(0, 12)); // CAS2.L

    // Coprocessor groups of line 1111 (coprocessor ID in bits 11-9): general instruction,
    // set / decrement-and-branch / trap on condition, branch on condition; then the PMMU
    // group, which replaces coprocessor 0's share of them.
    m68k_emit5(out, op_coprocessor_nothing, 0xf1c0, 0xf000, 0, 0, 4, 4, 0);
    m68k_emit5(out, op_coprocessor_nothing, 0xf1c0, 0xf040, 0, 0, 4, 4, 0);
    m68k_emit5(out, op_coprocessor_nothing, 0xf180, 0xf080, 0, 0, 4, 4, 0);
    m68k_emit5(out, m68k_pmmu_instruction, 0xfe00, 0xf000, 0, 0, 8, 8, 8);
    // (the floating-point unit's groups F200-F3FF are recorded with the unit, after these)
    // decrement and branch / trap on condition of every coprocessor
    m68k_emit5(out, op_coprocessor_nothing, 0xf1f8, 0xf048, 0, 0, 4, 4, 0);
    m68k_emit5(out, op_coprocessor_trapcc, 0xf1f8, 0xf078, 0, 0, 4, 4, 0);
    // MOVE16 (Ax)+,(Ay)+ and the 68040 PFLUSH
    m68k_emit5(out, op_move16, 0xfff8, 0xf620, 0, 0, 0, 0, 4);
    m68k_emit5(out, m68k_pmmu_pflush_040, 0xffff, 0xf518, 0, 0, 0, 0, 4);
}
