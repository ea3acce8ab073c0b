#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/binarize.h"
#include "engine/catalogue.h"
#include "engine/prepared_run.h"
#include "engine/score.h"
#include "engine/tuning.h"
#include "drawn_lines.h"

// Small lines compared with drawings made as their picture shows them. These tests read fonts
// through the test fontconfig configuration (DejaVu and Liberation).
using namespace MatchEngine;
using namespace EngineTest;

namespace {

RankOptions pictured(bool on, bool spacing = false, bool words = false) {
    RankOptions options;
    options.pictureSize = on;
    options.spacing = spacing;
    options.words = words;
    return options;
}

// A line as a picture of small text gives it: the text drawn anti-aliased at `size` pixels
// (letter-spaced by `tracking` em, with a margin of ground), then binarised with the scan's
// default settings. At such sizes the silhouette is much heavier than the letters' outlines.
RefLine smallPictureLine(const std::string& postScriptName, const std::string& text, double size, double tracking = 0,
                         bool hinted = false) {
    const auto font = Font::create(postScriptName, size);
    if (!font)
        throw std::runtime_error("cannot open " + postScriptName);
    const auto run = hinted ? prepareHintedRun(*font, font->shape(text), std::llround(size))
                            : prepareRun(*font, font->shape(text));
    RenderScratch scratch;
    const auto window = run ? drawWindow(*run, 0, size, scratch, trackingStep(tracking, size)) : std::nullopt;
    if (!window)
        throw std::runtime_error("no drawing of " + text);
    const std::int64_t margin = 10, w = window->w + 2 * margin, h = window->h + 2 * margin;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w * h), 0);
    for (std::int64_t y = 0; y < window->h; ++y)
        std::copy_n(scratch.window.data() + y * window->w, window->w, grey.data() + (y + margin) * w + margin);
    const ExtractOptions settings;
    const Mask silhouette = binarize(grey.data(), w, h, true, settings.recover, settings.thresholdBias);
    return lineOf(cropToInk(silhouette.w, silhouette.h, silhouette.d.data()), text, "no silhouette of ");
}

// A face's score in a ranking; 0 when it is not ranked.
double scoreOf(const std::vector<MatchResult>& results, const std::string& postScriptName) {
    const auto at = std::find_if(results.begin(), results.end(),
                                 [&](const MatchResult& r) { return r.face.postScriptName == postScriptName; });
    return at == results.end() ? 0.0 : at->score;
}

} // namespace

// Drawn smaller, a prepared run is the run prepared at that size: the same ink box within a pixel
// (scaled outlines round a little differently from outlines loaded at the smaller size).
TEST(PictureSize, ScaledDrawingIsTheSmallerDrawing) {
    RenderScratch scratch;
    for (const double shear : {0.0, 0.18}) {
        SCOPED_TRACE(shear);
        const auto large = Font::create("LiberationSerif", 150), small = Font::create("LiberationSerif", 15);
        const auto run = prepareRun(*large, large->shape("Handgloves")), smallRun = prepareRun(*small, small->shape("Handgloves"));
        ASSERT_TRUE(run && smallRun);
        EXPECT_NEAR(double(run->inkTop - run->inkBottom) / 10.0, double(smallRun->inkTop - smallRun->inkBottom), 2.0);
        const auto scaled = drawWindow(*run, shear, 150, scratch, 0, 0.1);
        ASSERT_TRUE(scaled);
        for (auto& v : scratch.window)
            v = v > inkThreshold ? 1 : 0;
        const auto a = cropToInk(scaled->w, scaled->h, scratch.window.data());
        const auto b = drawMask(*smallRun, shear, 15, scratch);
        ASSERT_TRUE(a && b);
        EXPECT_NEAR(double(a->w), double(b->w), 1.0);
        EXPECT_NEAR(double(a->h), double(b->h), 1.0);
    }
}

