// Disassembler handlers of line 1111: the floating-point group, the other coprocessor
// instructions (shown with the unit's names for coprocessor 1), the 68040 PFLUSH and the
// MC68851 memory-management instructions; and their rows of the record table.
#include "core/sound/m68k/m68k_dasm_internal.h"

#include <cstdio>
#include <cstring>

namespace m68k_dasm {
namespace {

// Indexed by the 6-bit coprocessor predicate when the coprocessor number is 1. cp_condition shows
// "?" for values of 32 and above. For example, predicate 1 picks "eq", so cp_condition("b", 1)
// yields "fbeq".
const char* const fpu_predicates[32] = {"f",    "eq",  "ogt", "oge", "olt", "ole", "ogl", "or",
                                        "un",   "ueq", "ugt", "uge", "ult", "ule", "ne",  "t",
                                        "sf",   "seq", "gt",  "ge",  "lt",  "le",  "gl",  "gle",
                                        "ngle", "ngl", "nle", "nlt", "nge", "ngt", "sne", "st"};

// Indexed by the low four bits of a condition. cp_condition uses it for coprocessor 0, and d_pbcc,
// d_pdbcc and d_pmmu_group_001 index it directly. For example, condition 15 gives "cc", which
// d_pbcc<16> prints as "pbcc.w".
const char* const pmmu_conditions[16] = {"bs", "bc", "ls", "lc", "ss", "sc", "as", "ac",
                                         "ws", "wc", "is", "ic", "gs", "gc", "cs", "cc"};

// Memory formats of the unit: size letter and operand size in bytes.
constexpr char format_letter[8] = {'l', 's', 'x', 'p', 'w', 'd', 'b', 'p'};
// Indexed by the same 3-bit format field as format_letter and passed to ea as the immediate size,
// so an immediate source reads that many bytes. For example, format 5 ('d') reads 8 bytes and
// format 2 ('x') reads 12.
constexpr int format_size[8] = {4, 4, 12, 12, 2, 8, 1, 12};

// Coprocessor number from opcode bits 11-9. For opcode 0xf200, (0xf200 >> 9) & 7 is 1, the
// floating-point unit.
uint32_t id() { return (s.ir >> 9) & 7; }
// The sum wraps in 32 bits before the model's address mask is applied. For example, base 0x1002
// with displacement -4 gives 0xffe.
uint32_t target(int32_t disp, uint32_t base) { return (base + disp) & s.mask; }

// Condition mnemonic of a coprocessor: the memory-management conditions for coprocessor
// 0, the unit's predicates for coprocessor 1, the condition number for the others. At most
// condition_size - 1 characters.
constexpr size_t condition_size = 24;
// The result lives in one static buffer, so each caller must format or print it before calling
// again. snprintf truncates to condition_size - 1 characters. For coprocessor 2 and predicate 5
// the text is "cp2b5".
const char* cp_condition(const char* prefix, uint32_t predicate) {
    static char b[condition_size];
    if (id() == 0)
        std::snprintf(b, sizeof b, "p%s%s", prefix, pmmu_conditions[predicate & 15]);
    else if (id() == 1)
        std::snprintf(b, sizeof b, "f%s%s", prefix,
                      predicate < 32 ? fpu_predicates[predicate] : "?");
    else
        std::snprintf(b, sizeof b, "cp%u%s%u", id(), prefix, predicate);
    return b;
}

// ---------------------------------------------------------------- floating-point group

const char* opmode_name(uint32_t opmode) {
    // Pairs a 7-bit opmode with its mnemonic. The table is searched linearly, so the order of the
    // entries does not matter.
    struct name {
        uint8_t opmode;
        const char* text;
    };
    static const name names[] = {
        {0x00, "fmove"},   {0x01, "fint"},    {0x02, "fsinh"},   {0x03, "fintrz"},
        {0x04, "fsqrt"},   {0x06, "flognp1"}, {0x08, "fetoxm1"}, {0x09, "ftanh"},
        {0x0a, "fatan"},   {0x0c, "fasin"},   {0x0d, "fatanh"},  {0x0e, "fsin"},
        {0x0f, "ftan"},    {0x10, "fetox"},   {0x11, "ftwotox"}, {0x12, "ftentox"},
        {0x14, "flogn"},   {0x15, "flog10"},  {0x16, "flog2"},   {0x18, "fabs"},
        {0x19, "fcosh"},   {0x1a, "fneg"},    {0x1c, "facos"},   {0x1d, "fcos"},
        {0x1e, "fgetexp"}, {0x1f, "fgetman"}, {0x20, "fdiv"},    {0x21, "fmod"},
        {0x22, "fadd"},    {0x23, "fmul"},    {0x24, "fsgldiv"}, {0x25, "frem"},
        {0x26, "fscale"},  {0x27, "fsglmul"}, {0x28, "fsub"},    {0x38, "fcmp"},
        {0x3a, "ftst"},    {0x40, "fsmove"},  {0x41, "fssqrt"},  {0x44, "fdmove"},
        {0x45, "fdsqrt"},  {0x58, "fsabs"},   {0x5a, "fsneg"},   {0x5c, "fdabs"},
        {0x5e, "fdneg"},   {0x60, "fsdiv"},   {0x62, "fsadd"},   {0x63, "fsmul"},
        {0x64, "fddiv"},   {0x66, "fdadd"},   {0x67, "fdmul"},   {0x68, "fssub"},
        {0x6c, "fdsub"},
    };
    // The eight fsincos opmodes are not in the table. Their low three bits carry the cosine
    // register, which fpu_general prints.
    if (opmode >= 0x30 && opmode <= 0x37) return "fsincos";
    for (const auto& n : names)
        if (n.opmode == opmode) return n.text;
    // An unknown opmode still gets the format suffix in fpu_general, for example "FPU (?).x".
    return "FPU (?)";
}

// Handles the extension words whose top three bits are 000 (register source) or 010 (source from
// the effective address or a constant). The destination register is in bits 9-7 and the opmode in
// bits 6-0.
void fpu_general(uint32_t w) {
    uint32_t dst = (w >> 7) & 7, opmode = w & 0x7f;
    // Top six bits 010111 select FMOVECR. The low seven bits are printed as the immediate, and no
    // effective-address words are read.
    if ((w & 0xfc00) == 0x5c00) {
        insn("fmovecr.x", "#$%x, FP%u", opmode, dst);
        return;
    }
    // The source text is held in a local copy instead of the ea buffer while the mnemonic is
    // built.
    char source[M68K_DASM_TEXT_SIZE];
    char letter = 'x';
    // Bit 14 set means the source is the effective address, with its format in bits 12-10. For
    // example, w = 0x4422 has format 1 ('s'), destination 0 and opmode 0x22, giving "fadd.s <ea>,
    // FP0". Without bit 14 the source is the register in bits 12-10 and the suffix stays 'x'.
    if (w & 0x4000) {
        uint32_t format = (w >> 10) & 7;
        letter = format_letter[format];
        std::snprintf(source, sizeof source, "%s", ea(s.ir & 0x3f, format_size[format]));
    } else {
        std::snprintf(source, sizeof source, "FP%u", (w >> 10) & 7);
    }
    char m[16];
    std::snprintf(m, sizeof m, "%s.%c", opmode_name(opmode), letter);
    // fsincos prints the source, then FPc:FPs, where c is opmode & 7 and s is the destination
    // field. ftst (0x3a) takes only the source operand.
    if (opmode >= 0x30 && opmode <= 0x37)
        insn(m, "%s, FP%u:FP%u", source, opmode & 7, dst);
    else if (opmode == 0x3a)
        insn(m, "%s", source);
    else
        insn(m, "%s, FP%u", source, dst);
}

// Handles extension words 011, which store a floating-point register (bits 9-7) to the effective
// address in the format from bits 12-10. For format 3, shifting left then arithmetically right by
// 25 sign-extends the 7-bit static k-factor, so low bits 0x40 print as #-64. Format 7 takes the
// k-factor from the data register in bits 6-4.
void fmove_out(uint32_t w) {
    uint32_t format = (w >> 10) & 7;
    char m[16];
    std::snprintf(m, sizeof m, "fmove.%c", format_letter[format]);
    const char* dst = ea(s.ir & 0x3f, format_size[format]);
    if (format == 3)
        insn(m, "FP%u, %s {#%d}", (w >> 7) & 7, dst, (int32_t)(w << 25) >> 25);
    else if (format == 7)
        insn(m, "FP%u, %s {D%u}", (w >> 7) & 7, dst, (w >> 4) & 7);
    else
        insn(m, "FP%u, %s", (w >> 7) & 7, dst);
}

// Handles extension words 100 and 101. Bits 12, 11 and 10 select FPCR, FPSR and FPIAR, and the
// selected names are joined with "/". Bit 13 set moves the registers to the effective address.
void fmove_control(uint32_t w) {
    static const char* const names[3] = {"FPCR", "FPSR", "FPIAR"};
    char list[24] = "";
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!(w & (0x1000 >> i))) continue;
        size_t used = std::strlen(list);
        std::snprintf(list + used, sizeof list - used, "%s%s", used ? "/" : "", names[i]);
        ++count;
    }
    // With no register bit set the list reads "(none)" and count stays 0, so the mnemonic is
    // fmove.l.
    if (!count) std::snprintf(list, sizeof list, "(none)");
    const char* m = count > 1 ? "fmovem.l" : "fmove.l";
    // ea is given size 4, so an immediate reads one long. The loop below reads the remaining count
    // - 1 longs so that the instruction length covers them. With all three registers and an
    // immediate, that is 2 + 2 + 12 = 16 bytes.
    const char* operand = ea(s.ir & 0x3f, 4);
    // an immediate source holds one long per register
    if ((s.ir & 0x3f) == 0x3c)
        for (int i = 1; i < count; ++i) read_32();
    if (w & 0x2000)
        insn(m, "%s, %s", list, operand);
    else
        insn(m, "%s, %s", operand, list);
}

