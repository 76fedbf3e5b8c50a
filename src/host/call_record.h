// The host's per-call record and bar layout. In the 32-bit Windows build the
// layout is the host's interface format, pinned byte for byte below; the
// native build keeps the same fields with native pointers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rarere {

struct BarRecord {
    std::uint8_t unreadHead[8];
    float high;
    float low;
    float close;
    std::uint8_t unreadTail[12];
};

struct CallRecord {
    std::uint8_t unreadHead[20];
    std::int32_t barCount;
    const BarRecord* bars;
    std::int32_t unread28;
    std::int32_t arg1Start;
    const float* arg1;
    const float* arg2;
    const float* arg3;
    std::int32_t unread48;
    float* result;
};

static_assert(sizeof(BarRecord) == 32, "bars are 32 bytes apart");
static_assert(offsetof(BarRecord, high) == 8);
static_assert(offsetof(BarRecord, low) == 12);
static_assert(offsetof(BarRecord, close) == 16);

#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(CallRecord, barCount) == 20);
static_assert(offsetof(CallRecord, bars) == 24);
static_assert(offsetof(CallRecord, arg1Start) == 32);
static_assert(offsetof(CallRecord, arg1) == 36);
static_assert(offsetof(CallRecord, arg2) == 40);
static_assert(offsetof(CallRecord, arg3) == 44);
static_assert(offsetof(CallRecord, result) == 52);
static_assert(sizeof(CallRecord) == 56);
#endif

}  // namespace rarere
