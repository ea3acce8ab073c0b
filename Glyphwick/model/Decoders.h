#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

class QIODevice;
class QImageReader;

// The picture decoders behind decodePictureFile and decodePictureData, one file each: PDF
// (poppler), HEIF/HEIC/AVIF (libheif), the TIFF budget check (libtiff), the BMP check, and Qt's
// image readers. Each refuses what costs more than the picture limit before allocating it.
namespace Glyphwick::Decoders {

// Without pixels, or above maxPixels.
bool tooLarge(qint64 w, qint64 h, qint64 maxPixels);

// PdfDecoder.cpp: the first page, rendered on white (see pdfRenderDpi).
bool isPdf(const QByteArray& head);
std::optional<QImage> decodePdfFile(const QString& path, qint64 maxPixels);
std::optional<QImage> decodePdfData(const QByteArray& data, qint64 maxPixels);
QStringList pdfSuffixes();

// HeifDecoder.cpp: the primary image, its rotation, mirroring and cropping applied.
bool isHeif(const QByteArray& head);
std::optional<QImage> decodeHeifFile(const QString& path, qint64 maxPixels);
std::optional<QImage> decodeHeifData(const QByteArray& data, qint64 maxPixels);
// The suffixes of the kinds libheif has a decoder for here (HEIC, AVIF).
QStringList heifSuffixes();

// TiffBudget.cpp: whether a TIFF's first directory (read from the device's start) decodes
// within the pixel limit and its byte budget; false for a file libtiff cannot open.
bool isTiff(const QByteArray& head);
bool tiffWithinBudget(QIODevice& device, qint64 maxPixels);

// BmpCheck.cpp: false when a BMP's header announces uncompressed rows beyond its `size` bytes.
bool isBmp(const QByteArray& head);
bool bmpHoldsItsRows(const QByteArray& head, qint64 size);

// QtReaders.cpp: what Qt's image readers decode (EXIF orientation applied), with the TIFF and
// BMP checks above first; `head` is the data's first kilobyte.
std::optional<QImage> readWithQt(QImageReader& reader, const QByteArray& head, qint64 maxPixels);
// The suffixes of the formats Qt's readers decode here.
QStringList qtReaderSuffixes();

} // namespace Glyphwick::Decoders