// A small line binarised as a picture is: its heavy silhouette is matched to its own face, not to
// the bold sibling that the drawings made large resemble (each of these lines has a bold face
// first without the stage); with words asked for (compared whole) and letter-spaced.
TEST(PictureSize, SmallLinesFindTheirFaceOverHeavierSiblings) {
    const std::vector<Face> faces = installedFaces();
    const struct {
        const char* face;
        const char* text;
        double size, tracking;
        bool spacing, words;
    } cases[] = {
        {"LiberationSans", "Quick zephyrs blow, vexing daft Jim", 13, 0, false, false},
        {"LiberationSerif", "Sphinx of black quartz, judge my vow", 14, 0, false, true},
        {"DejaVuSans", "HOTEL MARGUERITE", 12, 0.15, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        const RefLine line = smallPictureLine(c.face, c.text, c.size, c.tracking);
        ASSERT_LE(line.mask.h, picturedMaxHeight);
        const auto on = rank({line}, faces, {}, {}, pictured(true, c.spacing, c.words));
        ASSERT_FALSE(on.empty());
        EXPECT_EQ(on.front().face.postScriptName, c.face);
        const auto off = rank({line}, faces, {}, {}, pictured(false, c.spacing, c.words));
        EXPECT_GT(on.front().score, scoreOf(off, c.face));
        if (c.tracking != 0) {
            EXPECT_NEAR(on.front().tracking, c.tracking, 0.04);
        }
    }
}

// A hinted run is the text as a screen draws it: its flat tops and bottoms on whole pixels where
// the outlines' own fall between them, the same advances, and the font left at its own size.
TEST(PictureSize, HintedRunsSitOnThePixelGrid) {
    for (const char* face : {"DejaVuSans", "LiberationSerif"}) {
        SCOPED_TRACE(face);
        const auto font = Font::create(face, 150);
        ASSERT_TRUE(font);
        const GlyphRun shaped = font->shape("xzxz");
        const auto before = prepareRun(*font, shaped);
        const auto plain = Font::create(face, 13);
        const auto unhinted = prepareRun(*plain, plain->shape("xzxz"));
        const auto hinted = prepareHintedRun(*font, shaped, 13);
        ASSERT_TRUE(before && unhinted && hinted);
        EXPECT_EQ(hinted->ownSize, 13);
        EXPECT_NE(unhinted->inkTop % 64, 0); // the x-height falls inside a pixel
        EXPECT_EQ(hinted->inkTop % 64, 0);
        EXPECT_EQ(hinted->inkBottom % 64, 0);
        EXPECT_NEAR(double(hinted->inkTop), double(unhinted->inkTop), 64.0);
        EXPECT_NEAR(double(hinted->width), double(shaped.width) * 13.0 / 150.0, 1.0);
        // Glyphs hinted before, taken from a cache (the second run wholly), give the same run.
        HintedGlyphs cache;
        for (int pass = 0; pass < 2; ++pass) {
            const auto cached = prepareHintedRun(*font, font->shape("xzxz zx"), 13, &cache);
            const auto fresh = prepareHintedRun(*font, font->shape("xzxz zx"), 13);
            ASSERT_TRUE(cached && fresh);
            EXPECT_EQ(cached->width, fresh->width);
            EXPECT_EQ(cached->inkTop, fresh->inkTop);
            EXPECT_EQ(cached->inkBottom, fresh->inkBottom);
            EXPECT_EQ(cached->tags, fresh->tags);
            EXPECT_EQ(cached->contours, fresh->contours);
            ASSERT_EQ(cached->points.size(), fresh->points.size());
            EXPECT_TRUE(std::equal(cached->points.begin(), cached->points.end(), fresh->points.begin(),
                                   [](const FT_Vector& a, const FT_Vector& b) { return a.x == b.x && a.y == b.y; }));
        }
        // The font is back at its size: shaping and loading give what they gave before.
        const auto after = prepareRun(*font, font->shape("xzxz"));
        ASSERT_TRUE(after);
        EXPECT_EQ(after->width, before->width);
        EXPECT_EQ(after->points.size(), before->points.size());
        EXPECT_TRUE(std::equal(after->points.begin(), after->points.end(), before->points.begin(),
                               [](const FT_Vector& a, const FT_Vector& b) { return a.x == b.x && a.y == b.y; }));
    }
}

// Small lines drawn hinted, as a screenshot shows them: found with the hinted drawings, whose
// better overlap never lowers a face's score; the switch does nothing without the stage or on
// tall lines.
TEST(PictureSize, HintedLinesAndTheSwitch) {
    const std::vector<Face> faces = installedFaces();
    for (const auto& [face, text] : {std::pair{"LiberationSans", "Quick zephyrs blow, vexing daft Jim"},
                                     std::pair{"DejaVuSerif", "Sphinx of black quartz"}}) {
        SCOPED_TRACE(face);
        const RefLine line = smallPictureLine(face, text, 14, 0, true);
        ASSERT_LE(line.mask.h, picturedMaxHeight);
        RankOptions options = pictured(true);
        const auto plain = rank({line}, faces, {}, {}, options);
        options.hinted = true;
        const auto hinted = rank({line}, faces, {}, {}, options);
        ASSERT_FALSE(hinted.empty());
        EXPECT_EQ(hinted.front().face.postScriptName, face);
        EXPECT_GT(hinted.front().score, scoreOf(plain, face)); // its hinted drawing fits it better
        ASSERT_EQ(hinted.size(), plain.size());
        for (const MatchResult& r : plain)
            EXPECT_GE(scoreOf(hinted, r.face.postScriptName), r.score) << r.face.postScriptName;
    }
    RankOptions hintedOnly = pictured(false);
    hintedOnly.hinted = true;
    const RefLine small = smallPictureLine("LiberationSans", "Quick zephyrs blow", 13);
    EXPECT_TRUE(sameResults(rank({small}, faces, {}, {}, hintedOnly), rank({small}, faces)));
    RankOptions both = pictured(true);
    both.hinted = true;
    const RefLine tall = lineDrawnIn("LiberationSans-Bold", "Hamburgefonts", 90);
    EXPECT_TRUE(sameResults(rank({tall}, faces, {}, {}, both), rank({tall}, faces, {}, {}, pictured(true))));
}

// Lines taller than the limit, and every line with the stage off (whatever binarisation
// settings the options carry), are compared exactly as without it.
TEST(PictureSize, TallLinesAndTheStageOffUnchanged) {
    const std::vector<Face> faces = installedFaces();
    const RefLine tall = lineDrawnIn("LiberationSans-Bold", "Hamburgefonts", 90);
    ASSERT_GT(tall.mask.h, picturedMaxHeight);
    EXPECT_TRUE(sameResults(rank({tall}, faces, {}, {}, pictured(true)), rank({tall}, faces, {}, {}, pictured(false))));
    const RefLine small = smallPictureLine("LiberationSans", "Quick zephyrs blow", 13);
    RankOptions off = pictured(false);
    off.extract.recover = 2;
    off.extract.thresholdBias = 0.7;
    EXPECT_TRUE(sameResults(rank({small}, faces, {}, {}, off), rank({small}, faces)));
}
