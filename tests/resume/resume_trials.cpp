/*
 * Drives a module's exported pass and accessors through random edits to lists of bars, and
 * compares what they deliver, bit for bit, with a whole pass in a store of the test's own.
 * RunTrials keeps one Trial for a run of edits: DrawKind picks a kind, Edit changes the current
 * security or disturbs the module, and PassAndCheck calls the export and hands over to
 * CheckAccessors. The module's state carries over from call to call, so the order of the edits is
 * part of the test. Mismatches are collected in the TrialReport, and the first one ends the run of
 * trials.
 */
#include "resume_trials.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine_pass.h"
#include "host_bar.h"
#include "price_paths.h"
#include "simd/cpu_level.h"

namespace rarere::resume {
namespace {

constexpr int kEditsPerTrial = 200;
constexpr int kMaxSecurities = 12;  // under a small budget, more than the module keeps
// Fail drops the lines past this number, so a broken build does not flood the output.
constexpr std::size_t kMaxFailures = 20;

// What each accessor must return after a delivered pass. Expanded from the same list as the names
// and the loaded exports, so one index serves all three.
constexpr std::int32_t kAccessorFirstValid[kDeliveredSeriesCount] = {
#define RARERE_ACCESSOR_FIRST(name, series, firstValid) firstValid,
    RARERE_ACCESSOR_LIST(RARERE_ACCESSOR_FIRST)
#undef RARERE_ACCESSOR_FIRST
};
constexpr const char* kAccessorNames[kDeliveredSeriesCount] = {
#define RARERE_ACCESSOR_NAME(name, series, firstValid) #name,
    RARERE_ACCESSOR_LIST(RARERE_ACCESSOR_NAME)
#undef RARERE_ACCESSOR_NAME
};

// Indexed by EditKind, like kWeights below: a new kind needs its entry at the same position in
// both, or the counts and labels shift to the wrong kind.
constexpr const char* kEditNames[kEditKindCount] = {"tick on the last bar",
                                                    "append 1",
                                                    "append k",
                                                    "change in the last 300",
                                                    "change in the middle",
                                                    "change bar 0",
                                                    "other security, same count",
                                                    "shrink",
                                                    "shrink and change",
                                                    "identical",
                                                    "special value",
                                                    "growth past the room",
                                                    "other pass writes",
                                                    "detach/attach",
                                                    "failed growth",
                                                    "zero or negative count",
                                                    "other security",
                                                    "4 charts in turn",
                                                    "two NaN payloads in a window"};

// Weights of the edit kinds in a draw.
constexpr int kWeights[kEditKindCount] = {16, 12, 5, 8, 4, 2, 3, 5, 3, 9, 8, 2, 2, 1, 1, 2, 8, 4, 4};

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t Bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Fills the result buffers before a call, so that any write shows. It is itself a NaN and unequal
// to everything as a float, so it has to be compared through Bits.
const float kUntouched = FromBits(0x7fa5a5a5u);

// The order in which the trials rotate; RunTrials indexes both this and its `skipped` flags by the
// trial number modulo 4.
constexpr KernelLevel kLevels[] = {KernelLevel::Avx512, KernelLevel::Avx2, KernelLevel::Sse2,
                                   KernelLevel::Scalar};

// Drops the sign and asks whether the rest lies above infinity: 0xffc00000 becomes 0x7fc00000 and
// is a NaN, 0xff800000 becomes exactly 0x7f800000 and is not.
bool IsNaN(std::uint32_t bits) { return (bits & 0x7fffffffu) > 0x7f800000u; }

// Walk moves at random but stays above a floor, Constant repeats one bar, and Rising climbs by a
// thousandth of the scale a bar.
enum class PathKind { Walk, Constant, Rising };

// One chart's bars with what is needed to lengthen them later: `kind` and `scale` let Append go on
// with the same path.
struct Security {
    std::vector<BarRecord> bars;
    PathKind kind;
    double scale;
};

// The state of one trial. Bars, edits and choices come from the one sequence in `draws`, so an
// added or removed draw changes everything after it. The two stores are reused from check to
// check, and whoever made the trial passes them to ResetStore when it is done.
struct Trial {
    paths::UnitDraws draws;
    std::vector<Security> securities;
    int current = 0;
    bool literal = false;
    bool sameLevel = true;  // the exports and the private pass run at one kernel level
    SeriesStore oracle{}, literalOracle{};
    std::vector<float> result;

