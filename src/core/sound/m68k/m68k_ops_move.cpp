// Data movement: MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, LEA, PEA, EXG, SWAP, EXT, EXTB, CLR.
#include "core/sound/m68k/m68k_ea.h"

#include <utility>

namespace {

// MOVE: the source completely (address, side effect, read), then the destination.
template <int SZ, int MS, int MD>
void op_move() {
    // The source is read before rx is decoded or any destination address is formed, so a source
    // (An)+ or -(An) has already updated its register when the destination address is computed.
    uint32_t v = m68k_read_ea<MS, SZ>();
    // The destination register is the 9-11 field of the opcode. For example, ir 0x2608 gives
    // (0x2608 >> 9) & 7 = 19 & 7 = 3.
    uint32_t rx = (cpu.ir >> 9) & 7;
    if constexpr (MD == MD_D) {
        // A data register destination goes through m68k_set_low<SZ>, unlike MOVEA and MOVEQ, which
        // assign the whole register.
        m68k_set_low<SZ>(cpu.regs[rx], v);
    } else if constexpr (MD == MD_PD && SZ == 4) {
        // A long store to -(An) drops An by 4 first and is split into two word writes, so the low
        // word is written before the high word. With A1 = 0x1000, the low word goes to 0xffe and
        // then the high word to 0xffc.
        uint32_t a = cpu.regs[8 + rx] -= 4;
        m68k_write_16(a + 2, v & 0xffff);
        m68k_write_16(a, v >> 16);
    } else {
        // m68k_ea_address_r takes the register from rx, the 9-11 field, because the destination's
        // register field sits there rather than in the low three bits.
        m68k_write<SZ>(m68k_ea_address_r<MD, SZ>(rx), v);
    }
    // The flags come from the moved value at size SZ and are set after the write.
    m68k_flags_logic<SZ>(v);
}

template <int SZ, int M>
void op_movea() {
    // A word source is sign-extended to the full address register, so 0x8000 becomes 0xffff8000.
    // No flags change.
    m68k_ax() = m68k_sext<SZ>(m68k_read_ea<M, SZ>());
}

void op_moveq() {
    // The low byte of the opcode is the data, sign-extended and stored to the whole register. For
    // example, 0x70ff stores 0xffffffff and sets N.
    uint32_t v = m68k_sext8(cpu.ir);
    m68k_dx() = v;
    m68k_flags_logic<4>(v);
}

template <int SZ, int M>
void op_movem_to_mem() {
    // The register-list word follows the opcode and is read before any effective address is
    // formed.
    uint32_t list = m68k_read_imm_16();
    uint32_t count = 0;
    if constexpr (M == MD_PD) {
        uint32_t& an = m68k_ay();
        uint32_t a = an;
        // In the predecrement form, bit i selects register 15-i: bit 0 is A7 and bit 15 is D0.
        // Registers are therefore stored from A7 down to D0 at falling addresses.
        for (int i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            uint32_t v = cpu.regs[15 - i];
            if constexpr (SZ == 2) {
                a -= 2;
                m68k_write_16(a, v & 0xffff);
            } else {
                // For a long register, the low word (at a-2) is written before the high word (at
                // a-4).
                m68k_write_16(a - 2, v & 0xffff);
                m68k_write_16(a - 4, v >> 16);
                a -= 4;
            }
            ++count;
        }
        // An is written back once, after the loop. If An is in the list, the value stored for it
        // is its starting value.
        an = a;
    } else {
        // In the other modes, bit i selects regs[i], D0 first, at rising addresses.
        uint32_t a = m68k_ea_address<M, SZ>();
        for (int i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            m68k_write<SZ>(a, cpu.regs[i]);
            a += SZ;
            ++count;
        }
    }
    // Each moved register costs 1 << movem_w_shift or 1 << movem_l_shift cycles, taken from the
    // cpu state.
    m68k_cycles_remaining -= count << (SZ == 2 ? cpu.movem_w_shift : cpu.movem_l_shift);
}

template <int SZ, int M>
void op_movem_to_reg() {
    uint32_t list = m68k_read_imm_16();
    // Postincrement starts at Ay directly; every other mode goes through m68k_ea_address.
    uint32_t a = M == MD_PI ? m68k_ay() : m68k_ea_address<M, SZ>();
    uint32_t count = 0;
    for (int i = 0; i < 16; ++i) {
        if (!(list & (1u << i))) continue;
        // Each loaded value is sign-extended from SZ to 32 bits, so a word load into a data
        // register also fills its upper half.
        cpu.regs[i] = m68k_sext<SZ>(m68k_read<SZ>(a));
        a += SZ;
        ++count;
    }
    // The final address is written back after the loop, so it overrides any value just loaded into
    // the same An.
    if constexpr (M == MD_PI) m68k_ay() = a;
    m68k_cycles_remaining -= count << (SZ == 2 ? cpu.movem_w_shift : cpu.movem_l_shift);
}

// The address is Ay plus the sign-extended 16-bit displacement taken from the extension word.
inline uint32_t movep_address() { return m68k_ay() + m68k_sext16(m68k_read_imm_16()); }

void op_movep_w_to_reg() {
    uint32_t a = movep_address();
    // Bytes are taken from every other address, a and a+2, high byte first. Only the low word of
    // Dx changes.
    uint32_t v = m68k_read_8(a) << 8;
    v |= m68k_read_8(a + 2);
    m68k_set_low<2>(m68k_dx(), v);
}
void op_movep_l_to_reg() {
    uint32_t a = movep_address();
    uint32_t v = 0;
    // The bytes come from a, a+2, a+4 and a+6, most significant first. Bytes 12, 34, 56 and 78
    // give 0x12345678.
    for (int i = 0; i < 4; ++i) v = v << 8 | m68k_read_8(a + 2 * i);
    m68k_dx() = v;
}
void op_movep_w_to_mem() {
    uint32_t a = movep_address();
    uint32_t v = m68k_dx();
    m68k_write_8(a, (v >> 8) & 0xff);
    m68k_write_8(a + 2, v & 0xff);
}
void op_movep_l_to_mem() {
    uint32_t a = movep_address();
    uint32_t v = m68k_dx();
    // Byte i is bits 31-24 shifted down by 8*i, so the byte at a is the top byte of Dx.
    for (int i = 0; i < 4; ++i) m68k_write_8(a + 2 * i, (v >> (24 - 8 * i)) & 0xff);
}

template <int SZ, int M>
void op_lea() {
    // The address itself is stored, formed with size 4 whatever SZ is. Memory is not read and the
    // flags are not touched.
    m68k_ax() = m68k_ea_address<M, 4>();
}
template <int SZ, int M>
void op_pea() {
    m68k_push_32(m68k_ea_address<M, 4>());
}

// EXG changes no flags.
void op_exg_dd() { std::swap(m68k_dx(), m68k_dy()); }
void op_exg_aa() { std::swap(m68k_ax(), m68k_ay()); }
void op_exg_da() { std::swap(m68k_dx(), m68k_ay()); }

void op_swap() {
    uint32_t& d = m68k_dy();
    // The two halves are exchanged, for example 0x12345678 becomes 0x56781234. The flags come from
    // the whole 32-bit result.
    d = (d >> 16) | (d << 16);
    m68k_flags_logic<4>(d);
}
void op_ext_w() {
    uint32_t& d = m68k_dy();
    // The low byte is sign-extended into the low word, and the upper word is left to
    // m68k_set_low<2>.
    m68k_set_low<2>(d, m68k_sext8(d));
    m68k_flags_logic<2>(d);
}
void op_ext_l() {
    uint32_t& d = m68k_dy();
    d = m68k_sext16(d);
    m68k_flags_logic<4>(d);
}
void op_extb_l() {
    // If m68k_model_check fails, the handler returns here without touching the register or the
    // flags.
    if (!m68k_model_check(M68K_CPU_020_PLUS)) return;
    uint32_t& d = m68k_dy();
    d = m68k_sext8(d);
    m68k_flags_logic<4>(d);
}

template <int SZ, int M>
void op_clr() {
    m68k_write_ea<M, SZ>(0);
    // flag_notz = 0 means the Z flag is set, so CLR always leaves Z set and clears N, V and C.
    cpu.flag_n = cpu.flag_notz = cpu.flag_v = cpu.flag_c = 0;
}

// ---------------------------------------------------------------- MOVE records

// 68000 operand costs by mode kind (byte/word, long) and 68020 costs.
struct move_cost {
    // The columns are the 68000 source and destination costs (byte/word and long) and the 68020
    // source and destination costs. X marks a mode that cannot be a destination; emit_move_row
    // skips those modes.
    int8_t src_bw, src_l, dst_bw, dst_l, src_020, dst_020;
};
constexpr int8_t X = -1;
constexpr move_cost move_costs[MD_COUNT] = {
    {0, 0, 0, 0, 0, 2},     // Dn
    {0, 0, X, X, 0, X},     // An
    {4, 8, 4, 8, 4, 4},     // (An)
    {4, 8, 4, 8, 4, 4},     // (An)+
    {6, 10, 4, 8, 5, 5},    // -(An)
    {8, 12, 8, 12, 5, 5},   // (d16,An)
    {10, 14, 10, 14, 7, 7}, // (d8,An,Xn)
    {8, 12, 8, 12, 4, 4},   // (xxx).W
    {12, 16, 12, 16, 4, 6}, // (xxx).L
    {8, 12, X, X, 5, X},    // (d16,PC)
    {10, 14, X, X, 7, X},   // (d8,PC,Xn)
    {4, 8, X, X, 2, X},     // #imm (68020: 4 for a long)
    {4, 8, 4, 8, 4, 4},     // (A7)+
    {6, 10, 4, 8, 5, 5},    // -(A7)
};

m68k_cyc move_cycles(int size, int ms, int md) {
    const move_cost& s = move_costs[ms];
    const move_cost& d = move_costs[md];
    // Worked example, MOVE.L (A0),-(A1): the 68000 cost is 4 + 8 + 8 = 20, the 68010 cost adds 2
    // for a long predecrement destination to give 22, and the 68020 cost is 4 + 5 = 9.
    int c000 = 4 + (size == 4 ? s.src_l + d.dst_l : s.src_bw + d.dst_bw);
    int c010 = c000 + ((size == 4 && (md == MD_PD)) ? 2 : 0);
    int c020 = s.src_020 + d.dst_020 + ((ms == MD_IMM && size == 4) ? 2 : 0);
    return CY((uint8_t)c000, (uint8_t)c010, (uint8_t)c020);
}

// Modes from MD_AW up carry their meaning in the register field, so that field is fixed in the
// mask rather than left free.
bool fixed_register(int m) { return m >= MD_AW; }

template <int SZ, int MS, int... MDS>
void emit_move_row(m68k_records& out, uint32_t size_bits, std::integer_sequence<int, MDS...>) {
    // One handler is instantiated per destination mode, with the same index order as dests.
    const m68k_handler handlers[] = {op_move<SZ, MS, MDS>...};
    const int dests[] = {MDS...};
    for (size_t i = 0; i < sizeof dests / sizeof dests[0]; ++i) {
        int md = dests[i];
        if (move_costs[md].dst_bw == X) continue;
        // The dedicated A7 forms are emitted only for bytes. At word and long, the generic (An)+
        // and -(An) records already match register 7 through their free register field.
        if ((md == MD_PI7 || md == MD_PD7) && SZ != 1) continue;
        uint32_t db = m68k_mode_bits[md];
        // The destination's mode_bits are split: the low three bits go to bits 9-11 and the upper
        // three to bits 6-8, the reverse of the source's layout in the low six bits.
        uint32_t match = size_bits | (db & 7) << 9 | (db >> 3) << 6 | m68k_mode_bits[MS];
        // 0xf1f8 leaves both register fields free. A fixed-register mode adds its field to the
        // mask.
        uint32_t mask = 0xf1f8 | (fixed_register(MS) ? 7 : 0) | (fixed_register(md) ? 0x0e00 : 0);
        m68k_emit(out, handlers[i], mask, match, move_cycles(SZ, MS, md));
    }
}

template <int SZ, int... MSS>
void emit_move(m68k_records& out, uint32_t size_bits, std::integer_sequence<int, MSS...>) {
    (
        [&] {
            // A byte MOVE from An is not registered, and the A7 source forms are registered only
            // at byte size.
            if (MSS == MD_A && SZ == 1) return;
            if ((MSS == MD_PI7 || MSS == MD_PD7) && SZ != 1) return;
            emit_move_row<SZ, MSS>(out, size_bits, std::make_integer_sequence<int, MD_COUNT>{});
        }(),
        ...);
}

// The rows are indexed by mode kind 0-11, and CNA entries mark modes that are left out. MOVEM to
// memory allows -(An) but not (An)+; MOVEM to registers allows the reverse.
const m68k_cyc movem_to_mem_cyc[12] = {CNA,        CNA,       CS(8, 8),  CNA, CS(8, 4), CS(12, 9),
                                       CS(14, 11), CS(12, 8), CS(16, 8), CNA, CNA,      CNA};
const m68k_cyc movem_to_reg_cyc[12] = {CNA,        CNA,        CS(12, 12), CS(12, 8),
                                       CNA,        CS(16, 13), CS(18, 15), CS(16, 12),
                                       CS(20, 12), CS(16, 9),  CS(18, 11), CNA};
const m68k_cyc lea_cyc[12] = {CNA,       CNA,      CS(4, 6),  CNA,      CNA,       CS(8, 7),
                              CS(12, 9), CS(8, 6), CS(12, 6), CS(8, 7), CS(12, 9), CNA};
const m68k_cyc pea_cyc[12] = {CNA,        CNA,       CS(12, 9), CNA,        CNA,        CS(16, 10),
                              CS(20, 12), CS(16, 9), CS(20, 9), CS(16, 10), CS(20, 12), CNA};
const m68k_cyc clr_bw_cyc[12] = {
    CY(4, 4, 2),    CNA,           CY(12, 8, 8),  CY(12, 8, 8), CY(14, 10, 9), CY(16, 12, 9),
    CY(18, 14, 11), CY(16, 12, 8), CY(20, 14, 8), CNA,          CNA,           CNA};
const m68k_cyc clr_l_cyc[12] = {
    CY(6, 6, 2),    CNA,           CY(20, 12, 8), CY(20, 12, 8), CY(22, 14, 9), CY(24, 16, 9),
    CY(26, 20, 11), CY(24, 16, 8), CY(28, 20, 8), CNA,           CNA,           CNA};

} // namespace

