#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>

#include "engine/blur.h"
#include "engine/refine.h"
#include "engine/render_internal.h"
#include "engine/tuning.h"
#include "drawn_lines.h"

// These tests read fonts through their own fontconfig configuration: DejaVu Sans with its
// condensed, oblique and bold siblings, and Liberation.
using namespace MatchEngine;

namespace {

using EngineTest::faceNamed;

struct Picture {
    GrayRaster gray;
    RefLine line;
};

struct Look {
    int blur = 0;          // box blur radius, in pixels
    int grow = 0;          // how far the silhouette reaches beyond the letters' threshold
    bool lightOnDark = false;
    double gaussian = 0;   // a Gaussian blur's standard deviation, in pixels, also given as the line's blur
};

// A picture of one line: the text drawn anti-aliased in a face, dark on light (or light on dark),
// optionally blurred, on a ground with room around it; its line's silhouette is the drawing
// thresholded and grown by `grow` pixels, as binarisation and bevel recovery grow the ink.
Picture picture(const std::string& postScriptName, const std::string& text, double size, double shear = 0,
                Look look = {}) {
    const auto font = Font::create(postScriptName, size);
    if (!font)
        throw std::runtime_error("cannot open " + postScriptName);
    const GlyphRun run = font->shape(text);
    const CanvasGeometry g = canvasGeometry(double(run.width) / 64.0, shear, size);
    std::vector<std::uint8_t> ink(std::size_t(g.w * g.h), 0);
    drawRun(*font, run, shear, size, ink.data(), g.h, WindowBox{0, 0, g.w, g.h});
    const auto at = [&](std::int64_t x, std::int64_t y) { return std::size_t(y * g.w + x); };
    if (look.blur > 0) {
        std::vector<std::uint8_t> blurred(ink.size());
        for (std::int64_t y = 0; y < g.h; ++y)
            for (std::int64_t x = 0; x < g.w; ++x) {
                int sum = 0, n = 0;
                for (std::int64_t dy = -look.blur; dy <= look.blur; ++dy)
                    for (std::int64_t dx = -look.blur; dx <= look.blur; ++dx)
                        if (x + dx >= 0 && y + dy >= 0 && x + dx < g.w && y + dy < g.h) {
                            sum += ink[at(x + dx, y + dy)];
                            ++n;
                        }
                blurred[at(x, y)] = std::uint8_t((sum + n / 2) / n);
            }
        ink = std::move(blurred);
    }
    gaussianBlur(ink.data(), g.w, g.h, look.gaussian);
    Picture p;
    p.line.blur = look.gaussian;
    p.gray.w = g.w;
    p.gray.h = g.h;
    p.gray.px.resize(ink.size());
    const int ground = look.lightOnDark ? 30 : 225, letters = look.lightOnDark ? 235 : 35;
    for (std::size_t i = 0; i < ink.size(); ++i)
        p.gray.px[i] = std::uint8_t(ground + (letters - ground) * int(ink[i]) / 255);
    std::vector<std::uint8_t> silhouette(ink.size(), 0);
    for (std::int64_t y = 0; y < g.h; ++y)
        for (std::int64_t x = 0; x < g.w; ++x)
            if (ink[at(x, y)] > inkThreshold)
                for (std::int64_t dy = -look.grow; dy <= look.grow; ++dy)
                    for (std::int64_t dx = -look.grow; dx <= look.grow; ++dx)
                        if (x + dx >= 0 && y + dy >= 0 && x + dx < g.w && y + dy < g.h)
                            silhouette[at(x + dx, y + dy)] = 1;
    const auto bounds = inkBounds(g.w, g.h, silhouette.data());
    if (!bounds)
        throw std::runtime_error("no ink for " + text);
    p.line.mask = cropRect(g.w, silhouette.data(), *bounds);
    p.line.box = Rect{double(bounds->minX), double(bounds->minY), double(p.line.mask.w), double(p.line.mask.h)};
    p.line.text = text;
    return p;
}

std::vector<Face> faces(const std::vector<std::string>& names) {
    std::vector<Face> list;
    for (const std::string& name : names)
        list.push_back(faceNamed(name));
    return list;
}

std::vector<std::string> order(const std::vector<MatchResult>& results) {
    std::vector<std::string> names;
    for (const auto& r : results)
        names.push_back(r.face.postScriptName);
    return names;
}

const std::string sample = "Handgloves quartz";

} // namespace

// The picture's stroke weight read from its grey levels matches the drawing's, whatever grew its
// silhouette, blurred its edges or inverted it; a bolder face draws denser ink.
TEST(InkDensity, PictureMatchesItsOwnDrawing) {
    const auto font = Font::create("DejaVuSans", 150);
    const auto bold = Font::create("DejaVuSans-Bold", 150);
    ASSERT_TRUE(font && bold);
    const double drawn = *drawingInkDensity(sample, *font, 0, 150);
    EXPECT_GT(*drawingInkDensity(sample, *bold, 0, 150), drawn * 1.2);
    for (const Look look : {Look{}, Look{0, 3, false}, Look{2, 2, false}, Look{1, 1, true}, Look{3, 4, true}}) {
        SCOPED_TRACE(testing::Message() << "blur " << look.blur << " grow " << look.grow << " light " << look.lightOnDark);
        const Picture p = picture("DejaVuSans", sample, 150, 0, look);
        const auto density = pictureInkDensity(p.line, p.gray);
        ASSERT_TRUE(density);
        EXPECT_NEAR(*density / drawn, 1.0, 0.06);
    }
}

