#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "QuorRemote/Alerts.h"

namespace RemoteTest {

// The text in the language the tests run in (registered once in English and once in French).
QString tx(const char* english, const char* french);

// Writes `bytes` to `path`, making the folders; `executable` sets rwxr-xr-x.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false);
QByteArray readFile(const QString& path);

// A bundle folder at `path` (NAME.app) with Info.json (identifier, build, version) and an
// AppRun that appends "launched BUILD" to `launchLog`.
void makeBundle(const QString& path, const QString& identifier, int build, const QString& launchLog);

// bsdtar's zip of `folder`'s content (entries relative to it).
QByteArray zipFolder(const QString& folder);

// One entry of a hand-made archive.
struct Entry {
    enum Kind { file, folder, symlink, charDevice };
    Entry(std::string p, Kind k = file, std::string t = {}) : path(std::move(p)), kind(k), target(std::move(t)) {}
    std::string path;
    Kind kind;
    std::string target; // link target
    qint64 zeros = -1;  // a file's content: that many zero bytes; by default "content of PATH"
    qint64 announced = -1; // the size the headers give a file, when it is not its content's

    QByteArray content() const;
};
// Writes the entries with libarchive in the given format ("zip" or "pax"); false on error.
bool writeArchive(const QString& path, const std::vector<Entry>& entries, const char* format);
// The entries as a zip written byte by byte (stored, Unix modes): also what no zip tool writes,
// devices and sizes that lie.
QByteArray craftZip(const std::vector<Entry>& entries);

// A fresh Ed25519 key pair: the public key in Base64 and the 64-byte secret key.
struct KeyPair {
    QString publicKey;
    QByteArray secretKey;
};
KeyPair makeKeyPair();
QString sign(const QByteArray& message, const KeyPair& pair);

// Certificate authority and server certificate for 127.0.0.1 (tests/remote/make_test_pki.sh).
struct Pki {
    QString caFile, certificateFile, keyFile;
};
bool makePki(const QString& folder, Pki& pki);

// Alerts answered from a script, after a turn of the event loop as a modal dialog would.
class ScriptedPresenter : public QuorRemote::Presenter {
public:
    void present(const QuorRemote::Alert& alert, std::function<void(int)> answered) override;
    void openUrl(const QUrl& url) override { opened.append(url); }
    void quitApplication() override { ++quits; }

    std::deque<int> answers;   // next answers, by button index
    int defaultAnswer = 1;     // when no answer is scripted ("Later"; OK for one button)
    std::vector<QuorRemote::Alert> alerts;
    QList<QUrl> opened;
    int quits = 0;
};

} // namespace RemoteTest
