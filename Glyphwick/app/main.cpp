// glyphwick: the desktop window. `glyphwick [PICTURE]` opens the window (or hands PICTURE to
// the window already open on this display); `glyphwick --version` prints the version and the
// build the program was compiled as; --screenshot OUT.png [--scan | --refining | --results |
// --overlay | --line N | --same-shapes | --reading] [--tab N] [PICTURE] draws the window once
// into OUT.png and exits (scripts/screenshots.sh).
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>
#include <cstring>

#include "QuorKit/AppShell.h"
#include "QuorKit/BuildInfo.h"
#include "QuorKit/Bundle.h"
#include "QuorRemote/quick/UpdateSetup.h"
#include "app/AppStartup.h"
#include "app/Startup.h"
#include "i18n/Translations.h"
#include "model/ScanModel.h"
#include "ui/ContentState.h"
#include "ui/Setup.h"

int main(int argc, char** argv) {
    // Answered before the window system is reached: scripts ask an installed program its build.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", qPrintable(QuorKit::versionLine()));
            return 0;
        }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quorGlyphwick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quortools.glyphwick"));
    Glyphwick::installTranslations();
    Glyphwick::configureShell();

    const auto arguments = Glyphwick::App::parseArguments(QGuiApplication::arguments());
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(arguments.error));
        return 2;
    }
    auto& shell = QuorKit::AppShell::instance();
    Glyphwick::InstanceClaim claim;
    if (arguments.screenshot.isEmpty()) {
        // A window already open on this display takes the file and comes forward.
        claim = Glyphwick::claimInstance(arguments.file);
        if (claim.role == QuorKit::SingleInstance::Role::forwarded)
            return 0;
    }
    if (arguments.file)
        shell.routeOpenedFile(*arguments.file);

    QQmlApplicationEngine engine;
    Glyphwick::ScanModel model;
    Glyphwick::Ui::ContentState* view = Glyphwick::Ui::setUp(engine, model);
    if (!view)
        return 1;
    Glyphwick::App::connectShell(*view, qobject_cast<QQuickWindow*>(engine.rootObjects().value(0)));

    if (!arguments.screenshot.isEmpty())
        return Glyphwick::App::takeScreenshot(engine, *view, arguments);
    // The update checker: its menu item, its alerts in the window, the launch check.
    QuorRemote::setUpUpdates();
    return QGuiApplication::exec();
}
