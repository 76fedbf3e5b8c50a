// Several securities side by side at AVX-512: eight lanes, eight doubles to
// a 512-bit register. Built for AVX-512 F, DQ, BW and VL through the target
// pragma alone, as the stretches are (stretches_avx512.cpp).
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

#include "simd/avx512_target_begin.h"

#include "simd/lanes_avx512.h"

#include "engine/lanes/securities.h"

namespace rarere {

void RunSecurityLanes8Avx512(SecurityJob& job) { lanes::RunSecurities<VectorLanes<8>>(job); }

}  // namespace rarere

#include "simd/avx512_target_end.h"
