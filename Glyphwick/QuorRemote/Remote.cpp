/*
 * Fetches the release status over HTTPS, offers a newer build through a presenter, then downloads,
 * checks and unpacks the archive and hands the swap to a detached script. A fetched status is kept
 * in m_status, from which the offer and a direct install take their build, address and signature.
 * Network work and alerts continue through callbacks, so the public calls can return before their
 * outcome is known. Install failures that need an alert go through failInstall, and m_updating
 * keeps a second install from starting through install meanwhile. start must come before a refresh
 * can fetch, since it sets the app name used in the status address.
 */
#include "QuorRemote/Remote.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QUuid>

#include "QuorRemote/Archive.h"
#include "QuorRemote/Signature.h"
#include "QuorRemote/Status.h"
#include "QuorRemote/SwapScript.h"

namespace QuorRemote {
namespace {

// Both are limits on silence, not on total time: Qt aborts a transfer when no bytes move for that
// long, so a slow but steady download may take well over a minute.
constexpr int statusTimeoutMs = 10'000;
constexpr int archiveTimeoutMs = 60'000;

QString downloadRefused() {
    return QStringLiteral("téléchargement refusé");
}

// Aborts `reply` once its announced or received size passes `limit`; returns a flag that says
// whether it did.
std::shared_ptr<bool> capSize(QNetworkReply* reply, qint64 limit) {
    // Shared because the two connections and the caller's finished handler all outlive this call.
    auto exceeded = std::make_shared<bool>(false);
    const auto check = [reply, limit, exceeded](qint64 received) {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // The limit itself is allowed: with a limit of 1000, 1000 bytes pass and 1001 abort. A
        // missing Content-Length leaves only the received count to go by.
        if (received > limit || (announced.isValid() && announced.toLongLong() > limit)) {
            *exceeded = true;
            // The flag is set before this call because abort makes the reply finish, and the
            // finished handler reads the flag to tell this case from a network error.
            reply->abort();
        }
    };
    // With 0 received, this tests the announced size alone, so an oversized reply can be dropped
    // as soon as its headers arrive.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [check] { check(0); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [check](qint64 received, qint64) { check(received); });
    return exceeded;
}

// Gives 0 when no HTTP response came at all, since the attribute is then unset; the download's
// finished handler relies on that.
int httpStatus(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

Configuration Configuration::defaults() {
    Configuration config;
    config.websiteHost = QuorKit::websiteHost();
    config.updateSigningKey = QStringLiteral(QUOR_UPDATE_SIGNING_KEY);
    config.bundle = QuorKit::mainBundle();
    config.tempFolder = QDir::tempPath();
    config.processId = QCoreApplication::applicationPid();
    // OpenSSL's variable for extra trusted authorities (a private test server, a company proxy).
    const QString caFile = qEnvironmentVariable("SSL_CERT_FILE");
    if (!caFile.isEmpty())
        config.extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
    return config;
}

// An empty settingsFile selects the application's standard settings store, any other value an INI
// file at that path. The settings are built from m_config, so m_config has to be initialised
// first.
Remote::Remote(Configuration configuration, std::shared_ptr<Presenter> presenter, QObject* parent)
    : QObject(parent), m_config(std::move(configuration)), m_presenter(std::move(presenter)),
      m_settings(m_config.settingsFile.isEmpty() ? std::make_unique<QSettings>()
                                                 : std::make_unique<QSettings>(m_config.settingsFile, QSettings::IniFormat)),
      m_network(new QNetworkAccessManager(this)) {}

Remote::~Remote() = default;

QNetworkRequest Remote::makeRequest(const QUrl& url, int timeoutMs) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(timeoutMs);
    if (!m_config.extraCaCertificates.isEmpty()) {
        // Added to the system's authorities; verification itself is never relaxed.
        if (!m_ssl) {
            // Built on the first request that needs it and reused after that, so reading the
            // system's authorities happens once.
            m_ssl = QSslConfiguration::defaultConfiguration();
            m_ssl->setCaCertificates(QSslConfiguration::systemCaCertificates() + m_config.extraCaCertificates);
        }
        request.setSslConfiguration(*m_ssl);
    }
    return request;
}

void Remote::setPresenter(std::shared_ptr<Presenter> presenter) {
    m_presenter = std::move(presenter);
}

void Remote::present(const Alert& alert, std::function<void(int)> answered) {
    if (!m_presenter) {
        // Without a presenter the callback still runs, at once and with -1, so that work waiting
        // on the answer, such as failInstall clearing m_updating, is not left hanging.
        answered(-1);
        return;
    }
    m_presenter->present(alert, std::move(answered));
}

void Remote::start(const QString& app) {
    if (m_started)
        return;
    m_started = true;
    m_app = app;
    refresh(true);
}

qint64 Remote::latestBuild() const {
    return QuorRemote::latestBuild(m_status);
}

void Remote::refresh(bool offer, std::function<void(bool)> finished) {
    // The caller's callback runs before the refreshed signal. When an update is offered, both wait
    // until the alert has been answered.
    auto done = [this, finished = std::move(finished)](bool fetched) {
        if (finished)
            finished(fetched);
        Q_EMIT refreshed(fetched);
    };
    if (m_app.isEmpty()) {
        done(false);
        return;
    }
    const auto url = statusUrl(m_config.websiteHost, m_app);
    if (!url)
        qFatal("The website host \"%s\" does not make a valid https address", qPrintable(m_config.websiteHost));

    QNetworkRequest request = makeRequest(*url, statusTimeoutMs);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("X-Quor-App",
                         (m_app + QLatin1Char('/') + QString::number(appBuildNumber(m_config.bundle))).toUtf8());
    QNetworkReply* reply = m_network->get(request);
    const auto exceeded = capSize(reply, m_config.statusLimit);
    connect(reply, &QNetworkReply::finished, this, [this, reply, exceeded, offer, done = std::move(done)] {
        reply->deleteLater();
        if (*exceeded || reply->error() != QNetworkReply::NoError || httpStatus(reply) != 200) {
            done(false);
            return;
        }
        const auto status = parseStatus(reply->readAll());
        if (!status) {
            done(false);
            return;
        }
        // Replaced only after a complete, parsed reply; a failed refresh leaves the previous
        // status in use for latestBuild and installUpdate.
        m_status = *status;
        const qint64 latest = latestBuild();
        // A skip covers one build only: running 41 with 42 skipped, a latest build of 42 stays
        // silent, while 43 is offered again. With nothing skipped the stored value reads as 0.
        if (offer && appBuildNumber(m_config.bundle) < latest &&
            m_settings->value(QLatin1String(skippedKey), 0).toLongLong() != latest) {
            offerUpdate(false, [done] { done(true); });
            return;
        }
        done(true);
    });
}

void Remote::checkForUpdates(bool interactive, std::function<void()> done) {
    if (!done)
        done = [] {};
    // Passes false for the offer so that the skipped build is not consulted: a user who asks is
    // offered it again. A check that is not interactive only updates the status and shows nothing.
    refresh(false, [this, interactive, done = std::move(done)](bool fetched) {
        if (!interactive) {
            done();
            return;
        }
        if (fetched && appBuildNumber(m_config.bundle) < latestBuild()) {
            offerUpdate(true, done);
            return;
        }
        const Alert alert = fetched ? upToDateAlert(appDisplayName(m_config.bundle), appVersionString(m_config.bundle))
                                    : checkFailedAlert();
        present(alert, [done](int) { done(); });
    });
}

void Remote::offerUpdate(bool manual, std::function<void()> done) {
    const Alert alert = offerAlert(appDisplayName(m_config.bundle), latestVersionText(m_status), notes(m_status),
                                   appVersionString(m_config.bundle), manual);
    // The build offered is the one on display, even if a later fetch replaces the status.
    const QJsonObject offered = m_status;
    // Here done means the alert was answered, not that the install ended: install returns once the
    // download is under way. The skip button is ignored for a manual check.
    present(alert, [this, manual, offered, done = std::move(done)](int button) {
        if (button == updateButton)
            install(offered);
        else if (button == skipButton && !manual)
            m_settings->setValue(QLatin1String(skippedKey), QuorRemote::latestBuild(offered));
        if (done)
            done();
    });
}

void Remote::installUpdate() {
    install(m_status);
}

void Remote::install(const QJsonObject& status) {
    if (m_updating)
        return;
    const auto url = downloadUrl(status);
    if (!url)
        return;
    // Writability is tested on the folder that holds the bundle, not on the bundle: for
    // /Applications/X.app that is /Applications. The AppTranslocation path is where macOS runs a
    // quarantined application from a read-only location.
    const QString appPath = m_config.bundle.path;
    // A build tree, or a folder the user cannot write to (a system-wide install): the archive is
    // fetched by hand.
    if (appPath.isEmpty() || appPath.contains(QStringLiteral("/AppTranslocation/")) ||
        !QFileInfo(QFileInfo(appPath).absolutePath()).isWritable()) {
        if (m_presenter)
            m_presenter->openUrl(*url);
        return;
    }
    m_updating = true;
    downloadAndInstall({*url, signatureText(status), QuorRemote::latestBuild(status)}, appPath);
}

void Remote::failInstall(const QString& description) {
    // m_updating stays set until the alert is answered, so no other install can start through
    // install behind the message; installEnded follows only then.
    present(installFailedAlert(description, m_config.websiteHost), [this](int) {
        m_updating = false;
        Q_EMIT installEnded(false);
    });
}

void Remote::downloadAndInstall(const Release& release, const QString& appPath) {
    m_updating = true;
    const QUrl& url = release.url;
    if (url.scheme() != QStringLiteral("https")) {
        failInstall(downloadRefused());
        return;
    }
    // The download goes to a private temporary file, removed with the reply.
    auto* archive = new QTemporaryFile(QDir(m_config.tempFolder).filePath(QStringLiteral("quor-download-XXXXXX")));
    if (!archive->open()) {
        const QString error = archive->errorString();
        // Deleted by hand because the file has no parent until the reply exists.
        delete archive;
        failInstall(error);
        return;
    }
    QNetworkReply* reply = m_network->get(makeRequest(url, archiveTimeoutMs));
    // From here the reply owns the file. deleteLater defers the deletion, so the file is still
    // usable throughout the finished handler.
    archive->setParent(reply);
    const auto exceeded = capSize(reply, m_config.archiveLimit);
    auto writeFailed = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, archive, writeFailed] {
        const QByteArray chunk = reply->readAll();
        // Each chunk goes to disk as it arrives, which keeps the archive out of memory. A short
        // write sets the flag before aborting, for the same reason as in capSize.
        if (archive->write(chunk) != chunk.size()) {
            *writeFailed = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, archive, exceeded, writeFailed, release, appPath] {
        reply->deleteLater();
        // The two flags are tested first because both come with an aborted reply, whose own error
        // would say only that the operation was cancelled.
        if (*writeFailed) {
            failInstall(archive->errorString());
            return;
        }
        if (*exceeded) {
            failInstall(downloadRefused());
            return;
        }
        // Status 0 means the server never answered (name lookup, connection, TLS), so the
        // network's own text is shown; a 404 has a status and gets the general refusal below. A
        // transfer cut off after a 200 goes on to finishDownload, where the signature is checked
        // over what arrived.
        if (reply->error() != QNetworkReply::NoError && httpStatus(reply) == 0) {
            failInstall(reply->errorString());
            return;
        }
        if (httpStatus(reply) != 200) {
            failInstall(downloadRefused());
            return;
        }
        finishDownload(reply, archive, release, appPath);
    });
}

void Remote::finishDownload(QNetworkReply* reply, QFile* archive, const Release& release, const QString& appPath) {
    // Takes what readyRead has not delivered yet. The flush matters because the mapping below sees
    // the file's contents, not bytes still in the write buffer.
    const QByteArray rest = reply->readAll();
    if (archive->write(rest) != rest.size() || !archive->flush()) {
        failInstall(archive->errorString());
        return;
    }
    const qint64 size = archive->size();
    // The archive is read once, from a mapping; the bytes verified are the bytes written out.
    uchar* bytes = size > 0 ? archive->map(0, size) : nullptr;
    // An empty file cannot be mapped, so it becomes an empty view over a valid pointer. A mapping
    // that fails on a file with content is reported as an invalid signature.
    const QByteArrayView data(bytes ? reinterpret_cast<const char*>(bytes) : "", bytes ? size : 0);
    if ((size > 0 && !bytes) ||
        !verifySignature(data, release.signature, m_config.updateSigningKey)) {
        failInstall(QStringLiteral("signature invalide"));
        return;
    }

    const QString work = QDir(m_config.tempFolder)
                             .filePath(QStringLiteral("quor-update-") +
                                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!QDir().mkpath(work)) {
        failInstall(QStringLiteral("dossier de travail impossible à créer : ") + work);
        return;
    }
    const QString zip = QDir(work).filePath(QStringLiteral("u.zip"));
    QFile out(zip);
    if (!out.open(QIODevice::WriteOnly) || out.write(data.data(), data.size()) != data.size() || !out.flush()) {
        failInstall(out.errorString());
        return;
    }
    out.close();

    // Unpacked from the bytes verified (the mapping goes with the download's file).
    const QString unpacked = QDir(work).filePath(QStringLiteral("x"));
    if (auto failure = unpackArchive(data, unpacked, m_config.unpackLimits)) {
        failInstall(*failure);
        return;
    }
    // Not before this point: data is a view into the mapping, and both the signature check and the
    // unpacking read through it.
    if (bytes)
        archive->unmap(bytes);
    const auto newApp = findApp(unpacked, m_config.bundle.identifier());
    if (!newApp) {
        failInstall(QStringLiteral("application introuvable dans l'archive"));
        return;
    }
    // A bundle that cannot be opened is passed on as an empty one, so the decision stays with
    // unpackedBuildRefusal, which also gets the build announced by the status and the one running.
    if (auto refused = unpackedBuildRefusal(QuorKit::openBundle(*newApp).value_or(QuorKit::Bundle{}), release.build,
                                            appBuildNumber(m_config.bundle))) {
        failInstall(*refused);
        return;
    }

    // On Unix, zero and negative ids can stand for process groups rather than one process, so they
    // are refused before they reach the script's arguments.
    if (m_config.processId <= 0) {
        failInstall(QStringLiteral("processus inconnu"));
        return;
    }
    QProcess script;
    script.setProgram(m_config.shell);
    script.setArguments(swapArguments(m_config.processId, appPath, *newApp, work));
    script.setStandardInputFile(QProcess::nullDevice());
    // Detached, so the script outlives both this QProcess object and the application. It has to be
    // started before quitApplication is called, while a failure can still be shown.
    if (!script.startDetached()) {
        failInstall(script.errorString());
        return;
    }
    // Cleared before the signal, so that a slot connected to installEnded already finds the
    // updater idle.
    m_updating = false;
    Q_EMIT installEnded(true);
    if (m_presenter)
        m_presenter->quitApplication();
}

Remote& shared() {
    // The first call needs an existing application object, which becomes the parent and deletes
    // the Remote with itself; the reference is good no longer than that. It starts without a
    // presenter, so alerts are answered with -1 until setPresenter is called.
    static Remote* remote = new Remote(Configuration::defaults(), {}, QCoreApplication::instance());
    return *remote;
}

} // namespace QuorRemote
