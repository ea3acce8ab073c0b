// The pure text rules of the model: which recognised fragments make a line's text, trimming,
// and the results filter's matching.
#include <gtest/gtest.h>

#include "model/ResultLabels.h"
#include "model/TextFilter.h"
#include "model/TextRecognition.h"
#include "model_test_support.h"

using namespace Glyphwick;
using MatchEngine::RefLine;

namespace {

RefLine lineAt(double y, double height) {
    RefLine line;
    line.box = {10, y, 500, height};
    line.mask = {500, std::int64_t(height), std::vector<std::uint8_t>(std::size_t(500 * height), 1)};
    line.text = "old";
    return line;
}

// A fragment is 100 wide and carries no value in its optional last member; the cases vary only its
// position, height and text.
TextFragment fragment(double x, double y, double height, const char* text) {
    return {{x, y, 100, height}, text, std::nullopt};
}

// One assignment: `texts` holds the expected text for each of `lines`, in the same order, so the
// two must have the same length.
struct AssignCase {
    const char* name;
    std::vector<RefLine> lines;
    std::vector<TextFragment> fragments;
    std::vector<std::string> texts;
};

// Test names carry the case name; so do messages.
void PrintTo(const AssignCase& c, std::ostream* os) {
    *os << c.name;
}

class FragmentAssignment : public testing::TestWithParam<AssignCase> {};

TEST_P(FragmentAssignment, GivesEachLineItsText) {
    const auto& c = GetParam();
    const auto lines = assignFragments(c.lines, c.fragments);
    // Stops the test on a wrong count, since the loop indexes the expected texts and the input
    // lines by the result's positions.
    ASSERT_EQ(lines.size(), c.texts.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, c.texts[i]) << "line " << i;
        EXPECT_EQ(lines[i].id, c.lines[i].id); // only the text changes
        EXPECT_EQ(lines[i].box, c.lines[i].box);
    }
}

// A fragment belongs to a line when their vertical overlap exceeds 45 % of the smaller height. At
// y 121.9 a 40-tall fragment overlaps the line ending at 140 by 18.1, just past the limit of 18.
// The 10-tall dot lies wholly inside its 400-tall line, so it counts as full overlap, although it
// covers only 2.5 % of the line.
const AssignCase assignCases[] = {
    {"LeftEdgeOrderWithOneSpace",
     {lineAt(100, 40)},
     {fragment(300, 100, 40, "world"), fragment(20, 100, 40, "hello")},
     {"hello world"}},
    {"EqualLeftEdgesKeepRecogniserOrder",
     {lineAt(100, 40)},
     {fragment(20, 100, 40, "b"), fragment(20, 100, 40, "a")},
     {"b a"}},
    // Overlap 18 of the smaller height 40: 0.45 x 40 = 18 exactly, which is not enough.
    {"ExactlyFortyFivePercentIsNotEnough", {lineAt(100, 40)}, {fragment(0, 122, 40, "low")}, {""}},
    {"JustOverFortyFivePercentIsEnough", {lineAt(100, 40)}, {fragment(0, 121.9, 40, "low")}, {"low"}},
    // One fragment over two close lines, more than 45 % of each: both get it.
    {"FragmentSpanningTwoLinesGoesToBoth",
     {lineAt(100, 20), lineAt(125, 20)},
     {fragment(0, 100, 45, "tall")},
     {"tall", "tall"}},
    {"NoFragmentLeavesTheLineEmpty", {lineAt(100, 40), lineAt(300, 40)}, {fragment(0, 300, 40, "x")}, {"", "x"}},
    // The smaller of the two heights counts: a small fragment inside a tall line belongs to it.
    {"SmallFragmentInsideTallLine", {lineAt(0, 400)}, {fragment(50, 200, 10, "dot")}, {"dot"}},
    {"JoinedTextIsTrimmed",
     {lineAt(100, 40)},
     {fragment(10, 100, 40, " \n"), fragment(20, 100, 40, "word\n")},
     {"word"}},
    {"LineBreakInsideStays", {lineAt(100, 40)}, {fragment(10, 100, 40, "a\nb")}, {"a\nb"}},
};

