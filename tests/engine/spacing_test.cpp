#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/ink_compare.h"
#include "engine/prepared_run.h"
#include "engine/score.h"
#include "engine/tuning.h"
#include "drawn_lines.h"

// The spacing search: drawings letter-spaced to the picture's width. These tests read fonts
// through the test fontconfig configuration (DejaVu and Liberation).
using namespace MatchEngine;
using namespace EngineTest;

namespace {

RankOptions withSpacing(bool on) {
    RankOptions options;
    options.spacing = on;
    return options;
}

} // namespace

// Letter-spacing moves whole characters: a letter and its combining mark together, a space as a
// character of its own; the run grows by one step per character.
TEST(Tracking, MovesWholeCharacters) {
    const auto font = Font::create("DejaVuSans", 40);
    const GlyphRun run = font->shape("aq\u0301 b"); // q with a combining acute: two glyphs, one character
    ASSERT_EQ(run.glyphs.size(), 5u);
    EXPECT_EQ(characterSlots(run), (std::vector<std::int64_t>{0, 1, 1, 2, 3}));
    const GlyphRun tracked = trackedRun(run, 100);
    for (std::size_t i = 0; i < run.glyphs.size(); ++i)
        EXPECT_EQ(tracked.glyphs[i].x, run.glyphs[i].x + 100 * characterSlots(run)[i]);
    EXPECT_EQ(tracked.width, run.width + 4 * 100);
    EXPECT_EQ(trackedRun(run, 0).glyphs[4].x, run.glyphs[4].x);
}

// The scan's drawing, letter-spaced, is exactly the reference renderer's drawing of the tracked
// run, at any slant, either way.
TEST(Tracking, PreparedDrawingEqualsTheReference) {
    const RefLine picture = lineDrawnIn("LiberationSans", "H O T E L", 60);
    const Mask norm = resample(picture.mask.w, picture.mask.h, picture.mask.d.data(), 300, 60);
    const struct {
        const char* face;
        const char* text;
        double shear, tracking;
    } cases[] = {
        {"DejaVuSans", "HOTEL", 0, 0.2},
        {"LiberationSerif-Italic", "Hôtel été", 0.16, 0.35},
        {"LiberationSerif", "tight", -0.06, -0.08},
    };
    RenderScratch scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        const auto font = Font::create(c.face, 96);
        ASSERT_TRUE(font);
        const auto prepared = prepareRun(*font, font->shape(c.text));
        ASSERT_TRUE(prepared);
        const auto fast = compareDrawing(*prepared, c.shear, 96, norm, scratch, trackingStep(c.tracking, 96));
        const auto drawn = renderTextMask(c.text, *font, c.shear, 96, c.tracking);
        ASSERT_TRUE(fast && drawn);
        const Mask n = resample(drawn->w, drawn->h, drawn->d.data(), norm.w, norm.h);
        EXPECT_EQ(fast->overlap, intersectionOverUnion(norm.d.data(), n.d.data(), n.d.size()));
        EXPECT_EQ(fast->inkW, drawn->w);
        EXPECT_EQ(fast->inkH, drawn->h);
    }
}

// A letter-spaced line is matched to its face over its siblings with their own spacing, and the
// letter-spacing found is the one it was drawn with.
TEST(Spacing, TrackedLineFindsItsFaceAndItsTracking) {
    // Slanted by a shear as well (a sheared face leaning like an oblique): found at its slant.
    const struct {
        const char* face;
        const char* text;
        double tracking;
        double shear = 0;
    } cases[] = {
        {"LiberationSans-Bold", "HOTEL PARADIS", 0.2},
        {"LiberationSerif", "Grand Opening", 0.12},
        {"DejaVuSans-Bold", "WAVES", 0.3},
        {"LiberationSans", "Minimum", 0.06},
        {"DejaVuSerif", "Tight fit", -0.05},
        {"DejaVuSerif-Bold", "GRAND HOTEL", 0.25, 0.18},
        {"LiberationSans", "Open every night", 0.1, 0.12},
    };
    const std::vector<Face> faces = installedFaces();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.tracking) + " " + std::to_string(c.shear));
        const auto results = rank({lineDrawnIn(c.face, c.text, 48, c.shear, c.tracking)}, faces, {}, {}, withSpacing(true));
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.front().face.postScriptName, c.face);
        EXPECT_NEAR(results.front().shear, c.shear, 0.031);
        EXPECT_NEAR(results.front().tracking, c.tracking, 0.02);
        ASSERT_EQ(results.front().lineTracking.size(), 1u);
        EXPECT_EQ(results.front().lineTracking[0], results.front().tracking);
    }
}

