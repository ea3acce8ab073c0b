#pragma once

// Pieces of the renderer shared by the scoring's fast path and the overlays; not for callers
// outside the engine.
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

// Loads one glyph unhinted into the face's slot and places it: offset, shear about the
// baseline, then the pen's left margin (0.6 size) and baseline (1.4 size above the bottom).
bool placeGlyph(FT_Face face, const PlacedGlyph& glyph, double shear, double size, FT_Outline*& outline);

// Draws the run's glyphs with anti-aliasing, compositing source-over into the grey window
// (zeroed by the caller) of a canvas `canvasHeight` rows high.
void drawRun(const Font& font, const GlyphRun& run, double shear, double size, std::uint8_t* window,
             std::int64_t canvasHeight, const WindowBox& box);

// The straightforward renderer: full canvas, threshold 110, crop to ink.
std::optional<Mask> renderRunReference(const Font& font, const GlyphRun& run, double shear, double size);

// Half away from zero, as target and overlay widths are rounded.
std::int64_t roundHalfAway(double v);

} // namespace MatchEngine

namespace MatchEngine {

// A shaped line's glyph outlines, loaded once (unhinted, at the font's size) and placed at their
// pen positions, ready to be sheared and drawn at any slant without touching the font again.
struct PreparedRun {
    struct Glyph {
        std::size_t firstPoint = 0, points = 0, firstContour = 0, contours = 0;
        int flags = 0;
    };
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours; // end-point indices, relative to the glyph's first point
    std::vector<Glyph> glyphs;
    std::int64_t width = 0;      // typographic width, 26.6 pixels
};
PreparedRun prepareRun(const Font& font, const GlyphRun& run);

// Glyph k of a prepared run as a FreeType outline whose points are taken from `points` (a copy of
// run.points that the caller may shear and move).
FT_Outline glyphOutline(const PreparedRun& run, std::size_t k, FT_Vector* points);

// Reusable buffers of one worker thread.
struct RenderScratch {
    std::vector<FT_Vector> points;
    std::vector<std::uint8_t> window, glyph;
    std::vector<FT_BBox> boxes; // control boxes of the placed outlines, 26.6 pixels
    std::vector<std::int32_t> colLo, colHi, rowLo, rowHi, width;
    std::vector<std::uint16_t> columns, sums, need;
    std::vector<std::int32_t> wide; // output columns whose box is more than one column wide
    // Per sixteen output columns: the source column of the first box's start, whether the boxes'
    // sums come from byte shuffles, and the shuffle masks.
    std::vector<std::int32_t> blockBase;
    std::vector<std::uint8_t> blockFits, masks;
    std::vector<std::uint8_t> columnBytes, half, otherHalf; // column sums and majority thresholds in bytes
};

// The drawing of a prepared run at one shear compared with a target's normalised mask, exactly
// as renderTextMask + resample + intersection over union would: absent when the drawing has no
// ink or its ink is narrower or lower than 3 pixels. Only the outlines' bounding window of the canvas is drawn.
struct Comparison {
    double overlap = 0;
    std::int64_t inkW = 0, inkH = 0; // size of the drawing's ink crop
};
std::optional<Comparison> compareDrawing(const PreparedRun& run, double shear, double size, const Mask& norm,
                                         RenderScratch& scratch);

// The comparison for a drawn grey window (ww x wh, row 0 at the top): threshold 110, crop to
// ink, box-majority resample to the target's size and intersection over union, in one go.
// `Best` takes the widest kernel the processor runs (AVX2, SSSE3 or SSE2); the others force a
// narrower one, for tests. Every kernel gives the same result.
enum class InkKernel { Best, Ssse3, Portable };
std::optional<Comparison> compareInk(const std::uint8_t* grey, std::int64_t ww, std::int64_t wh, const Mask& norm,
                                     RenderScratch& scratch, InkKernel kernel = InkKernel::Best);

// Overlap of two equal-sized 0/1 rasters: |a and b| / |a or b|, 0 when neither has ink.
double intersectionOverUnion(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

} // namespace MatchEngine
