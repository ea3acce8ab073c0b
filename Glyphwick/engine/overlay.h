#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/catalogue.h"
#include "engine/raster.h"

namespace MatchEngine {

// An overlay picture, one byte a pixel: how the line's silhouette and the face's drawing agree
// there, as bit 1 the picture's ink and bit 0 the drawing's (overlayNeither ... overlayBoth);
// overlayColours gives each its colour. A quarter of an RGBA picture's bytes: a scan's 60
// overlays of a long line are tens of megabytes, written once each.
struct OverlayImage {
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::vector<std::uint8_t> px;
};
enum : std::uint8_t { overlayNeither = 0, overlayFontOnly = 1, overlayPictureOnly = 2, overlayBoth = 3 };
// RGBA, by agreement: neither black, font only violet, picture only salmon, both near-white.
inline constexpr std::uint8_t overlayColours[4][4] = {
    {0, 0, 0, 255},
    {148, 133, 255, 255},
    {255, 122, 110, 255},
    {238, 240, 247, 255},
};

// The line's silhouette (its level one when straightened) and the face's drawing of its text
// (best apostrophe variant at overlaySize, letter-spaced by `tracking` em, without its kerning when
// `kerned` is false, its letters apart as ligatedAt says with `apart`) at W x height, each pixel
// their agreement there. Absent when no text variant draws.
std::optional<OverlayImage> overlayImage(const RefLine& line, const Face& face, std::int64_t height, double shear,
                                      double tracking = 0, bool kerned = true, bool apart = false);

} // namespace MatchEngine
