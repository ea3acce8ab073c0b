#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/fonts.h"
#include "engine/raster.h"

// Both sides of the comparison: the picture's lines as fixed-height targets, and a text drawn
// in a font as a tight ink mask.
namespace MatchEngine {

// One line prepared for comparison; immutable once made.
struct Target {
    std::vector<std::string> texts; // the line's text, then its apostrophe variants; never empty
    Mask norm;                      // the line's mask resampled to W x S
    double aspect = 0;              // line mask width / height before resampling
    // For a line compared on a sample of its words: the characters of the whole line's form k,
    // which a face must have to draw texts[k] (the sample of that form). Empty: the texts' own.
    std::vector<std::string> alphabets;
    // For a line compared word by word: its words' columns at height S and their shares of the
    // line (wordColumns), in the order of the texts' words; empty: compared as one drawing.
    std::vector<Mask> words;
    std::vector<double> wordWeights;
    // For a line whose drawings are made as its picture shows it: the height in the picture's
    // pixels of the mask it was resampled from (0: drawn at the scan's size), and the settings
    // its picture was binarised with, which its drawings are binarised with too.
    std::int64_t pixelHeight = 0;
    std::int64_t recover = 0;
    double thresholdBias = 0;
    bool wholeStrokes = false;
    // With pixelHeight: each drawing also made hinted at the pixels per em that give the
    // silhouette's height (prepareHintedRun), as screens draw small text; the better overlap kept
    // (drawings with the face's own spacing).
    bool hinted = false;
    // Each form also drawn without the face's kerning where that moves its letters (its pairs
    // placed by their advances alone, as renderers without OpenType layout place them); the
    // better overlap kept.
    bool unkerned = false;
    // The spacing search's letter-spaced drawings made with each letter its own glyph, without
    // the face's ligatures, as renderers letter-space text (lettersApart).
    bool apart = false;
    // With pixelHeight: the Gaussian blur (standard deviation, the picture's pixels) each drawing
    // is given before it is binarised, as the picture's lettering is blurred; 0 for none.
    double blur = 0;
    // For a line compared on a window of its words cut where those words end: whether the
    // window begins after the line's first character, and ends before its last. A misread is
    // likelier at a line's own ends (a stray quote, a first capital read small) than where a
    // window happens to cut it.
    bool cutBefore = false, cutAfter = false;
};

// The text, then (if it has U+0027) every ' replaced by U+2019, then (if it has U+2019) every
// U+2019 replaced by '.
std::vector<std::string> textVariants(const std::string& text);

// A mask's width / height, 0 for a mask without rows.
double maskAspect(const Mask& mask);
// The width a line of this aspect is resampled to at `height`: max(minTargetWidth,
// round(aspect * height)), halves away from zero; targets and overlays alike.
std::int64_t targetWidth(double aspect, std::int64_t height);

// Enabled lines with non-empty text, resampled to height S and width targetWidth(aspect, S);
// a straightened line's level silhouette stands for its mask.
std::vector<Target> makeTargets(const std::vector<RefLine>& lines, std::int64_t S);

// Each glyph's place among the run's characters: the number of characters (HarfBuzz clusters, a
// base letter with its marks) that begin before its own, in the run's order.
std::vector<std::int64_t> characterSlots(const GlyphRun& run);
// The run letter-spaced by `step` (26.6 pixels): each character moved right by `step` for every
// character before it, as a renderer's letter-spacing does; its width grows by step per character.
GlyphRun trackedRun(const GlyphRun& run, std::int64_t step);
// A letter-spacing in em as the step of 26.6 pixels it makes at `size`.
std::int64_t trackingStep(double trackingEm, double size);

// Whether a drawing letter-spaced by `tracking` em is shaped with the face's ligatures: not when
// letter-spaced drawings are drawn with their letters apart (Target::apart), as browsers, Pango
// and image tools draw tracked text ("f i" where the face joins "fi"): a ligature left in would
// give one letter-spacing less and shift every letter after it.
inline bool ligatedAt(double tracking, bool apart) { return !(apart && tracking != 0.0); }

// The text drawn white on black at `size` pixels, letter-spaced by `tracking` em (kerned unless
// `kerned` is false; its letters apart per ligatedAt), sheared about the baseline by `shear`,
// thresholded at inkThreshold and cropped to its ink; absent for an empty text or one that draws
// no ink.
std::optional<Mask> renderTextMask(const std::string& text, const Font& font, double shear, double size,
                                   double tracking = 0, bool kerned = true, bool apart = false);

} // namespace MatchEngine
