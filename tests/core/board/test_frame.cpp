// Frame loop: per-line order of the board's parts, the cycle budget and its
// overspend carry, vertical blank after line 383, and the frame counter.
#include "board_fixture.h"

#include "core/sound/tavaudio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace board_test;

namespace {

// What the V60 slice and the line hook of each line see.
struct line_view {
    int64_t timer_counter;
    int32_t latch_passage;
    size_t samples;
    uint8_t irq_pending;
};

line_view look(const tavrin& b) {
    return {b.timer_counter[0], b.latch_passage, b.samples.size(), b.irq_pending};
}

} // namespace

TEST(FrameLoop, EachLineRunsV60TimersLatchSoundThenTheLineHook) {
    auto b = idle_board(true);
    b->set_irq_mask(0xf4);
    b->timer_write(0, 1000); // long period: counts down 656 per line
    b->sound_latch_write(0x42);
    b->irq_pending = 0;

    std::vector<line_view> at_slice, at_hook;
    std::vector<int> calls;
    b->execute_hook = [&](int cycles) {
        calls.push_back(cycles);
        at_slice.push_back(look(*b));
    };
    b->line_hook = [&](int line) {
        EXPECT_EQ(line, static_cast<int>(at_hook.size()));
        at_hook.push_back(look(*b));
    };
    b->run_frame();

    ASSERT_EQ(calls.size(), 424u);
    for (int c : calls) EXPECT_EQ(c, 656);
    ASSERT_EQ(at_hook.size(), 424u);
    for (size_t line = 0; line < 424; ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        // The slice runs before the line's timer tick; the hook after it.
        EXPECT_EQ(at_slice[line].timer_counter, 1000 * 2048 - 656 * static_cast<int64_t>(line));
        EXPECT_EQ(at_hook[line].timer_counter, 1000 * 2048 - 656 * static_cast<int64_t>(line + 1));
        // Sound samples are appended after the slice and before the hook.
        if (line > 0) {
            EXPECT_EQ(at_slice[line].samples, at_hook[line - 1].samples);
        }
        EXPECT_GT(at_hook[line].samples, at_slice[line].samples);
    }
    // The command went on its way in line 0's tick and arrived in the eighth.
    EXPECT_EQ(at_hook[0].latch_passage, 5120 - 656);
    EXPECT_EQ(at_slice[7].latch_passage, 5120 - 7 * 656);
    EXPECT_EQ(b->frame_count, 1u);
}

TEST(FrameLoop, CommandWrittenInASliceReachesTheSoundBoardInTheEighthTick) {
    auto b = idle_board(true);
    int line_now = 0;
    int arrived = -1;
    b->execute_hook = [&](int) {
        if (line_now == 100) b->write16(0xc40000, 0x77);
    };
    b->line_hook = [&](int line) {
        line_now = line + 1;
        const bool queued = !b->audio->commands.empty() || b->audio->latch == 0x77;
        if (queued && arrived < 0) arrived = line;
    };
    b->run_frame();
    EXPECT_EQ(arrived, 107);
}

TEST(FrameLoop, VerticalBlankFollowsLine383) {
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "enabled");
        auto b = idle_board();
        b->set_irq_mask(masked ? 0xff : 0xfd);
        b->irq_pending = 0;
        std::vector<uint8_t> pending_at_slice;
        std::vector<uint8_t> pending_at_hook;
        b->execute_hook = [&](int) { pending_at_slice.push_back(b->irq_pending); };
        b->line_hook = [&](int) { pending_at_hook.push_back(b->irq_pending); };
        b->run_frame();
        for (int line = 0; line < 424; ++line) {
            const bool after = line >= 384;
            EXPECT_EQ(pending_at_slice[static_cast<size_t>(line)], (after && !masked) ? 2 : 0)
                << line;
        }
        EXPECT_EQ(pending_at_hook[383], 0); // raised after the line hook
        EXPECT_EQ(b->v60.m_irq_line, masked ? 0 : 1);
    }
}

TEST(FrameLoop, InterpreterBudgetAndOverspendCarry) {
    // A loop of reads of the I/O window: 8 cycles each plus one for the read.
    auto rom = program_image();
    assembler p(program_base);
    const int top = p.bound_label();
    p.op2(op::MOVH, direct(0xc00000), reg(1));
    p.bcc8(cc::R, top);
    place(rom, p);
    auto b = make_board(std::move(rom));

    std::vector<int> insns_per_line;
    int count = 0;
    std::vector<int32_t> left_after;
    b->insn_hook = [&](uint32_t) { ++count; };
    b->line_hook = [&](int) {
        insns_per_line.push_back(count);
        left_after.push_back(b->v60.m_cycles);
        count = 0;
    };
    b->run_frame();
    ASSERT_EQ(insns_per_line.size(), 424u);
    // Replay the budget rule: 656 added per line, 8 per instruction taken
    // before it runs, one more per read, the rest carried.
    int32_t budget = 0;
    bool read_next = false; // the first instruction is the reset branch
    bool first = true;
    for (size_t line = 0; line < 424; ++line) {
        budget += 656;
        int n = 0;
        while (budget > 0) {
            budget -= 8;
            if (first) {
                first = false; // br program_base
                read_next = true;
            } else if (read_next) {
                budget -= 1;
                read_next = false;
            } else {
                read_next = true;
            }
            ++n;
        }
        ASSERT_EQ(insns_per_line[line], n) << "line " << line;
        ASSERT_EQ(left_after[line], budget) << "line " << line;
    }
}

TEST(FrameLoop, ExecuteHookReplacesTheInterpreter) {
    auto b = idle_board();
    int insns = 0;
    int calls = 0;
    b->insn_hook = [&](uint32_t) { ++insns; };
    b->execute_hook = [&](int) { ++calls; };
    const uint32_t pc = b->v60.m_regs[32];
    b->run_frame();
    EXPECT_EQ(calls, 424);
    EXPECT_EQ(insns, 0);
    EXPECT_EQ(b->v60.m_regs[32], pc);
    b->execute_hook = nullptr;
    b->run_frame();
    EXPECT_EQ(insns, 424 * 82);
}

TEST(FrameLoop, FrameCounterAdvancesWhetherOrNotAPictureIsMade) {
    auto b = idle_board();
    b->output.pixels[5] = 0x123456;
    b->render_enabled = false;
    b->run_frame();
    EXPECT_EQ(b->frame_count, 1u);
    EXPECT_EQ(b->output.pixels[5], 0x123456u);
    // With smoothing, a frame whose display list holds an object is captured,
    // not drawn (the object draws nothing: its texture address is all ones).
    b->render_enabled = true;
    b->smoothing = true;
    const uint16_t list[] = {1, 0, 0xffff, 0xffff, 0, 0, 0, 0, 0xff, 0};
    for (int i = 0; i < 10; ++i) b->write16(0x600000 + 2 * i, list[i]);
    b->write16(0x680002, 0x1f); // the list is shown
    b->run_frame();
    EXPECT_EQ(b->frame_count, 2u);
    EXPECT_EQ(b->output.pixels[5], 0x123456u);
    b->reset();
    EXPECT_EQ(b->frame_count, 2u); // never reset
}

TEST(FrameLoop, SamplesOnlyWithASoundBoard) {
    auto quiet = idle_board(false);
    quiet->run_frame();
    EXPECT_TRUE(quiet->samples.empty());
    auto loud = idle_board(true);
    loud->run_frame();
    EXPECT_FALSE(loud->samples.empty());
    EXPECT_EQ(loud->samples.size() % 2, 0u);
}
