#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/raster.h"
#include "engine/render.h"
#include "engine/score.h"

// A bounded comparison for long text. Drawing a line costs every face in proportion to its
// length: a paragraph's lines cost tens of times a short line's, and a text of thousands of
// characters never finishes. Each pass therefore compares at most a budget of characters over
// all lines: a line that fits is compared whole; a longer one on a window of consecutive words
// (the one with the most distinct characters that fits its share), cut from the silhouette where
// its words are (words.h). A face must still have every character of the whole text.
namespace MatchEngine {

// Characters (spaces included) a pass compares at most, over all compared lines.
struct TextBudget {
    std::size_t quick = 0; // the first pass, over every face
    std::size_t fine = 0;  // the second pass, the refine stage and the overlays
};

// What each pass compares at most: with the spacing stage, about two short lines' worth, so that
// a paragraph costs little more than a line; without it, whole lines up to a limit far beyond a
// picture's lettering, so that no text, however long, makes a scan run for minutes.
inline constexpr TextBudget sampleBudget{32, 48};
inline constexpr TextBudget safetyBudget{160, 160};
TextBudget textBudget(const RankOptions& options);

// One line's window: characters [first, first + count) of its text, and its silhouette cropped
// to the ink of those words, whose top-left corner lies at (x, y) in the line's compared mask (the
// level one of a straightened line).
struct LineWindow {
    bool whole = true; // the line itself: text and mask unchanged
    // Cut at the silhouette's gaps between the words it holds (wordSpans matched the text's
    // words), not in proportion to the characters: its ends are where its words end.
    bool matched = false;
    std::size_t first = 0, count = 0;
    Mask mask;
    std::int64_t x = 0, y = 0;
};

// The window of every line (those compared: enabled, with text; the others whole). The budget
// is shared out as water fills vessels: short lines take their length, the longer ones share the
// rest equally. A long line whose words match its silhouette (wordSpans) takes its window of
// words with the most distinct characters (then the longest, then the first); without such a
// match, or when no word fits, its first words, cut from the silhouette in proportion to their
// characters at the nearest gap.
std::vector<LineWindow> lineWindows(const std::vector<RefLine>& lines, std::size_t budget);

// The lines as their windows: text, mask and box cut to the compared words (others unchanged);
// a straightened line's level mask and map cut instead, its upright box and mask kept whole.
std::vector<RefLine> windowedLines(const std::vector<RefLine>& lines, std::size_t budget);

// makeTargets over the windows: a whole line's target is makeTargets' own; a window's texts are
// the window of each form of the line's text, its alphabets the characters of each whole form.
// With `words`, a target of two words or more whose silhouette splits into as many words
// (wordSpans) also carries its words (Target::words) for the word-by-word comparison. With
// `pictured` (the settings the picture was binarised with), a line whose silhouette is at most
// picturedMaxHeight pixels high is drawn as its picture shows it (Target::pixelHeight), and
// compared whole; with `blurred` as well, so is a line whose picture is blurred (RefLine::blur at
// least blurredSpread, not straightened) up to blurredMaxHeight, its drawings blurred as it is
// (Target::blur).
std::vector<Target> makeWindowTargets(const std::vector<RefLine>& lines, std::int64_t S, std::size_t budget,
                                      bool words = false, const ExtractOptions* pictured = nullptr,
                                      bool blurred = false, bool blurredStraightened = false);

} // namespace MatchEngine
