#include "QuorRemote/Archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QuorKit/Bundle.h"

namespace QuorRemote {
namespace {

using Components = std::vector<std::string>;

// Longest path or link target the kernel takes (PATH_MAX less the terminating zero).
constexpr size_t maxPathBytes = 4095;
// Links followed while resolving one link, as the kernel allows (MAXSYMLINKS).
constexpr int maxLinkHops = 40;
// Names stepped through while resolving all of an archive's links; bounds the time a listing
// built to be slow to resolve can take.
constexpr long linkResolutionBudget = 1 << 22;

struct Entry {
    std::string path;      // as stored
    Components components; // without empty and "." components
    mode_t type = 0;
    std::string symlink;   // target of a symbolic link
    bool hardlink = false; // a hard link (zip has none; refused should a reader make one)
    qint64 size = 0;       // as announced
};

Components split(const std::string& path) {
    Components out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            out.push_back(std::move(part));
        start = end + 1;
    }
    return out;
}

std::string join(const Components& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += '/';
        out += part;
    }
    return out;
}

bool hasDotDot(const Components& parts) {
    return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

QString refusal(const QString& reason) {
    return QStringLiteral("archive refusée (%1)").arg(reason);
}

QString refusal(const char* reason, const std::string& path) {
    return QStringLiteral("archive refusée (%1) : %2").arg(QString::fromUtf8(reason), QString::fromLocal8Bit(path));
}

QString tooManyBytes(const ArchiveLimits& limits) {
    return refusal(QStringLiteral("plus de %1 octets une fois décompressée").arg(limits.unpackedBytes));
}

QString unreadable() {
    return QStringLiteral("archive illisible");
}

// The archive's entries as a tree of names, for resolving links as the kernel will once they
// are written: node 0 is the destination folder; folders that only appear in other entries'
// paths are nodes without an entry.
class Tree {
public:
    Tree() : m_nodes(1) {}

    // The node of `components`, made with its parents if missing.
    int add(const Components& components) {
        int node = 0;
        for (const std::string& name : components) {
            auto [it, added] = m_nodes[size_t(node)].children.try_emplace(name, int(m_nodes.size()));
            if (added)
                m_nodes.emplace_back();
            node = it->second;
        }
        return node;
    }
    // The child `name` of `node`, or -1.
    int child(int node, const std::string& name) const {
        const auto& children = m_nodes[size_t(node)].children;
        const auto it = children.find(name);
        return it == children.end() ? -1 : it->second;
    }
    const Entry* entry(int node) const { return m_nodes[size_t(node)].entry; }
    void setEntry(int node, const Entry* entry) { m_nodes[size_t(node)].entry = entry; }
    bool isLink(int node) const {
        const Entry* e = entry(node);
        return e && e->type == AE_IFLNK;
    }
    // Whether a folder on the way to `components` (not the last) is a link.
    bool throughLink(const Components& components) const {
        int node = 0;
        for (size_t i = 0; i + 1 < components.size() && node >= 0; ++i) {
            node = child(node, components[i]);
            if (node >= 0 && isLink(node))
                return true;
        }
        return false;
    }

private:
    struct Node {
        std::map<std::string, int> children;
        const Entry* entry = nullptr;
    };
    std::vector<Node> m_nodes;
};

enum class Resolution { inside, outside, loop, tooComplex };

// Follows `target`, written in the folder whose nodes from the destination down are `path`, one
// name at a time through the links of `tree`, never climbing above the first `floor` nodes of
// `path`. Names the archive does not hold are walked as folders without links (-1), which is
// what the kernel meets at most.
Resolution resolve(const Tree& tree, std::vector<int> path, size_t floor, const std::string& target, long& budget) {
    if (target.empty() || target.front() == '/')
        return Resolution::outside;
    // Names still to walk, the next one last.
    Components pending = split(target);
    std::reverse(pending.begin(), pending.end());
    budget -= long(pending.size());
    int hops = 0;
    while (!pending.empty()) {
        if (--budget < 0)
            return Resolution::tooComplex;
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == "..") {
            if (path.size() <= floor)
                return Resolution::outside;
            path.pop_back();
            continue;
        }
        const int node = path.back() >= 0 ? tree.child(path.back(), name) : -1;
        if (node >= 0 && tree.isLink(node)) {
            if (++hops > maxLinkHops)
                return Resolution::loop;
            const std::string& next = tree.entry(node)->symlink;
            if (next.empty() || next.front() == '/')
                return Resolution::outside;
            // The link's target is walked from the link's folder, which `path` still names.
            Components more = split(next);
            budget -= long(more.size());
            pending.insert(pending.end(), more.rbegin(), more.rend());
            continue;
        }
        path.push_back(node);
    }
    return Resolution::inside;
}

