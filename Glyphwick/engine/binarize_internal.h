#pragma once

// How binarize divides its work; for the engine and its tests only.
#include <cstdint>

#include "engine/raster.h"

namespace MatchEngine {

// The rows a silhouette row depends on, above and below: the sum of the vertical radii of the
// morphology (each clipped to the picture's h - 1).
std::int64_t binarizeReach(std::int64_t recover, std::int64_t h);

// Beyond this reach the raster is processed whole, pass by pass, instead of in bands.
inline constexpr std::int64_t maxBandReach = 256;

// binarize with the silhouette computed in bands of `bandRows` rows (the last one shorter),
// in parallel; every band size gives the same silhouette.
Mask binarizeInBands(const std::uint8_t* px, std::int64_t w, std::int64_t h, bool lightOnDark, std::int64_t recover,
                     double thresholdBias, std::int64_t bandRows, bool wholeStrokes = false);

} // namespace MatchEngine
