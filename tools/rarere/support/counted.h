// A count with its noun as English says it: "1 bar", "2 bars", "0 cells".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rarere::tool {

inline std::string Counted(std::uint64_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace rarere::tool
