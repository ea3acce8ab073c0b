#include "ui/BrandArtwork.h"

#include <QFile>
#include <QFontDatabase>
#include <QMutexLocker>
#include <algorithm>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

namespace Glyphwick::Ui {
namespace {

// Reads the PDF at `path` into `bytes`, which must outlive the document (poppler keeps reading
// the buffer it was loaded from).
std::unique_ptr<poppler::document> loadArtwork(const QString& path, QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024)
        return nullptr;
    bytes = file.readAll();
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.constData(), int(bytes.size())));
    if (!document || document->is_locked() || document->pages() < 1)
        return nullptr;
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page || page->page_rect().width() <= 0 || page->page_rect().height() <= 0)
        return nullptr;
    return document;
}

} // namespace

double logoAspectOf(double width, double height) {
    return height > 0 ? width / height : 7.68;
}

BrandArtwork::BrandArtwork(const QString& folder)
    : symbol_(loadArtwork(folder + QStringLiteral("/quorGlyphwick-symbol.pdf"), symbolBytes_)),
      logo_(loadArtwork(folder + QStringLiteral("/quorGlyphwick-logo.pdf"), logoBytes_)) {}

BrandArtwork::~BrandArtwork() = default;

BrandArtwork& BrandArtwork::instance() {
    static BrandArtwork artwork(QStringLiteral(":/glyphwick/brand"));
    return artwork;
}

bool BrandArtwork::available(Which which) const {
    return (which == Symbol ? symbol_ : logo_) != nullptr;
}

double BrandArtwork::logoAspect() const {
    if (!logo_)
        return logoAspectOf(0, 0);
    const QMutexLocker lock(&mutex_);
    const std::unique_ptr<poppler::page> page(logo_->create_page(0));
    return logoAspectOf(page->page_rect().width(), page->page_rect().height());
}

QImage BrandArtwork::render(Which which, QSize size) const {
    const auto& document = which == Symbol ? symbol_ : logo_;
    if (!document)
        return {};
    const QMutexLocker lock(&mutex_);
    const std::unique_ptr<poppler::page> page(document->create_page(0));
    const poppler::rectf box = page->page_rect();
    if (!size.isValid() || size.isEmpty())
        size = QSize(int(box.width()), int(box.height()));
    size = size.boundedTo(QSize(2048, 2048));
    // One resolution for both axes: the page fits the size asked for, its shape kept.
    const double dpi = 72.0 * std::min(size.width() / box.width(), size.height() / box.height());
    // poppler draws on an opaque paper: the artwork is drawn on white and on black, and each
    // pixel's coverage is what the two disagree by (a pixel of colour c at coverage a is
    // a·c + (1 − a)·paper on either paper).
    const auto draw = [&](poppler::argb paper) -> QImage {
        poppler::page_renderer renderer;
        renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
        renderer.set_image_format(poppler::image::format_argb32);
        renderer.set_paper_color(paper);
        const poppler::image rendered = renderer.render_page(page.get(), dpi, dpi);
        if (!rendered.is_valid())
            return {};
        const QImage view(reinterpret_cast<const uchar*>(rendered.const_data()), rendered.width(),
                          rendered.height(), rendered.bytes_per_row(), QImage::Format_RGB32);
        return view.copy();
    };
    const QImage onWhite = draw(0xffffffff);
    const QImage onBlack = draw(0xff000000);
    if (onWhite.isNull() || onBlack.isNull() || onWhite.size() != onBlack.size())
        return {};
    QImage image(onWhite.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        const auto* white = reinterpret_cast<const QRgb*>(onWhite.constScanLine(y));
        const auto* black = reinterpret_cast<const QRgb*>(onBlack.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int spread = std::max({qRed(white[x]) - qRed(black[x]), qGreen(white[x]) - qGreen(black[x]),
                                         qBlue(white[x]) - qBlue(black[x])});
            const int alpha = std::clamp(255 - spread, 0, 255);
            // On black the drawn colour is already multiplied by its coverage.
            out[x] = qRgba(std::min(qRed(black[x]), alpha), std::min(qGreen(black[x]), alpha),
                           std::min(qBlue(black[x]), alpha), alpha);
        }
    }
    return image;
}

QString Brand::fixedFamily() const {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

} // namespace Glyphwick::Ui
