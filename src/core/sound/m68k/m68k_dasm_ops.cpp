// Disassembler handlers of the integer instructions and their rows of the record table.
#include "core/sound/m68k/m68k_dasm_internal.h"

#include <cstdio>
#include <cstring>

namespace m68k_dasm {
namespace {

// Any size other than 1 or 2 gives 'l', so 4 and any other value print as long.
constexpr char size_letter(int bytes) { return bytes == 1 ? 'b' : bytes == 2 ? 'w' : 'l'; }
// The register field in bits 11-9; ry below is bits 2-0.
uint32_t rx() { return (s.ir >> 9) & 7; }
uint32_t ry() { return s.ir & 7; }
// The effective address in the opcode's low six bits, whose extension words are read at the
// current stream position.
const char* src_ea(int size) { return ea(s.ir & 0x3f, size); }

// "name.s" into a small rotating buffer; size 0 gives the name alone.
const char* sized(const char* name, int size) {
    // Size 0 is used by abcd and sbcd, which print without a suffix.
    if (size == 0) return name;
    static char buffers[2][16];
    static int next;
    // Toggling between two buffers lets two sized names exist at once. A third call overwrites the
    // first.
    char* b = buffers[next ^= 1];
    std::snprintf(b, sizeof buffers[0], "%s.%c", name, size_letter(size));
    return b;
}

// Branch target from a displacement read at the current position.
uint32_t target(int32_t disp, uint32_t base) { return (base + disp) & s.mask; }

// ---------------------------------------------------------------- families by shape

// <ea>,Dn and Dn,<ea> forms (add, sub, and, or, cmp, eor ...)
template <int SZ>
void ea_to_dn(const char* name) {
    // The operand is read before insn so that its extension words are consumed in stream order.
    const char* src = src_ea(SZ);
    insn(sized(name, SZ), "%s, D%u", src, rx());
}
template <int SZ>
void dn_to_ea(const char* name) {
    const char* dst = src_ea(SZ);
    insn(sized(name, SZ), "D%u, %s", rx(), dst);
}
template <int SZ>
void ea_to_an(const char* name) {
    const char* src = src_ea(SZ);
    insn(sized(name, SZ), "%s, A%u", src, rx());
}
template <int SZ>
void imm_to_ea(const char* name) {
    // The immediate words come before the destination's extension words in the stream, so ea(0x3c)
    // runs first. For addi.w #1,(d16,A0), the immediate word is read, then the displacement.
    const char* imm = ea(0x3c, SZ);
    const char* dst = src_ea(SZ);
    insn(sized(name, SZ), "%s, %s", imm, dst);
}
template <int SZ>
void quick(const char* name) {
    // A field of 0 stands for 8, so addq with rx 0 prints #8.
    uint32_t q = rx() ? rx() : 8;
    const char* dst = src_ea(SZ);
    insn(sized(name, SZ), "#%u, %s", q, dst);
}
template <int SZ>
void regs_rr(const char* name) {
    insn(sized(name, SZ), "D%u, D%u", ry(), rx());
}
template <int SZ>
void regs_mm(const char* name) {
    insn(sized(name, SZ), "-(A%u), -(A%u)", ry(), rx());
}
template <int SZ>
void single(const char* name) {
    const char* dst = src_ea(SZ);
    insn(sized(name, SZ), "%s", dst);
}
// byte operations written without a size (nbcd, tas)
void unsized(const char* name) {
    const char* dst = src_ea(1);
    insn(name, "%s", dst);
}
// shifts and rotates: count in the opcode, count in a register, memory by one
template <int SZ>
void shift_imm(const char* name) {
    // The count uses the same rule as quick: field 0 prints as #8. The data register is ry.
    insn(sized(name, SZ), "#%u, D%u", rx() ? rx() : 8, ry());
}
template <int SZ>
void shift_reg(const char* name) {
    insn(sized(name, SZ), "D%u, D%u", rx(), ry());
}
// Memory shifts and rotates always operate on a word, hence size 2.
void shift_ea(const char* name) {
    const char* dst = src_ea(2);
    insn(sized(name, 2), "%s", dst);
}
void to_ccr_sr(const char* name, const char* reg) {
    // The CCR forms print only the low byte of the immediate, chosen by the register name's first
    // letter. For example, word 0x1234 prints #$34 to CCR and #$1234 to SR.
    uint32_t imm = read_16();
    insn(name, "#$%x, %s", reg[0] == 'C' ? imm & 0xff : imm, reg);
}

// ---------------------------------------------------------------- single handlers

void d_bcc8() {
    // The 8-bit displacement is in the opcode itself and counts from the address after it. Opcode
    // 0x66fe at 0x1000 has displacement -2, so the target is 0x1000.
    uint32_t base = s.pc;
    char m[8];
    std::snprintf(m, sizeof m, "b%s", conditions[(s.ir >> 8) & 15]);
    insn(m, "$%x", target((int8_t)s.ir, base));
}
void d_bcc16() {
    // The base is taken before the displacement word is read, so it is that word's address.
    uint32_t base = s.pc;
    int32_t d = (int16_t)read_16();
    char m[8];
    std::snprintf(m, sizeof m, "b%s", conditions[(s.ir >> 8) & 15]);
    insn(m, "$%x", target(d, base));
}
void d_bcc32() {
    // need runs before the long is read, so a model without it consumes only the opcode.
    if (!need(T020_PLUS)) return;
    uint32_t base = s.pc;
    int32_t d = (int32_t)read_32();
    char m[8];
    std::snprintf(m, sizeof m, "b%s", conditions[(s.ir >> 8) & 15]);
    insn(m, "$%x; (2+)", target(d, base));
}
template <int BITS>
void d_branch(const char* name) {
    uint32_t base = s.pc;
    // For BITS 32 the initial value is a placeholder. The long is read only after the model check
    // below.
    int32_t d = BITS == 8 ? (int8_t)s.ir : BITS == 16 ? (int16_t)read_16() : 0;
    if (BITS == 32) {
        if (!need(T020_PLUS)) return;
        d = (int32_t)read_32();
        insn(name, "$%x; (2+)", target(d, base));
        return;
    }
    insn(name, "$%x", target(d, base));
}
void d_bra8() { d_branch<8>("bra"); }
void d_bra16() { d_branch<16>("bra"); }
void d_bra32() { d_branch<32>("bra"); }
void d_bsr8() { d_branch<8>("bsr"); }
void d_bsr16() { d_branch<16>("bsr"); }
void d_bsr32() { d_branch<32>("bsr"); }

// The bit number comes from the data register in bits 11-9. The destination is read as a byte
// operand.
void bit_reg(const char* name) {
    const char* dst = src_ea(1);
    insn(name, "D%u, %s", rx(), dst);
}
void bit_static(const char* name) {
    // Only the low byte of the extension word is shown as the bit number.
    uint32_t n = read_16() & 0xff;
    const char* dst = src_ea(1);
    insn(name, "#$%x, %s", n, dst);
}

// Bit-field operand "<ea> {offset:width}" from the extension word.
const char* bitfield(uint32_t ext) {
    // The returned static buffer is overwritten by the next call. Bit 11 takes the offset from a
    // register (bits 8-6), otherwise from a 5-bit immediate (bits 10-6); bit 5 does the same for
    // the width (bits 2-0), where a width of 0 means 32. For example, ext 0x0148 gives "{5:8}".
    static char b[M68K_DASM_TEXT_SIZE];
    char offset[8], width[8];
    if (ext & 0x800)
        std::snprintf(offset, sizeof offset, "D%u", (ext >> 6) & 7);
    else
        std::snprintf(offset, sizeof offset, "%u", (ext >> 6) & 31);
    if (ext & 0x20)
        std::snprintf(width, sizeof width, "D%u", ext & 7);
    else
        std::snprintf(width, sizeof width, "%u", (ext & 31) ? ext & 31 : 32);
    // The caller has already read the extension word, so the effective-address words follow it in
    // the stream.
    const char* operand = src_ea(4);
    std::snprintf(b, sizeof b, "%s {%s:%s}", operand, offset, width);
    return b;
}
void bf_plain(const char* name) {
    if (!need(T020_PLUS)) return;
    uint32_t ext = read_16();
    insn(name, "%s; (2+)", bitfield(ext));
}
void bf_to_reg(const char* name) {
    if (!need(T020_PLUS)) return;
    uint32_t ext = read_16();
    const char* f = bitfield(ext);
    // The destination data register is in extension bits 14-12.
    insn(name, "%s, D%u; (2+)", f, (ext >> 12) & 7);
}
void d_bfchg() { bf_plain("bfchg"); }
void d_bfclr() { bf_plain("bfclr"); }
void d_bfset() { bf_plain("bfset"); }
void d_bftst() { bf_plain("bftst"); }
void d_bfexts() { bf_to_reg("bfexts"); }
void d_bfextu() { bf_to_reg("bfextu"); }
void d_bfffo() { bf_to_reg("bfffo"); }
void d_bfins() {
    if (!need(T020_PLUS)) return;
    uint32_t ext = read_16();
    const char* f = bitfield(ext);
    // bfins puts the source register before the field, the reverse of the extract forms.
    insn("bfins", "D%u, %s; (2+)", (ext >> 12) & 7, f);
}

void d_bkpt() {
    if (need(T010_PLUS)) insn("bkpt", "#%u; (1+)", s.ir & 7);
}
void d_callm() {
    // Only the plain 68020 model passes T020. The low byte of the extension word is the argument
    // count.
    if (!need(T020)) return;
    uint32_t args = read_16() & 0xff;
    const char* dst = src_ea(1);
    insn("callm", "#$%x, %s; (2)", args, dst);
}
template <int SZ>
void d_cas() {
    if (!need(T020_PLUS)) return;
    // The compare register is in extension bits 2-0 and the update register in bits 8-6. The
    // extension word precedes the effective-address words.
    uint32_t ext = read_16();
    const char* dst = src_ea(SZ);
    insn(sized("cas", SZ), "D%u, D%u, %s; (2+)", ext & 7, (ext >> 6) & 7, dst);
}
template <int SZ>
void d_cas2() {
    if (!need(T020_PLUS)) return;
    // Each of the two extension words gives a compare register, an update register, and a memory
    // register in bits 14-12, where bit 15 chooses A or D.
    uint32_t e1 = read_16(), e2 = read_16();
    insn(sized("cas2", SZ), "D%u:D%u, D%u:D%u, (%c%u):(%c%u); (2+)", e1 & 7, e2 & 7, (e1 >> 6) & 7,
         (e2 >> 6) & 7, (e1 & 0x8000) ? 'A' : 'D', (e1 >> 12) & 7, (e2 & 0x8000) ? 'A' : 'D',
         (e2 >> 12) & 7);
}
void d_chk_w() { ea_to_dn<2>("chk"); }
void d_chk_l() {
    if (!need(T020_PLUS)) return;
    const char* src = src_ea(4);
    insn("chk.l", "%s, D%u; (2+)", src, rx());
}
template <int SZ>
void d_chk2() {
    if (!need(T020_PLUS)) return;
    // Bit 11 selects chk2 over cmp2. The register is in bits 14-12, with bit 15 choosing A or D.
    uint32_t ext = read_16();
    const char* src = src_ea(SZ);
    insn(sized((ext & 0x800) ? "chk2" : "cmp2", SZ), "%s, %c%u; (2+)", src,
         (ext & 0x8000) ? 'A' : 'D', (ext >> 12) & 7);
}

// CINV and CPUSH: scope line, page or all; caches none, data, instruction or both.
void cache_op(const char* name) {
    // Scope comes from bits 4-3 and caches from bits 7-6. Opcode 0xf4d8 has scope 3 and caches 3,
    // printing "cinva bc" with no register; scope 0 gives "?".
    if (!need(T040)) return;
    static const char* const scope[4] = {"?", "l", "p", "a"};
    static const char* const caches[4] = {"nc", "dc", "ic", "bc"};
    char m[12];
    std::snprintf(m, sizeof m, "%s%s", name, scope[(s.ir >> 3) & 3]);
    if (((s.ir >> 3) & 3) == 3)
        insn(m, "%s; (4)", caches[(s.ir >> 6) & 3]);
    else
        insn(m, "%s, (A%u); (4)", caches[(s.ir >> 6) & 3], ry());
}
void d_cinv() { cache_op("cinv"); }
void d_cpush() { cache_op("cpush"); }

// The model note is appended to the comment buffer after the instruction has been formatted.
template <int SZ>
void cmpi_pc() {
    if (!need(T010_PLUS)) return;
    imm_to_ea<SZ>("cmpi");
    note("; (1+)");
}
void d_cmpi_pcdi_b() { cmpi_pc<1>(); }
void d_cmpi_pcix_b() { cmpi_pc<1>(); }
void d_cmpi_pcdi_w() { cmpi_pc<2>(); }
void d_cmpi_pcix_w() { cmpi_pc<2>(); }
void d_cmpi_pcdi_l() { cmpi_pc<4>(); }
void d_cmpi_pcix_l() { cmpi_pc<4>(); }

template <int SZ>
void d_cmpm() {
    insn(sized("cmpm", SZ), "(A%u)+, (A%u)+", ry(), rx());
}

void dbcc_common(const char* name) {
    // The base is the address of the displacement word, which follows the opcode.
    uint32_t base = s.pc;
    int32_t d = (int16_t)read_16();
    insn(name, "D%u, $%x", ry(), target(d, base));
}
void d_dbcc() {
    char m[8];
    std::snprintf(m, sizeof m, "db%s", conditions[(s.ir >> 8) & 15]);
    dbcc_common(m);
}
// The dbra row (0x51c8) fixes condition 1 and also satisfies the general dbcc row's mask.
void d_dbra() { dbcc_common("dbra"); }

void d_divl() {
    if (!need(T020_PLUS)) return;
    uint32_t ext = read_16();
    const char* src = src_ea(4);
    // Bit 11 selects signed. Bit 10 means a 64-bit dividend, printed Dr:Dq; equal registers give
    // the 32-bit form; otherwise the divsl/divul form prints the remainder. For example, ext
    // 0x1802 prints "divsl.l <ea>, D2:D1".
    const char* name = (ext & 0x800) ? "divs" : "divu";
    uint32_t dq = (ext >> 12) & 7, dr = ext & 7;
    char m[12];
    if (ext & 0x400) {
        std::snprintf(m, sizeof m, "%s.l", name);
        insn(m, "%s, D%u:D%u; (2+)", src, dr, dq);
    } else if (dq == dr) {
        std::snprintf(m, sizeof m, "%s.l", name);
        insn(m, "%s, D%u; (2+)", src, dq);
    } else {
        std::snprintf(m, sizeof m, "%sl.l", name);
        insn(m, "%s, D%u:D%u; (2+)", src, dr, dq);
    }
}
void d_mull() {
    if (!need(T020_PLUS)) return;
    uint32_t ext = read_16();
    const char* src = src_ea(4);
    // Bit 10 selects a 64-bit product, printed as Dh:Dl. Otherwise only the low register Dl is
    // printed.
    const char* name = (ext & 0x800) ? "muls.l" : "mulu.l";
    uint32_t dl = (ext >> 12) & 7, dh = ext & 7;
    if (ext & 0x400)
        insn(name, "%s, D%u:D%u; (2+)", src, dh, dl);
    else
        insn(name, "%s, D%u; (2+)", src, dl);
}

void d_extb() {
    if (need(T020_PLUS)) insn("extb.l", "D%u; (2+)", ry());
}
// The displacement is signed, so -4 prints as "#-$4".
void d_link_w() { insn("link", "A%u, #%s", ry(), signed_hex((int16_t)read_16())); }
void d_link_l() {
    if (need(T020_PLUS)) insn("link", "A%u, #%s; (2+)", ry(), signed_hex((int32_t)read_32()));
}

template <int SZ>
void d_move() {
    const char* src = src_ea(SZ);
    // The destination keeps its register in bits 11-9 and its mode in bits 8-6, which are rebuilt
    // here into mode << 3 | reg. For opcode 0x2200 that gives D1. The source is read first because
    // its extension words come first.
    const char* dst = ea(((s.ir >> 9) & 7) | ((s.ir >> 3) & 0x38), SZ);
    insn(sized("move", SZ), "%s, %s", src, dst);
}
void d_move_b() { d_move<1>(); }
void d_move_w() { d_move<2>(); }
void d_move_l() { d_move<4>(); }

void d_move_from_ccr() {
    if (!need(T010_PLUS)) return;
    const char* dst = src_ea(2);
    insn("move", "CCR, %s; (1+)", dst);
}
void d_movec() {
    if (!need(T010_PLUS)) return;
    // The control code is in bits 11-0 of the extension. Opcode bit 0 set moves the general
    // register, from bits 15-12, into the control register.
    uint32_t ext = read_16();
    struct control {
        uint16_t code;
        const char* name;
        const char* models;
    };
    static const control regs[] = {
        {0x000, "SFC", "(1+)"}, {0x001, "DFC", "(1+)"},   {0x002, "CACR", "(2+)"},
        {0x003, "TC", "(4)"},   {0x004, "ITT0", "(4)"},   {0x005, "ITT1", "(4)"},
        {0x006, "DTT0", "(4)"}, {0x007, "DTT1", "(4)"},   {0x800, "USP", "(1+)"},
        {0x801, "VBR", "(1+)"}, {0x802, "CAAR", "(2-3)"}, {0x803, "MSP", "(2+)"},
        {0x804, "ISP", "(2+)"}, {0x805, "MMUSR", "(4)"},  {0x806, "URP", "(4)"},
        {0x807, "SRP", "(4)"},
    };
    char name[16];
    const char* models = "?";
    std::snprintf(name, sizeof name, "$%x", ext & 0xfff);
    // A code not in the table keeps its hex text and the models note "?".
    for (const auto& r : regs)
        if (r.code == (ext & 0xfff))
            std::snprintf(name, sizeof name, "%s", r.name), models = r.models;
    char reg[4];
    std::snprintf(reg, sizeof reg, "%c%u", (ext & 0x8000) ? 'A' : 'D', (ext >> 12) & 7);
    if (s.ir & 1)
        insn("movec", "%s, %s; %s", reg, name, models);
    else
        insn("movec", "%s, %s; %s", name, reg, models);
}

// Register list of MOVEM: runs of consecutive registers as "D0-D3", joined by "/".
const char* register_list(uint32_t mask, bool reversed) {
    // reversed flips the 16-bit mask for the predecrement form: 0xc000 becomes 0x0003, giving
    // "D0-D1". Runs stop at register 7, so mask 0x0180 prints "D7/A0". The static buffer is reused
    // on each call.
    static char b[64];
    if (reversed) {
        uint32_t r = 0;
        for (int i = 0; i < 16; ++i)
            if (mask & (1u << i)) r |= 0x8000u >> i;
        mask = r;
    }
    b[0] = 0;
    for (int group = 0; group < 2; ++group) {
        char letter = group ? 'A' : 'D';
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << (group * 8 + i)))) continue;
            int first = i;
            while (i + 1 < 8 && (mask & (1u << (group * 8 + i + 1)))) ++i;
            size_t used = std::strlen(b);
            if (first == i)
                std::snprintf(b + used, sizeof b - used, "%s%c%d", used ? "/" : "", letter, i);
            else
                std::snprintf(b + used, sizeof b - used, "%s%c%d-%c%d", used ? "/" : "", letter,
                              first, letter, i);
        }
    }
    return b;
}
template <int SZ>
void movem_re_pd() {
    // The mask word is read before the effective address because it comes first in the stream.
    uint32_t mask = read_16();
    insn(sized("movem", SZ), "%s, -(A%u)", register_list(mask, true), ry());
}
template <int SZ>
void movem_re() {
    uint32_t mask = read_16();
    const char* dst = src_ea(SZ);
    insn(sized("movem", SZ), "%s, %s", register_list(mask, false), dst);
}
template <int SZ>
void movem_er() {
    uint32_t mask = read_16();
    const char* src = src_ea(SZ);
    insn(sized("movem", SZ), "%s, %s", src, register_list(mask, false));
}

