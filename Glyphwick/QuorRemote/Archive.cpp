#include "QuorRemote/Archive.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QuorKit/Bundle.h"

namespace QuorRemote {
namespace {

using Components = std::vector<std::string>;

struct Entry {
    std::string path;       // as stored
    Components components;  // without empty and "." components
    mode_t type = 0;
    std::string symlink;    // target of a symbolic link
    std::string hardlink;   // target of a hard link
    bool hasHardlink = false;
};

Components split(const std::string& path) {
    Components out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            out.push_back(part);
        start = end + 1;
    }
    return out;
}

std::string join(const Components& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            out += '/';
        out += parts[i];
    }
    return out;
}

bool hasDotDot(const Components& parts) {
    return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

// Whether some proper prefix of `parts` names a symbolic link of the archive.
bool throughLink(const Components& parts, const std::set<std::string>& links) {
    for (size_t n = 1; n < parts.size(); ++n)
        if (links.count(join(parts, n)))
            return true;
    return false;
}

// Resolves a link target written in the folder `base` without leaving the root: ".." may only
// climb out of real folders (after a link its meaning depends on where the link points).
bool linkStaysInside(Components base, const std::string& target, const std::set<std::string>& links) {
    if (target.empty() || target.front() == '/')
        return false;
    for (const std::string& part : split(target)) {
        if (part == "..") {
            if (base.empty() || links.count(join(base, base.size())))
                return false;
            base.pop_back();
        } else {
            base.push_back(part);
        }
    }
    return true;
}

QString refusal(const char* reason, const std::string& path) {
    return QStringLiteral("archive refusée (%1) : %2").arg(QString::fromUtf8(reason), QString::fromLocal8Bit(path));
}

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

std::optional<std::vector<Entry>> listEntries(const QString& archivePath) {
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return std::nullopt;
    std::vector<Entry> entries;
    for (;;) {
        archive_entry* header = nullptr;
        const int status = archive_read_next_header(reader.get(), &header);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return std::nullopt;
        Entry entry;
        const char* path = archive_entry_pathname(header);
        entry.path = path ? path : "";
        entry.components = split(entry.path);
        entry.type = archive_entry_filetype(header);
        if (const char* target = archive_entry_symlink(header))
            entry.symlink = target;
        if (const char* target = archive_entry_hardlink(header)) {
            entry.hardlink = target;
            entry.hasHardlink = true;
        }
        entries.push_back(std::move(entry));
        if (archive_read_data_skip(reader.get()) < ARCHIVE_WARN)
            return std::nullopt;
    }
    return entries;
}

} // namespace

std::optional<QString> checkArchiveEntries(const QString& archivePath) {
    const auto entries = listEntries(archivePath);
    if (!entries)
        return QStringLiteral("archive illisible");

    std::set<std::string> links;
    for (const Entry& entry : *entries)
        if (entry.type == AE_IFLNK && !hasDotDot(entry.components))
            links.insert(join(entry.components, entry.components.size()));

    for (const Entry& entry : *entries) {
        if (entry.path.empty())
            return refusal("chemin vide", entry.path);
        if (entry.path.front() == '/')
            return refusal("chemin absolu", entry.path);
        if (hasDotDot(entry.components))
            return refusal("chemin avec ..", entry.path);
        if (entry.components.empty())
            continue; // "." or "./": the destination folder itself
        if (throughLink(entry.components, links))
            return refusal("chemin à travers un lien", entry.path);
        if (entry.hasHardlink) {
            const Components target = split(entry.hardlink);
            if (entry.hardlink.empty() || entry.hardlink.front() == '/' || target.empty() || hasDotDot(target) || throughLink(target, links) ||
                links.count(join(target, target.size())))
                return refusal("lien vers l'extérieur", entry.path);
            continue;
        }
        switch (entry.type) {
        case AE_IFREG:
        case AE_IFDIR:
            break;
        case AE_IFLNK: {
            const Components base(entry.components.begin(), entry.components.end() - 1);
            if (!linkStaysInside(base, entry.symlink, links))
                return refusal("lien vers l'extérieur", entry.path);
            break;
        }
        default:
            return refusal("fichier spécial", entry.path);
        }
    }
    return std::nullopt;
}

std::optional<QString> runTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(tool, arguments);
    if (!process.waitForStarted(-1))
        return process.errorString();
    process.waitForFinished(-1);
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (status != 0)
        return tool + QStringLiteral(" a échoué (") + QString::number(status) + QLatin1Char(')');
    return std::nullopt;
}

std::optional<QString> unpackArchive(const QString& bsdtar, const QString& archivePath, const QString& destination) {
    if (auto refused = checkArchiveEntries(archivePath))
        return refused;
    if (!QDir().mkpath(destination))
        return QStringLiteral("dossier de travail impossible à créer");
    return runTool(bsdtar, {QStringLiteral("-x"), QStringLiteral("-f"), archivePath, QStringLiteral("-C"), destination});
}

std::optional<QString> findApp(const QString& folder, const QString& bundleId) {
    const QFileInfoList children =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& child : children) {
        if (child.isSymLink() || !child.isDir())
            continue;
        if (child.suffix() == QStringLiteral("app")) {
            const auto bundle = QuorKit::openBundle(child.absoluteFilePath());
            if (bundle && bundle->text(QStringLiteral("CFBundleIdentifier")) == bundleId)
                return child.absoluteFilePath();
            continue;
        }
        if (auto found = findApp(child.absoluteFilePath(), bundleId))
            return found;
    }
    return std::nullopt;
}

} // namespace QuorRemote
