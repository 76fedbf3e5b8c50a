// Everything between this header and avx2_target_end.h is compiled for AVX2,
// while the rest of the module keeps its SSE2 baseline. Include the system
// and project headers first, then this, then only code of internal linkage
// (an inline function shared with other files would be compiled twice, for
// two instruction sets, and the linker may keep either).
//
// No include guard: each AVX2 file opens and closes the region once.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