// The nodes from the destination down to `components`' parent folder, and how many of them a
// link there may not climb out of: down to its nearest enclosing folder named *.app (the
// application the installer copies on its own), else the destination.
std::pair<std::vector<int>, size_t> linkFolder(const Tree& tree, const Components& components) {
    std::vector<int> path{0};
    size_t floor = 1;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        path.push_back(tree.child(path.back(), components[i]));
        const std::string& name = components[i];
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0)
            floor = path.size();
    }
    return {path, floor};
}

// The checks on the whole listing, once it has been read.
std::optional<QString> checkEntries(const std::vector<Entry>& entries) {
    Tree tree;
    for (const Entry& entry : entries) {
        if (entry.path.empty())
            return refusal("chemin vide", entry.path);
        if (entry.path.front() == '/')
            return refusal("chemin absolu", entry.path);
        if (hasDotDot(entry.components))
            return refusal("chemin avec ..", entry.path);
        if (entry.path.size() > maxPathBytes || entry.symlink.size() > maxPathBytes)
            return refusal("chemin trop long", entry.path);
        if (entry.components.empty())
            continue; // "." or "./": the destination folder itself
        const int node = tree.add(entry.components);
        if (tree.entry(node))
            return refusal("entrée en double", entry.path);
        tree.setEntry(node, &entry);
    }

    long budget = linkResolutionBudget;
    for (const Entry& entry : entries) {
        if (entry.components.empty())
            continue;
        if (tree.throughLink(entry.components))
            return refusal("chemin à travers un lien", entry.path);
        if (entry.hardlink)
            return refusal("lien physique", entry.path);
        switch (entry.type) {
        case AE_IFREG:
        case AE_IFDIR:
            break;
        case AE_IFLNK: {
            auto [path, floor] = linkFolder(tree, entry.components);
            switch (resolve(tree, std::move(path), floor, entry.symlink, budget)) {
            case Resolution::inside:
                break;
            case Resolution::outside:
                return refusal("lien vers l'extérieur", entry.path);
            case Resolution::loop:
                return refusal("lien en boucle", entry.path);
            case Resolution::tooComplex:
                return refusal(QStringLiteral("liens trop complexes"));
            }
            break;
        }
        default:
            return refusal("fichier spécial", entry.path);
        }
    }
    return std::nullopt;
}

struct ArchiveReader {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ArchiveReader>;

// Where the archive's bytes are: a file, or memory.
struct Source {
    QString path;
    QByteArrayView bytes;

    bool startsLikeAZip() const {
        QByteArray head;
        if (path.isEmpty()) {
            head = bytes.first(std::min<qsizetype>(4, bytes.size())).toByteArray();
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                head = file.read(4);
        }
        // A local file header, or the end of an empty archive.
        return head == QByteArray("PK\3\4", 4) || head == QByteArray("PK\5\6", 4);
    }

    // A reader of zip archives only, opened on the source; nothing when it cannot be opened.
    Reader open() const {
        Reader reader(archive_read_new());
        if (!reader || archive_read_support_format_zip_seekable(reader.get()) != ARCHIVE_OK)
            return nullptr;
        const int status = path.isEmpty()
                               ? archive_read_open_memory(reader.get(), bytes.data(), size_t(bytes.size()))
                               : archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 1 << 16);
        if (status != ARCHIVE_OK)
            return nullptr;
        return reader;
    }
};

Entry describe(archive_entry* header) {
    Entry entry;
    const char* path = archive_entry_pathname(header);
    entry.path = path ? path : "";
    entry.components = split(entry.path);
    entry.type = archive_entry_filetype(header);
    if (const char* target = archive_entry_symlink(header))
        entry.symlink = target;
    entry.hardlink = archive_entry_hardlink(header) != nullptr;
    entry.size = archive_entry_size_is_set(header) ? std::max<qint64>(0, archive_entry_size(header)) : 0;
    return entry;
}

bool sameEntry(const Entry& a, const Entry& b) {
    return a.path == b.path && a.type == b.type && a.symlink == b.symlink && a.hardlink == b.hardlink;
}

