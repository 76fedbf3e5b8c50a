// The argument tests of every export, made from its argument rows
// (host/exports_table.h): the module refuses by them, and the simulator
// names the test a refused call broke by them. Header only and free of the
// module's other code, so that a program that loads the DLL can use it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "host/call_record.h"
#include "host/exports_table.h"
#include "host/number_arg.h"

namespace rarere {

enum class ArgumentTest : std::uint8_t {
    kGiven,       // an argument taken is given (its pointer is not null)
    kKind,        // argument 1 is a number (arg1Start negative) or a series, as its row says
    kNotGiven,    // an argument not taken is absent
    kLeastCount,  // the count is at least the row's least
    kFirstFits,   // argument 1's valid start + the count - 1 fits in 32 bits
};

struct ArgumentStep {
    ArgumentTest test;
    std::int8_t row;  // into the export's ExportArguments::row
};

struct ArgumentSteps {
    std::int8_t count;
    ArgumentStep step[8];
};

// Whether argument 1 may be a series, whose valid start moves the first
// result index (rows are in argument order).
constexpr bool SeriesFirst(const ExportArguments& a) {
    return a.count > 0 && a.row[0].argument == 1 &&
           (a.row[0].kind == ArgumentKind::kSeries || a.row[0].kind == ArgumentKind::kEither);
}

// The tests of `a`, in the order they run.
constexpr ArgumentSteps StepsOf(const ExportArguments& a) {
    ArgumentSteps s{};
    const auto add = [&s](ArgumentTest test, int row) {
        s.step[s.count++] = {test, static_cast<std::int8_t>(row)};
    };
    int counted = -1;
    for (int r = 0; r < a.count; ++r)
        if (a.row[r].kind != ArgumentKind::kNone) add(ArgumentTest::kGiven, r);
    for (int r = 0; r < a.count; ++r) {
        const ArgumentKind kind = a.row[r].kind;
        // Only argument 1 carries a kind marker.
        if (a.row[r].argument == 1 && (kind == ArgumentKind::kNumber || kind == ArgumentKind::kSeries))
            add(ArgumentTest::kKind, r);
    }
    for (int r = 0; r < a.count; ++r)
        if (a.row[r].kind == ArgumentKind::kNone) add(ArgumentTest::kNotGiven, r);
    for (int r = 0; r < a.count; ++r)
        if (a.row[r].kind == ArgumentKind::kNumber && a.row[r].least != kAnyCount) {
            add(ArgumentTest::kLeastCount, r);
            counted = r;
        }
    // A series' valid start moves the first index; a number's first index
    // is count - 1, which always fits.
    if (counted >= 0 && SeriesFirst(a)) add(ArgumentTest::kFirstFits, counted);
    return s;
}

constexpr std::array<ArgumentSteps, kExportCount> EverySteps() {
    std::array<ArgumentSteps, kExportCount> all{};
    for (int which = 0; which < kExportCount; ++which) all[which] = StepsOf(kExportArguments[which]);
    return all;
}
inline constexpr std::array<ArgumentSteps, kExportCount> kArgumentSteps = EverySteps();

inline const float* ArgumentData(const CallRecord& record, int argument) {
    return argument == 1 ? record.arg1 : argument == 2 ? record.arg2 : record.arg3;
}

// Where argument 1's valid part starts when it may be a series; 0 otherwise.
inline std::int64_t ValidStart(const ExportArguments& a, const CallRecord& record) {
    return SeriesFirst(a) && record.arg1Start >= 0 ? record.arg1Start : 0;
}

struct CheckedArguments {
    int broken;          // the step of kArgumentSteps[which] the call breaks, or -1
    std::int32_t count;  // the number argument as a count; 0 when there is none
    std::int32_t first;  // argument 1's valid start (0 unless a series) + count - 1
};

// Whether `record` fails `step` of the export whose rows are `a`.
[[gnu::always_inline]] inline bool Fails(const ExportArguments& a, ArgumentStep step,
                                         const CallRecord& record) {
    const ArgumentRow& row = a.row[step.row];
    const float* data = ArgumentData(record, row.argument);
    switch (step.test) {
    case ArgumentTest::kGiven:
        return data == nullptr;
    case ArgumentTest::kKind:
        return (record.arg1Start < 0) != (row.kind == ArgumentKind::kNumber);
    case ArgumentTest::kNotGiven:
        return data != nullptr;
    case ArgumentTest::kLeastCount:
        return NumberArgument(data) < row.least;
    case ArgumentTest::kFirstFits:
        return ValidStart(a, record) + NumberArgument(data) - 1 > INT32_MAX;
    }
    return false;
}

constexpr int NumberRow(const ExportArguments& a) {
    for (int r = 0; r < a.count; ++r)
        if (a.row[r].kind == ArgumentKind::kNumber) return r;
    return -1;
}

// The first step that fails, or -1: || stops there. A refusal is laid out
// as the rare branch, as a hand-written early return is.
template <int kWhich, std::size_t... k>
[[gnu::always_inline]] inline int FirstBroken(const CallRecord& record, std::index_sequence<k...>) {
    int broken = -1;
    (void)(... ||
           (__builtin_expect(Fails(kExportArguments[kWhich], kArgumentSteps[kWhich].step[k], record), 0) &&
            ((broken = static_cast<int>(k)), true)));
    return broken;
}

// Runs the tests of export kWhich on `record` in order, up to the first
// that fails; the count and first index are set when none does. Expanded
// step by step, so that each export's tests compile to its own few
// comparisons.
template <int kWhich>
[[gnu::always_inline]] inline CheckedArguments CheckArguments(const CallRecord& record) {
    constexpr const ExportArguments& a = kExportArguments[kWhich];
    CheckedArguments out{
        FirstBroken<kWhich>(record, std::make_index_sequence<kArgumentSteps[kWhich].count>{}), 0, 0};
    if (out.broken >= 0) return out;
    constexpr int r = NumberRow(a);
    if constexpr (r >= 0) out.count = NumberArgument(ArgumentData(record, a.row[r].argument));
    out.first = static_cast<std::int32_t>(ValidStart(a, record) + out.count - 1);
    return out;
}

// The same for an export known only at run time.
template <std::size_t... w>
CheckedArguments CheckArgumentsOf(int which, const CallRecord& record, std::index_sequence<w...>) {
    using Check = CheckedArguments (*)(const CallRecord&);
    static constexpr Check kChecks[] = {&CheckArguments<static_cast<int>(w)>...};
    return kChecks[which](record);
}
inline CheckedArguments CheckArgumentsOf(int which, const CallRecord& record) {
    return CheckArgumentsOf(which, record, std::make_index_sequence<kExportCount>{});
}

}  // namespace rarere