// Each case's name becomes part of the test's name, so names must be unique within the table and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FragmentAssignment, testing::ValuesIn(assignCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ReadingRegion, MarginNeighboursAndRowsOfMarks) {
    // Only the box is set; the mask and text keep their defaults, so the expected regions follow
    // from geometry alone.
    const auto at = [](double x, double y, double w, double h) {
        RefLine line;
        line.box = {x, y, w, h};
        return line;
    };
    const RefLine main = at(100, 100, 400, 40); // margin 10
    // Expected regions are left, top, right and bottom edges. The main line spans 100 to 140. With
    // a line ending at 90 the gap is 10, so the top stops halfway at 95 instead of 90. Accents at
    // 88 to 96 are at most 0.4 x 40 = 16 tall and close by, so the region reaches past them to 84.
    // At 17 tall the same kind of line is a neighbour: the gap from 97 to 100 puts the middle at
    // 98.5, expected as 99.
    const struct {
        const char* what;
        std::vector<RefLine> lines;
        std::size_t index;
        ReadingRegion expected;
    } cases[] = {
        {"alone: a quarter of the height", {main}, 0, {90, 90, 510, 150}},
        {"line close above: half the gap", {at(100, 50, 400, 40), main}, 1, {90, 95, 510, 150}},
        {"line close below: half the gap", {main, at(100, 146, 400, 40)}, 0, {90, 90, 510, 143}},
        {"accents set apart above: taken in whole", {at(120, 88, 300, 8), main}, 1, {90, 84, 510, 150}},
        {"marks set apart below: taken in whole", {main, at(120, 143, 300, 6), at(100, 200, 400, 40)}, 0,
         {90, 90, 510, 153}},
        {"thin line far above: kept off", {at(120, 60, 300, 8), main}, 1, {90, 90, 510, 150}},
        {"thin line just over 0.4 x as tall: kept off", {at(120, 80, 300, 17), main}, 1, {90, 99, 510, 150}},
        {"clipped to the picture", {at(2, 3, 996, 20)}, 0, {0, 0, 1000, 28}},
        {"small line: at least 4 pixels", {at(10, 10, 50, 8)}, 0, {6, 6, 64, 22}},
    };
    for (const auto& c : cases) {
        // The picture is 1000 by 1000, which is what cuts the 1003 right edge of the clipped case
        // back to 1000.
        const ReadingRegion r = readingRegion(c.lines, c.index, 1000, 1000);
        EXPECT_EQ(r, c.expected) << c.what << ": got " << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1;
    }
}

