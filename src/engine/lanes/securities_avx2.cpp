// Several securities side by side at AVX2: four lanes, and eight lanes of
// two 256-bit registers a vector. Built for AVX2 through the target pragma
// alone, as the stretches are (stretches_avx2.cpp).
#include "engine/lanes/security_job.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>

#include "engine/carry.h"
#include "engine/pass_schedule.h"
#include "engine/saved_carries.h"
#include "engine/store.h"
#include "host/call_record.h"
#include "math/abscissa_sums.h"
#include "math/exact_sums.h"

#include "simd/avx2_target_begin.h"

// Eight lanes pass 512-bit vectors between functions that are all inlined
// into the entry points below: no call uses the ABI GCC warns about.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "simd/lanes8_avx2.h"
#include "simd/lanes_avx2.h"

#include "engine/lanes/securities.h"

namespace rarere {

void RunSecurityLanes4Avx2(SecurityJob& job) { lanes::RunSecurities<VectorLanes<4>>(job); }

void RunSecurityLanes8Avx2(SecurityJob& job) { lanes::RunSecurities<VectorLanes<8>>(job); }

}  // namespace rarere

#include "simd/avx2_target_end.h"
