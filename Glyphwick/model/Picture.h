#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

#include "engine/raster.h"

// Picture decoding for the scan model: a file or in-memory data becomes the decoded picture and
// its grey raster at full pixel size.
namespace Glyphwick {

// Pictures above this many pixels are refused as unreadable rather than exhausting memory.
inline constexpr qint64 maxPicturePixels = 200'000'000;

struct DecodedPicture {
    QImage image;                 // as decoded, EXIF orientation applied
    MatchEngine::GrayRaster gray; // same pixel size as image
};

// Decodes a picture file with Qt's image readers; absent when it cannot be read or is too large.
std::optional<DecodedPicture> decodePictureFile(const QString& path);

// Decodes picture data held in memory (a drop, the clipboard); same rules as for files.
std::optional<DecodedPicture> decodePictureData(const QByteArray& data);

// The picture drawn on black at its full pixel size, converted to grey: transparent parts come
// out black and half-transparent parts are mixed with black.
MatchEngine::GrayRaster grayRaster(const QImage& image);

// Polarity from the mean grey level (integer mean): a mean below 128 means light letters on a
// dark ground. A raster without pixels counts as dark.
bool meanSuggestsLightOnDark(const MatchEngine::GrayRaster& gray);

// An engine grey image as a QImage (Format_Grayscale8, deep copy); null for an empty image.
QImage toQImage(const MatchEngine::GrayImage& image);

} // namespace Glyphwick
