// Turned and keystoned lettering through the scan model: lines found whole, read and shown level
// when straightening is on; exactly the level segmentation when it is off.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTransform>

#include "engine/binarize.h"
#include "engine/segment.h"
#include "model/Picture.h"
#include "model/ResultLabels.h"
#include "model/ScanModel.h"
#include "model_test_support.h"

using namespace Glyphwick;

namespace {

const QColor ink(20, 20, 30), ground(245, 240, 230);

// textPicture's lines, the whole picture turned counter-clockwise by `degrees` about its middle
// and its left edge `keystone` shorter than its right (a sign seen from its right), on a ground
// large enough to hold it.
QImage turnedPicture(const QStringList& lines, double degrees, double keystone = 0, int pixelSize = 44) {
    const QImage flat = ModelTest::textPicture(lines, ink, ground, pixelSize);
    const double w = flat.width(), h = flat.height(), k = keystone * h / 2;
    QTransform perspective;
    QTransform::quadToQuad(QPolygonF({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)}),
                           QPolygonF({QPointF(0, k), QPointF(w, 0), QPointF(w, h), QPointF(0, h - k)}), perspective);
    QImage image(int(w) + 120, int(h + w * 0.2) + 120, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    QTransform turn;
    turn.translate(image.width() / 2.0, image.height() / 2.0);
    turn.rotate(-degrees);
    turn.translate(-w / 2, -h / 2);
    painter.setTransform(perspective * turn);
    painter.drawImage(QPointF(0, 0), flat);
    painter.end();
    return image;
}

const QStringList texts = {QStringLiteral("Bonjour le monde"), QStringLiteral("Quartz 2024"),
                           QStringLiteral("Sphinx of black")};

struct TurnCase {
    const char* name;
    double degrees;
    double keystone;
};

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.name;
}

class TurnedLettering : public testing::TestWithParam<TurnCase> {};

// Three lines turned or seen from the side: three lines, their texts read exactly. Turned, each
// is straightened by the turn and compared level. Seen from the side, the lines above and below
// the middle converge (they are turned as well as keystoned) and are straightened; the middle
// one, shorter and nearly level, may need nothing.
TEST_P(TurnedLettering, TurnedLinesAreFoundWholeAndReadLevel) {
    const auto& c = GetParam();
    ScanModel model;
    model.setStraightenLines(true);
    model.setPicture(turnedPicture(texts, c.degrees, c.keystone), "turned");
    ASSERT_EQ(model.lines().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& line = model.lines()[i];
        EXPECT_EQ(line.text, texts[qsizetype(i)].toStdString()) << i;
        if (c.keystone != 0 && i == 1)
            continue;
        ASSERT_TRUE(line.straight) << i;
        EXPECT_EQ(&line.compared(), &line.straight->mask);
        if (c.keystone == 0) {
            EXPECT_NEAR(line.straight->degrees, c.degrees, 0.3) << i;
            EXPECT_LT(line.compared().h, line.mask.h) << i; // the letters' height, not the turned box's
        }
    }
}

const TurnCase turnCases[] = {
    {"Turned5", 5, 0},
    {"TurnedMinus3", -3, 0},
    {"Keystone15", 0, 0.15},
    {"PhoneLike", 3, 0.1},
};

INSTANTIATE_TEST_SUITE_P(Cases, TurnedLettering, testing::ValuesIn(turnCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Off, the lines are the level segmentation's, exactly; on, a picture of level lines gives the
// same lines and texts as off.
TEST(StraighteningSwitch, OffIsTheLevelSegmentationAndLevelLinesStayAsTheyAre) {
    const QImage turned = turnedPicture(texts, 5);
    EXPECT_TRUE(ScanModel().straightenLines());
    ScanModel off;
    off.setStraightenLines(false);
    off.setRecognizeOnLoad(false);
    off.setPicture(turned, "turned");
    const auto picture = decodedPicture(turned);
    ASSERT_TRUE(picture);
    const auto level = MatchEngine::segmentLines(MatchEngine::binarize(picture->gray, off.options()), 0.04);
    ASSERT_EQ(off.lines().size(), level.size());
    for (std::size_t i = 0; i < level.size(); ++i) {
        EXPECT_EQ(off.lines()[i].box, level[i].box);
        EXPECT_EQ(off.lines()[i].mask, level[i].mask);
        EXPECT_FALSE(off.lines()[i].straight);
    }

    const QImage flat = ModelTest::textPicture(texts, ink, ground, 44);
    ScanModel without, with;
    without.setStraightenLines(false);
    with.setStraightenLines(true);
    without.setPicture(flat, "flat");
    with.setPicture(flat, "flat");
    ASSERT_EQ(with.lines().size(), without.lines().size());
    for (std::size_t i = 0; i < with.lines().size(); ++i) {
        EXPECT_FALSE(with.lines()[i].straight);
        EXPECT_EQ(with.lines()[i].box, without.lines()[i].box);
        EXPECT_EQ(with.lines()[i].mask, without.lines()[i].mask);
        EXPECT_EQ(with.lines()[i].text, without.lines()[i].text);
    }
}

TEST(StraighteningSwitch, SignalsOncePerChange) {
    ScanModel model;
    int changes = 0;
    QObject::connect(&model, &ScanModel::straightenLinesChanged, [&] { ++changes; });
    model.setStraightenLines(false);
    model.setStraightenLines(false);
    model.setStraightenLines(true);
    EXPECT_EQ(changes, 2);
}

// What a line's row says about its straightening, in the process's language.
TEST(ModelLabels, Straightened) {
    const struct {
        double degrees, keystone;
        const char *fr, *en;
    } cases[] = {
        {3.24, 0, "tournée de 3.2°", "turned 3.2°"},
        {-5.06, 0.004, "tournée de 5.1°", "turned 5.1°"},
        {0.02, 0.16, "perspective 16 %", "perspective 16%"},
        {-2.0, -0.123, "tournée de 2.0°  ·  perspective 12 %", "turned 2.0°  ·  perspective 12%"},
        {0.04, 0.004, "", ""},
    };
    for (const auto& c : cases) {
        MatchEngine::Straightened s;
        s.degrees = c.degrees;
        s.keystone = c.keystone;
        EXPECT_EQ(straightenedLabel(s), ModelTest::tr(c.fr, c.en));
    }
}

} // namespace
