/*
 * Converts floats to text and back independently of the locale; both string-building functions go
 * through WriteFloat.
 */
#include "number_format.h"

#include <charconv>
#include <system_error>

namespace rarere::tool {
// Writes no terminating zero; the caller provides kFloatChars bytes and uses the returned end.
char* WriteFloat(char* out, float value) {
    // Without a format argument to_chars gives the shortest round trip.
    return std::to_chars(out, out + kFloatChars, value).ptr;
}

void AppendFloat(std::string& out, float value) {
    char buffer[kFloatChars];
    out.append(buffer, WriteFloat(buffer, value));
}

std::string FormatFloat(float value) {
    std::string out;
    AppendFloat(out, value);
    return out;
}

std::optional<float> ParseFloat(std::string_view text) {
    float value = 0.0f;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    // 1.5x parses as 1.5 but stops at x, short of last, so it is refused.
    if (ec != std::errc() || end != last || text.empty()) return std::nullopt;
    return value;
}

}  // namespace rarere::tool
