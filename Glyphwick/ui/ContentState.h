#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include "model/ScanModel.h"
#include "ui/FontFolderListModel.h"
#include "ui/LineListModel.h"
#include "ui/ResultListModel.h"

class QMimeData;
class QQuickWindow;

namespace Glyphwick::Ui {

class PictureStore;

// What the centre pane shows.
enum class CenterView { Welcome, Progress, Results, Preview };

// The centre pane for the model's state: the welcome view without a picture; else the scan's
// progress while scanning; else the results when there are any (unfiltered); else the preview.
CenterView centerViewFor(bool hasPicture, bool scanning, bool hasResults);
// The StepBar's step: 1 without a picture; 3 while scanning or with results; 2 otherwise.
int currentStepFor(bool hasPicture, bool scanning, bool hasResults);
// Progress limited to 0 ... 1 (0 at or below 0, 1 above 1), for the progress bar.
double clampedProgress(double progress);
// The percentage line's number: the whole part of progress × 100.
int progressPercent(double progress);
// Whether a drag carries something a drop can use: file URLs or picture data.
bool acceptsDrop(const QMimeData* data);
// The open dialog's filters: "Pictures (*.a *.b ...)" over the given suffixes, then all files.
QStringList pictureNameFilters(const QStringList& suffixes);
// The folder that holds the file at a local URL (empty for other URLs), for the open dialog.
QUrl folderOf(const QUrl& file);

// The main view's own state beside the model: whether a drag is over the window, picture or
// silhouette, the step and the centre pane, the URLs of the model's pictures; the drops on the
// window (handled here so that the model gets the drop's own data), and the files the shell
// hands over (taken once on first appearance, then each one it announces).
class ContentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window")
    // QObject: the model's own class is not a QML type; its properties and operations are read
    // through its meta-object all the same.
    Q_PROPERTY(QObject* model READ modelObject CONSTANT)
    Q_PROPERTY(Glyphwick::Ui::LineListModel* lines READ lines CONSTANT)
    Q_PROPERTY(Glyphwick::Ui::ResultListModel* results READ results CONSTANT)
    Q_PROPERTY(Glyphwick::Ui::FontFolderListModel* fontFolders READ fontFolders CONSTANT)
    Q_PROPERTY(bool dropTargeted READ dropTargeted NOTIFY dropTargetedChanged)
    Q_PROPERTY(PreviewMode preview READ preview WRITE setPreview NOTIFY previewChanged)
    Q_PROPERTY(int currentStep READ currentStep NOTIFY paneChanged)
    Q_PROPERTY(View centerView READ centerView NOTIFY paneChanged)
    Q_PROPERTY(bool canScan READ canScan NOTIFY canScanChanged)
    // Why Scan waits while the lines are not there yet (for screen readers); empty otherwise.
    Q_PROPERTY(QString scanWaitReason READ scanWaitReason NOTIFY canScanChanged)
    Q_PROPERTY(QUrl pictureUrl READ pictureUrl NOTIFY picturesChanged)
    Q_PROPERTY(QUrl silhouetteUrl READ silhouetteUrl NOTIFY picturesChanged)
    Q_PROPERTY(QUrl displayedPictureUrl READ displayedPictureUrl NOTIFY picturesChanged)
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY progressChanged)
    Q_PROPERTY(int progressPercent READ progressPercentage NOTIFY progressChanged)
    // The scan's second pass runs: the first is done (progress full), the scan not yet ended.
    Q_PROPERTY(bool refining READ refining NOTIFY progressChanged)
    // The picture is being read, or its lines extracted again, in the background.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The open dialog: every kind of picture the decoders read, and where the last picture
    // came from (empty before the first).
    Q_PROPERTY(QStringList pictureNameFilters READ nameFilters CONSTANT)
    Q_PROPERTY(QUrl openFolder READ openFolder NOTIFY openFolderChanged)
    // The result whose enlarged overlay is shown: its texts from the copy taken when it was
    // opened, its pictures looked up in the model's current overlays.
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY zoomedChanged)
    Q_PROPERTY(QString zoomedName READ zoomedName NOTIFY zoomedChanged)
    Q_PROPERTY(QString zoomedSlantWidthLabel READ zoomedSlantWidthLabel NOTIFY zoomedChanged)
    Q_PROPERTY(QString zoomedScoreText READ zoomedScoreText NOTIFY zoomedChanged)
    Q_PROPERTY(QString zoomedScoreColor READ zoomedScoreColor NOTIFY zoomedChanged)
    Q_PROPERTY(QList<QUrl> zoomedOverlays READ zoomedOverlays NOTIFY zoomedChanged)

