#pragma once

// The engine's tuning numbers, each written once with its reason. Drawing sizes are in pixels
// of the canvas (a point is a pixel); lengths given "per em" are multiples of the drawing size.
#include <array>
#include <cstddef>
#include <cstdint>

namespace MatchEngine {

// ---- drawing a text ----
// A drawn grey level above this counts as ink: a little under half of white, so anti-aliased
// edges count where the glyph covers a little under half of the pixel.
inline constexpr std::uint8_t inkThreshold = 110;
// The pen starts this far from the canvas's left edge, so that letters leaning left at a
// negative shear, and side bearings below zero, stay on the canvas.
inline constexpr double penLeftPerEm = 0.6;
// The baseline lies this far above the canvas's bottom edge: room for descenders, and the
// line about which a shear leans the letters.
inline constexpr double baselinePerEm = 1.4;
// Canvas height: the baseline's room below plus 1.2 em above it for caps, accents and ascenders.
inline constexpr double canvasHeightPerEm = 2.6;
// Canvas width beyond the text's advance: both margins, plus this much per unit of shear for
// the lean of tall letters.
inline constexpr double canvasMarginPerEm = 2.0;
inline constexpr double canvasShearMarginPerEm = 3.0;
// The smallest canvas side, whatever the size and text.
inline constexpr std::int64_t minCanvasSide = 16;
// A drawing whose ink is narrower or lower than this says nothing about a shape: no comparison.
inline constexpr std::int64_t minInkExtent = 3;

// ---- binarisation ----
// With ExtractOptions::wholeStrokes, the certain-ink level is lowered, where it must be, until
// at least this share of the ink (the pixels above Otsu's level) is certain. Crisp lettering has
// far more (0.33 to 0.99 on the public set, whose blurred pictures included; 0.61 for a thin light
// face drawn dark brown on tan); blur holds a thin stroke's core short of the certain level, so
// that only a few pixels of its straight parts stay certain (0.11 for that face under a blur of
// 0.8 pixel, 0.00 to 0.02 at 0.9 to 1.6) and the curves and diagonals the hysteresis cannot
// reach from them are lost.
inline constexpr double certainInkShare = 0.25;

// ---- targets ----
// A line's silhouette is resampled to this width at the least, however narrow the line.
inline constexpr std::int64_t minTargetWidth = 8;

// ---- ranking in two passes ----
// Pass one: every face, drawn at 96 px against targets 88 px high, at four slants (upright to
// a strong italic): cheap enough for thousands of faces.
inline constexpr std::int64_t coarseTargetHeight = 88;
inline constexpr double coarseSize = 96;
inline constexpr std::array<double, 4> coarseShears = {0.0, 0.08, 0.16, 0.24};
// Pass two: the best faces of pass one only, drawn larger (150 px against targets 168 px high)
// at twelve slants, back-slanted included, to separate close relatives.
inline constexpr std::size_t fineCut = 300;
inline constexpr std::int64_t fineTargetHeight = 168;
inline constexpr double fineSize = 150;
inline constexpr std::array<double, 12> fineShears = {-0.06, -0.03, 0.0,  0.03, 0.06, 0.09,
                                                      0.12,  0.15,  0.18, 0.21, 0.24, 0.28};
// With RankOptions::halfSlants, pass two's slants at half the step: the fine shears and the
// midpoints between them, so that the fine shears are every second one. A face drawn 0.015 off
// the picture's slant leans its ascenders a pixel or two off at the fine size, about what
// separates an italic from its own upright sheared, so whichever of the two happens to fall
// nearer a step wins.
inline constexpr std::array<double, 23> halfStepShears = {
    -0.06, -0.045, -0.03, -0.015, 0.0,   0.015, 0.03, 0.045, 0.06, 0.075, 0.09, 0.105,
    0.12,  0.135,  0.15,  0.165,  0.18,  0.195, 0.21, 0.225, 0.24, 0.26,  0.28};
// Pass one reports progress after every this many faces (and after the last): often enough for
// a smooth bar, seldom enough not to flood the main thread.
inline constexpr std::int64_t progressStep = 25;

// ---- letter-spacing (the spacing search) ----
// The letter-spacing a drawing may be given to fit a line's width, in em: from slightly tight
// to the widest tracking of capitals in headings and logos.
inline constexpr double minTracking = -0.1;
inline constexpr double maxTracking = 0.4;
// A fitting letter-spacing under this, either way, is not tried: a face's own drawing differs
// from the picture's width by about this much through the silhouette's edges and the drawing's
// rounding alone.
inline constexpr double trackingFloor = 0.02;
// The fitted letter-spacing is then refined on the overlap by this much at a time, at most this
// many times each way: a pixel of blur at a small picture's ink edges moves the fit by a few
// hundredths of an em on a short word.
inline constexpr double trackingRefinement = 0.01;
inline constexpr int trackingRefinementSteps = 4;

// ---- drawing as the picture shows it ----
// A line's silhouette at most this many pixels high is compared with drawings made at its own
// pixel size and binarised as the picture was: at a few pixels per stroke, the binarisation's
// soft edges and closing (counters of 2 or 3 pixels filled) weigh as much as the letters, and a
// face drawn large and resampled is far lighter than the same face as pictured. Taller lines
// keep the large drawings: there a drawing at the picture's size only adds the noise of its
// pixel grid (measured: up to 64 pixels cost clean 30 to 60 pixel headings their first place
// between close siblings).
inline constexpr std::int64_t picturedMaxHeight = 32;
// The ground left around such a drawing before it is binarised, as a picture has around its
// letters: wider than the binarisation's closing.
inline constexpr std::int64_t picturedMargin = 4;
// A line whose picture is blurred (lineBlur) by at least this spread is drawn as its picture
// shows it up to blurredMaxHeight pixels high as well, its drawings blurred as the picture is
// before they are binarised: the binarisation takes a blurred picture's soft edges for ink, so
// its silhouette is heavier than its face by more than a crisp drawing resampled can show.
// Crisp pictures measure up to about 0.75 (JPEG ringing, renderers' anti-aliasing). A drawing is
// blurred by blurredDrawingScale times the measured spread: on the public set and on the blurred
// stress set, 1.2 times put more faces first than the spread itself (less a crisp drawing's
// own, 0.25) or 1.4 times. Measured as well: a spread of 0.7 lost a public picture, and blurred
// lines up to the fine target's height (168) drawn so lost phone-like pictures. Straightened
// lines drawn so (RankOptions::blurredStraightened) gained 248 phone-like pictures five first
// places (README, "Whole strokes"); 0.6 times for them instead gained as many.
inline constexpr double blurredSpread = 0.8;
inline constexpr double blurredDrawingScale = 1.2;
inline constexpr std::int64_t blurredMaxHeight = 64;
// Below this many pixels per em, hinting has too few pixels to place strokes on: small lines
// are drawn unhinted there.
inline constexpr std::int64_t minHintedSize = 6;

// ---- keystones searched in the comparison ----
// The keystones a keystoned line is also seen under, beside its measured one, and how many of the
// second pass's best faces are compared so: a point or two either way is what the straightening
// cannot tell from the letters' own differences of height; the true face is then among the
// first few dozen (measured: 60 rather than 30 gained 3 of 240 keystoned pictures and one
// phone-like one, at the same scan time within the noise).
inline constexpr std::array<double, 4> residualKeystones = {-0.03, -0.015, 0.015, 0.03};
inline constexpr std::size_t keystoneSearchCount = 60;

// ---- unread lines seen under turns and keystones (RankOptions::viewSearch) ----
// A line whose geometry the straightening could not read is seen turned by each of these (degrees)
// and under each of these keystones, either way, then under each keystone at the best turn and the
// next turn beyond it (turns in increasing order); each
// view is judged by the mean of the best keystoneFitTop quick-pass overlaps among all faces, and
// the best view is taken when it beats the line as it is by this share.
inline constexpr std::array<double, 4> viewTurns = {2, 4, 6, 8};
inline constexpr std::array<double, 3> viewKeystones = {0.07, 0.14, 0.21};
inline constexpr double viewGain = 0.03;

// ---- keystones fitted by the quick pass's best faces ----
// How far (pixels of the line) the fit's keystones move a line's letters, either way: from under
// a light face's stroke to what a 30 % keystone does to a short word; then half the first step
// either side of the best. Keystones beyond keystoneFitMax are not tried (the straightening
// believes none beyond 35 %).
inline constexpr std::array<double, 6> keystoneFitShifts = {1.5, 3, 4.5, 6, 9, 13.5};
inline constexpr double keystoneFitMax = 0.3;
// The quick pass's best faces that fit the keystone, and how many of their best overlaps at each
// keystone are averaged: several, so that no single face's room to fit decides, and few enough
// that the true face's peak shows among relatives that peak elsewhere.
inline constexpr std::size_t keystoneFitCount = 20;
inline constexpr std::size_t keystoneFitTop = 5;
// The fitted keystone is taken when that mean beats the line as it is by this share; a face's
// overlap with the fitted line then counts when it beats the face's own by the second share: a
// keystone moves letters along a line as a little more width in one half and less in the other
// does, which a width sibling can take for its own. Measured (README): without the second share,
// the public set lost two first places to width siblings (Junicode Expanded / SemiExpanded, Noto
// Sans Display / Noto Sans), with it one; a first share of 0.05 instead lost one as well but gave
// up about half of what the keystoned pictures gained.
inline constexpr double keystoneFitGain = 0.01;
inline constexpr double keystoneFitLineGain = 0.05;
// The fit again after the second pass (RankOptions::keystoneRefit): its shifts step by this many
// pixels, this many steps on from the first fit's shift away from none (the first fit lands
// between none and the true keystone) and this many either side of none; then the second pass's
// best this many faces are compared with the lines refitted so.
inline constexpr double keystoneRefitStep = 0.75;
inline constexpr int keystoneRefitSteps = 4;
inline constexpr int keystoneRefitAroundNone = 2;
inline constexpr std::size_t keystoneRefitCompared = 60;
// With RankOptions::fitChoosesFaces: how many faces beyond the quick pass's best the fitted lines
// may add to the second pass, each one more costing a second-pass face's drawings. The faces they
// brought to the top of keystoned pictures stood within the first 170 by the better of their
// scores, most within the first 15; 40 gave the same ranks as 100 on the 360 keystone and
// phone-like pictures, at 1.08 against 1.34 times a flat picture's scan.
inline constexpr std::size_t fitChoiceExtra = 40;

// ---- misread letters (RankOptions::misreads) ----
// A line's drawing broken at one character: the characters before it drawn where they are, the
// ones after it moved as a block, with at most this many characters left out between the two
// (0: the picture has a letter the text lacks; 1: one letter of the text is wrong or extra).
inline constexpr std::int64_t misreadSkipped = 1;
// The room left between the two pieces, fitted to the line's width, lies within these bounds
// (em): from a touching pair to a wide capital.
inline constexpr double misreadMinGap = -0.1;
inline constexpr double misreadMaxGap = 1.5;
// The fitted room is then refined on the overlap by this much at a time, at most this many steps
// each way: the fit takes the face's letters to be as wide as the picture's.
inline constexpr double misreadGapStep = 0.03;
inline constexpr int misreadGapSteps = 3;
// A line whose best overlap in the quick pass is under this is compared broken by every face
// (whose cost is some drawings a face): a text read right draws that well in its own face. It
// is taken as misread when the best broken overlap beats the best whole one by misreadGain; the
// quick pass refines the room between the pieces by misreadCoarseSteps, the second pass by
// misreadGapSteps.
inline constexpr double misreadSuspect = 0.6;
inline constexpr double misreadGain = 0.1;
inline constexpr int misreadCoarseSteps = 1;

// ---- overlays ----
// Overlay drawings are made larger than either pass, so that their resampled edges are clean,
// and shown this many pixels high.
inline constexpr double overlaySize = 170;
inline constexpr std::int64_t overlayHeight = 200;

} // namespace MatchEngine
