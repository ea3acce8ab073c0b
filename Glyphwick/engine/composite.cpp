/*
 * Lays grey glyph coverage over pixels already drawn, row by row. Where SSE2 is compiled in,
 * blocks of sixteen pixels go through vector code and the scalar loop takes the rest of the row;
 * elsewhere it takes whole rows. Both give the bytes of sourceOver, so a change to its rounding
 * must be made in both.
 */
#include "engine/composite.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MatchEngine {

void compositeOver(std::uint8_t* dst, std::int64_t dstStride, const std::uint8_t* src, std::int64_t w,
                   std::int64_t h) {
    for (std::int64_t y = 0; y < h; ++y) {
        // `__restrict` promises that the two bitmaps do not overlap; callers must keep to that.
        std::uint8_t* __restrict d = dst + y * dstStride;
        const std::uint8_t* __restrict s = src + y * w;
        std::int64_t x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(127),
                      one = _mm_set1_epi16(1);
        for (; x + 16 <= w; x += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero)) == 0xffff)
                continue; // nothing of this glyph here
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero)) == 0xffff) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), b); // nothing drawn here yet
                continue;
            }
            auto over = [&](__m128i a16, __m128i b16) {
                // x = b * (255 - a) + 127 < 65536; x / 255 = (x + 1 + (x >> 8)) >> 8.
                const __m128i t = _mm_add_epi16(_mm_mullo_epi16(b16, _mm_sub_epi16(full, a16)), half);
                // For a = 100 and b = 200, t is 31127 and the shifts give 122, so 222 is stored.
                // The sum peaks at 65152 + 1 + 254 = 65407, within sixteen unsigned bits.
                return _mm_add_epi16(a16, _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8));
            };
            const __m128i low = over(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i high = over(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < w; ++x)
            d[x] = sourceOver(d[x], s[x]);
    }
}

} // namespace MatchEngine
