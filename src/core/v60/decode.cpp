// Operand addressing modes (five decode kinds) and the two-operand instruction formats.
//
// Every mode is described by a small record: what kind of operand it designates, the base
// of its effective address, its displacements, whether it goes through a pointer in memory
// and whether it is indexed. One handler template per (kind, mode) turns the record into
// what that decode kind delivers; the tables are built from those instantiations.
#include "core/v60/v60.h"

namespace {

// Only C_MEM uses the base and displacement fields of am_desc. Each other class has its own branch
// in am_mode.
enum am_class : uint8_t { C_MEM, C_REG, C_AUTOINC, C_AUTODEC, C_IMMQ, C_IMM };
// B_RN is the register in the low five bits of the mode byte. B_PC is pc(). B_ZERO leaves the base
// at 0, so the 32-bit displacement is an absolute address. B_INDEXBASE is the register in the low
// five bits of the second mode byte.
enum am_base : uint8_t { B_RN, B_PC, B_ZERO, B_INDEXBASE };

struct am_desc {
    am_class cls;
    am_base base = B_RN;
    uint8_t dw = 0;   // width of the first displacement or address in bits
    bool ind = false; // the base plus displacement points at a word holding the address
    uint8_t dw2 = 0;  // width of the second displacement (double-displacement modes)
    bool idx = false; // indexed: group 6 and 7a, a second mode byte, scaled index register
};

// These values index mode_desc and the handler templates, so they must stay in the same order as
// the mode_desc entries.
enum am_mode_id : int {
    M_DISP8,
    M_DISP16,
    M_DISP32,
    M_REGIND,
    M_DISPIND8,
    M_DISPIND16,
    M_DISPIND32,
    M_DBL8,
    M_DBL16,
    M_DBL32,
    M_REG,
    M_AUTOINC,
    M_AUTODEC,
    M_IMMQ,
    M_PCDISP8,
    M_PCDISP16,
    M_PCDISP32,
    M_DIRECT,
    M_IMM,
    M_PCDISPIND8,
    M_PCDISPIND16,
    M_PCDISPIND32,
    M_DIRDEF,
    M_PCDBL8,
    M_PCDBL16,
    M_PCDBL32,
    M_IDX8,
    M_IDX16,
    M_IDX32,
    M_REGINDIDX,
    M_INDIDX8,
    M_INDIDX16,
    M_INDIDX32,
    M_PCIDX8,
    M_PCIDX16,
    M_PCIDX32,
    M_DIRIDX,
    M_PCINDIDX8,
    M_PCINDIDX16,
    M_PCINDIDX32,
    M_DIRDEFIDX,
    M_COUNT
};

// The defaults describe a direct (non-pointer), non-indexed mode with no second displacement.
constexpr am_desc mem(am_base b, uint8_t dw, bool ind = false, uint8_t dw2 = 0, bool idx = false) {
    return am_desc{C_MEM, b, dw, ind, dw2, idx};
}

// Entries are indexed by am_mode_id. For example, index 8 (M_DBL16) is mem(B_RN, 16, true, 16): Rn
// plus a 16-bit displacement is read as a pointer, then a second 16-bit displacement is added.
constexpr am_desc mode_desc[M_COUNT] = {
    mem(B_RN, 8),
    mem(B_RN, 16),
    mem(B_RN, 32),
    mem(B_RN, 0),
    mem(B_RN, 8, true),
    mem(B_RN, 16, true),
    mem(B_RN, 32, true),
    mem(B_RN, 8, true, 8),
    mem(B_RN, 16, true, 16),
    mem(B_RN, 32, true, 32),
    {C_REG},
    {C_AUTOINC},
    {C_AUTODEC},
    {C_IMMQ},
    mem(B_PC, 8),
    mem(B_PC, 16),
    mem(B_PC, 32),
    mem(B_ZERO, 32),
    {C_IMM},
    mem(B_PC, 8, true),
    mem(B_PC, 16, true),
    mem(B_PC, 32, true),
    mem(B_ZERO, 32, true),
    mem(B_PC, 8, true, 8),
    mem(B_PC, 16, true, 16),
    mem(B_PC, 32, true, 32),
    mem(B_INDEXBASE, 8, false, 0, true),
    mem(B_INDEXBASE, 16, false, 0, true),
    mem(B_INDEXBASE, 32, false, 0, true),
    mem(B_INDEXBASE, 0, false, 0, true),
    mem(B_INDEXBASE, 8, true, 0, true),
    mem(B_INDEXBASE, 16, true, 0, true),
    mem(B_INDEXBASE, 32, true, 0, true),
    mem(B_PC, 8, false, 0, true),
    mem(B_PC, 16, false, 0, true),
    mem(B_PC, 32, false, 0, true),
    mem(B_ZERO, 32, false, 0, true),
    mem(B_PC, 8, true, 0, true),
    mem(B_PC, 16, true, 0, true),
    mem(B_PC, 32, true, 0, true),
    mem(B_ZERO, 32, true, 0, true),
};

// Indexed by decode kind, in the same order as am_table, and used only in fatal messages.
constexpr const char* kind_name[v60_device::AM_KINDS] = {"AM1", "BAM1", "AM2", "BAM2", "AM3"};

// Error codes beyond the numbered ones.
enum { E_BIT_REGISTER = 6, E_IMMQ = 100, E_IMM = 101 };

// Bytes of the operand encoding for sizes 0, 1, 2.
constexpr uint32_t size_bytes(uint8_t size) { return size == 0 ? 1 : size == 1 ? 2 : 4; }

// What a decode kind does with the effective address of a memory operand: AM1 reads the
// value, AM3 writes the write value (both only for sizes 0 to 2), AM2 yields the address.
template <int K>
void operand_access(v60_device& d, uint32_t ea, uint8_t size) {
    // AM2 yields the address for any size.
    if constexpr (K == v60_device::AM2) {
        d.m_am_result = ea;
    } else if (size <= V60_WORD) {
        if constexpr (K == v60_device::AM1)
            d.m_am_result = d.load_operand(ea, 0, size);
        else
            d.store_operand(ea, 0, size, d.write_value(size));
    }
}

} // namespace

