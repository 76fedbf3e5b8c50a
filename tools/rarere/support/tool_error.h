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

// The reader of a pipe the tool writes to went away (`rarere ... | head`):
// the run ends quietly, with status 0, as the other commands of a pipeline
// do; its staged files are removed as for any run that does not finish.
struct ReaderGone : std::runtime_error {
    ReaderGone() : std::runtime_error("the reader of the output went away") {}
};

}  // namespace rarere::tool
