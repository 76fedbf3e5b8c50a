#include "cli/call_refusals.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "module/module_exports.h"

namespace rarere::tool {
namespace {

enum class Test {
    kAbsent,       // the argument is not given
    kSeries,       // a series where a number is taken (arg1Start 0 or more)
    kNumber,       // a number where a series is taken
    kPresent,      // an argument the export does not take
    kCountBelow,   // the argument, as a count (truncated toward zero), is below `least`
    kFirstBeyond,  // arg1Start + the count - 1 lies beyond the largest return value
    kNoPass,       // no engine pass over the same bar count before the call
};

constexpr int kEveryAccessor = -2;

struct Rule {
    int which;  // the export (kMYMACLOSE ...), or kEveryAccessor
    Test test;
    int argument;           // 0 ... 2: --arg1 ... --arg3
    const char* role = "";  // what the argument is to the export: "N", "S"
    int least = 0;          // kCountBelow
};

// As in the exports table of README.md, in each export's order of tests.
constexpr Rule kRules[] = {
    {kMYMACLOSE, Test::kAbsent, 0, "N"},
    {kMYMACLOSE, Test::kSeries, 0, "N"},
    {kMYMACLOSE, Test::kPresent, 1},
    {kMYMACLOSE, Test::kCountBelow, 0, "N", 1},
    {kMYMAVAR, Test::kAbsent, 0, "S"},
    {kMYMAVAR, Test::kAbsent, 1, "N"},
    {kMYMAVAR, Test::kNumber, 0, "S"},
    {kMYMAVAR, Test::kPresent, 2},
    {kMYMAVAR, Test::kCountBelow, 1, "N", 1},
    {kMYMAVAR, Test::kFirstBeyond, 1, "N"},
    {kFORCAST, Test::kAbsent, 0, "S"},
    {kFORCAST, Test::kAbsent, 1, "N"},
    {kFORCAST, Test::kPresent, 2},
    {kFORCAST, Test::kCountBelow, 1, "N", 2},
    {kFORCAST, Test::kFirstBeyond, 1, "N"},
    {kEveryAccessor, Test::kNoPass, 0},
};

// A number argument as the module counts it: truncated toward zero; NaN,
// infinities and anything beyond 32 bits count as 0.
double Count(float value) {
    const double v = value;
    return v > -2147483648.0 && v < 2147483648.0 ? std::trunc(v) : 0.0;
}

bool Breaks(const Rule& rule, const CallArguments& call) {
    const int k = rule.argument;
    switch (rule.test) {
    case Test::kAbsent:
        return !call.present[k];
    case Test::kSeries:
        return call.arg1Start >= 0;
    case Test::kNumber:
        return call.arg1Start < 0;
    case Test::kPresent:
        return call.present[k];
    case Test::kCountBelow:
        return Count(call.first[k]) < rule.least;
    case Test::kFirstBeyond:
        return std::max(0, call.arg1Start) + Count(call.first[k]) - 1 >
               std::numeric_limits<std::int32_t>::max();
    case Test::kNoPass:
        return !call.enginePass;
    }
    return false;
}

std::string Words(const Rule& rule, int which, const CallArguments& call) {
    const std::string option = kArgumentOptions[rule.argument];
    const std::string named = std::string(rule.role) + " (" + option + ")";
    switch (rule.test) {
    case Test::kAbsent:
        return named + " is not given";
    case Test::kSeries:
        return named + " is a series; " + ExportName(which) + " takes a number there";
    case Test::kNumber:
        return named + " is a number; " + ExportName(which) + " takes a series there";
    case Test::kPresent:
        return option + " is given; " + ExportName(which) + " takes " +
               (rule.argument == 1 ? "one argument" : "two arguments");
    case Test::kCountBelow: {
        const float value = call.first[rule.argument];
        if (Count(value) == 0 && !(std::fabs(value) < 1))
            return named + " lies beyond 32 bits and counts as 0";
        return named + " is below " + std::to_string(rule.least) +
               (value == std::trunc(value) ? "" : " once its fraction is dropped");
    }
    case Test::kFirstBeyond:
        return "its first bar, --arg1-start + N - 1, lies beyond 2147483647";
    case Test::kNoPass:
        return "no engine pass over the same bars came first (--no-engine)";
    }
    return {};
}

}  // namespace

std::string RefusalReason(int which, const CallArguments& call) {
    for (const Rule& rule : kRules) {
        const bool applies = rule.which == which || (rule.which == kEveryAccessor && which >= kFirstAccessor);
        if (applies && Breaks(rule, call)) return Words(rule, which, call);
    }
    return {};
}

}  // namespace rarere::tool
