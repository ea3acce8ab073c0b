#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "engine/raster.h"

// Text recognition of the picture's lines (Tesseract, French then English, dictionaries off)
// and the rule that gives each detected line the text of the fragments lying on it.
namespace Glyphwick {

// The recogniser's languages, by the names of their model files (NAME.traineddata).
const QStringList& recognitionLanguages();

// The folder with the recogniser's models (a .traineddata file per language): `chosen` when it
// is not empty (the environment's GLYPHWICK_TESSDATA; no other folder is tried then), else the
// installed layout's share/glyphwick/tessdata beside the program's bin folder, else, for a
// program inside the build tree `buildDir`, that tree's share/glyphwick/tessdata. Absent when
// the folder lacks a model.
std::optional<QString> findModelFolder(const QString& chosen, const QString& programDir, const QString& buildDir);

// Whether the recogniser runs: its models are found and load (tried again at each call until
// they do).
bool recognitionAvailable();

// One piece of text the recogniser read, with its box in picture pixels (y downward).
struct TextFragment {
    MatchEngine::Rect rect;
    std::string text; // UTF-8
    // The straightened line it was read on, alone (see recognizeText); absent otherwise.
    std::optional<std::size_t> line;
};

// Each line's text becomes the strings of the fragments whose vertical overlap with its box is
// strictly greater than 0.45 x the smaller of the two heights, ordered by left edge (stable),
// joined with one space and trimmed of white space and line breaks; empty when none overlaps.
// A fragment may go to several lines; fragments overlapping no line enough are ignored.
std::vector<MatchEngine::RefLine> assignFragments(std::vector<MatchEngine::RefLine> lines,
                                                  const std::vector<TextFragment>& fragments);

// Where the recogniser looks: the whole picture with its own page layout analysis, or each
// detected line's reading region (readingRegion) straightened by readingShear and scaled by
// readingScale, read as one raw line of text (the default: it reads better on pictures of
// lettering).
enum class RecognitionRegion { wholePicture, eachLine };

// The part of the picture read for line i of `lines` (top to bottom), in picture pixels: its box
// with a margin of a quarter of its height (at least 4 pixels) on every side, kept off the
// neighbouring lines (at most half the gap to them) except a neighbour at most 0.4 x as tall and
// at most half the line's height away (a row of accents or dots set apart by the segmentation),
// which is taken in whole with a tenth of the height (at least 2 pixels) beyond; clipped to the
// w x h picture.
struct ReadingRegion {
    int x0, y0, x1, y1; // x1, y1 exclusive
    bool operator==(const ReadingRegion&) const = default;
};
ReadingRegion readingRegion(const std::vector<MatchEngine::RefLine>& lines, std::size_t i, std::int64_t w,
                            std::int64_t h);
// The same for a straightened line i, in the pixel grid of its level silhouette (which lies at
// 0 ... w, 0 ... h of it): the silhouette with the same margins, kept off the neighbouring lines
// (their ink over the line's length, seen in its grid) by the same rule; not clipped, as the
// grey levels are sampled through the line's map.
ReadingRegion straightReadingRegion(const std::vector<MatchEngine::RefLine>& lines, std::size_t i);

// The height a line's box is scaled to before it is read: capitals then stand about 30 px tall,
// the size the recogniser reads best (smaller lettering loses strokes, larger reads less well).
inline constexpr double readingLineHeight = 40;
// The factor by which a line's crop is scaled before it is read: readingLineHeight / lineHeight,
// at most 8 (a line a few pixels tall is no lettering to enlarge further), 1 for no height.
double readingScale(double lineHeight);

// How far a line's letters lean, as a shear: the horizontal shift per pixel upward (positive when
// they lean right) that, taken out of the line's silhouette, makes its column profile most
// peaked (the sum of the squared ink counts of its columns). Searched from -0.2 to 0.6 in steps
// of 0.025; 0 for a silhouette without ink.
double lineSlant(const MatchEngine::Mask& mask);

// The shear taken out of a line before it is read, from its lineSlant: none below 0.1 (about 6
// degrees: upright lettering and a slight lean read well as they are), else 0.7 of it. Strongly
// slanted lines lose apostrophes, accents and letters in the recogniser; straightened, they
// read like upright ones. The profile's estimate runs high on italic and round letters, so only
// part of it is taken out, leaving a lean the recogniser reads well.
double readingShear(double slant);

// The grey crop read for `region`: dark letters on a light ground (inverted when lightOnDark),
// with `shear` taken out about the region's middle row: each row is moved by shear x (row -
// middle) to the right, so that letters leaning right by `shear` stand upright. A straightened
// crop is widened on both sides by the largest shift (rounded up) and is linear between two
// pixels; what comes from beside the region is its ground, the median of the region's border
// pixels. Shear 0 gives the region's pixels unchanged.
QImage readingCrop(const MatchEngine::GrayRaster& picture, bool lightOnDark, const ReadingRegion& region,
                   double shear = 0);

// Reads the picture's text from its grey levels (the picture, not the silhouette), at text-line
// level. Tesseract reads dark letters on a light ground, so the picture is handed over inverted
// when lightOnDark is set. Absent when the recogniser cannot be started or fails. One recogniser
// per process, made on first use and kept; calls are serialised.
std::optional<std::vector<TextFragment>> readTextFragments(const MatchEngine::GrayRaster& picture, bool lightOnDark,
                                                           const std::vector<MatchEngine::RefLine>& lines,
                                                           RecognitionRegion region = RecognitionRegion::eachLine);

// The lines with the texts read on them; unchanged when recognition fails or reads nothing.
// Read line by line, a straightened line is read on its level grey levels and takes what was
// read there, and only that: the upright boxes of turned lines overlap their neighbours', so
// that the overlap rule would hand it their texts too. The other lines follow assignFragments.
std::vector<MatchEngine::RefLine> recognizeText(const MatchEngine::GrayRaster& picture, bool lightOnDark,
                                                std::vector<MatchEngine::RefLine> lines,
                                                RecognitionRegion region = RecognitionRegion::eachLine);

} // namespace Glyphwick
