// Order of operand side effects when both operands name the same register: the register
// of a format I instruction and an autoincrement field on it, or two autoincrement fields.
#include "v60_fixture.h"

#include <functional>

using namespace v60_test;

namespace {

constexpr uint8_t ADDW = 0x84, CMPW = 0xbc;
constexpr uint32_t BASE = 0x3000, WORD = 0x1111;

using v60_audit_decode = v60_fixture;

struct order_case {
    const char* name;
    std::function<void(assembler&)> emit;
    uint32_t start;         // word at BASE before (BASE + 4 holds 0, R1 holds BASE)
    uint32_t r1;            // R1 afterwards
    uint32_t at_base, next; // words at BASE and BASE + 4 afterwards
    uint8_t z;              // Z afterwards (it starts at 0)
};

TEST_F(v60_audit_decode, operand_side_effects_follow_the_field_order) {
    const order_case cases[] = {
        // Format II: the first field reads at R1 and steps it; the second writes at the new R1.
        {"mov.w [R1+], [R1+]", [](assembler& a) { a.f2(op::MOVW, autoinc(1), autoinc(1)); }, WORD,
         BASE + 8, WORD, WORD, 0},
        // Format I, field first: the register operand's value is taken before the field steps it.
        {"cmp.w [R1+], R1", [](assembler& a) { a.f1_reg_second(CMPW, autoinc(1), 1); }, BASE,
         BASE + 4, BASE, 0, 1},
        // Format I, register first: its value is read, then the field is the destination.
        {"mov.w R1, [R1+]", [](assembler& a) { a.f1_reg_first(op::MOVW, 1, autoinc(1)); }, WORD,
         BASE + 4, BASE, 0, 0},
        // A register destination is written after the field has stepped it.
        {"mov.w [R1+], R1", [](assembler& a) { a.f1_reg_second(op::MOVW, autoinc(1), 1); }, WORD,
         WORD, WORD, 0, 0},
        // Modify shape: a register destination is read after the field's step.
        {"add.w [R1+], R1", [](assembler& a) { a.f1_reg_second(ADDW, autoinc(1), 1); }, WORD,
         BASE + 4 + WORD, WORD, 0, 0},
        {"add.w R1, [R1+]", [](assembler& a) { a.f1_reg_first(ADDW, 1, autoinc(1)); }, WORD,
         BASE + 4, WORD + BASE, 0, 0},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.name);
        cpu.m_regs[1] = BASE;
        bus.poke32(BASE, c.start);
        bus.poke32(BASE + 4, 0);
        set_flags(0, 0, 0, 0);
        one(c.emit);
        EXPECT_EQ(cpu.m_regs[1], c.r1);
        EXPECT_EQ(bus.peek32(BASE + 4), c.next);
        EXPECT_EQ(bus.peek32(BASE), c.at_base);
        EXPECT_EQ(cpu.m_flag_z, c.z);
    }
}

} // namespace
