#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/Picture.h"

#include "engine/pages.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include <libheif/heif.h>
#include <tiffio.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace Glyphwick {
namespace {

bool tooLarge(qint64 w, qint64 h, qint64 maxPixels) {
    return w <= 0 || h <= 0 || w * h > maxPixels;
}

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

// ---- PDF: the first page, through poppler ----

void silencePoppler() {
    // Poppler reports damaged documents on stderr; a damaged document is just an unreadable
    // picture here.
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

std::optional<QImage> renderFirstPage(std::unique_ptr<poppler::document> doc, qint64 maxPixels) {
    if (!doc || doc->is_locked() || doc->pages() < 1)
        return std::nullopt;
    const std::unique_ptr<poppler::page> page(doc->create_page(0));
    if (!page)
        return std::nullopt;
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    const auto dpi = pdfRenderDpi(box.width(), box.height());
    if (!dpi || !poppler::page_renderer::can_render())
        return std::nullopt;
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32); // on opaque white paper
    const poppler::image rendered = renderer.render_page(page.get(), *dpi, *dpi);
    if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32 ||
        tooLarge(rendered.width(), rendered.height(), maxPixels))
        return std::nullopt;
    const QImage view(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(), rendered.height(),
                      rendered.bytes_per_row(), QImage::Format_ARGB32_Premultiplied);
    return view.copy(); // the renderer's buffer dies with `rendered`
}

std::optional<QImage> decodePdfFile(const QString& path, qint64 maxPixels) {
    silencePoppler();
    return renderFirstPage(std::unique_ptr<poppler::document>(poppler::document::load_from_file(path.toStdString())),
                           maxPixels);
}

std::optional<QImage> decodePdfData(const QByteArray& data, qint64 maxPixels) {
    if (data.size() > std::numeric_limits<int>::max()) // poppler takes an int length
        return std::nullopt;
    silencePoppler();
    return renderFirstPage(
        std::unique_ptr<poppler::document>(poppler::document::load_from_raw_data(data.constData(), int(data.size()))),
        maxPixels);
}

// ---- HEIF / HEIC (and AVIF), through libheif ----

struct HeifContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct HeifOptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// The primary image with its rotation, mirroring and cropping applied, as 8-bit RGB(A).
std::optional<QImage> decodeHeif(heif_context* ctx, qint64 maxPixels) {
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(ctx, &rawHandle).code != heif_error_Ok || !rawHandle)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    // The size after the transformations: checked before a single pixel is decoded.
    if (tooLarge(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()), maxPixels))
        return std::nullopt;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, HeifOptionsDeleter> options(heif_decoding_options_alloc());
    if (options && options->version >= 2)
        options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
                .code != heif_error_Ok ||
        !rawImage)
        return std::nullopt;
    const std::unique_ptr<heif_image, HeifImageDeleter> image(rawImage);
    if (heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return std::nullopt;
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || tooLarge(w, h, maxPixels) || stride < w * (alpha ? 4 : 3))
        return std::nullopt;
    const QImage view(plane, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return view.copy(); // the plane dies with `image`
}

// libheif is started once and kept for the process: its decoders stay registered whatever
// other users of the library start and stop.
void startLibheif() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

