// The randomized differential test of FORZQ2's resuming passes: random
// bars, 200 edits a trial of the kinds a charting host makes (ticks,
// appends, changes, other securities, special values, growth, failures,
// reloads), each followed by FORZQ2 through the export and all eleven
// accessors, compared bit for bit with a private whole pass on the same
// bars, and every tenth trial with the literal pass too (any NaN for any
// other there: which payload survives where two meet is not fixed). Shared
// by the native test and the Windows runner, which calls the real DLL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/call_record.h"
#include "host/exports.h"
#include "engine/store.h"

namespace rarere::resume {

using ExportFunction = std::int32_t(RARERE_CALL*)(const CallRecord*);

// FORZQ2 and the accessors, in the export table's order (ZQ_HS ... ZQ_UDD).
struct EngineExports {
    ExportFunction pass;
    ExportFunction accessors[kDeliveredSeriesCount];
    // The exports run at the kernel level set here (the module linked in);
    // otherwise at the widest level (the DLL), and at another level of the
    // private pass the bits may differ only where NaNs meet: which payload
    // survives depends on the vector width.
    bool followLevel;
};

// What only one side can do; a null hook leaves its edit kind out.
struct ModuleHooks {
    // Process detach and attach (the DLL: unloaded and loaded again).
    bool (*reload)(EngineExports& exports);
    // Makes one FORZQ2 call whose store growth fails, given the current
    // bars; returns the bar count it called with.
    std::int32_t (*failGrowth)(const EngineExports& exports, const std::vector<BarRecord>& bars);
    // Another pass writes the module store, not through FORZQ2.
    void (*writeStore)(const std::vector<BarRecord>& bars);
    // Sets the parked stores' budget (0: the module's own), so that a few
    // trials release and reuse parked stores.
    void (*parkedBudget)(std::uint64_t bytes);
};

enum EditKind : int {
    kTick,
    kAppendOne,
    kAppendSome,
    kChangeRecent,
    kChangeMiddle,
    kChangeFirst,
    kOtherSameCount,
    kShrink,
    kShrinkAndChange,
    kIdentical,
    kSpecialValue,
    kGrowPastRoom,
    kOtherPassWrites,
    kReload,
    kFailedGrowth,
    kNoBars,
    kOtherSecurity,
    kLayoutInTurn,
    kNanPair,
    kEditKindCount
};

struct TrialReport {
    std::int64_t edits[kEditKindCount] = {};
    std::int64_t calls = 0;
    std::int64_t trialsAtLevel[4] = {};  // by KernelLevel: the trials run there
    std::int64_t callsAtLevel[4] = {};   // and their FORZQ2 calls
    std::int64_t literalChecks = 0;
    std::vector<std::string> failures;  // the first few mismatches
    std::string levels;                 // kernel levels run, and those skipped
};

// `trials` trials from `seed`; the kernel level rotates from trial to trial.
void RunTrials(EngineExports& exports, const ModuleHooks& hooks, int trials, std::uint64_t seed,
               TrialReport& report);

// Two NaN payloads in one window of the band and channel fits, the second
// one the last bar of a pass, then one bar appended: at every kernel level
// the exports follow, the resumed pass against a whole one.
void RunNanPairCases(EngineExports& exports, TrialReport& report);

// RARERE_RESUME_TRIALS from the environment (the long run), else `fallback`.
int TrialsFromEnvironment(int fallback);

// The counts by edit kind and the failures, on stdout.
void PrintReport(const TrialReport& report);

}  // namespace rarere::resume