// ---- errors ----

template <int K, int E>
uint32_t v60_device::am_error() {
    // The two immediate errors have their own messages. Every other code prints the kind name and
    // the number.
    if constexpr (E == E_IMMQ)
        v60_fatal("CPU - AM3 - IMMQ (PC=%06x)\n", pc());
    else if constexpr (E == E_IMM)
        v60_fatal("CPU - AM3 - IMM (PC=%06x)\n", pc());
    else
        v60_fatal("CPU - %s - %d (PC=%06x)\n", kind_name[K], E, pc());
}

// ---- group dispatch ----

template <int K>
uint32_t v60_device::decode_am() {
    // m_mode_m is set from masked format bits (0x40 or 0x20), so it is reduced to 0 or 1 before it
    // is used as a table index.
    m_mode_m = m_mode_m != 0;
    m_mode_byte = fetch8(m_mode_address);
    // The top three bits of the mode byte pick one of eight handlers in the half chosen by m. For
    // example, byte 0x61 with m = 0 gives index 3, M_REGIND on R1.
    return (this->*am_table[K].main[m_mode_m][m_mode_byte >> 5])();
}

template <int K>
uint32_t v60_device::decode_group7() {
    // The low five bits index 32 entries. Values 0 to 15 are quick immediates, so 0xE5 yields 5.
    // Values 16 to 31 come from group7_tail, so 0xF4 (20) is M_IMM.
    return (this->*am_table[K].group7[m_mode_byte & 0x1f])();
}