std::optional<QImage> decodeHeifFile(const QString& path, qint64 maxPixels) {
    startLibheif();
    const std::unique_ptr<heif_context, HeifContextDeleter> ctx(heif_context_alloc());
    if (!ctx || heif_context_read_from_file(ctx.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    return decodeHeif(ctx.get(), maxPixels);
}

std::optional<QImage> decodeHeifData(const QByteArray& data, qint64 maxPixels) {
    startLibheif();
    const std::unique_ptr<heif_context, HeifContextDeleter> ctx(heif_context_alloc());
    if (!ctx ||
        heif_context_read_from_memory_without_copy(ctx.get(), data.constData(), std::size_t(data.size()), nullptr).code !=
            heif_error_Ok)
        return std::nullopt;
    return decodeHeif(ctx.get(), maxPixels);
}

// ---- choosing the decoder by content ----

enum class Kind { pdf, heif, other };

Kind kindOf(const QByteArray& head) {
    startLibheif();
    // PDF readers accept the header anywhere in the first kilobyte.
    if (head.left(1024).contains("%PDF-"))
        return Kind::pdf;
    if (head.size() >= 12 &&
        heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(std::min<qsizetype>(head.size(), 1024))) ==
            heif_filetype_yes_supported)
        return Kind::heif;
    return Kind::other;
}

// ---- TIFF: the first directory's cost, read through libtiff before Qt's reader runs ----
//
// Qt's TIFF reader hands libtiff a file without memory limits, and libtiff sizes its strip and
// tile buffers from the header's samples per pixel and bits per sample: a few kilobytes can
// announce gigabytes. The first directory (the page Qt reads) is therefore read here by the same
// libtiff, with its per-open allocation limit, and refused when a row, a strip, a tile or the
// whole page would cost more than the byte budget. Qt then decodes what passed, as before.

bool isTiff(const QByteArray& head) {
    // Classic and BigTIFF, both byte orders.
    return head.startsWith(QByteArrayLiteral("II*\0")) || head.startsWith(QByteArrayLiteral("MM\0*")) ||
           head.startsWith(QByteArrayLiteral("II+\0")) || head.startsWith(QByteArrayLiteral("MM\0+"));
}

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

// Whether the TIFF on the device (read from its start) has a first directory whose decoding
// stays within the pixel limit and its byte budget; false for a file libtiff cannot open at all.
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

// ---- BMP: uncompressed pixel rows must all be in the file ----
//
// Qt's BMP reader stops at the first row the file does not hold and still reports a picture,
// whose missing rows are whatever the allocation held; and a few kilobytes that announce a
// hundred megapixels cost the whole picture's memory and time that way. An uncompressed BMP
// (BI_RGB or BI_BITFIELDS) whose file is shorter than its pixel offset plus its padded rows is
// therefore damaged, and refused before Qt's reader runs. Run-length-encoded BMPs may end early
// by design and are left to the reader.

bool isBmp(const QByteArray& head) {
    return head.startsWith("BM");
}

std::uint32_t littleEndian(const QByteArray& bytes, qsizetype at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

// False when the BMP's header announces uncompressed rows beyond the end of its `size` bytes.
bool bmpHoldsItsRows(const QByteArray& head, qint64 size) {
    if (head.size() < 26)
        return true; // too short to be read at all: Qt's reader refuses it
    const std::uint64_t offset = littleEndian(head, 10, 4);
    const std::uint32_t headerSize = littleEndian(head, 14, 4);
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    if (headerSize == 12) { // OS/2 core header: 16-bit sizes, never compressed
        w = littleEndian(head, 18, 2);
        h = littleEndian(head, 20, 2);
        bits = littleEndian(head, 24, 2);
    } else if (headerSize >= 40 && head.size() >= 34) {
        w = static_cast<std::int32_t>(littleEndian(head, 18, 4));
        h = static_cast<std::int32_t>(littleEndian(head, 22, 4));
        bits = littleEndian(head, 28, 2);
        compression = littleEndian(head, 30, 4);
    } else {
        return true;
    }
    constexpr std::uint32_t rgb = 0, bitfields = 3, alphaBitfields = 6;
    if ((compression != rgb && compression != bitfields && compression != alphaBitfields) || w <= 0 || h == 0 ||
        bits == 0)
        return true; // compressed, or refused by the reader anyway
    // w < 2^31 and bits < 2^16: the row's bit count fits in 64 bits; rows are padded to 4 bytes.
    const std::uint64_t rowBytes = (std::uint64_t(w) * bits + 31) / 32 * 4;
    const std::uint64_t rows = std::uint64_t(h < 0 ? -h : h);
    const auto available = static_cast<std::uint64_t>(size);
    return offset <= available && rowBytes <= (available - offset) / rows;
}

// ---- Qt's image readers ----

// Qt refuses to allocate decoded images above the byte budget (in whole megabytes): the largest
// accepted picture at 8 bytes per pixel (16-bit channels) just fits, so the pixel count check
// below is what usually decides. Qt's other readers (PNG, JPEG, GIF, BMP, WebP, ...) hold at most
// four 16-bit samples per pixel, so their announced pixel count bounds their cost by the budget.
int allocationLimitMB(qint64 maxPixels) {
    return int((pictureByteBudget(maxPixels) + (1 << 20) - 1) >> 20);
}

std::optional<DecodedPicture> decode(QImageReader& reader, const QByteArray& head, qint64 maxPixels) {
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
    return withGray(std::move(image), maxPixels);
}

// Chooses the decoder from the first bytes: the PDF or HEIF decoder for those, Qt's readers for
// everything else and for what those decoders cannot read. An exception inside a decoder (out of
// memory) makes the picture unreadable.
template <typename Pdf, typename Heif, typename Qt>
std::optional<DecodedPicture> decodeByContent(const QByteArray& head, qint64 maxPixels, Pdf&& pdf, Heif&& heif, Qt&& qt) {
    try {
        std::optional<QImage> image;
        switch (kindOf(head)) {
        case Kind::pdf:
            image = pdf();
            break;
        case Kind::heif:
            image = heif();
            break;
        case Kind::other:
            break;
        }
        if (image)
            return withGray(std::move(*image), maxPixels);
        return qt();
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
            return decode(reader, head, maxPixels);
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
            return decode(reader, data.left(1024), maxPixels);
        });
}

std::optional<DecodedPicture> decodedPicture(QImage image) {
    try {
        return withGray(std::move(image), maxPicturePixels);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<double> pdfRenderDpi(double widthPt, double heightPt) {
    const double area = widthPt * heightPt;
    if (!(widthPt > 0) || !(heightPt > 0) || !std::isfinite(area) || !(area > 0))
        return std::nullopt;
    return std::min(pdfMaxDpi, 72.0 * std::sqrt(pdfTargetPixels / area));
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

QImage toQImage(const MatchEngine::RgbaImage& image) {
    if (image.w <= 0 || image.h <= 0 || image.px.size() != static_cast<std::size_t>(image.w * image.h * 4))
        return {};
    QImage out(int(image.w), int(image.h), QImage::Format_RGBA8888);
    if (out.isNull())
        return {};
    const auto rowBytes = static_cast<std::size_t>(image.w) * 4;
    for (int y = 0; y < out.height(); ++y)
        std::memcpy(out.scanLine(y), image.px.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    return out;
}

} // namespace Glyphwick
