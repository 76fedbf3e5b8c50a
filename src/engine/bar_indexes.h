// The integer helpers of the engine's bar steps, written once for the
// literal pass, the one-bar steps and the resuming pass.
#pragma once

#include <cstdint>

namespace rarere {

inline std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
inline std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

// Window length for the next bar: from the bar after `last` up to bar i; a
// last bar below -1 stands for never and gives 0.
inline std::int64_t RunLength(std::int32_t i, std::int32_t last) {
    return last < -1 ? 0 : std::int64_t{i} - last;
}

}  // namespace rarere
