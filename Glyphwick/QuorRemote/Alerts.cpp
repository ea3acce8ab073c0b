/*
 * Builds the updater's alerts as plain values of title, text and buttons; showing them and acting
 * on the answer is left to a Presenter. Button order matters, because the answer comes back as an
 * index.
 */
#include "QuorRemote/Alerts.h"

#include <QCoreApplication>

namespace QuorRemote {
namespace {

QString ok() {
    return QCoreApplication::translate("QuorRemote", "OK");
}

} // namespace

Alert offerAlert(const QString& appName, const QString& version, const QString& notes,
                 const QString& currentVersion, bool manual) {
    Alert alert;
    // Both values are filled in by one arg call, so a "%2" inside the name is not replaced by the
    // version.
    alert.message = QCoreApplication::translate("QuorRemote", "New version of %1: %2").arg(appName, version);
    if (!notes.isEmpty())
        alert.informative = notes + QStringLiteral("\n\n");
    // Only this sentence goes through arg, so percent signs in the notes stay untouched.
    alert.informative += QCoreApplication::translate("QuorRemote", "You have version %1. The app will relaunch by itself.")
                             .arg(currentVersion);
    alert.buttons = {QCoreApplication::translate("QuorRemote", "Update"),
                     QCoreApplication::translate("QuorRemote", "Later")};
    // Added last to match skipButton, index 2; a manual check offers only indexes 0 and 1.
    if (!manual)
        alert.buttons.append(QCoreApplication::translate("QuorRemote", "Skip this version"));
    return alert;
}

Alert upToDateAlert(const QString& appName, const QString& currentVersion) {
    return {QCoreApplication::translate("QuorRemote", "%1 is up to date").arg(appName),
            QCoreApplication::translate("QuorRemote", "Version %1 — no newer version for now.").arg(currentVersion),
            {ok()}};
}

Alert checkFailedAlert() {
    return {QCoreApplication::translate("QuorRemote", "Updates could not be checked"),
            QCoreApplication::translate("QuorRemote", "Check the internet connection and try again."),
            {ok()}};
}

Alert installFailedAlert(const QString& description, const QString& host) {
    return {QCoreApplication::translate("QuorRemote", "The update could not be installed"),
            description + QStringLiteral("\n\n") +
                QCoreApplication::translate("QuorRemote", "You can download it from %1.").arg(host),
            {ok()}};
}

} // namespace QuorRemote
