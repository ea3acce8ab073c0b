// The real recogniser (Tesseract with the application's French and English models) reading
// rendered lines, and where it finds those models.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