template <int K>
uint32_t v60_device::decode_group6() {
    // In the second mode byte, the top three bits pick the indexed mode and the low five bits name
    // the base register. The first byte's low five bits name the index register.
    m_mode_byte2 = fetch8(m_mode_address + 1);
    return (this->*am_table[K].group6[m_mode_byte2 >> 5])();
}

template <int K>
uint32_t v60_device::decode_group7a() {
    // Group 7a needs bit 4 of the second byte set. Its low four bits then select the mode.
    if (!(m_mode_byte2 & 0x10)) return am_error<K, 4>();
    return (this->*am_table[K].group7a[m_mode_byte2 & 0x0f])();
}

// Each of these entry points reads m_mode_m, m_mode_address and m_mode_size, which the caller
// sets. Results go to m_am_result, m_amflag and, for bit kinds, m_bit_offset. The return value is
// the operand length in bytes.
uint32_t v60_device::read_am() { return decode_am<AM1>(); }
uint32_t v60_device::read_bit_am() { return decode_am<BAM1>(); }
uint32_t v60_device::read_am_address() { return decode_am<AM2>(); }
uint32_t v60_device::read_bit_am_address() { return decode_am<BAM2>(); }
uint32_t v60_device::write_am() { return decode_am<AM3>(); }

// ---- one mode for one kind ----

