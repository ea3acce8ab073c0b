// The real recogniser (Tesseract with the application's French and English models) reading
// rendered lines, and where it finds those models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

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

// Lettering leaning right by `shear` (x shift per pixel upward), drawn about each line's baseline.
QImage slantedPicture(const QStringList& lines, double shear, int pixelSize = 48) {
    QImage image(60 + pixelSize * 16, pixelSize * (2 * int(lines.size()) + 1), QImage::Format_RGB32);
    image.fill(QColor(250, 248, 240));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 40));
    for (int i = 0; i < lines.size(); ++i) {
        painter.save();
        painter.translate(30, pixelSize * (2 * i + 1) + pixelSize * 3 / 4);
        painter.shear(-shear, 0);
        painter.drawText(QPoint(0, 0), lines[i]);
        painter.restore();
    }
    return image;
}

TEST(Recognition, ReadsStronglySlantedLettering) {
    const QStringList slanted = {QStringLiteral("Stigma's leotard"), QStringLiteral("Quartz 2024")};
    ScanModel model;
    model.setPicture(slantedPicture(slanted, 0.45), "slanted");
    ASSERT_EQ(model.lines().size(), 2u);
    EXPECT_EQ(model.lines()[0].text, slanted[0].toStdString());
    EXPECT_EQ(model.lines()[1].text, slanted[1].toStdString());
}

// Bars leaning right by `shear` about the middle row, like stems of letters: one every 0.3 x the
// height (12 pixels on 40 rows), a quarter of that wide.
MatchEngine::Mask leaningBars(double shear, std::int64_t w = 160, std::int64_t h = 40) {
    MatchEngine::Mask mask{w, h, std::vector<std::uint8_t>(std::size_t(w * h), 0)};
    const double centre = double(h - 1) / 2;
    const double period = 0.3 * double(h);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const double upright = double(x) - shear * (centre - double(y));
            mask.d[std::size_t(y * w + x)] = upright >= 0 && std::fmod(upright, period) < period / 4 ? 1 : 0;
        }
    return mask;
}

TEST(Straightening, FindsTheLeanOfALine) {
    for (const double shear : {0.0, 0.2, 0.4, -0.15, 0.55})
        EXPECT_NEAR(lineSlant(leaningBars(shear)), shear, 0.026) << shear;
    // A line hundreds of pixels tall is measured on a sample of its pixels, with the same result.
    for (const double shear : {0.0, 0.3})
        EXPECT_NEAR(lineSlant(leaningBars(shear, 1200, 400)), shear, 0.026) << shear;
    // A line without ink, or a mask whose bytes do not match its size, has no lean.
    EXPECT_EQ(lineSlant(MatchEngine::Mask{30, 10, std::vector<std::uint8_t>(300, 0)}), 0.0);
    EXPECT_EQ(lineSlant(MatchEngine::Mask{30, 10, std::vector<std::uint8_t>(7, 1)}), 0.0);
    EXPECT_EQ(lineSlant(MatchEngine::Mask{}), 0.0);
}

TEST(Straightening, OnlyMarkedLeansAreTakenOutAndOnlyInPart) {
    const struct {
        double slant, shear;
    } cases[] = {{0, 0}, {0.075, 0}, {-0.075, 0}, {0.1, 0.07}, {0.4, 0.28}, {-0.2, -0.14}};
    for (const auto& c : cases)
        EXPECT_NEAR(readingShear(c.slant), c.shear, 1e-12) << c.slant;
}

// The dark pixels (below mid-grey) of each column of a crop.
std::vector<int> darkColumns(const QImage& crop) {
    std::vector<int> counts(std::size_t(crop.width()), 0);
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x)
            counts[std::size_t(x)] += crop.constScanLine(y)[x] < 128;
    return counts;
}

