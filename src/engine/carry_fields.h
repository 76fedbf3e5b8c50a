// The one list of what the engine's per-bar steps carry from one bar to the
// next. PassState, RegimeState and EngineCarry are declared from it, and so
// are the lanes' state, the conversions between a carry and a lane, and the
// comparison of carries: a new field is one new row here.
//
// A row is X(kind, name, initial, next, path):
//   kind     Float; Int32; Flag, 0 or 1 (a mask of all ones or zeros in the
//            lanes); Sums, a line's kept window sums
//   initial  its value at the start of every pass
//   next     what the next bar does with it: Reads it as it stands; Sets
//            it before reading it, so the lanes do not hold it and carries
//            are not compared on it; or, for sums, the run whose window
//            they keep (TrendRun, ChannelRun in carry.h, which say which sums it reads)
//   path     where the field sits in an EngineCarry, given by the caller of
//            each group
#pragma once

// PassState's own fields.
#define RARERE_PASS_FIELDS(X, path)           \
    X(Float, emaHigh, 0.0f, Reads, path)      \
    X(Float, emaLow, 0.0f, Reads, path)       \
    X(Float, halfRange, 0.0f, Sets, path)     \
    X(Int32, lineWindow, 0, Reads, path)      \
    X(Flag, s1Flag, 0, Reads, path)           \
    X(Int32, s1LastOn, -2, Reads, path)       \
    X(Int32, s1LastOff, -1, Reads, path)      \
    X(Int32, channelWindow, 20, Reads, path)  \
    X(Flag, p0Flag, 0, Reads, path)           \
    X(Int32, regimeLastLong, -2, Reads, path) \
    X(Int32, regimeLastFlat, -1, Reads, path) \
    X(Float, hsGap, 0.0f, Reads, path)        \
    X(Float, lsGap, 0.0f, Reads, path)        \
    X(Float, prevHsGap, 0.0f, Reads, path)    \
    X(Float, prevLsGap, 0.0f, Reads, path)    \
    X(Float, prevHHS, 0.0f, Sets, path)       \
    X(Float, prevLLS, 0.0f, Sets, path)       \
    X(Float, hhsGap, 0.0f, Reads, path)       \
    X(Float, llsGap, 0.0f, Reads, path)       \
    X(Float, prevHhsGap, 0.0f, Reads, path)   \
    X(Float, prevLlsGap, 0.0f, Reads, path)   \
    X(Float, prevUS, 0.0f, Sets, path)        \
    X(Float, prevDS, 0.0f, Sets, path)

// The regime state, PassState::regime.
#define RARERE_REGIME_FIELDS(X, path)     \
    X(Flag, regime, 0, Reads, path)       \
    X(Float, longPeak, 0.0f, Reads, path) \
    X(Float, flatTrough, 0.0f, Reads, path)

// EngineCarry's own fields: the kept sums of the trend lines (lows, highs)
// and of the channel lines (low2, high2), and the previous bars' values that
// the literal steps read back from the series.
#define RARERE_CARRY_OWN_FIELDS(X, path)                       \
    X(Sums, trendSums, NoPairWindowSums(), TrendRun, path)     \
    X(Sums, channelSums, NoPairWindowSums(), ChannelRun, path) \
    X(Float, lastHS, 0.0f, Reads, path)                        \
    X(Float, lastLS, 0.0f, Reads, path)                        \
    X(Float, lastHHS, 0.0f, Reads, path)                       \
    X(Float, lastLLS, 0.0f, Reads, path)                       \
    X(Float, lastUS, 0.0f, Reads, path)                        \
    X(Float, lastDS, 0.0f, Reads, path)                        \
    X(Float, lastHigh, 0.0f, Reads, path)                      \
    X(Float, close1, 0.0f, Reads, path)                        \
    X(Float, close2, 0.0f, Reads, path)

// Every field of an EngineCarry, with its path from the carry.
#define RARERE_CARRY_FIELDS(X)          \
    RARERE_PASS_FIELDS(X, st.)          \
    RARERE_REGIME_FIELDS(X, st.regime.) \
    RARERE_CARRY_OWN_FIELDS(X, )

// The carried type of each kind.
#define RARERE_CARRY_TYPE_Float float
#define RARERE_CARRY_TYPE_Int32 std::int32_t
#define RARERE_CARRY_TYPE_Flag int
#define RARERE_CARRY_TYPE_Sums PairWindowSums
#define RARERE_DECLARE_CARRY_FIELD(kind, name, initial, next, path) RARERE_CARRY_TYPE_##kind name;
