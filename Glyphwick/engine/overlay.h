#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/catalogue.h"
#include "engine/raster.h"

namespace MatchEngine {

// 8-bit RGBA pixels, 4 * w bytes per row, alpha last (always 255 here).
struct RgbaImage {
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::vector<std::uint8_t> px;
};

// The line's silhouette (its level one when straightened) and the face's drawing of its text
// (best apostrophe variant at overlaySize, letter-spaced by `tracking` em, without its kerning when
// `kerned` is false, its letters apart as ligatedAt says with `apart`) at W x height, coloured by
// agreement: both near-white, picture only salmon, font only violet, neither black. Absent when
// no text variant draws.
std::optional<RgbaImage> overlayImage(const RefLine& line, const Face& face, std::int64_t height, double shear,
                                      double tracking = 0, bool kerned = true, bool apart = false);

} // namespace MatchEngine
