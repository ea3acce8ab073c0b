/*
 * Keeps the list of font folders and reads each one in the background. A folder enters through
 * append, either from the remembered settings or from a new request, and startReading queues its
 * scan on the pool. The worker posts the outcome back as an event, and finishReading stores it in
 * the row that still carries the same id. Rows are touched just on the object's own thread; a
 * worker shares only the atomic stop flag with them. The two free functions at the end turn a
 * row's state into the dialog's texts.
 */
#include "model/FontFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace Glyphwick {
namespace {

// The font folders dialog's texts, in English in the source and translated by the installed
// translator.
struct FontFolderTexts {
    Q_DECLARE_TR_FUNCTIONS(FontFolderTexts)
};

const QString settingsKey = QStringLiteral("fontFolders");

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

FontFolders::FontFolders(QString settingsFile, QString cacheDir, QObject* parent)
    : QObject(parent), settingsFile_(std::move(settingsFile)), cacheDir_(std::move(cacheDir)) {
    // One folder at a time: fontconfig reads one font at a time anyway, and a scan keeps the
    // processor's cores.
    pool_.setMaxThreadCount(1);
}

FontFolders::~FontFolders() {
    // Every flag is raised before the wait, so a scan still queued finds its flag set when it
    // starts. Folders taken out earlier had theirs raised in remove.
    for (auto& folder : folders_)
        folder.stop->store(true);
    // The workers post their outcome through `this`, so they must end while the object still
    // exists.
    pool_.waitForDone();
}

QString FontFolders::defaultSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quorGlyphwick/settings.ini");
}

QString FontFolders::defaultCacheDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/quorGlyphwick/font-folders");
}

void FontFolders::load() {
    if (loaded_)
        return;
    // Set before the loop, so that a slot calling load or add from folderAdded does not read the
    // list a second time.
    loaded_ = true;
    if (settingsFile_.isEmpty())
        return;
    const QStringList paths = QSettings(settingsFile_, QSettings::IniFormat).value(settingsKey).toStringList();
    for (const QString& path : paths) {
        // Different spellings of one path become equal here: "/fonts/a/../b/" and "/fonts/b" give
        // a single row.
        const QString clean = QDir::cleanPath(path);
        if (clean.isEmpty() || std::any_of(folders_.begin(), folders_.end(),
                                           [&](const Folder& f) { return f.path == clean; }))
            continue;
        append(clean);
    }
}

void FontFolders::append(const QString& cleanPath) {
    const auto row = qsizetype(folders_.size());
    // The size before the insertion is the index the new folder will have.
    Q_EMIT folderAboutToBeAdded(row);
    Folder& folder = folders_.emplace_back();
    folder.path = cleanPath;
    startReading(folder);
    Q_EMIT folderAdded(row);
}