    double Unit() { return draws.Next(); }
    // A number from 0 to n - 1. For n of 1 or less it is 0 and nothing is drawn; the remainder
    // keeps the result under n even if the product should round up to n.
    std::int32_t Below(std::int32_t n) { return n <= 1 ? 0 : static_cast<std::int32_t>(Unit() * n) % n; }
};

// The next bar of a security's path after `last`.
BarRecord NextBar(Trial& t, const Security& s, const BarRecord* last) {
    // The previous bar is ignored here, so a bar that an edit changed does not alter the ones
    // appended after it.
    if (s.kind == PathKind::Constant) return MakeBar(s.scale * 1.01, s.scale * 0.99, s.scale);
    // After a NaN or an infinity the path starts again at the scale; otherwise one special close
    // would spread to every bar appended later.
    double close = last != nullptr && std::isfinite(last->close) ? last->close : s.scale;
    if (s.kind == PathKind::Rising)
        close += 0.001 * s.scale;
    else
        close = std::max(close + (t.Unit() - 0.5) * 0.04 * s.scale, 0.01 * s.scale);
    return MakeBar(close + t.Unit() * 0.02 * s.scale, close - t.Unit() * 0.02 * s.scale, close);
}

void Append(Trial& t, Security& s, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) {
        // Taken anew for each bar, as push_back may move the vector's storage.
        const BarRecord* last = s.bars.empty() ? nullptr : &s.bars.back();
        s.bars.push_back(NextBar(t, s, last));
    }
}

// Four in five securities are walks, the rest split evenly between constant and rising. The scales
// reach 3e7, where neighbouring floats are 2 apart and rounding is coarse.
Security NewSecurity(Trial& t, std::int32_t count) {
    static constexpr double kScales[] = {1e-3, 1.0, 100.0, 1e4, 3e7};
    Security s;
    const double kind = t.Unit();
    s.kind = kind < 0.8 ? PathKind::Walk : kind < 0.9 ? PathKind::Constant : PathKind::Rising;
    s.scale = kScales[t.Below(5)];
    Append(t, s, count);
    return s;
}

// Three sizes of chart: 1 to 300 bars in 30% of the draws, 300 to 2,999 in 40%, and 3,000 to 5,000
// in 30%. It never gives 0, which Edit relies on.
std::int32_t DrawCount(Trial& t) {
    const double u = t.Unit();
    if (u < 0.3) return 1 + t.Below(300);
    if (u < 0.7) return 300 + t.Below(2700);
    return 3000 + t.Below(2001);
}

// A different value for one field: a small move, or exactly one ulp.
void Nudge(Trial& t, float& value) {
    const float before = value;
    // Stepping the bits also works where arithmetic would not change the value: infinity,
    // 0x7f800000, becomes the NaN 0x7f800001.
    if (t.Unit() < 0.3 || !std::isfinite(value))
        value = FromBits(Bits(value) + 1);
    else
        value = static_cast<float>(value + (t.Unit() - 0.5) * 0.002 * std::fabs(value) + 1e-30);
    // A move too small for the float rounds back to the old value; flipping the lowest bit then
    // makes sure that the edit really is a change. Bits are compared because a NaN never equals
    // itself.
    if (Bits(value) == Bits(before)) value = FromBits(Bits(value) ^ 1u);
}

void ChangeBar(Trial& t, BarRecord& bar) {
    // 0 moves the close, 1 the high, 2 the low, and 3 the close and the high together.
    const int field = t.Below(4);
    if (field == 0 || field == 3) Nudge(t, bar.close);
    if (field == 1 || field == 3) Nudge(t, bar.high);
    if (field == 2) Nudge(t, bar.low);
}

void SetSpecial(Trial& t, BarRecord& bar) {
    static constexpr std::uint32_t kSpecials[] = {
        0x00000000u,  // +0
        0x80000000u,  // -0
        0x7fc00000u,  // quiet NaN
        0xffc00000u,  // negative quiet NaN
        0x7fc12345u,  // NaN with a payload
        0x7f800001u,  // signalling NaN
        0xff812345u,  // negative signalling NaN with a payload
        0x7f800000u,  // +infinity
        0xff800000u,  // -infinity
        0x00000001u,  // smallest subnormal
        0x807fffffu,  // largest negative subnormal
    };
    float* const fields[3] = {&bar.high, &bar.low, &bar.close};
    float& field = *fields[t.Below(3)];
    // The table has 11 entries, 0 to 10, so a draw of 11 stands for the step of one ulp instead.
    const std::int32_t which = t.Below(12);
    if (which == 11) {
        field = FromBits(Bits(field) + 1);  // one ulp up
    } else {
        // The other zero where the value is a zero: a change of sign alone.
        const std::uint32_t special = kSpecials[which];
        // Flipping the sign where the value is already there keeps the edit from being empty for
        // the other specials too: +infinity becomes -infinity.
        field = FromBits(Bits(field) == special ? special ^ 0x80000000u : special);
    }
}

// The count is separate from the vector's size because some calls claim a count that the bars do
// not have. The record only points to the bars and the result, so both must outlive the call.
CallRecord RecordFor(const std::vector<BarRecord>& bars, std::int32_t count, float* result) {
    CallRecord record;
    // Bytes that are not set below hold junk rather than zeros, so a callee that reads them does
    // not happen to find a harmless zero.
    std::memset(&record, 0xcd, sizeof record);
    record.barCount = count;
    record.bars = bars.empty() ? nullptr : bars.data();
    record.arg1 = record.arg2 = record.arg3 = nullptr;
    record.result = result;
    return record;
}

void Fail(TrialReport& report, std::string line) {
    if (report.failures.size() < kMaxFailures) report.failures.push_back(std::move(line));
}

// Every accessor after a pass on `bars` that left `count` computed
// (`delivered`) or left nothing to deliver at `count`.
void CheckAccessors(Trial& t, const EngineExports& exports, TrialReport& report,
                    const std::vector<BarRecord>& bars, std::int32_t count, bool delivered,
                    const std::string& where) {
    // A negative count is checked as no bars: no private pass runs and no element may be written.
    const std::int32_t n = count > 0 ? count : 0;
    if (delivered && n > 0) {
        const bool ok = EnginePass(t.oracle, bars.data(), n) &&
                        (!t.literal || EnginePassLiteral(t.literalOracle, bars.data(), n));
        // Without the private pass there is nothing to compare with, so this counts as a failure
        // and not as a silent pass.
        if (!ok) {
            Fail(report, where + ": the private pass could not grow");
            return;
        }
        if (t.literal) ++report.literalChecks;
    }
    // Room for what a wrong answer might write, within reason.
    const std::size_t size = static_cast<std::size_t>(delivered ? n : std::min(n, 1 << 16)) + 4;
    for (int a = 0; a < kDeliveredSeriesCount; ++a) {
        // Filled again for every accessor, or the previous one's output could hide a missing
        // write. The four elements past the count catch a write beyond the end; where nothing was
        // delivered, the whole buffer must stay as it is. A refused count of 2^28 gets 65,540
        // elements here, not a gigabyte.
        t.result.assign(size, kUntouched);
        const CallRecord record = RecordFor(bars, count, t.result.data());
        const std::int32_t returned = exports.accessors[a](&record);
        const std::int32_t expected = delivered ? kAccessorFirstValid[a] : -1;
        const std::string label = where + ", " + kAccessorNames[a] + " at " + std::to_string(count) + " bars";
        if (returned != expected) {
            Fail(report,
                 label + ": returned " + std::to_string(returned) + ", not " + std::to_string(expected));
            return;
        }
        // Read only where `copied` holds: with nothing delivered, the oracle still has the series
        // of an earlier check.
        const float* const want = t.oracle.series[kAccessorSeries[a]];
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t got = Bits(t.result[i]);
            const bool copied = delivered && i < static_cast<std::size_t>(n);
            const std::uint32_t expectedBits = copied ? Bits(want[i]) : Bits(kUntouched);
            // The literal pass: the same bits, but where two NaNs meet either
            // payload may survive, so any NaN stands for any other.
            const std::uint32_t literalBits =
                copied && t.literal ? Bits(t.literalOracle.series[kAccessorSeries[a]][i]) : got;
            // With the export and the private pass at different kernel levels, any NaN matches any
            // other, but a number must still agree in every bit.
            const bool sameBits =
                got == expectedBits || (copied && !t.sameLevel && IsNaN(got) && IsNaN(expectedBits));
            // Where the literal pass did not run, `literalBits` was set to `got`, so the second
            // half of this test cannot fail.
            if (!sameBits || (literalBits != got && !(IsNaN(got) && IsNaN(literalBits)))) {
                char line[160];
                std::snprintf(line, sizeof line, ": element %d is %08x, not %08x (literal pass %08x)",
                              static_cast<int>(i), static_cast<unsigned>(got),
                              static_cast<unsigned>(expectedBits), static_cast<unsigned>(literalBits));
                Fail(report, label + line);
                return;
            }
        }
    }
    // One bar more or fewer: refused, nothing written.
    if (count != INT32_MIN && count != INT32_MAX) {
        // The record claims one bar more than the pass computed, so an accessor has to refuse by
        // the count. One accessor is drawn for this, not each in turn; the largest count is left
        // out above because adding 1 would overflow.
        t.result.assign(size + 1, kUntouched);
        const CallRecord record = RecordFor(bars, count + 1, t.result.data());
        if (exports.accessors[t.Below(kDeliveredSeriesCount)](&record) != -1)
            Fail(report, where + ": an accessor at " + std::to_string(count + 1) + " bars did not refuse");
    }
}

