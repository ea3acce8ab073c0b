#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

#include "QuorKit/SingleInstance.h"

// The start-up of the glyphwick program around its window: the kit's configuration, the file
// named on the command line, and the hand-over to an instance that already runs.
namespace Glyphwick {

// Sets the kit up for this application, in this order: appSlug "glyphwick", no settings handler,
// then the menu's standard commands (About, Quit).
void configureShell();

// A command-line argument as the URL of the file it names: a file: URL as it stands, anything
// else a path taken from `workingDir`. Absent for an empty argument or another URL scheme.
std::optional<QUrl> openedFileUrl(const QString& argument, const QString& workingDir);

// The file the program was asked to open: the first of `arguments` that names one; the others
// are dropped.
std::optional<QUrl> firstOpenedFile(const QStringList& arguments, const QString& workingDir);

// Makes this process the one instance of the user's display, or hands `file` (or, without one,
// just the wish to come forward) to the instance that runs. While this process is the one
// instance, a later launch's file is routed through QuorKit::AppShell and the window asked to
// come forward. The returned object keeps the socket open; `role` says what happened.
struct InstanceClaim {
    QuorKit::SingleInstance::Role role = QuorKit::SingleInstance::Role::standalone;
    std::unique_ptr<QuorKit::SingleInstance> instance;
};
InstanceClaim claimInstance(const std::optional<QUrl>& file);

// The program's start before its window: configureShell, then claimInstance with the first file
// of `fileArguments`. When this process goes on (`exit` false), that file is routed through
// QuorKit::AppShell, where the main view takes it when it first appears.
struct Launch {
    InstanceClaim claim;
    std::optional<QUrl> file;
    bool exit = false; // another instance took the file: leave with status 0
};
Launch launch(const QStringList& fileArguments, const QString& workingDir);

// The application icon in the program's resources.
QUrl appIconUrl();

} // namespace Glyphwick