// Handles extension words 110 and 111. Bit 11 set takes a dynamic list from the data register in
// bits 6-4; otherwise the low byte is a static list. Mode 0 maps bit n to FPn, while mode 2
// reverses the order, so low byte 0x03 gives FP0/FP1 in mode 0 and FP6/FP7 in mode 2.
void fmovem_data(uint32_t w) {
    uint32_t mode = (w >> 11) & 3;
    char list[48] = "";
    if (mode & 1) {
        std::snprintf(list, sizeof list, "D%u", (w >> 4) & 7);
    } else {
        for (int reg = 0; reg < 8; ++reg) {
            uint32_t bit = mode == 0 ? 1u << reg : 0x80u >> reg;
            if (!(w & bit)) continue;
            size_t used = std::strlen(list);
            std::snprintf(list + used, sizeof list - used, "%sFP%d", used ? "/" : "", reg);
        }
    }
    // Size 12 matches the extended-precision registers being moved.
    const char* operand = ea(s.ir & 0x3f, 12);
    if (w & 0x2000)
        insn("fmovem.x", "%s, %s", list, operand);
    else
        insn("fmovem.x", "%s, %s", operand, list);
}

// need runs before the extension word is read, so a model without the unit reads only the opcode.
// The dispatch uses the top three bits of the extension, and value 1 falls to the raw "FPU (?)"
// form.
void d_fpu() {
    if (!need(T030_PLUS)) return;
    uint32_t w = read_16();
    switch (w >> 13) {
        case 0:
        case 2: fpu_general(w); break;
        case 3: fmove_out(w); break;
        case 4:
        case 5: fmove_control(w); break;
        case 6:
        case 7: fmovem_data(w); break;
        default: insn("FPU (?)", "$%04x", w); break;
    }
}

