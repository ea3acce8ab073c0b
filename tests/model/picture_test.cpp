#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <libheif/heif.h>
#include <memory>
#include <sys/stat.h>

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

TEST(GrayRaster, FormatsReadInPlaceEqualTheConversionThroughPremultiplied) {
    // Random colours with every alpha level, odd sizes, taller than one strip of rows.
    std::uint32_t state = 99;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32,
                                  QImage::Format_ARGB32_Premultiplied, QImage::Format_Grayscale8}) {
        for (const QSize size : {QSize(1, 1), QSize(13, 3), QSize(37, 601)}) {
            QImage argb(size, QImage::Format_ARGB32);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    argb.setPixel(x, y, next() | (std::uint32_t(next() & 255) << 24));
            const QImage image = argb.convertToFormat(format);
            const auto direct = grayRaster(image);
            const auto straight = grayRasterThroughPremultiplied(image);
            EXPECT_EQ(direct.w, size.width());
            EXPECT_EQ(direct.h, size.height());
            EXPECT_EQ(direct.px, straight.px) << "format " << int(format) << ", " << size.width() << " x "
                                              << size.height();
        }
    }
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
    // The moving form adopts the bytes; the image stays valid on its own, and copies of it too.
    QImage adopted = toQImage(MatchEngine::GrayImage{grey});
    QImage copy = adopted;
    adopted = QImage();
    ASSERT_EQ(copy.size(), QSize(3, 2));
    EXPECT_EQ(qGray(copy.pixel(1, 0)), 255);
    EXPECT_EQ(qGray(copy.pixel(2, 1)), 255);
    EXPECT_EQ(qGray(copy.pixel(0, 0)), 0);
    EXPECT_TRUE(toQImage(MatchEngine::GrayImage{2, 2, {1, 2, 3}}).isNull()); // wrong byte count
}

TEST(ToQImage, OverlaysShowTheirAgreementsColours) {
    // Five columns: an odd width, whose indexed rows QImage pads.
    const MatchEngine::OverlayImage overlay{5, 2, {2, 1, 3, 0, 3, 0, 0, 1, 2, 3}};
    const QImage image = toQImage(overlay);
    ASSERT_EQ(image.size(), QSize(5, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 122, 110, 255)); // picture only: salmon
    EXPECT_EQ(image.pixel(1, 0), qRgba(148, 133, 255, 255)); // font only: violet
    EXPECT_EQ(image.pixel(2, 0), qRgba(238, 240, 247, 255)); // both: near-white
    EXPECT_EQ(image.pixel(3, 0), qRgba(0, 0, 0, 255));       // neither: black
    EXPECT_EQ(image.pixel(4, 1), qRgba(238, 240, 247, 255));
    EXPECT_EQ(image.pixel(2, 1), qRgba(148, 133, 255, 255));
    EXPECT_TRUE(toQImage(MatchEngine::OverlayImage{2, 1, {1, 2, 3}}).isNull()); // wrong byte count
    EXPECT_TRUE(toQImage(MatchEngine::OverlayImage{2, 1, {1, 7}}).isNull());    // no such agreement
    EXPECT_TRUE(toQImage(MatchEngine::OverlayImage{}).isNull());
}

TEST(DecodePicture, SpecialFilesAreNoPictures) {
    // A folder, a device that never ends and a pipe nobody writes to: refused at once.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {dir.path(), QStringLiteral("/dev/zero"), fifo})
        EXPECT_FALSE(decodePictureFile(path)) << path.toStdString();
}

TEST(DecodePicture, AdoptedPicturesKeepTheLimit) {
    EXPECT_FALSE(decodedPicture(QImage()));
    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(Qt::white);
    const auto picture = decodedPicture(small);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->gray.px, std::vector<std::uint8_t>(6, 255));
}

