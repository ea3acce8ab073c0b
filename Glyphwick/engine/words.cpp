/*
 * Finds words in a text and, separately, in the ink of a mask, then cuts the mask into one
 * resampled piece per word. wordSpans needs the word count from its caller and returns column
 * ranges; wordColumns sends each range through resampledColumns. The functions share no state, and
 * a text or mask that cannot be split gives an empty or absent result.
 */
#include "engine/words.h"

#include <algorithm>

#include "engine/render.h"
#include "engine/utf8.h"

namespace MatchEngine {

bool isWordSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::vector<TextWord> textWords(std::string_view utf8) {
    std::vector<TextWord> words;
    const auto chars = decodeUtf8(utf8);
    if (!chars)
        return words;
    std::size_t byte = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < chars->size(); ++i) {
        const char32_t c = (*chars)[i];
        // The byte length is worked out again from the code point; it matches the input because
        // decodeUtf8 refuses overlong forms.
        const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (isWordSpace(c)) {
            inWord = false;
        } else {
            // A word opens empty and grows with each character: "é b" gives bytes [0, 2) and [3,
            // 4), with first characters 0 and 2.
            if (!inWord)
                words.push_back({byte, byte, i, 0});
            inWord = true;
            words.back().end = byte + length;
            ++words.back().count;
        }
        byte += length;
    }
    return words;
}

std::optional<std::vector<WordSpan>> wordSpans(const Mask& mask, std::size_t count) {
    if (count == 0 || mask.w < 1 || mask.h < 1)
        return std::nullopt;
    std::vector<std::uint8_t> inked(static_cast<std::size_t>(mask.w), 0);
    for (std::int64_t y = 0; y < mask.h; ++y)
        for (std::int64_t x = 0; x < mask.w; ++x)
            inked[static_cast<std::size_t>(x)] |= mask.d[static_cast<std::size_t>(y * mask.w + x)];
    // Looks for exactly 1, so the mask's cells must be 0 or 1.
    const auto first = std::find(inked.begin(), inked.end(), 1);
    if (first == inked.end())
        return std::nullopt;
    const std::int64_t left = first - inked.begin();
    // Exclusive end: with 10 columns and the last ink in column 7, the reverse search stops after
    // 2, giving 8.
    const std::int64_t right = mask.w - (std::find(inked.rbegin(), inked.rend(), 1) - inked.rbegin());

    // Runs of empty columns between the first and the last inked column.
    struct Gap {
        std::int64_t x0, x1;
        std::int64_t width() const { return x1 - x0; }
    };
    std::vector<Gap> gaps;
    for (std::int64_t x = left; x < right;) {
        if (inked[static_cast<std::size_t>(x)]) {
            ++x;
            continue;
        }
        const std::int64_t start = x;
        // Needs no bound check, since column right - 1 is inked and ends the run.
        while (!inked[static_cast<std::size_t>(x)])
            ++x;
        gaps.push_back({start, x});
    }
    // count is at least 1 here, so the unsigned subtraction cannot wrap.
    if (gaps.size() < count - 1)
        return std::nullopt;
    // Widest first; equal widths keep their order, so the split does not depend on the sort.
    std::vector<Gap> widest = gaps;
    std::stable_sort(widest.begin(), widest.end(), [](const Gap& a, const Gap& b) { return a.width() > b.width(); });
    // For three words and gaps of 9, 7 and 5, the test is 7 against 1.3 * 5 = 6.5 and the split
    // stands; a 6 in place of the 7 would fail. With exactly count - 1 gaps there is none left
    // inside a word to compare.
    if (count > 1 && count - 1 < widest.size()) {
        const auto between = static_cast<double>(widest[count - 2].width());
        const auto inside = static_cast<double>(widest[count - 1].width());
        if (!(between > inside) || between < wordGapMargin * inside)
            return std::nullopt;
    }
    widest.resize(count - 1);
    // Back to left-to-right order, which the cutting below relies on.
    std::sort(widest.begin(), widest.end(), [](const Gap& a, const Gap& b) { return a.x0 < b.x0; });
    std::vector<WordSpan> spans;
    std::int64_t x0 = left;
    for (const Gap& gap : widest) {
        spans.push_back({x0, gap.x0});
        x0 = gap.x1;
    }
    spans.push_back({x0, right});
    return spans;
}

Mask resampledColumns(const Mask& mask, const WordSpan& span, std::int64_t w, std::int64_t h) {
    // Clamping keeps the copy inside each row; a span wholly outside the mask ends up with zero
    // width.
    const std::int64_t x0 = std::clamp<std::int64_t>(span.x0, 0, mask.w);
    const std::int64_t width = std::clamp<std::int64_t>(span.x1, x0, mask.w) - x0;
    // resample is given no row stride, so the columns are first packed into a buffer of their own
    // width.
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(width * mask.h));
    for (std::int64_t y = 0; y < mask.h; ++y)
        std::copy_n(mask.d.begin() + static_cast<std::ptrdiff_t>(y * mask.w + x0), width,
                    columns.begin() + static_cast<std::ptrdiff_t>(y * width));
    return resample(width, mask.h, columns.data(), w, h);
}

WordColumns wordColumns(const Mask& mask, const std::vector<WordSpan>& spans, std::int64_t height) {
    WordColumns out;
    double total = 0;
    for (const WordSpan& span : spans)
        total += static_cast<double>(span.x1 - span.x0);
    for (const WordSpan& span : spans) {
        const double aspect = mask.h < 1 ? 0.0 : static_cast<double>(span.x1 - span.x0) / static_cast<double>(mask.h);
        out.norms.push_back(resampledColumns(mask, span, targetWidth(aspect, height), height));
        // Gaps are left out of the total: words 30 and 10 columns wide weigh 0.75 and 0.25.
        out.weights.push_back(total > 0 ? static_cast<double>(span.x1 - span.x0) / total : 0.0);
    }
    return out;
}

} // namespace MatchEngine