public:
    enum class PreviewMode { Picture, Silhouette };
    Q_ENUM(PreviewMode)
    enum class View { Welcome = int(CenterView::Welcome), Progress, Results, Preview };
    Q_ENUM(View)

    ContentState(ScanModel* model, std::shared_ptr<PictureStore> store, QObject* parent = nullptr);
    ~ContentState() override;

    ScanModel* model() const { return model_; }
    QObject* modelObject() const { return model_; }
    LineListModel* lines() const { return lines_; }
    ResultListModel* results() const { return results_; }
    FontFolderListModel* fontFolders() const { return fontFolders_; }
    bool dropTargeted() const { return dropTargeted_; }
    PreviewMode preview() const { return preview_; }
    void setPreview(PreviewMode mode);
    int currentStep() const;
    View centerView() const;
    // Not scanning, no picture being read nor lines being found, and at least one line: what
    // Scan and its shortcut need.
    bool canScan() const;
    QString scanWaitReason() const;
    QUrl pictureUrl() const;
    QUrl silhouetteUrl() const;
    // The silhouette when it is chosen and exists, else the picture; empty without a picture.
    QUrl displayedPictureUrl() const;
    double progressFraction() const;
    int progressPercentage() const;
    bool refining() const;
    bool busy() const;
    QStringList nameFilters() const;
    QUrl openFolder() const { return openFolder_; }
    bool zoomed() const { return zoomed_.has_value(); }
    QString zoomedName() const;
    QString zoomedSlantWidthLabel() const;
    QString zoomedScoreText() const;
    QString zoomedScoreColor() const;
    QList<QUrl> zoomedOverlays() const;

    // Where the shell keeps a file handed over before the window was shown: `take` reads and
    // clears it, `clear` clears it.
    void setPendingFile(std::function<QUrl()> take, std::function<void()> clear);
    // Drops anywhere on `window` go to the model; the highlight follows the drag.
    void handleDropsOn(QQuickWindow* window);

    // First appearance: the font catalogue, then the file waiting for the window. Once only.
    Q_INVOKABLE void appeared();

    // Opens the enlarged overlay of the result listed at `row`, when its card has a strip.
    Q_INVOKABLE void zoom(int row);
    // Closes the enlarged overlay.
    Q_INVOKABLE void closeZoom();
    // Copies the shown result's name.
    Q_INVOKABLE void copyZoomedName();
    // The file chosen in the open dialog: loaded, and its folder remembered for the next time.
    Q_INVOKABLE void openChosenFile(const QUrl& url);

public Q_SLOTS:
    // The shell's open-file announcement: a file URL is loaded (and the waiting one cleared);
    // anything else is ignored.
    void openRoutedFile(const QUrl& url);

    // The primary menu's "Font folders…": the window opens its dialog.
    Q_INVOKABLE void showFontFolders() { Q_EMIT fontFoldersRequested(); }

Q_SIGNALS:
    void fontFoldersRequested();
    void dropTargetedChanged();
    void previewChanged();
    void paneChanged();
    void canScanChanged();
    void picturesChanged();
    void progressChanged();
    void zoomedChanged();
    void busyChanged();
    void openFolderChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDropTargeted(bool targeted);
    void publishPicture();
    void publishSilhouette();
    // The open dialog starts in the folder of the last picture asked for (opened, dropped or
    // handed over by the system).
    void rememberFolderOf(const QUrl& url);

    QPointer<ScanModel> model_;
    std::shared_ptr<PictureStore> store_;
    LineListModel* lines_;
    ResultListModel* results_;
    FontFolderListModel* fontFolders_;
    bool dropTargeted_ = false;
    PreviewMode preview_ = PreviewMode::Picture;
    bool appeared_ = false;
    quint64 pictureVersion_ = 0;
    quint64 silhouetteVersion_ = 0;
    // The result shown enlarged, with the percentage its card showed.
    struct Zoomed {
        MatchEngine::MatchResult result;
        double shownScore = 0;
    };
    std::optional<Zoomed> zoomed_;
    QUrl openFolder_;
    std::function<QUrl()> takePending_;
    std::function<void()> clearPending_;
};

} // namespace Glyphwick::Ui