template <int K, int M>
uint32_t v60_device::am_mode() {
    constexpr am_desc D = mode_desc[M];
    // This is the base register for register modes and the index register for indexed modes.
    const uint32_t n = m_mode_byte & 0x1f;
    const uint8_t size = m_mode_size;
    // Address kinds start with a memory result. Only register mode sets m_amflag to 1.
    if constexpr (K == AM2 || K == BAM2) m_amflag = 0;

    if constexpr (D.cls == C_MEM) {
        // Indexed modes have two mode bytes, so their displacement starts one byte later.
        constexpr uint32_t off = D.idx ? 2 : 1;
        // For example, M_DBL16 gives 1 + 2 + 2 = 5 bytes and M_IDX32 gives 2 + 4 = 6.
        constexpr uint32_t len = off + D.dw / 8 + D.dw2 / 8;
        const uint32_t at = m_mode_address + off;

        // First displacement (or absolute address): signed and zero-extended forms.
        uint32_t d1s = 0, d1z = 0;
        // d1z is zero-extended and d1s sign-extended. A byte of 0xF0 gives d1z = 0xF0 and d1s =
        // 0xFFFFFFF0 (-16).
        if constexpr (D.dw == 8) {
            d1z = fetch8(at);
            d1s = uint32_t(int32_t(int8_t(d1z)));
        }
        if constexpr (D.dw == 16) {
            d1z = fetch16(at);
            d1s = uint32_t(int32_t(int16_t(d1z)));
        }
        if constexpr (D.dw == 32) {
            d1z = d1s = fetch32(at);
        }

        uint32_t base = 0;
        if constexpr (D.base == B_RN) base = m_regs[n];
        if constexpr (D.base == B_PC) base = pc();
        if constexpr (D.base == B_INDEXBASE) base = m_regs[m_mode_byte2 & 0x1f];

        // The base plus the signed displacement is the address, or for indirect modes the location
        // of the word that holds it.
        uint32_t p = base + d1s;
        if constexpr (D.ind) p = m_program->read32(p);

        // The second displacement is read right after the first at the same width (at + 1, + 2, +
        // 4). This relies on dw2 equalling dw in every double mode.
        uint32_t d2s = 0, d2z = 0;
        if constexpr (D.dw2 == 8) {
            d2z = fetch8(at + 1);
            d2s = uint32_t(int32_t(int8_t(d2z)));
        }
        if constexpr (D.dw2 == 16) {
            d2z = fetch16(at + 2);
            d2s = uint32_t(int32_t(int16_t(d2z)));
        }
        if constexpr (D.dw2 == 32) {
            d2z = d2s = fetch32(at + 4);
        }

        // x is the index register's value, used only by indexed modes.
        const uint32_t x = D.idx ? m_regs[n] : 0;
        // A plain displacement from a register or PC is a bit displacement for the bit kinds.
        constexpr bool plain_disp = D.dw && !D.ind && !D.idx && D.base != B_ZERO;

        // BAM1 splits a bit offset into a byte step (offset >> 3) and a bit number (offset & 7),
        // using the zero-extended values. For example, an index of 19 gives a = p + 2 and b = 3.
        // Modes without an offset use p with bit 0.
        if constexpr (K == BAM1) {
            uint32_t a = p, b = 0;
            if constexpr (D.idx) {
                a = p + (x >> 3);
                b = x & 7;
            } else if constexpr (D.dw2 != 0) {
                a = p + (d2z >> 3);
                b = d2z & 7;
            } else if constexpr (plain_disp) {
                a = base + (d1z >> 3);
                b = d1z & 7;
            }
            // The word containing the bit is loaded, with m_bit_offset in the range 0 to 7.
            m_am_result = m_program->read32(a);
            m_bit_offset = b;
        } else if constexpr (K == BAM2) {
            uint32_t r = p, b = 0;
            if constexpr (D.idx)
                b = x;
            else if constexpr (D.dw2 != 0)
                b = d2s;
            else if constexpr (plain_disp) {
                r = base;
                b = d1s;
            }
            m_am_result = r;
            m_bit_offset = b;
        } else {
            const uint32_t max_size = K == AM2 ? V60_DWORD : V60_WORD;
            // An indexed operand larger than the kind allows returns its length with no access.
            // AM2 allows up to V60_DWORD.
            if (D.idx && size > max_size) return len;
            // d2s is 0 except in double-displacement modes.
            uint32_t ea = p + d2s;
            // The index is scaled by the operand size. For example, V60_HALF (1) with x = 5 gives
            // p + 10.
            if constexpr (D.idx) ea = p + (x << size);
            operand_access<K>(*this, ea, size);
        }
        return len;
    } else if constexpr (D.cls == C_REG) {
        // A register cannot be a bit operand, so bit kinds report error 6.
        if constexpr (K == BAM1 || K == BAM2) return am_error<K, E_BIT_REGISTER>();
        if constexpr (K == AM1) {
            // Only the low byte or halfword is returned, zero-extended by reg_read.
            if (size <= V60_WORD) m_am_result = reg_read(n, size);
        } else if constexpr (K == AM2) {
            // The register number is passed as the operand with m_amflag = 1. This makes
            // load_operand and store_operand treat it as a register.
            m_amflag = 1;
            m_am_result = n;
        } else if (size <= V60_WORD) {
            // reg_write keeps the register's upper bits for byte and halfword writes.
            reg_write(n, size, write_value(size));
        }
        return 1;
    } else if constexpr (D.cls == C_AUTOINC || D.cls == C_AUTODEC) {
        constexpr bool inc = D.cls == C_AUTOINC;
        if constexpr (K == BAM1 || K == BAM2) {
            // Bit kinds accept only the two granule sizes here. GRANULE4 steps by 4 and GRANULE1
            // by 1.
            const bool ok = size == V60_BIT_GRANULE1 || size == V60_BIT_GRANULE4;
            const uint32_t step = size == V60_BIT_GRANULE4 ? 4 : 1;
            if constexpr (inc) {
                if constexpr (K == BAM1) {
                    m_am_result = m_program->read32(m_regs[n]);
                    if (!ok) v60_fatal("CPU - BAM1 - 7\n");
                } else {
                    if (!ok) v60_fatal("CPU - AM2 - 7 (t0 PC=%x)\n", pc());
                    m_am_result = m_regs[n];
                }
                // Post-increment: Rn is used first, then advanced.
                m_regs[n] += step;
            } else {
                if (!ok) {
                    if constexpr (K == BAM1)
                        v60_fatal("CPU - BAM1 - 7\n");
                    else
                        v60_fatal("CPU - BAM2 - 7 (PC=%06x)\n", pc());
                }
                // Pre-decrement: Rn is lowered first, then used.
                m_regs[n] -= step;
                if constexpr (K == BAM1)
                    m_am_result = m_program->read32(m_regs[n]);
                else
                    m_am_result = m_regs[n];
            }
            // These modes always address bit 0 of the word at Rn.
            m_bit_offset = 0;
            return 1;
        } else {
            // Sizes beyond the kind's own step nothing; AM2 still yields Rn.
            const uint32_t max_size = K == AM2 ? V60_DWORD : V60_WORD;
            if (size > max_size) {
                if constexpr (K == AM2) m_am_result = m_regs[n];
                return 1;
            }
            // The step is 1, 2 or 4 bytes for byte, halfword or word. Decrement happens before the
            // access and increment after it.
            const uint32_t step = 1u << size;
            if constexpr (!inc) m_regs[n] -= step;
            operand_access<K>(*this, m_regs[n], size);
            if constexpr (inc) m_regs[n] += step;
            return 1;
        }
    } else if constexpr (D.cls == C_IMMQ) {
        // A quick immediate can be neither a bit operand nor a destination.
        if constexpr (K == BAM1 || K == BAM2)
            return am_error<K, E_BIT_REGISTER>();
        else if constexpr (K == AM3)
            return am_error<K, E_IMMQ>();
        // The value is the low four bits of the mode byte (0 to 15), with no extension bytes.
        m_am_result = m_mode_byte & 0x0f;
        return 1;
    } else {
        // C_IMM is the only class left, so a new class without its own branch fails to compile.
        static_assert(D.cls == C_IMM);
        if constexpr (K == BAM1 || K == BAM2)
            return am_error<K, E_BIT_REGISTER>();
        else if constexpr (K == AM3)
            return am_error<K, E_IMM>();
        // The immediate follows the mode byte at the width of m_mode_size. A halfword gives length
        // 1 + 2 = 3. Larger sizes are fatal.
        const uint32_t at = m_mode_address + 1;
        switch (size) {
            case V60_BYTE: m_am_result = fetch8(at); break;
            case V60_HALF: m_am_result = fetch16(at); break;
            case V60_WORD: m_am_result = fetch32(at); break;
            default:
                v60_fatal("CPU - %s - immediate of size %d (PC=%06x)\n", kind_name[K], size, pc());
        }
        return 1 + size_bytes(size);
    }
}

