// Stack switching for the coroutine: the machine-level switch, fresh frames and the
// coroutine's guarded stack.
#include "core/recompiler/rec_runtime.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define REC_ASAN 1
#else
#define REC_ASAN 0
#endif

// A suspended context is 64 bytes at its saved stack pointer: MXCSR (bytes 0-3), the x87
// control word (4-5), two unused bytes, r15, r14, r13, r12, rbx, rbp (8-55) and the
// return address (56-63).
asm(R"(
    .text
    .globl swap_context
    .type swap_context, @function
    .p2align 4
swap_context:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq (%rsi), %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size swap_context, .-swap_context

    .globl context_trampoline
    .type context_trampoline, @function
    .p2align 4
context_trampoline:
    movq %r13, %rdi
    callq *%r12
    ud2
    .size context_trampoline, .-context_trampoline
)");

namespace rec {

namespace {

// Frame slot offsets (in 8-byte words) of the registers that carry a fresh frame's entry
// routine (r12) and argument (r13).
constexpr size_t slot_r13 = 3;
constexpr size_t slot_r12 = 4;
constexpr size_t slot_return = 7;
constexpr size_t frame_bytes = 64;

stack_area map_stack() {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, coroutine_stack_size + page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::perror("rec: coroutine stack");
        std::abort();
    }
    // The lowest page stays inaccessible: running off the stack faults there instead of
    // writing over whatever lies below.
    if (mprotect(p, page, PROT_NONE) != 0) {
        std::perror("rec: coroutine stack guard");
        std::abort();
    }
    return {static_cast<unsigned char*>(p) + page, coroutine_stack_size};
}

} // namespace

const stack_area& coroutine_stack() {
    static const stack_area area = map_stack();
    return area;
}

void make_context(void** out_sp, void* stack_base, size_t size, void (*entry)(void*),
                  void* argument) {
    const uintptr_t top = (reinterpret_cast<uintptr_t>(stack_base) + size) & ~uintptr_t(15);
    auto* frame = reinterpret_cast<uint64_t*>(top - frame_bytes);
#if REC_ASAN
    // Frames abandoned on this stack may have left their poison behind.
    __asan_unpoison_memory_region(frame, frame_bytes);
#endif
    std::memset(frame, 0, frame_bytes);
    const uint32_t mxcsr = 0x1F80;
    const uint16_t fpu_control = 0x037F;
    std::memcpy(frame, &mxcsr, sizeof mxcsr);
    std::memcpy(reinterpret_cast<unsigned char*>(frame) + 4, &fpu_control, sizeof fpu_control);
    frame[slot_r12] = reinterpret_cast<uint64_t>(entry);
    frame[slot_r13] = reinterpret_cast<uint64_t>(argument);
    frame[slot_return] = reinterpret_cast<uint64_t>(&context_trampoline);
    *out_sp = frame;
}

void forget_frames(const void* lowest) {
#if REC_ASAN
    // Frames abandoned without returning keep their poison; the frames that reuse the
    // memory must start clean.
    const stack_area& stack = coroutine_stack();
    const auto* low = static_cast<const unsigned char*>(lowest);
    unsigned char* const top = stack.base + stack.size;
    if (low < stack.base || low >= top) return;
    __asan_unpoison_memory_region(low, size_t(top - low));
#else
    (void)lowest;
#endif
}

void switch_context(void** save_to, void** load_from, const stack_bounds& target,
                    stack_bounds* came_from, bool abandon) {
#if REC_ASAN
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(abandon ? nullptr : &fake_stack, target.bottom, target.size);
    if (abandon) forget_frames(static_cast<unsigned char*>(__builtin_frame_address(0)) - 256);
    swap_context(save_to, load_from);
    __sanitizer_finish_switch_fiber(fake_stack, came_from ? &came_from->bottom : nullptr,
                                    came_from ? &came_from->size : nullptr);
#else
    (void)target;
    (void)came_from;
    (void)abandon;
    swap_context(save_to, load_from);
#endif
}

void context_entered(stack_bounds* came_from) {
#if REC_ASAN
    __sanitizer_finish_switch_fiber(nullptr, came_from ? &came_from->bottom : nullptr,
                                    came_from ? &came_from->size : nullptr);
#else
    (void)came_from;
#endif
}

} // namespace rec
