// The opcode-handler records of every instruction family and the jump and cycle tables
// built from them.
#include "core/sound/m68k/m68k_ea.h"
#include "core/sound/m68k/m68k_fpu.h"

#include <algorithm>
#include <cstring>

std::vector<m68k_handler_record> m68k_handler_records;

namespace {

// Rank of a record's mask group in the order the table is built.
int mask_group(uint32_t mask) {
    // The table is applied in ascending rank, so a record in a higher group overwrites any opcode
    // it shares with a record in a lower group.
    switch (mask) {
        case 0xff00: return 1;
        case 0xf1f8: return 2;
        case 0xfff0: return 3;
        case 0xf1ff: return 4;
        case 0xfff8: return 5;
        case 0xffff: return 6;
        default: return 0; // 0xf000, 0xf100, 0xf180, 0xf1c0, 0xfe00
    }
}

void apply_record(const m68k_handler_record& r) {
    uint32_t free_bits = ~r.mask & 0xffff;
    // This walks every subset of the free bits, from all of them down to none. A mask of 0xfff8
    // writes match|7 down to match|0.
    uint32_t sub = free_bits;
    for (;;) {
        uint32_t op = (r.match | sub) & 0xffff;
        m68k_jump_table[op] = r.handler;
        for (int c = 0; c < 5; ++c) m68k_cycle_tables[c][op] = r.cycles[c];
        if (sub == 0) break;
        sub = (sub - 1) & free_bits;
    }
}

} // namespace

void m68k_emit_modes(m68k_records& out, const m68k_handler* handlers, uint32_t mask, uint32_t match,
                     const m68k_cyc* cycles, bool a7_forms) {
    for (int m = MD_D; m <= MD_IMM; ++m) {
        if (cycles[m].c000 == NA) continue;
        // Modes from MD_AW up fix the register field as well.
        uint32_t mk = m >= MD_AW ? mask | 7 : mask;
        m68k_emit(out, handlers[m], mk, match | m68k_mode_bits[m], cycles[m]);
    }
    if (!a7_forms) return;
    if (cycles[MD_PI].c000 != NA)
        m68k_emit(out, handlers[MD_PI7], mask | 7, match | 0x1f, cycles[MD_PI]);
    if (cycles[MD_PD].c000 != NA)
        m68k_emit(out, handlers[MD_PD7], mask | 7, match | 0x27, cycles[MD_PD]);
}

void m68k_build_jump_table() {
    m68k_records all;
    m68k_records_exceptions(all);
    m68k_records_move(all);
    m68k_records_flow(all);
    m68k_records_arith(all);
    m68k_records_muldiv(all);
    m68k_records_logic(all);
    m68k_records_shift(all);
    m68k_records_bit(all);
    m68k_records_bcd(all);
    m68k_records_later(all);
    m68k_records_fpu(all);
    // The sort is stable, so records within one group keep their emission order, and later
    // emissions win.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return mask_group(a.mask) < mask_group(b.mask);
    });
    // A trailing record with a null handler, skipped by the apply loop below.
    all.push_back({nullptr, 0, 0, {0, 0, 0, 0, 0}});
    m68k_handler_records = std::move(all);

    // Any opcode no record covers keeps m68k_op_illegal and zero cycles.
    std::fill(m68k_jump_table, m68k_jump_table + 0x10000, m68k_op_illegal);
    std::memset(m68k_cycle_tables, 0, sizeof m68k_cycle_tables);
    for (const auto& r : m68k_handler_records)
        if (r.handler) apply_record(r);
}