// ---- tables ----

namespace {

// Builds one kind's dispatch tables at compile time. Each slot is either an am_mode instantiation,
// a group decoder or an error.
template <int K>
constexpr v60_device::am_tables make_am_tables() {
    using d = v60_device;
    v60_device::am_tables t{};
    // For m = 0, index 7 (top bits 111) goes on to group 7.
    constexpr d::am_handler main0[8] = {&d::am_mode<K, M_DISP8>,     &d::am_mode<K, M_DISP16>,
                                        &d::am_mode<K, M_DISP32>,    &d::am_mode<K, M_REGIND>,
                                        &d::am_mode<K, M_DISPIND8>,  &d::am_mode<K, M_DISPIND16>,
                                        &d::am_mode<K, M_DISPIND32>, &d::decode_group7<K>};
    // For m = 1, index 6 reads a second mode byte (group 6) and index 7 is error 1.
    constexpr d::am_handler main1[8] = {&d::am_mode<K, M_DBL8>,    &d::am_mode<K, M_DBL16>,
                                        &d::am_mode<K, M_DBL32>,   &d::am_mode<K, M_REG>,
                                        &d::am_mode<K, M_AUTOINC>, &d::am_mode<K, M_AUTODEC>,
                                        &d::decode_group6<K>,      &d::am_error<K, 1>};
    // Index 7 of group 6 goes on to group 7a.
    constexpr d::am_handler group6[8] = {&d::am_mode<K, M_IDX8>,     &d::am_mode<K, M_IDX16>,
                                         &d::am_mode<K, M_IDX32>,    &d::am_mode<K, M_REGINDIDX>,
                                         &d::am_mode<K, M_INDIDX8>,  &d::am_mode<K, M_INDIDX16>,
                                         &d::am_mode<K, M_INDIDX32>, &d::decode_group7a<K>};
    // These fill group 7 entries 16 to 31. For example, low bits 0x13 (19) give group7_tail[3],
    // M_DIRECT. Gaps are error 2.
    constexpr d::am_handler group7_tail[16] = {&d::am_mode<K, M_PCDISP8>,
                                               &d::am_mode<K, M_PCDISP16>,
                                               &d::am_mode<K, M_PCDISP32>,
                                               &d::am_mode<K, M_DIRECT>,
                                               &d::am_mode<K, M_IMM>,
                                               &d::am_error<K, 2>,
                                               &d::am_error<K, 2>,
                                               &d::am_error<K, 2>,
                                               &d::am_mode<K, M_PCDISPIND8>,
                                               &d::am_mode<K, M_PCDISPIND16>,
                                               &d::am_mode<K, M_PCDISPIND32>,
                                               &d::am_mode<K, M_DIRDEF>,
                                               &d::am_mode<K, M_PCDBL8>,
                                               &d::am_mode<K, M_PCDBL16>,
                                               &d::am_mode<K, M_PCDBL32>,
                                               &d::am_error<K, 2>};
    // This table is indexed by the second byte's low four bits. Values 4 to 7 and 12 to 15 are
    // error 5.
    constexpr d::am_handler group7a[16] = {
        &d::am_mode<K, M_PCIDX8>,     &d::am_mode<K, M_PCIDX16>,
        &d::am_mode<K, M_PCIDX32>,    &d::am_mode<K, M_DIRIDX>,
        &d::am_error<K, 5>,           &d::am_error<K, 5>,
        &d::am_error<K, 5>,           &d::am_error<K, 5>,
        &d::am_mode<K, M_PCINDIDX8>,  &d::am_mode<K, M_PCINDIDX16>,
        &d::am_mode<K, M_PCINDIDX32>, &d::am_mode<K, M_DIRDEFIDX>,
        &d::am_error<K, 5>,           &d::am_error<K, 5>,
        &d::am_error<K, 5>,           &d::am_error<K, 5>};
    for (int i = 0; i < 8; i++) {
        t.main[0][i] = main0[i];
        t.main[1][i] = main1[i];
        t.group6[i] = group6[i];
    }
    for (int i = 0; i < 16; i++) {
        // Group 7 values 0 to 15 are all quick immediates.
        t.group7[i] = &d::am_mode<K, M_IMMQ>;
        t.group7[16 + i] = group7_tail[i];
        t.group7a[i] = group7a[i];
    }
    return t;
}

} // namespace

