/*
 * Turns the command line into an Arguments value, wires the shell's signals to the window, and can
 * drive that window without a user to save one picture of it. Parsing comes first, and its error
 * must be checked before the other fields are used. takeScreenshot stands in for the normal event
 * loop: it pumps events itself while the model loads and scans. Its waits are bounded and their
 * results ignored, so a slow step leads to an early picture, not to a failure.
 */
#include "app/Startup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <cstdio>

#include "QuorKit/AppShell.h"
#include "app/AppStartup.h"
#include "model/ScanModel.h"
#include "ui/ContentState.h"
#include "ui/ResultListModel.h"

namespace Glyphwick::App {

Arguments parseArguments(const QStringList& arguments) {
    Arguments parsed;
    // Element 0 is the program's own name. The first error ends the walk, with the options read so
    // far left in the result.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--screenshot")) {
            if (i + 1 >= arguments.size()) {
                parsed.error = QStringLiteral("glyphwick: --screenshot needs a file name");
                return parsed;
            }
            parsed.screenshot = arguments[++i];
        } else if (argument == QStringLiteral("--scan")) {
            parsed.scan = true;
        } else if (argument == QStringLiteral("--results")) {
            parsed.results = true;
        } else if (argument == QStringLiteral("--overlay")) {
            parsed.results = parsed.overlay = true;
        } else if (argument == QStringLiteral("--line") && i + 1 < arguments.size()) {
            parsed.results = true;
            // Text that is no number gives 0, which takeScreenshot treats as no line chosen,
            // though the results are still asked for. A final --line without a value fails the
            // condition above and ends as an unknown option.
            parsed.line = arguments[++i].toInt();
        } else if (argument == QStringLiteral("--same-shapes")) {
            parsed.results = parsed.sameShapes = true;
        } else if (argument == QStringLiteral("--reading")) {
            parsed.reading = true;
        } else if (argument == QStringLiteral("--refining")) {
            parsed.refining = true;
        } else if (argument == QStringLiteral("--tab")) {
            bool number = false;
            // With nothing after --tab, `number` stays false, so a missing count and one such as
            // `x` end in the same error.
            parsed.tabs = i + 1 < arguments.size() ? arguments[++i].toInt(&number) : 0;
            if (!number || parsed.tabs < 0 || parsed.tabs > 500) {
                parsed.error = QStringLiteral("glyphwick: --tab needs a number of presses (0 to 500)");
                return parsed;
            }
        } else if (argument.startsWith(QStringLiteral("--"))) {
            parsed.error = QStringLiteral("glyphwick: unknown option %1").arg(argument);
            return parsed;
        } else if (!parsed.file) {
            parsed.file = openedFileUrl(argument, QDir::currentPath());
        }
    }
    return parsed;
}

void connectShell(Ui::ContentState& view, QQuickWindow* window) {
    auto& shell = QuorKit::AppShell::instance();
    view.setPendingFile([&shell] { return shell.takePendingOpenURL(); }, [&shell] { shell.clearPendingOpenURL(); });
    QObject::connect(&shell, &QuorKit::AppShell::glyphwickOpenFile, &view, &Ui::ContentState::openRoutedFile);
    // Without a window only the activation link is left out; files still reach the view. With
    // `window` as context object, Qt drops the connection when the window is destroyed, so the
    // lambda cannot run on a dead pointer.
    if (window)
        QObject::connect(&shell, &QuorKit::AppShell::activationRequested, window, [window] {
            window->show();
            window->raise();
            window->requestActivate();
        });
}

namespace {

// Runs the event loop until `done` holds or `seconds` pass.
bool runUntil(const std::function<bool()>& done, int seconds) {
    const QDeadlineTimer deadline(seconds * 1000);
    // The condition is tested before the deadline, so one that already holds returns true even
    // with no time left.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace

int takeScreenshot(QQmlApplicationEngine& engine, Ui::ContentState& view, const Arguments& arguments) {
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    ScanModel* model = view.model();
    if (!window || !model)
        return 1;
    runUntil([&] { return window->isExposed() && model->faceCount() > 0; }, 60);
    if (arguments.reading) {
        // While the picture is read: a moment for the busy state to be drawn.
        const QDeadlineTimer drawn(150);
        runUntil([&] { return drawn.hasExpired() || !model->loading(); }, 5);
        // Grabbed before the load ends, since afterwards the busy state is gone. The wait that
        // follows gives the load time to finish before the caller destroys the model.
        const QImage shot = window->grabWindow();
        runUntil([&] { return !model->loading(); }, 600);
        if (shot.isNull() || !shot.save(arguments.screenshot)) {
            std::fprintf(stderr, "glyphwick: cannot write %s\n", qPrintable(arguments.screenshot));
            return 4;
        }
        return 0;
    }
    runUntil([&] { return !model->loading(); }, 600);
    // At most one branch runs: --refining wins over --scan, and --scan over --results and the
    // options that imply it.
    if (arguments.refining && model->hasPicture()) {
        model->startScan();
        runUntil([&] { return !model->scanning() || model->progress() >= 1; }, 1800);
    } else if (arguments.scan && model->hasPicture()) {
        model->startScan();
        // A moment into the scan, so that the bar shows some progress.
        runUntil([&] { return !model->scanning() || model->progress() >= 0.3; }, 600);
    } else if (arguments.results && model->hasPicture()) {
        model->startScan();
        runUntil([&] { return !model->scanning(); }, 1800);
        // Cards are made once the list is laid out.
        runUntil([&] { return view.results()->count() == 0 || view.results()->rowCount() > 0; }, 5);
        if (arguments.line > 0)
            model->setShownLine(arguments.line - 1);
        if (arguments.sameShapes) {
            const QDeadlineTimer laidOut(300);
            runUntil([&] { return laidOut.hasExpired(); }, 5);
            for (auto* list : window->contentItem()->findChildren<QQuickItem*>(QStringLiteral("sameShapesList")))
                if (list->isVisible()) {
                    list->setProperty("expanded", true);
                    break;
                }
        }
        if (arguments.overlay) {
            const QDeadlineTimer laidOut(300);
            runUntil([&] { return laidOut.hasExpired(); }, 5);
            view.zoom(0);
        }
    }
    // Pictures load asynchronously: give them a moment to reach the screen.
    const QDeadlineTimer settle(800);
    // A running scan goes on during this wait, so a --scan shot may show more than the 30 percent
    // waited for above.
    runUntil([&] { return settle.hasExpired(); }, 5);
    for (int i = 0; i < arguments.tabs; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
        // sendEvent delivers at once and takes no ownership, so events on the stack are enough.
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
        QCoreApplication::processEvents();
    }
    if (arguments.tabs > 0) {
        const QDeadlineTimer moved(300);
        runUntil([&] { return moved.hasExpired(); }, 5);
    }
    const QImage shot = window->grabWindow();
    // Cancelled only after the grab, so that the picture still shows the scan under way.
    if (arguments.scan || arguments.refining)
        model->cancelScan();
    if (shot.isNull() || !shot.save(arguments.screenshot)) {
        std::fprintf(stderr, "glyphwick: cannot write %s\n", qPrintable(arguments.screenshot));
        return 4;
    }
    return 0;
}

} // namespace Glyphwick::App