// FORZQ2 on the current security's bars, then every accessor.
void PassAndCheck(Trial& t, const EngineExports& exports, TrialReport& report, const std::string& where) {
    const std::vector<BarRecord>& bars = t.securities[static_cast<std::size_t>(t.current)].bars;
    const auto count = static_cast<std::int32_t>(bars.size());
    // The pass itself delivers nothing: it must return -1 and leave these four elements alone, as
    // the values come only through the accessors.
    std::vector<float> result(4, kUntouched);
    const CallRecord record = RecordFor(bars, count, result.data());
    ++report.calls;
    if (exports.pass(&record) != -1) Fail(report, where + ": FORZQ2 did not return -1");
    for (float v : result)
        if (Bits(v) != Bits(kUntouched)) Fail(report, where + ": FORZQ2 wrote into its result");
    CheckAccessors(t, exports, report, bars, count, true, where);
}

// Draws again when the kind needs a hook that is null, which leaves the proportions among the
// remaining kinds unchanged.
EditKind DrawKind(Trial& t, const ModuleHooks& hooks) {
    for (;;) {
        int total = 0;
        for (int w : kWeights) total += w;
        // The weights add up to 99. A pick of 30 loses 16 for the tick and 12 for one append, and
        // the 2 left is under the next weight, 5, so it means appending several.
        std::int32_t pick = t.Below(total);
        int kind = 0;
        while (pick >= kWeights[kind]) pick -= kWeights[kind++];
        if (kind == kOtherPassWrites && hooks.writeStore == nullptr) continue;
        if (kind == kReload && hooks.reload == nullptr) continue;
        if (kind == kFailedGrowth && hooks.failGrowth == nullptr) continue;
        return static_cast<EditKind>(kind);
    }
}