// decode_am indexes this by K, so the order must match AM1, BAM1, AM2, BAM2, AM3.
const v60_device::am_tables v60_device::am_table[AM_KINDS] = {
    make_am_tables<AM1>(),  make_am_tables<BAM1>(), make_am_tables<AM2>(),
    make_am_tables<BAM2>(), make_am_tables<AM3>(),
};

// ---- register parts and operands ----

uint32_t v60_device::reg_read(uint32_t n, uint8_t size) const {
    // The register number is masked to five bits. Byte and halfword reads are zero-extended.
    const uint32_t v = m_regs[n & 0x1f];
    return size == V60_BYTE ? (v & 0xff) : size == V60_HALF ? (v & 0xffff) : v;
}

// For example, r = 0x12345678 with a byte write of 0xAB becomes 0x123456AB.
void v60_device::reg_write(uint32_t n, uint8_t size, uint32_t value) {
    uint32_t& r = m_regs[n & 0x1f];
    if (size == V60_BYTE)
        r = (r & 0xffffff00) | (value & 0xff);
    else if (size == V60_HALF)
        r = (r & 0xffff0000) | (value & 0xffff);
    else
        r = value;
}

// op is a register number when is_reg is set and a memory address otherwise. Any size other than
// byte or halfword reads a word.
uint32_t v60_device::load_operand(uint32_t op, uint8_t is_reg, uint8_t size) {
    if (is_reg) return reg_read(op, size);
    switch (size) {
        case V60_BYTE: return m_program->read8(op);
        case V60_HALF: return m_program->read16(op);
        default: return m_program->read32(op);
    }
}

