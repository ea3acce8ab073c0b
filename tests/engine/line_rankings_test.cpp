// Each line's own ranking beside the combined one, and the rule that says the lines differ.
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>

#include "drawn_lines.h"
#include "engine/line_rankings.h"

using namespace MatchEngine;
using namespace EngineTest;

namespace {

// A poster's three lines, each set in another face of the tests' fonts.
std::vector<RefLine> posterLines() {
    // The order matters: the test of each line's own ranking pairs these lines by index with its
    // list of expected faces.
    return {lineDrawnIn("DejaVuSerif-Bold", "Hotel Paradis", 70), lineDrawnIn("LiberationSans", "Open every night", 50),
            lineDrawnIn("DejaVuSans-Bold", "since 1926", 40)};
}

// Equal neighbours pass, since the comparison is strict; only a score higher than the one before
// it fails.
bool bestFirst(const std::vector<MatchResult>& list) {
    return std::is_sorted(list.begin(), list.end(), [](const MatchResult& a, const MatchResult& b) { return a.score > b.score; });
}

TEST(RankLines, EachLineFindsItsOwnFaceAndTheCombinedRankingStaysRanks) {
    const auto faces = installedFaces();
    const auto lines = posterLines();
    const Ranking ranking = rankLines(lines, faces);
    // The per-line lists must come as an addition: the combined list has to be the same as what
    // rank gives for the same lines and faces.
    EXPECT_TRUE(sameResults(ranking.combined, rank(lines, faces)));
    ASSERT_EQ(ranking.lines.size(), 3u);
    const char* expected[] = {"DejaVuSerif-Bold", "LiberationSans", "DejaVuSans-Bold"};
    for (std::size_t l = 0; l < 3; ++l) {
        const auto& list = ranking.lines[l];
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front().face.postScriptName, expected[l]) << "line " << l;
        EXPECT_TRUE(bestFirst(list));
        // In a ranking of one line there is nothing to combine, so perLine holds a single entry,
        // and that entry, the score and the likeness must be the same number exactly.
        for (const auto& r : list) {
            ASSERT_EQ(r.perLine.size(), 1u);
            EXPECT_EQ(r.perLine[0], r.score);
            EXPECT_EQ(r.likeness, r.score);
        }
    }
    EXPECT_TRUE(linesDiffer(ranking.combined, ranking.lines, false));
}

// Also with the slants climbed, whose drawings depend on each face's own quick-pass result.
TEST(RankLines, ParallelEqualsSerial) {
    const auto faces = installedFaces();
    const auto lines = posterLines();
    RankOptions climbed;
    climbed.climbSlants = true;
    for (const RankOptions& options : {RankOptions{}, climbed}) {
        SCOPED_TRACE(options.climbSlants ? "climbed" : "every slant");
        const Ranking parallel = rankLines(lines, faces, {}, {}, options);
        Ranking serial;
        tbb::task_arena(1).execute([&] { serial = rankLines(lines, faces, {}, {}, options); });
        EXPECT_TRUE(sameResults(parallel.combined, serial.combined));
        ASSERT_EQ(parallel.lines.size(), serial.lines.size());
        for (std::size_t l = 0; l < parallel.lines.size(); ++l)
            EXPECT_TRUE(sameResults(parallel.lines[l], serial.lines[l])) << "line " << l;
    }
}

TEST(RankLines, OneLineHasNoRankingOfItsOwn) {
    const auto faces = installedFaces();
    const std::vector<RefLine> lines{lineDrawnIn("LiberationSans", "Alone", 50)};
    const Ranking ranking = rankLines(lines, faces);
    // With a single line the combined ranking already is that line's ranking, so the per-line list
    // stays empty instead of holding a copy. Callers must not index it by line without checking
    // its size.
    EXPECT_TRUE(ranking.lines.empty());
    EXPECT_TRUE(sameResults(ranking.combined, rank(lines, faces)));
}

TEST(RankLines, AFaceThatCannotDrawAnotherLineStillRanksOnItsOwn) {
    // Glyphwick Apostrophe has "l", "A" and the typewriter apostrophe only: it draws the first
    // line exactly and cannot draw the second, so the combined ranking leaves it out.
    const auto lines = std::vector<RefLine>{lineDrawnIn("GlyphwickApostrophe-Regular", "lAl'A", 60),
                                            lineDrawnIn("DejaVuSans", "Hotel", 60)};
    const Ranking ranking = rankLines(lines, installedFaces());
    // This loop only proves the absence of the face; it passes on an empty combined ranking too.
    for (const auto& r : ranking.combined)
        EXPECT_NE(r.face.postScriptName, "GlyphwickApostrophe-Regular");
    ASSERT_EQ(ranking.lines.size(), 2u);
    ASSERT_FALSE(ranking.lines[0].empty());
    EXPECT_EQ(ranking.lines[0].front().face.postScriptName, "GlyphwickApostrophe-Regular");
    EXPECT_EQ(ranking.lines[1].front().face.postScriptName, "DejaVuSans");
}