// ---------------------------------------------------------------- coprocessor group

template <int BITS>
void d_cpbcc() {
    if (!need(T020_PLUS)) return;
    // The base is the address after the opcode word, where the displacement starts. An opcode at
    // 0x1000 with displacement 0x10 branches to 0x1012. The predicate is the opcode's low six
    // bits.
    uint32_t base = s.pc;
    int32_t d = BITS == 16 ? (int16_t)read_16() : (int32_t)read_32();
    // condition_size - 1 characters of condition, plus '.', the size letter and the terminator,
    // fill exactly condition_size + 2 bytes.
    char m[condition_size + 2]; // the condition and its size suffix
    std::snprintf(m, sizeof m, "%s.%c", cp_condition("b", s.ir & 0x3f), BITS == 16 ? 'w' : 'l');
    insn(m, "$%x; (2-3)", target(d, base));
}
void d_cpdbcc() {
    if (!need(T020_PLUS)) return;
    // The predicate comes from the first extension word, and the base is taken after it. For an
    // opcode at 0x1000 the displacement word sits at 0x1004 and counts from there.
    uint32_t predicate = read_16() & 0x3f;
    uint32_t base = s.pc;
    int32_t d = (int16_t)read_16();
    insn(cp_condition("db", predicate), "D%u, $%x; (2-3)", s.ir & 7, target(d, base));
}
void d_cpgen() {
    if (!need(T020_PLUS)) return;
    // The command word is shown raw, with the coprocessor number, and is not decoded further.
    uint32_t w = read_16();
    insn("cpgen", "#%u, $%04x; (2-3)", id(), w);
}
void d_cpscc() {
    if (!need(T020_PLUS)) return;
    uint32_t predicate = read_16() & 0x3f;
    // The set instruction writes one byte, so a size of 1 is passed to ea.
    const char* operand = ea(s.ir & 0x3f, 1);
    insn(cp_condition("s", predicate), "%s; (2-3)", operand);
}
template <int OPERAND>
void d_cptrapcc() {
    // OPERAND 0, 2 or 4 selects no operand, a word or a long, matching the exact opcodes 0xf07c,
    // 0xf07a and 0xf07b in coprocessor_records. The predicate word comes before the operand in the
    // stream, so it is read first.
    if (!need(T020_PLUS)) return;
    uint32_t predicate = read_16() & 0x3f;
    char m[condition_size + 2]; // the condition and its size suffix
    if (OPERAND == 0) {
        insn(cp_condition("trap", predicate), "; (2-3)");
        return;
    }
    std::snprintf(m, sizeof m, "%s.%c", cp_condition("trap", predicate), OPERAND == 2 ? 'w' : 'l');
    uint32_t v = OPERAND == 2 ? read_16() : read_32();
    insn(m, "#$%x; (2-3)", v);
}
// Coprocessor 1 is printed under the unit's own mnemonic without a number. Other numbers print the
// generic name with #id.
void save_restore(const char* fpu_name, const char* name) {
    if (!need(T020_PLUS)) return;
    const char* operand = ea(s.ir & 0x3f, 4);
    if (id() == 1)
        insn(fpu_name, "%s; (2-3)", operand);
    else
        insn(name, "#%u, %s; (2-3)", id(), operand);
}
void d_cpsave() { save_restore("fsave", "cpsave"); }
void d_cprestore() { save_restore("frestore", "cprestore"); }

