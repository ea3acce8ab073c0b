#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

// Unpacking a verified release archive into the work folder, and finding the application in it.
// Installer failures are described in French only, in both languages.
namespace QuorRemote {

// What an archive may unpack to.
struct ArchiveLimits {
    qint64 unpackedBytes = qint64(2) << 30; // the files' sizes added up
    qint64 entries = 10'000;
};

// Lists every entry of a zip archive (no other format is read) and checks, before anything is
// written, that unpacking it stays within `limits` and inside the destination folder: no
// absolute paths, no ".." components, no entry named twice, no entry written through a symbolic
// link, only files, folders and symbolic links (no devices, pipes, sockets or hard links), and
// every symbolic link, followed through the links the archive itself holds,
// resolving step by step inside its own application folder (the nearest enclosing folder named
// *.app; the destination folder for a link outside any). The refusal's description, or nothing
// when the archive is safe.
std::optional<QString> checkArchive(QByteArrayView zip, const ArchiveLimits& limits = {});
std::optional<QString> checkArchiveFile(const QString& archivePath, const ArchiveLimits& limits = {});

// checkArchive, then writes the entries under `destination` (made if missing) with libarchive,
// counting the bytes written against the limit again as they are written (an archive's listing
// can understate them). The failure's description, or nothing.
std::optional<QString> unpackArchive(QByteArrayView zip, const QString& destination,
                                     const ArchiveLimits& limits = {});
std::optional<QString> unpackArchiveFile(const QString& archivePath, const QString& destination,
                                         const ArchiveLimits& limits = {});

// The first folder named *.app whose Info.json has CFBundleIdentifier equal to `bundleId`, met
// while walking `folder` depth first with the names of each folder in byte order (so the same
// archive always gives the same application, whatever order the file system lists them in).
// Folders named *.app that do not match are not entered; symbolic links are neither followed
// nor returned.
std::optional<QString> findApp(const QString& folder, const QString& bundleId);

} // namespace QuorRemote