TEST(ReadingScale, LinesReadAboutFortyPixelsTall) {
    // The scale is 40 divided by the height, capped at 8: height 160 gives 0.25, while height 1
    // would give 40 and is held to 8. Zero and negative heights give 1, so no division by zero or
    // negative scale comes out.
    const struct {
        double height, scale;
    } cases[] = {{20, 2}, {40, 1}, {160, 0.25}, {4000, 0.01}, {5, 8}, {1, 8}, {0, 1}, {-3, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(readingScale(c.height), c.scale) << c.height;
}

TEST(Trim, SpacesAndTabsOnlyLineBreaksStay) {
    const struct {
        QString in, out;
    } cases[] = {
        {" Bonjour ", "Bonjour"},
        {"\t\u00A0Bonjour\u2003", "Bonjour"}, // tab, no-break space, em space
        {"\nBonjour\n", "\nBonjour\n"},
        {"   ", ""},
        {"a b", "a b"},
    };
    // Both overloads must agree. In the UTF-8 one the no-break space takes two bytes and the em
    // space three, so they have to be removed as whole characters, not byte by byte.
    for (const auto& c : cases) {
        EXPECT_EQ(trimSpacesAndTabs(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(trimSpacesAndTabs(c.in.toStdString()), c.out.toStdString());
    }
}

// `filter` is the text as typed, before any trimming or lower-casing; `listed` tells whether the
// name should stay in the results.
struct FilterCase {
    const char* name;
    QString displayName;
    QString filter;
    bool listed;
};

// Test names carry the case name; so do messages.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class Filter : public testing::TestWithParam<FilterCase> {};

// The typed text goes through filterQuery first, while the display name is handed over as it is,
// so matchesFilter has to deal with the name's case and accents itself.
TEST_P(Filter, MatchesLowerCasedSubstrings) {
    const auto& c = GetParam();
    EXPECT_EQ(matchesFilter(c.displayName, filterQuery(c.filter)), c.listed);
}

// A filter of spaces trims to nothing and so lists the name. Accented letters must match whether
// stored as one code point or as letter plus combining mark. "STRASSE" lower-cases to "strasse",
// which does not occur in "straße".
const FilterCase filterCases[] = {
    {"SpacesOnlyListsAll", "Helvetica Neue", "   ", true},
    {"TrimmedAndCaseless", "Helvetica Neue", "  HELV ", true},
    {"InsideWords", "Helvetica", "ica", true},
    {"NoMatch", "Helvetica", "arial", false},
    {"LineBreakIsNotTrimmed", "Helvetica", "helv\n", false},
    {"TabIsTrimmed", "Helvetica", "\thelv\t", true},
    {"PrecomposedQueryDecomposedName", QString::fromUtf8("Cafe\u0301 Sans"), QString::fromUtf8("café"), true},
    {"DecomposedQueryPrecomposedName", QString::fromUtf8("Café Sans"), QString::fromUtf8("cafe\u0301"), true},
    {"UpperCaseAccented", QString::fromUtf8("ÉCOLE"), QString::fromUtf8("école"), true},
    {"LetterWithoutItsAccentIsNoMatch", QString::fromUtf8("Café"), "cafe", false},
    // No precomposed form exists for q + tilde: the plain q must still not match inside it.
    {"MatchNeverSplitsACharacter", QString::fromUtf8("Aq\u0303"), "aq", false},
    // Full mapping: İ lower-cases to i + combining dot, so a plain i is not a whole character.
    {"DottedCapitalI", QString::fromUtf8("İstanbul"), QString::fromUtf8("i\u0307stanbul"), true},
    {"GreekFinalSigma", QString::fromUtf8("ΟΔΟΣ Sans"), QString::fromUtf8("οδος"), true},
    {"SharpSIsItsOwnLowerCase", QString::fromUtf8("Straße"), QString::fromUtf8("STRASSE"), false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Filter, testing::ValuesIn(filterCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace

// The result caption in the process's language: signed whole degrees, a decimal point always,
// and the letter-spacing when the face was found letter-spaced.
TEST(ModelLabels, SlantWidthAndTracking) {
    // A shear of 0.12 is the tangent of about 6.8°, shown as +7°. The sign survives rounding, so
    // -0.001 reads -0°. The ratio 0.995 is stored slightly below that value and prints as 0.99.
    // `unkerned` defaults to empty so that most rows can leave it out; one true entry among the
    // lines is enough for the label to mention it.
    const struct {
        double shear, ratio, tracking;
        const char *fr, *en;
        std::vector<bool> unkerned = {};
    } cases[] = {
        {0.12, 1.0, 0, "penchée +7°  ·  chasse ×1.00", "slanted +7°  ·  width ×1.00"},
        {-0.06, 0.954, 0, "penchée -3°  ·  chasse ×0.95", "slanted -3°  ·  width ×0.95"},
        {0.0, 1.234, 0, "penchée +0°  ·  chasse ×1.23", "slanted +0°  ·  width ×1.23"},
        {0.28, 2.0, 0, "penchée +16°  ·  chasse ×2.00", "slanted +16°  ·  width ×2.00"},
        {-0.001, 0.995, 0, "penchée -0°  ·  chasse ×0.99", "slanted -0°  ·  width ×0.99"},
        {0.0, 1.01, 0.118, "penchée +0°  ·  chasse ×1.01  ·  interlettrage +0.12 em",
         "slanted +0°  ·  width ×1.01  ·  tracking +0.12 em"},
        {0.06, 0.99, -0.04, "penchée +3°  ·  chasse ×0.99  ·  interlettrage -0.04 em",
         "slanted +3°  ·  width ×0.99  ·  tracking -0.04 em"},
        {0.0, 1.0, 0.004, "penchée +0°  ·  chasse ×1.00", "slanted +0°  ·  width ×1.00"}, // rounds to nothing
        // A face found drawn without its kerning on some line.
        {0.0, 1.0, 0, "penchée +0°  ·  chasse ×1.00  ·  sans crénage", "slanted +0°  ·  width ×1.00  ·  unkerned",
         {false, true}},
        {0.0, 1.0, 0, "penchée +0°  ·  chasse ×1.00", "slanted +0°  ·  width ×1.00", {false, false}},
    };
    for (const auto& c : cases) {
        // A fresh result for each row keeps tracking or kerning flags from carrying over into the
        // next caption.
        MatchEngine::MatchResult r;
        r.shear = c.shear;
        r.widthRatio = c.ratio;
        r.tracking = c.tracking;
        r.lineUnkerned = c.unkerned;
        EXPECT_EQ(slantWidthLabel(r), ModelTest::tr(c.fr, c.en));
    }
}