TEST(InkDensity, NothingToMeasure) {
    Picture p = picture("DejaVuSans", "abc", 60);
    GrayRaster flat = p.gray;
    std::fill(flat.px.begin(), flat.px.end(), 128);
    EXPECT_FALSE(pictureInkDensity(p.line, flat));     // letters do not stand out
    RefLine outside = p.line;
    outside.box.x = double(p.gray.w - p.line.mask.w + 1);
    EXPECT_FALSE(pictureInkDensity(outside, p.gray)); // box beyond the picture's edge
    EXPECT_FALSE(pictureInkDensity(p.line, GrayRaster{}));
    const auto font = Font::create("DejaVuSans", 60);
    EXPECT_FALSE(drawingInkDensity("   ", *font, 0, 60));
    EXPECT_FALSE(drawingInkDensity("", *font, 0, 60));
}

// Pictures drawn in one face of a family, scanned against its siblings: refined, the face
// itself comes first. The ranking is left as it was: refine only adds likeness and weightRatio.
struct SiblingCase {
    const char* drawnIn;
    double shear;
    Look look;
    std::vector<std::string> candidates;
};

class RefineSiblings : public testing::TestWithParam<SiblingCase> {};

TEST_P(RefineSiblings, TheFaceItselfComesFirst) {
    const SiblingCase& c = GetParam();
    const Picture p = picture(c.drawnIn, sample, 110, c.shear, c.look);
    const std::vector<MatchResult> ranked = rank({p.line}, faces(c.candidates));
    ASSERT_EQ(ranked.size(), c.candidates.size());
    const std::vector<MatchResult> refined = refine({p.line}, p.gray, ranked);
    ASSERT_EQ(refined.size(), ranked.size());
    EXPECT_EQ(refined.front().face.postScriptName, c.drawnIn);
    for (const auto& r : refined) {
        SCOPED_TRACE(r.face.postScriptName);
        const auto same = std::find_if(ranked.begin(), ranked.end(), [&](const auto& k) { return k.id() == r.id(); });
        ASSERT_NE(same, ranked.end());
        EXPECT_EQ(r.score, same->score);
        EXPECT_EQ(r.perLine, same->perLine);
        EXPECT_EQ(r.shear, same->shear);
        EXPECT_EQ(r.widthRatio, same->widthRatio);
        EXPECT_GE(r.likeness, 0.0);
        EXPECT_LE(r.likeness, r.score);
        EXPECT_GT(r.weightRatio, 0.0);
    }
    EXPECT_TRUE(std::is_sorted(refined.begin(), refined.end(),
                               [](const auto& a, const auto& b) { return a.likeness > b.likeness; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefineSiblings,
    testing::Values(SiblingCase{"DejaVuSans", 0, {}, {"DejaVuSans", "DejaVuSansCondensed"}},
                    SiblingCase{"DejaVuSansCondensed", 0, {}, {"DejaVuSans", "DejaVuSansCondensed"}},
                    SiblingCase{"DejaVuSans-Oblique", 0, {}, {"DejaVuSans", "DejaVuSans-Oblique"}},
                    SiblingCase{"DejaVuSans", 0, {1, 1, false}, {"DejaVuSans", "DejaVuSans-Bold"}},
                    SiblingCase{"DejaVuSans", 0, {1, 2, false}, {"DejaVuSans", "DejaVuSans-Bold"}},
                    SiblingCase{"DejaVuSans-Bold", 0, {1, 3, true}, {"DejaVuSans", "DejaVuSans-Bold"}},
                    SiblingCase{"LiberationSans", 0.1, {0, 2, false},
                                {"LiberationSans", "LiberationSans-Bold", "DejaVuSans"}}));

TEST(Refine, NoResultAndOneResult) {
    const Picture p = picture("DejaVuSans", sample, 80);
    EXPECT_TRUE(refine({p.line}, p.gray, {}).empty());
    const std::vector<MatchResult> one = rank({p.line}, faces({"DejaVuSans-Bold"}));
    ASSERT_EQ(one.size(), 1u);
    const auto refined = refine({p.line}, p.gray, one);
    ASSERT_EQ(refined.size(), 1u);
    EXPECT_EQ(refined[0].face, one[0].face);
    EXPECT_LT(refined[0].likeness, one[0].score); // a bolder face than the picture's costs
    EXPECT_GT(refined[0].weightRatio, 1.1);
}

// Without grey levels (or with a line that draws nothing measurable) only width and slant count.
TEST(Refine, WithoutGreyLevelsWidthAndSlantStillCount) {
    const Picture p = picture("DejaVuSans", sample, 80);
    const auto ranked = rank({p.line}, faces({"DejaVuSans", "DejaVuSansCondensed", "DejaVuSans-Oblique"}));
    const auto refined = refine({p.line}, GrayRaster{}, ranked, RefineWeights{0.2, 0.05, 0.2});
    ASSERT_EQ(refined.size(), 3u);
    for (const auto& r : refined) {
        EXPECT_EQ(r.weightRatio, 0.0);
        EXPECT_DOUBLE_EQ(r.likeness,
                         std::max(0.0, r.score - 0.2 * std::fabs(std::log(r.widthRatio)) - 0.05 * std::fabs(r.shear)));
    }
}

// A memo changes nothing: the list refined in two calls sharing it, and a result at another slant
// (not taken from the memo), equal the calls without it.
TEST(Refine, TheMemoChangesNothing) {
    const Picture p = picture("LiberationSerif", sample, 90, 0.05, Look{1, 2, false});
    auto ranked = rank({p.line}, installedFaces());
    ASSERT_GT(ranked.size(), 8u);
    const auto same = [](const std::vector<MatchResult>& a, const std::vector<MatchResult>& b) {
        ASSERT_EQ(order(a), order(b));
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].likeness, b[i].likeness);
            EXPECT_EQ(a[i].weightRatio, b[i].weightRatio);
        }
    };
    DensityMemo memo;
    const std::vector<MatchResult> first(ranked.begin(), ranked.begin() + 4);
    same(refine({p.line}, p.gray, first, {}, &memo), refine({p.line}, p.gray, first));
    ranked[1].shear += 0.1;
    same(refine({p.line}, p.gray, ranked, {}, &memo), refine({p.line}, p.gray, ranked));
}