void d_pflush_040() {
    // Only the 68040 has this form. Bits 4-3 choose the variant, and bits 2-0 give the address
    // register of the two single-page forms.
    if (!need(T040)) return;
    switch ((s.ir >> 3) & 3) {
        case 0: insn("pflushn", "(A%u); (4)", s.ir & 7); break;
        case 1: insn("pflush", "(A%u); (4)", s.ir & 7); break;
        case 2: insn("pflushan", "; (4)"); break;
        default: insn("pflusha", "; (4)"); break;
    }
}

// ---------------------------------------------------------------- MC68851

// Function-code operand of the MC68851 instructions (bits 4-0 of the extension word):
// SFC, DFC, a data register or a 4-bit immediate; null for the reserved codes.
const char* pmmu_function_code(uint32_t w) {
    // A static buffer that holds "#$f" or "D7" at most. For example, fc 0x1a gives "#$a", fc 0x0b
    // gives "D3", 0 gives SFC, 1 gives DFC, and codes 2-7 give null.
    static char b[8];
    uint32_t fc = w & 0x1f;
    if (fc & 0x10)
        std::snprintf(b, sizeof b, "#$%x", fc & 15);
    else if (fc & 8)
        std::snprintf(b, sizeof b, "D%u", fc & 7);
    else
        return fc == 0 ? "SFC" : fc == 1 ? "DFC" : nullptr;
    return b;
}

// Register of a PMOVE extension word (bits 15-13 0, 2 or 3) and its size in bytes; null
// for the reserved forms. Bit 8 (flush disable) goes only with loads (bit 9 clear) of the
// registers of groups 0 and 2.
const char* pmove_register(uint32_t w, int& size) {
    // Group-2 registers, indexed by bits 12-10, with the operand size that is passed to ea.
    struct reg {
        const char* name;
        int size;
    };
    static const reg registers[8] = {{"TC", 4},  {"DRP", 8}, {"SRP", 8}, {"CRP", 8},
                                     {"CAL", 1}, {"VAL", 1}, {"SCC", 1}, {"AC", 2}};
    static char b[8];
    uint32_t group = w >> 13, preg = (w >> 10) & 7, number = (w >> 2) & 7;
    // The flush-disable bit combined with a store, or with group 3, is a reserved form.
    if ((w & 0x100) && ((w & 0x200) || group == 3)) return nullptr;
    // Only preg 2 and 3 pass the (preg & 6) check. The whole low byte must be zero.
    if (group == 0) { // transparent translation registers of the 68030
        if ((w & 0xff) || (preg & 6) != 2) return nullptr;
        size = 4;
        return preg == 2 ? "TT0" : "TT1";
    }
    // All eight group-2 entries are valid. For example, preg 3 gives CRP with an 8-byte operand.
    if (group == 2) {
        if (w & 0xff) return nullptr;
        size = registers[preg].size;
        return registers[preg].name;
    }
    size = 2; // status, cache status and the breakpoint registers
    // Bits 7-5 and 1-0 must be clear, which leaves bits 4-2 as the register number. For example, w
    // = 0x7014 is group 3 with preg 4 and number 5, giving "BAD5".
    if (w & 0xe3) return nullptr;
    // MMUSR (preg 0) and PCSR (preg 1) have no number, so a nonzero number is reserved.
    if (preg < 2) return number ? nullptr : preg ? "PCSR" : "MMUSR";
    if (preg != 4 && preg != 5) return nullptr;
    std::snprintf(b, sizeof b, "%s%u", preg == 4 ? "BAD" : "BAC", number);
    return b;
}

