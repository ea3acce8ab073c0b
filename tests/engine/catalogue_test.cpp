#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/catalogue.h"

// The catalogue reads the test fonts of tests/fonts.conf.in (CTest sets FONTCONFIG_FILE; this
// covers running the executable by hand). fontconfig reads the variable on first use.
[[maybe_unused]] static const int useTestFonts = setenv("FONTCONFIG_FILE", GLYPHWICK_FONTCONFIG_FILE, 0);

namespace {

using MatchEngine::Face;

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const std::vector<Face>& catalogue() {
    static const std::vector<Face> faces = MatchEngine::installedFaces();
    return faces;
}

struct Listed {
    const char* postScriptName;
    const char* family;
    const char* style;
    const char* fullName;
    const char* file; // end of the path
    std::int64_t index;
};

// The whole catalogue of the test fonts, in order. What is missing matters as much as what is
// there: fonts-bad/Bitmap.bdf (no outlines), NotAFont.ttf and DejaVuSans-cut.ttf (unreadable),
// Hollow-copy.woff (a WOFF copy of Hollow.ttf whose path sorts first), the bare pattern of
// GlyphwickVariable.ttf, and the fonts-dejavu-extra faces in DejaVu's folder.
const Listed expected[] = {
    // Families by code point: upper case before lower case, and "Glyphwick E + U+0301clat"
    // sorted as its normalised form "Glyphwick Éclat", after "Glyphwick Widths".
    // Members by weight, then width, then slant, then style name.
    {"DejaVuSans", "DejaVu Sans", "Book", "DejaVu Sans", "/dejavu/DejaVuSans.ttf", 0},
    {"DejaVuSans-Bold", "DejaVu Sans", "Bold", "DejaVu Sans Bold", "/dejavu/DejaVuSans-Bold.ttf", 0},
    {"DejaVuSansMono", "DejaVu Sans Mono", "Book", "DejaVu Sans Mono", "/dejavu/DejaVuSansMono.ttf", 0},
    {"DejaVuSansMono-Bold", "DejaVu Sans Mono", "Bold", "DejaVu Sans Mono Bold", "/dejavu/DejaVuSansMono-Bold.ttf", 0},
    {"DejaVuSerif", "DejaVu Serif", "Book", "DejaVu Serif", "/dejavu/DejaVuSerif.ttf", 0},
    {"DejaVuSerif-Bold", "DejaVu Serif", "Bold", "DejaVu Serif Bold", "/dejavu/DejaVuSerif-Bold.ttf", 0},
    {"GlyphwickApostrophe-Regular", "Glyphwick Apostrophe", "Regular", "Glyphwick Apostrophe", "/fonts-extra/Apostrophe.ttf", 0},
    // Listed although FreeType cannot load one of its glyphs: that shows only when drawing.
    {"GlyphwickBroken-Regular", "Glyphwick Broken", "Regular", "Glyphwick Broken Regular", "/fonts-bad/Broken.ttf", 0},
    // English names although the font also has German ones; the OpenType file, not the WOFF.
    {"GlyphwickHollow-Regular", "Glyphwick Hollow", "Regular", "Glyphwick Hollow Regular", "/fonts-bad/Hollow.ttf", 0},
    // Named instances under their own PostScript names (the one at the default location is the
    // font's own face, index 0); fvar lists them as Regular, Black, Thin.
    {"GlyphwickVariable-Thin", "Glyphwick Variable", "Thin", "Glyphwick Variable Thin", "/fonts-extra/GlyphwickVariable.ttf", 3 << 16},
    {"GlyphwickVariable-Regular", "Glyphwick Variable", "Regular", "Glyphwick Variable Regular", "/fonts-extra/GlyphwickVariable.ttf", 0},
    {"GlyphwickVariable-Black", "Glyphwick Variable", "Black", "Glyphwick Variable Black", "/fonts-extra/GlyphwickVariable.ttf", 2 << 16},
    {"GlyphwickWidths-ItalicCondensed", "Glyphwick Widths", "Italic Condensed", "Glyphwick Widths Italic Condensed", "/fonts-extra/Widths-ItalicCondensed.ttf", 0},
    {"GlyphwickWidths-Book", "Glyphwick Widths", "Book", "Glyphwick Widths Book", "/fonts-extra/Widths-Book.ttf", 0},
    {"GlyphwickWidths-BoldCondensed", "Glyphwick Widths", "Bold Condensed", "Glyphwick Widths Bold Condensed", "/fonts-extra/Widths-BoldCondensed.ttf", 0},
    {"GlyphwickEclat-Regular", "Glyphwick E\u0301clat", "Regular", "Glyphwick E\u0301clat Regular", "/fonts-extra/Eclat.ttf", 0},
    {"LiberationMono", "Liberation Mono", "Regular", "Liberation Mono", "/liberation2/LiberationMono-Regular.ttf", 0},
    {"LiberationMono-Italic", "Liberation Mono", "Italic", "Liberation Mono Italic", "/liberation2/LiberationMono-Italic.ttf", 0},
    {"LiberationMono-Bold", "Liberation Mono", "Bold", "Liberation Mono Bold", "/liberation2/LiberationMono-Bold.ttf", 0},
    {"LiberationMono-BoldItalic", "Liberation Mono", "Bold Italic", "Liberation Mono Bold Italic", "/liberation2/LiberationMono-BoldItalic.ttf", 0},
    {"LiberationSans", "Liberation Sans", "Regular", "Liberation Sans", "/liberation2/LiberationSans-Regular.ttf", 0},
    {"LiberationSans-Italic", "Liberation Sans", "Italic", "Liberation Sans Italic", "/liberation2/LiberationSans-Italic.ttf", 0},
    {"LiberationSans-Bold", "Liberation Sans", "Bold", "Liberation Sans Bold", "/liberation2/LiberationSans-Bold.ttf", 0},
    {"LiberationSans-BoldItalic", "Liberation Sans", "Bold Italic", "Liberation Sans Bold Italic", "/liberation2/LiberationSans-BoldItalic.ttf", 0},
    {"LiberationSerif", "Liberation Serif", "Regular", "Liberation Serif", "/liberation2/LiberationSerif-Regular.ttf", 0},
    {"LiberationSerif-Italic", "Liberation Serif", "Italic", "Liberation Serif Italic", "/liberation2/LiberationSerif-Italic.ttf", 0},
    {"LiberationSerif-Bold", "Liberation Serif", "Bold", "Liberation Serif Bold", "/liberation2/LiberationSerif-Bold.ttf", 0},
    {"LiberationSerif-BoldItalic", "Liberation Serif", "Bold Italic", "Liberation Serif Bold Italic", "/liberation2/LiberationSerif-BoldItalic.ttf", 0},
    {"glyphwicklower-Regular", "glyphwick lower", "Regular", "glyphwick lower Regular", "/fonts-extra/Lower.ttf", 0},
};

TEST(Catalogue, ListsTheTestFontsInOrderLeavingOutWhatCannotBeDrawnOrRepeats) {
    const auto& faces = catalogue();
    const std::size_t common = std::min(faces.size(), std::size(expected));
    for (std::size_t i = 0; i < common; ++i) {
        const Face& f = faces[i];
        const Listed& e = expected[i];
        SCOPED_TRACE("position " + std::to_string(i) + ": " + f.postScriptName);
        EXPECT_EQ(f.postScriptName, e.postScriptName);
        EXPECT_EQ(f.family, e.family);
        EXPECT_EQ(f.style, e.style);
        EXPECT_EQ(f.fullName, e.fullName);
        EXPECT_TRUE(endsWith(f.file, e.file)) << f.file;
        EXPECT_EQ(f.index, e.index);
    }
    for (std::size_t i = common; i < faces.size(); ++i)
        ADD_FAILURE() << "unexpected face " << faces[i].postScriptName << " in " << faces[i].file;
    for (std::size_t i = common; i < std::size(expected); ++i)
        ADD_FAILURE() << "missing face " << expected[i].postScriptName;
}

TEST(Catalogue, BuildingAgainGivesTheSameList) {
    EXPECT_EQ(MatchEngine::installedFaces(), catalogue());
}

TEST(Catalogue, LocateFaceKnowsExactlyTheListedNames) {
    const struct {
        const char* name;
        const char* file; // nullptr: no face
        std::int64_t index;
    } cases[] = {
        {"DejaVuSans", "/dejavu/DejaVuSans.ttf", 0},
        {"LiberationSerif-BoldItalic", "/liberation2/LiberationSerif-BoldItalic.ttf", 0},
        {"GlyphwickHollow-Regular", "/fonts-bad/Hollow.ttf", 0},
        {"GlyphwickVariable-Black", "/fonts-extra/GlyphwickVariable.ttf", 2 << 16},
        {"", nullptr, 0},
        {"NoSuchFace", nullptr, 0},
        {"dejavusans", nullptr, 0},          // names are exact, case included
        {"DejaVuSans ", nullptr, 0},
        {"Glyphwick-Bitmap", nullptr, 0},    // fontconfig's name for the bitmap-only face
        {"Glyphwick-Variable", nullptr, 0},  // the name some FreeType releases leave to all instances
        {"DejaVuSans-ExtraLight", nullptr, 0}, // fonts-dejavu-extra, outside the test fonts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = MatchEngine::locateFace(c.name);
        ASSERT_EQ(found.has_value(), c.file != nullptr);
        if (found) {
            EXPECT_TRUE(endsWith(found->file, c.file)) << found->file;
            EXPECT_EQ(found->index, c.index);
        }
    }
}

// Scan threads resolve names while the catalogue is built for the first time and rebuilt: every
// answer is the listed file, never a torn or missing map (AddressSanitizer watches the swaps).
TEST(Catalogue, LocateFaceFromManyThreadsDuringBuilds) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(6, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 200; ++i) {
                const auto known = MatchEngine::locateFace("LiberationSans-Bold");
                const auto unknown = MatchEngine::locateFace("NoSuchFace");
                if (!known || !endsWith(known->file, "/LiberationSans-Bold.ttf") || unknown)
                    ++wrong[t];
            }
        });
    threads.emplace_back([] {
        for (int i = 0; i < 3; ++i)
            MatchEngine::installedFaces();
    });
    for (auto& th : threads)
        th.join();
    for (std::size_t t = 0; t < wrong.size(); ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(Catalogue, DisplayNameIsTheFullNameElseFamilyAndStyle) {
    const struct {
        Face face;
        const char* shown;
    } cases[] = {
        {{"DejaVuSans-Bold", "DejaVu Sans", "Bold", "DejaVu Sans Bold", "", 0}, "DejaVu Sans Bold"},
        {{"LiberationSans", "Liberation Sans", "Regular", "Liberation Sans", "", 0}, "Liberation Sans"},
        {{"X-Light", "X", "Light", "", "", 0}, "X Light"},
        {{"X", "X", "", "", "", 0}, "X "},
        {{"Y", "", "", "", "", 0}, " "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchEngine::displayName(c.face), c.shown) << c.face.postScriptName;
}

TEST(Catalogue, EqualityAndHashCoverTheFourNamesOnly) {
    const Face base{"A-Bold", "A", "Bold", "A Bold", "/fonts/a.ttf", 0};
    const std::hash<Face> hash;

    Face elsewhere = base;
    elsewhere.file = "/other/a.woff";
    elsewhere.index = 3 << 16;
    EXPECT_EQ(elsewhere, base);
    EXPECT_EQ(hash(elsewhere), hash(base));

    std::string Face::*const names[] = {&Face::postScriptName, &Face::family, &Face::style, &Face::fullName};
    std::unordered_set<Face> set{base};
    for (auto name : names) {
        Face changed = base;
        changed.*name += "x";
        EXPECT_NE(changed, base);
        EXPECT_TRUE(set.insert(changed).second);
    }
    EXPECT_FALSE(set.insert(elsewhere).second);

    // The hash follows the order of the fields: the same four strings in other fields differ.
    const Face a{"p", "q", "r", "s", "", 0};
    const Face swapped{"q", "p", "s", "r", "", 0};
    EXPECT_NE(hash(a), hash(swapped));
}

} // namespace