// A line's own list holds the faces the combined second pass scored and, beyond them, the line's
// best of the quick pass scored again for it alone. Both kinds are scored alike, as ranking that
// line alone scores them: also for small lines, whose drawings are made at the picture's size.
TEST(RankLines, ALinesExtraFacesAreScoredAsTheSecondPassScoresTheOthers) {
    const auto faces = installedFaces();
    for (const double size : {60.0, 20.0}) {
        SCOPED_TRACE(size);
        const std::vector<RefLine> lines{lineDrawnIn("DejaVuSerif-Bold", "Hotel", size),
                                         lineDrawnIn("LiberationSans", "Open", size)};
        RankOptions options;
        options.pictureSize = true;
        options.fineCount = 1; // the combined pass scores one face: the others come as extras
        const Ranking ranking = rankLines(lines, faces, {}, {}, options);
        ASSERT_EQ(ranking.lines.size(), 2u);
        for (std::size_t l = 0; l < 2; ++l) {
            ASSERT_GT(ranking.lines[l].size(), 3u) << "line " << l;
            for (const MatchResult& r : ranking.lines[l]) {
                const auto alone = rank({lines[l]}, {r.face}, {}, {}, options);
                ASSERT_EQ(alone.size(), 1u);
                EXPECT_EQ(r.score, alone.front().score) << "line " << l << ", " << r.face.postScriptName;
                EXPECT_EQ(r.shear, alone.front().shear) << "line " << l << ", " << r.face.postScriptName;
            }
        }
    }
}

TEST(RankLines, CancelledGivesNoLineRankings) {
    const auto faces = installedFaces();
    // The last argument is the cancel check. It answers true from the first time it is asked, and
    // both parts of the result must then be empty, not partly filled.
    const Ranking ranking = rankLines(posterLines(), faces, {}, [] { return true; });
    EXPECT_TRUE(ranking.combined.empty());
    EXPECT_TRUE(ranking.lines.empty());
}

// Builds a result by hand, with no font or drawing behind it. Likeness starts equal to the score,
// so ordering by either gives the same answer until a test changes one of them; sameShapesAs names
// the face whose group this one belongs to.
MatchResult named(const std::string& name, double score, const std::string& sameShapesAs = {}) {
    MatchResult r;
    r.face.postScriptName = name;
    r.score = score;
    r.likeness = score;
    r.sameShapesAs = sameShapesAs;
    return r;
}

TEST(LinesDiffer, AnotherFirstFaceClearlyAheadOnALine) {
    using List = std::vector<MatchResult>;
    // A is the combined first, and A2 belongs to its group, so a line led by A2 does not count as
    // led by another face.
    const List combined{named("A", 0.9), named("A2", 0.89, "A"), named("B", 0.8)};
    // The lead is measured inside the line's own list, between its first face and the combined
    // first. B at 0.95 over A at 0.9 leads by 0.05 and differs; B at 0.91 leads by 0.01 and does
    // not. When A is missing from the list, B differs even at A's combined score of 0.9.
    const struct {
        const char* what;
        List first, second;
        bool differ;
    } cases[] = {
        {"every line's first is the combined first", {named("A", 0.9)}, {named("A", 0.95), named("B", 0.9)}, false},
        {"another face ahead by more than the margin", {named("A", 0.9)}, {named("B", 0.95), named("A", 0.9)}, true},
        {"another face ahead by less than the margin", {named("A", 0.9)}, {named("B", 0.91), named("A", 0.9)}, false},
        {"the line's first is of the combined first's group", {named("A", 0.9)}, {named("A2", 0.99), named("A", 0.9)}, false},
        {"the combined first joined the line's first", {named("A", 0.9)}, {named("C", 0.99), named("A", 0.99, "C")}, false},
        {"the combined first is not in the line's list", {named("A", 0.9)}, {named("B", 0.9)}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesDiffer(combined, {c.first, c.second}, false), c.differ) << c.what;
    // One line, or no combined result: nothing to differ from.
    EXPECT_FALSE(linesDiffer(combined, {List{named("B", 0.99)}}, false));
    EXPECT_FALSE(linesDiffer({}, {List{named("B", 0.99)}, List{named("B", 0.99)}}, false));
    // Ordered by likeness: the likeness decides.
    List second{named("B", 0.95), named("A", 0.9)};
    // B keeps its score of 0.95 but its likeness falls to 0.5, below A's 0.9. By likeness B has no
    // lead, so the lines agree; by score it is still 0.05 ahead, so they differ.
    second[0].likeness = 0.5;
    EXPECT_FALSE(linesDiffer(combined, {List{named("A", 0.9)}, second}, true));
    EXPECT_TRUE(linesDiffer(combined, {List{named("A", 0.9)}, second}, false));
}

} // namespace
