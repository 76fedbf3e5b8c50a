#include "bars/price_cell.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "support/ascii_case.h"

namespace rarere::tool {
namespace {

// "-1234.56": an optional minus, digits, and a mark followed by digits,
// at most seven digits in all. Then the digits and the power of ten are
// both exact floats and one float division rounds correctly: the value
// from_chars gives, without its general machinery. Anything else: false.
bool ParseShortDecimal(const char* p, const char* last, char mark, float& value) {
    static const float kPow10[8] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const bool negative = p != last && *p == '-';
    p += negative;
    std::uint32_t digits = 0;
    int count = 0, decimals = -1;
    for (; p != last; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<std::uint32_t>(c - '0');
            if (++count > 7) return false;
            if (decimals >= 0) ++decimals;
        } else if (c == mark && decimals < 0 && count > 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    if (count == 0 || decimals == 0) return false;
    const float magnitude = static_cast<float>(digits) / kPow10[decimals < 0 ? 0 : decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

bool ParseWhole(const char* first, const char* last, float& value) {
    if (ParseShortDecimal(first, last, '.', value)) return true;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last && std::isfinite(value);
}

}  // namespace

std::optional<float> ParseFloat(std::string_view text) {
    float value = 0;
    if (!ParseWhole(text.data(), text.data() + text.size(), value)) return std::nullopt;
    return value;
}

bool IsMissingPrice(std::string_view cell) {
    return cell.empty() || cell == "-" || EqualsNoCase(cell, "null") || EqualsNoCase(cell, "nan") ||
           EqualsNoCase(cell, "n/a");
}

namespace {

// "$123.45", "€104,06": the number after a currency sign, or nothing.
std::optional<std::string_view> AfterCurrencySign(std::string_view cell) {
    for (std::string_view sign : {"$", "\xE2\x82\xAC" /* € */, "\xC2\xA3" /* £ */, "\xC2\xA5" /* ¥ */})
        if (cell.size() > sign.size() && cell.substr(0, sign.size()) == sign) return cell.substr(sign.size());
    return std::nullopt;
}

PriceCell ReadPlainPriceCell(std::string_view cell, bool decimalComma, float& value) {
    if (!decimalComma) {
        if (ParseWhole(cell.data(), cell.data() + cell.size(), value)) return PriceCell::kNumber;
        return IsMissingPrice(cell) ? PriceCell::kMissing : PriceCell::kBad;
    }
    char buffer[64] = {};
    if (cell.size() > sizeof buffer) return PriceCell::kBad;
    for (std::size_t k = 0; k < cell.size(); ++k) {
        if (cell[k] == '.') return PriceCell::kBad;
        buffer[k] = cell[k] == ',' ? '.' : cell[k];
    }
    if (ParseWhole(buffer, buffer + cell.size(), value)) return PriceCell::kNumber;
    return IsMissingPrice(cell) ? PriceCell::kMissing : PriceCell::kBad;
}

}  // namespace

PriceCell ReadPriceCell(std::string_view cell, bool decimalComma, float& value) {
    // Nearly every cell: a plain number.
    if (!decimalComma && ParseWhole(cell.data(), cell.data() + cell.size(), value)) return PriceCell::kNumber;
    const PriceCell status = ReadPlainPriceCell(cell, decimalComma, value);
    if (status != PriceCell::kBad) return status;
    // Web downloads write the currency; the number after it is the price.
    const auto number = AfterCurrencySign(cell);
    if (number && ReadPlainPriceCell(*number, decimalComma, value) == PriceCell::kNumber)
        return PriceCell::kNumber;
    return PriceCell::kBad;
}

}  // namespace rarere::tool
