#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/overlay.h"
#include "engine/raster.h"

// Picture decoding for the scan model: a file or in-memory data becomes the decoded picture and
// its grey raster at full pixel size.
namespace Glyphwick {

// Pictures above this many pixels are refused as unreadable rather than exhausting memory.
inline constexpr qint64 maxPicturePixels = 200'000'000;

// What the largest accepted picture of maxPixels pixels costs at four 16-bit samples per pixel:
// no decoder allocation may exceed it, and a picture whose header announces more (pixels x
// samples x bits) is refused before its pixels are read.
constexpr qint64 pictureByteBudget(qint64 maxPixels) {
    return maxPixels * 8;
}
inline constexpr qint64 maxPictureBytes = pictureByteBudget(maxPicturePixels);

struct DecodedPicture {
    QImage image;                 // as decoded, EXIF orientation applied
    MatchEngine::GrayRaster gray; // same pixel size as image
};

// Decodes a picture file, chosen by content, not by name: a PDF document (its first page, see
// pdfRenderDpi), a HEIF/HEIC or AVIF picture (libheif, its rotation and mirroring applied), or
// whatever Qt's image readers decode (EXIF orientation applied). Absent when the file is no
// picture, is damaged, has more than maxPixels pixels or announces more than
// pictureByteBudget(maxPixels) bytes. Only regular files are read. (A lower maxPixels is for
// fuzzing, where it makes a decoder that costs more than its limit implies stand out.)
std::optional<DecodedPicture> decodePictureFile(const QString& path, qint64 maxPixels = maxPicturePixels);

// Decodes picture data held in memory (a drop, the clipboard); same rules as for files.
std::optional<DecodedPicture> decodePictureData(const QByteArray& data, qint64 maxPixels = maxPicturePixels);

// The file name suffixes of every kind of picture the decoders above read here (lower case,
// without the dot: "png", "heic", "pdf", ...), for the open dialog's filter.
QStringList pictureFileSuffixes();

// Adopts a picture that is already decoded (a picture object on the clipboard or in a drop):
// absent when it is null or larger than maxPicturePixels.
std::optional<DecodedPicture> decodedPicture(QImage image);

// A PDF page is rendered at the resolution that gives it about this many pixels (an A4 page at
// about 200 dpi), never above pdfMaxDpi: a full-page poster gives a few megapixels, enough for
// lettering, and a huge page stays small.
inline constexpr double pdfTargetPixels = 4'000'000;
inline constexpr double pdfMaxDpi = 600;

// The resolution in dpi a PDF page of widthPt x heightPt points (1/72 inch) is rendered at;
// nothing for a page without area.
std::optional<double> pdfRenderDpi(double widthPt, double heightPt);

// The picture drawn on black at its full pixel size, converted to grey: transparent parts come
// out black and half-transparent parts are mixed with black.
// Strips of rows are converted in parallel, the usual formats read in place.
MatchEngine::GrayRaster grayRaster(const QImage& image);
// The same bytes, every strip converted through Qt's premultiplied format first: the
// straightforward form that grayRaster must equal.
MatchEngine::GrayRaster grayRasterThroughPremultiplied(const QImage& image);

// Polarity from the mean grey level (integer mean): a mean below 128 means light letters on a
// dark ground. A raster without pixels counts as dark.
bool meanSuggestsLightOnDark(const MatchEngine::GrayRaster& gray);

// An engine grey image as a QImage (Format_Grayscale8, deep copy); null for an empty image.
QImage toQImage(const MatchEngine::GrayImage& image);
// The same without a copy: the image takes the bytes over.
QImage toQImage(MatchEngine::GrayImage&& image);

// An engine overlay as a QImage of the same pixel size (Format_Indexed8, its four agreements'
// colours as the colour table); null for an empty or inconsistent image.
QImage toQImage(const MatchEngine::OverlayImage& image);

} // namespace Glyphwick
