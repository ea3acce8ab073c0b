#include "QuorRemote/SwapScript.h"

namespace QuorRemote {

QString swapScript(qint64 pid) {
    // The old folder is only ever removed after a complete copy, and only moved back when it was
    // moved aside: a failure before the move leaves the installed folder as it was.
    return QStringLiteral("while kill -0 ") + QString::number(pid) +
           QStringLiteral(
               " 2>/dev/null; do sleep 0.3; done\n"
               "rm -rf \"$1.old\" && mv \"$1\" \"$1.old\" && "
               "{ if cp -a \"$2\" \"$1\"; then rm -rf \"$1.old\"; else rm -rf \"$1\"; mv \"$1.old\" \"$1\"; fi; }\n"
               "setsid -f \"$1/AppRun\" </dev/null >/dev/null 2>&1\n"
               "rm -rf \"$3\"");
}

QStringList swapArguments(qint64 pid, const QString& appPath, const QString& newAppPath, const QString& workFolder) {
    return {QStringLiteral("-c"), swapScript(pid), QStringLiteral("sh"), appPath, newAppPath, workFolder};
}

} // namespace QuorRemote
