#pragma once

#include <QString>
#include <memory>

#include "QuorRemote/Alerts.h"

namespace QuorRemote {

// Alerts answered without a window, for builds that test updates from end to end: each alert,
// opened address and quit is appended as one line to a log file, and each alert is answered with
// the button whose label is `answer`; without one (or with one that names no button), with the
// second button ("Later") when there are several, so that nothing is installed unasked.
class ScriptedPresenter : public Presenter {
public:
    ScriptedPresenter(QString logFile, QString answer);
    // Log file from QUOR_REMOTE_ALERT_LOG, answer from QUOR_REMOTE_ANSWER; logs the start of the
    // program with the build it was compiled as and its process ("start BUILD PID").
    static std::shared_ptr<ScriptedPresenter> fromEnvironment();

    void present(const Alert& alert, std::function<void(int)> answered) override;
    void openUrl(const QUrl& url) override;
    void quitApplication() override;

    void log(const QString& line) const;

private:
    QString m_logFile;
    QString m_answer;
};

} // namespace QuorRemote
