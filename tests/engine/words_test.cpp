#include <gtest/gtest.h>

#include <algorithm>

#include "engine/prepared_run.h"
#include "engine/sample.h"
#include "engine/score.h"
#include "engine/tuning.h"
#include "engine/words.h"
#include "drawn_lines.h"

// The word-by-word comparison. These tests read fonts through the test fontconfig configuration
// (DejaVu and Liberation).
using namespace MatchEngine;
using namespace EngineTest;

namespace {

RankOptions byWords(bool on) {
    RankOptions options;
    options.words = on;
    return options;
}

// A line drawn in a face with `extraEm` more room at each space than the face gives it, as a
// justified line or a renderer's own word spacing spreads its words.
RefLine spreadLine(const std::string& postScriptName, const std::string& text, double size, double extraEm) {
    const auto font = Font::create(postScriptName, size);
    if (!font)
        throw std::runtime_error("cannot open " + postScriptName);
    GlyphRun run = font->shape(text);
    const std::int64_t step = trackingStep(extraEm, size);
    for (PlacedGlyph& glyph : run.glyphs)
        glyph.x += step * std::count(text.begin(), text.begin() + glyph.cluster, ' ');
    run.width += step * std::count(text.begin(), text.end(), ' ');
    const auto prepared = prepareRun(*font, run);
    RenderScratch scratch;
    return lineOf(prepared ? drawMask(*prepared, 0, size, scratch) : std::nullopt, text, "no ink for ");
}

double fineScore(const std::string& postScriptName, const RefLine& line, bool words) {
    const auto targets = makeWindowTargets({line}, fineTargetHeight, sampleBudget.fine, words);
    const auto s = scoreFace(faceNamed(postScriptName), targets, {fineShears.begin(), fineShears.end()}, fineSize);
    if (!s)
        throw std::runtime_error("no score for " + postScriptName);
    return s->score;
}

} // namespace

// A line's words: each word's columns with every row of the line, and its share of the words'
// width.
TEST(WordColumns, EveryRowKeptAndSharesByWidth) {
    Mask mask{7, 3, {1, 1, 0, 0, 0, 0, 1, //
                     0, 1, 0, 0, 0, 1, 1, //
                     0, 0, 0, 0, 0, 0, 1}};
    const auto spans = wordSpans(mask, 2);
    ASSERT_EQ(spans, (std::vector<WordSpan>{{0, 2}, {5, 7}}));
    const WordColumns columns = wordColumns(mask, *spans, 3);
    ASSERT_EQ(columns.norms.size(), 2u);
    EXPECT_EQ(resampledColumns(mask, (*spans)[0], 2, 3), (Mask{2, 3, {1, 1, 0, 1, 0, 0}}));
    EXPECT_EQ(resampledColumns(mask, (*spans)[1], 2, 3), (Mask{2, 3, {0, 1, 1, 1, 0, 1}}));
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(columns.norms[i], resampledColumns(mask, (*spans)[i], targetWidth(2.0 / 3.0, 3), 3));
    EXPECT_EQ(columns.weights, (std::vector<double>{0.5, 0.5}));
}

// Words spread apart (a justified line, a renderer's own word spacing) cost nothing: the line is
// matched to its face over its siblings, at about the score the line set as its face sets it gets
// word by word.
TEST(Words, SpreadWordsFindTheirFace) {
    const struct {
        const char* face;
        const char* text;
        double extraEm;
    } cases[] = {
        {"LiberationSerif", "the quick brown fox jumps", 0.7},
        {"DejaVuSans", "Une ligne bien justifiée", 1.0},
        {"LiberationSans-Bold", "wide gaps between words", 0.5},
        {"DejaVuSerif", "narrow gaps", -0.1},
    };
    const std::vector<Face> faces = installedFaces();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + c.text);
        const RefLine spread = spreadLine(c.face, c.text, 40, c.extraEm);
        const auto results = rank({spread}, faces, {}, {}, byWords(true));
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.front().face.postScriptName, c.face);
        const RefLine natural = lineDrawnIn(c.face, c.text, 40);
        EXPECT_NEAR(fineScore(c.face, spread, true), fineScore(c.face, natural, true), 0.03);
        if (c.extraEm >= 0.5) { // what the whole line loses
            EXPECT_LT(fineScore(c.face, spread, false), fineScore(c.face, natural, false) - 0.1);
        }
    }
}

// A misread character that changes the width (one wrong or one extra) costs the right face less
// compared word by word than compared whole: only its own word moves.
TEST(Words, AMisreadCharacterCostsOnlyItsWord) {
    const struct {
        const char* face;
        const char* drawn;
        const char* read;
    } cases[] = {
        {"LiberationSans", "Bonjour tout le monde", "Bonjiour tout le monde"},
        {"LiberationSerif", "meet me at the station", "meet me am the station"},
        {"DejaVuSans", "Quelques mots lus", "Quelques mols lus"},
        {"DejaVuSerif", "five boxing wizards", "five boxing wizardss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        const RefLine right = lineDrawnIn(c.face, c.drawn, 44);
        RefLine misread = right;
        misread.text = c.read;
        const double wholeLoss = fineScore(c.face, right, false) - fineScore(c.face, misread, false);
        const double wordLoss = fineScore(c.face, right, true) - fineScore(c.face, misread, true);
        EXPECT_LT(wordLoss, wholeLoss);
    }
}

// With the switch off, no line is compared word by word; with it on, a line that its silhouette
// does not split into its text's words (one word, a typed text with more words than the picture
// shows) is compared whole, exactly as with it off. A line that splits is compared by its words.
TEST(Words, OffOrUnsplitLinesAreComparedWhole) {
    const std::vector<Face> faces = installedFaces();
    const RefLine split = lineDrawnIn("LiberationSans", "Bonjour le monde", 40);
    for (const auto& t : makeWindowTargets({split}, coarseTargetHeight, sampleBudget.quick, false))
        EXPECT_TRUE(t.words.empty());
    ASSERT_EQ(makeWindowTargets({split}, coarseTargetHeight, sampleBudget.quick, true)[0].words.size(), 3u);

    RefLine typed = lineDrawnIn("DejaVuSans", "Bonjour", 40);
    typed.text = "Bon jour";
    const std::vector<RefLine> unsplit = {lineDrawnIn("DejaVuSerif", "Paysage", 40), typed};
    for (const auto& t : makeWindowTargets(unsplit, fineTargetHeight, sampleBudget.fine, true))
        EXPECT_TRUE(t.words.empty());
    EXPECT_TRUE(sameResults(rank(unsplit, faces, {}, {}, byWords(true)), rank(unsplit, faces, {}, {}, byWords(false))));

    const auto on = rank({split}, faces, {}, {}, byWords(true));
    const auto off = rank({split}, faces, {}, {}, byWords(false));
    EXPECT_FALSE(sameResults(on, off));
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on.front().face.postScriptName, "LiberationSans");
}
