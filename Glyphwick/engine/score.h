#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalogue.h"
#include "engine/outlines.h"
#include "engine/render.h"
#include "engine/tuning.h"

// Scoring faces against the picture's lines, and ranking every installed face in two passes.
namespace MatchEngine {

struct FaceScore {
    double score = 0;             // mean of perLine at the chosen shear
    double shear = 0;
    std::vector<double> perLine;  // overlap of each target, in target order
    double widthRatio = 0;        // mean of (font drawing aspect / picture line aspect)
    std::vector<double> lineTracking; // letter-spacing each target was drawn with, em (0: the face's own)
    double tracking = 0;              // mean of lineTracking
    std::vector<bool> lineUnkerned;   // each target drawn without the face's kerning (Target::unkerned)
};

// One ranked candidate; identified by face.postScriptName.
struct MatchResult {
    Face face;
    double score = 0;
    std::vector<double> perLine;
    double shear = 0;
    double widthRatio = 0;
    // Set by refine: the score less the width, slant and stroke-weight differences (0 ... score),
    // and the drawing's ink density over the picture's (geometric mean over the lines; 0 when not
    // measured). rank gives likeness = score and weightRatio = 0.
    double likeness = 0;
    double weightRatio = 0;
    // Set by groupSameShapes (same_shapes.h): the PostScript name of the better-ranked result
    // whose shapes this face shares, shown as one result under that name; empty otherwise.
    std::string sameShapesAs;
    // The letter-spacing each compared line was drawn with, in em (0: the face's own spacing),
    // and its mean over the lines.
    double tracking = 0;
    std::vector<double> lineTracking;
    // Each compared line drawn without the face's kerning (RankOptions::unkerned); empty or false:
    // kerned, as the face lays its text out.
    std::vector<bool> lineUnkerned;