// The register is checked before ea is called, so a reserved form reads no effective-address
// words. It returns false, and d_pmmu_general then prints the raw word. Bit 9 set moves the
// register to the effective address.
bool pmmu_move(uint32_t w) {
    int size = 0;
    const char* reg = pmove_register(w, size);
    if (!reg) return false;
    const char* m = (w & 0x100) ? "pmovefd" : "pmove";
    const char* operand = ea(s.ir & 0x3f, size);
    if (w & 0x200)
        insn(m, "%s, %s", reg, operand);
    else
        insn(m, "%s, %s", operand, reg);
    return true;
}

// PLOAD, PFLUSHA, PVALID and the PFLUSH(S) forms by function code and mask, the last
// two with an effective address.
bool pmmu_load_flush(uint32_t w) {
    // fc is computed for every mode but checked only by modes 0 and 4-7. Modes 1 and 2 require the
    // whole word to match exactly. Mode 3 takes an address register from bits 2-0 and needs bits
    // 9-3 clear.
    const char* fc = pmmu_function_code(w);
    uint32_t mode = (w >> 10) & 7;
    switch (mode) {
        case 0:
            if (!fc || (w & 0x1e0)) return false;
            insn((w & 0x200) ? "ploadr" : "ploadw", "%s, %s", fc, ea(s.ir & 0x3f, 4));
            return true;
        case 1:
            if (w != 0x2400) return false;
            out("pflusha");
            return true;
        case 2:
            if (w != 0x2800) return false;
            insn("pvalid", "VAL, %s", ea(s.ir & 0x3f, 4));
            return true;
        case 3:
            if ((w & 0x3f8) != 0) return false;
            insn("pvalid", "A%u, %s", w & 7, ea(s.ir & 0x3f, 4));
            return true;
        default: {
            // In modes 4-7, bit 10 selects pflushs and bit 11 adds an effective address, and the
            // mask is in bits 8-5. For example, w = 0x3830 gives mode 6, fc "#$0" and mask 1,
            // printed as "pflush #$0, #$1, <ea>".
            if (!fc || (w & 0x200)) return false;
            const char* m = (mode & 1) ? "pflushs" : "pflush";
            uint32_t mask = (w >> 5) & 15;
            if (mode & 2)
                insn(m, "%s, #$%x, %s", fc, mask, ea(s.ir & 0x3f, 4));
            else
                insn(m, "%s, #$%x", fc, mask);
            return true;
        }
    }
}

// PTEST: function code, address, level and, with bit 8, the address register that
// receives the last descriptor's address.
bool pmmu_test(uint32_t w) {
    // The level is in bits 12-10 and bit 9 selects ptestr. Without bit 8, bits 7-5 must be zero,
    // because they would otherwise name the address register.
    const char* fc = pmmu_function_code(w);
    bool with_register = w & 0x100;
    if (!fc || (!with_register && (w & 0xe0))) return false;
    const char* m = (w & 0x200) ? "ptestr" : "ptestw";
    const char* operand = ea(s.ir & 0x3f, 4);
    uint32_t level = (w >> 10) & 7;
    if (with_register)
        insn(m, "%s, %s, #%u, A%u", fc, operand, level, (w >> 5) & 7);
    else
        insn(m, "%s, %s, #%u", fc, operand, level);
    return true;
}

