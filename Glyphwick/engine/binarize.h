#pragma once

#include <cstdint>
#include <vector>

#include "engine/raster.h"

namespace MatchEngine {

// Otsu's threshold: the grey level (0 ... 254) that best splits the levels into a dark class
// (at or below it) and a bright class; the lowest level wins ties; 128 when no split exists.
int otsuThreshold(const std::uint8_t* px, std::size_t n);
inline int otsuThreshold(const std::vector<std::uint8_t>& px) { return otsuThreshold(px.data(), px.size()); }

// The silhouette of the letters: hysteresis between Otsu's threshold and a stricter one raised
// by thresholdBias; faint ink survives within `recover` pixels of closed certain ink.
// lightOnDark false means dark letters on a light ground. The grey raster is not modified.
// With wholeStrokes, the stricter level is lowered where fewer than certainInkShare of the
// pixels above Otsu's pass it, to the highest level that that share passes (certainLevel):
// blurred thin strokes then keep certain pixels along their curves too. A picture whose certain
// ink is that share or more gets exactly the silhouette it gets without it.
Mask binarize(const std::uint8_t* px, std::int64_t w, std::int64_t h, bool lightOnDark, std::int64_t recover,
              double thresholdBias, bool wholeStrokes = false);
inline Mask binarize(const GrayRaster& gray, const ExtractOptions& options) {
    return binarize(gray.px.data(), gray.w, gray.h, options.lightOnDark, options.recover, options.thresholdBias,
                    options.wholeStrokes);
}

// The two levels binarize compares with, in levels where ink is bright (255 - v for dark letters):
// faint ink is above `weak`, certain ink above `strong`.
struct InkLevels {
    int weak = 0;
    int strong = 0;
    friend bool operator==(const InkLevels&, const InkLevels&) = default;
};
InkLevels inkLevels(const std::uint8_t* px, std::size_t n, bool lightOnDark, double thresholdBias, bool wholeStrokes);

} // namespace MatchEngine
