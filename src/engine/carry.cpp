#include "engine/carry.h"

#include <bit>
#include <cstring>

namespace rarere {
namespace {

// The carry as the next bar sees it: what it overwrites before reading is
// zeroed, and so are kept sums it would start afresh. The trend sums are
// extended only while their first bar is the next window's; the channel
// sums likewise, and only for windows of 2 to 10 bars (11 bars come from
// the sums computed ahead, a single bar from no sums at all).
EngineCarry Canonical(EngineCarry c, std::int32_t bar) {
    c.st.halfRange = 0.0f;
    c.st.prevHHS = c.st.prevLLS = 0.0f;
    c.st.prevUS = c.st.prevDS = 0.0f;
    const auto extends = [bar](const PairWindowSums& sums, std::int32_t window) {
        const std::int32_t x0 = bar - window + 1;
        return window >= 2 && sums.first == (x0 < 0 ? 0 : x0) && sums.last == bar - 1;
    };
    if (!extends(c.trendSums, c.st.lineWindow)) c.trendSums = NoPairWindowSums();
    if (c.st.channelWindow == kChannelWindowLimit || !extends(c.channelSums, c.st.channelWindow))
        c.channelSums = NoPairWindowSums();
    return c;
}

bool SameBits(__m128d a, __m128d b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_castpd_si128(a), _mm_castpd_si128(b))) == 0xffff;
}

bool SameSums(const PairWindowSums& a, const PairWindowSums& b) {
    return a.first == b.first && a.last == b.last && SameBits(a.sx, b.sx) && SameBits(a.sxx, b.sxx) &&
           SameBits(a.sy, b.sy) && SameBits(a.sxy, b.sxy);
}

}  // namespace

bool SameCarry(const EngineCarry& a, const EngineCarry& b, std::int32_t bar) {
    const EngineCarry x = Canonical(a, bar), y = Canonical(b, bar);
    // PassState and the float tail are fields of 4 bytes with no padding.
    static_assert(sizeof(PassState) % 4 == 0);
    const float xs[] = {x.lastHS, x.lastLS, x.lastHHS, x.lastLLS, x.lastUS, x.lastDS, x.lastHigh, x.close1, x.close2};
    const float ys[] = {y.lastHS, y.lastLS, y.lastHHS, y.lastLLS, y.lastUS, y.lastDS, y.lastHigh, y.close1, y.close2};
    return std::memcmp(&x.st, &y.st, sizeof x.st) == 0 && std::memcmp(xs, ys, sizeof xs) == 0 &&
           SameSums(x.trendSums, y.trendSums) && SameSums(x.channelSums, y.channelSums);
}

}  // namespace rarere