// Lines set with their face's own spacing: found untracked, and every result the search found no
// letter-spacing for scores exactly as without the search. Without it, nothing is letter-spaced.
TEST(Spacing, UntrackedResultsUnchangedWhereNoTrackingIsFound) {
    const std::vector<RefLine> lines = {lineDrawnIn("LiberationSans", "Bonjour Paris", 50),
                                        lineDrawnIn("LiberationSans", "le 14 juillet", 50, 0)};
    const std::vector<Face> faces = installedFaces();
    const auto on = rank(lines, faces, {}, {}, withSpacing(true));
    const auto off = rank(lines, faces, {}, {}, withSpacing(false));
    ASSERT_FALSE(on.empty());
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(on.front().face.postScriptName, "LiberationSans");
    EXPECT_EQ(on.front().tracking, 0.0);
    std::size_t compared = 0;
    for (const MatchResult& r : on) {
        if (std::any_of(r.lineTracking.begin(), r.lineTracking.end(), [](double t) { return t != 0.0; }))
            continue;
        const auto same = std::find_if(off.begin(), off.end(), [&](const MatchResult& o) { return o.id() == r.id(); });
        if (same == off.end())
            continue;
        ++compared;
        EXPECT_EQ(r.score, same->score) << r.id();
        EXPECT_EQ(r.perLine, same->perLine) << r.id();
        EXPECT_EQ(r.widthRatio, same->widthRatio) << r.id();
    }
    EXPECT_GT(compared, 0u);
    for (const MatchResult& r : off) {
        EXPECT_EQ(r.tracking, 0.0) << r.id();
        EXPECT_EQ(r.lineTracking, std::vector<double>(lines.size(), 0.0)) << r.id();
    }
}

namespace {

RankOptions withLettersApart(bool on) {
    RankOptions options;
    options.spacing = true;
    options.lettersApart = on;
    return options;
}

// A picture line drawn upright by renderTextMask with these settings.
RefLine lineRendered(const std::string& postScriptName, const std::string& text, double size, double tracking,
                     bool kerned, bool apart) {
    const auto font = Font::create(postScriptName, size);
    if (!font)
        throw std::runtime_error("cannot open " + postScriptName);
    return lineOf(renderTextMask(text, *font, 0, size, tracking, kerned, apart), text, "no ink for ");
}

// A picture line letter-spaced as browsers, Pango and image tools draw it: kerned, each letter
// its own glyph where the face would join some.
RefLine lineTrackedApart(const std::string& postScriptName, const std::string& text, double size, double tracking) {
    return lineRendered(postScriptName, text, size, tracking, true, true);
}

} // namespace

// Shaped apart, a face's ligatures come undone and nothing else moves: "fi" two glyphs again,
// a text without ligatures laid out as it always is; and only letter-spaced drawings are.
TEST(LettersApart, LayoutUndoesLigaturesOnly) {
    const auto font = Font::create("DejaVuSerif", 100);
    ASSERT_TRUE(font);
    const GlyphRun joined = font->shape("office"), apart = font->shape("office", true, false);
    EXPECT_LT(joined.glyphs.size(), apart.glyphs.size()); // "ffi" or "fi" joined
    EXPECT_EQ(apart.glyphs.size(), 6u);
    const GlyphRun a = font->shape("HOTEL"), b = font->shape("HOTEL", true, false);
    ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
    EXPECT_EQ(a.width, b.width);
    for (std::size_t i = 0; i < a.glyphs.size(); ++i)
        EXPECT_EQ(a.glyphs[i].glyph, b.glyphs[i].glyph);
    EXPECT_TRUE(ligatedAt(0.0, true));
    EXPECT_FALSE(ligatedAt(0.2, true));
    EXPECT_TRUE(ligatedAt(0.2, false));
}

// A tracked line whose face joins "fi" and "ffi" is found with its letters apart, at its
// tracking, scoring far above the joined drawing; off, every result is the one without the stage.
TEST(LettersApart, TrackedLigaturesFoundApart) {
    const std::vector<Face> faces = installedFaces();
    const std::vector<RefLine> lines = {lineTrackedApart("DejaVuSerif", "Office fifty", 48, 0.25)};
    const auto on = rank(lines, faces, {}, {}, withLettersApart(true));
    const auto off = rank(lines, faces, {}, {}, withLettersApart(false));
    ASSERT_FALSE(on.empty());
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(on.front().face.postScriptName, "DejaVuSerif");
    EXPECT_NEAR(on.front().tracking, 0.25, 0.02);
    const auto joined = std::find_if(off.begin(), off.end(), [](const MatchResult& r) { return r.id() == "DejaVuSerif"; });
    ASSERT_NE(joined, off.end());
    EXPECT_GT(on.front().score, joined->score + 0.05);

    RankOptions plain;
    plain.spacing = true;
    EXPECT_TRUE(sameResults(off, rank(lines, faces, {}, {}, plain)));
}

