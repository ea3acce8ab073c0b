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
// long line and the spacing stage's word placement both rest on this match.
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

} // namespace MatchEngine
