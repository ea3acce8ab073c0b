#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/sample.h"
#include "engine/score.h"
#include "engine/tuning.h"
#include "drawn_lines.h"

// Misread lines (RankOptions::misreads): a text one letter off its picture compared with its
// drawings broken at that letter. These tests read fonts through the test fontconfig
// configuration (DejaVu and Liberation).
using namespace MatchEngine;
using namespace EngineTest;

namespace {

RankOptions withMisreads(bool on, bool ends = false) {
    RankOptions options;
    options.misreads = on;
    options.misreadEnds = ends;
    return options;
}

// A line drawn in `face` with `drawn`, given the text `given`.
std::vector<RefLine> misreadLine(const std::string& face, const std::string& drawn, const std::string& given) {
    RefLine line = lineDrawnIn(face, drawn, 60);
    line.text = given;
    return {line};
}

std::size_t rankOf(const std::vector<MatchResult>& results, const std::string& face) {
    const auto at = std::find_if(results.begin(), results.end(), [&](const MatchResult& r) { return r.id() == face; });
    return at == results.end() ? results.size() + 1 : static_cast<std::size_t>(at - results.begin()) + 1;
}

// A line drawn in `face` with `drawn`, given `given`; whether the line's face misses the first
// place without the stage under test.
struct MisreadCase {
    const char* face;
    const char* drawn;
    const char* given;
    bool missesWithout;
};

} // namespace

// One letter of another width wrong, one extra or one missing in the middle of the text: with the
// stage, the line's own face comes first over its siblings (the same family's weights and
// widths, the metric-compatible families), its score near what the right text scores; the
// cases marked so lose their face's first place without it.
TEST(Misreads, ALineOneLetterOffFindsItsFace) {
    const MisreadCase cases[] = {
        {"DejaVuSans", "Lofty hillside", "Lofty hmllside", true},    // a narrow letter read wide
        {"LiberationSerif", "Mowing meadows", "Mowing meadiws", true}, // a wide letter read narrow
        {"DejaVuSerif", "Lofty hillside", "Lofty hillsmide", true},  // one letter extra
        {"LiberationSans", "Wandering", "Wanering", true},             // one letter missing, one word
    };
    const std::vector<Face> faces = installedFaces();
    for (const MisreadCase& c : cases) {
        SCOPED_TRACE(std::string(c.face) + ": " + c.given);
        const auto lines = misreadLine(c.face, c.drawn, c.given);
        const auto on = rank(lines, faces, {}, {}, withMisreads(true));
        const auto off = rank(lines, faces, {}, {}, withMisreads(false));
        ASSERT_FALSE(on.empty());
        EXPECT_EQ(on.front().id(), c.face);
        if (c.missesWithout) {
            EXPECT_GT(rankOf(off, c.face), 1u);
        }
        const auto right = rank(misreadLine(c.face, c.drawn, c.drawn), faces, {}, {}, withMisreads(true));
        ASSERT_FALSE(right.empty());
        EXPECT_GT(on.front().score, right.front().score - 0.2);
    }
}

// The first or the last letter wrong, extra or missing (a letter read as a narrower one, a stray
// opening quote, a first letter dropped): with the ends broken too, the line's own face comes
// first; broken inside only, the cases marked so do not. (Among the tests' few faces most
// misread ends still draw well enough whole; a text that lacks the line's only descender is
// beyond either: its drawing's height is not the line's.)
TEST(Misreads, AMisreadFirstOrLastLetterCostsThatLetter) {
    const MisreadCase cases[] = {
        {"LiberationSerif-Bold", "Sols fabricated", "Sols fabricatej", true}, // the last letter read narrow
        {"DejaVuSerif", "Wax", "Iax", false},                                // the first letter read narrow
        {"DejaVuSerif", "Mowing", "\"Mowing", false},                        // a stray quote before the text
        {"DejaVuSans", "Wander", "ander", false},                            // the first letter missing
    };
    const std::vector<Face> faces = installedFaces();
    for (const MisreadCase& c : cases) {
        SCOPED_TRACE(std::string(c.face) + ": " + c.given);
        const auto lines = misreadLine(c.face, c.drawn, c.given);
        const auto on = rank(lines, faces, {}, {}, withMisreads(true, true));
        const auto inside = rank(lines, faces, {}, {}, withMisreads(true, false));
        ASSERT_FALSE(on.empty());
        EXPECT_EQ(on.front().id(), c.face);
        if (c.missesWithout) {
            EXPECT_GT(rankOf(inside, c.face), 1u);
        }
    }
}

