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

QString tx(const char* english, const char* french) {
    return QString::fromUtf8(QuorKit::prefersFrench() ? french : english);
}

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
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void makeBundle(const QString& path, const QString& identifier, int build, const QString& launchLog) {
    writeFile(path + QStringLiteral("/Info.json"),
              QStringLiteral(R"({"CFBundleIdentifier": "%1", "CFBundleName": "quorGlyphwick", "CFBundleVersion": "%2",
                                 "CFBundleShortVersionString": "1.%2"})")
                  .arg(identifier)
                  .arg(build)
                  .toUtf8());
    writeFile(path + QStringLiteral("/AppRun"),
              QStringLiteral("#!/bin/sh\necho 'launched %1' >> '%2'\n").arg(build).arg(launchLog).toUtf8(), true);
    writeFile(path + QStringLiteral("/usr/bin/glyphwick"), QByteArray("build ") + QByteArray::number(build), true);
}

QByteArray zipFolder(const QString& folder) {
    QProcess bsdtar;
    bsdtar.start(QStringLiteral("bsdtar"),
                 {QStringLiteral("-c"), QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-f"),
                  QStringLiteral("-"), QStringLiteral("-C"), folder, QStringLiteral(".")});
    bsdtar.waitForFinished(-1);
    return bsdtar.readAllStandardOutput();
}

bool writeArchive(const QString& path, const std::vector<Entry>& entries, const char* format) {
    archive* out = archive_write_new();
    archive_write_set_format_by_name(out, format);
    bool ok = archive_write_open_filename(out, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, 0644);
        const std::string content = "content of " + e.path;
        switch (e.kind) {
        case Entry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
            break;
        case Entry::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Entry::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.c_str());
            break;
        case Entry::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.target.c_str());
            break;
        case Entry::charDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        case Entry::fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        ok = ok && archive_write_header(out, entry) == ARCHIVE_OK;
        if (e.kind == Entry::file)
            ok = ok && archive_write_data(out, content.data(), content.size()) == la_ssize_t(content.size());
        archive_entry_free(entry);
    }
    ok = archive_write_close(out) == ARCHIVE_OK && ok;
    archive_write_free(out);
    return ok;
}

KeyPair makeKeyPair() {
    if (sodium_init() < 0)
        qFatal("libsodium");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    QByteArray sk(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(pk, reinterpret_cast<unsigned char*>(sk.data()));
    return {QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64()), sk};
}

QString sign(const QByteArray& message, const KeyPair& pair) {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(pair.secretKey.constData()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), sizeof sig).toBase64());
}

bool makePki(const QString& folder, Pki& pki) {
    const int status = QProcess::execute(QStringLiteral("sh"), {QStringLiteral(GLYPHWICK_REMOTE_TESTS "/make_test_pki.sh"), folder});
    pki = {folder + QStringLiteral("/ca.pem"), folder + QStringLiteral("/server.pem"), folder + QStringLiteral("/server.key")};
    return status == 0;
}

void ScriptedPresenter::present(const QuorRemote::Alert& alert, std::function<void(int)> answered) {
    alerts.push_back(alert);
    int answer = defaultAnswer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    answer = std::min<int>(answer, static_cast<int>(alert.buttons.size()) - 1);
    QTimer::singleShot(0, [answered = std::move(answered), answer] { answered(answer); });
}

} // namespace RemoteTest
