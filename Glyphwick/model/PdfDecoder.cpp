// PDF documents: the first page, through poppler.
#include "model/Decoders.h"
#include "model/Picture.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace Glyphwick::Decoders {
namespace {

void silencePoppler() {
    // Poppler reports damaged documents on stderr; a damaged document is just an unreadable
    // picture here.
    static std::once_flag once;
    // The error function is global to poppler, so setting it once covers every later document.
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

std::optional<QImage> renderFirstPage(std::unique_ptr<poppler::document> doc, qint64 maxPixels) {
    // A null document is one poppler could not load. A locked one needs a password, which is not
    // asked for here, so it counts as unreadable as well.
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
    // The pixel limit can only be applied to the finished rendering here; before it, pdfRenderDpi
    // keeps the size in bounds.
    if (!rendered.is_valid() || rendered.format() != poppler::image::format_argb32 ||
        tooLarge(rendered.width(), rendered.height(), maxPixels))
        return std::nullopt;
    // On opaque paper every alpha is 255, where premultiplied and plain colours are the same, so
    // the pixels need no conversion.
    const QImage view(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(), rendered.height(),
                      rendered.bytes_per_row(), QImage::Format_ARGB32_Premultiplied);
    return view.copy(); // the renderer's buffer dies with `rendered`
}

} // namespace

std::optional<QImage> decodePdfFile(const QString& path, qint64 maxPixels) {
    silencePoppler();
    return renderFirstPage(std::unique_ptr<poppler::document>(poppler::document::load_from_file(path.toStdString())),
                           maxPixels);
}

std::optional<QImage> decodePdfData(const QByteArray& data, qint64 maxPixels) {
    if (data.size() > std::numeric_limits<int>::max()) // poppler takes an int length
        return std::nullopt;
    silencePoppler();
    // Poppler reads the raw data in place, so `data` must outlive the document, which is destroyed
    // before this function returns.
    return renderFirstPage(
        std::unique_ptr<poppler::document>(poppler::document::load_from_raw_data(data.constData(), int(data.size()))),
        maxPixels);
}

bool isPdf(const QByteArray& head) {
    // PDF readers accept the header anywhere in the first kilobyte.
    return head.left(1024).contains("%PDF-");
}

QStringList pdfSuffixes() {
    return {QStringLiteral("pdf")};
}

} // namespace Glyphwick::Decoders

namespace Glyphwick {

std::optional<double> pdfRenderDpi(double widthPt, double heightPt) {
    const double area = widthPt * heightPt;
    // The comparisons are negated so that NaN fails them as well. The area is tested separately
    // because two huge sides can overflow to infinity and two tiny ones can underflow to zero.
    if (!(widthPt > 0) || !(heightPt > 0) || !std::isfinite(area) || !(area > 0))
        return std::nullopt;
    // A point is 1/72 inch, so a page has area * (dpi / 72)² pixels; solved for dpi, that gives
    // the square root. If the target is four times the area, the result is 144 dpi. Small pages
    // would ask for ever more, hence the upper limit.
    return std::min(pdfMaxDpi, 72.0 * std::sqrt(pdfTargetPixels / area));
}

} // namespace Glyphwick
