// The comparison's byte-shuffling kernel for SSSE3, sixteen output columns at a time; this file
// is compiled with -mssse3 and only called when the processor has it.
#include "engine/ink_shuffle.h"

#include <cstring>

namespace MatchEngine {
namespace {

void flushBytes(__m128i& both, __m128i& drawn, __m128i& target, __m128i& totals3, __m128i& totalTarget) {
    const __m128i zero = _mm_setzero_si128();
    // Lane 0 of totals3 counts both, lane 1 drawn; totalTarget lane 0 the target.
    const __m128i b = _mm_sad_epu8(both, zero), d = _mm_sad_epu8(drawn, zero), t = _mm_sad_epu8(target, zero);
    totals3 = _mm_add_epi64(totals3, _mm_unpacklo_epi64(_mm_add_epi64(b, _mm_unpackhi_epi64(b, b)),
                                                        _mm_add_epi64(d, _mm_unpackhi_epi64(d, d))));
    totalTarget = _mm_add_epi64(totalTarget, _mm_add_epi64(t, _mm_unpackhi_epi64(t, t)));
    both = drawn = target = zero;
}

} // namespace

void countRowSsse3(const ShuffleView& view, std::size_t firstBlock, std::int64_t W, std::int32_t rows,
                   const std::uint8_t* expected, OverlapCounts& counts) {
    std::int64_t j = static_cast<std::int64_t>(16 * firstBlock);
    const __m128i one = _mm_set1_epi8(1);
    __m128i both = _mm_setzero_si128(), drawn = both, target = both, totals = both, totalTarget = both;
    std::int64_t steps = 0;
    for (std::size_t b = firstBlock; j + 16 <= W; ++b, j += 16) {
        const __m128i bit = blockDrawn(view, b, rows);
        const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(expected + j));
        both = _mm_add_epi8(both, _mm_and_si128(bit, want));
        drawn = _mm_add_epi8(drawn, _mm_and_si128(bit, one));
        target = _mm_add_epi8(target, want);
        if (++steps == stepsPerFlush) {
            flushBytes(both, drawn, target, totals, totalTarget);
            steps = 0;
        }
    }
    if (j < W && view.blockFits[j / 16]) {
        // The last block, short of sixteen columns: its lanes past W are never drawn, and the
        // target's bytes are copied to zero-padded lanes (past W they belong to the next row).
        alignas(16) std::uint8_t tail[16] = {};
        std::memcpy(tail, expected + j, static_cast<std::size_t>(W - j));
        const __m128i bit = blockDrawn(view, static_cast<std::size_t>(j / 16), rows);
        const __m128i want = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
        both = _mm_add_epi8(both, _mm_and_si128(bit, want));
        drawn = _mm_add_epi8(drawn, _mm_and_si128(bit, one));
        target = _mm_add_epi8(target, want);
        j = W;
    }
    flushBytes(both, drawn, target, totals, totalTarget);
    alignas(16) std::int64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), totals);
    counts.both += lanes[0];
    counts.drawn += lanes[1];
    counts.target += _mm_cvtsi128_si64(totalTarget);
    countBytesTail(view, j, W, rows, expected, counts);
}

} // namespace MatchEngine
