/*
 * Chooses the AVX2 or baseline path from the processor's own report, caching the answer in a
 * static on first call.
 */
#include "core/board/video/simd_path.h"

simd_path fastest_simd_path() {
    static const simd_path best =
        __builtin_cpu_supports("avx2") ? simd_path::avx2 : simd_path::baseline;
    return best;
}
