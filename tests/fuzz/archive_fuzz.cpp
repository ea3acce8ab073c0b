// Fuzz target for release archives after their signature: bytes are listed and checked as the
// installer checks a downloaded zip, in memory; one input in sixteen is also checked from a file,
// which must give the same answer. An archive the checks accept is unpacked into a scratch
// folder (in memory too where /dev/shm exists), within small limits, and what was written is
// held to the checks' promises: nothing beside the destination, no more bytes than the limit,
// and every symbolic link that leads somewhere leading inside its own application folder (the
// nearest enclosing *.app, else the destination). Anything else aborts, which the driver
// (libFuzzer or the mutation loop) reports with the input.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "QuorRemote/Archive.h"

namespace {

constexpr QuorRemote::ArchiveLimits limits{1 << 20, 256};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "archive_fuzz: %s\n", what);
    std::abort();
}

QTemporaryDir& scratch() {
    static std::unique_ptr<QTemporaryDir> dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        const bool inMemory = QFileInfo(shm).isDir() && QFileInfo(shm).isWritable();
        return std::make_unique<QTemporaryDir>(inMemory ? shm + QStringLiteral("/archive_fuzz-XXXXXX")
                                                        : QDir::tempPath() + QStringLiteral("/archive_fuzz-XXXXXX"));
    }();
    return *dir;
}

namespace fs = std::filesystem;

// Paths as the file system's bytes: names in an archive need not be valid text.
bool inside(const std::string& path, const std::string& folder) {
    return path == folder || path.rfind(folder + '/', 0) == 0;
}

bool endsWithApp(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0;
}

void checkUnpacked(const fs::path& root) {
    qint64 bytes = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path path = it->path();
        if (it->is_symlink(error)) {
            // The folder the link may not lead out of: its nearest enclosing *.app, else the root.
            fs::path folder = root;
            for (fs::path at = path.parent_path(); inside(at.native(), root.native()) && at != root; at = at.parent_path())
                if (endsWithApp(at.filename().native())) {
                    folder = at;
                    break;
                }
            const fs::path target = fs::canonical(path, error); // fails when it leads nowhere
            if (!error && !inside(target.native(), folder.native()))
                fail("a link leads out of its application folder");
            error.clear();
        } else if (it->is_regular_file(error)) {
            bytes += qint64(it->file_size(error));
        }
    }
    if (error)
        fail("cannot walk the unpacked folder");
    if (bytes > limits.unpackedBytes)
        fail("more bytes were written than the limit");
    for (const auto& entry : fs::directory_iterator(root.parent_path()))
        if (entry.path().filename() != "x" && entry.path().filename() != "input")
            fail("something was written beside the destination");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!scratch().isValid())
        fail("no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static unsigned long inputs = 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto refused = QuorRemote::checkArchive(bytes, limits);

    if (inputs++ % 16 == 0) {
        const QString path = scratch().filePath(QStringLiteral("input"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            fail("cannot write the scratch file");
        file.close();
        if (QuorRemote::checkArchiveFile(path, limits) != refused)
            fail("the same bytes are checked differently from a file and from memory");
    }
    if (refused)
        return 0;
    std::error_code error;

    const QString x = scratch().filePath(QStringLiteral("x"));
    const auto failure = QuorRemote::unpackArchive(bytes, x, limits);
    const fs::path root = fs::canonical(QFile::encodeName(x).toStdString(), error);
    if (!failure && error)
        fail("an unpacked archive left no destination folder");
    if (!error)
        checkUnpacked(root);
    fs::remove_all(QFile::encodeName(x).toStdString(), error);
    if (error)
        fail("cannot empty the scratch folder");
    return 0;
}
