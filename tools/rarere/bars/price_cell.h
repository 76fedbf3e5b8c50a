// Numbers in text as the tool reads them, prices and arguments alike, and
// a price cell: a number, a marker of a missing price, or neither.
#pragma once

#include <optional>
#include <string_view>

namespace rarere::tool {

// The whole of `text` as a finite float, read as std::from_chars reads it:
// "1e3" and "-0.5" are numbers; "", "+1", "0x10", "1,5", "inf", "nan" and
// anything beyond the float range are not. A price or a chart's constant
// is a finite number, so one rule serves both.
std::optional<float> ParseFloat(std::string_view text);

enum class PriceCell { kNumber, kMissing, kBad };

// `decimalComma`: "104,06" reads as 104.06 (and "104.06" is refused).
// Missing: empty, "-", "null", "NaN", "N/A" in any case. A currency sign
// ($, €, £, ¥) before the number is allowed. What ParseFloat refuses is bad.
PriceCell ReadPriceCell(std::string_view cell, bool decimalComma, float& value);

bool IsMissingPrice(std::string_view cell);

}  // namespace rarere::tool
