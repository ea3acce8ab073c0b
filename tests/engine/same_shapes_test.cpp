// Faces with the same shapes, read through the tests' fonts plus "Glyphwick Twin Bold", a
// renamed copy of DejaVu Sans Bold.
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <limits>

#include "drawn_lines.h"
#include "engine/render_internal.h"
#include "engine/same_shapes.h"
#include "engine/tuning.h"

using namespace MatchEngine;
using namespace EngineTest;

namespace {

std::vector<RefLine> boldLines() {
    return {lineDrawnIn("DejaVuSans-Bold", "Hamburgefonts", 60), lineDrawnIn("DejaVuSans-Bold", "Quick 42", 50)};
}

const MatchResult& find(const std::vector<MatchResult>& results, const std::string& name) {
    const auto found = std::find_if(results.begin(), results.end(), [&](const MatchResult& r) { return r.id() == name; });
    if (found == results.end())
        throw std::runtime_error("not ranked: " + name);
    return *found;
}

TEST(SameShapes, ARenamedCopyHasTheSameShapesTheRegularAndOtherFacesDoNot) {
    const auto lines = boldLines();
    const FaceShapes bold = drawShapes(faceNamed("DejaVuSans-Bold"), lines);
    ASSERT_EQ(bold.size(), 2u);
    EXPECT_TRUE(sameShapes(bold, drawShapes(faceNamed("GlyphwickTwin-Bold"), lines)));
    EXPECT_TRUE(sameShapes(bold, bold));
    for (const char* other : {"DejaVuSans", "LiberationSans-Bold", "DejaVuSansMono-Bold"})
        EXPECT_FALSE(sameShapes(bold, drawShapes(faceNamed(other), lines))) << other;
    // A face that cannot draw a line shares no shapes: the copy has no "é".
    const std::vector<RefLine> accented{lineDrawnIn("DejaVuSans-Bold", "Café", 60)};
    EXPECT_FALSE(sameShapes(drawShapes(faceNamed("DejaVuSans-Bold"), accented),
                            drawShapes(faceNamed("GlyphwickTwin-Bold"), accented)));
}

// A face's drawings of the lines are the straightforward ones: the first form of each line's text
// the face covers, drawn on the whole canvas at the fine size and the slant asked for, cropped,
// resampled to the line's fine target size, each pixel one bit (pixel i bit i % 64 of word i / 64).
TEST(SameShapes, DrawingsAreTheStraightforwardOnes) {
    const std::vector<RefLine> lines = {lineDrawnIn("DejaVuSans-Bold", "Hamburgefonts", 60),
                                        lineDrawnIn("LiberationSerif", "l'été WAVE", 45, 0.1),
                                        lineDrawnIn("DejaVuSans", "i", 30)};
    for (const char* name : {"DejaVuSans-Bold", "LiberationSerif-Italic", "DejaVuSansMono"})
        for (const double shear : {0.0, 0.13, -0.05}) {
            SCOPED_TRACE(std::string(name) + " shear " + std::to_string(shear));
            const FaceShapes shapes = drawShapes(faceNamed(name), lines, shear);
            ASSERT_EQ(shapes.size(), lines.size());
            const auto font = Font::create(name, fineSize);
            ASSERT_TRUE(font);
            for (std::size_t k = 0; k < lines.size(); ++k) {
                const auto texts = textVariants(lines[k].text);
                const auto text = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return fontCovers(*font, t); });
                ASSERT_NE(text, texts.end());
                const auto drawn = renderRunReference(*font, font->shape(*text), shear, fineSize);
                ASSERT_TRUE(drawn);
                if (drawn->w < minInkExtent || drawn->h < minInkExtent) {
                    EXPECT_FALSE(shapes[k]) << "line " << k;
                    continue;
                }
                const Mask n = resample(drawn->w, drawn->h, drawn->d.data(),
                                        targetWidth(maskAspect(lines[k].mask), fineTargetHeight), fineTargetHeight);
                std::vector<std::uint64_t> bits((n.d.size() + 63) / 64, 0);
                for (std::size_t i = 0; i < n.d.size(); ++i)
                    bits[i / 64] |= std::uint64_t{n.d[i]} << (i % 64);
                ASSERT_TRUE(shapes[k]) << "line " << k;
                EXPECT_EQ(shapes[k]->bits, bits) << "line " << k;
                EXPECT_EQ(shapes[k]->aspect, maskAspect(*drawn)) << "line " << k;
            }
        }
}

