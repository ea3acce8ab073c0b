/*
 * Connects the updater to the application: picks the presenter at compile time, adds the menu
 * entry and begins the launch check. The presenter is set before the start because an alert
 * without one counts as dismissed.
 */
#include "QuorRemote/quick/UpdateSetup.h"

#include <QCoreApplication>

#include "QuorKit/AppShell.h"
#include "QuorKit/MenuCommands.h"
#include "QuorRemote/quick/QuickPresenter.h"
#include "QuorRemote/quick/ScriptedPresenter.h"

namespace QuorRemote {

QString checkForUpdatesLabel() {
    return QCoreApplication::translate("QuorRemote", "Check for Updates…");
}

void setUpUpdates(Remote& remote) {
#ifdef QUOR_REMOTE_SCRIPTED_ALERTS
    // Builds made for the end-to-end update test answer their alerts from the environment.
    remote.setPresenter(ScriptedPresenter::fromEnvironment());
#else
    remote.setPresenter(std::make_shared<QuickPresenter>());
#endif
    // The menu entry keeps this guarded pointer, which turns null when the updater is destroyed.
    // It is tested inside the inner lambda, at the moment the check would run.
    QPointer<Remote> target(&remote);
    QuorKit::MenuCommands::instance().add({QStringLiteral("updates"), checkForUpdatesLabel(), QString(),
                                           QuorKit::MenuCommands::Section::appInfo, [target] {
                                               QuorKit::runOnMain([target] {
                                                   if (target)
                                                       target->checkForUpdates(true);
                                               });
                                           }});
    remote.start(QuorKit::AppShell::instance().appSlug());
}

} // namespace QuorRemote