// Mirrors load_operand. Any size other than byte or halfword writes a whole word.
void v60_device::store_operand(uint32_t op, uint8_t is_reg, uint8_t size, uint32_t value) {
    if (is_reg) {
        reg_write(op, size, value);
        return;
    }
    switch (size) {
        case V60_BYTE: m_program->write8(op, static_cast<uint8_t>(value)); break;
        case V60_HALF: m_program->write16(op, static_cast<uint16_t>(value)); break;
        default: m_program->write32(op, value); break;
    }
}

// A doubleword register operand is the pair Rn (low) and the register-file slot after it
// (high); after R31 that is the PC slot.
uint64_t v60_device::load_operand64(uint32_t op, uint8_t is_reg) {
    if (is_reg) {
        const uint32_t n = op & 0x1f;
        return m_regs[n] | (uint64_t(m_regs[n + 1]) << 32);
    }
    // In memory, the low word comes first at op and the high word follows at op + 4.
    const uint32_t lo = m_program->read32(op);
    const uint32_t hi = m_program->read32(op + 4);
    return lo | (uint64_t(hi) << 32);
}

void v60_device::store_operand64(uint32_t op, uint8_t is_reg, uint64_t value) {
    if (is_reg) {
        const uint32_t n = op & 0x1f;
        m_regs[n] = static_cast<uint32_t>(value);
        m_regs[n + 1] = static_cast<uint32_t>(value >> 32);
        return;
    }
    m_program->write32(op, static_cast<uint32_t>(value));
    m_program->write32(op + 4, static_cast<uint32_t>(value >> 32));
}

// write_value(size) later returns this value for AM3, so it must be set before write_am runs.
void v60_device::set_write_value(uint8_t size, uint32_t value) {
    switch (size) {
        case V60_BYTE: m_write_byte = static_cast<uint8_t>(value); break;
        case V60_HALF: m_write_half = static_cast<uint16_t>(value); break;
        default: m_write_word = value; break;
    }
}

// ---- format I / format II ----

// Runs a decoder handed to the format helpers; the two common kinds are called directly.
inline uint32_t v60_device::run_decoder(am_decoder decoder) {
    // read_am and read_am_address only forward to decode_am, so calling the templates directly
    // gives the same result.
    if (decoder == &v60_device::read_am) return decode_am<AM1>();
    if (decoder == &v60_device::read_am_address) return decode_am<AM2>();
    return (this->*decoder)();
}

namespace {
// FMT_II (bit 7) marks two mode fields and FMT_M1 (bit 6) is the first field's m bit. Bit 5 is the
// second field's m in format II. Outside format II it says the second operand is the register
// named in the format byte.
constexpr uint8_t FMT_II = 0x80, FMT_M1 = 0x40, FMT_M2 = 0x20, FMT_D = 0x20;
}