void d_pmmu_general() {
    // Dispatches on the top three bits. Any handler returning false, or groups 6 and 7, leaves
    // known clear, and the raw word is printed.
    uint32_t w = read_16();
    bool known = false;
    switch (w >> 13) {
        case 0:
        case 2:
        case 3: known = pmmu_move(w); break;
        case 1: known = pmmu_load_flush(w); break;
        case 4: known = pmmu_test(w); break;
        case 5:
            // Group 5 is valid only as the exact word 0xa000, which takes an 8-byte operand.
            known = w == 0xa000;
            if (known) insn("pflushr", "%s", ea(s.ir & 0x3f, 8));
            break;
        default: break;
    }
    if (!known) insn("PMMU (?)", "$%04x", w);
}
template <int BITS>
void d_pbcc() {
    // The base is the address after the opcode, and the condition is the opcode's low four bits.
    // The longest mnemonic, for example "pbcc.w", fits in 12 bytes.
    uint32_t base = s.pc;
    int32_t d = BITS == 16 ? (int16_t)read_16() : (int32_t)read_32();
    char m[12];
    std::snprintf(m, sizeof m, "pb%s.%c", pmmu_conditions[s.ir & 15], BITS == 16 ? 'w' : 'l');
    insn(m, "$%x", target(d, base));
}
void d_pdbcc() {
    // The condition word comes first, so the base is the address of the displacement word that
    // follows it.
    uint32_t condition = read_16() & 15;
    uint32_t base = s.pc;
    int32_t d = (int16_t)read_16();
    char m[12];
    std::snprintf(m, sizeof m, "pdb%s", pmmu_conditions[condition]);
    insn(m, "D%u, $%x", s.ir & 7, target(d, base));
}
// PScc (the trap-on-condition forms of this group are coprocessor rows)
void d_pmmu_group_001() {
    // The condition word is read before ea because its extension words follow the condition word.
    uint32_t condition = read_16() & 15;
    char m[16];
    std::snprintf(m, sizeof m, "ps%s", pmmu_conditions[condition]);
    const char* operand = ea(s.ir & 0x3f, 1);
    insn(m, "%s", operand);
}

} // namespace

namespace valid {
// These are null-terminated lists of the generic coprocessor handlers. The MC68851 handlers are
// not in them.
const handler coprocessor[] = {d_cpbcc<16>,   d_cpbcc<32>,   d_cpdbcc, d_cpgen,
                               d_cprestore,   d_cpsave,      d_cpscc,  d_cptrapcc<2>,
                               d_cptrapcc<4>, d_cptrapcc<0>, nullptr};
const handler fpu[] = {d_fpu, nullptr};
const handler pflush_040[] = {d_pflush_040, nullptr};
} // namespace valid

// The generic coprocessor rows use mask 0xf1c0 and accept any coprocessor number. The MC68851 rows
// fix number 0 and the floating-point row fixes number 1, so rows overlap: 0xf080, for example,
// satisfies both the d_cpbcc<16> row and the d_pbcc<16> row.
void coprocessor_records(std::vector<record>& r) {
    r.push_back({d_cpbcc<16>, 0xf1c0, 0xf080, 0});
    r.push_back({d_cpbcc<32>, 0xf1c0, 0xf0c0, 0});
    r.push_back({d_cpdbcc, 0xf1f8, 0xf048, 0});
    r.push_back({d_cpgen, 0xf1c0, 0xf000, 0});
    // Only the save, restore and set rows carry a nonzero fourth field. It is passed to the table
    // as the row's ea_mask.
    r.push_back({d_cprestore, 0xf1c0, 0xf140, 0x37f});
    r.push_back({d_cpsave, 0xf1c0, 0xf100, 0x2f8});
    r.push_back({d_cpscc, 0xf1c0, 0xf040, 0xbf8});
    // The trap forms use the full low six bits, so each row matches one operand size.
    r.push_back({d_cptrapcc<2>, 0xf1ff, 0xf07a, 0});
    r.push_back({d_cptrapcc<4>, 0xf1ff, 0xf07b, 0});
    r.push_back({d_cptrapcc<0>, 0xf1ff, 0xf07c, 0});
    r.push_back({d_fpu, 0xffc0, 0xf200, 0});
    // Mask 0xffe0 leaves bits 4-0 free, holding the variant and the address register that
    // d_pflush_040 decodes.
    r.push_back({d_pflush_040, 0xffe0, 0xf500, 0});
    r.push_back({d_pmmu_general, 0xffc0, 0xf000, 0});
    r.push_back({d_pbcc<16>, 0xffc0, 0xf080, 0});
    r.push_back({d_pbcc<32>, 0xffc0, 0xf0c0, 0});
    r.push_back({d_pdbcc, 0xfff8, 0xf048, 0});
    r.push_back({d_pmmu_group_001, 0xffc0, 0xf040, 0});
}

} // namespace m68k_dasm
