#pragma once

#include <cstdint>
#include <vector>

#include "engine/raster.h"

namespace MatchEngine {

// Splits a silhouette into horizontal lines of text, top to bottom: runs of inked rows, joined
// across small gaps (so accents and dots stay with their letters), too-low bands dropped, each
// band cropped to its ink. Each line gets a new random id, empty text, enabled.
std::vector<RefLine> segmentLines(std::int64_t w, std::int64_t h, const std::uint8_t* d, double minLineHeightRatio);
inline std::vector<RefLine> segmentLines(const Mask& mask, double minLineHeightRatio) {
    return segmentLines(mask.w, mask.h, mask.d.data(), minLineHeightRatio);
}

} // namespace MatchEngine
