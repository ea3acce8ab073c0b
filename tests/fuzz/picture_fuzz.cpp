// Fuzz target for picture intake: bytes become a decoded picture and its grey raster, through the
// same decoding a drop, the clipboard, the open dialog and the command-line front end use. The
// bytes are decoded as data and as a file; both must give the same answer, and a decoded
// picture must be consistent (raster and picture of one size within the limit). Anything else
// aborts, which the driver (libFuzzer or the mutation loop) reports with the input.
//
// The pixel limit here is a few megapixels instead of the application's 200: every decoder's
// cost is bounded by what its limit implies, so with a small limit an input that still takes
// seconds or hundreds of megabytes is a decoder that escapes its bounds, not a large picture.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "model/Picture.h"

namespace {

constexpr qint64 maxPixels = 6'000'000;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "picture_fuzz: %s\n", what);
    std::abort();
}

void checkConsistent(const Glyphwick::DecodedPicture& picture) {
    const qint64 w = picture.gray.w;
    const qint64 h = picture.gray.h;
    if (picture.image.isNull() || picture.image.width() != w || picture.image.height() != h)
        fail("the grey raster and the picture differ in size");
    if (w <= 0 || h <= 0 || w * h > maxPixels)
        fail("a picture outside the pixel limit was accepted");
    if (picture.gray.px.size() != static_cast<std::size_t>(w * h))
        fail("the grey raster does not hold one byte per pixel");
}

QTemporaryDir* scratch() {
    static QTemporaryDir dir;
    return &dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler(quiet); // Qt's readers warn about every damaged file
    if (!scratch()->isValid())
        fail("no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<Glyphwick::DecodedPicture> fromData = Glyphwick::decodePictureData(bytes, maxPixels);
    if (fromData)
        checkConsistent(*fromData);

    const QString path = scratch()->filePath(QStringLiteral("input"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            fail("cannot write the scratch file");
    }
    const std::optional<Glyphwick::DecodedPicture> fromFile = Glyphwick::decodePictureFile(path, maxPixels);
    if (fromFile.has_value() != fromData.has_value())
        fail("the same bytes decode as a file but not as data, or the other way round");
    if (fromFile && fromFile->gray.px != fromData->gray.px)
        fail("the same bytes give another grey raster as a file than as data");
    return 0;
}