template <int SZ, bool TO_MEMORY>
void d_movep() {
    // The 16-bit displacement is signed, and it is printed before the address register.
    const char* d = signed_hex((int16_t)read_16());
    if (TO_MEMORY)
        insn(sized("movep", SZ), "D%u, (%s,A%u)", rx(), d, ry());
    else
        insn(sized("movep", SZ), "(%s,A%u), D%u", d, ry(), rx());
}
template <int SZ>
void d_moves() {
    if (!need(T010_PLUS)) return;
    // Extension bit 11 set moves the register, from bits 15-12, to the effective address.
    uint32_t ext = read_16();
    const char* operand = src_ea(SZ);
    char reg[4];
    std::snprintf(reg, sizeof reg, "%c%u", (ext & 0x8000) ? 'A' : 'D', (ext >> 12) & 7);
    if (ext & 0x800)
        insn(sized("moves", SZ), "%s, %s; (1+)", reg, operand);
    else
        insn(sized("moves", SZ), "%s, %s; (1+)", operand, reg);
}
// The low byte is signed, so opcode 0x70ff prints "#-$1, D0".
void d_moveq() { insn("moveq", "#%s, D%u", signed_hex((int8_t)s.ir), rx()); }

// MOVE16: (Ax)+,(Ay)+ and the four forms with an absolute address.
void d_move16_pi_pi() {
    if (!need(T040)) return;
    // The second address register is in extension bits 14-12.
    uint32_t ext = read_16();
    insn("move16", "(A%u)+, (A%u)+; (4)", ry(), (ext >> 12) & 7);
}
void move16_abs(bool to_abs, bool increment) {
    if (!need(T040)) return;
    // The 32-bit absolute address follows the opcode directly.
    uint32_t a = read_32();
    const char* inc = increment ? "+" : "";
    if (to_abs)
        insn("move16", "(A%u)%s, $%x.l; (4)", ry(), inc, a);
    else
        insn("move16", "$%x.l, (A%u)%s; (4)", a, ry(), inc);
}
void d_move16_pi_al() { move16_abs(true, true); }
void d_move16_al_pi() { move16_abs(false, true); }
void d_move16_ai_al() { move16_abs(true, false); }
void d_move16_al_ai() { move16_abs(false, false); }

