/*
 * Keeps the shell state that the window and the menus share and reports changes to it by signal.
 * An opened file goes through routeOpenedFile, which stores it before announcing it, and it stays
 * stored until a view takes or clears it. Window actions are only requested by signal; this code
 * never touches a window itself.
 */
#include "QuorKit/AppShell.h"

#include <QCoreApplication>
#include <QThread>

#include "QuorKit/Bundle.h"

namespace QuorKit {

AppShell::AppShell(QObject* parent) : QObject(parent) {}

AppShell& AppShell::instance() {
    // Parented to the application so that it lives on the main thread and goes with it.
    static AppShell* const shell = new AppShell(QCoreApplication::instance());
    return *shell;
}

void AppShell::setAppSlug(const QString& slug) {
    if (m_appSlug == slug)
        return;
    m_appSlug = slug;
    Q_EMIT appSlugChanged();
}

QString AppShell::aboutAppName() const {
    return QuorKit::aboutAppName();
}

QString AppShell::version() const {
    // Only a missing or non-text entry falls back to the application's version; an entry holding
    // empty text is returned as it is.
    return mainBundle()
        .text(QStringLiteral("CFBundleShortVersionString"))
        .value_or(QCoreApplication::applicationVersion());
}

QString AppShell::buildNumber() const {
    return mainBundle().text(QStringLiteral("CFBundleVersion")).value_or(QString());
}

QString AppShell::websiteHost() const {
    return QuorKit::websiteHost();
}

QUrl AppShell::websiteUrl() const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(QuorKit::websiteHost(), QUrl::StrictMode); // host, or host:port
    return url;
}

void AppShell::setIconSource(const QUrl& source) {
    if (m_iconSource == source)
        return;
    m_iconSource = source;
    Q_EMIT iconSourceChanged();
}

void AppShell::setPending(const QUrl& url) {
    if (m_pendingOpenURL == url)
        return;
    m_pendingOpenURL = url;
    Q_EMIT pendingOpenURLChanged();
}

QUrl AppShell::takePendingOpenURL() {
    // Copied before the clear, which overwrites the member; a second call returns an empty URL and
    // emits nothing.
    const QUrl url = m_pendingOpenURL;
    setPending(QUrl());
    return url;
}

void AppShell::clearPendingOpenURL() {
    setPending(QUrl());
}

void AppShell::routeOpenedFile(const QUrl& url) {
    if (url.isEmpty())
        return;
    // Pending first, so that a view made while the signal is delivered still finds the file.
    m_pendingOpenURL = url;
    // Emitted directly, without setPending's equality test, so opening the same file twice in a
    // row is announced both times.
    Q_EMIT pendingOpenURLChanged();
    Q_EMIT glyphwickOpenFile(url);
}

void AppShell::routeOpenedFiles(const QList<QUrl>& urls) {
    if (!urls.isEmpty())
        routeOpenedFile(urls.first());
}

void AppShell::runSettingsHandler() const {
    if (m_settingsHandler)
        m_settingsHandler();
}

void AppShell::showAboutPanel() {
    Q_EMIT activationRequested();
    Q_EMIT aboutPanelRequested();
}

void AppShell::activate() {
    Q_EMIT activationRequested();
}

void runOnMain(const std::function<void()>& closure) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call from the main thread to itself would deadlock, and without an
    // application there is no object to queue on.
    if (!app || QThread::currentThread() == app->thread()) {
        closure();
        return;
    }
    QMetaObject::invokeMethod(app, closure, Qt::BlockingQueuedConnection);
}

} // namespace QuorKit
