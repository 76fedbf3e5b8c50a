/*
 * Turns a stream of fuzz bytes into one complete host call: a bar count, price bars, three
 * optional arguments, a result buffer and the record that points at them. DecodeCall takes the
 * count first, because the start, the series and some of the floats are built around it. Generated
 * noise is seeded from the input or the count, so the same bytes and computed count give the same
 * call. Seal comes last: it fills the record and copies the inputs, and InputsUnchanged later
 * compares against those copies.
 */
#include "host_call.h"

#include <bit>
#include <cstring>
#include <limits>

namespace rarere::fuzz {
namespace {

constexpr std::uint32_t kSpecialBits[] = {
    0x00000000u, 0x80000000u,                            // +0, -0
    0x3f800000u, 0xbf800000u, 0x3f000000u, 0x40000000u,  // 1, -1, 0.5, 2
    0x40400000u, 0x4079999au, 0xc079999au,               // 3, 3.9, -3.9
    0x7fc00000u, 0xffc00000u, 0x7f800001u, 0x7fa5a5a5u,  // NaNs: quiet, negative, signalling, payload
    0x7f800000u, 0xff800000u,                            // +inf, -inf
    0x7f7fffffu, 0xff7fffffu, 0x00800000u,               // largest, most negative, smallest normal
    0x00000001u, 0x007fffffu, 0x80000001u,               // denormals
    0x7149f2cau, 0xf149f2cau, 0x0da24260u,               // 1e30, -1e30, 1e-30
    0x4effffffu, 0x4f000000u, 0xcf000000u, 0xceffffffu,  // 2147483520, 2^31, -2^31, -2147483520
    0x4f800001u, 0x501502f9u, 0x4b800000u,               // 4294967808, 1e10, 2^24
    0x3f7fffffu, 0x3f800001u, 0x42c80000u,               // 0.99999994, 1.0000001, 100
};
constexpr int kSpecialCount = sizeof kSpecialBits / sizeof kSpecialBits[0];

// Needed because a count may be the smallest 32-bit integer: one less than that does not fit, and
// the result stays at the minimum.
std::int32_t Saturate(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// splitmix64: cheap, and the same numbers for the same seed.
struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // The top 53 bits over 2^53, so the result lies in [0, 1) and each step is exact in a double.
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
};

// A price walk; for three channels high and low lie around the close.
void Walk(Random& rng, double scale, std::int32_t index, int channels, double& level,
          std::vector<float>* out) {
    // A step of at most 2% of the scale either way: at scale 100 the level moves by up to 2. A
    // negative scale puts the high below the close and the low above it.
    level += (rng.Unit() - 0.5) * 0.04 * scale;
    if (channels == 1) {
        out[0][index] = static_cast<float>(level);
        return;
    }
    out[0][index] = static_cast<float>(level + rng.Unit() * 0.02 * scale);
    out[1][index] = static_cast<float>(level - rng.Unit() * 0.02 * scale);
    out[2][index] = static_cast<float>(level);
}

}  // namespace

// The index wraps, so any byte is valid: there are 34 entries, and 34 gives +0 again. Inserting an
// entry changes which value an existing input picks.
float SpecialFloat(std::uint8_t index) { return std::bit_cast<float>(kSpecialBits[index % kSpecialCount]); }

float DecodeFloat(ByteReader& in, std::int32_t count) {
    switch (in.U8() % 4) {
    case 0:
        return std::bit_cast<float>(in.U32());
    case 1:
        return SpecialFloat(in.U8());
    case 2: {  // small values with a fraction: periods such as 3.9 or -0.5
        const float whole = in.I8();
        // The fraction is added upward for negative numbers too: -1 and 128 give -1 + 0.5 = -0.5.
        // Reading the whole part in its own statement fixes the order of the two reads.
        return whole + static_cast<float>(in.U8()) / 256.0f;
    }
    default:  // around the bar count: N = barCount, barCount + 1 ...
        // Added in 64 bits, since the count can be the smallest 32-bit integer and the offset
        // negative.
        return static_cast<float>(static_cast<std::int64_t>(count) + in.I8());
    }
}

std::int32_t DecodeCount(ByteReader& in, std::int32_t computedCount) {
    constexpr std::int32_t kEdges[] = {std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 2, 3, kMaxBars};
    std::int64_t count;
    switch (in.U8() % 8) {
    case 0:
    case 1:
        count = in.U8() - 5;
        break;
    case 2:
        // Returned past the clamp below, which would turn the smallest integer into -5.
        return kEdges[in.U8() % 7];
    case 3:
        count = in.U16() % (kMaxBars + 6) - 5;
        break;
    case 7:
        count = std::int64_t{computedCount} + in.I8();
        break;
    default:
        return computedCount;  // what the accessors accept
    }
    // Bounds the computed cases only: a computed count of 0 with an offset of -128 becomes -5.
    return static_cast<std::int32_t>(count < -5 ? -5 : count > kMaxBars ? kMaxBars : count);
}

std::int32_t DecodeStart(ByteReader& in, std::int32_t count) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    switch (in.U8() % 12) {
    case 0:
        return -1;
    case 1:
        return std::numeric_limits<std::int32_t>::min();
    case 2:
        return -1 - in.U8();
    case 3:
        return 0;
    case 4:
        return in.U8();
    case 5:
        return Saturate(std::int64_t{count} - 1);
    case 6:
        return count;
    case 7:
        return Saturate(std::int64_t{count} + 1);
    case 8:
        return kMax;
    case 9:
        return kMax - 1;
    case 10:
        // Starts so high that adding 65536 to any of them overflows 32 bits.
        return kMax - in.U16();
    default:
        return in.I32();
    }
}

