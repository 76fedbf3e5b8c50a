// One export call the way a hostile host might make it, decoded from the
// fuzzer's bytes: any bar count from -5 to a few thousand (and INT32_MIN),
// bars and arguments with any float bit patterns, any arg1Start, arguments
// absent, numbers (one element) or series (barCount elements).
//
// Byte layout of a call, each field read in this order (see make_seeds.py):
//   count    mode byte, then its data (DecodeCount)
//   bars     series description with three channels: high, low, close
//   arg1     kind byte (0 absent, 1 present, 2 present as a series even when
//            arg1Start is negative), start mode byte and its data, then a
//            float (number) or a one-channel series description
//   arg2     presence byte, float when present
//   arg3     presence byte, float when present
//   result   layout byte: bit 0 set puts guard elements around the buffer
// A float is a mode byte and its data (DecodeFloat). A series description is
// a mode byte, a 32-bit seed, the mode's data, then up to 15 injections of
// (16-bit index, channel byte, float).
#pragma once

#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "host/call_record.h"
#include "host_buffers.h"

namespace rarere::fuzz {

constexpr std::int32_t kMaxBars = 4096;

// Named values worth a table entry: signed zeros, NaNs with several
// payloads, infinities, denormals, the extremes of float, and the periods
// that straddle the signed 32-bit range.
float SpecialFloat(std::uint8_t index);

float DecodeFloat(ByteReader& in, std::int32_t count);
std::int32_t DecodeCount(ByteReader& in, std::int32_t computedCount);
std::int32_t DecodeStart(ByteReader& in, std::int32_t count);
// Fills `channels` series of `count` elements each.
void DecodeSeries(ByteReader& in, std::int32_t count, int channels, std::vector<float>* out);

struct HostCall {
    std::int32_t count = 0;
    std::int32_t arg1Start = -1;
    ExactArray<BarRecord> bars;
    ExactArray<float> arg1, arg2, arg3;
    ResultBuffer result;
    ExactArray<CallRecord> record;  // exactly one record: reading past it is caught too

    // Copies of what the module must leave alone.
    std::vector<std::uint8_t> barsBefore, arg1Before, arg2Before, arg3Before, recordBefore;

    const CallRecord* Record() const { return record.data; }
    // Points the record at the arrays and takes the copies.
    void Seal();
    // Whether bars, arguments and record still hold what Seal() saw.
    bool InputsUnchanged() const;
};

void DecodeCall(ByteReader& in, std::int32_t computedCount, HostCall& call);

}  // namespace rarere::fuzz