TEST(Refine, ParallelEqualsSerial) {
    const Picture p = picture("LiberationSerif", sample, 90, 0.05, Look{1, 2, false});
    const auto ranked = rank({p.line}, installedFaces());
    ASSERT_GT(ranked.size(), 8u);
    const auto parallel = refine({p.line}, p.gray, ranked);
    std::vector<MatchResult> serial;
    tbb::task_arena one(1);
    one.execute([&] { serial = refine({p.line}, p.gray, ranked); });
    ASSERT_EQ(order(parallel), order(serial));
    for (std::size_t i = 0; i < parallel.size(); ++i) {
        EXPECT_EQ(parallel[i].likeness, serial[i].likeness);
        EXPECT_EQ(parallel[i].weightRatio, serial[i].weightRatio);
        EXPECT_LE(parallel[i].likeness, parallel[i].score);
        EXPECT_GE(parallel[i].likeness, 0.0);
    }
}

// A small line blurred as a photograph is: its silhouette's grey levels never reach the letters'
// colour in a thin stroke's core, so measured relative to its solid ink the picture is heavier
// than its crisp drawing. With blurredStrokes the drawings are blurred as much first: the face's
// own drawing then weighs clearly closer to the picture than crisp; a line measured under the
// blurred spread is measured exactly as without it.
TEST(Refine, BlurredStrokesMeasureDrawingsAsBlurred) {
    struct Case {
        const char* face;
        double size;
        double gaussian;
    };
    for (const Case c : {Case{"DejaVuSans", 28, 1.2}, Case{"LiberationSerif", 34, 1.0}, Case{"DejaVuSans-Bold", 30, 1.4}}) {
        SCOPED_TRACE(c.face);
        const Picture p = picture(c.face, sample, c.size, 0, Look{0, 1, false, c.gaussian});
        const std::vector<MatchResult> ranked = rank({p.line}, faces({c.face}));
        ASSERT_EQ(ranked.size(), 1u);
        const auto crisp = refine({p.line}, p.gray, ranked);
        RefineWeights blurred;
        blurred.blurredStrokes = true;
        const auto seen = refine({p.line}, p.gray, ranked, blurred);
        ASSERT_GT(crisp[0].weightRatio, 0.0);
        ASSERT_GT(seen[0].weightRatio, 0.0);
        // Crisp, the face's own drawing measures 10-32 % lighter than these pictures; blurred, 6-11 %.
        EXPECT_LT(crisp[0].weightRatio, 0.92);
        EXPECT_LT(std::fabs(std::log(seen[0].weightRatio)), 0.7 * std::fabs(std::log(crisp[0].weightRatio)));
        // The memo keeps blurred and crisp measures apart.
        DensityMemo memo;
        EXPECT_EQ(refine({p.line}, p.gray, ranked, {}, &memo)[0].weightRatio, crisp[0].weightRatio);
        EXPECT_EQ(refine({p.line}, p.gray, ranked, blurred, &memo)[0].weightRatio, seen[0].weightRatio);
        // Under the spread the stage draws blurred from, nothing changes.
        RefLine sharper = p.line;
        sharper.blur = blurredSpread - 0.01;
        const auto off = refine({sharper}, p.gray, ranked);
        const auto on = refine({sharper}, p.gray, ranked, blurred);
        EXPECT_EQ(on[0].weightRatio, off[0].weightRatio);
        EXPECT_EQ(on[0].likeness, off[0].likeness);
    }
}