// A long line compared on a window of its middle words has no ends of its own in the window: a
// misread inside it ranks with the ends broken exactly as without them.
TEST(Misreads, AWindowIsNotBrokenWhereItWasCut) {
    const std::string pad = "aaaa bbbb aaaa bbbb aaaa bbbb aaaa bbbb aaaa ";
    const auto lines = misreadLine("DejaVuSans", pad + "Mowing quickly past" + " " + pad,
                                   pad + "Mowing quimkly past" + " " + pad);
    const auto window = makeWindowTargets(lines, coarseTargetHeight, sampleBudget.quick);
    ASSERT_EQ(window.size(), 1u);
    ASSERT_TRUE(window[0].cutBefore && window[0].cutAfter);
    const std::vector<Face> faces = installedFaces();
    const auto ends = rank(lines, faces, {}, {}, withMisreads(true, true));
    const auto inside = rank(lines, faces, {}, {}, withMisreads(true, false));
    ASSERT_FALSE(ends.empty());
    EXPECT_FALSE(sameResults(inside, rank(lines, faces))); // the line was taken as misread
    EXPECT_TRUE(sameResults(ends, inside));
}

// A text read right draws well in its own face: the stage leaves its lines as they are, and the
// ranking is the one without it, field for field. Lines of several words and a one-letter line
// alike.
TEST(Misreads, RightTextsRankAsWithoutTheStage) {
    const std::vector<Face> faces = installedFaces();
    const std::vector<std::vector<RefLine>> pictures = {
        {lineDrawnIn("LiberationSerif-Bold", "Rank me", 90), lineDrawnIn("LiberationSerif-Bold", "again 7", 90)},
        {lineDrawnIn("DejaVuSans", "Lofty hillside", 60)},
        {lineDrawnIn("DejaVuSerif", "Q", 60)},
    };
    for (const auto& lines : pictures) {
        SCOPED_TRACE(lines.front().text);
        EXPECT_TRUE(sameResults(rank(lines, faces, {}, {}, withMisreads(true)), rank(lines, faces)));
        EXPECT_TRUE(sameResults(rank(lines, faces, {}, {}, withMisreads(true, true)), rank(lines, faces)));
    }
}

// The stage's work is spread over threads; a parallel scan ranks exactly as a serial one, on a
// line that is compared broken and on one of two lines where only one is misread.
TEST(Misreads, ParallelEqualsSerial) {
    const std::vector<Face> faces = installedFaces();
    std::vector<std::vector<RefLine>> pictures = {misreadLine("DejaVuSans", "Lofty hillside", "Lofty hmllside")};
    auto two = misreadLine("LiberationSerif", "Mowing meadows", "Mowing meadiws");
    two.push_back(lineDrawnIn("LiberationSerif", "and fields", 60));
    pictures.push_back(two);
    pictures.push_back(misreadLine("LiberationSerif-Bold", "Sols fabricated", "Sols fabricatej"));
    for (const auto& lines : pictures) {
        SCOPED_TRACE(lines.front().text);
        const auto parallel = rank(lines, faces, {}, {}, withMisreads(true, true));
        std::vector<MatchResult> serial;
        tbb::task_arena(1).execute([&] { serial = rank(lines, faces, {}, {}, withMisreads(true, true)); });
        ASSERT_FALSE(parallel.empty());
        EXPECT_TRUE(sameResults(parallel, serial));
    }
}

// Texts that give a break no room: a two-letter text given for a wider word, a one-letter text,
// a text of 10,000 characters (the bounded sample keeps the breaks to its window) and one of
// spaces between letters. None stops the scan.
TEST(Misreads, BadTextsRankWithoutFailing) {
    const std::vector<Face> faces = installedFaces();
    const std::string longText(10000, 'm');
    for (const std::string& given : {std::string("ab"), std::string("m"), longText, std::string("a  b   c")}) {
        SCOPED_TRACE(given.substr(0, 20));
        const auto lines = misreadLine("DejaVuSans", "Lofty hillside", given);
        RankOptions options = withMisreads(true, true);
        const auto results = rank(lines, faces, {}, {}, options);
        EXPECT_FALSE(results.empty());
        for (const MatchResult& r : results)
            EXPECT_EQ(r.perLine.size(), 1u);
    }
}
