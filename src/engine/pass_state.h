// Working values of one engine pass; every pass starts from InitialPassState().
#pragma once

#include <cstdint>

namespace rarere {

// The engine's fixed lengths: the longest average period, the band window
// and the longest channel window.
constexpr std::int32_t kEmaPeriodLimit = 60;
constexpr std::int32_t kBandWindowLimit = 30;
constexpr std::int32_t kChannelWindowLimit = 11;

struct RegimeState {
    int regime;        // 0 flat, 1 long
    float longPeak;    // close of the last entry, raised while long
    float flatTrough;  // close of the last exit, lowered while flat
};

struct PassState {
    float emaHigh;
    float emaLow;
    float halfRange;
    std::int32_t lineWindow;
    int s1Flag;
    std::int32_t s1LastOn;
    std::int32_t s1LastOff;
    std::int32_t channelWindow;
    int p0Flag;
    std::int32_t regimeLastLong;
    std::int32_t regimeLastFlat;
    float hsGap, lsGap;
    float prevHsGap, prevLsGap;
    float prevHHS, prevLLS;
    float hhsGap, llsGap;
    float prevHhsGap, prevLlsGap;
    float prevUS, prevDS;
    RegimeState regime;
};

// A remembered bar index below -1 means "never" and gives a run of 0; a start
// of -1 (never off) lets the window reach back to bar 0.
constexpr PassState InitialPassState() {
    return PassState{0.0f, 0.0f, 0.0f, 0, 0, -2, -1, 20, 0, -2, -1,
                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                     RegimeState{0, 0.0f, 0.0f}};
}

}  // namespace rarere