void m68k_records_move(m68k_records& out) {
    auto sources = std::make_integer_sequence<int, MD_COUNT>{};
    emit_move<1>(out, 0x1000, sources);
    emit_move<2>(out, 0x3000, sources);
    emit_move<4>(out, 0x2000, sources);

    // MOVEA: the source kinds of MOVE of the size, costs of MOVE to Dn
    m68k_cyc movea_w[12], movea_l[12];
    // MOVEA uses the same cost as a MOVE of the same size to a data register.
    for (int m = 0; m < 12; ++m) {
        movea_w[m] = move_cycles(2, m, MD_D);
        movea_l[m] = move_cycles(4, m, MD_D);
    }
    m68k_emit_modes(out, M68K_MODES(op_movea, 2), 0xf1f8, 0x3040, movea_w, false);
    m68k_emit_modes(out, M68K_MODES(op_movea, 4), 0xf1f8, 0x2040, movea_l, false);

    // The mask 0xf100 leaves the register and the 8-bit data free and requires bit 8 to be clear.
    m68k_emit(out, op_moveq, 0xf100, 0x7000, CS(4, 2));

    m68k_emit_modes(out, M68K_MODES(op_movem_to_mem, 2), 0xfff8, 0x4880, movem_to_mem_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_movem_to_mem, 4), 0xfff8, 0x48c0, movem_to_mem_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_movem_to_reg, 2), 0xfff8, 0x4c80, movem_to_reg_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_movem_to_reg, 4), 0xfff8, 0x4cc0, movem_to_reg_cyc, false);

    // Dx is in bits 9-11 and Ay in bits 0-2; bits 6 and 7 select word or long and the direction.
    m68k_emit(out, op_movep_w_to_reg, 0xf1f8, 0x0108, CS(16, 12));
    m68k_emit(out, op_movep_l_to_reg, 0xf1f8, 0x0148, CS(24, 18));
    m68k_emit(out, op_movep_w_to_mem, 0xf1f8, 0x0188, CS(16, 11));
    m68k_emit(out, op_movep_l_to_mem, 0xf1f8, 0x01c8, CS(24, 17));

    m68k_emit_modes(out, M68K_MODES(op_lea, 4), 0xf1f8, 0x41c0, lea_cyc, false);
    // PEA shares match 0x4840 with SWAP, but pea_cyc has no Dn entry, so the 0x4840-0x4847 opcodes
    // are left to SWAP.
    m68k_emit_modes(out, M68K_MODES(op_pea, 4), 0xfff8, 0x4840, pea_cyc, false);

    m68k_emit(out, op_exg_dd, 0xf1f8, 0xc140, CS(6, 2));
    m68k_emit(out, op_exg_aa, 0xf1f8, 0xc148, CS(6, 2));
    m68k_emit(out, op_exg_da, 0xf1f8, 0xc188, CS(6, 2));
    m68k_emit(out, op_swap, 0xfff8, 0x4840, CS(4, 4));
    // EXT.W and EXT.L share their matches with MOVEM to memory, whose cycle table also skips Dn.
    m68k_emit(out, op_ext_w, 0xfff8, 0x4880, CS(4, 4));
    m68k_emit(out, op_ext_l, 0xfff8, 0x48c0, CS(4, 4));
    m68k_emit(out, op_extb_l, 0xfff8, 0x49c0, CS(0, 4));

    // Only the byte form asks for the dedicated A7 predecrement and postincrement records.
    m68k_emit_modes(out, M68K_MODES(op_clr, 1), 0xfff8, 0x4200, clr_bw_cyc, true);
    m68k_emit_modes(out, M68K_MODES(op_clr, 2), 0xfff8, 0x4240, clr_bw_cyc, false);
    m68k_emit_modes(out, M68K_MODES(op_clr, 4), 0xfff8, 0x4280, clr_l_cyc, false);
}
