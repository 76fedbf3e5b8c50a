/*
 * Produces bars and float series from a seed, a list of closes or a CSV file. The CSV reader moves
 * one cursor along each line: SkipField and ParseDecimal advance it and leave it where the next
 * step goes on, and the first failure ends the reading.
 */
#include "case_data.h"

#include <cstdio>

#include "price_paths.h"

namespace casedump {

// The state advances by a fixed step and only a copy is mixed, so the output depends on the seed
// and the number of calls. The arithmetic relies on unsigned wraparound.
std::uint64_t Prng::Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::vector<Bar> RandomWalk(std::uint64_t seed, int count, double scale) {
    std::vector<Bar> bars;
    for (const rarere::paths::PricePoint& p : rarere::paths::RandomWalk(seed, count, scale))
        bars.push_back({p.high, p.low, p.close});
    return bars;
}

std::vector<float> WideValues(std::uint64_t seed, int count) {
    static constexpr double kMagnitudes[] = {1e-3, 1e-1, 1.0, 10.0, 1e3, 1e5, 1e6};
    Prng prng(seed);
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The magnitude is drawn before the value; swapping the two draws would change the series
        // a seed gives. With 0.75 from Unit() and magnitude 10.0 the value is 5.0.
        const double magnitude = kMagnitudes[prng.Next() % 7];
        values.push_back(static_cast<float>((prng.Unit() * 2.0 - 1.0) * magnitude));
    }
    return values;
}

std::vector<Bar> BarsFromCloses(const std::vector<float>& closes) {
    std::vector<Bar> bars;
    for (float close : closes) bars.push_back({close, close, close});
    return bars;
}

std::vector<float> Closes(const std::vector<Bar>& bars) {
    std::vector<float> closes;
    for (const Bar& bar : bars) closes.push_back(bar.close);
    return closes;
}

namespace {

// "123.45" as the float nearest to the double 12345 / 100: one correctly
// rounded division, then one rounding to float, the same everywhere.
bool ParseDecimal(const char*& text, float& value) {
    std::uint64_t digits = 0;
    double scale = 1.0;
    bool any = false, fraction = false;
    for (;; ++text) {
        const char c = *text;
        if (c >= '0' && c <= '9') {
            // Tested before the multiply, this keeps digits at or below 10^15 + 9, under 2^53, so
            // its conversion to double is exact.
            if (digits > 100000000000000ull) return false;
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (fraction) scale *= 10.0;
            any = true;
        } else if (c == '.' && !fraction) {
            fraction = true;
        } else {
            // A sign, a space or a second point ends the number, and text stays on that character
            // for the caller to check.
            break;
        }
    }
    value = static_cast<float>(static_cast<double>(digits) / scale);
    return any;
}

bool SkipField(const char*& text) {
    while (*text != ',' && *text != '\0') ++text;
    if (*text != ',') return false;
    ++text;
    return true;
}

}  // namespace

bool ReadDailyCsv(const std::string& path, std::vector<Bar>& bars) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char line[512];
    bool ok = std::fgets(line, sizeof line, file) != nullptr;  // header
    while (ok && std::fgets(line, sizeof line, file) != nullptr) {
        const char* p = line;
        Bar bar{};
        float open = 0.0f;
        // The open is parsed only to check it and step past it, and text after the close is
        // ignored. A blank line has no comma, so it fails the whole file.
        ok = SkipField(p) && ParseDecimal(p, open) && *p++ == ',' && ParseDecimal(p, bar.high) &&
             *p++ == ',' && ParseDecimal(p, bar.low) && *p++ == ',' && ParseDecimal(p, bar.close);
        bars.push_back(bar);
    }
    std::fclose(file);
    return ok && !bars.empty();
}

}  // namespace casedump
