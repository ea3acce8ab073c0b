#include <gtest/gtest.h>

#include <numeric>

#include "engine/render_internal.h"
#include "engine/sample.h"
#include "engine/score.h"
#include "engine/straighten.h"
#include "engine/tuning.h"
#include "engine/utf8.h"
#include "engine/words.h"
#include "drawn_lines.h"

// These tests read fonts through the test fontconfig configuration (DejaVu and Liberation).
using namespace MatchEngine;

namespace {

using EngineTest::faceNamed;

// A picture line drawn in a face, its box away from the picture's corner.
RefLine lineDrawnIn(const std::string& postScriptName, const std::string& text, double size) {
    RefLine line = EngineTest::lineDrawnIn(postScriptName, text, size);
    line.box.x = 10;
    line.box.y = 20;
    return line;
}

// A mask one row high (then `rows` rows, all alike) from a pattern of '#' (ink) and '.'.
Mask columns(const std::string& pattern, std::int64_t rows = 2) {
    Mask m{std::int64_t(pattern.size()), rows, {}};
    for (std::int64_t y = 0; y < rows; ++y)
        for (char c : pattern)
            m.d.push_back(c == '#' ? 1 : 0);
    return m;
}

std::size_t characters(const std::string& text) { return decodeUtf8(text)->size(); }

// A long text of distinct words, `count` of them, each four to eight letters.
std::string longText(std::size_t count) {
    static const char* const words[] = {"quartz", "judge", "vow", "sphinx", "black", "jumps", "over", "lazy",
                                        "dog",    "wizard", "boxing", "five",  "pack",  "liquor", "jugs", "daft"};
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += words[(i * 7) % 16];
    }
    return text;
}

} // namespace

TEST(TextWords, RunsBetweenSpacesWithBytesAndCharacters) {
    const auto words = textWords("  l\u00e9t\u00e9\u00a0 de\tx ");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].begin, 2u);
    EXPECT_EQ(words[0].end, 8u); // l, é (two bytes), t, é
    EXPECT_EQ(words[0].first, 2u);
    EXPECT_EQ(words[0].count, 4u);
    EXPECT_EQ(words[1].first, 8u); // after the no-break space and the space
    EXPECT_EQ(words[1].count, 2u);
    EXPECT_EQ(words[2].first, 11u);
    EXPECT_TRUE(textWords("   ").empty());
    EXPECT_TRUE(textWords("\xff").empty());
}

struct SpanCase {
    const char* pattern;
    std::size_t words;
    std::optional<std::vector<WordSpan>> spans;
};

class WordSpansCase : public testing::TestWithParam<SpanCase> {};

TEST_P(WordSpansCase, SplitAtTheWidestGapsOnlyWhenTheyStandOut) {
    EXPECT_EQ(wordSpans(columns(GetParam().pattern), GetParam().words), GetParam().spans);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, WordSpansCase,
    testing::ValuesIn(std::vector<SpanCase>{
        {"..##.#...#.##..", 2, std::vector<WordSpan>{{2, 6}, {9, 13}}},
        {"..##.#...#.##..", 1, std::vector<WordSpan>{{2, 13}}},
        {"#.#...#....#", 3, std::vector<WordSpan>{{0, 3}, {6, 7}, {11, 12}}},
        {"#....#...#", 2, std::vector<WordSpan>{{0, 1}, {5, 10}}}, // 4 against 3: just wide enough
        {"#.....#....#", 2, std::nullopt},                          // 5 against 4: too close to tell
        {"#..#..#", 2, std::nullopt},                               // two gaps alike
        {"##", 2, std::nullopt},                                    // no gap at all
        {"....", 1, std::nullopt},                                  // no ink
    }));

