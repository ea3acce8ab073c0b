// Actions on results: the filter, copying a face's name, showing and opening its font file.
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include "model/ScanModel.h"
#include "model/StatusText.h"
#include "model/TextFilter.h"

namespace Glyphwick {
namespace {

QString shownName(const MatchEngine::Face& face) {
    return QString::fromStdString(MatchEngine::displayName(face));
}

// How long the file manager may take to answer before its folder is opened instead.
constexpr int fileManagerTimeoutMs = 5000;

} // namespace

// Applies the filter to the list on show, which is the combined ranking or one line's own, and
// keeps its order. Each result is tested alone here, so a hit does not bring in the rest of its
// group as it does in filteredGroups.
std::vector<MatchEngine::MatchResult> ScanModel::filteredResults() const {
    const QString query = filterQuery(filter_);
    if (query.isEmpty())
        return shownResults();
    std::vector<MatchEngine::MatchResult> shown;
    for (const auto& result : shownResults()) {
        if (matchesFilter(shownName(result.face), query))
            shown.push_back(result);
    }
    return shown;
}

void ScanModel::copyFontName(const MatchEngine::Face& face) {
    const QString name = shownName(face);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(name);
    setStatusText(StatusText::copied(name));
}

// Uses the file the face carries and asks locateFace by PostScript name only when there is none.
// The result is empty unless the path is an existing file, so both callers can simply stop without
// a URL.
std::optional<QUrl> ScanModel::fontFileURL(const MatchEngine::Face& face) const {
    std::string file = face.file;
    if (file.empty()) {
        if (auto location = MatchEngine::locateFace(face.postScriptName))
            file = location->file;
    }
    if (file.empty())
        return std::nullopt;
    // The engine holds the path as raw bytes; decodeName reads them in the file system's encoding.
    const QString path = QFile::decodeName(QByteArray::fromStdString(file));
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

void ScanModel::revealFontFile(const MatchEngine::Face& face) {
    const auto url = fontFileURL(face);
    if (!url)
        return;
    // Worked out before the call, since the reply handler captures it by value and runs after this
    // method has returned.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(url->toLocalFile()).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a start-up id. Full encoding makes them valid URIs: a
    // space in a file name goes out as %20.
    call << QStringList{url->toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that is slow to start does not hold the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, fileManagerTimeoutMs), this);
    // With the model as context and as the watcher's parent, the handler cannot run once the model
    // is gone. A missing service, a refusal and the timeout all arrive as an error and open the
    // folder instead.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [folder](QDBusPendingCallWatcher* finished) {
        if (finished->isError())
            QDesktopServices::openUrl(folder);
        // Deleted later because the watcher is still emitting this signal.
        finished->deleteLater();
    });
}

void ScanModel::openFontFile(const MatchEngine::Face& face) {
    if (const auto url = fontFileURL(face))
        QDesktopServices::openUrl(*url);
}

} // namespace Glyphwick