// The out pointer must lead to as many vectors as there are channels, and channels must be 1 or 3,
// because Walk writes three for anything but 1. A negative count gives empty vectors, yet the
// bytes for mode and seed are still read.
void DecodeSeries(ByteReader& in, std::int32_t count, int channels, std::vector<float>* out) {
    const std::int32_t n = count < 0 ? 0 : count;
    for (int c = 0; c < channels; ++c) out[c].assign(static_cast<std::size_t>(n), 0.0f);
    const std::uint8_t mode = in.U8() % 5;
    Random rng{in.U32()};
    double level = 100.0;
    switch (mode) {
    case 0: {  // a walk at any scale, NaN and infinite scales included
        const double scale = DecodeFloat(in, count);
        level = scale;
        for (std::int32_t i = 0; i < n; ++i) Walk(rng, scale, i, channels, level, out);
        break;
    }
    case 1: {  // one value everywhere
        const float value = DecodeFloat(in, count);
        for (int c = 0; c < channels; ++c)
            for (std::int32_t i = 0; i < n; ++i) out[c][i] = value;
        break;
    }
    case 2: {  // a straight line a * i + b, where the fits are exact
        const double slope = DecodeFloat(in, count);
        const double offset = DecodeFloat(in, count);
        for (int c = 0; c < channels; ++c)
            for (std::int32_t i = 0; i < n; ++i) out[c][i] = static_cast<float>(slope * i + offset);
        break;
    }
    case 3:  // a walk with a special value at about every fourth element
        for (std::int32_t i = 0; i < n; ++i) {
            Walk(rng, 100.0, i, channels, level, out);
            // Each channel is drawn separately, so a bar can have a NaN high beside an ordinary
            // close. The walk's level is not touched and carries on after the special value.
            for (int c = 0; c < channels; ++c)
                if (rng.Next() % 4 == 0) out[c][i] = SpecialFloat(static_cast<std::uint8_t>(rng.Next()));
        }
        break;
    default: {  // raw bit patterns for the first elements, a walk after
        const std::int32_t raw = in.U8();
        for (std::int32_t i = 0; i < n; ++i) {
            Walk(rng, 100.0, i, channels, level, out);
            // The walk has already advanced for this element, so the raw bits replace its output
            // without disturbing what follows.
            if (i < raw)
                for (int c = 0; c < channels; ++c) out[c][i] = std::bit_cast<float>(in.U32());
        }
        break;
    }
    }
    const int injections = in.U8() % 16;
    for (int k = 0; k < injections; ++k) {
        const std::uint16_t index = in.U16();
        const int channel = in.U8() % channels;
        const float value = DecodeFloat(in, count);
        // The bytes are read even for an empty series, and the test also avoids a remainder by
        // zero. With 100 elements, index 260 lands on element 60; a later injection overwrites an
        // earlier one there.
        if (n > 0) out[channel][index % n] = value;
    }
}

