// Why an export refused a call (returned -1): its refusal rules, one table
// for every export, tested in the order the exports test them. The tool
// only explains a refusal the module made; it never decides one.
#pragma once

#include <cstdint>
#include <string>

namespace rarere::tool {

// The options that give arguments 1 to 3.
inline constexpr const char* kArgumentOptions[3] = {"--arg1", "--arg2", "--arg3"};

// The call as the module saw it.
struct CallArguments {
    bool present[3] = {};         // --arg1, --arg2, --arg3 given
    float first[3] = {};          // element 0 of each given argument
    std::int32_t arg1Start = -1;  // -1: argument 1 is a number
    bool enginePass = false;      // an engine pass over the same bars came first
};

// The first rule of `which` that `call` breaks, in words ("N (--arg2) is
// below 2"); empty when none does.
std::string RefusalReason(int which, const CallArguments& call);

}  // namespace rarere::tool