// ---- TIFF: committed fixtures (tests/fuzz/make_pictures.cpp wrote them) ----

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DecodePicture, TiffVariantsLoadTheirFirstPage) {
    // 40 x 16: white left half, black right half, a red (colour) or grey-128 (grey) corner block;
    // rgba.tif is transparent over columns 10 to 19; pages.tif has a second, 8 x 8 grey page.
    const struct {
        const char* name;
        int corner;      // grey at (1, 1)
        int transparent; // grey at (15, 8)
    } cases[] = {
        {"grey8.tif", 128, 255}, {"grey16.tif", 128, 255}, {"rgb.tif", 77, 255},
        {"rgb16.tif", 77, 255},  {"rgba.tif", 77, 0},      {"pages.tif", 128, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = fixtures + "/tiff/" + c.name;
        const auto picture = decodePictureFile(path);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->image.size(), QSize(40, 16));
        ASSERT_EQ(picture->gray.px.size(), 640u);
        const auto at = [&](int x, int y) { return int(picture->gray.px[std::size_t(y * 40 + x)]); };
        EXPECT_EQ(at(5, 8), 255);
        EXPECT_EQ(at(30, 8), 0);
        EXPECT_NEAR(at(1, 1), c.corner, 1);
        EXPECT_EQ(at(15, 8), c.transparent);
        const auto fromData = decodePictureData(fileBytes(path));
        ASSERT_TRUE(fromData);
        EXPECT_EQ(fromData->gray.px, picture->gray.px);
    }
}

TEST(DecodePicture, BmpCutShortIsNoPicture) {
    // The seed BMP: 40 x 16, 24 bits, uncompressed rows of 120 bytes after a 54-byte header.
    const QByteArray whole = fileBytes(fixtures + "/../fuzz/seeds/picture.bmp");
    ASSERT_EQ(whole.size(), 54 + 16 * 120);
    EXPECT_TRUE(decodePictureData(whole));
    // One byte short: the first row Qt reads last would be left as the allocation found it.
    for (const qsizetype cut : {qsizetype(1), qsizetype(120), whole.size() / 2})
        EXPECT_FALSE(decodePictureData(whole.left(whole.size() - cut))) << cut << " bytes short";
    // A 2 KB file whose header announces 8,388,648 x 16 pixels.
    QByteArray huge = whole;
    huge[20] = char(0x80);
    EXPECT_FALSE(decodePictureData(huge));
}

const QString regressions = fixtures + QStringLiteral("/../fuzz/regressions");

TEST(DecodePicture, TiffHeadersAnnouncingGigabytesAreRefused) {
    // 6 KB, 495 x 136 LZW pictures whose SamplesPerPixel says 34464 or 65535 (one also with a
    // ColorMap far beyond the end of the file): decoding them would take gigabytes.
    for (const char* name : {"samples-34464.tiff", "samples-65535.tiff", "samples-65535-colormap.tiff"}) {
        const QString path = regressions + "/" + name;
        ASSERT_TRUE(QFile::exists(path)) << name;
        EXPECT_FALSE(decodePictureFile(path)) << name;
        EXPECT_FALSE(decodePictureData(fileBytes(path))) << name << " as data";
    }
}

TEST(DecodePicture, FuzzRegressionsGiveOneAnswerAsFileAndAsData) {
    // Inputs that once crashed or ran slow in the fuzz run: refused or read, never a crash, and
    // the same answer whichever way they arrive.
    const QFileInfoList files = QDir(regressions).entryInfoList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QFileInfo& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        const auto fromFile = decodePictureFile(info.filePath());
        const auto fromData = decodePictureData(fileBytes(info.filePath()));
        ASSERT_EQ(fromFile.has_value(), fromData.has_value());
        if (fromFile) {
            EXPECT_EQ(fromFile->gray.px, fromData->gray.px);
        }
    }
}

// ---- HEIC, encoded at test time with libheif ----

struct HeifWriteBuffer {
    static heif_error write(heif_context*, const void* data, size_t size, void* userdata) {
        static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
        return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
    }
};

