// glyphwick: the desktop window. Options: --screenshot OUT.png [PICTURE] draws the window once
// into a PNG and exits (see scripts/screenshots.sh).
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <cstdio>
#include <optional>

#include "QuorKit/AppShell.h"
#include "QuorKit/Bundle.h"
#include "QuorRemote/quick/UpdateSetup.h"
#include "app/AppStartup.h"
#include "app/Startup.h"
#include "i18n/Translations.h"
#include "model/ScanModel.h"
#include "ui/ContentState.h"
#include "ui/Setup.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quorGlyphwick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quortools.glyphwick"));
    Glyphwick::installTranslations();
    // appSlug, no settings handler, the menu's commands (the update checker starts after these).
    Glyphwick::configureShell();

    const Glyphwick::App::Arguments arguments = Glyphwick::App::parseArguments(QGuiApplication::arguments());
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(arguments.error));
        return 2;
    }

    // One window per user and display: a window already open takes the file and comes forward.
    auto& shell = QuorKit::AppShell::instance();
    const std::optional<QUrl> file = arguments.file.isEmpty() ? std::nullopt : std::optional<QUrl>(arguments.file);
    Glyphwick::InstanceClaim claim;
    if (arguments.screenshot.isEmpty()) {
        claim = Glyphwick::claimInstance(file);
        if (claim.role == QuorKit::SingleInstance::Role::forwarded)
            return 0;
    }
    // The file waits in the shell for the window's first appearance.
    if (file)
        shell.routeOpenedFile(*file);

    QQmlApplicationEngine engine;
    Glyphwick::ScanModel model;
    Glyphwick::Ui::ContentState* view = Glyphwick::Ui::setUp(engine, model);
    if (!view)
        return 1;
    view->setAboutName(QuorKit::aboutAppName());
    view->setPendingFile([&shell] { return shell.takePendingOpenURL(); }, [&shell] { shell.clearPendingOpenURL(); });
    QObject::connect(&shell, &QuorKit::AppShell::glyphwickOpenFile, view, &Glyphwick::Ui::ContentState::openRoutedFile);
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0))) {
        QObject::connect(&shell, &QuorKit::AppShell::activationRequested, window, [window] {
            window->show();
            window->raise();
            window->requestActivate();
        });
    }

    if (!arguments.screenshot.isEmpty())
        return Glyphwick::App::takeScreenshot(engine, *view, arguments);
    // The update checker: its menu item, its alerts in the window, the launch check.
    QuorRemote::setUpUpdates();
    return QGuiApplication::exec();
}
