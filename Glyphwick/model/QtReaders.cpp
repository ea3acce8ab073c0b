// Qt's image readers (PNG, JPEG, GIF, BMP, WebP, TIFF, ...), within the picture budget.
#include "model/Decoders.h"
#include "model/Picture.h"

#include "engine/pages.h"

#include <QIODevice>
#include <QImageReader>
#include <QStringList>

namespace Glyphwick::Decoders {
namespace {

// Qt refuses to allocate decoded images above the byte budget (in whole megabytes): the largest
// accepted picture at 8 bytes per pixel (16-bit channels) just fits, so the pixel count check
// below is what usually decides. Qt's other readers (PNG, JPEG, GIF, BMP, WebP, ...) hold at most
// four 16-bit samples per pixel, so their announced pixel count bounds their cost by the budget.
int allocationLimitMB(qint64 maxPixels) {
    return int((pictureByteBudget(maxPixels) + (1 << 20) - 1) >> 20);
}

} // namespace

std::optional<QImage> readWithQt(QImageReader& reader, const QByteArray& head, qint64 maxPixels) {
    QImageReader::setAllocationLimit(allocationLimitMB(maxPixels));
    reader.setAutoTransform(true); // EXIF orientation: phone photos of posters are otherwise rotated
    if (isTiff(head)) {
        QIODevice* device = reader.device();
        if (!device || !tiffWithinBudget(*device, maxPixels) || !device->seek(0))
            return std::nullopt;
    }
    if (isBmp(head) && (!reader.device() || !bmpHoldsItsRows(head, reader.device()->size())))
        return std::nullopt;
    const QSize announced = reader.size();
    if (announced.isValid() && qint64(announced.width()) * announced.height() > maxPixels)
        return std::nullopt;
    QImage image;
    // A picture read into an image of the announced size and format fills it instead of one of
    // its own, so that image's memory can be asked for large pages before it is first written.
    // Qt skips its allocation limit for such an image: it is made only within the same budget.
    const QImage::Format format = reader.imageFormat();
    if (announced.isValid() && format != QImage::Format_Invalid) {
        image = QImage(announced, format); // not initialised: nothing touched yet
        if (image.sizeInBytes() > pictureByteBudget(maxPixels))
            image = QImage();
        if (!image.isNull())
            MatchEngine::preferLargePages(image.bits(), static_cast<std::size_t>(image.sizeInBytes()));
    }
    if (!reader.read(&image))
        return std::nullopt;
    return image;
}

QStringList qtReaderSuffixes() {
    QStringList suffixes;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        suffixes << QString::fromLatin1(format).toLower();
    return suffixes;
}

} // namespace Glyphwick::Decoders
