/*
 * Keeps pictures under string keys and serves them to QML by id, scaled to the size they are shown
 * at. The store's methods share two maps behind one mutex: the current pictures, and for some key
 * prefixes the generation they replaced, which a lookup falls back on. An image request either
 * draws an icon or brand artwork on the spot or takes a stored picture, converts it if indexed and
 * shrinks it.
 */
#include "ui/PictureStore.h"

#include <QFile>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "ui/BrandArtwork.h"

namespace Glyphwick::Ui {

// The swap happens under one lock, so a reader meets the old section or the new one, not a
// mixture. Only one earlier generation is kept: a second call with keepPrevious overwrites the
// first call's, and a call without it drops what was kept.
void PictureStore::replaceSection(const QString& prefix, QHash<QString, QImage> pictures, bool keepPrevious) {
    const QMutexLocker lock(&mutex_);
    QHash<QString, QImage> replaced;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        if (it.key().startsWith(prefix)) {
            if (keepPrevious)
                replaced.insert(it.key(), it.value());
            it = pictures_.erase(it);
        } else {
            ++it;
        }
    }
    if (keepPrevious)
        previous_.insert(prefix, std::move(replaced));
    else
        previous_.remove(prefix);
    pictures_.insert(std::move(pictures));
}

void PictureStore::set(const QString& key, const QImage& picture) {
    const QMutexLocker lock(&mutex_);
    // A null picture removes the key from the current map only; a generation kept for its prefix
    // can still answer for it.
    if (picture.isNull())
        pictures_.remove(key);
    else
        pictures_.insert(key, picture);
}

QImage PictureStore::get(const QString& key) const {
    const QMutexLocker lock(&mutex_);
    if (const auto found = pictures_.constFind(key); found != pictures_.constEnd())
        return found.value();
    // Reached when the current map lacks the key, for instance when a URL from before the last
    // replacement is still being loaded.
    for (auto section = previous_.constBegin(); section != previous_.constEnd(); ++section)
        if (key.startsWith(section.key()))
            return section.value().value(key);
    return {};
}

// A requested side of 0 or less sets no limit. A 4000 × 3000 picture asked for at 800 × 800 takes
// the smaller scale, 0.2, and gives 800 × 600.
QSize shownSize(QSize picture, QSize requested) {
    if (picture.isEmpty())
        return picture;
    const int w = requested.width(), h = requested.height();
    double scale = 1;
    if (w > 0 && h > 0)
        scale = std::min(double(w) / picture.width(), double(h) / picture.height());
    else if (w > 0)
        scale = double(w) / picture.width();
    else if (h > 0)
        scale = double(h) / picture.height();
    if (scale >= 1)
        return picture;
    // A thin picture keeps at least one pixel: 5000 × 3 at width 100 has scale 0.02, and its
    // height would round to 0.
    return QSize(std::max(1, int(std::lround(picture.width() * scale))),
                 std::max(1, int(std::lround(picture.height() * scale))));
}

QImage tintedIcon(const QString& name, const QColor& color, QSize size) {
    // Without slashes or dots the name cannot lead out of the icons folder.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'.'))
        return {};
    QSvgRenderer renderer(QStringLiteral(":/glyphwick/icons/%1.svg").arg(name));
    if (!renderer.isValid())
        return {};
    if (!size.isValid() || size.isEmpty())
        size = renderer.defaultSize();
    size = size.boundedTo(QSize(512, 512));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // The symbol's own colour is replaced by `color`, its coverage kept.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return image;
}

PictureProvider::PictureProvider(std::shared_ptr<const PictureStore> store)
    : QQuickImageProvider(QQuickImageProvider::Image), store_(std::move(store)) {}

QImage PictureProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image;
    if (id.startsWith(QStringLiteral("icon/"))) {
        const QStringList parts = id.split(u'/');
        if (parts.size() == 3)
            image = tintedIcon(parts[1], QColor(parts[2]), requestedSize);
    } else if (id == QStringLiteral("brand/symbol")) {
        image = BrandArtwork::instance().render(BrandArtwork::Symbol, requestedSize);
    } else if (id == QStringLiteral("brand/logo")) {
        image = BrandArtwork::instance().render(BrandArtwork::Logo, requestedSize);
    } else {
        image = store_->get(id);
        // Large pictures are scaled down here (off the main thread when QML loads them
        // asynchronously) to the size they are shown at; the stored picture stays as it is.
        // An indexed picture (an overlay's four colours) is handed over in full colour: scaled or
        // shown as it is, the result cards' strips came out dithered.
        if (image.format() == QImage::Format_Indexed8)
            image = image.convertToFormat(QImage::Format_RGB32);
        const QSize shown = shownSize(image.size(), requestedSize);
        // The aspect is already settled in `shown`, so Qt must hit that size exactly.
        if (!image.isNull() && shown != image.size())
            image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace Glyphwick::Ui
