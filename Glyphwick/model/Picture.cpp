#include "model/Picture.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstring>

namespace Glyphwick {
namespace {

// Qt refuses to allocate decoded images above this many megabytes. It must admit the largest
// accepted picture even at 8 bytes per pixel (16-bit channels), so the pixel count check below
// is what usually decides.
constexpr int allocationLimitMB = 2048;

std::optional<DecodedPicture> decode(QImageReader& reader) {
    QImageReader::setAllocationLimit(allocationLimitMB);
    reader.setAutoTransform(true); // EXIF orientation: phone photos of posters are otherwise rotated
    const QSize announced = reader.size();
    if (announced.isValid() && qint64(announced.width()) * announced.height() > maxPicturePixels)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    if (qint64(image.width()) * image.height() > maxPicturePixels)
        return std::nullopt;
    DecodedPicture picture;
    picture.gray = grayRaster(image);
    picture.image = std::move(image);
    return picture;
}

// Rec. 601 luma in 8.8 fixed point, rounded; the weights sum to 256 so white stays 255.
inline std::uint8_t luma(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

} // namespace

std::optional<DecodedPicture> decodePictureFile(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true); // a JPEG named .png is still read, a text file is not
    return decode(reader);
}

std::optional<DecodedPicture> decodePictureData(const QByteArray& data) {
    if (data.isEmpty())
        return std::nullopt;
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decode(reader);
}

MatchEngine::GrayRaster grayRaster(const QImage& image) {
    MatchEngine::GrayRaster gray;
    if (image.isNull())
        return gray;
    gray.w = image.width();
    gray.h = image.height();
    gray.px.assign(static_cast<std::size_t>(gray.w * gray.h), 0);

    // Source-over onto black leaves exactly the premultiplied colour, so premultiplied ARGB gives
    // the picture "drawn on black". Convert in strips so a 24-megapixel picture never needs a
    // second full-size colour copy.
    constexpr int stripRows = 256;
    for (int y0 = 0; y0 < image.height(); y0 += stripRows) {
        const int rows = std::min(stripRows, image.height() - y0);
        const QImage strip = image.copy(0, y0, image.width(), rows).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (strip.isNull())
            continue; // out of memory for one strip: those rows stay black
        for (int y = 0; y < rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(strip.constScanLine(y));
            std::uint8_t* out = gray.px.data() + static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(gray.w);
            for (int x = 0; x < image.width(); ++x)
                out[x] = luma(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
        }
    }
    return gray;
}

bool meanSuggestsLightOnDark(const MatchEngine::GrayRaster& gray) {
    if (gray.px.empty())
        return true;
    std::uint64_t sum = 0;
    for (std::uint8_t v : gray.px)
        sum += v;
    return sum / gray.px.size() < 128;
}

QImage toQImage(const MatchEngine::GrayImage& image) {
    if (image.w <= 0 || image.h <= 0)
        return {};
    QImage out(int(image.w), int(image.h), QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    for (int y = 0; y < out.height(); ++y)
        std::memcpy(out.scanLine(y), image.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.w),
                    static_cast<std::size_t>(image.w));
    return out;
}

} // namespace Glyphwick
