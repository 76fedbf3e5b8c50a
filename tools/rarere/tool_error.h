// Failures the tool reports to its user: one line saying what is wrong and
// where (file, line, column), then a non-zero exit.
#pragma once

#include <stdexcept>
#include <string>

namespace rarere::tool {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace rarere::tool