// Lines that fit the budget are compared whole, exactly as without a budget: short lines with the
// sample, and a paragraph's lines without it (sample off compares what the plain method does).
TEST(Sample, LinesWithinTheBudgetAreComparedWhole) {
    const std::vector<RefLine> shortLines = {lineDrawnIn("DejaVuSans", "Bonjour l'\u00e9t\u00e9", 60),
                                             lineDrawnIn("LiberationSerif", "WAVE 42", 60)};
    const std::vector<RefLine> paragraph = {lineDrawnIn("DejaVuSans", longText(12), 20),
                                            lineDrawnIn("DejaVuSans", longText(11), 20)};
    ASSERT_GT(characters(paragraph[0].text), sampleBudget.fine);
    const struct {
        const std::vector<RefLine>& lines;
        TextBudget budget;
    } cases[] = {{shortLines, sampleBudget}, {paragraph, safetyBudget}};
    for (const auto& c : cases) {
        const auto& lines = c.lines;
        for (const auto& [S, chars] : {std::pair{coarseTargetHeight, c.budget.quick}, std::pair{fineTargetHeight, c.budget.fine}}) {
            const auto plain = makeTargets(lines, S);
            const auto windowed = makeWindowTargets(lines, S, chars);
            ASSERT_EQ(plain.size(), windowed.size());
            for (std::size_t i = 0; i < plain.size(); ++i) {
                EXPECT_EQ(plain[i].texts, windowed[i].texts);
                EXPECT_EQ(plain[i].norm, windowed[i].norm);
                EXPECT_EQ(plain[i].aspect, windowed[i].aspect);
            }
        }
        const auto shown = windowedLines(lines, c.budget.fine);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(shown[i].text, lines[i].text);
            EXPECT_EQ(shown[i].mask, lines[i].mask);
            EXPECT_EQ(shown[i].box, lines[i].box);
        }
    }
    RankOptions off;
    off.sample = false;
    EXPECT_EQ(textBudget(off).quick, safetyBudget.quick);
}

// A long line is compared on the window of its words with the most distinct characters, cut from
// the silhouette where those words are; the lines share the budget.
TEST(Sample, ALongLineIsComparedOnItsMostVariedWords) {
    RefLine varied = lineDrawnIn("DejaVuSans", "aaaa bbbb abcdefg hh ii", 40);
    const RefLine shortLine = lineDrawnIn("DejaVuSans", "Zut", 40);
    const auto windows = lineWindows({shortLine, varied}, 3 + 8);
    EXPECT_TRUE(windows[0].whole);
    ASSERT_FALSE(windows[1].whole);
    EXPECT_EQ(windows[1].first, 10u);
    EXPECT_EQ(windows[1].count, 7u);
    const auto shown = windowedLines({shortLine, varied}, 3 + 8);
    EXPECT_EQ(shown[1].text, "abcdefg");
    // The window's mask is the line's own pixels under it, and its box moves with it.
    const LineWindow& w = windows[1];
    EXPECT_EQ(shown[1].mask, w.mask);
    EXPECT_EQ(shown[1].box, (Rect{varied.box.x + double(w.x), varied.box.y + double(w.y), double(w.mask.w), double(w.mask.h)}));
    for (std::int64_t y = 0; y < w.mask.h; ++y)
        for (std::int64_t x = 0; x < w.mask.w; ++x)
            ASSERT_EQ(w.mask.d[std::size_t(y * w.mask.w + x)],
                      varied.mask.d[std::size_t((w.y + y) * varied.mask.w + w.x + x)]);
    // ... and it is the drawing of those words (up to where the pen fell within a pixel).
    const auto targets = makeWindowTargets({shortLine, varied}, coarseTargetHeight, 3 + 8);
    ASSERT_EQ(targets[1].texts, std::vector<std::string>{"abcdefg"});
    const auto window = scoreFace(faceNamed("DejaVuSans"), {targets[1]}, {0.0}, coarseSize);
    const auto alone = scoreFace(faceNamed("DejaVuSans"), makeTargets({lineDrawnIn("DejaVuSans", "abcdefg", 40)}, coarseTargetHeight),
                                 {0.0}, coarseSize);
    ASSERT_TRUE(window && alone);
    EXPECT_NEAR(window->score, alone->score, 0.02);
}

// A window cut where its words end says which of the line's ends it holds: a misread is tried at
// the line's own ends, not where the window cuts it; a window cut inside a word says nothing.
TEST(Sample, AWindowSaysWhereItCutsTheLine) {
    const struct {
        const char* text;
        std::size_t budget;
        bool cutBefore, cutAfter;
    } cases[] = {
        {"Zut", 32, false, false},                     // whole
        {"abcdefg aaaa bbbb", 7, false, true},         // the line's first words
        {"aaaa bbbb abcdefg hh ii", 7, true, true},    // words in the middle
        {"aaaa bbbb cccc abcdefg", 7, true, false},    // the line's last words
        {"abcdefg aaaa", 3, false, false},             // no word fits: cut inside one, uncertain
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto targets = makeWindowTargets({lineDrawnIn("DejaVuSans", c.text, 40)}, coarseTargetHeight, c.budget);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].cutBefore, c.cutBefore);
        EXPECT_EQ(targets[0].cutAfter, c.cutAfter);
    }
}

