/*
 * Makes what the updater tests work with: application bundles, zip archives, signatures,
 * certificates and a presenter that answers from a script. Archives come from two sources:
 * zipFolder packs a real folder, while writeArchive and craftZip work from a list of entries and
 * can so hold links, devices or, with craftZip, a false size. makeKeyPair has to run before sign,
 * since it initialises libsodium and supplies the key. Failures are reported in different ways:
 * some helpers abort the run, others return false or empty bytes that the caller has to check.
 */
#include "remote_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "QuorKit/Language.h"

namespace RemoteTest {

// Asks the same function as QuorKit for the language, so expected texts hold on a French or an
// English machine.
QString tx(const char* english, const char* french) {
    return QString::fromUtf8(QuorKit::prefersFrench() ? french : english);
}

// Creates missing parent folders and replaces an existing file. A file that cannot be opened ends
// the whole run, as no test could go on without it.
void writeFile(const QString& path, const QByteArray& bytes, bool executable) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QByteArray readFile(const QString& path) {
    // A missing file reads as empty, which lets a test poll a log that has not been written yet.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The build number appears in Info.json, in the line AppRun logs and in usr/bin/glyphwick, so a
// test can tell which build is installed and which was launched. For 43, both %2 are replaced,
// giving "43" and "1.43".
void makeBundle(const QString& path, const QString& identifier, int build, const QString& launchLog) {
    writeFile(path + QStringLiteral("/Info.json"),
              QStringLiteral(R"({"CFBundleIdentifier": "%1", "CFBundleName": "quorGlyphwick", "CFBundleVersion": "%2",
                                 "CFBundleShortVersionString": "1.%2"})")
                  .arg(identifier)
                  .arg(build)
                  .toUtf8());
    // Appends, so each launch leaves its own line. The log's path stands in single quotes and must
    // not contain one.
    writeFile(path + QStringLiteral("/AppRun"),
              QStringLiteral("#!/bin/sh\necho 'launched %1' >> '%2'\n").arg(build).arg(launchLog).toUtf8(), true);
    writeFile(path + QStringLiteral("/usr/bin/glyphwick"), QByteArray("build ") + QByteArray::number(build), true);
}

QByteArray zipFolder(const QString& folder) {
    // Entries are named relative to the folder, and the archive arrives on standard output without
    // a file of its own. If bsdtar cannot start, the result is empty.
    QProcess bsdtar;
    bsdtar.start(QStringLiteral("bsdtar"),
                 {QStringLiteral("-c"), QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-f"),
                  QStringLiteral("-"), QStringLiteral("-C"), folder, QStringLiteral(".")});
    bsdtar.waitForFinished(-1);
    return bsdtar.readAllStandardOutput();
}

// A zip stores a link's target as its data, hence the first case. Zero is a valid count of zeros
// and gives an empty file; a negative one selects the default text.
QByteArray Entry::content() const {
    if (kind == symlink)
        return QByteArray::fromStdString(target);
    if (kind != file)
        return {};
    return zeros >= 0 ? QByteArray(zeros, '\0') : QByteArray::fromStdString("content of " + path);
}

// After a first failure `ok` stops further headers and data from being written, but the entries
// are still freed and the archive closed.
bool writeArchive(const QString& path, const std::vector<Entry>& entries, const char* format) {
    archive* out = archive_write_new();
    archive_write_set_format_by_name(out, format);
    bool ok = archive_write_open_filename(out, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, 0644);
        const QByteArray content = e.content();
        switch (e.kind) {
        case Entry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
            break;
        case Entry::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            // Replaces the 0644 set above, since a folder needs the execute bits to be entered.
            archive_entry_set_perm(entry, 0755);
            break;
        case Entry::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.c_str());
            break;
        case Entry::charDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        ok = ok && archive_write_header(out, entry) == ARCHIVE_OK;
        // Only files have data to write; a link's target has already gone out with its header.
        if (e.kind == Entry::file)
            ok = ok && archive_write_data(out, content.constData(), size_t(content.size())) == la_ssize_t(content.size());
        archive_entry_free(entry);
    }
    // The close comes first in the expression so that it runs even when `ok` is already false.
    ok = archive_write_close(out) == ARCHIVE_OK && ok;
    archive_write_free(out);
    return ok;
}

namespace {

// The CRC-32 that zip uses, one bit at a time. The mask is all ones when the lowest bit is set and
// zero otherwise, which replaces a branch. Empty input gives 0.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        // Without the cast a byte from 0x80 up could be sign-extended and disturb the upper bits.
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}

