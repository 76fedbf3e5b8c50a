// Inputs of the cases, made the same way on every platform: integer
// arithmetic for the random numbers, plain double operations for the walks,
// and a decimal reader of our own (C libraries round text differently).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "case_model.h"

namespace casedump {

// splitmix64: a fixed sequence for a seed, whatever the standard library.
class Prng {
public:
    explicit Prng(std::uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull) {}
    std::uint64_t Next();
    // Uniform in [0, 1), 53 random bits: exact in double.
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state_;
};

// A walk of closes starting near `scale`, with highs above and lows below.
std::vector<Bar> RandomWalk(std::uint64_t seed, int count, double scale);

// Values of widely varying magnitude and both signs, for series arguments.
std::vector<float> WideValues(std::uint64_t seed, int count);

std::vector<Bar> BarsFromCloses(const std::vector<float>& closes);
std::vector<float> Closes(const std::vector<Bar>& bars);

// The daily bars of a "date,open,high,low,close,volume" file. Returns false
// when the file cannot be read or a line does not parse.
bool ReadDailyCsv(const std::string& path, std::vector<Bar>& bars);

}  // namespace casedump
