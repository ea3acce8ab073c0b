#pragma once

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
};

// Each line's text becomes the strings of the fragments whose vertical overlap with its box is
// strictly greater than 0.45 x the smaller of the two heights, ordered by left edge (stable),
// joined with one space and trimmed of white space and line breaks; empty when none overlaps.
// A fragment may go to several lines; fragments overlapping no line enough are ignored.
std::vector<MatchEngine::RefLine> assignFragments(std::vector<MatchEngine::RefLine> lines,
                                                  const std::vector<TextFragment>& fragments);

// Where the recogniser looks: the whole picture with its own page layout analysis, or each
// detected line's box with a margin of a quarter of its height, read as one raw line of text
// (the default: it reads slightly better on pictures of lettering).
enum class RecognitionRegion { wholePicture, eachLine };

// Reads the picture's text from its grey levels (the picture, not the silhouette), at text-line
// level. Tesseract reads dark letters on a light ground, so the picture is handed over inverted
// when lightOnDark is set. Absent when the recogniser cannot be started or fails. One recogniser
// per process, made on first use and kept; calls are serialised.
std::optional<std::vector<TextFragment>> readTextFragments(const MatchEngine::GrayRaster& picture, bool lightOnDark,
                                                           const std::vector<MatchEngine::RefLine>& lines,
                                                           RecognitionRegion region = RecognitionRegion::eachLine);

// The lines with the texts read on them; unchanged when recognition fails or reads nothing.
std::vector<MatchEngine::RefLine> recognizeText(const MatchEngine::GrayRaster& picture, bool lightOnDark,
                                                std::vector<MatchEngine::RefLine> lines,
                                                RecognitionRegion region = RecognitionRegion::eachLine);

} // namespace Glyphwick
