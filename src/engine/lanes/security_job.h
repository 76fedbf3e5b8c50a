// Several securities side by side, one to a vector lane (lanes/securities.h):
// what the lanes share with the schedule around them (many_securities.cpp).
#pragma once

#include <cstdint>

#include "engine/carry.h"
#include "engine/many_securities.h"

namespace rarere {

// Each security's first bars run one at a time: from here on every lane's
// bar has the full average period and band window, as the lanes' steps
// take them (lanes/step.h).
constexpr std::int32_t kSecurityLaneStart = 64;
// Fewer bars run their pass alone: their last bar and the one before, whose
// carries the pass saves, then lie in the lanes.
constexpr std::int32_t kSecurityLaneMinBars = kSecurityLaneStart + 2;

// The securities of one call and how far the lanes have taken them.
struct SecurityJob {
    SecurityPass* securities;
    std::int32_t count;
    std::int32_t next;       // the first security not taken yet
    std::int32_t lastBar;    // the last bar of the longest security: the sums' largest abscissa
    std::int32_t loneLanes;  // with no security left, this many lanes or fewer finish one bar at a time
    EngineManyCounts* counts;
};

// Takes securities from job.next on until one can enter the lanes: grows its
// store and runs its first kSecurityLaneStart bars one at a time into
// `carry`, the carry of bar kSecurityLaneStart. Each security passed over on
// the way (too short, a price of the first bars not finite) runs its pass
// alone. Returns its index, or -1 when none is left.
std::int32_t TakeSecurity(SecurityJob& job, EngineCarry& carry);

// Security k's pass alone, over whatever the lanes wrote of it.
void PassAlone(SecurityJob& job, std::int32_t k);

// The lanes: every security of `job` from job.next on, to its last bar.
// Call the AVX2 entries only when KernelLevelAtLeast(KernelLevel::Avx2), the
// AVX-512 one only at KernelLevel::Avx512, and only when the window sums take
// their closed form up to job.lastBar.
void RunSecurityLanes4Avx2(SecurityJob& job);
void RunSecurityLanes8Avx2(SecurityJob& job);
void RunSecurityLanes8Avx512(SecurityJob& job);

}  // namespace rarere