bool FontFolders::add(const QString& path) {
    // Without the remembered folders in place first, the save below would overwrite them with a
    // list holding just the new one.
    load();
    if (path.trimmed().isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (std::any_of(folders_.begin(), folders_.end(), [&](const Folder& f) { return f.path == clean; }))
        return false;
    append(clean);
    save();
    return true;
}

void FontFolders::remove(qsizetype row) {
    if (row < 0 || std::size_t(row) >= folders_.size())
        return;
    // The worker holds its own share of the flag, so it can still read it after the row is erased.
    folders_[std::size_t(row)].stop->store(true);
    Q_EMIT folderAboutToBeRemoved(row);
    folders_.erase(folders_.begin() + row);
    save();
    Q_EMIT folderRemoved(row);
}

bool FontFolders::reading() const {
    return std::any_of(folders_.begin(), folders_.end(), [](const Folder& f) { return f.reading; });
}

void FontFolders::waitForReadings() {
    // A finished scan leaves `reading` set until its queued outcome is delivered, so waiting for
    // the pool is not enough. Call it on the object's thread, whose events it sends. The loop also
    // covers a folder added by a slot meanwhile.
    while (reading()) {
        pool_.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    }
}

void FontFolders::startReading(Folder& folder) {
    // Rows shift, ids do not: with ids 1, 2 and 3 in rows 0 to 2, removing row 0 moves id 3 to row
    // 1, and its outcome still finds it.
    folder.id = nextId_++;
    folder.reading = true;
    // The worker gets copies and no reference to the folder, which moves when the vector grows or
    // loses a row.
    pool_.start([this, id = folder.id, path = localPath(folder.path), cacheDir = localPath(cacheDir_),
                 stop = folder.stop] {
        auto scan = MatchEngine::scanFontFolder(path, cacheDir, [&stop] { return stop->load(); });
        // Only remove and the destructor raise the flag, so no remaining row waits for this
        // outcome.
        if (scan.cancelled)
            return;
        // Queued to this object: dropped with it if it goes first (it waits for this thread).
        QMetaObject::invokeMethod(
            this, [this, id, scan = std::move(scan)]() mutable { finishReading(id, std::move(scan)); },
            Qt::QueuedConnection);
    });
}

void FontFolders::finishReading(std::uint64_t id, MatchEngine::FolderScan scan) {
    const auto at = std::find_if(folders_.begin(), folders_.end(), [id](const Folder& f) { return f.id == id; });
    if (at == folders_.end())
        return; // removed while it was read
    at->scan = std::move(scan);
    at->reading = false;
    Q_EMIT folderRead(qsizetype(at - folders_.begin()));
}

void FontFolders::save() const {
    if (settingsFile_.isEmpty())
        return;
    QStringList paths;
    for (const auto& folder : folders_)
        paths.append(folder.path);
    // The whole list is written each time, in row order; QSettings flushes it to the file at the
    // latest when it is destroyed.
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.setValue(settingsKey, paths);
}

QString folderSummary(const FontFolders::Folder& folder) {
    using MatchEngine::FolderProblem;
    // Tested first, because the empty scan of an unfinished reading would otherwise be shown as a
    // folder without fonts.
    if (folder.reading)
        return FontFolderTexts::tr("Reading…");
    switch (folder.scan.problem) {
    case FolderProblem::missing:
        return FontFolderTexts::tr("This folder does not exist.");
    case FolderProblem::notAFolder:
        return FontFolderTexts::tr("This is a file, not a folder.");
    case FolderProblem::unreadable:
        return FontFolderTexts::tr("This folder cannot be read.");
    case FolderProblem::none:
        break;
    }
    const auto count = qsizetype(folder.scan.faces.size());
    if (count == 0)
        return FontFolderTexts::tr("No font in this folder.");
    if (count == 1)
        return FontFolderTexts::tr("1 font");
    return FontFolderTexts::tr("%1 fonts").arg(QString::number(count));
}

QString folderWarning(const FontFolders::Folder& folder) {
    if (folder.reading || folder.scan.problem != MatchEngine::FolderProblem::none)
        return {};
    QStringList parts;
    const auto unusable = folder.scan.unusableFiles;
    if (unusable == 1)
        parts.append(FontFolderTexts::tr("1 file is not a usable font."));
    else if (unusable > 1)
        parts.append(FontFolderTexts::tr("%1 files are not usable fonts.").arg(QString::number(unusable)));
    const auto unreadable = folder.scan.unreadableEntries;
    if (unreadable == 1)
        parts.append(FontFolderTexts::tr("1 item could not be opened."));
    else if (unreadable > 1)
        parts.append(FontFolderTexts::tr("%1 items could not be opened.").arg(QString::number(unreadable)));
    if (folder.scan.truncated)
        parts.append(FontFolderTexts::tr("Too many files: only the first %1 were looked at.")
                         .arg(QString::number(MatchEngine::folderEntryLimit)));
    // Several warnings share one line: one unusable file and three unreadable items give "1 file
    // is not a usable font. 3 items could not be opened."
    return parts.join(u' ');
}

} // namespace Glyphwick
