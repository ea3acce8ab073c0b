#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "QuorKit/Bundle.h"
#include "QuorRemote/Alerts.h"
#include "QuorRemote/Archive.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QSettings;

// The update checker and installer: once per launch (and on demand from the menu) it fetches
// https://websiteHost/status/APP.json, offers a newer build, then downloads its zip archive,
// checks the archive's Ed25519 signature, unpacks it and hands over to a script that swaps the
// application folder after the program has quit and relaunches it.
namespace QuorRemote {

// Everything the updater takes from its surroundings; tests give their own.
struct Configuration {
    QString websiteHost;      // host[:port] of the maker's website
    QString updateSigningKey; // Base64 of the raw 32-byte Ed25519 public key
    QuorKit::Bundle bundle;   // the running program's bundle (empty path: a build tree)
    QString settingsFile;     // INI file for the skipped build; empty: the user's settings
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system's authorities
    QString tempFolder;       // where work folders are made
    QString shell = QStringLiteral("/bin/sh");
    qint64 processId = 0;     // the process the swap script waits for
    qint64 statusLimit = qint64(1) << 20;  // bytes; a larger status document is a failed fetch
    qint64 archiveLimit = qint64(1) << 30; // bytes; a larger archive is a refused download
    ArchiveLimits unpackLimits;             // what the archive may unpack to

    // The built-in settings: the build's website host and key, the main bundle, QSettings'
    // default store, the authorities in the file named by SSL_CERT_FILE when it is set, the
    // user's temporary folder and this process.
    static Configuration defaults();
};

// What an offer promises, as its status document said: the archive's address, its signature and
// the build the archive must hold.
struct Release {
    QUrl url;
    QString signature;
    qint64 build = 0;
};

// The settings key of the build the user chose to skip.
inline constexpr const char* skippedKey = "quor.remote.skipped";

class Remote : public QObject {
    Q_OBJECT
public:
    explicit Remote(Configuration configuration, std::shared_ptr<Presenter> presenter = {}, QObject* parent = nullptr);
    ~Remote() override;

    // The alerts' presenter; without one, alerts are not shown and count as dismissed.
    void setPresenter(std::shared_ptr<Presenter> presenter);

    // Once per process: remembers the product slug and checks for updates in the background,
    // offering a newer build that was not skipped. Returns at once.
    void start(const QString& app);
    // Fetches the status document; `done(fetched)` runs when it has been stored (or the fetch
    // failed) and, with `offer`, after the automatic offer has been answered.
    void refresh(bool offer, std::function<void(bool)> done = {});
    // The menu command: fetches, then offers a newer build (skipped or not) or says that the
    // program is up to date or that the check failed. `done` runs once the alert is answered.
    void checkForUpdates(bool interactive, std::function<void()> done = {});
    // Shows the offer for the build in `status` and acts on the answer; `done` runs after.
    void offerUpdate(bool manual, std::function<void()> done = {});
    // Installs the build in `status`, or opens its archive's address in the browser when this
    // program does not run from a writable bundle folder.
    void installUpdate();
    // Downloads the release's archive, verifies its signature, unpacks it, checks that the
    // application in it is the release's build and newer than this one, starts the swap script
    // for `appPath` and quits; any failure ends in the failure alert, with nothing replaced.
    void downloadAndInstall(const Release& release, const QString& appPath);

    qint64 latestBuild() const;
    const QString& app() const { return m_app; }
    const QJsonObject& status() const { return m_status; }
    bool started() const { return m_started; }
    bool updating() const { return m_updating; }
    const Configuration& configuration() const { return m_config; }

Q_SIGNALS:
    // A fetch of the status document has ended (after the automatic offer, when one was shown).
    void refreshed(bool fetched);
    // An installation has ended: handed over to the swap script (true) or failed (false, after
    // its alert was answered).
    void installEnded(bool handedOver);

private:
    QNetworkRequest makeRequest(const QUrl& url, int timeoutMs);
    void present(const Alert& alert, std::function<void(int)> answered);
    void install(const QJsonObject& status);
    void failInstall(const QString& description);
    void finishDownload(QNetworkReply* reply, QFile* archive, const Release& release, const QString& appPath);

    Configuration m_config;
    std::shared_ptr<Presenter> m_presenter;
    std::unique_ptr<QSettings> m_settings;
    QNetworkAccessManager* m_network;
    std::optional<QSslConfiguration> m_ssl; // the trusted authorities, made on first use
    QString m_app;
    QJsonObject m_status;
    bool m_started = false;
    bool m_updating = false;
};

// The one updater of the program, made on first use with Configuration::defaults(); the
// application gives it its presenter before starting it.
Remote& shared();

} // namespace QuorRemote
