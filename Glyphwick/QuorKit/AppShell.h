#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

// The process-wide shell state the window and the kit share: the product slug the kit is
// configured with, the file handed over by the system that the main view has not taken yet, and
// the settings handler the menus may call.
namespace QuorKit {

class AppShell : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appSlug READ appSlug NOTIFY appSlugChanged)
    Q_PROPERTY(QUrl pendingOpenURL READ pendingOpenURL NOTIFY pendingOpenURLChanged)
    // What the About panel shows, from the bundle information.
    Q_PROPERTY(QString aboutAppName READ aboutAppName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)
    Q_PROPERTY(QString websiteHost READ websiteHost CONSTANT)
    Q_PROPERTY(QUrl websiteUrl READ websiteUrl CONSTANT)
    Q_PROPERTY(QUrl iconSource READ iconSource WRITE setIconSource NOTIFY iconSourceChanged)

public:
    // The one shell object, made on first use (the application object must exist).
    static AppShell& instance();

    QString appSlug() const { return m_appSlug; }
    void setAppSlug(const QString& slug);

    QString aboutAppName() const;
    // CFBundleShortVersionString, else the application's version.
    QString version() const;
    // CFBundleVersion, else empty.
    QString buildNumber() const;
    QString websiteHost() const;
    // https://websiteHost
    QUrl websiteUrl() const;
    // The application icon the About panel shows.
    QUrl iconSource() const { return m_iconSource; }
    void setIconSource(const QUrl& source);

    // The file waiting for the main view; empty when there is none.
    QUrl pendingOpenURL() const { return m_pendingOpenURL; }
    // Reads and clears the waiting file (what the main view does when it first appears).
    Q_INVOKABLE QUrl takePendingOpenURL();
    // Clears the waiting file (the main view does it when the open-file signal reaches it).
    Q_INVOKABLE void clearPendingOpenURL();

    // A file the system asks the application to open: kept as the waiting file, then announced
    // through glyphwickOpenFile. An empty URL is ignored.
    Q_INVOKABLE void routeOpenedFile(const QUrl& url);
    // Several files at once: an empty list is ignored, only the first is routed.
    void routeOpenedFiles(const QList<QUrl>& urls);

    // The settings handler: absent unless registered; `runSettingsHandler` does nothing then.
    void setSettingsHandler(std::function<void()> handler) { m_settingsHandler = std::move(handler); }
    void clearSettingsHandler() { m_settingsHandler = nullptr; }
    bool hasSettingsHandler() const { return static_cast<bool>(m_settingsHandler); }
    void runSettingsHandler() const;

    // Asks the window to show the About panel (the window owns the dialog).
    Q_INVOKABLE void showAboutPanel();
    // Asks the window to come to the front (a second launch handed its file over).
    Q_INVOKABLE void activate();

Q_SIGNALS:
    void appSlugChanged();
    void iconSourceChanged();
    void pendingOpenURLChanged();
    // The open-file notification ("GlyphwickOpenFile"): carries the routed file's URL.
    void glyphwickOpenFile(const QUrl& url);
    void aboutPanelRequested();
    void activationRequested();

private:
    explicit AppShell(QObject* parent);
    void setPending(const QUrl& url);

    QString m_appSlug;
    QUrl m_pendingOpenURL;
    QUrl m_iconSource;
    std::function<void()> m_settingsHandler;
};

// Name of the open-file notification, as the signal above carries it.
inline constexpr char openFileNotification[] = "GlyphwickOpenFile";

// Runs `closure` on the main thread and returns once it has run: directly when called there,
// otherwise queued to the main thread's event loop while the caller waits.
void runOnMain(const std::function<void()>& closure);

} // namespace QuorKit
