// Several securities side by side, one to a vector lane (lanes/securities.h):
// what the lanes share with the schedule around them (many_securities.cpp).
#pragma once

#include <cstdint>

#include "engine/carry.h"
#include "engine/lanes/lane_job.h"
#include "engine/many_securities.h"

namespace rarere {

// Each security's first bars run one at a time, at least up to here: from
// here on every lane's bar has the full band window and the tile's history
// rows lie within the security's bars (lanes/tiles.h); the average period
// still grows up to bar 59, which the lanes' steps follow (lanes/step.h).
constexpr std::int32_t kSecurityLaneEarliest = 32;
// Fewer bars run their pass alone. Any security the lanes take keeps its
// last bar and the one before, whose carries the pass saves, in the lanes;
// the bound itself is the one of lanes entered at bar 64, kept as it was.
constexpr std::int32_t kSecurityLaneMinBars = 66;
// The bar at which a security of barCount bars (kSecurityLaneMinBars or
// more) enters the lanes, at least two bars before its end: from 96 bars
// on, the bar up to 63 bars after kSecurityLaneEarliest that leaves the
// lanes whole tiles. A lane's last tile runs all its steps however few
// bars it keeps, and the first bars cost less one at a time than that
// tile's steps (on AVX2, 3,000 bars: 3 % less time than from bar 32).
constexpr std::int32_t SecurityLaneStart(std::int32_t barCount) {
    const std::int32_t over = (barCount - kSecurityLaneEarliest) % kLaneTileBars;
    return barCount - over - kSecurityLaneEarliest >= kLaneTileBars ? kSecurityLaneEarliest + over
                                                                    : kSecurityLaneEarliest;
}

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
// store and runs its bars before SecurityLaneStart one at a time into
// `carry`, the carry of that bar. Each security passed over on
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
