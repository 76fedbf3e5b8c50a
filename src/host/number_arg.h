#pragma once

#include <cstdint>

namespace rarere {

// A number argument as a count: element 0 truncated toward zero. A NaN, an
// infinity or a truncation outside -2147483647 ... 2147483647 gives 0, so the
// caller refuses it instead of working with a wrapped or unnegatable value.
inline std::int32_t NumberArgument(const float* data) {
    const double value = data[0];
    if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
    return static_cast<std::int32_t>(value);
}

}  // namespace rarere
