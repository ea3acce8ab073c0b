// The comparison's byte-shuffling kernel for AVX2: blocks 2p and 2p + 1 side by side in the two
// halves of 256-bit registers, 32 output columns at a time. This file is compiled with -mavx2
// and only called when the processor has it.
#include "engine/ink_shuffle.h"

namespace MatchEngine {

void sumInkRowsAvx2(const std::uint8_t* grey, std::int64_t stride, std::int64_t y0, std::int64_t y1,
                    std::int64_t width, std::uint8_t threshold, std::uint8_t* columns) {
    if (y1 <= y0)
        return;
    // A byte is ink when its unsigned maximum with threshold + 1 is itself; the comparison's
    // 0xff subtracted adds one. Each run of 32 columns is summed down the rows in a register.
    const __m256i above = _mm256_set1_epi8(static_cast<char>(threshold + 1));
    std::int64_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i sum = _mm256_setzero_si256();
        for (std::int64_t y = y0; y < y1; ++y) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey + y * stride + x));
            sum = _mm256_sub_epi8(sum, _mm256_cmpeq_epi8(_mm256_max_epu8(v, above), v));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + x), sum);
    }
    for (; x < width; ++x) {
        std::uint8_t sum = 0;
        for (std::int64_t y = y0; y < y1; ++y)
            sum = static_cast<std::uint8_t>(sum + (grey[y * stride + x] > threshold ? 1 : 0));
        columns[x] = sum;
    }
}

void countRowAvx2(const ShuffleView& view, std::int64_t W, std::int32_t rows, const std::uint8_t* expected,
                  OverlapCounts& counts) {
    const std::uint8_t* columns = view.columnBytes;
    const __m256i one = _mm256_set1_epi8(1), zero = _mm256_setzero_si256();
    __m256i both = zero, drawn = zero, target = zero, bothDrawn = zero, targets = zero;
    std::int64_t j = 0, steps = 0;
    std::size_t b = 0;
    for (; j + 32 <= W; j += 32, b += 2) {
        __m256i bit;
        if (view.blockFits[b] && view.blockFits[b + 1]) {
            const std::uint8_t* a = columns + view.blockBase[b];
            const std::uint8_t* c = columns + view.blockBase[b + 1];
            const __m256i low =
                _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(c), reinterpret_cast<const __m128i*>(a));
            const __m256i high = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(c + 16),
                                                     reinterpret_cast<const __m128i*>(a + 16));
            const auto* mask = reinterpret_cast<const __m256i*>(view.masks + (b / 2) * 128);
            const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(low, _mm256_loadu_si256(mask)),
                                                  _mm256_shuffle_epi8(high, _mm256_loadu_si256(mask + 1)));
            const __m256i second = _mm256_or_si256(_mm256_shuffle_epi8(low, _mm256_loadu_si256(mask + 2)),
                                                   _mm256_shuffle_epi8(high, _mm256_loadu_si256(mask + 3)));
            const __m256i sums = _mm256_add_epi8(first, second);
            const __m256i half = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(view.half + j));
            bit = _mm256_cmpeq_epi8(_mm256_max_epu8(sums, half), sums);
        } else {
            bit = _mm256_set_m128i(blockDrawn(view, b + 1, rows), blockDrawn(view, b, rows));
        }
        const __m256i want = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(expected + j));
        both = _mm256_add_epi8(both, _mm256_and_si256(bit, want));
        drawn = _mm256_add_epi8(drawn, _mm256_and_si256(bit, one));
        target = _mm256_add_epi8(target, want);
        if (++steps == stepsPerFlush || j + 64 > W) {
            // Four 64-bit sums per count: `bothDrawn` keeps both in lanes 0 and 2, drawn in 1 and 3.
            const __m256i sb = _mm256_sad_epu8(both, zero), sd = _mm256_sad_epu8(drawn, zero);
            bothDrawn = _mm256_add_epi64(bothDrawn, _mm256_add_epi64(_mm256_unpacklo_epi64(sb, sd),
                                                                     _mm256_unpackhi_epi64(sb, sd)));
            targets = _mm256_add_epi64(targets, _mm256_sad_epu8(target, zero));
            both = drawn = target = zero;
            steps = 0;
        }
    }
    alignas(32) std::int64_t lanes[2][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), bothDrawn);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), targets);
    counts.both += lanes[0][0] + lanes[0][2];
    counts.drawn += lanes[0][1] + lanes[0][3];
    counts.target += lanes[1][0] + lanes[1][1] + lanes[1][2] + lanes[1][3];
    // The last blocks, fewer than two, with sixteen-column shuffles.
    countRowSsse3(view, b, W, rows, expected, counts);
}

} // namespace MatchEngine
