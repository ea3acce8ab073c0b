#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Unpacking a verified release archive into the work folder, and finding the application in it.
// Installer failures are described in French only, in both languages.
namespace QuorRemote {

// Lists every entry of the archive at `archivePath` (whatever format bsdtar would read) and
// checks that extracting it cannot write or point outside the destination folder: no absolute
// paths, no ".." components, no symbolic link whose target leaves the folder (or climbs out of
// a link), no hard link to anything outside or to a link, no entry written through a link, and
// only files, folders and links (no devices, pipes or sockets). The refusal's description, or
// nothing when the archive is safe.
std::optional<QString> checkArchiveEntries(const QString& archivePath);

// Runs `tool` with `arguments` and waits for it. The failure's description: the launch error
// when it cannot start, TOOL + " a échoué (" + exit status + ")" when it fails; else nothing.
std::optional<QString> runTool(const QString& tool, const QStringList& arguments);

// `bsdtar -x -f ARCHIVE -C DESTINATION` after checkArchiveEntries passed; the destination
// folder is created. The failure's description, or nothing.
std::optional<QString> unpackArchive(const QString& bsdtar, const QString& archivePath, const QString& destination);

// The first folder named *.app met while walking `folder` in the file system's order whose
// Info.json has CFBundleIdentifier equal to `bundleId`. Folders named *.app that do not match
// are not entered; symbolic links are neither followed nor returned.
std::optional<QString> findApp(const QString& folder, const QString& bundleId);

} // namespace QuorRemote