TEST(SameShapes, TheLaterRankedCopyJoinsTheFirstAndTheOrderStays) {
    const auto lines = boldLines();
    const auto ranked = rank(lines, installedFaces());
    const auto grouped = groupSameShapes(lines, ranked);
    ASSERT_EQ(grouped.size(), ranked.size());
    for (std::size_t i = 0; i < ranked.size(); ++i)
        EXPECT_EQ(grouped[i].id(), ranked[i].id());
    // Equal drawings tie; the catalogue's order puts DejaVu Sans Bold first.
    EXPECT_EQ(grouped[0].id(), "DejaVuSans-Bold");
    EXPECT_TRUE(grouped[0].sameShapesAs.empty());
    EXPECT_EQ(find(grouped, "GlyphwickTwin-Bold").sameShapesAs, "DejaVuSans-Bold");
    EXPECT_TRUE(find(grouped, "DejaVuSans").sameShapesAs.empty());
    EXPECT_EQ(groupCount(grouped, grouped.size()), grouped.size() - 1);
    // Without the copy, nothing is grouped.
    std::vector<Face> alone;
    for (const auto& f : installedFaces())
        if (f.postScriptName != "GlyphwickTwin-Bold")
            alone.push_back(f);
    for (const auto& r : groupSameShapes(lines, rank(lines, alone)))
        EXPECT_TRUE(r.sameShapesAs.empty()) << r.id() << " joined " << r.sameShapesAs;
}

// Threads and the memo change nothing: a serial grouping, and the list grouped again as it grows
// with the drawings of the first call, equal one parallel call.
TEST(SameShapes, ThreadsAndTheMemoChangeNothing) {
    const auto lines = boldLines();
    const auto ranked = rank(lines, installedFaces());
    const auto parallel = groupSameShapes(lines, ranked);
    std::vector<MatchResult> serial;
    tbb::task_arena(1).execute([&] { serial = groupSameShapes(lines, ranked); });
    EXPECT_TRUE(sameResults(parallel, serial));

    ShapeMemo memo;
    const std::vector<MatchResult> first(ranked.begin(), ranked.begin() + std::ptrdiff_t(ranked.size() / 2));
    EXPECT_TRUE(sameResults(groupSameShapes(lines, first, {}, &memo), groupSameShapes(lines, first)));
    ASSERT_TRUE(memo.contains("GlyphwickTwin-Bold"));
    EXPECT_TRUE(sameResults(groupSameShapes(lines, ranked, {}, &memo), parallel));

    // One line's grouping from the drawings made over both lines.
    ShapeMemo second = lineMemo(memo, 1, lines.size());
    ASSERT_TRUE(second.contains("GlyphwickTwin-Bold"));
    EXPECT_EQ(second.at("GlyphwickTwin-Bold").size(), 1u);
    EXPECT_TRUE(sameResults(groupSameShapes({lines[1]}, ranked, {}, &second), groupSameShapes({lines[1]}, ranked)));
    EXPECT_TRUE(lineMemo(memo, 2, lines.size()).empty());
}

// A picture of an upright sheared is a picture of its oblique: "Glyphwick Twin Bold Oblique" (the
// copy's outlines sheared by 0.2) found upright and the copy found sheared by 0.2 are one group,
// whichever comes first; the upright found upright and its oblique found upright (both at their
// own slant, upright lines) are not the same shapes, nor is a face of another family.
TEST(SameShapes, AnObliqueAndItsUprightShearedAreOneGroup) {
    for (const double shear : {0.2, 0.0}) {
        SCOPED_TRACE(shear);
        const std::vector<RefLine> lines = {lineDrawnIn("GlyphwickTwin-Bold", "Hamburgefonts", 60, shear)};
        std::vector<Face> faces;
        for (const auto& f : installedFaces())
            if (f.postScriptName != "DejaVuSans-Bold")
                faces.push_back(f);
        const auto grouped = groupSameShapes(lines, rank(lines, faces));
        const MatchResult& upright = find(grouped, "GlyphwickTwin-Bold");
        const MatchResult& oblique = find(grouped, "GlyphwickTwin-BoldOblique");
        if (shear == 0.2) {
            EXPECT_NEAR(upright.shear, 0.2, 0.03); // the nearest slant searched
            EXPECT_NEAR(oblique.shear, 0.0, 0.02);
            EXPECT_TRUE(upright.sameShapesAs == oblique.id() || oblique.sameShapesAs == upright.id())
                << upright.sameShapesAs << " / " << oblique.sameShapesAs;
        } else {
            // The oblique needs a shear of -0.2 to stand upright: outside the slants searched, or
            // far from the upright's score.
            EXPECT_NE(upright.sameShapesAs, oblique.id());
            EXPECT_NE(oblique.sameShapesAs, upright.id());
        }
        EXPECT_TRUE(find(grouped, "DejaVuSans").sameShapesAs.empty());
    }
}

