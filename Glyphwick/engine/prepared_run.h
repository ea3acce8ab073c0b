#pragma once

// The scan's drawing path: a shaped line's outlines loaded once, then drawn at each slant into
// the window its outlines can touch and compared with a target. For the engine's scoring.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/fonts.h"
#include "engine/ink_compare.h"
#include "engine/raster.h"
#include "engine/render_internal.h"

namespace MatchEngine {

// A shaped line's glyph outlines, loaded once (unhinted, at the font's size) and placed at their
// pen positions, ready to be sheared and drawn at any slant without touching the font again.
struct PreparedRun {
    struct Glyph {
        std::size_t firstPoint = 0, points = 0, firstContour = 0, contours = 0;
        int flags = 0;
        std::int64_t slot = 0; // characters before its own (characterSlots): its letter-spacing
    };
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours; // end-point indices, relative to the glyph's first point
    std::vector<Glyph> glyphs;
    std::int64_t width = 0;      // typographic width, 26.6 pixels
    std::int64_t characters = 0; // characters (clusters) of the text, blank ones included
    // The outlines' exact vertical extent, 26.6 pixels above the baseline (a shear about the
    // baseline leaves it as it is); both 0 for a run without outlines.
    FT_Pos inkBottom = 0, inkTop = 0;
    // 0: the outlines are at the font's size, unhinted. Otherwise the run was loaded hinted at
    // this many pixels per em (prepareHintedRun): its points, width and extent are at that size,
    // and it is drawn there, its baseline on a pixel boundary as the hinting assumes.
    std::int64_t ownSize = 0;
    // For a small line's drawing (Target::hinted): the same run hinted at the line's pixels per
    // em, compared beside it.
    std::shared_ptr<const PreparedRun> hinted;
    // Pen positions (26.6 pixels along the baseline, before the shear) that the drawing's ink crop
    // reaches at least, as a vertical stroke from inkBottom to inkTop would: the room of a letter
    // the drawing leaves out at an end of its line, which the picture still has. None when
    // reachLeft > reachRight.
    FT_Pos reachLeft = 1, reachRight = 0;
};
// Absent when a glyph cannot be loaded as an outline: the run cannot be drawn whole.
std::optional<PreparedRun> prepareRun(const Font& font, const GlyphRun& run);
// Hinted glyph outlines of one font by size and glyph, as prepareHintedRun loaded them: a face's
// lines share most of their letters, and hinting a glyph costs far more than copying it. For
// one font only; not safe to share between threads.
class HintedGlyphs {
public:
    struct Outline {
        std::vector<FT_Vector> points;
        std::vector<char> tags;
        std::vector<short> contours;
        int flags = 0;
        FT_Pos yMin = 0, yMax = 0; // its exact vertical extent; yMax <= yMin without one
    };
    // Absent: FreeType cannot load the glyph as an outline at that size.
    const std::optional<Outline>* find(std::int64_t ppem, unsigned glyph) const;
    const std::optional<Outline>& add(std::int64_t ppem, unsigned glyph, std::optional<Outline> outline);

private:
    std::unordered_map<std::uint64_t, std::optional<Outline>> outlines_;
};

// The run as a screen shows it at `ppem` pixels per em: each glyph loaded with FreeType's light
// hinting (vertical only: baseline, x-height and horizontal strokes on the pixel grid, as
// desktop renderers draw small text by default), placed at the shaped positions scaled to that
// size. The font's own size is set back before it returns. With `cache` (this font's), glyphs
// hinted before are taken from it: the same run. Absent as prepareRun.
std::optional<PreparedRun> prepareHintedRun(const Font& font, const GlyphRun& run, std::int64_t ppem,
                                            HintedGlyphs* cache = nullptr);

// Glyph k of a prepared run as a FreeType outline whose points are taken from `points` (a copy of
// run.points that the caller may shear and move).
FT_Outline glyphOutline(const PreparedRun& run, std::size_t k, FT_Vector* points);

// Reusable buffers of one worker thread.
struct RenderScratch {
    std::vector<FT_Vector> points;
    std::vector<std::uint8_t> window, glyph;
    std::vector<FT_BBox> boxes; // control boxes of the placed outlines, 26.6 pixels
    std::vector<WindowBox> drawn; // the pixels of the glyphs drawn so far (canvas columns, FreeType rows)
    InkScratch ink;
};

// A drawn window's size; its grey levels are the scratch's window, row 0 at the top. Its first
// column is column x0 of the canvas (the pen starts at penOrigin's x there), its first row row
// y0 (the canvas's top row is 0).
struct DrawnWindow {
    std::int64_t w = 0, h = 0;
    std::int64_t x0 = 0, y0 = 0;
    InkReach reach; // the run's reach, in window columns (inside the window)
};

// The drawing of a prepared run at one shear, letter-spaced by `step` (26.6 pixels, trackedRun),
// as renderTextMask's canvas holds it before the threshold, but only the window of the canvas
// its outlines can touch (every other canvas pixel is 0): into scratch.window. Absent when no
// outline touches the canvas or FreeType fails to draw a glyph. With a `scale` other than 1, the
// run is drawn that many times its size (outlines, spacing and canvas alike): as it would show
// at size * scale.
std::optional<DrawnWindow> drawWindow(const PreparedRun& run, double shear, double size, RenderScratch& scratch,
                                      std::int64_t step = 0, double scale = 1.0);

// The drawing's ink mask from its window, exactly as renderTextMask gives it (threshold, crop to
// ink); absent without ink.
std::optional<Mask> drawMask(const PreparedRun& run, double shear, double size, RenderScratch& scratch,
                             std::int64_t step = 0);

// The drawing of a prepared run at one shear, letter-spaced by `step`, compared with a target's
// normalised mask, exactly as renderTextMask + resample + intersection over union would: absent
// when the drawing has no ink, its ink is narrower or lower than minInkExtent, or FreeType fails
// to draw a glyph. Only the outlines' bounding window of the canvas is drawn.
std::optional<Comparison> compareDrawing(const PreparedRun& run, double shear, double size, const Mask& norm,
                                         RenderScratch& scratch, std::int64_t step = 0);

} // namespace MatchEngine