void pack_unpack(const char* name, bool memory) {
    if (!need(T020_PLUS)) return;
    // The adjustment word is shown raw. rx is the destination and ry the source.
    uint32_t adj = read_16();
    if (memory)
        insn(name, "-(A%u), -(A%u), #$%x; (2+)", ry(), rx(), adj);
    else
        insn(name, "D%u, D%u, #$%x; (2+)", ry(), rx(), adj);
}
void d_pack_rr() { pack_unpack("pack", false); }
void d_pack_mm() { pack_unpack("pack", true); }
void d_unpk_rr() { pack_unpack("unpk", false); }
void d_unpk_mm() { pack_unpack("unpk", true); }

void d_rtd() {
    if (need(T010_PLUS)) insn("rtd", "#%s; (1+)", signed_hex((int16_t)read_16()));
}
void d_rtm() {
    // Bit 3 chooses an address or data register.
    if (need(T020)) insn("rtm", "%c%u; (2)", (s.ir & 8) ? 'A' : 'D', ry());
}
void d_scc() {
    char m[8];
    std::snprintf(m, sizeof m, "s%s", conditions[(s.ir >> 8) & 15]);
    const char* dst = src_ea(1);
    insn(m, "%s", dst);
}
void trapcc(int operand) {
    // operand 0, 2 or 4 selects no operand, a word or a long. The size letter is derived from the
    // same value.
    if (!need(T020_PLUS)) return;
    char m[12];
    if (operand == 0) {
        std::snprintf(m, sizeof m, "trap%s", conditions[(s.ir >> 8) & 15]);
        insn(m, "; (2+)");
        return;
    }
    std::snprintf(m, sizeof m, "trap%s.%c", conditions[(s.ir >> 8) & 15], size_letter(operand));
    uint32_t v = operand == 2 ? read_16() : read_32();
    insn(m, "#$%x; (2+)", v);
}
void d_trapcc_w() { trapcc(2); }
void d_trapcc_l() { trapcc(4); }
void d_trapcc_0() { trapcc(0); }

