// The real recogniser (Tesseract with Debian's French and English data) reading rendered lines.
#include <gtest/gtest.h>

#include "engine/binarize.h"
#include "engine/segment.h"
#include "model/Picture.h"
#include "model/ScanModel.h"
#include "model/TextRecognition.h"
#include "model_test_support.h"

using namespace Glyphwick;

namespace {

const QStringList texts = {QStringLiteral("Bonjour le monde"), QStringLiteral("Quartz 2024")};

struct PolarityCase {
    const char* name;
    QColor ink, ground;
    bool lightOnDark;
};

// Test names carry the case name; so do messages.
void PrintTo(const PolarityCase& c, std::ostream* os) {
    *os << c.name;
}

class Recognition : public testing::TestWithParam<PolarityCase> {};

TEST_P(Recognition, ReadsRenderedLinesThroughTheModel) {
    const auto& c = GetParam();
    ScanModel model;
    model.setPicture(ModelTest::textPicture(texts, c.ink, c.ground, 56), "lines");
    EXPECT_EQ(model.options().lightOnDark, c.lightOnDark);
    ASSERT_EQ(model.lines().size(), 2u);
    EXPECT_EQ(model.lines()[0].text, texts[0].toStdString());
    EXPECT_EQ(model.lines()[1].text, texts[1].toStdString());
}

TEST_P(Recognition, WholePictureReadingGivesTheSameTexts) {
    const auto& c = GetParam();
    const auto picture = decodedPicture(ModelTest::textPicture(texts, c.ink, c.ground, 56));
    ASSERT_TRUE(picture);
    const auto mask = MatchEngine::binarize(picture->gray, {c.lightOnDark, 0.4, 6, 0.04});
    const auto lines = recognizeText(picture->gray, c.lightOnDark, MatchEngine::segmentLines(mask, 0.04),
                                     RecognitionRegion::wholePicture);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, texts[0].toStdString());
    EXPECT_EQ(lines[1].text, texts[1].toStdString());
}

const PolarityCase polarityCases[] = {
    {"DarkOnLight", QColor(20, 20, 30), QColor(245, 240, 230), false},
    {"LightOnDark", QColor(240, 240, 220), QColor(40, 20, 80), true},
};

INSTANTIATE_TEST_SUITE_P(Polarity, Recognition, testing::ValuesIn(polarityCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RecognitionFailure, NothingToReadLeavesTheLines) {
    MatchEngine::RefLine line;
    line.box = {0, 0, 10, 10};
    line.text = "kept";
    // A raster that does not hold w x h bytes is refused rather than read out of bounds.
    const MatchEngine::GrayRaster broken{10, 10, std::vector<std::uint8_t>(5, 0)};
    EXPECT_FALSE(readTextFragments(broken, false, {line}));
    EXPECT_EQ(recognizeText(broken, false, {line})[0].text, "kept");
    // A blank page holds no text line: the line keeps its text.
    const MatchEngine::GrayRaster blank{40, 20, std::vector<std::uint8_t>(800, 255)};
    EXPECT_EQ(recognizeText(blank, false, {line}, RecognitionRegion::wholePicture)[0].text, "kept");
    // No line to read: nothing is read.
    const auto none = readTextFragments(blank, false, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

} // namespace
