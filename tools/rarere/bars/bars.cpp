#include "bars/bars.h"

#include <cstdio>

#include "support/ascii_case.h"
#include "support/tool_error.h"

namespace rarere::tool {

std::string_view LabelList::View(std::size_t bar) const {
    if (start.empty()) return std::string_view(text).substr(bar * width, width);
    // Offsets into `text`, which the address space holds: they fit size_t.
    const auto begin = static_cast<std::size_t>(groupBase[bar >> kGroupBits] + start[bar]);
    const auto end = bar + 1 < count
                         ? static_cast<std::size_t>(groupBase[(bar + 1) >> kGroupBits] + start[bar + 1])
                         : text.size();
    return std::string_view(text).substr(begin, end - begin);
}

void LabelList::PushStart() {
    if ((start.size() & ((std::size_t{1} << kGroupBits) - 1)) == 0) groupBase.push_back(text.size());
    const std::uint64_t offset = text.size() - groupBase.back();
    if (offset > 0xFFFFFFFFu) throw ToolError("labels too long: over 4 GB of text in 65,536 bars");
    start.push_back(static_cast<std::uint32_t>(offset));
}

// From one width to offsets, for the labels so far.
void LabelList::UseOffsets() {
    std::string all;
    all.swap(text);
    text.reserve(all.capacity());
    const std::size_t n = count;
    for (std::size_t k = 0; k < n; ++k) {
        PushStart();
        text.append(all, k * width, width);
    }
}

void LabelList::Append(std::string_view label) {
    if (count == 0) width = label.size();
    if (start.empty() && label.size() != width && count > 0) UseOffsets();
    if (!start.empty() || label.size() != width) PushStart();
    text.append(label);
    ++count;
}

void LabelList::AppendAll(std::string_view all, const std::uint32_t* ends, std::size_t n) {
    if (n == 0) return;
    if (count == 0) width = ends[0];
    bool uniform = start.empty();
    for (std::size_t k = 0; uniform && k < n; ++k) uniform = ends[k] == (k + 1) * width;
    if (uniform) {
        text.append(all.substr(0, ends[n - 1]));
        count += n;
        return;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t begin = k == 0 ? 0 : ends[k - 1];
        Append(all.substr(begin, ends[k] - begin));
    }
}

void LabelList::Reserve(std::size_t bars, std::size_t bytes) {
    text.reserve(bytes);
    if (!start.empty()) {
        start.reserve(bars);
        groupBase.reserve((bars >> kGroupBits) + 1);
    }
}

std::string Bars::Label(int bar) const {
    return labelName.empty() ? std::to_string(bar) : labels[static_cast<std::size_t>(bar)];
}

void ShowWarnings(const Bars& bars) {
    for (const std::string& line : bars.warnings) std::fprintf(stderr, "rarere: %s\n", line.c_str());
}

void RequireHighLow(const Bars& bars, const std::string& what) {
    if (!bars.hasHighLow)
        throw ToolError(bars.path + ": line 1: " + what +
                        " needs high and low columns, and the file has close only (MYMACLOSE, MYMAVAR, "
                        "FORCAST and their companions run on closes alone)");
}

bool CopyBarColumn(const Bars& bars, const std::string& name, std::vector<float>& out) {
    const std::string lower = LowerAscii(name);
    float BarRecord::*field = lower == "close"  ? &BarRecord::close
                              : lower == "high" ? &BarRecord::high
                              : lower == "low"  ? &BarRecord::low
                                                : nullptr;
    if (lower == "open") {
        if (!bars.hasOpen) throw ToolError(bars.path + ": no column 'open' to pass as a series");
        out = bars.open;
        return true;
    }
    if (field == nullptr) return false;
    if (field != &BarRecord::close) RequireHighLow(bars, "a series of the " + lower);
    out.resize(bars.records.size());
    for (std::size_t bar = 0; bar < out.size(); ++bar) out[bar] = bars.records[bar].*field;
    return true;
}

}  // namespace rarere::tool
