// Why an export refused a call (returned -1): the module's own argument
// tests (module/argument_checks.h), run again on the same record, name the
// first the call broke. The tool only explains a refusal the module made;
// it never decides one.
#pragma once

#include <string>

#include "module/bar_record.h"

namespace rarere::tool {

// The options that give arguments 1 to 3.
inline constexpr const char* kArgumentOptions[3] = {"--arg1", "--arg2", "--arg3"};

// The first test of `which` that `record` breaks, in words ("N (--arg2) is
// below 2"); for an accessor, that no engine pass over the same bars came
// first unless `enginePass`. Empty when none applies.
std::string RefusalReason(int which, const CallRecord& record, bool enginePass);

}  // namespace rarere::tool