// Index of a bar among the last `span` of `count`.
std::int32_t RecentBar(Trial& t, std::int32_t count, std::int32_t span) {
    // Needs at least one bar. With a span of 300, 3,000 bars give an index from 2,700 to 2,999,
    // and 50 bars give any of them.
    return count - 1 - t.Below(std::min(count, span));
}

// Makes one edit and then runs the pass and the accessors on whichever security is current
// afterwards. Every security keeps at least one bar, so back() and index 0 can be used without a
// test; an edit that removes bars has to keep it so.
void Edit(Trial& t, EditKind kind, EngineExports& exports, const ModuleHooks& hooks, TrialReport& report,
          const std::string& where) {
    // A push into `t.securities` can move its elements and leave `s` and `bars` dangling; the
    // cases that push go through the index again and do not touch these two afterwards.
    Security& s = t.securities[static_cast<std::size_t>(t.current)];
    auto& bars = s.bars;
    const auto count = static_cast<std::int32_t>(bars.size());
    switch (kind) {
    case kTick:
        Nudge(t, bars.back().close);
        // Only some ticks lift the high with the close, so the pass sees the close change both
        // alone and together with the high.
        if (t.Unit() < 0.3) bars.back().high = std::max(bars.back().high, bars.back().close);
        break;
    case kAppendOne:
        Append(t, s, 1);
        break;
    case kAppendSome:
        Append(t, s, 2 + t.Below(299));
        break;
    case kChangeRecent:
        ChangeBar(t, bars[static_cast<std::size_t>(RecentBar(t, count, 300))]);
        break;
    case kChangeMiddle:
        ChangeBar(t, bars[static_cast<std::size_t>(t.Below(count))]);
        break;
    case kChangeFirst:
        ChangeBar(t, bars[0]);
        break;
    case kOtherSameCount:
        // The old security stays in the list so that later edits can return to it; once the list
        // is full, the new one takes the current one's place. Since the count is the same, only
        // the bars tell the two apart.
        if (static_cast<int>(t.securities.size()) < kMaxSecurities) {
            t.securities.push_back(NewSecurity(t, count));
            t.current = static_cast<int>(t.securities.size()) - 1;
        } else {
            t.securities[static_cast<std::size_t>(t.current)] = NewSecurity(t, count);
        }
        break;
    case kShrink:
    case kShrinkAndChange:
        // Removes 1 to 300 bars and leaves at least one: 10 bars become 9 down to 1, while a
        // single bar stays.
        if (count > 1) bars.resize(static_cast<std::size_t>(count - 1 - t.Below(std::min(count - 1, 300))));
        if (kind == kShrinkAndChange)
            ChangeBar(
                t, bars[static_cast<std::size_t>(RecentBar(t, static_cast<std::int32_t>(bars.size()), 300))]);
        break;
    case kIdentical:
        break;
    case kSpecialValue: {
        // Mostly among the last 300 bars, otherwise anywhere in the chart.
        const std::int32_t bar = t.Unit() < 0.7 ? RecentBar(t, count, 300) : t.Below(count);
        SetSpecial(t, bars[static_cast<std::size_t>(bar)]);
        break;
    }
    case kGrowPastRoom:
        // Always more than a sixteenth plus 64: at 1,600 bars it appends 165 to 364, against 164.
        Append(t, s, count / 16 + 65 + t.Below(200));
        break;
    case kOtherPassWrites:
        // Another pass writes the store with the bars changed at one bar
        // (or other bars altogether), and then the last bar ticks: the
        // store's copies agree up to the tick, its saved carries are
        // not the other pass's.
        if (t.Unit() < 0.7) {
            ChangeBar(t, bars[static_cast<std::size_t>(t.Below(count))]);
            hooks.writeStore(bars);
            Nudge(t, bars.back().close);
        } else {
            // These bars go only to the module's store and not into the list, so the pass below
            // meets foreign bars under the count it is called with.
            hooks.writeStore(NewSecurity(t, count).bars);
        }
        break;
    case kReload:
        // The hook gets the exports by reference because loading the DLL again looks its functions
        // up anew. If that fails they cannot be called, hence the return without a pass.
        if (!hooks.reload(exports)) {
            Fail(report, where + ": the module could not be loaded again");
            return;
        }
        // Before any pass has run in the attached module, every accessor must refuse even the
        // count it served a moment ago.
        CheckAccessors(t, exports, report, bars, count, false, where + " after attach");
        break;
    case kFailedGrowth: {
        const std::int32_t failed = hooks.failGrowth(exports, bars);
        ++report.calls;
        // Asked at the count of the failed call, not the chart's own. The ordinary pass at the end
        // then checks that the module works again after the failure.
        CheckAccessors(t, exports, report, bars, failed, false, where + " after the failed growth");
        break;
    }
    case kNoBars: {
        static constexpr std::int32_t kCounts[] = {0, -1, -5, INT32_MIN};
        const std::int32_t none = kCounts[t.Below(4)];
        std::vector<float> result(4, kUntouched);
        const CallRecord record = RecordFor(bars, none, result.data());
        ++report.calls;
        exports.pass(&record);
        // Zero and negative counts are checked as delivered: the accessors return their usual
        // first index and write nothing.
        CheckAccessors(t, exports, report, bars, none, true, where + " with no bars");
        break;
    }
    case kOtherSecurity: {
        // Taken before the push, so it is the new security's index, and a draw below it can only
        // pick one of the older ones.
        const int existing = static_cast<int>(t.securities.size());
        if (existing < kMaxSecurities && t.Unit() < 0.3) {
            t.securities.push_back(NewSecurity(t, DrawCount(t)));
            // Fill bars, or views of one instrument: the first bars shared.
            if (t.Unit() < 0.4) {
                // Both references are taken after the push, which could have moved the vectors
                // they refer to.
                const std::vector<BarRecord>& from =
                    t.securities[static_cast<std::size_t>(t.Below(existing))].bars;
                std::vector<BarRecord>& to = t.securities.back().bars;
                static constexpr std::int32_t kShared[] = {1, 16, 17, 40};
                const std::size_t shared =
                    std::min({static_cast<std::size_t>(kShared[t.Below(4)]), from.size(), to.size()});
                std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(shared), to.begin());
            }
            t.current = existing;
        } else {
            // May pick the chart that is already current; half of the time the bars are left as
            // they were, which makes it a plain return to an earlier chart.
            t.current = t.Below(existing);
            if (t.Unit() < 0.5) Nudge(t, t.securities[static_cast<std::size_t>(t.current)].bars.back().close);
        }
        break;
    }
    case kLayoutInTurn: {
        // A tick on one chart, then each of up to four charts in turn.
        const int first = t.current;
        Nudge(t, bars.back().close);
        // Never more than the list holds, so no chart comes up twice in a round. Each is checked
        // inside the loop, which is why this case returns instead of going on to the pass at the
        // end.
        const int charts = std::min(4, static_cast<int>(t.securities.size()));
        for (int k = 0; k < charts; ++k) {
            t.current = (first + k) % static_cast<int>(t.securities.size());
            PassAndCheck(t, exports, report, where + ", chart " + std::to_string(k));
        }
        t.current = first;
        return;
    }
    case kNanPair: {
        // Two payloads in one field within a band window of each other, among
        // the last bars: the ticks and appends after it resume next to them.
        const std::int32_t bar = RecentBar(t, count, 60);
        // From 1 to 29 bars later, but held to the last bar: with 100 bars, bar 95 and a step of
        // 11 give 99, not 106. If `bar` is the last one, both fall on it and the second payload
        // stays.
        const std::int32_t other = std::min(count - 1, bar + 1 + t.Below(29));
        float BarRecord::*const fields[3] = {&BarRecord::high, &BarRecord::low, &BarRecord::close};
        float BarRecord::*const field = fields[t.Below(3)];
        const auto payload = [&t] {
            const std::uint32_t sign = t.Unit() < 0.3 ? 0x80000000u : 0u;
            const std::uint32_t quiet = t.Unit() < 0.8 ? 0x00400000u : 0u;
            // The low bits run from 1 to 0x3ffffe: never zero, which without the quiet bit would
            // make an infinity, and never reaching the quiet bit itself.
            return FromBits(sign | 0x7f800000u | quiet |
                            (1u + static_cast<std::uint32_t>(t.Below(0x3ffffe))));
        };
        bars[static_cast<std::size_t>(bar)].*field = payload();
        bars[static_cast<std::size_t>(other)].*field = payload();
        break;
    }
    case kEditKindCount:
        break;
    }
    PassAndCheck(t, exports, report, where);
}

}  // namespace

