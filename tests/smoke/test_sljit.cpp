// sljit: a generated function that calls back into C++ and uses the result.
#include <gtest/gtest.h>
#include <sljitLir.h>

namespace {

struct call_record {
    sljit_sw calls = 0;
    sljit_sw last_a = 0;
    sljit_sw last_b = 0;
};

call_record* g_record = nullptr;

sljit_sw SLJIT_FUNC mix(sljit_sw a, sljit_sw b) {
    g_record->calls++;
    g_record->last_a = a;
    g_record->last_b = b;
    return a * 10 + b;
}

using generated_fn = sljit_sw(SLJIT_FUNC*)(sljit_sw);

// f(x) = mix(x, 7) + 1
void* make_function() {
    sljit_compiler* c = sljit_create_compiler(nullptr);
    if (!c) return nullptr;
    sljit_emit_enter(c, 0, SLJIT_ARGS1(W, W), 2, 1, 0);
    sljit_emit_op1(c, SLJIT_MOV, SLJIT_R0, 0, SLJIT_S0, 0);
    sljit_emit_op1(c, SLJIT_MOV, SLJIT_R1, 0, SLJIT_IMM, 7);
    sljit_emit_icall(c, SLJIT_CALL, SLJIT_ARGS2(W, W, W), SLJIT_IMM, SLJIT_FUNC_ADDR(mix));
    sljit_emit_op2(c, SLJIT_ADD, SLJIT_R0, 0, SLJIT_R0, 0, SLJIT_IMM, 1);
    sljit_emit_return(c, SLJIT_MOV, SLJIT_R0, 0);
    void* code = sljit_generate_code(c, 0, nullptr);
    sljit_free_compiler(c);
    return code;
}

TEST(SljitSmoke, GeneratedFunctionCallsBackIntoCpp) {
    call_record record;
    g_record = &record;
    void* code = make_function();
    ASSERT_NE(code, nullptr);
    auto fn = reinterpret_cast<generated_fn>(code);
    EXPECT_EQ(fn(5), 58);
    EXPECT_EQ(fn(-3), -22);
    EXPECT_EQ(record.calls, 2);
    EXPECT_EQ(record.last_a, -3);
    EXPECT_EQ(record.last_b, 7);
    sljit_free_code(code, nullptr);
    g_record = nullptr;
}

// The library and this program must agree on the options that shape the compiler
// structure; with argument checks on, a bad request is reported instead of emitted.
TEST(SljitSmoke, LibraryReportsBadArgumentsWithTheSharedConfiguration) {
    static_assert(SLJIT_ARGUMENT_CHECKS == 1 && SLJIT_DEBUG == 0 && SLJIT_VERBOSE == 0);
    sljit_compiler* c = sljit_create_compiler(nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sljit_emit_enter(c, 0, SLJIT_ARGS0V(), SLJIT_NUMBER_OF_REGISTERS + 1, 0, 0),
              SLJIT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(sljit_get_compiler_error(c), SLJIT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(sljit_generate_code(c, 0, nullptr), nullptr);
    sljit_free_compiler(c);
}

} // namespace
