// HEIF, HEIC and AVIF pictures, through libheif.
#include "model/Decoders.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <mutex>

#include <libheif/heif.h>

namespace Glyphwick::Decoders {
namespace {

// These deleters let unique_ptr release libheif's C objects on every early return. unique_ptr does
// not call them for a null pointer.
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
    // This one flag chooses the chroma asked for, the bytes per pixel in the stride check and the
    // QImage format; the three must agree.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, HeifOptionsDeleter> options(heif_decoding_options_alloc());
    // The field exists from version 2 of the options structure; writing it in an older, shorter
    // one would go past its end. With no options at all, libheif decodes with its defaults.
    if (options && options->version >= 2)
        options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
                .code != heif_error_Ok ||
        !rawImage)
        return std::nullopt;
    const std::unique_ptr<heif_image, HeifImageDeleter> image(rawImage);
    // The QImage formats below take one byte per channel, so deeper samples would be misread.
    if (heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return std::nullopt;
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The size is checked again on the decoded image, since it is these numbers that the view is
    // built from. A row may be padded but not short: 100 pixels need at least 400 bytes with
    // alpha, 300 without.
    if (!plane || tooLarge(w, h, maxPixels) || stride < w * (alpha ? 4 : 3))
        return std::nullopt;
    const QImage view(plane, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return view.copy(); // the plane dies with `image`
}

// libheif is started once and kept for the process: its decoders stay registered whatever
// other users of the library start and stop.
void startLibheif() {
    // Pictures may be decoded on several threads; call_once makes the others wait until the first
    // has finished the start.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

} // namespace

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
    // The context refers to the bytes of `data` instead of copying them, so `data` must stay
    // unchanged until the context is gone. Both end within this call, and the returned image has
    // its own pixels.
    if (!ctx ||
        heif_context_read_from_memory_without_copy(ctx.get(), data.constData(), std::size_t(data.size()), nullptr).code !=
            heif_error_Ok)
        return std::nullopt;
    return decodeHeif(ctx.get(), maxPixels);
}

bool isHeif(const QByteArray& head) {
    startLibheif();
    // At most the first 1024 bytes are examined, even when the caller passes a whole picture. A
    // HEIF type that libheif knows but cannot decode gives false too, which leaves the picture to
    // Qt's readers.
    return head.size() >= 12 &&
           heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()),
                               int(std::min<qsizetype>(head.size(), 1024))) == heif_filetype_yes_supported;
}

QStringList heifSuffixes() {
    startLibheif();
    QStringList suffixes;
    // The suffixes follow the decoders libheif has registered: with AV1 but no HEVC, the list is
    // just "avif".
    if (heif_have_decoder_for_format(heif_compression_HEVC))
        suffixes << QStringLiteral("heic") << QStringLiteral("heif");
    if (heif_have_decoder_for_format(heif_compression_AV1))
        suffixes << QStringLiteral("avif");
    return suffixes;
}

} // namespace Glyphwick::Decoders
