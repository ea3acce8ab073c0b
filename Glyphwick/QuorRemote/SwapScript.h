#pragma once

#include <QString>
#include <QStringList>

// The script that replaces the installed application folder once the program has quit.
namespace QuorRemote {

// /bin/sh text that waits until process `pid` has exited, moves the folder $1 aside to
// "$1.old", copies $2 into $1 with `cp -a` and removes "$1.old" (or, when the copy fails,
// removes the partial copy and moves "$1.old" back), relaunches "$1/AppRun" detached in a
// session of its own, and removes the work folder $3. Every path is a positional parameter.
QString swapScript(qint64 pid);

// The arguments for /bin/sh: "-c", the script, "sh", then the three paths.
QStringList swapArguments(qint64 pid, const QString& appPath, const QString& newAppPath, const QString& workFolder);

} // namespace QuorRemote
