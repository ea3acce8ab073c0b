#pragma once

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace poppler {
class document;
}

namespace Glyphwick::Ui {

// The brand symbol and logo: vector PDFs ("quorGlyphwick-symbol.pdf", "quorGlyphwick-logo.pdf")
// read once from a folder and rendered with poppler at the size they are shown. A missing or
// unreadable file stays absent for the life of the object, and the views draw their fallback.
class BrandArtwork {
public:
    enum Which { Symbol, Logo };

    explicit BrandArtwork(const QString& folder);
    ~BrandArtwork();

    // The process's artwork, read on first use from the bundled resources.
    static BrandArtwork& instance();

    bool available(Which which) const;
    // Page width ÷ height of the logo; 7.68 when it is absent or its height is not above 0.
    double logoAspect() const;
    // The artwork drawn to fit `size` (aspect kept) on transparency; null when absent. Safe from
    // any thread.
    QImage render(Which which, QSize size) const;

private:
    mutable QMutex mutex_; // poppler documents are not safe to share between threads
    // The files' bytes: a document loaded from memory reads them for as long as it lives.
    QByteArray symbolBytes_;
    QByteArray logoBytes_;
    std::unique_ptr<poppler::document> symbol_;
    std::unique_ptr<poppler::document> logo_;
};

// Width ÷ height of artwork of that size; 7.68 when the height is not above 0.
double logoAspectOf(double width, double height);

// What QML reads about the artwork and the desktop's fonts.
class Brand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool symbolAvailable READ symbolAvailable CONSTANT)
    Q_PROPERTY(bool logoAvailable READ logoAvailable CONSTANT)
    Q_PROPERTY(double logoAspect READ logoAspect CONSTANT)
    Q_PROPERTY(QString fixedFamily READ fixedFamily CONSTANT)

public:
    explicit Brand(QObject* parent = nullptr) : QObject(parent) {}
    bool symbolAvailable() const { return BrandArtwork::instance().available(BrandArtwork::Symbol); }
    bool logoAvailable() const { return BrandArtwork::instance().available(BrandArtwork::Logo); }
    double logoAspect() const { return BrandArtwork::instance().logoAspect(); }
    // The desktop's fixed-pitch family ("monospaced design").
    QString fixedFamily() const;
};

} // namespace Glyphwick::Ui
