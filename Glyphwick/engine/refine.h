#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/raster.h"
#include "engine/score.h"

// A second look at the ranking's best results: the overlap of silhouettes is blind to how wide
// a face is, to whether its slant is its own or a shear, and to the stroke weight that
// binarisation thickens. `refine` re-orders by a likeness that adds those three.
namespace MatchEngine {

// How much each difference costs, in points of overlap.
struct RefineWeights {
    double width = 0.4;   // per unit of |ln widthRatio|
    double slant = 0.05;  // per unit of |shear|: among near ties, a face drawn upright wins
    double stroke = 0.25; // per unit of |ln weightRatio|
    // A blurred line's drawings (RefLine::blur at least blurredSpread) measured as its picture
    // shows them: blurred as much (at the drawing's scale) and their coverage taken relative to
    // their own solid ink, as the picture's is. Blur keeps a thin stroke's core short of the
    // letters' colour, so the picture's coverage, relative to its solid ink, comes out heavier
    // than the crisp drawing's, and the next heavier weight measured closer. Off: every drawing
    // measured crisp.
    bool blurredStrokes = false;
};

// The picture's ink density in one line: the grey levels turned into ink coverage (0 to 1)
// near the line's silhouette, summed over the box where coverage passes the drawing's
// threshold, divided by that box's area. A straightened line is measured on its level
// silhouette over the grey levels resampled under it. Absent when the line's box is not inside
// the picture, or its letters do not stand out from the ground.
std::optional<double> pictureInkDensity(const RefLine& line, const GrayRaster& gray);

// The same for a text drawn in a font (anti-aliased grey levels at `shear`, letter-spaced by
// `tracking` em); absent without ink.
// With `blur` (a Gaussian's standard deviation in pixels of a line `lineHeight` pixels high), the
// drawing is blurred as that line's picture is, scaled to the drawing's ink height, and its
// coverage taken relative to its own solid ink, as pictureInkDensity takes the picture's.
std::optional<double> drawingInkDensity(const std::string& text, const Font& font, double shear, double size,
                                        double tracking = 0, double blur = 0, double lineHeight = 0);

// Drawing densities measured by earlier refine calls, by face, text, shear and tracking: a scan
// refining its combined list and then each line's own list draws a face's line once when the
// lists share the face at the same slant and spacing. Safe to share between threads.
class DensityMemo {
public:
    std::optional<std::optional<double>> find(const std::string& key) const;
    void add(const std::string& key, std::optional<double> density);

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::optional<double>> densities_;
};

// `results` (best first, as rank gives them) with `likeness` and `weightRatio` set and ordered
// by likeness, highest first; equal likenesses keep their order. likeness = score less the
// weighted width, slant and stroke differences, never below 0. The stroke term counts the lines
// (enabled, with text, as rank compares them) whose density both sides give; without any, a
// result's weightRatio is 0 and it gets no stroke term. Results are measured in parallel. With a
// memo, drawings measured by an earlier call with it are not drawn again (the same values); with
// `outlines`, faces the ranking's second pass handed on are drawn from its outlines rather than
// opened again (the same drawings).
std::vector<MatchResult> refine(const std::vector<RefLine>& lines, const GrayRaster& gray,
                                std::vector<MatchResult> results, const RefineWeights& weights = {},
                                DensityMemo* memo = nullptr, const OutlineMemo* outlines = nullptr);

} // namespace MatchEngine
