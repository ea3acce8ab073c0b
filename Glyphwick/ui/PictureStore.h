#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>
#include <memory>

namespace Glyphwick::Ui {

// The pictures QML shows, by key ("picture/3", "line/<uuid>", "overlay/5/0/1"): copies the main
// thread publishes and the image provider reads from its own threads. QImage copies share
// their pixels, so a copy costs no memory while nobody writes to it.
class PictureStore {
public:
    // Replaces every picture whose key starts with `prefix` by `pictures`. With `keepPrevious`
    // (for sections whose keys carry a version, so that old and new keys never meet), the
    // pictures replaced stay readable until the section is replaced again: a view that asked
    // for one just before the replacement, on the provider's own thread, still gets it.
    void replaceSection(const QString& prefix, QHash<QString, QImage> pictures, bool keepPrevious = false);
    void set(const QString& key, const QImage& picture);
    // The picture under `key`; null when there is none.
    QImage get(const QString& key) const;

private:
    mutable QMutex mutex_;
    QHash<QString, QImage> pictures_;
    QHash<QString, QHash<QString, QImage>> previous_; // by prefix, with keepPrevious
};

// The one image provider ("image://glyphwick/..."): the model's pictures from the store, the
// bundled symbols tinted ("icon/NAME/COLOUR") and the brand artwork ("brand/symbol",
// "brand/logo") rendered at the size asked for.
class PictureProvider : public QQuickImageProvider {
public:
    static constexpr const char* name = "glyphwick";

    explicit PictureProvider(std::shared_ptr<const PictureStore> store);
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::shared_ptr<const PictureStore> store_;
};

// The size a picture is handed to QML at for a requested size: scaled down, aspect kept, to fit
// the requested width and height, or the one of them that is given (0 or less: not given); never
// enlarged.
QSize shownSize(QSize picture, QSize requested);

// A bundled symbol (":/glyphwick/icons/NAME.svg") drawn at `size` in one colour; null when
// there is no such symbol.
QImage tintedIcon(const QString& name, const QColor& color, QSize size);

} // namespace Glyphwick::Ui
