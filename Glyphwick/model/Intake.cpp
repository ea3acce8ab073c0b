// Picture intake: files, the clipboard, drops, and the adoption of a decoded picture.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThreadPool>

#include "model/MainThread.h"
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
    const QString failure = StatusText::unreadableFile(name);
    if (loadInBackground_) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        startLoad(
            name,
            [path]() -> std::optional<DecodedPicture> {
                if (path.isEmpty())
                    return std::nullopt;
                return decodePictureFile(path);
            },
            {failure, failure});
        return;
    }
    std::optional<DecodedPicture> picture;
    if (url.isLocalFile())
        picture = decodePictureFile(url.toLocalFile());
    if (!picture || !adoptPicture(std::move(*picture), name))
        setStatusText(failure);
}

void ScanModel::setPicture(const QImage& image, const QString& name) {
    if (loadInBackground_) {
        startLoad(name, [image] { return decodedPicture(image); },
                  {StatusText::unreadablePicture(), StatusText::unreadablePicture()});
        return;
    }
    auto picture = decodedPicture(image);
    if (!picture || !adoptPicture(std::move(*picture), name))
        setStatusText(StatusText::unreadablePicture());
}

std::optional<ScanModel::PreparedPicture> ScanModel::preparePicture(DecodedPicture picture,
                                                                    MatchEngine::ExtractOptions options,
                                                                    bool recognize, bool straighten) {
    options.lightOnDark = meanSuggestsLightOnDark(picture.gray);
    // The extraction is made before anything is published, so that a picture too large to
    // process leaves the previous picture, lines and results in place.
    auto extraction = computeExtraction(picture.gray, options, recognize, straighten);
    if (!extraction)
        return std::nullopt;
    return PreparedPicture{std::move(picture), options, std::move(*extraction)};
}

void ScanModel::publishPicture(PreparedPicture prepared, const QString& name) {
    const qint64 w = prepared.picture.gray.w;
    const qint64 h = prepared.picture.gray.h;
    const bool recognitionUnavailable = prepared.extraction.recognitionUnavailable;
    setSourceImage(prepared.picture.image);
    gray_ = std::make_shared<const MatchEngine::GrayRaster>(std::move(prepared.picture.gray));
    clearLineResults();
    setResults({});
    setOverlays({});
    setOptions(prepared.options);
    // A picture's lines never keep the texts of the picture before.
    publishExtraction(std::move(prepared.extraction), false);
    // After the extraction: the load message replaces the one an empty extraction sets; lines
    // left without their texts for want of the recogniser's models say so instead.
    setStatusText(recognitionUnavailable ? StatusText::recognitionUnavailable() : StatusText::loaded(name, w, h));
}

bool ScanModel::adoptPicture(DecodedPicture picture, const QString& name) {
    auto prepared = preparePicture(std::move(picture), options_, recognizeOnLoad_, straightenLines_);
    if (!prepared)
        return false;
    publishPicture(std::move(*prepared), name);
    return true;
}

void ScanModel::startLoad(const QString& name, std::function<std::optional<DecodedPicture>()> decode,
                          LoadFailure failure) {
    const std::uint64_t ticket = ++tickets_->load;
    // An extraction still running works on the picture this load replaces: its outcome would
    // be stale.
    ++tickets_->extraction;
    setExtracting(false);
    enabledWhileExtracting_.clear();
    if (!loading_)
        statusBeforeLoad_ = statusText_;
    setLoading(true);
    setStatusText(StatusText::readingPicture());
    QThreadPool::globalInstance()->start([model = QPointer<ScanModel>(this), tickets = tickets_, ticket,
                                          decode = std::move(decode), options = options_,
                                          recognize = recognizeOnLoad_, straighten = straightenLines_, name, failure = std::move(failure)] {
        const auto superseded = [&] { return tickets->load != ticket; };
        bool decoded = false;
        std::optional<PreparedPicture> prepared;
        if (!superseded()) {
            if (auto picture = decode()) {
                decoded = true;
                if (!superseded())
                    prepared = preparePicture(std::move(*picture), options, recognize, straighten);
            }
        }
        if (superseded())
            return;
        // Shared: the queued call may be copied.
        auto outcome = std::make_shared<std::optional<PreparedPicture>>(std::move(prepared));
        postToMain([model, ticket, outcome, decoded, name, failure] {
            if (model)
                model->finishLoad(ticket, std::move(*outcome), decoded, name, failure);
        });
    });
}

void ScanModel::finishLoad(std::uint64_t ticket, std::optional<PreparedPicture> prepared, bool decoded,
                           const QString& name, const LoadFailure& failure) {
    if (ticket != tickets_->load)
        return; // a newer load runs: it alone publishes
    setLoading(false);
    // An extraction asked for while this load ran works on the picture before it.
    ++tickets_->extraction;
    setExtracting(false);
    if (prepared) {
        publishPicture(std::move(*prepared), name);
        return;
    }
    const auto& message = decoded ? failure.unusable : failure.undecodable;
    setStatusText(message ? *message : statusBeforeLoad_);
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
    const auto offer = pictureOffer(mime);
    if (offer && loadInBackground_) {
        startLoad(StatusText::clipboardPictureName(), [offer = *offer] { return decodeOffer(offer); },
                  {StatusText::nothingOnClipboard(), StatusText::unreadablePicture()});
        return;
    }
    if (offer) {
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
            if (loadInBackground_)
                startLoad(StatusText::droppedPictureName(), [offer] { return decodeOffer(offer); }, {});
            else if (auto picture = decodeOffer(offer))
                adoptPicture(std::move(*picture), StatusText::droppedPictureName());
        },
        Qt::QueuedConnection);
    return true;
}

void ScanModel::setLoading(bool loading) {
    if (loading_ == loading)
        return;
    loading_ = loading;
    Q_EMIT loadingChanged();
}

} // namespace Glyphwick