void v60_device::decode_first_operand(am_decoder decoder, uint8_t size) {
    m_format_byte = fetch8(pc() + 1);
    // Here the first operand is a mode field starting at pc() + 2.
    if (m_format_byte & (FMT_II | FMT_D)) {
        m_mode_size = size;
        m_mode_m = m_format_byte & FMT_M1;
        m_mode_address = pc() + 2;
        m_op1_length = run_decoder(decoder);
        m_op1 = m_am_result;
        m_op1_reg = m_amflag;
        return;
    }
    // Otherwise the first operand is the register in the format byte's low five bits, with length
    // 0.
    const uint32_t n = m_format_byte & 0x1f;
    m_op1_length = 0;
    // An address decoder gets the register number, flagged as a register. A value decoder gets the
    // register part read at the size.
    if (decoder == &v60_device::read_am_address) {
        m_op1 = n;
        m_op1_reg = 1;
    } else {
        m_op1 = reg_read(n, size);
        m_op1_reg = 0;
    }
}

// Must follow decode_first_operand, because it reuses m_format_byte and m_op1_length.
void v60_device::write_second_operand(uint8_t size) {
    m_mode_size = size;
    if (m_format_byte & FMT_II) {
        m_mode_m = m_format_byte & FMT_M2;
        // The second field starts after the first field's bytes.
        m_mode_address = pc() + 2 + m_op1_length;
        m_op2_length = write_am();
    } else if (m_format_byte & FMT_D) {
        reg_write(m_format_byte & 0x1f, size, write_value(size));
        m_op2_length = 0;
    } else {
        // The first operand was the format byte's register, so the single mode field at pc() + 2,
        // with the first m bit, is the destination.
        m_mode_m = m_format_byte & FMT_M1;
        m_mode_address = pc() + 2;
        m_op2_length = write_am();
    }
}

void v60_device::decode_operands(am_decoder decoder1, uint8_t size1, am_decoder decoder2,
                                 uint8_t size2) {
    // The format byte is read locally. m_format_byte is not updated, so write_second_operand
    // cannot follow this call.
    const uint8_t fmt = fetch8(pc() + 1);
    const auto field = [&](am_decoder dec, uint8_t size, uint8_t m, uint32_t at, uint32_t& op,
                           uint8_t& reg, uint32_t& len) {
        m_mode_size = size;
        m_mode_m = m;
        m_mode_address = at;
        len = run_decoder(dec);
        op = m_am_result;
        reg = m_amflag;
    };
    const auto register_operand = [&](am_decoder dec, uint8_t size, uint32_t& op, uint8_t& reg) {
        const uint32_t n = fmt & 0x1f;
        if (dec == &v60_device::read_am_address) {
            op = n;
            reg = 1;
        } else {
            op = reg_read(n, size);
            reg = 0;
        }
    };
    // In format II both fields follow the format byte in order, and the second field's address
    // depends on the first field's length.
    if (fmt & FMT_II) {
        field(decoder1, size1, fmt & FMT_M1, pc() + 2, m_op1, m_op1_reg, m_op1_length);
        field(decoder2, size2, fmt & FMT_M2, pc() + 2 + m_op1_length, m_op2, m_op2_reg,
              m_op2_length);
    } else if (fmt & FMT_D) {
        register_operand(decoder2, size2, m_op2, m_op2_reg);
        m_op2_length = 0;
        field(decoder1, size1, fmt & FMT_M1, pc() + 2, m_op1, m_op1_reg, m_op1_length);
    } else {
        register_operand(decoder1, size1, m_op1, m_op1_reg);
        m_op1_length = 0;
        field(decoder2, size2, fmt & FMT_M1, pc() + 2, m_op2, m_op2_reg, m_op2_length);
    }
}

// The m bit is bit 0 of the opcode byte and the field starts at pc() + 1. Only the length is
// stored here, so the caller takes the result from m_am_result and m_amflag.
void v60_device::decode_single_operand(am_decoder decoder, uint8_t size) {
    m_mode_m = fetch8(pc()) & 1;
    m_mode_address = pc() + 1;
    m_mode_size = size;
    m_op1_length = run_decoder(decoder);
}
