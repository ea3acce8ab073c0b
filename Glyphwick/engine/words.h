#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/raster.h"

// A line's words on both sides of the comparison: the text split at its spaces, and the
// silhouette split at its widest gaps, matched word for word by count. The bounded sample of a
// long line and the word-by-word comparison both rest on this match.
namespace MatchEngine {

// One word of a text: bytes [begin, end) and characters (code points) [first, first + count).
struct TextWord {
    std::size_t begin = 0, end = 0;
    std::size_t first = 0, count = 0;
};

// True for the characters that separate words: the space, the tab, the no-break and other
// Unicode spaces.
bool isWordSpace(char32_t c);

// The maximal runs of characters that are not word spaces, in order; none for text that is not
// UTF-8.
std::vector<TextWord> textWords(std::string_view utf8);

// Columns [x0, x1) of a line's mask: one word's ink from its first to its last inked column.
struct WordSpan {
    std::int64_t x0 = 0, x1 = 0;
    friend bool operator==(const WordSpan&, const WordSpan&) = default;
};

// How much wider than every gap inside a word the gaps between words must be, for the split to be
// trusted: a letter gap as wide as a word gap would make the match a guess.
inline constexpr double wordGapMargin = 1.3;

// The mask split into `count` words at its count - 1 widest runs of empty columns, left to
// right. Absent when the mask has fewer gaps, or when the narrowest of those is not wider than
// wordGapMargin times the widest gap left inside a word (or not wider at all). One word: the
// whole ink.
std::optional<std::vector<WordSpan>> wordSpans(const Mask& mask, std::size_t count);

// A line's words for the word-by-word comparison: each word's columns of the line's mask with
// every row kept (so a word keeps its place between the line's top and bottom), resampled to
// `height` rows and the width its aspect gives there (targetWidth), and each word's share of the
// words' width (the shares add up to 1).
struct WordColumns {
    std::vector<Mask> norms;
    std::vector<double> weights;
};
WordColumns wordColumns(const Mask& mask, const std::vector<WordSpan>& spans, std::int64_t height);

// Columns [x0, x1) of a mask, every row kept, resampled to w x h.
Mask resampledColumns(const Mask& mask, const WordSpan& span, std::int64_t w, std::int64_t h);

} // namespace MatchEngine
