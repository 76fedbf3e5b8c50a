/*
 * Writes a bar's label for a reader: digits that EpochMilliseconds accepts become a UTC time,
 * while "20040819", one digit short, stays as written.
 */
#include "bars/shown_label.h"

#include "bars/date_label.h"

namespace rarere::tool {

std::string ShownLabel(const Bars& bars, int bar) {
    if (bars.labelName.empty()) return std::to_string(bar);
    const std::string_view label = bars.labels.View(static_cast<std::size_t>(bar));
    if (const auto milliseconds = EpochMilliseconds(label)) return EpochText(*milliseconds);
    return std::string(label);
}

}  // namespace rarere::tool
