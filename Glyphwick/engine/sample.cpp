#include "engine/sample.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>

#include "engine/straighten.h"
#include "engine/tuning.h"
#include "engine/utf8.h"
#include "engine/words.h"

namespace MatchEngine {
namespace {

bool compared(const RefLine& line) { return line.enabled && !line.text.empty(); }

// Each line's share of the budget: the shortest lines take their length, and each longer line an
// equal part of what is left. Every line gets at least one character.
std::vector<std::size_t> shares(const std::vector<std::size_t>& lengths, std::size_t budget) {
    std::vector<std::size_t> order(lengths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    std::vector<std::size_t> out(lengths.size(), 0);
    std::size_t remaining = budget, left = lengths.size();
    for (const std::size_t i : order) {
        const std::size_t share = std::max<std::size_t>(1, remaining / left);
        out[i] = std::min(lengths[i], share);
        remaining -= std::min(remaining, out[i]);
        --left;
    }
    return out;
}

// Columns [x0, x1) of the mask cropped to their ink, with the crop's place in the mask; absent
// without ink.
std::optional<LineWindow> columnsWindow(const Mask& mask, std::int64_t x0, std::int64_t x1) {
    x0 = std::clamp<std::int64_t>(x0, 0, mask.w);
    x1 = std::clamp<std::int64_t>(x1, x0, mask.w);
    const std::int64_t w = x1 - x0;
    if (w < 1)
        return std::nullopt;
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(w * mask.h));
    for (std::int64_t y = 0; y < mask.h; ++y)
        std::copy_n(mask.d.begin() + static_cast<std::ptrdiff_t>(y * mask.w + x0), w,
                    columns.begin() + static_cast<std::ptrdiff_t>(y * w));
    const auto bounds = inkBounds(w, mask.h, columns.data());
    if (!bounds)
        return std::nullopt;
    LineWindow window;
    window.whole = false;
    window.mask = cropRect(w, columns.data(), *bounds);
    window.x = x0 + bounds->minX;
    window.y = bounds->minY;
    return window;
}

// The window of consecutive words, at most `cap` characters long, with the most distinct
// characters, then the most characters, then the first; absent when no word fits.
std::optional<std::pair<std::size_t, std::size_t>> bestWords(const std::vector<TextWord>& words,
                                                             const std::u32string& chars, std::size_t cap) {
    std::optional<std::pair<std::size_t, std::size_t>> best;
    std::size_t bestDistinct = 0, bestLength = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::set<char32_t> seen;
        for (std::size_t j = i; j < words.size(); ++j) {
            const std::size_t length = words[j].first + words[j].count - words[i].first;
            if (length > cap)
                break;
            for (std::size_t k = words[j].first; k < words[j].first + words[j].count; ++k)
                seen.insert(chars[k]);
            if (!best || seen.size() > bestDistinct || (seen.size() == bestDistinct && length > bestLength)) {
                best = {i, j};
                bestDistinct = seen.size();
                bestLength = length;
            }
        }
    }
    return best;
}

// The first words within `cap` characters (or the first `cap` characters of a longer first
// word), cut from the ink in proportion to their characters, at the empty column nearest the cut
// within one character's width.
std::optional<LineWindow> leadingWindow(const Mask& mask, const std::vector<TextWord>& words, std::size_t cap) {
    const std::size_t first = words.front().first;
    const std::size_t last = words.back().first + words.back().count;
    std::size_t end = first + std::min(cap, words.front().count);
    for (const TextWord& word : words)
        if (word.first + word.count - first <= cap)
            end = word.first + word.count;
    const auto ink = inkBounds(mask.w, mask.h, mask.d.data());
    if (!ink)
        return std::nullopt;
    std::vector<std::uint8_t> inked(static_cast<std::size_t>(mask.w), 0);
    for (std::int64_t y = 0; y < mask.h; ++y)
        for (std::int64_t x = 0; x < mask.w; ++x)
            inked[static_cast<std::size_t>(x)] |= mask.d[static_cast<std::size_t>(y * mask.w + x)];
    const auto span = static_cast<double>(ink->maxX + 1 - ink->minX);
    const double perChar = span / static_cast<double>(last - first);
    const auto cut = ink->minX + static_cast<std::int64_t>(span * static_cast<double>(end - first) /
                                                            static_cast<double>(last - first));
    std::int64_t chosen = cut;
    const auto reach = static_cast<std::int64_t>(perChar) + 1;
    for (std::int64_t d = 0; d <= reach; ++d) {
        if (cut - d > ink->minX && cut - d < mask.w && !inked[static_cast<std::size_t>(cut - d)]) {
            chosen = cut - d;
            break;
        }
        if (cut + d < ink->maxX && !inked[static_cast<std::size_t>(cut + d)]) {
            chosen = cut + d;
            break;
        }
    }
    // Too narrow a cut (a text far longer than its line can show) compares the words with the
    // whole line: a poor match, but a bounded one.
    std::optional<LineWindow> window;
    if (chosen - ink->minX >= minInkExtent)
        window = columnsWindow(mask, 0, chosen);
    if (!window)
        window = columnsWindow(mask, 0, mask.w);
    if (window) {
        window->first = first;
        window->count = end - first;
    }
    return window;
}

LineWindow windowOf(const RefLine& line, std::size_t cap) {
    const auto chars = decodeUtf8(line.text);
    if (!chars || chars->size() <= cap)
        return {}; // it fits, or no face can draw it: whole
    const std::vector<TextWord> words = textWords(line.text);
    if (words.empty())
        return {};
    const Mask& mask = line.compared();
    if (const auto spans = wordSpans(mask, words.size()))
        if (const auto best = bestWords(words, *chars, cap)) {
            const auto [i, j] = *best;
            if (auto window = columnsWindow(mask, (*spans)[i].x0, (*spans)[j].x1)) {
                window->matched = true;
                window->first = words[i].first;
                window->count = words[j].first + words[j].count - words[i].first;
                return *window;
            }
        }
    if (auto window = leadingWindow(mask, words, cap))
        return *window;
    return {};
}

std::string cutCharacters(const std::string& text, std::size_t first, std::size_t count) {
    const auto chars = decodeUtf8(text);
    if (!chars)
        return text;
    return encodeUtf8(std::u32string_view(*chars).substr(first, count));
}

// Each character of the text once, in the order of first appearance: fontCovers says the same of
// it as of the text.
std::string alphabet(const std::string& text) {
    const auto chars = decodeUtf8(text);
    if (!chars)
        return text;
    std::u32string seen;
    for (const char32_t c : *chars)
        if (seen.find(c) == std::u32string::npos)
            seen.push_back(c);
    return encodeUtf8(seen);
}

} // namespace