// Reads the listing and checks it: the entries, or the refusal.
std::optional<QString> list(const Source& source, const ArchiveLimits& limits, std::vector<Entry>& entries) {
    if (!source.startsLikeAZip())
        return refusal(QStringLiteral("pas une archive zip"));
    const Reader reader = source.open();
    if (!reader)
        return unreadable();
    qint64 announced = 0;
    for (;;) {
        archive_entry* header = nullptr;
        const int status = archive_read_next_header(reader.get(), &header);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return unreadable();
        if (qint64(entries.size()) >= limits.entries)
            return refusal(QStringLiteral("plus de %1 entrées").arg(limits.entries));
        entries.push_back(describe(header));
        const qint64 size = entries.back().type == AE_IFREG ? entries.back().size : 0;
        if (size > limits.unpackedBytes - announced)
            return tooManyBytes(limits);
        announced += size;
        if (archive_read_data_skip(reader.get()) < ARCHIVE_WARN)
            return unreadable();
    }
    return checkEntries(entries);
}

struct DiskWriter {
    void operator()(archive* a) const { archive_write_free(a); }
};

QString writeFailed(archive* writer) {
    const char* error = archive_error_string(writer);
    return QStringLiteral("décompression impossible (%1)").arg(QString::fromLocal8Bit(error ? error : "?"));
}

// Writes the checked `entries` under `destination`, reading the archive again and holding each
// entry to its listing and the bytes written to the limit.
std::optional<QString> write(const Source& source, const std::vector<Entry>& entries, const QString& destination,
                             const ArchiveLimits& limits) {
    if (!QDir().mkpath(destination))
        return QStringLiteral("dossier de travail impossible à créer");
    // Without links on the way, so that libarchive's own check against writing through links
    // holds for the whole path.
    const std::string root = QFile::encodeName(QFileInfo(destination).canonicalFilePath()).toStdString();
    const Reader reader = source.open();
    if (root.empty() || !reader)
        return unreadable();
    std::unique_ptr<archive, DiskWriter> writer(archive_write_disk_new());
    // Modes are kept less the umask, without set-user or set-group bits; nothing is replaced.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    qint64 written = 0;
    for (const Entry& expected : entries) {
        archive_entry* header = nullptr;
        if (archive_read_next_header(reader.get(), &header) < ARCHIVE_WARN || !sameEntry(describe(header), expected))
            return unreadable();
        if (expected.components.empty())
            continue;
        archive_entry_copy_pathname(header, (root + '/' + join(expected.components)).c_str());
        if (archive_write_header(writer.get(), header) < ARCHIVE_WARN)
            return writeFailed(writer.get());
        qint64 end = 0; // of the entry's data written so far
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (status == ARCHIVE_EOF)
                break;
            if (status < ARCHIVE_WARN || offset < 0)
                return unreadable();
            const qint64 blockEnd = offset + qint64(size);
            if (blockEnd > end) {
                if (blockEnd - end > limits.unpackedBytes - written)
                    return tooManyBytes(limits);
                written += blockEnd - end;
                end = blockEnd;
            }
            if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                return writeFailed(writer.get());
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return writeFailed(writer.get());
    }
    archive_entry* extra = nullptr;
    if (archive_read_next_header(reader.get(), &extra) != ARCHIVE_EOF)
        return unreadable();
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return writeFailed(writer.get());
    return std::nullopt;
}

std::optional<QString> unpack(const Source& source, const QString& destination, const ArchiveLimits& limits) {
    std::vector<Entry> entries;
    if (auto refused = list(source, limits, entries))
        return refused;
    return write(source, entries, destination, limits);
}

} // namespace

std::optional<QString> checkArchive(QByteArrayView zip, const ArchiveLimits& limits) {
    std::vector<Entry> entries;
    return list({QString(), zip}, limits, entries);
}

std::optional<QString> checkArchiveFile(const QString& archivePath, const ArchiveLimits& limits) {
    std::vector<Entry> entries;
    return list({archivePath, {}}, limits, entries);
}

std::optional<QString> unpackArchive(QByteArrayView zip, const QString& destination, const ArchiveLimits& limits) {
    return unpack({QString(), zip}, destination, limits);
}

std::optional<QString> unpackArchiveFile(const QString& archivePath, const QString& destination,
                                         const ArchiveLimits& limits) {
    return unpack({archivePath, {}}, destination, limits);
}

std::optional<QString> findApp(const QString& folder, const QString& bundleId) {
    QFileInfoList children =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(children.begin(), children.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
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
