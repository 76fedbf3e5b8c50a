// The float writer against std::to_chars: the same characters for every
// float of whole stretches (prices with cents, values below 1, large ones,
// powers of two), for prices as files write them and for bit patterns
// drawn at random.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "output/number_format.h"

namespace rarere::tool {
namespace {

// Called without a format or a precision, to_chars writes the shortest text that reads back as the
// same float, so this is the one right answer for each value. It adds no terminating null, which
// is why the string is built from the start and the returned end.
std::string Reference(float value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string Written(float value) {
    // The buffer is exactly as large as the header's constant allows, so the test gives WriteFloat
    // no spare room.
    char text[kFloatChars];
    return std::string(text, WriteFloat(text, value));
}

std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(WriteFloat, EveryFloatOfStretchesMatchesToChars) {
    const float starts[] = {0.0999f, 0.1f,    0.5f,     0.99f,    1.0f,      9.99f, 99.5f,
                            1023.9f, 1042.0f, 65535.5f, 99999.0f, 999999.0f, 1e6f,  3e-5f};
    for (float start : starts)
        for (float sign : {1.0f, -1.0f}) {
            float value = sign * start;
            // nextafter steps to the adjacent float away from zero, so no value in a stretch is
            // skipped. From 1.0 the step is 2^-23, and 200000 steps reach about 1.0238.
            for (int k = 0; k < 200000; ++k, value = std::nextafter(value, sign * INFINITY))
                ASSERT_EQ(Written(value), Reference(value)) << std::hex << Bits(value);
        }
}

TEST(WriteFloat, PricesAsReadMatchToChars) {
    for (int cents = 0; cents < 2000000; cents += 7)
        for (int scale : {1, 10, 100, 1000, 10000}) {
            // The same digits are split at several places: 2114 gives 2114.0 at scale 1, 21.14 at
            // 100 and 2.114 at 1000.
            const std::string text = std::to_string(cents / scale) + "." + std::to_string(cents % scale);
            float value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            ASSERT_EQ(Written(value), Reference(value)) << text;
        }
}

TEST(WriteFloat, RandomBitPatternsAndSpecialsMatchToChars) {
    // The fixed seed draws the same patterns on every run, so a failure can be repeated.
    std::mt19937 random(19);
    for (int k = 0; k < 3000000; ++k) {
        const auto bits = static_cast<std::uint32_t>(random());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        ASSERT_EQ(Written(value), Reference(value)) << std::hex << bits;
    }
    // Comparing texts rather than floats lets NaN match itself and keeps -0 apart from 0.
    for (float special : {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-45f, 3.4028235e38f, 0.5f, 1.25f, 1024.0f})
        EXPECT_EQ(Written(special), Reference(special));
}

}  // namespace
}  // namespace rarere::tool
