// The comparison's byte-permuting kernel for AVX-512 (F, BW and VBMI): 64 output columns at a
// time, each block's box sums picked from 128 source columns by two byte permutes. This file is
// compiled with those instruction sets and only called when the processor has them.
#include <immintrin.h>

#include "engine/ink_kernels.h"

namespace MatchEngine {

void sumInkRowsAvx512(const std::uint8_t* grey, std::int64_t stride, std::int64_t y0, std::int64_t y1,
                      std::int64_t width, std::uint8_t threshold, std::uint8_t* columns) {
    if (y1 <= y0)
        return;
    const __m512i limit = _mm512_set1_epi8(static_cast<char>(threshold)), one = _mm512_set1_epi8(1);
    for (std::int64_t x = 0; x < width; x += 64) {
        // The last run of columns, short of 64, loads and stores its own lanes only.
        const __mmask64 lanes = width - x >= 64 ? ~__mmask64{0} : (__mmask64{1} << (width - x)) - 1;
        __m512i sum = _mm512_setzero_si512();
        for (std::int64_t y = y0; y < y1; ++y) {
            const __m512i v = _mm512_maskz_loadu_epi8(lanes, grey + y * stride + x);
            sum = _mm512_mask_add_epi8(sum, _mm512_cmpgt_epu8_mask(v, limit), sum, one);
        }
        _mm512_mask_storeu_epi8(columns + x, lanes, sum);
    }
}

void countRowAvx512(const WideView& view, std::int64_t W, std::int32_t rows, const std::uint8_t* expected,
                    OverlapCounts& counts) {
    // The tables in locals: the compiler cannot tell that the counts' stores leave them alone.
    const std::uint8_t* const columns = view.columnBytes;
    const std::uint8_t* const half = view.half;
    const std::uint8_t* const fits = view.blockFits;
    const std::int32_t* const base = view.blockBase;
    const std::uint8_t* const indices = view.indices;
    const std::uint64_t* const seconds = view.seconds;
    std::int64_t both = 0, drawn = 0, target = 0;
    std::size_t b = 0;
    for (std::int64_t j = 0; j < W; j += 64, ++b) {
        const __mmask64 lanes = W - j >= 64 ? ~__mmask64{0} : (__mmask64{1} << (W - j)) - 1;
        __mmask64 bit = 0;
        if (fits[b]) {
            const std::uint8_t* from = columns + base[b];
            const __m512i low = _mm512_loadu_si512(from), high = _mm512_loadu_si512(from + 64);
            const std::uint8_t* at = indices + 128 * b;
            const __m512i first = _mm512_permutex2var_epi8(low, _mm512_loadu_si512(at), high);
            const __m512i second = _mm512_maskz_permutex2var_epi8(seconds[b], low, _mm512_loadu_si512(at + 64), high);
            // Lanes past W have a threshold of 0xff, above any sum of two counts of at most 127.
            bit = _mm512_cmpge_epu8_mask(_mm512_add_epi8(first, second), _mm512_loadu_si512(half + j));
        } else {
            for (std::int64_t k = 0; k < 64 && j + k < W; ++k) {
                std::int32_t sum = 0;
                for (std::int32_t x = view.colLo[j + k]; x < view.colHi[j + k]; ++x)
                    sum += columns[x];
                if (2 * sum >= rows * view.width[j + k])
                    bit |= __mmask64{1} << k;
            }
        }
        const __m512i want = _mm512_maskz_loadu_epi8(lanes, expected + j);
        const __mmask64 wanted = _mm512_test_epi8_mask(want, want);
        both += __builtin_popcountll(bit & wanted);
        drawn += __builtin_popcountll(bit);
        target += __builtin_popcountll(wanted);
    }
    counts.both += both;
    counts.drawn += drawn;
    counts.target += target;
}

} // namespace MatchEngine