template <int SZ>
void tst_later() {
    // The An, PC-relative and immediate tst forms have rows of their own that require a 68020 or
    // later.
    if (!need(T020_PLUS)) return;
    const char* operand = src_ea(SZ);
    insn(sized("tst", SZ), "%s; (2+)", operand);
}
void d_tst_a_w() { tst_later<2>(); }
void d_tst_a_l() { tst_later<4>(); }
void d_tst_pcdi_b() { tst_later<1>(); }
void d_tst_pcix_b() { tst_later<1>(); }
void d_tst_imm_b() { tst_later<1>(); }
void d_tst_pcdi_w() { tst_later<2>(); }
void d_tst_pcix_w() { tst_later<2>(); }
void d_tst_imm_w() { tst_later<2>(); }
void d_tst_pcdi_l() { tst_later<4>(); }
void d_tst_pcix_l() { tst_later<4>(); }
void d_tst_imm_l() { tst_later<4>(); }

// Line-1010 words are printed as raw data.
void d_line_a() { out("dc.w    $%04x; opcode 1010", s.ir); }
void d_line_f() { out("dc.w    $%04x; opcode 1111", s.ir); }

} // namespace

// Compares function addresses, so only these three handlers count.
bool is_move_handler(handler h) { return h == d_move_b || h == d_move_w || h == d_move_l; }