// Where no face joins any of the text's letters the ranking is the one without the stage, bit
// for bit; a line set with its face's own spacing keeps its joined drawing and its score.
TEST(LettersApart, UnjoinedOrUntrackedLinesRankAsWithoutTheStage) {
    const std::vector<Face> faces = installedFaces();
    const std::vector<RefLine> tracked = {lineTrackedApart("DejaVuSans-Bold", "HOTEL", 48, 0.3)};
    const auto on = rank(tracked, faces, {}, {}, withLettersApart(true));
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on.front().face.postScriptName, "DejaVuSans-Bold");
    EXPECT_TRUE(sameResults(on, rank(tracked, faces, {}, {}, withLettersApart(false))));

    const std::vector<RefLine> untracked = {lineDrawnIn("DejaVuSerif", "fine office", 48)};
    const auto joinedOn = rank(untracked, faces, {}, {}, withLettersApart(true));
    const auto joinedOff = rank(untracked, faces, {}, {}, withLettersApart(false));
    ASSERT_FALSE(joinedOn.empty());
    ASSERT_FALSE(joinedOff.empty());
    EXPECT_EQ(joinedOn.front().face.postScriptName, "DejaVuSerif");
    EXPECT_EQ(joinedOn.front().tracking, 0.0);
    EXPECT_EQ(joinedOn.front().score, joinedOff.front().score);
}

namespace {

RankOptions withUnkerned(bool on) {
    RankOptions options;
    options.unkerned = on;
    return options;
}

// A picture line drawn without the face's kerning, as renderers without OpenType layout draw it.
RefLine lineDrawnUnkerned(const std::string& postScriptName, const std::string& text, double size) {
    return lineRendered(postScriptName, text, size, 0, false, false);
}

} // namespace

// Turning kerning off moves the kerned pairs only, and a text without kerned pairs lays out the
// same either way.
TEST(Kerning, UnkernedLayoutMovesOnlyKernedPairs) {
    const auto font = Font::create("DejaVuSans", 100);
    ASSERT_TRUE(font);
    const GlyphRun kerned = font->shape("AVATAR"), plain = font->shape("AVATAR", false);
    ASSERT_EQ(kerned.glyphs.size(), plain.glyphs.size());
    EXPECT_GT(plain.width, kerned.width); // "AV", "VA", "TA" close up when kerned
    for (std::size_t i = 0; i < kerned.glyphs.size(); ++i)
        EXPECT_EQ(kerned.glyphs[i].glyph, plain.glyphs[i].glyph);
    const GlyphRun a = font->shape("mill"), b = font->shape("mill", false);
    EXPECT_EQ(a.width, b.width);
    for (std::size_t i = 0; i < a.glyphs.size(); ++i)
        EXPECT_EQ(a.glyphs[i].x, b.glyphs[i].x);
}

// A line drawn without kerning is matched to its face drawn so, which overlaps it better than any
// kerned drawing; a kerned line keeps its kerned drawing; off, nothing is drawn unkerned.
TEST(Kerning, UnkernedLineFindsItsFaceUnkerned) {
    const std::vector<Face> faces = installedFaces();
    const std::vector<RefLine> unkerned = {lineDrawnUnkerned("DejaVuSans", "WAVY AVATAR To", 60)};
    const auto on = rank(unkerned, faces, {}, {}, withUnkerned(true));
    const auto off = rank(unkerned, faces, {}, {}, withUnkerned(false));
    ASSERT_FALSE(on.empty());
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(on.front().face.postScriptName, "DejaVuSans");
    EXPECT_TRUE(on.front().unkerned());
    const auto kernedScore = std::find_if(off.begin(), off.end(), [](const MatchResult& r) { return r.id() == "DejaVuSans"; });
    ASSERT_NE(kernedScore, off.end());
    EXPECT_GT(on.front().score, kernedScore->score + 0.05);
    for (const MatchResult& r : off)
        EXPECT_FALSE(r.unkerned()) << r.id();

    const std::vector<RefLine> kerned = {lineDrawnIn("DejaVuSans", "WAVY AVATAR To", 60)};
    const auto kernedOn = rank(kerned, faces, {}, {}, withUnkerned(true));
    const auto kernedOff = rank(kerned, faces, {}, {}, withUnkerned(false));
    ASSERT_FALSE(kernedOn.empty());
    EXPECT_EQ(kernedOn.front().face.postScriptName, "DejaVuSans");
    EXPECT_FALSE(kernedOn.front().unkerned());
    EXPECT_EQ(kernedOn.front().score, kernedOff.front().score);
}

// Where no face kerns the text, the unkerned drawings are never made: the ranking is the one
// without them, bit for bit.
TEST(Kerning, TextWithoutKernedPairsRanksAsWithoutTheStage) {
    const std::vector<RefLine> lines = {lineDrawnIn("LiberationSerif", "mill", 50)};
    const std::vector<Face> faces = installedFaces();
    for (const Face& face : faces) {
        const auto font = Font::create(face.postScriptName, 50);
        if (!font)
            continue;
        const GlyphRun a = font->shape("mill"), b = font->shape("mill", false);
        ASSERT_EQ(a.width, b.width) << face.postScriptName << " kerns the fixture's text";
    }
    const auto on = rank(lines, faces, {}, {}, withUnkerned(true));
    const auto off = rank(lines, faces, {}, {}, withUnkerned(false));
    EXPECT_TRUE(sameResults(on, off));
    for (const MatchResult& r : on)
        EXPECT_FALSE(r.unkerned()) << r.id();
}
