// TIFF: the first directory's cost, read through libtiff before Qt's reader runs.
//
// Qt's TIFF reader hands libtiff a file without memory limits, and libtiff sizes its strip and
// tile buffers from the header's samples per pixel and bits per sample: a few kilobytes can
// announce gigabytes. The first directory (the page Qt reads) is therefore read here by the same
// libtiff, with its per-open allocation limit, and refused when a row, a strip, a tile or the
// whole page would cost more than the byte budget. Qt then decodes what passed, as before.

#include "model/Decoders.h"
#include "model/Picture.h"

#include <QIODevice>
#include <cstdint>
#include <limits>
#include <memory>

#include <tiffio.h>

namespace Glyphwick::Decoders {
bool isTiff(const QByteArray& head) {
    // Classic and BigTIFF, both byte orders.
    return head.startsWith(QByteArrayLiteral("II*\0")) || head.startsWith(QByteArrayLiteral("MM\0*")) ||
           head.startsWith(QByteArrayLiteral("II+\0")) || head.startsWith(QByteArrayLiteral("MM\0+"));
}

namespace {

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t size) {
    return static_cast<tmsize_t>(static_cast<QIODevice*>(handle)->read(static_cast<char*>(buffer), size));
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* device = static_cast<QIODevice*>(handle);
    const auto failed = static_cast<toff_t>(-1);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = device->pos();
    else if (whence == SEEK_END)
        base = device->size();
    else if (whence != SEEK_SET)
        return failed;
    // Offsets come from the file: anything beyond what a qint64 holds is no place in it.
    if (offset > static_cast<toff_t>(std::numeric_limits<qint64>::max() - base))
        return failed;
    const qint64 target = base + static_cast<qint64>(offset);
    return device->seek(target) ? static_cast<toff_t>(target) : failed;
}

int tiffClose(thandle_t) {
    return 0;
}

toff_t tiffSize(thandle_t handle) {
    return static_cast<toff_t>(static_cast<QIODevice*>(handle)->size());
}

int tiffMap(thandle_t, void**, toff_t*) {
    return 0; // no mapping: libtiff reads through tiffRead
}

void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1; // handled: a damaged file is just an unreadable picture
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

bool tiffWithinBudget(QIODevice& device, qint64 maxPixels) {
    if (!device.seek(0))
        return false;
    const std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return false;
    const qint64 budget = pictureByteBudget(maxPixels);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), budget);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffQuiet, nullptr);
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "rm", &device, tiffRead, tiffWrite, tiffSeek,
                                                                   tiffClose, tiffSize, tiffMap, tiffUnmap, options.get()));
    if (!tiff)
        return false;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint16_t samples = 0;
    std::uint16_t bits = 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &h) != 1 ||
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples) != 1 ||
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits) != 1)
        return false;
    if (tooLarge(w, h, maxPixels) || samples == 0 || bits == 0)
        return false;
    // w <= maxPixels (< 2^31) and samples x bits < 2^32: the row's bit count fits in 64 bits.
    const std::uint64_t rowBytes = (std::uint64_t(w) * samples * bits + 7) / 8;
    if (rowBytes > std::uint64_t(budget) / h)
        return false;
    // What libtiff allocates to decode one row, strip or tile (a tile may be larger than the
    // page); 0 means the size overflowed.
    const std::uint64_t block = TIFFIsTiled(tiff.get()) ? TIFFTileSize64(tiff.get()) : TIFFStripSize64(tiff.get());
    const std::uint64_t scanline = TIFFScanlineSize64(tiff.get());
    return block > 0 && block <= std::uint64_t(budget) && scanline > 0 && scanline <= std::uint64_t(budget);
}

} // namespace Glyphwick::Decoders