TextBudget textBudget(const RankOptions& options) { return options.sample ? sampleBudget : safetyBudget; }

std::vector<LineWindow> lineWindows(const std::vector<RefLine>& lines, std::size_t budget) {
    std::vector<std::size_t> lengths;
    for (const RefLine& line : lines)
        if (compared(line)) {
            const auto chars = decodeUtf8(line.text);
            lengths.push_back(chars ? chars->size() : line.text.size());
        }
    const std::vector<std::size_t> caps = shares(lengths, budget);
    std::vector<LineWindow> windows;
    std::size_t k = 0;
    for (const RefLine& line : lines)
        windows.push_back(compared(line) ? windowOf(line, caps[k++]) : LineWindow{});
    return windows;
}

std::vector<RefLine> windowedLines(const std::vector<RefLine>& lines, std::size_t budget) {
    std::vector<RefLine> out = lines;
    const std::vector<LineWindow> windows = lineWindows(lines, budget);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const LineWindow& window = windows[i];
        if (window.whole)
            continue;
        RefLine& line = out[i];
        line.text = cutCharacters(line.text, window.first, window.count);
        if (line.straight) {
            // A straightened line's window is cut from its level silhouette: the level mask and
            // its map to the picture move with it; the upright box stays the whole line's place.
            line.straight->mask = window.mask;
            moveGrid(*line.straight, static_cast<double>(window.x), static_cast<double>(window.y));
            continue;
        }
        line.box = Rect{line.box.x + static_cast<double>(window.x), line.box.y + static_cast<double>(window.y),
                        static_cast<double>(window.mask.w), static_cast<double>(window.mask.h)};
        line.mask = window.mask;
    }
    return out;
}

std::vector<Target> makeWindowTargets(const std::vector<RefLine>& lines, std::int64_t S, std::size_t budget,
                                      bool words, const ExtractOptions* pictured, bool blurred,
                                      bool blurredStraightened) {
    const std::vector<LineWindow> windows = lineWindows(lines, budget);
    std::vector<Target> targets;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const RefLine& line = lines[i];
        if (!compared(line))
            continue;
        const LineWindow& window = windows[i];
        const Mask& mask = window.whole ? line.compared() : window.mask;
        Target t;
        t.aspect = maskAspect(mask);
        t.norm = resample(mask.w, mask.h, mask.d.data(), targetWidth(t.aspect, S), S);
        for (const std::string& form : textVariants(line.text)) {
            t.texts.push_back(window.whole ? form : cutCharacters(form, window.first, window.count));
            t.alphabets.push_back(alphabet(form));
        }
        if (!window.whole && window.matched) {
            // Only a window cut where its words end says so: one cut in proportion to its
            // characters may end inside a letter, where a break at its end mends the cut.
            const auto chars = decodeUtf8(line.text);
            const std::size_t length = chars ? chars->size() : line.text.size();
            t.cutBefore = window.first > 0;
            t.cutAfter = window.first + window.count < length;
        }
        // A blurred line as its picture shows it (not a straightened one: its silhouette was
        // resampled through the straightening's map).
        const bool blur = blurred && line.blur >= blurredSpread && (!line.straight || blurredStraightened);
        if (pictured && (mask.h <= picturedMaxHeight || (blur && mask.h <= blurredMaxHeight))) {
            // Compared whole: a few pixels' error in where a small drawing's words begin is a
            // large share of a short word.
            t.pixelHeight = mask.h;
            t.recover = pictured->recover;
            t.thresholdBias = pictured->thresholdBias;
            t.wholeStrokes = pictured->wholeStrokes;
            if (blur)
                t.blur = blurredDrawingScale * line.blur;
        } else if (const std::size_t count = textWords(t.texts.front()).size(); words && count > 1) {
            if (const auto spans = wordSpans(mask, count)) {
                WordColumns columns = wordColumns(mask, *spans, S);
                t.words = std::move(columns.norms);
                t.wordWeights = std::move(columns.weights);
            }
        }
        targets.push_back(std::move(t));
    }
    return targets;
}

} // namespace MatchEngine