// A straightened line is compared on its level silhouette, whole or windowed: the targets are cut
// from the level mask (not the upright crop around the turned ink), and a window's map to the
// picture moves with it, while its upright box and mask stay the whole line's.
TEST(Sample, AStraightenedLineIsComparedOnItsLevelSilhouette) {
    const auto straightened = [](const std::string& text) {
        // The upright crop is another drawing altogether, so that comparing it would show.
        RefLine line = lineDrawnIn("LiberationSerif", "WAVE 42 WAVE 42", 40);
        const RefLine level = lineDrawnIn("DejaVuSans", text, 40);
        line.text = text;
        line.straight = Straightened{level.mask, {1, 0.05, 12, -0.03, 1, 30, 0.0002, 0, 1}, 3, 0.1};
        return line;
    };
    const RefLine whole = straightened("Zut");
    for (const auto& [S, chars] : {std::pair{coarseTargetHeight, sampleBudget.quick}, std::pair{fineTargetHeight, sampleBudget.fine}}) {
        const auto targets = makeWindowTargets({whole}, S, chars);
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_EQ(targets[0].aspect, maskAspect(whole.straight->mask));
        EXPECT_EQ(targets[0].norm, makeTargets({whole}, S)[0].norm);
    }

    const RefLine varied = straightened("aaaa bbbb abcdefg hh ii");
    const auto windows = lineWindows({varied}, 8);
    ASSERT_FALSE(windows[0].whole);
    EXPECT_EQ(windows[0].first, 10u);
    const LineWindow& w = windows[0];
    for (std::int64_t y = 0; y < w.mask.h; ++y)
        for (std::int64_t x = 0; x < w.mask.w; ++x)
            ASSERT_EQ(w.mask.d[std::size_t(y * w.mask.w + x)],
                      varied.straight->mask.d[std::size_t((w.y + y) * varied.straight->mask.w + w.x + x)]);
    const RefLine shown = windowedLines({varied}, 8)[0];
    EXPECT_EQ(shown.text, "abcdefg");
    ASSERT_TRUE(shown.straight);
    EXPECT_EQ(shown.straight->mask, w.mask);
    EXPECT_EQ(shown.mask, varied.mask);
    EXPECT_EQ(shown.box, varied.box);
    for (const auto& [u, v] : {std::pair{0.5, 0.5}, std::pair{double(w.mask.w) - 0.5, double(w.mask.h) - 0.5}}) {
        const Point moved = toPicture(*shown.straight, u, v);
        const Point before = toPicture(*varied.straight, u + double(w.x), v + double(w.y));
        EXPECT_NEAR(moved.x, before.x, 1e-9);
        EXPECT_NEAR(moved.y, before.y, 1e-9);
    }
}

// Whatever the text's length, each pass draws at most its budget of characters: for a line of
// 10,000 characters whose words the picture shows, and for 10,000 typed over a short line.
TEST(Sample, TenThousandCharactersCostABoundedSample) {
    // The picture's line is put together from pieces of 50 words on one baseline: FreeType draws
    // no line this long at once.
    const std::string text = longText(1800);
    ASSERT_GE(characters(text), 10000u);
    RefLine matched;
    matched.text = text;
    {
        const double size = 16;
        const auto font = Font::create("DejaVuSans", size);
        const auto words = textWords(text);
        std::vector<std::vector<std::uint8_t>> rows; // per column of the line, its pixels top to bottom
        std::int64_t h = 0;
        for (std::size_t i = 0; i < words.size(); i += 50) {
            const std::size_t last = std::min(words.size(), i + 50) - 1;
            const GlyphRun run = font->shape(text.substr(words[i].begin, words[last].end - words[i].begin));
            const CanvasGeometry g = canvasGeometry(double(run.width) / 64.0, 0, size);
            std::vector<std::uint8_t> canvas(std::size_t(g.w * g.h), 0);
            ASSERT_TRUE(drawRun(*font, run, 0, size, canvas.data(), g.h, WindowBox{0, 0, g.w, g.h}));
            h = g.h;
            const auto ink = inkBounds(g.w, g.h, canvas.data());
            for (std::int64_t x = ink->minX; x <= ink->maxX + 6; ++x) { // then a word gap
                rows.emplace_back(std::size_t(g.h), 0);
                for (std::int64_t y = 0; y < g.h && x <= ink->maxX; ++y)
                    rows.back()[std::size_t(y)] = canvas[std::size_t(y * g.w + x)] > inkThreshold;
            }
        }
        std::vector<std::uint8_t> pixels(rows.size() * std::size_t(h));
        for (std::size_t x = 0; x < rows.size(); ++x)
            for (std::int64_t y = 0; y < h; ++y)
                pixels[std::size_t(y) * rows.size() + x] = rows[x][std::size_t(y)];
        matched.mask = *cropToInk(std::int64_t(rows.size()), h, pixels.data());
        matched.box = Rect{0, 0, double(matched.mask.w), double(matched.mask.h)};
    }
    RefLine typed = lineDrawnIn("DejaVuSans", "Bonjour", 40);
    typed.text = text;
    for (const RefLine& line : {matched, typed})
        for (const TextBudget budget : {sampleBudget, safetyBudget})
            for (const auto& [S, chars] : {std::pair{coarseTargetHeight, budget.quick}, std::pair{fineTargetHeight, budget.fine}}) {
                const auto targets = makeWindowTargets({line, lineDrawnIn("DejaVuSans", "Zut", 40)}, S, chars);
                ASSERT_EQ(targets.size(), 2u);
                const std::size_t drawn = characters(targets[0].texts[0]) + characters(targets[1].texts[0]);
                EXPECT_LE(drawn, chars);
                EXPECT_GT(characters(targets[0].texts[0]), 0u);
                EXPECT_LE(targets[0].norm.w, S * std::int64_t(chars)); // the silhouette side is cut too
                EXPECT_LE(characters(windowedLines({line}, chars)[0].text), chars);
            }
    // The scan finds the face on the sample.
    const auto results = rank({matched}, installedFaces());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().face.postScriptName, "DejaVuSans");
}

