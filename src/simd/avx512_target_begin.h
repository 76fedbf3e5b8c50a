// Everything between this header and avx512_target_end.h is compiled for
// AVX-512 F, DQ, BW and VL (the 512-bit registers, opmasks, and the 128- and
// 256-bit forms of the new instructions), while the rest of the module keeps
// its SSE2 baseline. The same rules as for the AVX2 region hold: include the
// system and project headers first, then this, then only code of internal
// linkage. -ffp-contract=off still holds inside, so no multiply and add is
// fused: every double keeps the bits of the one-bar code.
//
// No include guard: each AVX-512 file opens and closes the region once.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512bw,avx512vl"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#endif
