#pragma once

#include <QObject>
#include <functional>

#include "QuorRemote/Alerts.h"

class QQuickWindow;

// The updater's alerts as the kit's dark QML alert dialog (QuorKit.AlertDialog) in the
// application's window; the browser through the desktop's default handler; quitting through the
// application object.
namespace QuorRemote {

class QuickPresenter : public Presenter {
public:
    // `window` returns the window the alerts show in, a window made by QML (looked up at each
    // alert, so the presenter can be made before the window exists).
    explicit QuickPresenter(std::function<QQuickWindow*()> window = applicationWindow);

    // The application's first Qt Quick window, if there is one.
    static QQuickWindow* applicationWindow();

    // Brings the window forward and opens the alert; the first button is the default, Escape
    // answers the second when there are several. Without a window the alert counts as dismissed
    // (-1).
    void present(const Alert& alert, std::function<void(int)> answered) override;
    void openUrl(const QUrl& url) override;
    void quitApplication() override;

private:
    std::function<QQuickWindow*()> m_window;
};

} // namespace QuorRemote