    bool unkerned() const { return std::find(lineUnkerned.begin(), lineUnkerned.end(), true) != lineUnkerned.end(); }
    bool lineUnkernedAt(std::size_t line) const { return line < lineUnkerned.size() && lineUnkerned[line]; }
    const std::string& id() const { return face.postScriptName; }
};

// One target's own best in one face, whatever the other targets do: its best overlap over the
// shears (the earlier shear on a tie), that shear, and the width ratio there.
struct LineScore {
    double overlap = 0;
    double shear = 0;
    double widthRatio = 0;
    double tracking = 0; // em
    bool unkerned = false;
};
using LineScores = std::vector<std::optional<LineScore>>; // one per target; absent: no drawing

// Best slant of one face over the targets: absent when, for some target, the face misses a
// character of every form of its text, or no shear gives every target a drawing. Forms the face
// cannot draw are left out. With `lines`, also each target's own best (line_rankings.h); the
// targets the face can draw are then drawn even when another one stops the combined score.
// With `searchTracking`, drawings are also compared letter-spaced to the target's width (the
// spacing that makes its ink as wide as the target's, within minTracking ... maxTracking, when
// it is at least trackingFloor either way), and the better of the two is kept: at the shears
// between the best untracked one and the slant its stretched drawing showed (not at every
// shear); a target whose untracked drawing is kept scores exactly as without the search. A target with words
// (Target::words) is compared word by word (RankOptions::words). With `climbFrom`, the shears are
// not all drawn: from the one nearest climbFrom and from the one nearest upright, each side is
// drawn one shear further while the climb's combined best or some target's own best lies at its
// last shear drawn (RankOptions::climbSlants). With `climbStride` 2 (shears half a step apart,
// in order of slant, the whole steps at every second one from the first), the climb goes over the
// whole steps alone and then draws the half steps beside its combined best and each target's own.
std::optional<FaceScore> scoreFace(const Face& face, const std::vector<Target>& targets,
                                   const std::vector<double>& shears, double size, LineScores* lines = nullptr,
                                   bool searchTracking = false, std::optional<double> climbFrom = std::nullopt,
                                   std::size_t climbStride = 1);

using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;
using CancelCheck = std::function<bool()>;

// The scan's stages beyond the plain comparison, each one switchable.
struct RankOptions {
    // Long text compared on a bounded sample of its words (sample.h); off, whole lines up to a
    // safety limit far beyond a picture's lettering.
    bool sample = true;
    // Each face's drawings also compared letter-spaced to the picture's lines (scoreFace's
    // searchTracking): tracked lettering found whatever its spacing. Off here (the plain
    // comparison); the scan model turns it on, as measured.
    bool spacing = false;
    // Each line of two words or more compared word by word where its silhouette splits into as
    // many words as its text has: each word of a drawing (split at its own widest gaps) against
    // its word of the line, the line's overlap their mean weighted by the words' widths. Word
    // spacing (justified lines) then costs nothing, and a misread character only its word.
    bool words = false;
    // Small lines compared with drawings made as their picture shows them: drawn at the line's
    // own pixel height and binarised as the picture was, with `extract`'s settings
    // (Target::pixelHeight). Off, every drawing is made at the scan's size.
    bool pictureSize = false;
    ExtractOptions extract;
    // With pictureSize: the second pass also draws each small line hinted, as screens draw small
    // text (FreeType's light hinting at the line's pixels per em: baseline, x-height and
    // horizontal strokes on whole pixels), and keeps the better overlap of the two drawings (with
    // the face's own spacing: the spacing search's letter-spaced drawings stay unhinted). A
    // screenshot's letters are hinted and a photograph's or a print's are not; at a few pixels
    // per stroke the snapping shows as a weight step.
    bool hinted = false;
    // With pictureSize: a line whose picture is blurred (RefLine::blur, measured from its grey
    // levels) is also drawn as its picture shows it up to blurredMaxHeight pixels high, each
    // drawing blurred as much before it is binarised (Target::blur): blur and binarisation make a
    // blurred picture's silhouette heavier than its face, and its bolder sibling overlapped it
    // best. In the second pass (and each line's own second look) only: binarising every face's
    // drawings of a tall line in the quick pass would double a blurred picture's scan.
    bool blurred = false;
    // With blurred: straightened lines too, their drawings blurred and binarised as the picture
    // was (the level silhouette was resampled from the picture's through the straightening's
    // map, at the picture's scale in the line's middle).
    bool blurredStraightened = false;
    // The second pass's best faces (keystoneSearchCount) also compared with each line the
    // straightening found a keystone on seen under small keystones more either way
    // (residualKeystones), each line keeping its best overlap: the keystone is measured to within
    // a point or two, and that much still moves the letters in the middle of a long line by
    // pixels. Lines without a measured keystone (or one under the search's finest step) are
    // compared as without it.
    bool keystoneSearch = false;
    // After the quick pass, each line's keystone fitted by its best faces together (the one
    // keystone their overlaps agree on, score.cpp's fitKeystones), and every face of the second
    // pass also compared with the lines seen so, a line's overlap there counting when it is
    // clearly better: a keystone the straightening could not measure (short words, script faces,
    // a few per cent) or measured a point or two off still moves a long line's letters by
    // pixels. No face scores less than without it; a picture whose lines the fit leaves as they
    // are is ranked exactly as without it.
    bool keystoneFit = false;
    // With keystoneFit: after the second pass, each line's keystone fitted again by its best faces
    // (better judges than the quick pass's: the true face is now usually among them) at the fine
    // size, on a finer grid on from the first fit's keystone and around none, and the second
    // pass's best faces compared with the lines refitted so, by the first fit's rule.
    bool keystoneRefit = false;
    // With keystoneFit: when the fit changed a line, the second pass's faces are chosen by the
    // better of each face's quick-pass score on the lines as found and on the fitted lines: a
    // keystone measured a point or two off on a long line of thin strokes leaves the line's own
    // face far down the quick pass, where no later stage sees it.
    bool fitChoosesFaces = false;
    // With keystoneFit and fitSmallLines: the fit's further rounds for the lines drawn as the
    // picture shows them (small lines, picturedMaxHeight) as for larger ones. Off, a fit that
    // changed only small lines the straightening found level (neither straightened nor unread)
    // does not choose the second pass's faces (as with fitChoosesFaces off), and the refit
    // (keystoneRefit) leaves such lines as the first fit left them. On body
    // text the fit takes the small letters' drift for a keystone on most lines; the second pass's
    // faces compared with the fitted lines mend it, while the choice (every face of the quick pass
    // compared again) and the refit, meant for a keystone the straightening mismeasured, cost a
    // paragraph about a sixth of its scan.
    bool smallLinesFitFurther = true;
    // With keystoneFit: the fit (and its second round) also fits the lines drawn as the picture
    // shows them (small lines, picturedMaxHeight): off, those lines are left as they are, since a
    // renderer's rounding of small letters' places to its pixels moves them as much as a few per
    // cent of keystone would, over a long line of body text, and heights change by under a pixel.
    bool fitSmallLines = true;
    // With fitSmallLines: small lines that the straightening found level (neither straightened nor
    // flagged as unread) are fitted too. Off, the fit sees a small line only where the
    // straightening measured a turn or keystone in it or could not read its geometry: the body text
    // of a screenshot is level, and what the fit takes there is the renderer's rounding.
    bool fitLevelSmallLines = true;
    // Before the quick pass, each line the straightening could not read (RefLine::geometryUnread:
    // a short word whose letters reach several heights, a script face) seen under a few turns and
    // keystones, every face's quick pass judging each view; the view whose best overlaps, together,
    // beat the line as it is clearly is the line the scan compares. The keystone fit is judged by
    // the quick pass's best faces on the line as found, which are the faces its turn or keystone
    // favours: the line's own face, far down that pass, never sees the line level.
    bool viewSearch = false;
    // The second pass also draws each line's text without the face's kerning where that moves
    // its letters, and keeps the better overlap: renderers that place letters by their advances
    // alone (no OpenType layout: image tools, older software, many sign and print programs) draw
    // a face's kerned pairs ("LY", "AV", "To") apart, a stroke's width or more at display sizes.
    bool unkerned = false;
    // With spacing: the letter-spaced drawings made with each letter its own glyph, without the
    // face's ligatures (Target::apart), as browsers, Pango and image tools letter-space text:
    // tracked "fi" drawn joined has one letter-spacing less than the picture's, and every letter
    // after it stands a spacing to the left.
    bool lettersApart = false;
    // Each face's slants climbed rather than all drawn (scoreFace's climbFrom): the quick pass
    // from upright, the second pass from the face's quick-pass slant and from upright, each
    // line's own second look from that line's and from upright; a climb stops one slant past
    // each best, its combined one and each line's.
    // Overlap falls away on both sides of a face's best slant, so this keeps the bests while an
    // upright face on an upright picture draws 2 of the quick pass's 4 slants and 3 of the
    // second pass's 12.
    bool climbSlants = false;
    // Pass two (and each line's own second look) draws at slants half a step apart
    // (tuning.h's halfStepShears rather than fineShears): a true italic and its own upright
    // sheared to its slant overlap a picture of the italic within a point or two, and a face
    // whose best slant falls between two steps loses about as much.
    bool halfSlants = false;
    // A line no face draws well in the quick pass (its best overlap under misreadSuspect) is also
    // compared with each face's drawing broken at one character: the characters before it where
    // they are, those after it moved as a block, at most one character left out between the two,
    // the room between them fitted to the line (the break chosen from one drawing, then drawn
    // exactly, its slant climbed). When the best broken overlap beats the best whole one by
    // misreadGain, the text is taken as misread there (a wrong letter of another width, an extra
    // or a missing one: every letter after it out of place, the whole line squeezed or
    // stretched), and every face keeps the better of its two overlaps on it, in both passes. A
    // misread letter then costs the letters it touches, not the line. Lines not taken as misread
    // score exactly as without it.
    bool misreads = false;
    // With misreads, a drawing may also be broken at either end of its line: its first or last
    // character left out, or none, and room left for the letter the picture has there (the
    // drawing's ink crop reaches across it), fitted as a break's room is. A misread first or last
    // letter (a capital read small, a stray quote, a final "s" for "d") then costs that letter,
    // not the stretch of the whole line to its box. Lines compared word by word break inside only;
    // a long line compared on a window of its words breaks only at the line's ends it holds.
    bool misreadEnds = false;
    // Faces the second pass scores again at the fine size: the quick pass's best.
    std::size_t fineCount = fineCut;
    // Where the second pass hands on each face's outlines of the lines (outlines.h), for the
    // refine stage and the same-shapes groups to draw from; null: nowhere. Changes no result.
    OutlineMemo* outlines = nullptr;
};

// What rank's passes tell an observer besides their results: each face's own scores per line
// (line_rankings.h). Called from worker threads, once per face scored.
struct PassObserver {
    std::function<void(std::size_t faceIndex, LineScores&&)> coarse; // pass one, by index in faces
    std::function<void(const Face&, LineScores&&)> fine;             // pass two
};

// The slants the second pass draws (fineShears, or halfStepShears with halfSlants), and the
// stride of a climb over them (scoreFace's climbStride): the whole steps.
std::vector<double> secondPassShears(const RankOptions& options);
std::size_t secondPassClimbStride(const RankOptions& options);

// The lines as the second pass compares them (at fineTargetHeight, with the options' sample,
// words and drawings at the picture's size): one line's own second look is made from the same.
std::vector<Target> fineTargets(const std::vector<RefLine>& lines, const RankOptions& options);
// The lines as the quick pass compares them (at coarseTargetHeight, with the options' sample,
// words and the picture's size), as the keystone fit sees them too.
std::vector<Target> coarseTargets(const std::vector<RefLine>& lines, const RankOptions& options);

// Both passes over the faces, best first: all faces at coarseSize with the coarse shears, then
// the options' fineCount best at fineSize with the fine shears (tuning.h). Callbacks run on worker threads;
// either may be empty. An observer does not change the results.
std::vector<MatchResult> rank(const std::vector<RefLine>& lines, const std::vector<Face>& faces,
                              const ProgressCallback& onProgress = {}, const CancelCheck& isCancelled = {},
                              const RankOptions& options = {}, const PassObserver* observer = nullptr);

// The numbers a result's slant and width caption shows: the slant as an angle in degrees
// (positive leans right) and the width ratio.
struct SlantWidth {
    double degrees = 0;
    double widthRatio = 1;
};
SlantWidth slantWidth(const MatchResult& result);

} // namespace MatchEngine
