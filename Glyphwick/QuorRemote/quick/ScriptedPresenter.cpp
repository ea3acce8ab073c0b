/*
 * Takes the place of alert dialogs by logging what the updater asks for and answering with a
 * preset button label. Alert lines separate their fields with tabs and their buttons with '|'.
 * Opening an address only logs it, whereas quitting is logged and then carried out.
 */
#include "QuorRemote/quick/ScriptedPresenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include "QuorKit/BuildInfo.h"

namespace QuorRemote {
namespace {

QString oneLine(QString text) {
    // Backslashes are doubled first, or the one added for a line break would be doubled too. A
    // line break and a literal backslash followed by n therefore stay distinct in the log.
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

} // namespace

ScriptedPresenter::ScriptedPresenter(QString logFile, QString answer)
    : m_logFile(std::move(logFile)), m_answer(std::move(answer)) {}

std::shared_ptr<ScriptedPresenter> ScriptedPresenter::fromEnvironment() {
    auto presenter = std::make_shared<ScriptedPresenter>(qEnvironmentVariable("QUOR_REMOTE_ALERT_LOG"),
                                                         qEnvironmentVariable("QUOR_REMOTE_ANSWER"));
    presenter->log(QStringLiteral("start %1 %2")
                       .arg(QuorKit::compiledBuildNumber())
                       .arg(QCoreApplication::applicationPid()));
    return presenter;
}

void ScriptedPresenter::log(const QString& line) const {
    // Opened anew for each line and closed on return, so a line is written out before the caller
    // goes on. With no file name, or when opening fails, the line is dropped.
    QFile file(m_logFile);
    if (m_logFile.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((line + QLatin1Char('\n')).toUtf8());
}

void ScriptedPresenter::present(const Alert& alert, std::function<void(int)> answered) {
    log(QStringLiteral("alert\t") + oneLine(alert.message) + QLatin1Char('\t') + oneLine(alert.informative) +
        QLatin1Char('\t') + alert.buttons.join(QLatin1Char('|')));
    // No answer, or one that names no button: what Escape gives, the second button ("Later")
    // when there are several, else the only one.
    int index = static_cast<int>(alert.buttons.indexOf(m_answer));
    if (m_answer.isEmpty() || index < 0)
        index = alert.buttons.size() > 1 ? 1 : 0;
    // Answered from the event loop, so present returns before the callback runs; the callback is
    // moved into the lambda because it must outlive this call.
    QTimer::singleShot(0, [answered = std::move(answered), index] { answered(index); });
}

void ScriptedPresenter::openUrl(const QUrl& url) {
    log(QStringLiteral("open ") + url.toString());
}

void ScriptedPresenter::quitApplication() {
    log(QStringLiteral("quit"));
    QCoreApplication::quit();
}

} // namespace QuorRemote