TEST(Straightening, CropStandsLeaningBarsUpright) {
    // Dark bars leaning right by 0.3 on a light ground, the whole picture one line.
    const double lean = 0.3;
    const auto bars = leaningBars(lean, 200, 40);
    MatchEngine::GrayRaster picture{200, 40, std::vector<std::uint8_t>(bars.d.size())};
    for (std::size_t i = 0; i < bars.d.size(); ++i)
        picture.px[i] = bars.d[i] ? 10 : 240;
    const ReadingRegion region{20, 0, 180, 40};

    // Shear 0: the region's pixels as they are, or inverted for light letters on dark.
    const QImage plain = readingCrop(picture, false, region);
    ASSERT_EQ(plain.size(), QSize(160, 40));
    EXPECT_EQ(plain.constScanLine(7)[5], picture.px[7 * 200 + 25]);
    EXPECT_EQ(readingCrop(picture, true, region).constScanLine(7)[5], 255 - picture.px[7 * 200 + 25]);
    const auto plainColumns = darkColumns(plain);
    EXPECT_LT(*std::max_element(plainColumns.begin(), plainColumns.end()), 20);

    // Straightened about the middle row: every bar is dark from top to bottom in some column,
    // and the crop is widened on both sides by the largest shift (0.3 x 19.5 rows, rounded up).
    const QImage straight = readingCrop(picture, false, region, lean);
    ASSERT_EQ(straight.size(), QSize(160 + 2 * 6, 40));
    const auto columns = darkColumns(straight);
    EXPECT_EQ(*std::max_element(columns.begin(), columns.end()), 40);
    // What comes from beside the region is its ground (the median of its border), also in the
    // inverted crop; never anything outside the raster.
    EXPECT_EQ(straight.constScanLine(39)[0], 240);
    EXPECT_EQ(readingCrop(picture, true, {0, 0, 200, 40}, lean).constScanLine(39)[0], 255 - 240);
    // An empty region has no crop.
    EXPECT_TRUE(readingCrop(picture, false, {5, 5, 5, 9}, lean).isNull());
}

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

// Where the models are looked for, on a tree of folders made for the test.
class ModelFolder : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"app/usr/bin", "build/Glyphwick/cli", "build2/cli", "other/bin"})
            ASSERT_TRUE(QDir(root.path()).mkpath(folder));
        addModels("app/usr/share/glyphwick/tessdata", {"eng", "fra"});
        addModels("build/share/glyphwick/tessdata", {"eng", "fra"});
        addModels("chosen", {"eng", "fra"});
        addModels("other/share/glyphwick/tessdata", {"eng"}); // French missing
        addModels("empty-file", {"eng"});
        QFile empty(path("empty-file/fra.traineddata"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly)); // zero bytes
    }

    QString path(const QString& relative) const { return QDir::cleanPath(root.filePath(relative)); }

    void addModels(const QString& folder, const QStringList& languages) {
        ASSERT_TRUE(QDir(root.path()).mkpath(folder));
        for (const auto& language : languages) {
            QFile file(path(folder + "/" + language + ".traineddata"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("model");
        }
    }

    QTemporaryDir root;
};

TEST_F(ModelFolder, FirstFolderHoldingEveryModel) {
    EXPECT_EQ(recognitionLanguages(), (QStringList{"fra", "eng"}));
    const struct {
        const char* what;
        const char* chosen;
        const char* program;
        const char* build;
        const char* expected; // nullptr: none
    } cases[] = {
        {"installed layout", "", "app/usr/bin", "build", "app/usr/share/glyphwick/tessdata"},
        {"program in its build tree", "", "build/Glyphwick/cli", "build", "build/share/glyphwick/tessdata"},
        {"build tree itself", "", "build", "build", "build/share/glyphwick/tessdata"},
        {"program outside the build tree", "", "other/bin", "build", nullptr},
        {"a folder whose name extends the build tree's", "", "build2/cli", "build", nullptr},
        {"no build tree known", "", "build/Glyphwick/cli", "", nullptr},
        {"chosen folder", "chosen", "app/usr/bin", "build", "chosen"},
        {"chosen folder without models: no other is tried", "missing", "app/usr/bin", "build", nullptr},
        {"a model of zero bytes", "empty-file", "app/usr/bin", "build", nullptr},
    };
    for (const auto& c : cases) {
        const auto rooted = [&](const char* relative) { return *relative ? path(relative) : QString(); };
        const auto found = findModelFolder(rooted(c.chosen), rooted(c.program), rooted(c.build));
        if (c.expected) {
            ASSERT_TRUE(found) << c.what;
            EXPECT_EQ(found->toStdString(), path(c.expected).toStdString()) << c.what;
        } else {
            EXPECT_FALSE(found) << c.what << ": " << found.value_or(QString()).toStdString();
        }
    }
}

TEST(RecognitionModels, TheTestsReadTheApplicationsOwnModels) {
    EXPECT_TRUE(recognitionAvailable());
}

} // namespace