// The sheared drawings an oblique is compared with are kept in the memo as well, made line by
// line: a growing list grouped again with the memo, and one line grouped from the memo of both,
// give the groups a grouping without it gives, the oblique joined each time.
TEST(SameShapes, TheMemoOfShearedDrawingsChangesNothing) {
    const std::vector<RefLine> lines = {lineDrawnIn("GlyphwickTwin-Bold", "Hamburgefonts", 60, 0.2),
                                        lineDrawnIn("GlyphwickTwin-Bold", "Quick 42", 50, 0.2)};
    std::vector<Face> faces;
    for (const auto& f : installedFaces())
        if (f.postScriptName != "DejaVuSans-Bold")
            faces.push_back(f);
    const auto ranked = rank(lines, faces);
    const auto plain = groupSameShapes(lines, ranked);
    const auto joined = [](const std::vector<MatchResult>& grouped) {
        const MatchResult& upright = find(grouped, "GlyphwickTwin-Bold");
        const MatchResult& oblique = find(grouped, "GlyphwickTwin-BoldOblique");
        return upright.sameShapesAs == oblique.id() || oblique.sameShapesAs == upright.id();
    };
    ASSERT_TRUE(joined(plain));

    ShapeMemo memo;
    const std::vector<MatchResult> first(ranked.begin(), ranked.begin() + std::ptrdiff_t(ranked.size() / 2));
    EXPECT_TRUE(sameResults(groupSameShapes(lines, first, {}, &memo), groupSameShapes(lines, first)));
    const std::size_t drawn = memo.size();
    EXPECT_TRUE(sameResults(groupSameShapes(lines, ranked, {}, &memo), plain));
    EXPECT_TRUE(sameResults(groupSameShapes(lines, ranked, {}, &memo), plain)); // all from the memo
    EXPECT_GE(memo.size(), drawn);

    for (std::size_t l = 0; l < lines.size(); ++l) {
        SCOPED_TRACE(l);
        ShapeMemo one = lineMemo(memo, l, lines.size());
        const auto alone = groupSameShapes({lines[l]}, ranked);
        EXPECT_TRUE(sameResults(groupSameShapes({lines[l]}, ranked, {}, &one), alone));
        EXPECT_TRUE(joined(alone));
    }
}

// A pair of one family at other slants is drawn sheared only when its uprights' ink could give
// the leader's: the bound leaves every group as drawing every such pair does (the oblique still
// joins its upright found sheared), and draws fewer sheared drawings.
TEST(SameShapes, TheInkBoundLeavesTheGroupsAsTheyAre) {
    const std::vector<std::vector<RefLine>> pictures = {
        {lineDrawnIn("GlyphwickTwin-Bold", "Hamburgefonts", 60, 0.2), lineDrawnIn("GlyphwickTwin-Bold", "Quick 42", 50, 0.2)},
        {lineDrawnIn("LiberationSans-Italic", "Hamburgefonts", 60)},
        {lineDrawnIn("GlyphwickWidths-ItalicCondensed", "Hamburgefonts", 60)},
        {lineDrawnIn("LiberationSerif-Italic", "Quartz l'\u00e9t\u00e9", 70)},
        {lineDrawnIn("DejaVuSans-Bold", "WAVE 42", 60, 0.1)},
    };
    std::vector<Face> faces;
    for (const auto& f : installedFaces())
        if (f.postScriptName != "DejaVuSans-Bold")
            faces.push_back(f);
    SameShapesOptions everyPair;
    everyPair.shearedInkSlack = std::numeric_limits<double>::infinity();
    std::size_t boundDrawn = 0, everyDrawn = 0;
    for (const auto& lines : pictures) {
        SCOPED_TRACE(lines.front().text);
        const auto ranked = rank(lines, faces);
        ShapeMemo bound, every;
        const auto withBound = groupSameShapes(lines, ranked, {}, &bound);
        EXPECT_TRUE(sameResults(withBound, groupSameShapes(lines, ranked, everyPair, &every)));
        boundDrawn += bound.size();
        everyDrawn += every.size();
    }
    EXPECT_LE(boundDrawn, everyDrawn);
    const auto twin = groupSameShapes(pictures[0], rank(pictures[0], faces));
    const MatchResult& upright = find(twin, "GlyphwickTwin-Bold");
    const MatchResult& oblique = find(twin, "GlyphwickTwin-BoldOblique");
    EXPECT_TRUE(upright.sameShapesAs == oblique.id() || oblique.sameShapesAs == upright.id());
}

} // namespace
