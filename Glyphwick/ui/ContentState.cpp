/*
 * Turns the model's state into what the main window shows, and passes files on to the model. The
 * constructor's connections turn model signals into publications to the picture store and grouped
 * change signals; most getters then compute their value afresh from the model. Files come in
 * through the dialog, a drop, the waiting file or an announcement, and a local one also sets the
 * folder the dialog opens in. The enlarged result is a copy held here, while its pictures come
 * from the result list.
 */
#include "ui/ContentState.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QQuickWindow>
#include <cmath>

#include "engine/catalogue.h"
#include "model/Picture.h"
#include "model/ResultLabels.h"
#include "model/ScanModel.h"
#include "model/StatusText.h"
#include "ui/LineListModel.h"
#include "ui/PictureStore.h"
#include "ui/ResultListModel.h"

namespace Glyphwick::Ui {

CenterView centerViewFor(bool hasPicture, bool scanning, bool hasResults) {
    if (!hasPicture)
        return CenterView::Welcome;
    if (scanning)
        return CenterView::Progress;
    return hasResults ? CenterView::Results : CenterView::Preview;
}

int currentStepFor(bool hasPicture, bool scanning, bool hasResults) {
    if (!hasPicture)
        return 1;
    return scanning || hasResults ? 3 : 2;
}

double clampedProgress(double progress) {
    // Written as a negation so that NaN, which fails every comparison, also gives 0; `progress <=
    // 0` would let it through.
    if (!(progress > 0))
        return 0;
    return progress > 1 ? 1 : progress;
}

// Works on the raw progress, so values outside 0 ... 1 show through: 1.5 gives 150. Cutting the
// fraction off means 0.996 shows as 99, not as a finished 100.
int progressPercent(double progress) {
    const double percent = progress * 100;
    if (!std::isfinite(percent))
        return 0;
    // Converting a double beyond int's range is undefined, so the value is first held within ±1e9,
    // which fits 32 bits.
    return int(std::trunc(std::clamp(percent, -1e9, 1e9)));
}

bool acceptsDrop(const QMimeData* data) {
    if (!data)
        return false;
    if ((data->hasUrls() && !data->urls().isEmpty()) || data->hasImage())
        return true;
    // A drag may offer an encoded picture while hasImage() is false; then the MIME type decides,
    // so one with only "application/pdf" is accepted.
    const QStringList formats = data->formats();
    return std::any_of(formats.begin(), formats.end(), [](const QString& format) {
        return format.startsWith(QStringLiteral("image/")) || format == QStringLiteral("application/pdf");
    });
}

QStringList pictureNameFilters(const QStringList& suffixes) {
    QStringList patterns;
    for (const QString& suffix : suffixes)
        patterns << QStringLiteral("*.") + suffix;
    return {ContentState::tr("Pictures (%1)").arg(patterns.join(u' ')), ContentState::tr("All files (*)")};
}

QUrl folderOf(const QUrl& file) {
    if (!file.isLocalFile())
        return {};
    return QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
}

// The list models take store_, as the parameter has been moved from by then; store_ is declared
// before them, so it is initialised first. This object is their parent and deletes them.
ContentState::ContentState(ScanModel* model, std::shared_ptr<PictureStore> store, QObject* parent)
    : QObject(parent), model_(model), store_(std::move(store)), lines_(new LineListModel(model, store_, this)),
      results_(new ResultListModel(model, store_, this)),
      fontFolders_(new FontFolderListModel(model ? &model->fontFolders() : nullptr, this)) {
    connect(model, &ScanModel::sourceImageChanged, this, [this] {
        publishPicture();
        Q_EMIT paneChanged();
    });
    connect(model, &ScanModel::maskPreviewChanged, this, &ContentState::publishSilhouette);
    connect(model, &ScanModel::scanningChanged, this, [this] {
        Q_EMIT paneChanged();
        Q_EMIT canScanChanged();
    });
    connect(model, &ScanModel::resultsChanged, this, &ContentState::paneChanged);
    connect(model, &ScanModel::linesChanged, this, &ContentState::canScanChanged);
    connect(model, &ScanModel::progressChanged, this, &ContentState::progressChanged);
    // refining() depends on scanning as well as on progress, so the end of a scan must announce
    // progressChanged even if the progress value stays put.
    connect(model, &ScanModel::scanningChanged, this, &ContentState::progressChanged);
    connect(model, &ScanModel::loadingChanged, this, &ContentState::busyChanged);
    connect(model, &ScanModel::extractingChanged, this, &ContentState::busyChanged);
    connect(this, &ContentState::busyChanged, this, &ContentState::canScanChanged);
    // The sheet draws the pictures the model holds now: a new set of overlays redraws it.
    connect(results_, &ResultListModel::overlaysPublished, this, [this] {
        if (zoomed_)
            Q_EMIT zoomedChanged();
    });
    // The connections report later changes only; what the model already holds is published here.
    publishPicture();
    publishSilhouette();
}

ContentState::~ContentState() = default;

// A new number gives each picture a new URL, since QML's image cache could go on serving the old
// picture under an unchanged one. The picture is stored before picturesChanged, so a view that
// loads the URL at once finds it. The constructor's call uses number 1, so the next publication is
// "picture/2".
void ContentState::publishPicture() {
    ++pictureVersion_;
    store_->replaceSection(QStringLiteral("picture/"), {});
    if (model_ && !model_->sourceImage().isNull())
        store_->set(QStringLiteral("picture/%1").arg(pictureVersion_), model_->sourceImage());
    Q_EMIT picturesChanged();
}

// Silhouettes have their own counter, so a new mask leaves the picture's URL, and what is cached
// under it, as it was.
void ContentState::publishSilhouette() {
    ++silhouetteVersion_;
    store_->replaceSection(QStringLiteral("silhouette/"), {});
    if (model_ && !model_->maskPreview().isNull())
        store_->set(QStringLiteral("silhouette/%1").arg(silhouetteVersion_), model_->maskPreview());
    Q_EMIT picturesChanged();
}

void ContentState::setPreview(PreviewMode mode) {
    if (preview_ == mode)
        return;
    preview_ = mode;
    Q_EMIT previewChanged();
    Q_EMIT picturesChanged();
}

// The getters read the guarded model pointer once: each read of a QPointer is an atomic load, so
// a check and a later use through it could see different pointers.
int ContentState::currentStep() const {
    ScanModel* const m = model_;
    return m ? currentStepFor(m->hasPicture(), m->scanning(), !m->results().empty()) : 1;
}

// The cast relies on View and CenterView listing the same values in the same order; a value added
// to one must go into the other at the same place.
ContentState::View ContentState::centerView() const {
    ScanModel* const m = model_;
    return m ? View(centerViewFor(m->hasPicture(), m->scanning(), !m->results().empty())) : View::Welcome;
}

bool ContentState::canScan() const {
    ScanModel* const m = model_;
    return m && !m->scanning() && !busy() && !m->lines().empty();
}

QString ContentState::scanWaitReason() const {
    ScanModel* const m = model_;
    if (!m)
        return {};
    if (m->loading())
        return StatusText::readingPicture();
    if (m->extracting())
        return tr("Finding the lines…");
    return {};
}

QUrl ContentState::pictureUrl() const {
    ScanModel* const m = model_;
    if (!m || m->sourceImage().isNull())
        return {};
    return QUrl(QStringLiteral("image://%1/picture/%2").arg(QLatin1String(PictureProvider::name)).arg(pictureVersion_));
}

QUrl ContentState::silhouetteUrl() const {
    ScanModel* const m = model_;
    if (!m || m->maskPreview().isNull())
        return {};
    return QUrl(
        QStringLiteral("image://%1/silhouette/%2").arg(QLatin1String(PictureProvider::name)).arg(silhouetteVersion_));
}

QUrl ContentState::displayedPictureUrl() const {
    // A chosen silhouette that does not exist yet falls back to the picture; when the mask is
    // published, picturesChanged makes views read this again.
    if (preview_ == PreviewMode::Silhouette && !silhouetteUrl().isEmpty())
        return silhouetteUrl();
    return pictureUrl();
}

double ContentState::progressFraction() const {
    ScanModel* const m = model_;
    return m ? clampedProgress(m->progress()) : 0;
}

int ContentState::progressPercentage() const {
    ScanModel* const m = model_;
    return m ? progressPercent(m->progress()) : 0;
}

bool ContentState::refining() const {
    ScanModel* const m = model_;
    return m && m->scanning() && m->progress() >= 1;
}

bool ContentState::busy() const {
    ScanModel* const m = model_;
    return m && (m->loading() || m->extracting());
}

QStringList ContentState::nameFilters() const {
    return pictureNameFilters(pictureFileSuffixes());
}

void ContentState::rememberFolderOf(const QUrl& url) {
    const QUrl folder = folderOf(url);
    if (folder.isEmpty() || folder == openFolder_)
        return;
    openFolder_ = folder;
    Q_EMIT openFolderChanged();
}

void ContentState::openChosenFile(const QUrl& url) {
    if (!model_ || url.isEmpty())
        return;
    rememberFolderOf(url);
    model_->loadFile(url);
}

void ContentState::setPendingFile(std::function<QUrl()> take, std::function<void()> clear) {
    takePending_ = std::move(take);
    clearPending_ = std::move(clear);
}

// The flag is set before any work, so a second call made during loading does nothing. Without a
// model it stays unset and the waiting file is not taken.
void ContentState::appeared() {
    if (appeared_ || !model_)
        return;
    appeared_ = true;
    model_->ensureFaces();
    if (takePending_) {
        const QUrl url = takePending_();
        if (!url.isEmpty()) {
            rememberFolderOf(url);
            model_->loadFile(url);
        }
    }
}

// Result and score are copied, so the sheet's texts stay as the card showed them even if the list
// changes. A row without a result or overlays leaves the present zoom untouched.
void ContentState::zoom(int row) {
    const auto result = results_->resultAt(row);
    ScanModel* const m = model_;
    if (!m || !result || results_->index(row).data(ResultListModel::OverlaysRole).value<QList<QUrl>>().isEmpty())
        return;
    zoomed_ = Zoomed{*result, m->shownScore(*result)};
    Q_EMIT zoomedChanged();
}

void ContentState::closeZoom() {
    if (!zoomed_)
        return;
    zoomed_.reset();
    Q_EMIT zoomedChanged();
}

void ContentState::copyZoomedName() {
    if (model_ && zoomed_)
        model_->copyFontName(zoomed_->result.face);
}

QString ContentState::zoomedName() const {
    return zoomed_ ? QString::fromStdString(MatchEngine::displayName(zoomed_->result.face)) : QString();
}

QString ContentState::zoomedSlantWidthLabel() const {
    return zoomed_ ? slantWidthLabel(zoomed_->result) : QString();
}

QString ContentState::zoomedScoreText() const {
    return zoomed_ ? scoreText(zoomed_->shownScore) : QString();
}

QString ContentState::zoomedScoreColor() const {
    return zoomed_ ? scoreColor(zoomed_->shownScore) : QString();
}

// Looked up by PostScript name at each read, because a row number could mean another result once
// the list has changed.
QList<QUrl> ContentState::zoomedOverlays() const {
    if (!zoomed_)
        return {};
    return results_->overlayUrls(QString::fromStdString(zoomed_->result.face.postScriptName));
}

void ContentState::openRoutedFile(const QUrl& url) {
    if (!model_ || !url.isValid() || url.isEmpty())
        return;
    // Cleared before loading; otherwise a later appeared() could take the waiting file and load it
    // over this one.
    if (clearPending_)
        clearPending_();
    rememberFolderOf(url);
    model_->loadFile(url);
}

void ContentState::handleDropsOn(QQuickWindow* window) {
    if (window)
        window->installEventFilter(this);
}

void ContentState::setDropTargeted(bool targeted) {
    if (dropTargeted_ == targeted)
        return;
    dropTargeted_ = targeted;
    Q_EMIT dropTargetedChanged();
}

bool ContentState::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const bool acceptable = acceptsDrop(drag->mimeData());
        setDropTargeted(acceptable);
        if (acceptable)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragLeave:
        setDropTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The drop ends the drag, so the highlight goes out here without waiting for a DragLeave.
        setDropTargeted(false);
        // Only the first URL sets the folder, and picture data without URLs leaves it unchanged.
        // first() must not be called on an empty list.
        if (drop->mimeData() && drop->mimeData()->hasUrls() && !drop->mimeData()->urls().isEmpty())
            rememberFolderOf(drop->mimeData()->urls().first());
        if (model_ && model_->handleDrop(drop->mimeData()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace Glyphwick::Ui
