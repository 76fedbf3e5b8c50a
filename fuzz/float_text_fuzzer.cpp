// libFuzzer target: the tool's numbers in text both ways. Every four bytes
// are a float's bits: WriteFloat must write what std::to_chars writes (the
// shortest text that reads back), and the tool's readers must give the
// same bits back from it (ParseFloat, and a price cell with either decimal
// mark); a float that is not finite must be refused. The whole input is
// also a text: ParseFloat must accept exactly what std::from_chars reads
// whole as a finite float, with the same bits, and writing the value and
// reading it again must give those bits once more.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "bars/price_cell.h"
#include "output/number_format.h"

namespace {

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

using rarere::tool::ParseFloat;
using rarere::tool::PriceCell;

[[noreturn]] void Broken(const char* what, std::string_view text, std::uint32_t bits) {
    std::fprintf(stderr, "rarere fuzz: %s: '%.*s' (bits %08x)\n", what, static_cast<int>(text.size()),
                 text.data(), static_cast<unsigned>(bits));
    std::abort();
}

void CheckWritten(float value) {
    char written[rarere::tool::kFloatChars];
    const std::string_view text(written,
                                static_cast<std::size_t>(rarere::tool::WriteFloat(written, value) - written));
    char expected[64];
    const char* end = std::to_chars(expected, expected + sizeof expected, value).ptr;
    if (text != std::string_view(expected, static_cast<std::size_t>(end - expected)))
        Broken("WriteFloat differs from to_chars", text, Bits(value));
    const std::optional<float> back = ParseFloat(text);
    if (!std::isfinite(value)) {
        if (back) Broken("a non-finite float read back", text, Bits(value));
        return;
    }
    if (!back || Bits(*back) != Bits(value))
        Broken("ParseFloat does not give the written float back", text, Bits(value));
    float cell = 0;
    if (rarere::tool::ReadPriceCell(text, false, cell) != PriceCell::kNumber || Bits(cell) != Bits(value))
        Broken("a price cell does not give the written float back", text, Bits(value));
    std::string comma(text);
    for (char& c : comma)
        if (c == '.') c = ',';
    if (rarere::tool::ReadPriceCell(comma, true, cell) != PriceCell::kNumber || Bits(cell) != Bits(value))
        Broken("a decimal-comma cell does not give the written float back", comma, Bits(value));
}

void CheckRead(std::string_view text) {
    float expected = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
    const bool number =
        !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(expected);
    const std::optional<float> got = ParseFloat(text);
    if (got.has_value() != number)
        Broken(number ? "a number refused" : "not a number accepted", text, Bits(expected));
    if (!got) return;
    if (Bits(*got) != Bits(expected)) Broken("ParseFloat differs from from_chars", text, Bits(*got));
    CheckWritten(*got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t k = 0; k + 4 <= size; k += 4) {
        float value;
        std::memcpy(&value, data + k, sizeof value);
        CheckWritten(value);
    }
    CheckRead(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