// Low half first, as zip is little-endian: 0x04034b50 becomes the bytes 50 4b 03 04.
void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

// Writes the zip by hand so that headers can state what a library would not. Local headers and
// data go to `out` while the central directory grows beside it, to be appended once the entries
// are done.
QByteArray craftZip(const std::vector<Entry>& entries) {
    QByteArray out, directory;
    for (const Entry& e : entries) {
        const QByteArray content = e.content();
        // A zip marks a folder by the slash at the end of its name.
        const QByteArray name = QByteArray::fromStdString(e.path) + (e.kind == Entry::folder ? "/" : "");
        quint32 mode = 0;
        switch (e.kind) {
        case Entry::file: mode = S_IFREG | 0644; break;
        case Entry::folder: mode = S_IFDIR | 0755; break;
        case Entry::symlink: mode = S_IFLNK | 0777; break;
        case Entry::charDevice: mode = S_IFCHR | 0644; break;
        }
        // An announced size replaces the unpacked size in both headers, while the stored size and
        // the checksum stay true: 10 bytes announced as 5 are written as 10 stored, 5 unpacked.
        const quint32 size = quint32(e.announced >= 0 ? e.announced : content.size());
        // Taken before the header is written, because the directory has to point at its first
        // byte.
        const quint32 offset = quint32(out.size());
        // Local header: version 2.0, no flags, stored, no date.
        put32(out, 0x04034b50);
        for (quint32 v : {20u, 0u, 0u, 0u, 0u})
            put16(out, v);
        put32(out, crc32(content));
        put32(out, quint32(content.size()));
        put32(out, size);
        put16(out, quint32(name.size()));
        put16(out, 0);
        out.append(name).append(content);
        // Central directory entry, made by Unix (3) so that the mode is read from it.
        put32(directory, 0x02014b50);
        for (quint32 v : {0x031eu, 20u, 0u, 0u, 0u, 0u})
            put16(directory, v);
        put32(directory, crc32(content));
        put32(directory, quint32(content.size()));
        put32(directory, size);
        for (quint32 v : {quint32(name.size()), 0u, 0u, 0u, 0u})
            put16(directory, v);
        // Unix keeps the mode in the upper half of the external attributes: a link, 0xa1ff,
        // becomes 0xa1ff0000.
        put32(directory, mode << 16);
        put32(directory, offset);
        directory.append(name);
    }
    // Read before the directory is appended, as the end record gives the place where it starts.
    const quint32 directoryOffset = quint32(out.size());
    out.append(directory);
    put32(out, 0x06054b50);
    // The entry count is a 16-bit field, so the list must stay below 65536 entries.
    for (quint32 v : {0u, 0u, quint32(entries.size()), quint32(entries.size())})
        put16(out, v);
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

KeyPair makeKeyPair() {
    // sodium_init returns 1 when already initialised, so only a negative value is a failure and
    // several suites can call this.
    if (sodium_init() < 0)
        qFatal("libsodium");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    QByteArray sk(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(pk, reinterpret_cast<unsigned char*>(sk.data()));
    // The public key is base64 text, as the configuration takes it; the secret key stays raw for
    // sign().
    return {QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64()), sk};
}

// A detached signature over the whole message, in base64. Its length is fixed, so libsodium is not
// asked for it.
QString sign(const QByteArray& message, const KeyPair& pair) {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(pair.secretKey.constData()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), sizeof sig).toBase64());
}

bool makePki(const QString& folder, Pki& pki) {
    // Blocks until the script ends. A shell that cannot start gives a negative status, which also
    // counts as failure.
    const int status = QProcess::execute(QStringLiteral("sh"), {QStringLiteral(GLYPHWICK_REMOTE_TESTS "/make_test_pki.sh"), folder});
    // The paths are filled in even when the script failed, so only the returned value tells
    // whether the files can be used.
    pki = {folder + QStringLiteral("/ca.pem"), folder + QStringLiteral("/server.pem"), folder + QStringLiteral("/server.key")};
    return status == 0;
}

// Each alert is recorded and takes the next scripted answer, or the default once the script has
// run out.
void ScriptedPresenter::present(const QuorRemote::Alert& alert, std::function<void(int)> answered) {
    alerts.push_back(alert);
    int answer = defaultAnswer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    // An answer past the last button becomes the last one: 2 for an alert with a single button
    // gives 0.
    answer = std::min<int>(answer, static_cast<int>(alert.buttons.size()) - 1);
    // Answers from the event loop, after present() has returned, as a real dialog would.
    QTimer::singleShot(0, [answered = std::move(answered), answer] { answered(answer); });
}

} // namespace RemoteTest
