#pragma once

// Pieces of the straightforward renderer shared with the scan's drawing path and the overlays;
// not for callers outside the engine.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/fonts.h"
#include "engine/raster.h"

namespace MatchEngine {

FT_Library threadFreeTypeLibrary();

struct CanvasGeometry {
    std::int64_t w = 0;
    std::int64_t h = 0;
};

// The canvas of a line `runWidthPx` wide: margins for the shear and room above and below.
CanvasGeometry canvasGeometry(double runWidthPx, double shear, double size);

// A window of the canvas: columns x0 .. x1 - 1, rows y0 .. y1 - 1 (row 0 at the top).
struct WindowBox {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The shear about the baseline as a FreeType matrix: x + shear * y.
FT_Matrix shearMatrix(double shear);

// The pen's origin on the canvas, 26.6 pixels (y up): its left margin and the baseline.
FT_Vector penOrigin(double size);

// Loads one glyph unhinted into the face's slot and places it: offset, shear about the
// baseline, then the pen's origin (penOrigin).
bool placeGlyph(FT_Face face, const PlacedGlyph& glyph, double shear, double size, FT_Outline*& outline);

// Draws the run's glyphs with anti-aliasing, compositing source-over into the grey window
// (zeroed by the caller) of a canvas `canvasHeight` rows high.
void drawRun(const Font& font, const GlyphRun& run, double shear, double size, std::uint8_t* window,
             std::int64_t canvasHeight, const WindowBox& box);

// The straightforward renderer: full canvas, ink threshold, crop to ink.
std::optional<Mask> renderRunReference(const Font& font, const GlyphRun& run, double shear, double size);

// Half away from zero, as target and overlay widths are rounded.
std::int64_t roundHalfAway(double v);

} // namespace MatchEngine
