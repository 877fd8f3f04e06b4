// The later models' instructions one at a time: the cycle columns of each model, and the
// bus accesses of the bit-field instructions.
#include "core_fixture.h"

#include <vector>

using namespace m68k_test;

namespace {

// Each row selects a model, runs one instruction through step with the same register and memory
// setup, and compares the cycle count that step returns. Rows for a model that lacks the
// instruction expect the cost of the exception it raises there instead.
TEST_F(M68kCore, CycleColumnsOfEachModel) {
    struct row {
        int model;
        std::initializer_list<uint16_t> words;
        int cycles;
        const char* what;
    } rows[] = {
        {M68K_MODEL_68020, {0xe8c0, 0x0000}, 6, "bftst d0{0:32}"},
        {M68K_MODEL_68030, {0xe8c0, 0x0000}, 6, "bftst d0{0:32}"},
        {M68K_MODEL_68040, {0xe8c0, 0x0000}, 6, "bftst d0{0:32}"},
        {M68K_MODEL_68000, {0xe8c0, 0x0000}, 34, "bftst on a 68000: the exception's cycles"},
        {M68K_MODEL_68010, {0xe8c0, 0x0000}, 38, "bftst on a 68010: the exception's cycles"},
        {M68K_MODEL_68020, {0xedd0, 0x0000}, 32, "bfffo (a0){0:32},d0"},
        {M68K_MODEL_68030, {0xefe8, 0x0000, 0x0010}, 22, "bfins d0,16(a0){0:32}"},
        {M68K_MODEL_68020, {0x0ed0, 0x0081}, 19, "cas.l d1,d2,(a0), equal: 16 + 3"},
        {M68K_MODEL_68040, {0x0ed0, 0x0083}, 16, "cas.l d3,d2,(a0), not equal"},
        {M68K_MODEL_68020, {0x0efc, 0x8080, 0x90c1}, 15, "cas2.l, both equal: 12 + 3"},
        {M68K_MODEL_68020, {0x4c01, 0x0000}, 43, "mulu.l d1,d0"},
        {M68K_MODEL_68040, {0x4c01, 0x0000}, 43, "mulu.l d1,d0"},
        {M68K_MODEL_68030, {0x4c41, 0x0000}, 84, "divu.l d1,d0"},
        {M68K_MODEL_68010, {0x4e74, 0x0000}, 16, "rtd #0"},
        {M68K_MODEL_68020, {0x4e74, 0x0000}, 10, "rtd #0"},
        {M68K_MODEL_68010, {0x4e7a, 0x0801}, 12, "movec vbr,d0"},
        {M68K_MODEL_68020, {0x4e7a, 0x0801}, 6, "movec vbr,d0"},
        {M68K_MODEL_68010, {0x4e7b, 0x0801}, 10, "movec d0,vbr"},
        {M68K_MODEL_68030, {0x4e7b, 0x0801}, 12, "movec d0,vbr"},
        {M68K_MODEL_68010, {0x0e90, 0x0800}, 22, "moves.l d0,(a0)"},
        {M68K_MODEL_68EC020, {0x0e90, 0x0800}, 11, "moves.l d0,(a0): 9 + 2 on the 68020 class"},
        {M68K_MODEL_68030, {0x0e90, 0x0800}, 9, "moves.l d0,(a0)"},
        {M68K_MODEL_68020, {0x0e50, 0x0000}, 11, "moves.w (a0),d0: 9 + 2 for a load"},
        {M68K_MODEL_68010, {0x4848}, 38, "bkpt: the illegal-instruction exception"},
        {M68K_MODEL_68040, {0x4848}, 20, "bkpt: the illegal-instruction exception"},
        {M68K_MODEL_68020, {0x51fc}, 4, "trapf"},
        {M68K_MODEL_68020, {0x51fa, 0x0000}, 6, "trapf.w"},
        {M68K_MODEL_68020, {0x51fb, 0x0000, 0x0000}, 8, "trapf.l"},
        {M68K_MODEL_68020, {0x50fc}, 20, "trapt: the trap's cycles"},
        {M68K_MODEL_68030, {0x02d0, 0x1000}, 22, "chk2.w (a0),d1 in bounds"},
        {M68K_MODEL_68020, {0x06d0, 0x0000}, 64, "callm #0,(a0)"},
        {M68K_MODEL_68030, {0x06d0, 0x0000}, 20, "callm on a 68030: the exception's cycles"},
        {M68K_MODEL_68040, {0xf620, 0x1000}, 4, "move16 (a0)+,(a1)+"},
        {M68K_MODEL_68030, {0xf620, 0x1000}, 20, "move16 on a 68030: line 1111"},
        {M68K_MODEL_68030, {0xf000, 0x2400}, 8, "pflusha"},
        {M68K_MODEL_68020, {0xf000, 0x2400}, 20, "pmmu group on a 68020: line 1111"},
    };
    for (const auto& r : rows) {
        select(r.model);
        // A0 and A1 both point at the longs poked at 0x2000, so (a0), (a0)+ and 16(a0) operands
        // read prepared memory. D1 = 1 equals the long 1 at 0x2000, which makes the cas.l d1 row
        // compare equal, and it also keeps divu.l from dividing by zero.
        a(0) = a(1) = 0x2000;
        d(0) = d(1) = 1;
        poke32(0x2000, 1);
        poke32(0x2004, 0);
        poke32(0x8000, CODE + 0x100); // return address of RTD
        // The message names the model and the row's text, so a failing row can be told apart from
        // the others in the table.
        EXPECT_EQ(step(r.words), r.cycles) << "model " << r.model << ": " << r.what;
    }
}

// BFSET and BFTST in memory touch exactly the bytes the field spans; BFSET reads them all
// before writing them back in the same order.
TEST_F(M68kCore, BitFieldMemoryAccessesFollowTheSpan) {
    // A recorded data access is reduced to its width in bytes and its direction, the only two
    // things compared.
    struct access_size {
        int size;
        bool write;
    };
    // The span decides the accesses. Offset 6, width 12 covers bits 6 to 17, three bytes, so BFSET
    // reads a word then a byte and writes both back in that order. Offset 5, width 32 covers five
    // bytes, read as a long plus a byte.
    struct row {
        uint16_t op;
        uint32_t bit, width;
        std::vector<access_size> expected;
    } rows[] = {
        {0xeed0, 3, 1, {{1, false}, {1, true}}},
        {0xeed0, 0, 10, {{2, false}, {2, true}}},
        {0xeed0, 6, 12, {{2, false}, {1, false}, {2, true}, {1, true}}},
        {0xeed0, 0, 32, {{4, false}, {4, true}}},
        {0xeed0, 5, 32, {{4, false}, {1, false}, {4, true}, {1, true}}},
        {0xe8d0, 3, 1, {{4, false}}},
        {0xe8d0, 5, 32, {{4, false}, {1, false}}},
    };
    for (const auto& r : rows) {
        select(M68K_MODEL_68020);
        a(0) = 0x2000;
        poke16(CODE, r.op);
        // The offset goes in at bit 6 and the width in the low five bits. A width of 32 is written
        // as 0, because 32 & 31 = 0.
        poke16(CODE + 2, (uint16_t)(r.bit << 6 | (r.width & 31)));
        cpu.pc = CODE;
        record_accesses(true);
        m68k_run_cycles(1);
        record_accesses(false);
        std::vector<access_size> data;
        // Only addresses 0x2000 to 0x2fff count. This drops the fetches of the opcode and
        // extension word at CODE and keeps the field's data accesses.
        for (const auto& x : accesses())
            if (x.address >= 0x2000 && x.address < 0x3000) data.push_back({x.size, x.write});
        // ASSERT rather than EXPECT: if the lengths differed, the loop below, bounded by
        // data.size(), would index expected past its end.
        ASSERT_EQ(data.size(), r.expected.size())
            << std::hex << r.op << " " << r.bit << ":" << r.width;
        for (size_t i = 0; i < data.size(); ++i) {
            EXPECT_EQ(data[i].size, r.expected[i].size) << r.bit << ":" << r.width << " #" << i;
            EXPECT_EQ(data[i].write, r.expected[i].write) << r.bit << ":" << r.width << " #" << i;
        }
        // Clearing memory stops one row's written field from showing up in the next row's reads.
        clear_memory();
    }
}

} // namespace
