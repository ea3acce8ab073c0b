// Picture intake: files, the clipboard, drops, and the adoption of a decoded picture.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "model/ScanModel.h"
#include "model/StatusText.h"

namespace Glyphwick {
namespace {

// The URL's last path component, as the load and error messages name it ("logo.png"; the
// folder's own name for a URL that ends with a slash).
QString lastPathComponent(const QUrl& url) {
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path == QStringLiteral("/") ? path : path.section(u'/', -1);
}

bool isPictureFormat(const QString& mimeType) {
    return mimeType.startsWith(QStringLiteral("image/")) || mimeType == QStringLiteral("application/pdf");
}

// What a drop or the clipboard offers as a picture: a picture object, else the bytes of the
// first picture type. Copied out, since the offer may not outlive the event that brought it.
struct PictureOffer {
    QImage image;
    QByteArray data;
};

std::optional<PictureOffer> pictureOffer(const QMimeData* mime) {
    if (!mime)
        return std::nullopt;
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull())
            return PictureOffer{image, {}};
    }
    for (const QString& format : mime->formats()) {
        if (!isPictureFormat(format))
            continue;
        const QByteArray data = mime->data(format);
        if (!data.isEmpty())
            return PictureOffer{{}, data};
    }
    return std::nullopt;
}

std::optional<DecodedPicture> decodeOffer(const PictureOffer& offer) {
    return offer.image.isNull() ? decodePictureData(offer.data) : decodedPicture(offer.image);
}

} // namespace

void ScanModel::loadFile(const QUrl& url) {
    const QString name = lastPathComponent(url);
    std::optional<DecodedPicture> picture;
    if (url.isLocalFile())
        picture = decodePictureFile(url.toLocalFile());
    if (!picture || !adoptPicture(std::move(*picture), name))
        setStatusText(StatusText::unreadableFile(name));
}

void ScanModel::setPicture(const QImage& image, const QString& name) {
    auto picture = decodedPicture(image);
    if (!picture || !adoptPicture(std::move(*picture), name))
        setStatusText(StatusText::unreadablePicture());
}

bool ScanModel::adoptPicture(DecodedPicture picture, const QString& name) {
    auto options = options_;
    options.lightOnDark = meanSuggestsLightOnDark(picture.gray);
    // The extraction is made before anything is published, so that a picture too large to
    // process leaves the previous picture, lines and results in place.
    auto extraction = computeExtraction(picture.gray, options, recognizeOnLoad_);
    if (!extraction)
        return false;
    if (!recognizeOnLoad_) {
        // Texts carried over by position belong to the previous picture.
        for (auto& line : extraction->lines)
            line.text.clear();
    }
    const qint64 w = picture.gray.w;
    const qint64 h = picture.gray.h;
    const bool recognitionUnavailable = extraction->recognitionUnavailable;
    setSourceImage(picture.image);
    gray_ = std::move(picture.gray);
    clearLineResults();
    setResults({});
    setOverlays({});
    setOptions(options);
    publishExtraction(std::move(*extraction));
    // After the extraction: the load message replaces the one an empty extraction sets; lines
    // left without their texts for want of the recogniser's models say so instead.
    setStatusText(recognitionUnavailable ? StatusText::recognitionUnavailable() : StatusText::loaded(name, w, h));
    return true;
}

void ScanModel::pasteFromClipboard() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime && mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        if (!urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isValid(); })) {
            loadFile(urls.first());
            return;
        }
    }
    if (const auto offer = pictureOffer(mime)) {
        if (auto picture = decodeOffer(*offer)) {
            if (!adoptPicture(std::move(*picture), StatusText::clipboardPictureName()))
                setStatusText(StatusText::unreadablePicture());
            return;
        }
    }
    setStatusText(StatusText::nothingOnClipboard());
}

bool ScanModel::handleDrop(const QMimeData* data) {
    if (!data)
        return false;
    // The load runs from the event queue, after the drop has been accepted; the model as
    // context drops it if the model is gone by then. Drops are applied in the order they came.
    if (data->hasUrls() && !data->urls().isEmpty()) {
        const QUrl url = data->urls().first();
        if (url.isValid())
            QMetaObject::invokeMethod(this, [this, url] { loadFile(url); }, Qt::QueuedConnection);
        return true;
    }
    auto offer = pictureOffer(data);
    if (!offer)
        return false;
    QMetaObject::invokeMethod(
        this,
        [this, offer = std::move(*offer)] {
            // A drop that turns out to be no picture does nothing and says nothing.
            if (auto picture = decodeOffer(offer))
                adoptPicture(std::move(*picture), StatusText::droppedPictureName());
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace Glyphwick
