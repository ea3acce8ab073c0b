#pragma once

#include <QString>

#include "QuorRemote/Remote.h"

namespace QuorRemote {

// The updater in the application, called once at start-up after the kit is configured (product
// slug set, the menu's standard commands added): alerts in the application's window (the
// program imports the QML module QuorKit), "Check for Updates…" in the primary menu after About,
// and the launch check for the kit's product slug.
void setUpUpdates(Remote& remote = shared());

// The menu item's label in the user's language.
QString checkForUpdatesLabel();

} // namespace QuorRemote