void RunNanPairCases(EngineExports& exports, TrialReport& report) {
    for (const KernelLevel level : kLevels) {
        // A different level in return means the processor lacks the one asked for, so the case is
        // left out.
        if (SetKernelLevel(level) != level) continue;
        // Exports that stay at the widest level are compared only there. The trial's `sameLevel`
        // keeps its default of true, so the NaN payloads themselves must match.
        if (!exports.followLevel && level != SupportedKernelLevel()) continue;
        for (const bool highs : {false, true}) {
            Trial t;
            // The bars here are fixed; the draws only choose which accessor is asked to refuse one
            // bar more.
            t.draws.state = 1;
            Security s;
            s.kind = PathKind::Walk;
            s.scale = 100.0;
            for (int i = 0; i < 34; ++i) {
                const double close = 100 + i % 7 - i % 3;
                s.bars.push_back(MakeBar(close + 1, close - 1, close));
            }
            float BarRecord::*const field = highs ? &BarRecord::high : &BarRecord::low;
            s.bars[29].*field = FromBits(0x7fc00001u);
            s.bars[30].*field = FromBits(0x7fc00002u);
            t.securities.push_back(s);
            const std::string name = std::string("NaN pair case (") + KernelLevelName(level) + ", " +
                                     (highs ? "highs" : "lows") + ")";
            // The first pass sees 33 bars with both NaNs near the end; the second gets the full 34
            // from `s`, which is the same chart with one bar appended.
            t.securities[0].bars.resize(33);
            PassAndCheck(t, exports, report, name + ", 33 bars");
            t.securities[0].bars = s.bars;
            PassAndCheck(t, exports, report, name + ", 34 bars");
            ResetStore(t.oracle);
        }
    }
    SetKernelLevel(KernelLevel::Avx512);
}

