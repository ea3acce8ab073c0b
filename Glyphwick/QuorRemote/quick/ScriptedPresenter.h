#pragma once

#include <QString>
#include <memory>

#include "QuorRemote/Remote.h"

namespace QuorRemote {

// Alerts answered without a window, for builds that test updates from end to end: each alert,
// opened address and quit is appended as one line to a log file, and each alert is answered with
// the button whose label is `answer` (else the first).
class ScriptedPresenter : public Presenter {
public:
    ScriptedPresenter(QString logFile, QString answer);
    // Log file from QUOR_REMOTE_ALERT_LOG, answer from QUOR_REMOTE_ANSWER; logs the start of
    // `remote`'s program ("start BUILD PID").
    static std::shared_ptr<ScriptedPresenter> fromEnvironment(const Remote& remote);

    void present(const Alert& alert, std::function<void(int)> answered) override;
    void openUrl(const QUrl& url) override;
    void quitApplication() override;

    void log(const QString& line) const;

private:
    QString m_logFile;
    QString m_answer;
};

} // namespace QuorRemote
