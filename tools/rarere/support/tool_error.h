// Failures the tool reports to its user: one line saying what is wrong and
// where (file, line, column), then exit code 2.
#pragma once

#include <stdexcept>
#include <string>

namespace rarere::tool {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A fault in the command line: the message also points to --help.
struct UsageError : ToolError {
    using ToolError::ToolError;
};

}  // namespace rarere::tool
