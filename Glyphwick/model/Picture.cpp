// oneTBB first: Qt's "emit" keyword macro would break its headers.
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
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace Glyphwick {
namespace {

bool tooLarge(qint64 w, qint64 h) {
    return w <= 0 || h <= 0 || w * h > maxPicturePixels;
}

std::optional<DecodedPicture> withGray(QImage image) {
    if (image.isNull() || tooLarge(image.width(), image.height()))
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

std::optional<QImage> renderFirstPage(std::unique_ptr<poppler::document> doc) {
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
        tooLarge(rendered.width(), rendered.height()))
        return std::nullopt;
    const QImage view(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(), rendered.height(),
                      rendered.bytes_per_row(), QImage::Format_ARGB32_Premultiplied);
    return view.copy(); // the renderer's buffer dies with `rendered`
}

std::optional<QImage> decodePdfFile(const QString& path) {
    silencePoppler();
    return renderFirstPage(std::unique_ptr<poppler::document>(poppler::document::load_from_file(path.toStdString())));
}

std::optional<QImage> decodePdfData(const QByteArray& data) {
    if (data.size() > std::numeric_limits<int>::max()) // poppler takes an int length
        return std::nullopt;
    silencePoppler();
    return renderFirstPage(
        std::unique_ptr<poppler::document>(poppler::document::load_from_raw_data(data.constData(), int(data.size()))));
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
std::optional<QImage> decodeHeif(heif_context* ctx) {
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(ctx, &rawHandle).code != heif_error_Ok || !rawHandle)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    // The size after the transformations: checked before a single pixel is decoded.
    if (tooLarge(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())))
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
    if (!plane || tooLarge(w, h) || stride < w * (alpha ? 4 : 3))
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

std::optional<QImage> decodeHeifFile(const QString& path) {
    startLibheif();
    const std::unique_ptr<heif_context, HeifContextDeleter> ctx(heif_context_alloc());
    if (!ctx || heif_context_read_from_file(ctx.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    return decodeHeif(ctx.get());
}

std::optional<QImage> decodeHeifData(const QByteArray& data) {
    startLibheif();
    const std::unique_ptr<heif_context, HeifContextDeleter> ctx(heif_context_alloc());
    if (!ctx ||
        heif_context_read_from_memory_without_copy(ctx.get(), data.constData(), std::size_t(data.size()), nullptr).code !=
            heif_error_Ok)
        return std::nullopt;
    return decodeHeif(ctx.get());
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
    // A picture read into an image of the announced size and format fills it instead of one of
    // its own, so that image's memory can be asked for large pages before it is first written.
    const QImage::Format format = reader.imageFormat();
    if (announced.isValid() && format != QImage::Format_Invalid) {
        image = QImage(announced, format); // not initialised: nothing touched yet
        if (!image.isNull())
            MatchEngine::preferLargePages(image.bits(), static_cast<std::size_t>(image.sizeInBytes()));
    }
    if (!reader.read(&image))
        return std::nullopt;
    return withGray(std::move(image));
}

// Chooses the decoder from the first bytes: the PDF or HEIF decoder for those, Qt's readers for
// everything else and for what those decoders cannot read. An exception inside a decoder (out of
// memory) makes the picture unreadable.
template <typename Pdf, typename Heif, typename Qt>
std::optional<DecodedPicture> decodeByContent(const QByteArray& head, Pdf&& pdf, Heif&& heif, Qt&& qt) {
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
            return withGray(std::move(*image));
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

std::optional<DecodedPicture> decodePictureFile(const QString& path) {
    // Directories, devices and pipes are no pictures (and a pipe could be read forever).
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(1024);
    file.close();
    return decodeByContent(head, [&] { return decodePdfFile(path); }, [&] { return decodeHeifFile(path); }, [&] {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true); // a JPEG named .png is still read, a text file is not
        return decode(reader);
    });
}

std::optional<DecodedPicture> decodePictureData(const QByteArray& data) {
    if (data.isEmpty())
        return std::nullopt;
    return decodeByContent(
        data,
        [&] { return decodePdfData(data); },
        [&] { return decodeHeifData(data); },
        [&] {
            QByteArray copy = data;
            QBuffer buffer(&copy);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            return decode(reader);
        });
}

std::optional<DecodedPicture> decodedPicture(QImage image) {
    try {
        return withGray(std::move(image));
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
