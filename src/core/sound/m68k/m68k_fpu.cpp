// Floating-point unit instructions (coprocessor 1): the general group with its arithmetic,
// FMOVE and FMOVEM, FScc, FBcc, FDBcc, FTRAPcc, FSAVE and FRESTORE, and their records.
#include "core/sound/m68k/m68k_fpu.h"
#include "core/sound/m68k/m68k_ea.h"

#include <cmath>
#include <cstring>

namespace {

// The condition byte of FPSR occupies bits 27-24: N, Z, I (infinity) and NaN.
constexpr uint32_t FPSR_N = 0x08000000, FPSR_Z = 0x04000000, FPSR_I = 0x02000000,
                   FPSR_NAN = 0x01000000;

// A register is the 16-bit sign/exponent word (high) plus the 64-bit significand (low) with its
// explicit integer bit.
ext80 fp_reg(int n) { return {cpu.fp_regs[n].exponent, cpu.fp_regs[n].significand}; }
void set_fp_reg(int n, ext80 v) {
    cpu.fp_regs[n].exponent = v.high;
    cpu.fp_regs[n].significand = v.low;
}

bool fpu_model() {
    // Only models in M68K_CPU_030_040 have the unit. Others take the line F exception here, and
    // the caller returns.
    if (cpu.cpu_type & M68K_CPU_030_040) return true;
    m68k_exception_line_f();
    return false;
}

void write_fpcr(uint32_t v) {
    cpu.fpcr = v;
    // Bits 5-4 of FPCR give the rounding mode, kept in fp_rounding_mode: 0x30 gives 3.
    fp_rounding_mode = (uint8_t)((v >> 4) & 3);
}

// ---------------------------------------------------------------- condition byte

bool significand_zero(ext80 v) { return (v.low << 1) == 0; }
// The significand test shifts out the explicit integer bit, so only fraction bits count. Exponent
// 0x7fff with significand 0x8000000000000000 is an infinity.
bool is_infinity(ext80 v) { return (v.high & 0x7fff) == 0x7fff && significand_zero(v); }

void set_condition_bits(uint32_t c) {
    cpu.fpsr = (cpu.fpsr & ~(FPSR_N | FPSR_Z | FPSR_I | FPSR_NAN)) | c;
}

// Sign and magnitude are tested separately, so -0 sets both N and Z.
void set_condition(ext80 v) {
    uint32_t c = 0;
    if (v.high & 0x8000) c |= FPSR_N;
    if (is_infinity(v)) c |= FPSR_I;
    if ((v.high & 0x7fff) == 0 && significand_zero(v)) c |= FPSR_Z;
    if (ext80_is_nan(v)) c |= FPSR_NAN;
    set_condition_bits(c);
}

// Address An + d16 of an extended operand with (d16,An), whose displacement the unit
// reads itself; 0 for the other modes.
uint32_t di_address(int ea) {
    // The displacement word is consumed here, advancing PC: with A2 = 0x1000 and 0xfffe the
    // address is 0x0ffe. Any other mode reads no word.
    if ((ea >> 3) != 5) return 0;
    uint32_t base = cpu.regs[8 + (ea & 7)];
    return base + m68k_sext16(m68k_read_imm_16());
}

// FCMP: infinities set the byte directly, everything else through the difference.
void compare(ext80 dst, ext80 src) {
    // When either value is a NaN, or neither is an infinity, the condition comes from dst - src. A
    // +inf source gives Z for a +inf dst, otherwise N. A -inf source gives N|Z for a -inf dst,
    // otherwise nothing. An infinite dst against a finite src takes dst's sign.
    bool nan = ext80_is_nan(dst) || ext80_is_nan(src);
    if (nan || !(is_infinity(dst) || is_infinity(src))) {
        set_condition(ext80_sub(dst, src));
        return;
    }
    bool dst_neg = dst.high & 0x8000, src_neg = src.high & 0x8000;
    uint32_t c;
    if (is_infinity(src) && !src_neg)
        c = (is_infinity(dst) && !dst_neg) ? FPSR_Z : FPSR_N;
    else if (is_infinity(src))
        c = (is_infinity(dst) && dst_neg) ? FPSR_N | FPSR_Z : 0;
    else
        c = dst_neg ? FPSR_N : 0;
    set_condition_bits(c);
}

bool test_condition(uint32_t predicate) {
    uint32_t s = cpu.fpsr;
    bool n = s & FPSR_N, z = s & FPSR_Z, nan = s & FPSR_NAN;
    // Predicates 32 and up stop the emulator. Bit 4 only marks the signalling variants, so 0x12
    // tests like 0x02: true only when NaN, Z and N are all clear.
    if (predicate >= 32)
        m68k_fatal("M68kFPU: test_condition: unhandled condition %02X\n", predicate);
    switch (predicate & 15) {
        case 0: return false;
        case 1: return z;
        case 2: return !(nan || z || n);
        case 3: return z || !(nan || n);
        case 4: return n && !(nan || z);
        case 5: return z || (n && !nan);
        case 6: return !(nan || z);
        case 7: return !nan;
        case 8: return nan;
        case 9: return nan || z;
        case 10: return nan || !(n || z);
        case 11: return nan || z || !n;
        case 12: return nan || (n && !z);
        case 13: return nan || z || n;
        case 14: return !z;
        default: return true;
    }
}

// ---------------------------------------------------------------- arithmetic

double to_host(ext80 v) {
    // Values pass through a host double, so only 53 significand bits survive.
    uint64_t bits = ext80_to_float64(v);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
ext80 from_host(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return ext80_from_float64(bits);
}

// Extra rounding of a result to single or double precision.
enum rounding { ROUND_NONE, ROUND_SINGLE, ROUND_DOUBLE };
// ROUND_DOUBLE rounds through to_host alone; ROUND_SINGLE also narrows through float.
ext80 round_to(ext80 v, rounding r) {
    if (r == ROUND_NONE) return v;
    double d = to_host(v);
    if (r == ROUND_SINGLE) d = (double)(float)d;
    return from_host(d);
}

ext80 fmovecr_constant(uint32_t offset) {
    struct constant {
        uint8_t offset;
        uint16_t high;
        uint64_t low;
    };
    static const constant table[] = {
        {0x00, 0x4000, 0xc90fdaa22168c235ull}, {0x0b, 0x3ffd, 0x9a209a84fbcff798ull},
        {0x0c, 0x4000, 0xadf85458a2bb4a9bull}, {0x0d, 0x3fff, 0xb8aa3b295c17f0bcull},
        {0x0e, 0x3ffd, 0xde5bd8a937287195ull}, {0x30, 0x3ffe, 0xb17217f7d1cf79acull},
        {0x31, 0x4000, 0x935d8dddaaa8ac17ull},
    };
    static const int32_t integers[] = {1, 10, 100, 10000};
    static const double powers[] = {1e8, 1e16, 1e32, 1e64, 1e128, 1e256};
    // Offsets with bit 6 set, and unknown ones, yield zero. 0x32-0x35 give 1, 10, 100 and 10000,
    // and 0x36-0x3b give 1e8 up to 1e256. From 0x3c, 1e256 is squared once per step past 0x3b:
    // 0x3c gives 1e512 and 0x3d gives 1e1024.
    if (offset & 0x40) return {0, 0};
    for (const auto& c : table)
        if (c.offset == offset) return {c.high, c.low};
    if (offset >= 0x32 && offset <= 0x35) return ext80_from_int32(integers[offset - 0x32]);
    if (offset >= 0x36 && offset <= 0x3b) return from_host(powers[offset - 0x36]);
    if (offset >= 0x3c && offset <= 0x3f) {
        ext80 v = from_host(1e256);
        for (uint32_t i = 0x3b; i < offset; ++i) v = ext80_mul(v, v);
        return v;
    }
    return {0, 0};
}

// Source operand of the arithmetic group from memory, by format code (not 7).
ext80 read_source(int format, int ea) {
    // Format codes: 0 long, 1 single, 2 extended, 3 packed, 4 word, 5 double, 6 byte. Integer
    // forms are sign-extended into int32 before conversion.
    switch (format) {
        case 0: return ext80_from_int32((int32_t)READ_EA_32(ea));
        case 1: return ext80_from_float32(READ_EA_32(ea));
        case 2: return READ_EA_FPE(ea, di_address(ea));
        case 3: return READ_EA_PACK(ea);
        case 4: return ext80_from_int32((int32_t)m68k_sext16(READ_EA_16(ea)));
        case 5: return ext80_from_float64(READ_EA_64(ea));
        default: return ext80_from_int32((int32_t)m68k_sext8(READ_EA_8(ea)));
    }
}

void fpgen_rm_reg(uint32_t w) {
    int ea = cpu.ir & 0x3f;
    int dst = (w >> 7) & 7;
    uint32_t opmode = w & 0x7f;
    ext80 src;
    // Bit 14 set takes the source from memory in the given format. Format 7 there is the constant
    // ROM, with the opmode as offset. Otherwise bits 12-10 name a source register; bits 9-7 always
    // name the destination.
    if (w & 0x4000) {
        int format = (w >> 10) & 7;
        if (format == 7) {
            ext80 c = fmovecr_constant(opmode);
            set_fp_reg(dst, c);
            set_condition(c);
            m68k_cycles_remaining -= 4;
            return;
        }
        src = read_source(format, ea);
    } else {
        src = fp_reg((w >> 10) & 7);
    }
    rounding r = ROUND_NONE;
    // Both 0x40 and 0x04 set selects double rounding and clears both bits; 0x40 alone selects
    // single. So 0x62 runs as 0x22 (add) rounded to single, and 0x66 as 0x22 rounded to double.
    if ((opmode & 0x44) == 0x44)
        opmode &= 0x3b, r = ROUND_DOUBLE;
    else if (opmode & 0x40)
        opmode &= 0x3f, r = ROUND_SINGLE;

    ext80 d = fp_reg(dst), result;
    int cycles;
    bool writes = true;
    switch (opmode) {
        case 0x00: result = src, cycles = 4; break;
        // 0x01 converts through int32 with ext80_to_int32; 0x03 uses the truncating conversion.
        case 0x01: result = ext80_from_int32(ext80_to_int32(src)), cycles = 0; break;
        case 0x03: result = ext80_from_int32(ext80_to_int32_truncate(src)), cycles = 0; break;
        case 0x04: result = ext80_sqrt(src), cycles = 109; break;
        case 0x0e: result = from_host(std::sin(to_host(src))), cycles = 400; break;
        case 0x18: result = {(uint16_t)(src.high & 0x7fff), src.low}, cycles = 3; break;
        case 0x1a: result = {(uint16_t)(src.high ^ 0x8000), src.low}, cycles = 3; break;
        case 0x1d: result = from_host(std::cos(to_host(src))), cycles = 400; break;
        // The result is the unbiased exponent as a value: exponent 0x4002 gives 3.
        case 0x1e: result = ext80_from_int32((src.high & 0x7fff) - 16383), cycles = 6; break;
        case 0x20: result = ext80_div(d, src), cycles = 43; break;
        case 0x21:
        case 0x25: result = ext80_rem(d, src), cycles = 43; break;
        case 0x22: result = ext80_add(d, src), cycles = 9; break;
        case 0x23: result = ext80_mul(d, src), cycles = 11; break;
        case 0x24: result = round_to(ext80_div(d, src), ROUND_SINGLE), cycles = 43; break;
        case 0x27: result = round_to(ext80_mul(d, src), ROUND_SINGLE), cycles = 11; break;
        case 0x28: result = ext80_sub(d, src), cycles = 9; break;
        case 0x38: compare(d, src), result = d, writes = false, cycles = 7; break;
        case 0x3a: set_condition(src), result = d, writes = false, cycles = 7; break;
        default:
            // 0x30-0x37 write the cosine to the register named by the low 3 bits and the sine to
            // the destination: 0x31 puts the cosine in FP1.
            if (opmode >= 0x30 && opmode <= 0x37) {
                double x = to_host(src);
                set_fp_reg(opmode & 7, from_host(std::cos(x)));
                result = from_host(std::sin(x)), cycles = 400;
                break;
            }
            m68k_fatal("fpgen_rm_reg: unimplemented opmode %02X at %08X\n", opmode, cpu.pc - 4);
    }
    result = round_to(result, r);
    // A rounded variant writes the destination even for an opmode that would not. The condition
    // byte changes only for writing opmodes.
    if (writes || r != ROUND_NONE) set_fp_reg(dst, result);
    if (writes) set_condition(result);
    m68k_cycles_remaining -= cycles;
}

// ---------------------------------------------------------------- moves to memory

void fmove_to_memory(uint32_t w) {
    int ea = cpu.ir & 0x3f;
    ext80 v = fp_reg((w >> 7) & 7);
    switch ((w >> 10) & 7) {
        // Integer forms go through int32 and are narrowed by the write size.
        case 0: WRITE_EA_32(ea, (uint32_t)ext80_to_int32(v)); break;
        case 1: WRITE_EA_32(ea, ext80_to_float32(v)); break;
        case 2: WRITE_EA_FPE(ea, v, di_address(ea)); break;
        // Static k-factor: bits 6-0 sign-extended, so 0x7f gives -1. Format 7 takes the k-factor
        // from the data register in bits 6-4.
        case 3: WRITE_EA_PACK(ea, v, (int32_t)(w << 25) >> 25); break;
        case 4: WRITE_EA_16(ea, (uint32_t)ext80_to_int32(v)); break;
        case 5: WRITE_EA_64(ea, ext80_to_float64(v)); break;
        case 6: WRITE_EA_8(ea, (uint32_t)ext80_to_int32(v)); break;
        default: WRITE_EA_PACK(ea, v, (int32_t)cpu.regs[(w >> 4) & 7]); break;
    }
    m68k_cycles_remaining -= 12;
}

// Control registers: always fpcr, fpsr, fpiar in ascending memory order, so that a store
// through -(An) and a load through (An)+ give the registers back. Register, immediate,
// (An)+ and -(An) operands go through the operand routine per register; the other modes
// take one address and advance 4 per register.
void fmove_control(uint32_t w) {
    int ea = cpu.ir & 0x3f;
    int kind = ea >> 3;
    // Bit 13 stores to memory. Bits 12, 11 and 10 select FPCR, FPSR and FPIAR, and count is how
    // many are set.
    bool store = w & 0x2000;
    uint32_t* regs[3] = {&cpu.fpcr, &cpu.fpsr, &cpu.fpiar};
    int count = ((w >> 12) & 1) + ((w >> 11) & 1) + ((w >> 10) & 1);
    bool per_register = kind <= 1 || kind == 3 || kind == 4 || ea == 0x3c;
    uint32_t a = 0;
    if (store && kind == 4 && count > 0) {
        // predecrement: the lowest register at the lowest address
        a = cpu.regs[8 + (ea & 7)] -= 4 * count;
        per_register = false;
    } else if (!per_register && count > 0) {
        a = m68k_fpu_address(ea, 4, store);
    }
    for (int i = 0; i < 3; ++i) {
        if (!(w & (0x1000 >> i))) continue;
        uint32_t v = *regs[i];
        if (store && per_register)
            WRITE_EA_32(ea, v);
        else if (store)
            m68k_write_32(a, v);
        else
            v = per_register ? READ_EA_32(ea) : m68k_read_32(a);
        a += 4;
        if (store) continue;
        // A loaded FPCR goes through write_fpcr so the rounding mode follows it.
        if (i == 0)
            write_fpcr(v);
        else
            *regs[i] = v;
    }
    m68k_cycles_remaining -= 10;
}

// Data registers.
void fmovem(uint32_t w) {
    int ea = cpu.ir & 0x3f;
    int mode = (w >> 11) & 3;
    bool store = w & 0x2000;
    uint32_t list = w & 0xff;
    // Only mode 2, and mode 0 when storing, are handled; any other combination stops the emulator.
    if (mode != 2 && !(store && mode == 0))
        m68k_fatal("040fpu0: FMOVEM: mode %d unimplemented at %08X\n", mode, cpu.pc - 4);
    // (An)+, -(An) and #imm move on per register through the operand routine; the other
    // modes take the first register's address and advance 12 per register
    int kind = ea >> 3;
    bool stepping = kind == 3 || kind == 4 || ea == 0x3c;
    // Each register takes 12 bytes. In mode 0, list bit i means FP i; in mode 2 it means FP 7-i,
    // so list 0x81 moves FP7 and FP0.
    uint32_t a = kind == 5 ? di_address(ea) : stepping ? 0 : m68k_fpu_address(ea, 12, store);
    for (int i = 0; i < 8; ++i) {
        if (!(list & (1u << i))) continue;
        int reg = mode == 0 ? i : 7 - i;
        if (stepping && store)
            WRITE_EA_FPE(ea, fp_reg(reg), 0);
        else if (stepping)
            set_fp_reg(reg, READ_EA_FPE(ea, 0));
        else if (store)
            m68k_fpu_write_ext(a, fp_reg(reg));
        else
            set_fp_reg(reg, m68k_fpu_read_ext(a));
        a += 12;
        m68k_cycles_remaining -= 2;
    }
}

// ---------------------------------------------------------------- handlers

void general(uint32_t w) {
    // Bits 15-13 of the command word: 0 and 2 are arithmetic with a register or memory source, 3
    // stores, 4 and 5 move control registers, and 6 and 7 are FMOVEM.
    switch (w >> 13) {
        case 0:
        case 2: fpgen_rm_reg(w); break;
        case 1: m68k_fatal("M68kFPU: unimplemented subop %d at %08X\n", 1, cpu.pc - 4);
        case 3: fmove_to_memory(w); break;
        case 4:
        case 5: fmove_control(w); break;
        default: fmovem(w); break;
    }
}

void fscc() {
    // The predicate is the low 6 bits of the extension word. Only a data register (low byte set to
    // 0xff or 0) and (d16,An) are handled.
    uint32_t w = m68k_read_imm_16();
    uint32_t value = test_condition(w & 0x3f) ? 0xff : 0;
    int mode = (cpu.ir >> 3) & 7;
    if (mode == 0) {
        m68k_set_low<1>(m68k_dy(), value);
    } else if (mode == 5) {
        uint32_t base = m68k_ay();
        m68k_write_8(base + m68k_sext16(m68k_read_imm_16()), value);
    } else {
        m68k_fatal("040fpu0: fscc: mode %d not implemented at %08X\n", mode, cpu.pc - 4);
    }
    m68k_cycles_remaining -= 7;
}

void fbcc(bool long_displacement) {
    // The target is relative to the displacement's own address, which is the PC right after the
    // opcode.
    uint32_t a = cpu.pc;
    uint32_t disp = long_displacement ? m68k_read_imm_32() : m68k_sext16(m68k_read_imm_16());
    if (test_condition(cpu.ir & 0x3f)) cpu.pc = a + disp;
    m68k_cycles_remaining -= 7;
}

void m68040_fpu_op0() {
    if (!fpu_model()) return;
    // Any instruction from this group clears the null state, so a later FSAVE writes the idle
    // frame.
    cpu.fpu_null_state = 0;
    switch ((cpu.ir >> 6) & 3) {
        case 0: general(m68k_read_imm_16()); break;
        case 1: fscc(); break;
        case 2: fbcc(false); break;
        default: fbcc(true); break;
    }
}

void reset_unit() {
    cpu.fpcr = cpu.fpsr = cpu.fpiar = 0;
    fp_rounding_mode = 0;
    // Data registers reset to exponent 0x7fff with every significand bit set, which is_infinity
    // does not count as infinity.
    for (int i = 0; i < 8; ++i) set_fp_reg(i, {0x7fff, ~0ull});
    cpu.fpu_null_state = 1;
}

void fsave(int mode, int reg) {
    if (mode != 3 && mode != 4)
        m68k_fatal("M68kFPU: FSAVE unhandled mode %d reg %d at %x\n", mode, reg, cpu.pc - 2);
    static const uint32_t idle[7] = {0x1f180000, 0, 0, 0, 0, 0, 0x70000000};
    static const uint32_t null_frame[1] = {0};
    // A null frame is 4 bytes; an idle frame is 28. With an idle frame, An = 0x2000 and mode 4,
    // the frame fills 0x1fe4-0x1fff and An becomes 0x1fe4.
    const uint32_t* frame = cpu.fpu_null_state ? null_frame : idle;
    uint32_t size = cpu.fpu_null_state ? 4 : 28;
    uint32_t& an = cpu.regs[8 + reg];
    uint32_t a = mode == 4 ? an - size : an;
    an = mode == 4 ? a : an + size;
    for (uint32_t i = 0; i < size / 4; ++i) m68k_write_32(a + 4 * i, frame[i]);
}

void frestore(int mode, int reg) {
    if (mode != 2 && mode != 3)
        m68k_fatal("M68kFPU: FRESTORE unhandled mode %d reg %d at %x\n", mode, reg, cpu.pc - 2);
    uint32_t& an = cpu.regs[8 + reg];
    uint32_t first = m68k_read_32(an);
    if (mode == 3) an += 4;
    // A first long of at most 0x00ffffff is a null frame and resets the unit. Otherwise only (An)+
    // skips the rest of the frame, sized by byte 2: 0x18 adds 24, so the saved idle frame is 28
    // bytes in all. Unknown sizes leave An just past the first long.
    if (first <= 0x00ffffff) {
        reset_unit();
        return;
    }
    cpu.fpu_null_state = 0;
    if (mode != 3) return;
    switch ((first >> 16) & 0xff) {
        case 0x18: an += 24; break;
        case 0x38: an += 56; break;
        case 0xb4: an += 180; break;
        default: break;
    }
}

void m68040_fpu_op1() {
    if (!fpu_model()) return;
    int mode = (cpu.ir >> 3) & 7, reg = cpu.ir & 7;
    // Bits 7-6 of the opcode: 0 is FSAVE, 1 is FRESTORE, and anything else stops the emulator.
    switch ((cpu.ir >> 6) & 3) {
        case 0: fsave(mode, reg); break;
        case 1: frestore(mode, reg); break;
        default:
            m68k_fatal("m68040_fpu_op1: unimplemented op %d at %08X\n", (cpu.ir >> 6) & 3,
                       cpu.pc - 2);
    }
}

// FDBcc: when the condition is false, Dn.w counts down and the branch is taken unless it
// reached -1; the displacement is relative to its own word.
void fdbcc() {
    if (!fpu_model()) return;
    cpu.fpu_null_state = 0;
    uint32_t predicate = m68k_read_imm_16() & 0x3f;
    uint32_t a = cpu.pc;
    uint32_t disp = m68k_sext16(m68k_read_imm_16());
    if (test_condition(predicate)) return;
    uint32_t& dn = m68k_dy();
    // Only the low word counts, and the upper word of Dn is kept. Dn.w = 0 wraps to 0xffff and
    // falls through; 3 becomes 2 and branches.
    uint32_t count = (dn - 1) & 0xffff;
    m68k_set_low<2>(dn, count);
    if (count != 0xffff) cpu.pc = a + disp;
}

// FTRAPcc with a word, a long or no operand (opcodes ...7A, 7B, 7C); the other opcodes of
// the row are not instructions.
void ftrapcc() {
    uint32_t form = cpu.ir & 7;
    // The form is checked before the model, so non-instruction forms always take line F. The
    // predicate is read before the unused operand is skipped.
    if (form < 2 || form > 4) {
        m68k_exception_line_f();
        return;
    }
    if (!fpu_model()) return;
    cpu.fpu_null_state = 0;
    uint32_t predicate = m68k_read_imm_16() & 0x3f;
    cpu.pc += form == 2 ? 2 : form == 3 ? 4 : 0;
    if (test_condition(predicate)) m68k_exception_trap(7);
}

} // namespace

void m68k_records_fpu(std::vector<m68k_handler_record>& out) {
    // The two catch-alls cover 0xf200-0xf2ff and 0xf300-0xf3ff. FDBcc (0xf248-0xf24f) and FTRAPcc
    // (0xf278-0xf27f) are registered after them, inside the first range.
    m68k_emit5(out, m68040_fpu_op0, 0xff00, 0xf200, 0, 0, 0, 0, 0);
    m68k_emit5(out, m68040_fpu_op1, 0xff00, 0xf300, 0, 0, 0, 0, 0);
    m68k_emit5(out, fdbcc, 0xfff8, 0xf248, 0, 0, 4, 4, 0);
    m68k_emit5(out, ftrapcc, 0xfff8, 0xf278, 0, 0, 4, 4, 0);
}
