#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/raster.h"
#include "engine/score.h"

// Faces with the same shapes. Metric clones (Liberation / Arimo / Tinos / Cousine, TeX Gyre /
// URW, FreeFont / URW) and renamed copies draw a text with the same outlines under other names:
// no picture can tell them apart, so the ranking lists them as rivals that differ by a hair, and
// a user who copies one name never learns the others draw the same letters. `groupSameShapes`
// finds them among the ranked results and joins each to the best-ranked result with its shapes,
// so that the list shows them as one result under that name.
namespace MatchEngine {

struct SameShapesOptions {
    // The least intersection over union of two faces' drawings of every compared line: the
    // share of their ink that must coincide. On the public set's best faces, copies and metric
    // clones agree on 0.986 to 1 (Liberation / Arimo / Tinos, TeX Gyre Cursor / FreeMono,
    // STIX / STIX General, Gentium / Gentium Plus); another optical size (Noto Sans / Noto Sans
    // Display) on at most 0.971, a redrawn design (TeX Gyre Termes / Nimbus Roman) on 0.94.
    double agreement = 0.98;
    // The most two drawings' ink aspects (width / height) may differ, as |ln(a / b)|: the
    // drawings are compared resampled to one box, which would hide a wider or narrower cut.
    // Clones have the same aspect to 0.001.
    double aspectTolerance = 0.01;
    // A face of the leader's family at another slant is drawn sheared for the comparison only
    // when its upright drawings could give the leader's ink: a shear keeps a drawing's area, so
    // that resampled to the line's box its ink count goes as its area over its ink width, and
    // drawings that agree have ink counts within 1 - agreement and aspects within the tolerance.
    // The most |ln| by which the two uprights' ink count times aspect may differ on any line;
    // pairs the stress sets join differ by at most 0.016, a weight or width apart by 0.1 to 0.7.
    // Infinity: every such pair is drawn sheared (the same groups, more drawings).
    double shearedInkSlack = 0.1;
};

// One face's drawings of the compared lines at shear 0 and the fine size, each resampled to its
// line's fine target size (as the second pass compares them) and packed 64 pixels to a word.
// A line the face draws no form of has no drawing.
struct ShapeDrawing {
    std::vector<std::uint64_t> bits;
    double aspect = 0;    // the drawing's ink width / height before resampling
    std::int64_t ink = 0; // pixels set in bits
};
using FaceShapes = std::vector<std::optional<ShapeDrawing>>; // one per compared line

// The drawings of one face for the lines rank compares (enabled, with text), each of the first
// form of the line's text that the face covers, sheared by `shear`; empty when the face cannot
// be created.
FaceShapes drawShapes(const Face& face, const std::vector<RefLine>& lines, double shear = 0);

// Whether two faces' drawings have the same shapes: every line drawn by both, with ink aspects
// within the tolerance and an intersection over union of at least `agreement`.
bool sameShapes(const FaceShapes& a, const FaceShapes& b, const SameShapesOptions& options = {});

// Drawings made by earlier calls of groupSameShapes over the same lines, by PostScript name.
using ShapeMemo = std::unordered_map<std::string, FaceShapes>;

// The drawings of line `line` alone, from a memo of calls over `lineCount` lines: a line's own
// grouping starts with what the grouping of all lines drew (a face's drawing of a line does not
// depend on the other lines). Faces without a drawing of every line are left out.
ShapeMemo lineMemo(const ShapeMemo& all, std::size_t line, std::size_t lineCount);

// `results` in their order, each with `sameShapesAs` set to the PostScript name of the earlier
// result it joins, or left empty for a result that leads its own group. Walking best first, a
// result joins the first group whose leader has its shapes; results whose scores differ by more
// than 1 - agreement are never compared (the same drawings score alike against any picture). A
// face of the leader's family found at another slant also joins it when, sheared by the
// difference, it draws the leader's shapes: an oblique is its upright sheared, and a picture of
// the one is as much a picture of the other.
// Drawings are made in parallel, once per face; the groups do not depend on the threads. With a
// memo, faces drawn by an earlier call with that memo are not drawn again and the new drawings
// join it: a caller grouping a growing list again (the same lines) draws each face once. With
// `outlines`, faces the ranking's second pass handed on are drawn from its outlines rather than
// opened again (the same drawings).
std::vector<MatchResult> groupSameShapes(const std::vector<RefLine>& lines, std::vector<MatchResult> results,
                                         const SameShapesOptions& options = {}, ShapeMemo* memo = nullptr,
                                         const OutlineMemo* outlines = nullptr);

// How many groups (cards) the first `n` results make: results that join a group count nothing.
std::size_t groupCount(const std::vector<MatchResult>& results, std::size_t n);

} // namespace MatchEngine