namespace valid {
const handler only_010_plus[] = {d_bkpt,     d_move_from_ccr, d_movec, d_moves<1>,
                                 d_moves<2>, d_moves<4>,      d_rtd,   nullptr};
const handler only_020_plus[] = {
    d_bcc32,       d_bra32,       d_bsr32,       d_bfchg,       d_bfclr,       d_bfexts,
    d_bfextu,      d_bfffo,       d_bfins,       d_bfset,       d_bftst,       d_callm,
    d_cas<1>,      d_cas<2>,      d_cas<4>,      d_cas2<2>,     d_cas2<4>,     d_chk_l,
    d_chk2<1>,     d_chk2<2>,     d_chk2<4>,     d_cmpi_pcdi_b, d_cmpi_pcix_b, d_cmpi_pcdi_w,
    d_cmpi_pcix_w, d_cmpi_pcdi_l, d_cmpi_pcix_l, d_divl,        d_extb,        d_link_l,
    d_mull,        d_pack_rr,     d_pack_mm,     d_rtm,         d_trapcc_w,    d_trapcc_l,
    d_trapcc_0,    d_tst_a_w,     d_tst_a_l,     d_tst_pcdi_b,  d_tst_pcix_b,  d_tst_imm_b,
    d_tst_pcdi_w,  d_tst_pcix_w,  d_tst_imm_w,   d_tst_pcdi_l,  d_tst_pcix_l,  d_tst_imm_l,
    d_unpk_rr,     d_unpk_mm,     nullptr};
const handler only_040[] = {d_cinv,         d_cpush,        d_move16_pi_pi, d_move16_pi_al,
                            d_move16_al_pi, d_move16_ai_al, d_move16_al_ai, nullptr};
// These two handlers also appear in only_020_plus.
const handler only_020[] = {d_callm, d_rtm, nullptr};
} // namespace valid

