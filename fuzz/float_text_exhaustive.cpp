// Every float in [0.1, 1e6), where WriteFloat takes its own path for short
// decimals: the text must be std::to_chars's, byte for byte, and ParseFloat
// must read the float back bit for bit. About 200 million floats; opt-in
// (cmake --build --preset native --target float_text_exhaustive), not run
// by the test command.
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "bars/price_cell.h"
#include "output/number_format.h"

namespace {

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The floats with bits in [first, last) that fail, printing the first few.
std::uint64_t CheckRange(std::uint32_t first, std::uint32_t last, std::atomic<int>& shown) {
    std::uint64_t failures = 0;
    for (std::uint32_t bits = first; bits != last; ++bits) {
        const float value = std::bit_cast<float>(bits);
        char written[rarere::tool::kFloatChars], expected[64];
        const std::string_view text(
            written, static_cast<std::size_t>(rarere::tool::WriteFloat(written, value) - written));
        const char* end = std::to_chars(expected, expected + sizeof expected, value).ptr;
        const std::optional<float> back = rarere::tool::ParseFloat(text);
        if (text == std::string_view(expected, static_cast<std::size_t>(end - expected)) && back &&
            Bits(*back) == bits)
            continue;
        if (++failures, shown.fetch_add(1) < 10)
            std::fprintf(stderr, "bits %08x: wrote '%.*s', to_chars '%.*s'\n", static_cast<unsigned>(bits),
                         static_cast<int>(text.size()), text.data(), static_cast<int>(end - expected),
                         expected);
    }
    return failures;
}

}  // namespace

int main() {
    const std::uint32_t first = Bits(0.1f), last = Bits(1e6f);
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::uint64_t> failures(threads);
    std::vector<std::thread> workers;
    std::atomic<int> shown{0};
    const std::uint32_t step = (last - first) / threads + 1;
    for (unsigned t = 0; t < threads; ++t) {
        const std::uint32_t a = first + std::min(last - first, t * step);
        const std::uint32_t b = first + std::min(last - first, (t + 1) * step);
        workers.emplace_back([&failures, &shown, t, a, b] { failures[t] = CheckRange(a, b, shown); });
    }
    for (std::thread& worker : workers) worker.join();
    std::uint64_t total = 0;
    for (std::uint64_t f : failures) total += f;
    std::printf("%u floats in [0.1, 1e6) checked on %u threads: %llu differ\n", last - first, threads,
                static_cast<unsigned long long>(total));
    return total == 0 ? 0 : 1;
}
