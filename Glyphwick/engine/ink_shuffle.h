#pragma once

// Pieces of the byte-shuffling kernels, included by each kernel file and compiled with its own
// instruction set: everything here has internal linkage, so no copy built for one set can stand
// in for another's.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/ink_kernels.h"

namespace MatchEngine {

// Whether output column j of a row of `rows` source rows is drawn, from its box one by one.
static inline bool drawnAt(const ShuffleView& v, std::int64_t j, std::int32_t rows) {
    std::int32_t sum = 0;
    for (std::int32_t x = v.colLo[j]; x < v.colHi[j]; ++x)
        sum += v.columnBytes[x];
    return 2 * sum >= rows * v.width[j];
}

// Output columns from..W - 1 one by one.
static inline void countBytesTail(const ShuffleView& v, std::int64_t from, std::int64_t W, std::int32_t rows,
                                  const std::uint8_t* expected, OverlapCounts& counts) {
    for (std::int64_t j = from; j < W; ++j) {
        const std::int64_t bit = drawnAt(v, j, rows) ? 1 : 0;
        counts.both += bit & expected[j];
        counts.drawn += bit;
        counts.target += expected[j];
    }
}

// 0xff in the lanes of block b's drawn pixels.
static inline __m128i blockDrawn(const ShuffleView& v, std::size_t b, std::int32_t rows) {
    if (!v.blockFits[b]) {
        alignas(16) std::uint8_t lanes[16];
        for (std::size_t k = 0; k < 16; ++k)
            lanes[k] = drawnAt(v, static_cast<std::int64_t>(16 * b + k), rows) ? 0xff : 0;
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
    const std::uint8_t* from = v.columnBytes + v.blockBase[b];
    const std::uint8_t* m = v.masks + (b / 2) * 128 + (b % 2) * 16;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    // Masks of one block are 32 bytes apart (interleaved with the other block of its pair).
    const __m128i first = _mm_or_si128(_mm_shuffle_epi8(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m))),
                                       _mm_shuffle_epi8(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 32))));
    const __m128i second =
        _mm_or_si128(_mm_shuffle_epi8(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 64))),
                     _mm_shuffle_epi8(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 96))));
    const __m128i sums = _mm_add_epi8(first, second);
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.half + 16 * b));
    return _mm_cmpeq_epi8(_mm_max_epu8(sums, half), sums);
}

// Byte lanes count at most one per step; 255 steps, then they are summed into 64-bit totals.
static constexpr std::int64_t stepsPerFlush = 255;

} // namespace MatchEngine
