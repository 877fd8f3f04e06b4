// The instruction sets the video code's vector loops are built for. Each such
// loop is compiled once per path and the path is chosen when the loop is first
// used, never by the loader's resolvers: those run while the program is being
// relocated, before a sanitizer's run time (or anything else) has started.
#pragma once

// The baseline (SSE2) and AVX2.
enum class simd_path { baseline, avx2 };

// The best path this processor has (AVX2 when it reports it), asked once.
simd_path fastest_simd_path();