// Expects a fresh call: an argument that the input leaves out is not cleared here. The count is
// stored as decoded, negative values included, while the arrays are sized by n, which is never
// below 0.
void DecodeCall(ByteReader& in, std::int32_t computedCount, HostCall& call) {
    call.count = DecodeCount(in, computedCount);
    const std::int32_t n = call.count < 0 ? 0 : call.count;

    std::vector<float> prices[3];
    DecodeSeries(in, call.count, 3, prices);
    call.bars.Allocate(n);
    // Seeded by the size alone, so the unread bytes hold noise without using up input.
    Random junk{static_cast<std::uint64_t>(n)};
    for (std::int32_t i = 0; i < n; ++i) {
        BarRecord& bar = call.bars.data[i];
        for (std::uint8_t& byte : bar.unreadHead) byte = static_cast<std::uint8_t>(junk.Next());
        for (std::uint8_t& byte : bar.unreadTail) byte = static_cast<std::uint8_t>(junk.Next());
        bar.high = prices[0][i];
        bar.low = prices[1][i];
        bar.close = prices[2][i];
    }

    // 0 leaves arg1 null, 1 follows the sign of arg1Start, and 2 gives a whole series even when
    // the start is negative.
    const std::uint8_t arg1Kind = in.U8() % 3;
    call.arg1Start = DecodeStart(in, call.count);
    if (arg1Kind != 0) {
        // A negative arg1Start marks a number: the module may read element 0
        // alone. Otherwise the host owes barCount elements.
        const bool series = call.arg1Start >= 0 || arg1Kind == 2;
        if (series) {
            std::vector<float> values;
            DecodeSeries(in, call.count, 1, &values);
            // With a negative start element 0 must exist even when there are no bars, so the size
            // is then at least 1 and that element is 0.0f.
            const std::int32_t size = call.arg1Start >= 0 ? n : (n > 0 ? n : 1);
            call.arg1.Allocate(size);
            for (std::int32_t i = 0; i < size; ++i) call.arg1.data[i] = i < n ? values[i] : 0.0f;
        } else {
            call.arg1.Allocate(1);
            call.arg1.data[0] = DecodeFloat(in, call.count);
        }
    }
    ExactArray<float>* numbers[] = {&call.arg2, &call.arg3};
    for (ExactArray<float>* number : numbers) {
        if (in.U8() % 2 == 0) continue;
        number->Allocate(1);
        number->data[0] = DecodeFloat(in, call.count);
    }
    call.result.Allocate(n, (in.U8() & 1) != 0);
    call.Seal();
}

namespace {

// Copies bytes, not floats, so that a NaN left alone compares equal to itself. A null pointer
// gives an empty copy.
std::vector<std::uint8_t> Snapshot(const void* data, std::size_t bytes) {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    return data == nullptr ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(begin, begin + bytes);
}

template <typename T>
std::vector<std::uint8_t> Snapshot(const ExactArray<T>& array) {
    return Snapshot(array.Pointer(), static_cast<std::size_t>(array.count) * sizeof(T));
}

}  // namespace

// Must run again after any change to the arrays or fields, since the record holds plain addresses
// and the copies go stale. The result buffer is not copied, as the call is meant to write it.
void HostCall::Seal() {
    if (record.data == nullptr) record.Allocate(1);
    CallRecord& r = *record.data;
    std::memset(&r, 0xab, sizeof r);  // junk in the bytes nobody reads
    r.barCount = count;
    r.bars = bars.data;
    r.arg1Start = arg1Start;
    r.arg1 = arg1.Pointer();
    r.arg2 = arg2.Pointer();
    r.arg3 = arg3.Pointer();
    r.result = result.Host();
    barsBefore = Snapshot(bars);
    arg1Before = Snapshot(arg1);
    arg2Before = Snapshot(arg2);
    arg3Before = Snapshot(arg3);
    // Taken after the fields are set; the junk bytes are part of the copy, so a write to them
    // shows as well.
    recordBefore = Snapshot(record);
}

// Reads the arrays through this object's own pointers, not the record's, so a changed pointer in
// the record shows up in the record's comparison.
bool HostCall::InputsUnchanged() const {
    return barsBefore == Snapshot(bars) && arg1Before == Snapshot(arg1) && arg2Before == Snapshot(arg2) &&
           arg3Before == Snapshot(arg3) && recordBefore == Snapshot(record);
}

}  // namespace rarere::fuzz