// The picture as a HEIC file (HEVC), with its alpha channel when `alpha`; empty when this
// libheif has no HEVC encoder.
QByteArray encodeHeic(const QImage& picture, bool alpha) {
    const std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 95);
    const QImage source = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    heif_image* rawImage = nullptr;
    if (heif_image_create(source.width(), source.height(), heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage)
            .code != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
    heif_image_add_plane(image.get(), heif_channel_interleaved, source.width(), source.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int rowBytes = source.width() * (alpha ? 4 : 3);
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(plane + y * stride, source.constScanLine(y), size_t(rowBytes));
    if (heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    QByteArray bytes;
    heif_writer writer{1, &HeifWriteBuffer::write};
    if (heif_context_write(ctx.get(), &writer, &bytes).code != heif_error_Ok)
        return {};
    return bytes;
}

// 64 x 48: white, a black square at (8, 8)-(24, 24), the right half fully transparent.
QImage heicSource() {
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(8, 8, 16, 16, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(32, 0, 32, 48, Qt::transparent);
    p.end();
    return image;
}

TEST(DecodePicture, HeicFromFileAndData) {
    const QByteArray heic = encodeHeic(heicSource(), false); // without alpha: the right half is black
    ASSERT_FALSE(heic.isEmpty()) << "libheif cannot encode HEVC here";
    QTemporaryDir dir;
    // The name does not decide: a HEIC named .jpg is still read as HEIC.
    for (const QString& name : {QStringLiteral("photo.heic"), QStringLiteral("photo.jpg")}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(heic);
        file.close();
        const auto picture = decodePictureFile(file.fileName());
        ASSERT_TRUE(picture) << name.toStdString();
        EXPECT_EQ(picture->image.size(), QSize(64, 48));
        ASSERT_EQ(picture->gray.w, 64);
        EXPECT_LT(picture->gray.px[16 * 64 + 16], 40);  // inside the black square
        EXPECT_GT(picture->gray.px[40 * 64 + 4], 215);  // white (lossy, so not exactly 255)
    }
    const auto fromData = decodePictureData(heic);
    ASSERT_TRUE(fromData);
    EXPECT_EQ(fromData->gray.h, 48);
    // Cut short: no picture, no crash.
    EXPECT_FALSE(decodePictureData(heic.left(heic.size() / 2)));
}

TEST(DecodePicture, HeicTransparencyComesOutBlack) {
    const QByteArray heic = encodeHeic(heicSource(), true);
    ASSERT_FALSE(heic.isEmpty());
    const auto picture = decodePictureData(heic);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->image.hasAlphaChannel());
    EXPECT_GT(picture->gray.px[40 * 64 + 4], 215); // opaque white on the left
    EXPECT_LT(picture->gray.px[40 * 64 + 48], 10); // transparent right half: black
}

// ---- PDF, written at test time with Qt's PDF writer ----

// An A4 page, white, with a black rectangle over the second quarter of its width and height.
QByteArray a4Pdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        const QRect page = p.viewport();
        p.fillRect(QRect(page.width() / 4, page.height() / 4, page.width() / 4, page.height() / 4), Qt::black);
    }
    return bytes;
}

TEST(DecodePicture, PdfFirstPageAtAFewMegapixels) {
    const QByteArray pdf = a4Pdf();
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    QTemporaryDir dir;
    QFile file(dir.filePath("poster.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    for (const auto& picture : {decodePictureFile(file.fileName()), decodePictureData(pdf)}) {
        ASSERT_TRUE(picture);
        // A4 is 595.3 x 841.9 points: about 203 dpi, 1682 x 2378 pixels.
        const QSize size = picture->image.size();
        EXPECT_NEAR(size.width(), 1682, 3);
        EXPECT_NEAR(size.height(), 2378, 3);
        const auto at = [&](double fx, double fy) {
            return picture->gray.px[std::size_t(int(fy * size.height()) * size.width() + int(fx * size.width()))];
        };
        EXPECT_EQ(at(0.375, 0.375), 0);   // inside the rectangle
        EXPECT_EQ(at(0.75, 0.75), 255);   // paper
        EXPECT_EQ(at(0.1, 0.375), 255);
    }
}

TEST(DecodePicture, DamagedPdfIsNoPicture) {
    const QByteArray pdf = a4Pdf();
    for (const QByteArray& bad : {QByteArray("%PDF-1.4\nnothing else"), pdf.left(40)})
        EXPECT_FALSE(decodePictureData(bad)) << bad.left(20).toStdString();
}

TEST(PdfResolution, PagesGiveAboutFourMegapixelsUpTo600Dpi) {
    const struct {
        double widthPt, heightPt, dpi;
    } cases[] = {
        {595.28, 841.89, 203.41},  // A4
        {2383.94, 3370.39, 50.80}, // A0 poster: still about 4 megapixels
        {252, 144, 600},           // a business card would need 756 dpi: capped
    };
    for (const auto& c : cases) {
        const auto dpi = pdfRenderDpi(c.widthPt, c.heightPt);
        ASSERT_TRUE(dpi);
        EXPECT_NEAR(*dpi, c.dpi, 0.01) << c.widthPt << " x " << c.heightPt;
    }
    EXPECT_FALSE(pdfRenderDpi(0, 842));
    EXPECT_FALSE(pdfRenderDpi(595, -1));
}

} // namespace
