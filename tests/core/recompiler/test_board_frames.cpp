// Whole board frames with the recompiler in the execute hook against the same board on the
// interpreter: timer and vertical-blank interrupts, reads of the I/O window that charge a
// cycle each, calls and native operations; the state must agree after every frame.
#include "../board/board_fixture.h"
#include "rec_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace board_test;

namespace {

constexpr uint32_t counts = 0x500000;    // work RAM: timer, vertical blank
constexpr uint32_t io_status = 0xc00010; // a register of the I/O window

struct program {
    std::vector<uint8_t> rom;
    rec::code_map map;
};

program busy_program() {
    program out{program_image(), {}};
    std::vector<uint8_t>& rom = out.rom;

    assembler h(handler_base);
    const uint32_t timer_handler = h.here();
    count_and_ack(h, counts);
    const uint32_t vblank_handler = h.here();
    count_and_ack(h, counts + 4);
    place(rom, h);
    put_le32(rom, 0x100, timer_handler);
    put_le32(rom, 0x104, vblank_handler);

    assembler w(program_base + 0x100);
    const int loop = w.bound_label(), skip = w.label(), sub = w.label();
    w.op2(0x84, imm(1, 32), reg(1));            // add.w #1, R1
    w.op2(op::MOVB, direct(io_status), reg(5)); // mov.b c00010, R5 (charges a cycle)
    w.op2(0x87, immq(2), reg(1));               // test1 #2, R1
    w.bcc8(cc::E, skip);
    w.bsr(sub);
    w.bind(skip);
    w.op2(0xB4, reg(1), reg(6)); // xor.w R1, R6
    w.br(loop);
    w.bind(sub);
    w.op2(0x84, reg(1), reg(7)); // add.w R1, R7
    w.db(op::RSR);
    place(rom, w);

    assembler p(program_base);
    p.op2(op::MOVB, imm(0xfc, 8), direct(0xe00002)); // levels 0 and 1 on
    p.op2(op::MOVH, imm(3, 16), direct(0xe00008));   // timer 0
    enable_interrupts_and_go(p, w.org);
    place(rom, p);

    out.map.entries = {program_base, w.org, w.address_of(sub)};
    out.map.entries.insert({timer_handler, vblank_handler});
    return out;
}

TEST(rec_board, frames_agree_with_the_interpreter) {
    const rec_test::temp_entries_file entries_file;
    const program prog = busy_program();
    auto interpreted = make_board(prog.rom);
    auto recompiled = make_board(prog.rom);
    rec::start(&recompiled->v60, recompiled->execute_hook);
    std::vector<uint8_t> image = recompiled->regions.maincpu;
    image.resize(0x2000000, 0);
    rec::stats st{};
    ASSERT_TRUE(rec::recompile(image, prog.map, &st));
    // The reset branch, the start-up code, the loop, the subroutine and both handlers.
    EXPECT_EQ(st.functions, 6u);
    EXPECT_GT(st.native_ops, 0u);

    int32_t lowest_left = 0; // after the V60's part of each line
    recompiled->line_hook = [&](int) {
        lowest_left = std::min(lowest_left, rec::runtime.cycles_left);
    };

    for (int frame = 0; frame < 6; frame++) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        interpreted->run_frame();
        recompiled->run_frame();
        const v60_device& a = interpreted->v60;
        const v60_device& b = recompiled->v60;
        for (int r = 0; r < V60_NUM_REGS; r++)
            ASSERT_EQ(a.m_regs[r], b.m_regs[r]) << "register " << r;
        ASSERT_EQ(a.m_flag_cy != 0, b.m_flag_cy != 0);
        ASSERT_EQ(a.m_flag_ov != 0, b.m_flag_ov != 0);
        ASSERT_EQ(a.m_flag_s != 0, b.m_flag_s != 0);
        ASSERT_EQ(a.m_flag_z != 0, b.m_flag_z != 0);
        ASSERT_EQ(a.m_cycles, rec::runtime.cycles_left);
        ASSERT_TRUE(interpreted->work_ram == recompiled->work_ram);
        ASSERT_EQ(interpreted->irq_pending, recompiled->irq_pending);
    }
    // Both interrupt kinds ran, and the I/O reads overspent some lines.
    EXPECT_LT(lowest_left, 0);
    const auto word = [&](uint32_t at) {
        const uint32_t o = at - 0x500000;
        const auto& ram = recompiled->work_ram;
        return uint32_t(ram[o]) | ram[o + 1] << 8 | ram[o + 2] << 16 | uint32_t(ram[o + 3]) << 24;
    };
    EXPECT_GT(word(counts), 0u);
    EXPECT_EQ(word(counts + 4), 6u);
    rec::install_entry_table(nullptr, 0);
}

} // namespace
