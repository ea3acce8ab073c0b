// Picture decoding: the decoder chosen by content (one file each: PdfDecoder, HeifDecoder,
// QtReaders with the TiffBudget and BmpCheck checks), then the grey raster.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/Picture.h"

#include "engine/pages.h"
#include "model/Decoders.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace Glyphwick {

bool Decoders::tooLarge(qint64 w, qint64 h, qint64 maxPixels) {
    return w <= 0 || h <= 0 || w * h > maxPixels;
}

namespace {

using namespace Decoders;

std::optional<DecodedPicture> withGray(QImage image, qint64 maxPixels) {
    if (image.isNull() || tooLarge(image.width(), image.height(), maxPixels))
        return std::nullopt;
    // An opaque picture keeps 3 bytes per pixel instead of 4 (Qt converts it in place): the
    // bitmap is kept for as long as the picture is loaded.
    if (image.format() == QImage::Format_RGB32)
        image.convertTo(QImage::Format_RGB888);
    DecodedPicture picture;
    picture.gray = grayRaster(image);
    picture.image = std::move(image);
    return picture;
}

// Chooses the decoder from the first bytes: the PDF or HEIF decoder for those, Qt's readers for
// everything else and for what those decoders cannot read. An exception inside a decoder (out of
// memory) makes the picture unreadable.
template <typename Pdf, typename Heif, typename Qt>
std::optional<DecodedPicture> decodeByContent(const QByteArray& head, qint64 maxPixels, Pdf&& pdf, Heif&& heif, Qt&& qt) {
    try {
        std::optional<QImage> image;
        if (isPdf(head))
            image = pdf();
        else if (isHeif(head))
            image = heif();
        if (!image)
            image = qt();
        return image ? withGray(std::move(*image), maxPixels) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// Rec. 601 luma in 8.8 fixed point, rounded; the weights sum to 256 so white stays 255.
inline std::uint8_t luma(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

} // namespace

std::optional<DecodedPicture> decodePictureFile(const QString& path, qint64 maxPixels) {
    // Directories, devices and pipes are no pictures (and a pipe could be read forever).
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.peek(1024);
    return decodeByContent(
        head, maxPixels, [&] { return decodePdfFile(path, maxPixels); }, [&] { return decodeHeifFile(path, maxPixels); },
        [&] {
            // Qt's reader reads the same open file that was checked. Without a file name, the
            // format comes from the content: a JPEG named .png is still read, a text file is not.
            QImageReader reader(&file);
            reader.setDecideFormatFromContent(true);
            return readWithQt(reader, head, maxPixels);
        });
}

std::optional<DecodedPicture> decodePictureData(const QByteArray& data, qint64 maxPixels) {
    if (data.isEmpty())
        return std::nullopt;
    return decodeByContent(
        data, maxPixels, [&] { return decodePdfData(data, maxPixels); }, [&] { return decodeHeifData(data, maxPixels); },
        [&] {
            QByteArray copy = data;
            QBuffer buffer(&copy);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            return readWithQt(reader, data.left(1024), maxPixels);
        });
}

std::optional<DecodedPicture> decodedPicture(QImage image) {
    try {
        return withGray(std::move(image), maxPicturePixels);
    } catch (...) {
        return std::nullopt;
    }
}

QStringList pictureFileSuffixes() {
    QStringList suffixes = qtReaderSuffixes() + heifSuffixes() + pdfSuffixes();
    suffixes.sort();
    suffixes.removeDuplicates();
    return suffixes;
}

namespace {

// Rows are converted in strips of this many rows, strips in parallel; the straightforward
// conversion also copies one strip at a time, so a 24-megapixel picture never needs a second
// full-size colour copy.
constexpr int stripRows = 256;

// Source-over onto black leaves exactly the premultiplied colour, so premultiplied ARGB gives
// the picture "drawn on black": any format is copied a strip at a time into that format.
void grayRowsThroughPremultiplied(const QImage& image, int y0, int rows, std::uint8_t* out) {
    const QImage strip = image.copy(0, y0, image.width(), rows).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (strip.isNull())
        return; // out of memory for one strip: those rows stay black
    const int w = image.width();
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(strip.constScanLine(y));
        std::uint8_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x)
            row[x] = luma(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
    }
}

// The formats pictures usually decode to, read in place: the same bytes as the conversion above
// (opaque and premultiplied pixels are already "on black"; plain ARGB is premultiplied as Qt
// does; a grey level v has the luma v). False for other formats.
bool grayRowsDirect(const QImage& image, int y0, int rows, std::uint8_t* out) {
    const int w = image.width();
    const auto format = image.format();
    for (int y = 0; y < rows; ++y) {
        const uchar* line = image.constScanLine(y0 + y);
        std::uint8_t* row = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        switch (format) {
        case QImage::Format_RGB888:
            for (int x = 0; x < w; ++x)
                row[x] = luma(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32_Premultiplied: {
            const auto* px = reinterpret_cast<const QRgb*>(line);
            for (int x = 0; x < w; ++x)
                row[x] = luma(qRed(px[x]), qGreen(px[x]), qBlue(px[x]));
            break;
        }
        case QImage::Format_ARGB32: {
            const auto* px = reinterpret_cast<const QRgb*>(line);
            for (int x = 0; x < w; ++x) {
                const QRgb p = qPremultiply(px[x]);
                row[x] = luma(qRed(p), qGreen(p), qBlue(p));
            }
            break;
        }
        case QImage::Format_Grayscale8:
            std::memcpy(row, line, static_cast<std::size_t>(w));
            break;
        default:
            return false;
        }
    }
    return true;
}

MatchEngine::GrayRaster grayRasterInStrips(const QImage& image, bool direct) {
    MatchEngine::GrayRaster gray;
    if (image.isNull())
        return gray;
    gray.w = image.width();
    gray.h = image.height();
    gray.px = MatchEngine::zeroBytesOnLargePages(static_cast<std::size_t>(gray.w * gray.h));
    const int strips = (image.height() + stripRows - 1) / stripRows;
    tbb::parallel_for(0, strips, [&](int strip) {
        const int y0 = strip * stripRows;
        const int rows = std::min(stripRows, image.height() - y0);
        std::uint8_t* out = gray.px.data() + static_cast<std::size_t>(y0) * static_cast<std::size_t>(gray.w);
        if (!direct || !grayRowsDirect(image, y0, rows, out))
            grayRowsThroughPremultiplied(image, y0, rows, out);
    });
    return gray;
}

} // namespace

MatchEngine::GrayRaster grayRaster(const QImage& image) { return grayRasterInStrips(image, true); }

MatchEngine::GrayRaster grayRasterThroughPremultiplied(const QImage& image) { return grayRasterInStrips(image, false); }

bool meanSuggestsLightOnDark(const MatchEngine::GrayRaster& gray) {
    if (gray.px.empty())
        return true;
    std::uint64_t sum = 0;
    for (std::uint8_t v : gray.px)
        sum += v;
    return sum / gray.px.size() < 128;
}

QImage toQImage(const MatchEngine::GrayImage& image) {
    if (image.w <= 0 || image.h <= 0 || image.px.size() != static_cast<std::size_t>(image.w * image.h))
        return {};
    QImage out(int(image.w), int(image.h), QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    for (int y = 0; y < out.height(); ++y)
        std::memcpy(out.scanLine(y), image.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.w),
                    static_cast<std::size_t>(image.w));
    return out;
}

QImage toQImage(MatchEngine::GrayImage&& image) {
    if (image.w <= 0 || image.h <= 0 || image.w > INT_MAX || image.h > INT_MAX ||
        image.px.size() != static_cast<std::size_t>(image.w * image.h))
        return {};
    // The QImage adopts the bytes: a full-size silhouette preview is not copied a second time.
    auto bytes = std::make_unique<std::vector<std::uint8_t>>(std::move(image.px));
    QImage out(bytes->data(), int(image.w), int(image.h), qsizetype(image.w), QImage::Format_Grayscale8,
               [](void* owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, bytes.get());
    if (out.isNull())
        return {}; // not adopted: the unique_ptr still owns the bytes
    bytes.release(); // now owned by the image's cleanup function
    return out;
}

QImage toQImage(const MatchEngine::OverlayImage& image) {
    if (image.w <= 0 || image.h <= 0 || image.w > INT_MAX || image.h > INT_MAX ||
        image.px.size() != static_cast<std::size_t>(image.w * image.h))
        return {};
    QImage out(int(image.w), int(image.h), QImage::Format_Indexed8);
    if (out.isNull())
        return {};
    QList<QRgb> table;
    for (const auto& c : MatchEngine::overlayColours)
        table.append(qRgba(c[0], c[1], c[2], c[3]));
    out.setColorTable(table);
    // Rows of an indexed QImage are padded to four bytes: copied row by row.
    for (int y = 0; y < out.height(); ++y) {
        const std::uint8_t* row = image.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.w);
        if (std::any_of(row, row + image.w, [](std::uint8_t v) { return v > MatchEngine::overlayBoth; }))
            return {};
        std::memcpy(out.scanLine(y), row, static_cast<std::size_t>(image.w));
    }
    return out;
}

} // namespace Glyphwick
