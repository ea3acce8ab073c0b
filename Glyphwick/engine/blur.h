#pragma once

#include <cstdint>
#include <optional>

#include "engine/raster.h"

// How blurred a picture's lettering is. A photograph out of focus, a scan, a resized or
// compressed picture spread each edge of the letters over a few pixels, and the binarisation
// takes the soft edges for ink: the silhouette of blurred lettering is heavier than its face,
// all the more so as its strokes are thin.
namespace MatchEngine {

// The blur of a line's picture, as the standard deviation in pixels of a Gaussian that would
// spread crisp anti-aliased lettering's edges as wide as the line's grey levels show them:
// across each edge of the silhouette (where coverage crosses one half), the partly covered
// pixels add up to 0.8 times the spread for a Gaussian edge; the crisp edge's own
// anti-aliasing (a pixel's width) is taken out. 0 for crisp lettering; absent when the grey
// levels cannot tell (no contrast, too few edges, the raster not the line's picture).
std::optional<double> lineBlur(const RefLine& line, const GrayRaster& gray);

// The w x h grey levels blurred in place by a Gaussian of standard deviation `sigma` pixels
// (rows, then columns; the raster's edges held as they are beyond it). Nothing for sigma <= 0.
void gaussianBlur(std::uint8_t* px, std::int64_t w, std::int64_t h, double sigma);

} // namespace MatchEngine