void RunTrials(EngineExports& exports, const ModuleHooks& hooks, int trials, std::uint64_t seed,
               TrialReport& report) {
    bool skipped[4] = {};
    for (int trial = 0; trial < trials; ++trial) {
        const KernelLevel level = kLevels[trial % 4];
        // The trial still runs, at the level that was set instead; its name and counts use the
        // active level.
        if (SetKernelLevel(level) != level) skipped[trial % 4] = true;
        Trial t;
        // Depends on the seed and the trial's number alone, so asking for more trials does not
        // change the earlier ones.
        t.draws.state = seed * 0x9e3779b97f4a7c15ull + static_cast<std::uint64_t>(trial) + 1;
        t.literal = trial % 10 == 0;
        t.sameLevel = exports.followLevel || ActiveKernelLevel() == SupportedKernelLevel();
        // Every third trial under a budget of a few parked stores.
        if (hooks.parkedBudget != nullptr) hooks.parkedBudget(trial % 3 == 2 ? std::uint64_t{1} << 20 : 0);
        t.securities.push_back(NewSecurity(t, DrawCount(t)));
        const std::string name =
            "trial " + std::to_string(trial) + " (" + KernelLevelName(ActiveKernelLevel()) + ")";
        const std::int64_t callsBefore = report.calls;
        PassAndCheck(t, exports, report, name + ", first pass");
        // Stops at the first failure, since later edits would build on a state that is already
        // wrong.
        for (int e = 0; e < kEditsPerTrial && report.failures.empty(); ++e) {
            const EditKind kind = DrawKind(t, hooks);
            ++report.edits[kind];
            Edit(t, kind, exports, hooks, report,
                 name + ", edit " + std::to_string(e) + " (" + kEditNames[kind] + ")");
        }
        // Counts the level the exports ran at, which for a DLL that does not follow is the widest
        // one, whatever the private pass used.
        const int active =
            static_cast<int>(exports.followLevel ? ActiveKernelLevel() : SupportedKernelLevel());
        ++report.trialsAtLevel[active];
        report.callsAtLevel[active] += report.calls - callsBefore;
        ResetStore(t.oracle);
        ResetStore(t.literalOracle);
        // Only after the counts and the two resets, so the failing trial is counted and its stores
        // are released too.
        if (!report.failures.empty()) break;
    }
    // The kernel level and the parked budget outlast this call, so both are put back for whatever
    // runs next in the process.
    SetKernelLevel(KernelLevel::Avx512);
    if (hooks.parkedBudget != nullptr) hooks.parkedBudget(0);
    report.levels.clear();
    for (int k = 0; k < 4; ++k) {
        if (k > 0) report.levels += ", ";
        report.levels += KernelLevelName(kLevels[k]);
        if (skipped[k]) report.levels += " (not supported on this processor: skipped)";
    }
}

