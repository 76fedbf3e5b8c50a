/*
 * Walks UTF-8 text from lead byte to lead byte, decodes each code point and adds two columns for
 * one in a wide range, one otherwise. Nothing is validated: a stray continuation byte counts as a
 * character of its own, and a sequence cut off by the end still counts once.
 */
#include "support/text_width.h"

#include <cstdint>

namespace rarere::tool {
namespace {

// Hangul Jamo, CJK (radicals to Yi), Hangul syllables, CJK compatibility,
// fullwidth forms and the supplementary ideographic planes.
bool IsWide(std::uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::size_t TextWidth(std::string_view utf8) {
    std::size_t width = 0;
    for (std::size_t k = 0; k < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[k]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 1;
        // The shift leaves the lead's payload bits, 0x0F for three bytes: E4 B8 AD decodes to
        // 0x4E2D, which is wide.
        std::uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t j = 1; j < length && k + j < utf8.size(); ++j)
            c = (c << 6) | (static_cast<unsigned char>(utf8[k + j]) & 0x3Fu);
        width += IsWide(c) ? 2 : 1;
        k += length;
    }
    return width;
}

}  // namespace rarere::tool
