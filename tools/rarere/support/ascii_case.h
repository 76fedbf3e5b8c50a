// Case folding for the names the tool matches without regard to case:
// columns, exports, file extensions, device names, missing-price markers.
// Only A-Z fold, whatever the C library's locale; other bytes stay as they
// are, so UTF-8 text passes through untouched.
#pragma once

#include <string>
#include <string_view>

namespace rarere::tool {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (LowerAscii(a[k]) != LowerAscii(b[k])) return false;
    return true;
}

}  // namespace rarere::tool
