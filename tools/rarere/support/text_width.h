// The columns a UTF-8 text takes on a terminal: one a character, two for
// the wide East Asian ones, so that tables with names beyond ASCII align.
#pragma once

#include <cstddef>
#include <string_view>

namespace rarere::tool {

std::size_t TextWidth(std::string_view utf8);

}  // namespace rarere::tool
