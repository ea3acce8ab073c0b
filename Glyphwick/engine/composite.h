#pragma once

// Source-over compositing of anti-aliased glyph coverage in grey, for the two drawing paths.
#include <cstdint>

namespace MatchEngine {

// Coverage a, then b drawn over it: a + b * (1 - a), as the platform composites overlapping
// glyphs. x / 255 is computed exactly as (x + 1 + (x >> 8)) >> 8 for the values that occur here;
// for b = 255 or a = 0 the result is exactly 255 or b.
inline std::uint8_t sourceOver(unsigned a, unsigned b) {
    const unsigned x = b * (255 - a) + 127;
    return static_cast<std::uint8_t>(a + ((x + 1 + (x >> 8)) >> 8));
}

// Source-over of a grey bitmap (w x h, rows w bytes apart) onto the pixels at `dst` (rows
// `dstStride` apart), pixel by pixel as sourceOver.
void compositeOver(std::uint8_t* dst, std::int64_t dstStride, const std::uint8_t* src, std::int64_t w,
                   std::int64_t h);

} // namespace MatchEngine
