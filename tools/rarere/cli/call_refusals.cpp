/*
 * Puts a refused call into words. RefusalReason runs the argument tests on the record and, if one
 * broke, Words phrases that step from the export's argument table; otherwise an accessor without
 * an engine pass is the reason left to give. The step table and the argument table are both
 * indexed by the same export number.
 */
#include "cli/call_refusals.h"

#include <cmath>

#include "module/argument_checks.h"
#include "module/module_exports.h"

namespace rarere::tool {
namespace {

std::string Words(int which, const ArgumentStep& step, const CallRecord& record) {
    // row.argument counts from 1 and the option array from 0, so argument 2 gives "--arg2".
    const ArgumentRow& row = kExportArguments[which].row[step.row];
    const std::string option = kArgumentOptions[row.argument - 1];
    const std::string named = std::string(row.role) + " (" + option + ")";
    const std::string name = ExportName(which);
    switch (step.test) {
    case ArgumentTest::kGiven:
        return named + " is not given";
    case ArgumentTest::kKind:
        return row.kind == ArgumentKind::kNumber ? named + " is a series; " + name + " takes a number there"
                                                 : named + " is a number; " + name + " takes a series there";
    case ArgumentTest::kNotGiven:
        return option + " is given; " + name + " takes " +
               (row.argument == 2 ? "one argument" : "two arguments");
    case ArgumentTest::kLeastCount: {
        const float* data = ArgumentData(record, row.argument);
        const float value = data[0];
        // A value like 0.5 also counts as 0, but by losing its fraction, so it goes on to the
        // message below. The negated comparison lets NaN in here too.
        if (NumberArgument(data) == 0 && !(std::fabs(value) < 1))
            return named + " lies beyond 32 bits and counts as 0";
        // With a least count of 2, 1 reads "is below 2" and 1.5 adds "once its fraction is
        // dropped".
        return named + " is below " + std::to_string(row.least) +
               (value == std::trunc(value) ? "" : " once its fraction is dropped");
    }
    case ArgumentTest::kFirstFits:
        return "its first bar, --arg1-start + " + std::string(row.role) + " - 1, lies beyond 2147483647";
    }
    return {};
}

}  // namespace

std::string RefusalReason(int which, const CallRecord& record, bool enginePass) {
    const CheckedArguments checked = CheckArgumentsOf(which, record);
    // A negative index means no test broke. A broken argument is named ahead of a missing engine
    // pass.
    if (checked.broken >= 0) return Words(which, kArgumentSteps[which].step[checked.broken], record);
    if (which >= kFirstAccessor && !enginePass)
        return "no engine pass over the same bars came first (--no-engine)";
    return {};
}

}  // namespace rarere::tool
