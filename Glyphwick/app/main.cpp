// glyphwick: the desktop window. Options: --screenshot OUT.png [PICTURE] draws the window once
// into a PNG and exits (see scripts/screenshots.sh).
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <cstdio>
#include <utility>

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
    Glyphwick::configureShell();

    const Glyphwick::App::Arguments arguments = Glyphwick::App::parseArguments(QGuiApplication::arguments());
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(arguments.error));
        return 2;
    }

    QQmlApplicationEngine engine;
    Glyphwick::ScanModel model;
    Glyphwick::Ui::ContentState* view = Glyphwick::Ui::setUp(engine, model);
    if (!view)
        return 1;
    view->setAboutName(QuorKit::aboutAppName());
    // The file named on the command line waits for the window's first appearance.
    QUrl pending = arguments.file;
    view->setPendingFile([&pending] { return std::exchange(pending, QUrl()); }, [&pending] { pending.clear(); });

    if (arguments.screenshot.isEmpty())
        QuorRemote::setUpUpdates(); // the update checker: menu item, alerts in the window, launch check
    if (!arguments.screenshot.isEmpty())
        return Glyphwick::App::takeScreenshot(engine, *view, arguments);
    return QGuiApplication::exec();
}
