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
Mask binarize(const std::uint8_t* px, std::int64_t w, std::int64_t h, bool lightOnDark, std::int64_t recover,
              double thresholdBias);
inline Mask binarize(const GrayRaster& gray, const ExtractOptions& options) {
    return binarize(gray.px.data(), gray.w, gray.h, options.lightOnDark, options.recover, options.thresholdBias);
}

} // namespace MatchEngine
