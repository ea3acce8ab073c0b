/*
 * Shows an updater alert as a QML dialog created on the spot in the application's window, and
 * carries the chosen button's index back to the caller. The dialog is built from a small inline
 * component with the window's own engine, and a helper object attached to it holds the callback
 * until the answer arrives. When the window, its engine or the dialog cannot be had, the callback
 * runs with -1 before present returns.
 */
#include "QuorRemote/quick/QuickPresenter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace QuorRemote {
namespace {

// Receives the dialog's finished(int) (a QML signal, connected by name) and passes the answer on
// once; the dialog goes with it.
class AlertAnswer : public QObject {
    Q_OBJECT
public:
    AlertAnswer(QObject* dialog, std::function<void(int)> answered)
        : QObject(dialog), m_answered(std::move(answered)) {}

public Q_SLOTS:
    void finish(int index) {
        // Emptied before the call, so a second finished signal finds no callback. The dialog is
        // still emitting its signal at this point, so it is deleted later, from the event loop.
        auto answered = std::exchange(m_answered, nullptr);
        parent()->deleteLater();
        if (answered)
            answered(index);
    }

private:
    std::function<void(int)> m_answered;
};

} // namespace

QuickPresenter::QuickPresenter(std::function<QQuickWindow*()> window) : m_window(std::move(window)) {}

QQuickWindow* QuickPresenter::applicationWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window))
            return quick;
    return nullptr;
}

void QuickPresenter::present(const Alert& alert, std::function<void(int)> answered) {
    QQuickWindow* window = m_window ? m_window() : nullptr;
    // A window that was not created by QML has no engine and takes the dismissed path as well.
    QQmlEngine* engine = window ? qmlEngine(window) : nullptr;
    if (!engine) {
        answered(-1);
        return;
    }
    QQmlComponent component(engine);
    component.setData("import QuorKit\nAlertDialog {}\n", QUrl(QStringLiteral("qrc:/QuorRemote/Alert.qml")));
    QObject* dialog = component.createWithInitialProperties({
        {QStringLiteral("parent"), QVariant::fromValue(window->contentItem())},
        {QStringLiteral("title"), alert.message},
        {QStringLiteral("text"), alert.informative},
        {QStringLiteral("buttons"), alert.buttons},
        {QStringLiteral("cancelIndex"), alert.buttons.size() > 1 ? 1 : 0},
    });
    if (!dialog) {
        qWarning("%s", qPrintable(component.errorString()));
        answered(-1);
        return;
    }
    // The `parent` property above places the dialog in the window; this parent gives ownership, so
    // a dialog left unanswered is destroyed with the window, and its helper with it.
    dialog->setParent(window);
    auto* answer = new AlertAnswer(dialog, std::move(answered));
    QObject::connect(dialog, SIGNAL(finished(int)), answer, SLOT(finish(int)));
    window->show();
    window->raise();
    window->requestActivate();
    // Opened last, once the answer is connected, so that no early finish is missed.
    QMetaObject::invokeMethod(dialog, "open");
}

void QuickPresenter::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void QuickPresenter::quitApplication() {
    QCoreApplication::quit();
}

} // namespace QuorRemote

#include "QuickPresenter.moc"
