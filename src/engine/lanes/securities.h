// Several securities side by side: each vector lane runs one security's
// pass from the true carry of its bar SecurityLaneStart, with the steps and
// tiles of the stretches (step.h, tiles.h), reading that security's bars and
// writing its own store. No lane starts from a guess, so nothing is warmed
// up or checked: by "The carry" (docs/fast-paths.md) each lane writes its
// security's literal bits. The lanes go tile by tile together; a lane whose
// security ends within a tile pads its rows with the last bar, keeps only its
// bars, and takes the next security at the next tile.
//
// Written over the vector lanes V and compiled under the target pragma of
// each securities_*.cpp for its own lane count, so everything here has
// internal linkage and is inlined into that file's entry points. Include it
// after the conversions of its lane type.
#pragma once

#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "engine/carry.h"
#include "engine/lanes/carry_conversion.h"
#include "engine/lanes/security_job.h"
#include "engine/lanes/step.h"
#include "engine/lanes/sums.h"
#include "engine/lanes/tiles.h"
#include "engine/pass_schedule.h"
#include "engine/saved_carries.h"
#include "math/abscissa_sums.h"

namespace rarere {
namespace {
namespace lanes {

// Where a lane without a security starts: past the bars whose average
// period still grows, so that its tiles need no growing weights.
constexpr std::int32_t kIdleLaneStart = 64;
static_assert(kSecurityLaneEarliest >= kHistory + 1, "a lane's history rows lie within its security's bars");
static_assert(kSecurityLaneEarliest >= kBand - 1, "a lane's band window is full");
static_assert(kIdleLaneStart >= kEmaPeriodLimit - 1, "an idle lane's period is full");

// Where each lane stands.
template <int N>
struct SecurityLanes {
    std::int32_t security[N];  // index into the job's securities; -1 for a lane without one
    std::int32_t at[N];        // the first bar of the lane's tile
    std::int32_t count[N];     // the security's bar count
    const BarRecord* bars[N];
    float* const* series[N];
};

// The input rows of lane j from first[j] on, the rows after lastRow[j] (the
// security's last bar) repeating it, as FillInputs lays them out. Each bar's
// high, low and close are 16 bytes of its record from the high on; four
// lanes' of them are turned into rows by one 4 x 4 transpose, which copies
// bits and keeps the loads apart from the stores of the rows.
template <class V>
RARERE_LANES_INLINE void GatherSecurityRows(Tiles<V>& tiles, const BarRecord* const* first,
                                            const std::int32_t* lastRow) {
    using F = typename V::F;
    static_assert(V::kCount == 4 || V::kCount == 8, "lanes in groups of four");
    for (int u = 0; u <= kRows; ++u) {
        __m128 rows[V::kCount / 4][3];
        for (int g = 0; g < V::kCount / 4; ++g) {
            __m128 r[4];
            for (int k = 0; k < 4; ++k) {
                const int j = 4 * g + k;
                r[k] = _mm_loadu_ps(&first[j][u < lastRow[j] ? u : lastRow[j]].high);
            }
            _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
            for (int c = 0; c < 3; ++c) rows[g][c] = r[c];
        }
        F column[3];
        for (int c = 0; c < 3; ++c) {
            if constexpr (V::kCount == 4)
                column[c] = reinterpret_cast<F>(rows[0][c]);
            else
                column[c] = reinterpret_cast<F>(_mm256_set_m128(rows[1][c], rows[0][c]));
        }
        tiles.high[u] = column[0];
        tiles.low[u] = column[1];
        tiles.close[u] = column[2];
    }
    DeriveInputs(tiles);
}

inline bool RowsFinite(const BarRecord* first, std::int32_t lastRow) {
    return PricesFinite(first, lastRow + 1);
}

template <class V>
void RunSecurities(SecurityJob& job) {
    using F = typename V::F;
    using D = typename V::D;
    using I = typename V::I;
    constexpr int N = V::kCount;
    const AbscissaSums bandPlan = PlanAbscissaSums(kBand, std::int64_t{job.lastBar} - kBand + 1);
    const AbscissaSums channelPlan = PlanAbscissaSums(kChannel, std::int64_t{job.lastBar} - kChannel + 1);

    static_assert(sizeof(Tiles<V>) <= 96 * 1024, "the tiles live on the stack");
    Tiles<V> tiles;
    LaneState<V> lane;
    std::memset(&lane, 0, sizeof lane);
    SecurityLanes<N> s;
    // Finite prices for the lanes without a security, and where they write.
    BarRecord idleBars[kRows + 1];
    std::memset(idleBars, 0, sizeof idleBars);
    for (BarRecord& bar : idleBars) bar.high = bar.low = bar.close = 1.0f;
    // Where a lane that does not fill the tile gets its column, to copy its bars from.
    alignas(64) float bounce[N][kLaneTileBars];
    EngineCarry ends[N];

    const auto take = [&](int j) {
        EngineCarry carry;
        const std::int32_t k = TakeSecurity(job, carry);
        s.security[j] = k;
        if (k < 0) {
            // A lane without a security runs from a carry with no sums kept,
            // past the bars of a growing period.
            s.at[j] = kIdleLaneStart;
            s.count[j] = 0;
            if (s.series[j] != nullptr) LaneFromCarry(lane, j, InitialCarry(), s.series[j], kIdleLaneStart);
            return;
        }
        const SecurityPass& pass = job.securities[k];
        s.at[j] = SecurityLaneStart(pass.barCount);
        s.count[j] = pass.barCount;
        s.bars[j] = pass.bars;
        s.series[j] = pass.store->series;
        LaneFromCarry(lane, j, carry, s.series[j], s.at[j]);
    };
    // Lane j's security has run to its end, whose carry is `end`.
    const auto finish = [&](int j, const EngineCarry& end) {
        SecurityPass& pass = job.securities[s.security[j]];
        SaveCarry(*pass.store, pass.barCount, end);
        pass.store->computedCount = pass.barCount;
        pass.ran = true;
        // The kept sums of a true carry never lose their first bar; had they,
        // the pass alone would still give the bits.
        if (lane.inconsistent[j] != 0) PassAlone(job, s.security[j]);
        take(j);
    };

    for (int j = 0; j < N; ++j) {
        s.series[j] = nullptr;
        take(j);
    }
    for (;;) {
        int active = 0;
        for (int j = 0; j < N; ++j) active += s.security[j] >= 0 ? 1 : 0;
        if (active == 0) break;
        // The carries the pass saves at the stride and before the last bar,
        // where they fall on a tile's first bar.
        for (int j = 0; j < N; ++j) {
            const std::int32_t at = s.at[j];
            if (s.security[j] >= 0 && (at % kSavedCarryStride == 0 || at == s.count[j] - 1))
                SaveCarry(*job.securities[s.security[j]].store, at, CarryFromLane(lane, j, at));
        }
        // A few lanes left: a step of one lane costs as much as of all, so
        // they go on one bar at a time from their carries, or, where most of
        // a long security is left, run its whole pass with its own stretches.
        if (job.next >= job.count && active <= job.loneLanes) {
            for (int j = 0; j < N; ++j) {
                if (s.security[j] < 0) continue;
                const SecurityPass& pass = job.securities[s.security[j]];
                const std::int64_t left = pass.barCount - s.at[j];
                if (pass.barCount >= kLaneMinBars && left * N > 2 * std::int64_t{pass.barCount}) {
                    PassAlone(job, s.security[j]);
                    take(j);
                    continue;
                }
                EngineCarry carry = CarryFromLane(lane, j, s.at[j]);
                RunBarsSaving(*pass.store, pass.bars, carry, s.at[j], pass.barCount, pass.barCount);
                finish(j, carry);
            }
            continue;
        }

        const BarRecord* first[N];
        std::int32_t lastRow[N];
        for (int j = 0; j < N; ++j) {
            first[j] = idleBars;
            lastRow[j] = kRows;
            if (s.security[j] < 0) continue;
            const std::int32_t row0 = s.at[j] - kHistory - 1;
            first[j] = s.bars[j] + row0;
            lastRow[j] = s.count[j] - 1 - row0 < kRows ? s.count[j] - 1 - row0 : kRows;
        }
        GatherSecurityRows(tiles, first, lastRow);
        const TileCheck check = CheckTile(tiles, job.lastBar);
        if (!check.finite) {
            // The bars before the tile were finite: the security that is not
            // here runs its pass alone, and its lane takes the next one.
            // The same test as the tile's, lane by lane; were none found,
            // every lane would go, rather than the tile run again forever.
            bool found = false;
            for (int j = 0; j < N; ++j) found |= s.security[j] >= 0 && !RowsFinite(first[j], lastRow[j]);
            for (int j = 0; j < N; ++j)
                if (s.security[j] >= 0 && (!found || !RowsFinite(first[j], lastRow[j]))) {
                    PassAlone(job, s.security[j]);
                    take(j);
                }
            continue;
        }
        const bool exact = check.exact;

        // The steps after which a lane reaches its last bar and its end, or
        // a multiple of the saved carries' stride within the tile.
        std::int32_t valid[N], stride[N];
        bool whole[N], ahead[N], ending[N];
        std::uint64_t marks = 0;
        I start;
        bool growing = false;
        for (int j = 0; j < N; ++j) {
            const std::int32_t left = s.count[j] - s.at[j];
            valid[j] = s.security[j] < 0 ? kLaneTileBars + 2 : left < kLaneTileBars ? left : kLaneTileBars;
            whole[j] = s.security[j] >= 0 && left >= kLaneTileBars;
            ahead[j] = s.security[j] >= 0 && left >= 2 * kLaneTileBars;
            ending[j] = s.security[j] >= 0 && left <= kLaneTileBars;
            if (ending[j]) {
                if (valid[j] >= 2) marks |= std::uint64_t{1} << (valid[j] - 2);
                marks |= std::uint64_t{1} << (valid[j] - 1);
            }
            // Not at the tile's first bar, saved before it, nor at its last
            // bar or beyond, saved as such.
            stride[j] = kSavedCarryStride - s.at[j] % kSavedCarryStride;
            if (s.security[j] < 0 || stride[j] >= (ending[j] ? valid[j] - 1 : kLaneTileBars)) stride[j] = 0;
            if (stride[j] > 0) marks |= std::uint64_t{1} << (stride[j] - 1);
            growing |= s.at[j] < kEmaPeriodLimit - 1;
            start[j] = s.at[j];
        }
        SlidingSums<D> band{}, channel{};
        const auto steps = [&]<bool kGrowingPeriod>() __attribute__((always_inline)) {
            for (int t = 0; t < kLaneTileBars; ++t) {
                if ((t & 1) == 0)
                    for (int j = 0; j < N; ++j)
                        if (ahead[j]) __builtin_prefetch(s.bars[j] + s.at[j] + kLaneTileBars + t);
                if (t < kTileSeries)
                    for (int j = 0; j < N; ++j)
                        if (ahead[j]) {
                            const float* const column =
                                s.series[j][kTileSeriesIds[t]] + s.at[j] + kLaneTileBars;
                            for (int line = 0; line < kLaneTileBars; line += 16)
                                __builtin_prefetch(column + line, 1);
                        }
                StepTileBar<kGrowingPeriod>(lane, tiles, t, start + t, exact, band, channel, bandPlan,
                                            channelPlan);
                if (((marks >> t) & 1) != 0)
                    for (int j = 0; j < N; ++j) {
                        const std::int32_t bar = s.at[j] + t + 1;
                        if ((ending[j] && t + 1 == valid[j] - 1) || t + 1 == stride[j])
                            SaveCarry(*job.securities[s.security[j]].store, bar, CarryFromLane(lane, j, bar));
                        else if (ending[j] && t + 1 == valid[j])
                            ends[j] = CarryFromLane(lane, j, bar);
                    }
            }
        };
        // Only the tiles that hold such bars pay for each lane's own average period.
        if (growing)
            steps.template operator()<true>();
        else
            steps.template operator()<false>();

        // Out to each lane's own series by the transposes: whole tiles
        // straight into them, the last bars of a security through `bounce`.
        const F* rows[kTileSeries] = {};
        for (int r = 0; r < kTileRows; ++r) rows[r] = tiles.out[r];
        rows[kTileRows] = tiles.low + kHistory + 1;
        rows[kTileRows + 1] = tiles.high + kHistory + 1;
        rows[kTileRows + 2] = tiles.low2 + kHistory + 1;
        rows[kTileRows + 3] = tiles.high2 + kHistory + 1;
        rows[kTileRows + 4] = tiles.close + kHistory + 1;
        for (int c = 0; c < kTileSeries; ++c) {
            float* out[N];
            for (int j = 0; j < N; ++j)
                out[j] = whole[j] ? s.series[j][kTileSeriesIds[c]] + s.at[j] : bounce[j];
            StoreColumns(rows[c], out, kLaneTileBars);
            for (int j = 0; j < N; ++j)
                if (s.security[j] >= 0 && !whole[j])
                    std::memcpy(s.series[j][kTileSeriesIds[c]] + s.at[j], bounce[j],
                                static_cast<std::size_t>(valid[j]) * sizeof(float));
        }
        for (int j = 0; j < N; ++j) {
            if (s.security[j] < 0) {
                s.at[j] += kLaneTileBars;
                continue;
            }
            if (ending[j])
                finish(j, ends[j]);
            else
                s.at[j] += kLaneTileBars;
        }
    }
}

}  // namespace lanes
}  // namespace
}  // namespace rarere