void integer_records(std::vector<record>& r) {
    // sized families: {handler b, w, l} with one mask/match step of 0x40
    auto family = [&](handler b, handler w, handler l, uint16_t mask, uint16_t match, uint16_t ea_b,
                      uint16_t ea_wl) {
        // A null byte handler leaves the byte row out.
        if (b) r.push_back({b, mask, match, ea_b});
        // The word and long rows add 0x40 and 0x80 to the match. For add <ea>,Dn that gives
        // 0xd000, 0xd040 and 0xd080.
        r.push_back({w, mask, (uint16_t)(match + 0x40), ea_wl});
        r.push_back({l, mask, (uint16_t)(match + 0x80), ea_wl});
    };
    // shifts and rotates: register forms by immediate and register count, memory form
    auto shifts = [&](handler ib, handler iw, handler il, handler rb, handler rw, handler rl,
                      handler mem, uint16_t match, uint16_t mem_match) {
        // The immediate-count rows use the given match and the register-count rows add 0x20. For
        // asr that is 0xe000-0xe080, then 0xe020-0xe0a0, plus the memory row 0xe0c0.
        family(ib, iw, il, 0xf1f8, match, 0, 0);
        family(rb, rw, rl, 0xf1f8, (uint16_t)(match | 0x20), 0, 0);
        r.push_back({mem, 0xffc0, mem_match, 0x3f8});
    };
// The unary + turns a captureless lambda into a plain function pointer. This bakes in the name,
// since handlers take no arguments.
#define FN(fn, name) +[] { fn(name); }
#define SIZED(fn, name) FN(fn<1>, name), FN(fn<2>, name), FN(fn<4>, name)
#define SHIFTS(name, match, mem)                                                                   \
    shifts(SIZED(shift_imm, name), SIZED(shift_reg, name), FN(shift_ea, name), match, mem)
    // These catch-all rows cover every opcode with top nibble A or F.
    r.push_back({d_line_a, 0xf000, 0xa000, 0});
    r.push_back({d_line_f, 0xf000, 0xf000, 0});
    r.push_back({FN(regs_rr<0>, "abcd"), 0xf1f8, 0xc100, 0});
    r.push_back({FN(regs_mm<0>, "abcd"), 0xf1f8, 0xc108, 0});
    family(SIZED(ea_to_dn, "add"), 0xf1c0, 0xd000, 0xbff, 0xfff);
    family(SIZED(dn_to_ea, "add"), 0xf1c0, 0xd100, 0x3f8, 0x3f8);
    r.push_back({FN(ea_to_an<2>, "adda"), 0xf1c0, 0xd0c0, 0xfff});
    r.push_back({FN(ea_to_an<4>, "adda"), 0xf1c0, 0xd1c0, 0xfff});
    family(SIZED(imm_to_ea, "addi"), 0xffc0, 0x0600, 0xbf8, 0xbf8);
    family(SIZED(quick, "addq"), 0xf1c0, 0x5000, 0xbf8, 0xff8);
    family(SIZED(regs_rr, "addx"), 0xf1f8, 0xd100, 0, 0);
    family(SIZED(regs_mm, "addx"), 0xf1f8, 0xd108, 0, 0);
    family(SIZED(ea_to_dn, "and"), 0xf1c0, 0xc000, 0xbff, 0xbff);
    family(SIZED(dn_to_ea, "and"), 0xf1c0, 0xc100, 0x3f8, 0x3f8);
    r.push_back({+[] { to_ccr_sr("andi", "CCR"); }, 0xffff, 0x023c, 0});
    r.push_back({+[] { to_ccr_sr("andi", "SR"); }, 0xffff, 0x027c, 0});
    family(SIZED(imm_to_ea, "andi"), 0xffc0, 0x0200, 0xbf8, 0xbf8);
    SHIFTS("asr", 0xe000, 0xe0c0);
    SHIFTS("asl", 0xe100, 0xe1c0);
    // The Bcc rows overlap with the bra and bsr rows. For example, 0x6000 satisfies d_bcc8,
    // d_bcc16, d_bra8 and d_bra16.
    r.push_back({d_bcc8, 0xf000, 0x6000, 0});
    // A low byte of 0x00 marks a 16-bit displacement and 0xff a 32-bit one.
    r.push_back({d_bcc16, 0xf0ff, 0x6000, 0});
    r.push_back({d_bcc32, 0xf0ff, 0x60ff, 0});
    r.push_back({FN(bit_reg, "bchg"), 0xf1c0, 0x0140, 0xbf8});
    r.push_back({FN(bit_static, "bchg"), 0xffc0, 0x0840, 0xbf8});
    r.push_back({FN(bit_reg, "bclr"), 0xf1c0, 0x0180, 0xbf8});
    r.push_back({FN(bit_static, "bclr"), 0xffc0, 0x0880, 0xbf8});
    r.push_back({d_bfchg, 0xffc0, 0xeac0, 0xa78});
    r.push_back({d_bfclr, 0xffc0, 0xecc0, 0xa78});
    r.push_back({d_bfexts, 0xffc0, 0xebc0, 0xa7b});
    r.push_back({d_bfextu, 0xffc0, 0xe9c0, 0xa7b});
    r.push_back({d_bfffo, 0xffc0, 0xedc0, 0xa7b});
    r.push_back({d_bfins, 0xffc0, 0xefc0, 0xa78});
    r.push_back({d_bfset, 0xffc0, 0xeec0, 0xa78});
    r.push_back({d_bftst, 0xffc0, 0xe8c0, 0xa7b});
    r.push_back({d_bkpt, 0xfff8, 0x4848, 0});
    r.push_back({d_bra8, 0xff00, 0x6000, 0});
    r.push_back({d_bra16, 0xffff, 0x6000, 0});
    r.push_back({d_bra32, 0xffff, 0x60ff, 0});
    r.push_back({FN(bit_reg, "bset"), 0xf1c0, 0x01c0, 0xbf8});
    r.push_back({FN(bit_static, "bset"), 0xffc0, 0x08c0, 0xbf8});
    r.push_back({d_bsr8, 0xff00, 0x6100, 0});
    r.push_back({d_bsr16, 0xffff, 0x6100, 0});
    r.push_back({d_bsr32, 0xffff, 0x61ff, 0});
    r.push_back({FN(bit_reg, "btst"), 0xf1c0, 0x0100, 0xbff});
    r.push_back({FN(bit_static, "btst"), 0xffc0, 0x0800, 0xbfb});
    r.push_back({d_callm, 0xffc0, 0x06c0, 0x27b});
    r.push_back({d_cas<1>, 0xffc0, 0x0ac0, 0x3f8});
    r.push_back({d_cas<2>, 0xffc0, 0x0cc0, 0x3f8});
    r.push_back({d_cas<4>, 0xffc0, 0x0ec0, 0x3f8});
    r.push_back({d_cas2<2>, 0xffff, 0x0cfc, 0});
    r.push_back({d_cas2<4>, 0xffff, 0x0efc, 0});
    r.push_back({d_chk_w, 0xf1c0, 0x4180, 0xbff});
    r.push_back({d_chk_l, 0xf1c0, 0x4100, 0xbff});
    r.push_back({d_chk2<1>, 0xffc0, 0x00c0, 0x27b});
    r.push_back({d_chk2<2>, 0xffc0, 0x02c0, 0x27b});
    r.push_back({d_chk2<4>, 0xffc0, 0x04c0, 0x27b});
    r.push_back({d_cinv, 0xff20, 0xf400, 0});
    family(SIZED(single, "clr"), 0xffc0, 0x4200, 0xbf8, 0xbf8);
    family(SIZED(ea_to_dn, "cmp"), 0xf1c0, 0xb000, 0xbff, 0xfff);
    r.push_back({FN(ea_to_an<2>, "cmpa"), 0xf1c0, 0xb0c0, 0xfff});
    r.push_back({FN(ea_to_an<4>, "cmpa"), 0xf1c0, 0xb1c0, 0xfff});
    family(SIZED(imm_to_ea, "cmpi"), 0xffc0, 0x0c00, 0xbf8, 0xbf8);
    r.push_back({d_cmpi_pcdi_b, 0xffff, 0x0c3a, 0});
    r.push_back({d_cmpi_pcix_b, 0xffff, 0x0c3b, 0});
    r.push_back({d_cmpi_pcdi_w, 0xffff, 0x0c7a, 0});
    r.push_back({d_cmpi_pcix_w, 0xffff, 0x0c7b, 0});
    r.push_back({d_cmpi_pcdi_l, 0xffff, 0x0cba, 0});
    r.push_back({d_cmpi_pcix_l, 0xffff, 0x0cbb, 0});
    family(d_cmpm<1>, d_cmpm<2>, d_cmpm<4>, 0xf1f8, 0xb108, 0, 0);
    r.push_back({d_cpush, 0xff20, 0xf420, 0});
    r.push_back({d_dbcc, 0xf0f8, 0x50c8, 0});
    r.push_back({d_dbra, 0xfff8, 0x51c8, 0});
    r.push_back({FN(ea_to_dn<2>, "divs"), 0xf1c0, 0x81c0, 0xbff});
    r.push_back({FN(ea_to_dn<2>, "divu"), 0xf1c0, 0x80c0, 0xbff});
    r.push_back({d_divl, 0xffc0, 0x4c40, 0xbff});
    family(SIZED(dn_to_ea, "eor"), 0xf1c0, 0xb100, 0xbf8, 0xbf8);
    r.push_back({+[] { to_ccr_sr("eori", "CCR"); }, 0xffff, 0x0a3c, 0});
    r.push_back({+[] { to_ccr_sr("eori", "SR"); }, 0xffff, 0x0a7c, 0});
    family(SIZED(imm_to_ea, "eori"), 0xffc0, 0x0a00, 0xbf8, 0xbf8);
    r.push_back({+[] { insn("exg", "D%u, D%u", rx(), ry()); }, 0xf1f8, 0xc140, 0});
    r.push_back({+[] { insn("exg", "A%u, A%u", rx(), ry()); }, 0xf1f8, 0xc148, 0});
    r.push_back({+[] { insn("exg", "D%u, A%u", rx(), ry()); }, 0xf1f8, 0xc188, 0});
    r.push_back({d_extb, 0xfff8, 0x49c0, 0});
    r.push_back({+[] { insn("ext.w", "D%u", ry()); }, 0xfff8, 0x4880, 0});
    r.push_back({+[] { insn("ext.l", "D%u", ry()); }, 0xfff8, 0x48c0, 0});
    // The ILLEGAL opcode is given the same handler that unclaimed opcodes use.
    r.push_back({illegal_handler, 0xffff, 0x4afc, 0});
    r.push_back({+[] { insn("jmp", "%s", src_ea(4)); }, 0xffc0, 0x4ec0, 0x27b});
    r.push_back({+[] { insn("jsr", "%s", src_ea(4)); }, 0xffc0, 0x4e80, 0x27b});
    r.push_back({+[] {
                     const char* src = src_ea(4);
                     insn("lea", "%s, A%u", src, rx());
                 },
                 0xf1c0, 0x41c0, 0x27b});
    r.push_back({d_link_w, 0xfff8, 0x4e50, 0});
    r.push_back({d_link_l, 0xfff8, 0x4808, 0});
    SHIFTS("lsr", 0xe008, 0xe2c0);
    SHIFTS("lsl", 0xe108, 0xe3c0);
    // The move size field orders sizes as byte 1, long 2, word 3, so the rows are not in size
    // order.
    r.push_back({d_move_b, 0xf000, 0x1000, 0xbff});
    r.push_back({d_move_l, 0xf000, 0x2000, 0xfff});
    r.push_back({d_move_w, 0xf000, 0x3000, 0xfff});
    r.push_back({FN(ea_to_an<4>, "movea"), 0xf1c0, 0x2040, 0xfff});
    r.push_back({FN(ea_to_an<2>, "movea"), 0xf1c0, 0x3040, 0xfff});
    r.push_back({+[] {
                     const char* src = src_ea(2);
                     insn("move", "%s, CCR", src);
                 },
                 0xffc0, 0x44c0, 0xbff});
    r.push_back({d_move_from_ccr, 0xffc0, 0x42c0, 0xbf8});
    r.push_back({+[] {
                     const char* src = src_ea(2);
                     insn("move", "%s, SR", src);
                 },
                 0xffc0, 0x46c0, 0xbff});
    r.push_back({+[] {
                     const char* dst = src_ea(2);
                     insn("move", "SR, %s", dst);
                 },
                 0xffc0, 0x40c0, 0xbf8});
    r.push_back({+[] { insn("move", "A%u, USP", ry()); }, 0xfff8, 0x4e60, 0});
    r.push_back({+[] { insn("move", "USP, A%u", ry()); }, 0xfff8, 0x4e68, 0});
    // Mask 0xfffe leaves bit 0 free for the direction that d_movec reads.
    r.push_back({d_movec, 0xfffe, 0x4e7a, 0});
    r.push_back({movem_re_pd<2>, 0xfff8, 0x48a0, 0});
    r.push_back({movem_re_pd<4>, 0xfff8, 0x48e0, 0});
    r.push_back({movem_re<2>, 0xffc0, 0x4880, 0x2f8});
    r.push_back({movem_re<4>, 0xffc0, 0x48c0, 0x2f8});
    r.push_back({movem_er<2>, 0xffc0, 0x4c80, 0x37b});
    r.push_back({movem_er<4>, 0xffc0, 0x4cc0, 0x37b});
    r.push_back({d_movep<2, false>, 0xf1f8, 0x0108, 0});
    r.push_back({d_movep<4, false>, 0xf1f8, 0x0148, 0});
    r.push_back({d_movep<2, true>, 0xf1f8, 0x0188, 0});
    r.push_back({d_movep<4, true>, 0xf1f8, 0x01c8, 0});
    family(d_moves<1>, d_moves<2>, d_moves<4>, 0xffc0, 0x0e00, 0x3f8, 0x3f8);
    r.push_back({d_moveq, 0xf100, 0x7000, 0});
    r.push_back({d_move16_pi_pi, 0xfff8, 0xf620, 0});
    r.push_back({d_move16_pi_al, 0xfff8, 0xf600, 0});
    r.push_back({d_move16_al_pi, 0xfff8, 0xf608, 0});
    r.push_back({d_move16_ai_al, 0xfff8, 0xf610, 0});
    r.push_back({d_move16_al_ai, 0xfff8, 0xf618, 0});
    r.push_back({FN(ea_to_dn<2>, "muls"), 0xf1c0, 0xc1c0, 0xbff});
    r.push_back({FN(ea_to_dn<2>, "mulu"), 0xf1c0, 0xc0c0, 0xbff});
    r.push_back({d_mull, 0xffc0, 0x4c00, 0xbff});
    r.push_back({FN(unsized, "nbcd"), 0xffc0, 0x4800, 0xbf8});
    family(SIZED(single, "neg"), 0xffc0, 0x4400, 0xbf8, 0xbf8);
    family(SIZED(single, "negx"), 0xffc0, 0x4000, 0xbf8, 0xbf8);
    r.push_back({+[] { out("nop"); }, 0xffff, 0x4e71, 0});
    family(SIZED(single, "not"), 0xffc0, 0x4600, 0xbf8, 0xbf8);
    family(SIZED(ea_to_dn, "or"), 0xf1c0, 0x8000, 0xbff, 0xbff);
    family(SIZED(dn_to_ea, "or"), 0xf1c0, 0x8100, 0x3f8, 0x3f8);
    r.push_back({+[] { to_ccr_sr("ori", "CCR"); }, 0xffff, 0x003c, 0});
    r.push_back({+[] { to_ccr_sr("ori", "SR"); }, 0xffff, 0x007c, 0});
    family(SIZED(imm_to_ea, "ori"), 0xffc0, 0x0000, 0xbf8, 0xbf8);
    r.push_back({d_pack_rr, 0xf1f8, 0x8140, 0});
    r.push_back({d_pack_mm, 0xf1f8, 0x8148, 0});
    r.push_back({+[] { insn("pea", "%s", src_ea(4)); }, 0xffc0, 0x4840, 0x27b});
    r.push_back({+[] { out("reset"); }, 0xffff, 0x4e70, 0});
    SHIFTS("ror", 0xe018, 0xe6c0);
    SHIFTS("rol", 0xe118, 0xe7c0);
    SHIFTS("roxr", 0xe010, 0xe4c0);
    SHIFTS("roxl", 0xe110, 0xe5c0);
    r.push_back({d_rtd, 0xffff, 0x4e74, 0});
    r.push_back({+[] { out("rte"); }, 0xffff, 0x4e73, 0});
    // This row overlaps the callm row: 0x06c0 satisfies both masks.
    r.push_back({d_rtm, 0xfff0, 0x06c0, 0});
    r.push_back({+[] { out("rtr"); }, 0xffff, 0x4e77, 0});
    r.push_back({+[] { out("rts"); }, 0xffff, 0x4e75, 0});
    r.push_back({FN(regs_rr<0>, "sbcd"), 0xf1f8, 0x8100, 0});
    r.push_back({FN(regs_mm<0>, "sbcd"), 0xf1f8, 0x8108, 0});
    r.push_back({d_scc, 0xf0c0, 0x50c0, 0xbf8});
    r.push_back({+[] { insn("stop", "#$%x", read_16()); }, 0xffff, 0x4e72, 0});
    family(SIZED(ea_to_dn, "sub"), 0xf1c0, 0x9000, 0xbff, 0xfff);
    family(SIZED(dn_to_ea, "sub"), 0xf1c0, 0x9100, 0x3f8, 0x3f8);
    r.push_back({FN(ea_to_an<2>, "suba"), 0xf1c0, 0x90c0, 0xfff});
    r.push_back({FN(ea_to_an<4>, "suba"), 0xf1c0, 0x91c0, 0xfff});
    family(SIZED(imm_to_ea, "subi"), 0xffc0, 0x0400, 0xbf8, 0xbf8);
    family(SIZED(quick, "subq"), 0xf1c0, 0x5100, 0xbf8, 0xff8);
    family(SIZED(regs_rr, "subx"), 0xf1f8, 0x9100, 0, 0);
    family(SIZED(regs_mm, "subx"), 0xf1f8, 0x9108, 0, 0);
    r.push_back({+[] { insn("swap", "D%u", ry()); }, 0xfff8, 0x4840, 0});
    r.push_back({FN(unsized, "tas"), 0xffc0, 0x4ac0, 0xbf8});
    // The low four bits are the trap vector number.
    r.push_back({+[] { insn("trap", "#$%x", s.ir & 15); }, 0xfff0, 0x4e40, 0});
    r.push_back({d_trapcc_w, 0xf0ff, 0x50fa, 0});
    r.push_back({d_trapcc_l, 0xf0ff, 0x50fb, 0});
    r.push_back({d_trapcc_0, 0xf0ff, 0x50fc, 0});
    r.push_back({+[] { out("trapv"); }, 0xffff, 0x4e76, 0});
    // The plain tst rows sit beside the later-model rows: 0x4a3c, for example, also satisfies the
    // 0x4a00 row's mask.
    r.push_back({FN(single<1>, "tst"), 0xffc0, 0x4a00, 0xbf8});
    r.push_back({d_tst_pcdi_b, 0xffff, 0x4a3a, 0});
    r.push_back({d_tst_pcix_b, 0xffff, 0x4a3b, 0});
    r.push_back({d_tst_imm_b, 0xffff, 0x4a3c, 0});
    r.push_back({FN(single<2>, "tst"), 0xffc0, 0x4a40, 0xbf8});
    r.push_back({d_tst_a_w, 0xfff8, 0x4a48, 0});
    r.push_back({d_tst_pcdi_w, 0xffff, 0x4a7a, 0});
    r.push_back({d_tst_pcix_w, 0xffff, 0x4a7b, 0});
    r.push_back({d_tst_imm_w, 0xffff, 0x4a7c, 0});
    r.push_back({FN(single<4>, "tst"), 0xffc0, 0x4a80, 0xbf8});
    r.push_back({d_tst_a_l, 0xfff8, 0x4a88, 0});
    r.push_back({d_tst_pcdi_l, 0xffff, 0x4aba, 0});
    r.push_back({d_tst_pcix_l, 0xffff, 0x4abb, 0});
    r.push_back({d_tst_imm_l, 0xffff, 0x4abc, 0});
    r.push_back({+[] { insn("unlk", "A%u", ry()); }, 0xfff8, 0x4e58, 0});
    r.push_back({d_unpk_rr, 0xf1f8, 0x8180, 0});
    r.push_back({d_unpk_mm, 0xf1f8, 0x8188, 0});
#undef SHIFTS
#undef SIZED
#undef FN
}

} // namespace m68k_dasm
