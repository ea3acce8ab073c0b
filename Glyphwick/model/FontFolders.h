#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/font_folders.h"

namespace Glyphwick {

// The font folders the user compares without installing them: their paths, remembered in the
// settings, and what reading each one found. Reading a folder (a walk of its tree and, for files
// not in its cache, fontconfig's reading of each font) runs on a thread of its own, so the window
// never waits for a slow disk or a huge folder; the outcome comes back to the main thread, where
// every field is read and written.
class FontFolders : public QObject {
    Q_OBJECT
public:
    struct Folder {
        QString path;
        bool reading = true;           // the reading has not finished; `scan` is empty
        MatchEngine::FolderScan scan;  // what the last reading found
        std::uint64_t id = 0;          // tells a finished reading which row it belongs to
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    };

    // The list is remembered in the INI file `settingsFile` (key "fontFolders"); each folder's
    // cache file is kept in `cacheDir`.
    FontFolders(QString settingsFile, QString cacheDir, QObject* parent = nullptr);
    // Stops the readings under way and waits for them (each stops between two files).
    ~FontFolders() override;

    // The user's settings file and cache folder ($XDG_CONFIG_HOME/quorGlyphwick/settings.ini,
    // $XDG_CACHE_HOME/quorGlyphwick/font-folders).
    static QString defaultSettingsFile();
    static QString defaultCacheDir();

    // Where the list is remembered, before `load`; empty: nowhere (the command line gives its
    // folders each time).
    void setSettingsFile(const QString& file) { settingsFile_ = file; }
    // Reads the remembered list and starts reading each folder; once (later calls do nothing).
    void load();
    // Adds a folder (made absolute and clean) at the end, remembers the list and starts reading
    // it; false, with nothing changed, when it is empty or already listed.
    bool add(const QString& path);
    // Forgets the folder at `row`; a reading under way is stopped and its outcome dropped.
    void remove(qsizetype row);

    const std::vector<Folder>& folders() const { return folders_; }
    // Whether some folder is still being read.
    bool reading() const;
    // Waits until no folder is being read, delivering the outcomes (for command-line use).
    void waitForReadings();

Q_SIGNALS:
    // Around each change of the list, for list models: before it and after it.
    void folderAboutToBeAdded(qsizetype row);
    void folderAdded(qsizetype row);
    void folderAboutToBeRemoved(qsizetype row);
    void folderRemoved(qsizetype row);
    // A folder's reading finished: its row now holds what was found.
    void folderRead(qsizetype row);

private:
    void append(const QString& cleanPath);
    void startReading(Folder& folder);
    void finishReading(std::uint64_t id, MatchEngine::FolderScan scan);
    void save() const;

    QString settingsFile_;
    QString cacheDir_;
    bool loaded_ = false;
    std::uint64_t nextId_ = 1;
    std::vector<Folder> folders_;
    QThreadPool pool_;
};

// What the font folders dialog shows under a folder's path: the number of faces found, or why
// none could be read ("Reading…" while it is read).
QString folderSummary(const FontFolders::Folder& folder);
// What went wrong with some of its content (unusable files, unreadable subfolders, a tree too
// large to read whole); empty when nothing did.
QString folderWarning(const FontFolders::Folder& folder);

} // namespace Glyphwick