int TrialsFromEnvironment(int fallback) {
    const char* text = std::getenv("RARERE_RESUME_TRIALS");
    if (text == nullptr) return fallback;
    // Text that is not a number gives 0 and so falls back, as do zero and negative values.
    const int trials = std::atoi(text);
    return trials > 0 ? trials : fallback;
}

void PrintReport(const TrialReport& report) {
    std::printf("resume trials: %lld FORZQ2 calls, %lld checked against the literal pass; kernel levels %s\n",
                static_cast<long long>(report.calls), static_cast<long long>(report.literalChecks),
                report.levels.c_str());
    // Levels without a trial are left out, while the edit kinds below are listed even at 0, which
    // shows the ones a null hook ruled out.
    for (int level = 3; level >= 0; --level)
        if (report.trialsAtLevel[level] > 0)
            std::printf("  %-8s %lld trials, %lld calls\n", KernelLevelName(static_cast<KernelLevel>(level)),
                        static_cast<long long>(report.trialsAtLevel[level]),
                        static_cast<long long>(report.callsAtLevel[level]));
    for (int k = 0; k < kEditKindCount; ++k)
        std::printf("  %-28s %lld\n", kEditNames[k], static_cast<long long>(report.edits[k]));
    for (const std::string& line : report.failures) std::printf("FAIL %s\n", line.c_str());
}

}  // namespace rarere::resume
