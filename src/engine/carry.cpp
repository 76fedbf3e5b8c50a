#include "engine/carry.h"

#include <bit>
#include <cstdint>
#include <emmintrin.h>

namespace rarere {
namespace {

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool SameBits(std::int32_t a, std::int32_t b) { return a == b; }
bool SameBits(__m128d a, __m128d b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_castpd_si128(a), _mm_castpd_si128(b))) == 0xffff;
}
bool SameBits(const PairWindowSums& a, const PairWindowSums& b) {
    return a.first == b.first && a.last == b.last && SameBits(a.sx, b.sx) && SameBits(a.sxx, b.sxx) &&
           SameBits(a.sy, b.sy) && SameBits(a.sxy, b.sxy);
}

// The kept sums as the next bar sees them: it extends them only while they
// run from its window's first bar to the bar before; otherwise it starts
// afresh, as from no sums.
template <class Run>
PairWindowSums SumsAsRead(const PairWindowSums& sums, const PassState& st, std::int32_t bar) {
    const std::int32_t window = Run::Window(st);
    const std::int32_t x0 = bar - window + 1;
    const bool extends = Run::ReadsKept(window) && sums.first == (x0 < 0 ? 0 : x0) && sums.last == bar - 1;
    return extends ? sums : NoPairWindowSums();
}

}  // namespace

bool SameCarry(const EngineCarry& a, const EngineCarry& b, std::int32_t bar) {
    // Bit for bit, so +0 against -0 or two NaN payloads differ: the check can
    // reject a good carry, never accept a wrong one.
#define RARERE_SAME_Reads(name, path) same = same && SameBits(a.path name, b.path name);
#define RARERE_SAME_Sets(name, path)
#define RARERE_SAME_Float(name, next, path) RARERE_SAME_##next(name, path)
#define RARERE_SAME_Int32(name, next, path) RARERE_SAME_##next(name, path)
#define RARERE_SAME_Flag(name, next, path) RARERE_SAME_##next(name, path)
#define RARERE_SAME_Sums(name, run, path) \
    same = same && SameBits(SumsAsRead<run>(a.path name, a.st, bar), SumsAsRead<run>(b.path name, b.st, bar));
#define RARERE_SAME_FIELD(kind, name, initial, next, path) RARERE_SAME_##kind(name, next, path)
    bool same = true;
    RARERE_CARRY_FIELDS(RARERE_SAME_FIELD)
#undef RARERE_SAME_FIELD
#undef RARERE_SAME_Sums
#undef RARERE_SAME_Flag
#undef RARERE_SAME_Int32
#undef RARERE_SAME_Float
#undef RARERE_SAME_Sets
#undef RARERE_SAME_Reads
    return same;
}

}  // namespace rarere