// A face must still have every character of the whole text, not only of the compared words.
TEST(Sample, FacesNeedEveryCharacterOfTheWholeText) {
    const std::string text = longText(30) + " \u2135"; // aleph: DejaVu Sans has it, Liberation not
    const RefLine line = lineDrawnIn("DejaVuSans", text, 30);
    const auto targets = makeWindowTargets({line}, coarseTargetHeight, sampleBudget.quick);
    ASSERT_EQ(targets[0].texts[0].find("\u2135"), std::string::npos);
    const auto results = rank({line}, installedFaces());
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().face.postScriptName, "DejaVuSans");
    for (const auto& r : results)
        EXPECT_EQ(r.face.family.find("Liberation"), std::string::npos) << r.face.postScriptName;
}

// A straightened line is compared by its level silhouette, whole or windowed: the window is cut
// from the level silhouette, its map to the picture starts at the window's corner, and the
// picture-side mask and box stay the whole line's.
TEST(Sample, StraightenedLinesAreComparedByTheirLevelSilhouette) {
    RefLine line = lineDrawnIn("DejaVuSans", "aaaa bbbb abcdefg hh ii", 40);
    const RefLine level = lineDrawnIn("DejaVuSans", "aaaa bbbb abcdefg hh ii", 36);
    line.straight = Straightened{level.mask, {0.98, -0.17, 5, 0.17, 0.98, 9, 0.0001, 0, 1}, 10, 0};
    RefLine shortLine = line;
    shortLine.text = "a b";
    const auto whole = makeWindowTargets({shortLine}, coarseTargetHeight, sampleBudget.quick);
    const auto plain = makeTargets({shortLine}, coarseTargetHeight);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].norm, plain[0].norm);

    const auto windows = lineWindows({line}, 8);
    ASSERT_FALSE(windows[0].whole);
    const LineWindow& w = windows[0];
    for (std::int64_t y = 0; y < w.mask.h; ++y)
        for (std::int64_t x = 0; x < w.mask.w; ++x)
            ASSERT_EQ(w.mask.d[std::size_t(y * w.mask.w + x)], level.mask.d[std::size_t((w.y + y) * level.mask.w + w.x + x)]);
    const auto shown = windowedLines({line}, 8);
    EXPECT_EQ(shown[0].text, "abcdefg");
    ASSERT_TRUE(shown[0].straight);
    EXPECT_EQ(shown[0].straight->mask, w.mask);
    EXPECT_EQ(shown[0].mask, line.mask);
    EXPECT_EQ(shown[0].box, line.box);
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, std::pair{3.0, 7.0}}) {
        const Point moved = toPicture(*shown[0].straight, u, v);
        const Point before = toPicture(*line.straight, u + double(w.x), v + double(w.y));
        EXPECT_NEAR(moved.x, before.x, 1e-9);
        EXPECT_NEAR(moved.y, before.y, 1e-9);
    }
    EXPECT_EQ(makeWindowTargets({line}, coarseTargetHeight, 8)[0].norm,
              resample(w.mask.w, w.mask.h, w.mask.d.data(), targetWidth(maskAspect(w.mask), coarseTargetHeight), coarseTargetHeight));
}
