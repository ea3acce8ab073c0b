#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// What the updater shows the user and asks of the desktop, behind an interface: the window
// supplies dialogs of its own, tests supply a scripted stand-in.
namespace QuorRemote {

struct Alert {
    QString message;     // the alert's title line
    QString informative; // the text under it
    QStringList buttons; // in the order shown; the first is the default
    bool operator==(const Alert&) const = default;
};

class Presenter {
public:
    virtual ~Presenter() = default;
    // Brings the application to the front and shows `alert` modally; calls `answered` once, on
    // the main thread, with the index of the chosen button.
    virtual void present(const Alert& alert, std::function<void(int)> answered) = 0;
    // Opens `url` with the desktop's default handler.
    virtual void openUrl(const QUrl& url) = 0;
    // Asks the application to quit (after the installer has handed over to its script).
    virtual void quitApplication() = 0;
};

// The offer's buttons by index.
inline constexpr int updateButton = 0, laterButton = 1, skipButton = 2;

// The offer of `version` of `appName`: notes (when not empty) above the version sentence;
// "Update", "Later", and "Skip this version" unless the check was asked for from the menu.
Alert offerAlert(const QString& appName, const QString& version, const QString& notes,
                 const QString& currentVersion, bool manual);
// The menu check found no newer build.
Alert upToDateAlert(const QString& appName, const QString& currentVersion);
// The menu check could not fetch the status document.
Alert checkFailedAlert();
// The installation failed with `description`; the user can fetch it by hand from `host`.
Alert installFailedAlert(const QString& description, const QString& host);

} // namespace QuorRemote
