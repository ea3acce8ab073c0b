#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include "model/Picture.h"

using namespace Glyphwick;

namespace {

const QString fixtures = QStringLiteral(GLYPHWICK_FIXTURES);

TEST(DecodePicture, BadFilesGiveNoPicture) {
    // Empty, truncated, a text file named .png, a header announcing 900 megapixels, no file.
    for (const char* name : {"empty.png", "truncated.png", "notes.png", "huge.png", "does-not-exist.png"}) {
        EXPECT_FALSE(decodePictureFile(fixtures + "/" + name)) << name;
        QFile file(fixtures + "/" + name);
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        EXPECT_FALSE(decodePictureData(data)) << name << " as data";
    }
}

TEST(DecodePicture, FullSizeGreyRasterRowByRow) {
    QImage image(7, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(6, 0, qRgb(0, 0, 0));
    image.setPixel(0, 2, qRgb(255, 0, 0));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const auto picture = decodePictureData(data);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.size(), QSize(7, 3));
    ASSERT_EQ(picture->gray.w, 7);
    ASSERT_EQ(picture->gray.h, 3);
    ASSERT_EQ(picture->gray.px.size(), 21u);
    EXPECT_EQ(picture->gray.px[0], 255);
    EXPECT_EQ(picture->gray.px[6], 0);
    EXPECT_EQ(picture->gray.px[14], 77); // pure red: its luma weight
}

TEST(GrayRaster, TransparencyComesOutBlack) {
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(QColor(255, 255, 255, 0));          // fully transparent white
    image.setPixelColor(1, 0, QColor(255, 255, 255, 255));
    image.setPixelColor(2, 0, QColor(255, 255, 255, 128)); // half-transparent white mixes with black
    const auto gray = grayRaster(image);
    EXPECT_EQ(gray.px[0], 0);
    EXPECT_EQ(gray.px[1], 255);
    EXPECT_NEAR(gray.px[2], 128, 1);
    EXPECT_TRUE(meanSuggestsLightOnDark(gray));
}

TEST(GrayRaster, StripsCoverTallPictures) {
    // Taller than one conversion strip, in an indexed format that has to be converted.
    QImage image(3, 700, QImage::Format_Indexed8);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, (y % 2));
    const auto gray = grayRaster(image);
    ASSERT_EQ(gray.px.size(), 2100u);
    for (int y : {0, 1, 255, 256, 257, 511, 512, 699})
        EXPECT_EQ(gray.px[static_cast<std::size_t>(y * 3 + 1)], (y % 2) ? 255 : 0) << "row " << y;
}

TEST(Polarity, MeanOf127IsLightOnDarkAnd128IsNot) {
    const struct {
        std::vector<std::uint8_t> px;
        bool lightOnDark;
    } cases[] = {
        {{127, 127}, true},
        {{128, 128}, false},
        {{127, 128}, true},  // mean 127.5 truncates to 127
        {{0, 255}, true},    // 127.5 again
        {{1, 255}, false},   // 128
        {{}, true},          // no pixels count as dark
    };
    for (const auto& c : cases) {
        MatchEngine::GrayRaster gray{static_cast<std::int64_t>(c.px.size()), 1, c.px};
        EXPECT_EQ(meanSuggestsLightOnDark(gray), c.lightOnDark) << testing::PrintToString(c.px);
    }
}

TEST(DecodePicture, ExifOrientationIsApplied) {
    // A 4 x 2 landscape JPEG whose EXIF says "rotate 90°": it must come out 2 x 4.
    QTemporaryDir dir;
    const QString path = dir.filePath("rotated.jpg");
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QImageWriter writer(path, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    const auto picture = decodePictureFile(path);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.size(), QSize(2, 4));
    EXPECT_EQ(picture->gray.w, 2);
    EXPECT_EQ(picture->gray.h, 4);
}

TEST(DecodePicture, ContentDecidesNotTheExtension) {
    QTemporaryDir dir;
    const QString path = dir.filePath("actually-a-jpeg.png");
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(path, "JPEG"));
    EXPECT_TRUE(decodePictureFile(path));
}

TEST(ToQImage, CopiesGreyBytes) {
    const MatchEngine::GrayImage grey{3, 2, {0, 255, 0, 255, 0, 255}};
    const QImage image = toQImage(grey);
    ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(image.pixel(1, 0)), 255);
    EXPECT_EQ(qGray(image.pixel(1, 1)), 0);
    EXPECT_TRUE(toQImage(MatchEngine::GrayImage{}).isNull());
}

} // namespace
