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

// A band of rows of a row profile, both ends inclusive.
struct RowBand {
    std::int64_t start;
    std::int64_t end;
};
// The bands segmentLines keeps from the row profile of a w x h silhouette: runs of rows with more
// ink than the row threshold, joined across small gaps, too-low bands dropped. The profile may
// be longer than h (rows taken across a turn); w and h set the thresholds.
std::vector<RowBand> textBands(const std::vector<std::int64_t>& profile, std::int64_t w, std::int64_t h,
                               double minLineHeightRatio);

} // namespace MatchEngine
