// The stack switch on its own: fresh frames, alignment, control words kept per side, the
// trampoline's trap and the coroutine stack's guard page.
#include "core/recompiler/rec_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

uint32_t get_mxcsr() {
    uint32_t v;
    asm volatile("stmxcsr %0" : "=m"(v));
    return v;
}
void set_mxcsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v)); }
uint16_t get_fpu_control() {
    uint16_t v;
    asm volatile("fnstcw %0" : "=m"(v));
    return v;
}
void set_fpu_control(uint16_t v) { asm volatile("fldcw %0" : : "m"(v)); }

// A coroutine on a stack of its own, switched to and from explicitly.
struct coroutine {
    std::vector<unsigned char> stack = std::vector<unsigned char>(1 << 16);
    void* sp = nullptr;
    void* host_sp = nullptr;
    rec::stack_bounds host;
    rec::stack_bounds own() { return {stack.data(), stack.size()}; }

    // What the coroutine saw.
    uintptr_t frame = 0;
    uint32_t mxcsr_seen = 0;
    uint16_t fpu_seen = 0;
    uint32_t mxcsr_after_resume = 0;
    uint16_t fpu_after_resume = 0;
    int resumed = 0;

    void resume() { rec::switch_context(&host_sp, &sp, own(), nullptr); }
    void suspend() { rec::switch_context(&sp, &host_sp, host, &host); }
};

__attribute__((noinline)) void coroutine_body(void* argument) {
    auto* co = static_cast<coroutine*>(argument);
    rec::context_entered(&co->host);
    co->frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    co->mxcsr_seen = get_mxcsr();
    co->fpu_seen = get_fpu_control();
    set_mxcsr(0x7F80);       // round toward zero
    set_fpu_control(0x0C7F); // x87 round toward zero
    for (;;) {
        co->suspend();
        co->resumed++;
        co->mxcsr_after_resume = get_mxcsr();
        co->fpu_after_resume = get_fpu_control();
    }
}

TEST(rec_context, fresh_frame_layout) {
    std::vector<uint64_t> words(64, 0xAAAAAAAAAAAAAAAAull);
    void* sp = nullptr;
    int argument = 0;
    // An end that is not a multiple of 16 is rounded down.
    rec::make_context(&sp, words.data(), words.size() * 8 - 5, coroutine_body, &argument);
    const auto top =
        (reinterpret_cast<uintptr_t>(words.data()) + words.size() * 8 - 5) & ~uintptr_t(15);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(sp), top - 64);
    const auto* frame = static_cast<const unsigned char*>(sp);
    uint32_t mxcsr;
    uint16_t fpu;
    std::memcpy(&mxcsr, frame, 4);
    std::memcpy(&fpu, frame + 4, 2);
    EXPECT_EQ(mxcsr, 0x1F80u);
    EXPECT_EQ(fpu, 0x037F);
    uint64_t slot[8];
    std::memcpy(slot, frame, sizeof slot);
    EXPECT_EQ(slot[0] >> 48, 0u); // bytes 6-7 zero
    EXPECT_EQ(slot[7], reinterpret_cast<uint64_t>(&context_trampoline));
    std::vector<uint64_t> regs(slot + 1, slot + 7);
    EXPECT_EQ(std::count(regs.begin(), regs.end(), reinterpret_cast<uint64_t>(&coroutine_body)), 1);
    EXPECT_EQ(std::count(regs.begin(), regs.end(), reinterpret_cast<uint64_t>(&argument)), 1);
    EXPECT_EQ(std::count(regs.begin(), regs.end(), 0u), 4);
}

TEST(rec_context, control_words_stay_with_their_side) {
    const uint32_t host_mxcsr = get_mxcsr();
    const uint16_t host_fpu = get_fpu_control();
    coroutine co;
    rec::make_context(&co.sp, co.stack.data(), co.stack.size(), coroutine_body, &co);

    set_mxcsr(0x3F80); // host: round down
    set_fpu_control(0x067F);
    co.resume();
    // The fresh coroutine starts with the default control words on a 16-byte aligned
    // stack (its frame pointer sits 16 bytes below the call's aligned stack pointer).
    EXPECT_EQ(co.mxcsr_seen, 0x1F80u);
    EXPECT_EQ(co.fpu_seen, 0x037F);
    EXPECT_EQ(co.frame % 16, 0u);
    EXPECT_GT(co.frame, reinterpret_cast<uintptr_t>(co.stack.data()));
    EXPECT_LT(co.frame, reinterpret_cast<uintptr_t>(co.stack.data() + co.stack.size()));
    // The host gets its own back.
    EXPECT_EQ(get_mxcsr(), 0x3F80u);
    EXPECT_EQ(get_fpu_control(), 0x067F);

    set_mxcsr(0x5F80); // host: round up
    co.resume();
    EXPECT_EQ(co.resumed, 1);
    EXPECT_EQ(co.mxcsr_after_resume, 0x7F80u);
    EXPECT_EQ(co.fpu_after_resume, 0x0C7F);
    EXPECT_EQ(get_mxcsr(), 0x5F80u);
    EXPECT_EQ(get_fpu_control(), 0x067F);

    set_mxcsr(host_mxcsr);
    set_fpu_control(host_fpu);
}

void returning_body(void*) { rec::context_entered(nullptr); }

TEST(rec_context_death, an_entry_that_returns_traps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            coroutine co;
            rec::make_context(&co.sp, co.stack.data(), co.stack.size(), returning_body, nullptr);
            co.resume();
        },
        "");
}

TEST(rec_context_death, the_page_below_the_coroutine_stack_faults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const rec::stack_area& stack = rec::coroutine_stack();
    ASSERT_EQ(stack.size, rec::coroutine_stack_size);
    volatile unsigned char* lowest = stack.base;
    lowest[0] = 1; // the stack itself is usable
    EXPECT_DEATH(
        {
            volatile unsigned char* below = stack.base - 1;
            below[0] = 1;
        },
        "");
}

} // namespace
