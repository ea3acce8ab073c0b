// The program's start-up without its window, for the tests: it launches as glyphwick does
// (kit configuration, single instance, first file routed) and prints on standard output what
// happens, one line each: its role, the file the main view would take when it first appears,
// every file routed afterwards and every request to come forward.
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "QuorKit/AppShell.h"
#include "app/AppStartup.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    auto say = [&out](const QString& line) {
        out << line << Qt::endl;
    };
    const Glyphwick::Launch launched = Glyphwick::launch(app.arguments().mid(1), QDir::currentPath());
    using Role = QuorKit::SingleInstance::Role;
    if (launched.exit) {
        say(QStringLiteral("forwarded"));
        return 0;
    }
    say(launched.claim.role == Role::primary ? QStringLiteral("primary") : QStringLiteral("standalone"));

    auto& shell = QuorKit::AppShell::instance();
    say(QStringLiteral("appeared ") + shell.takePendingOpenURL().toString());
    QObject::connect(&shell, &QuorKit::AppShell::glyphwickOpenFile, [&](const QUrl& url) {
        shell.clearPendingOpenURL();
        say(QStringLiteral("open ") + url.toString());
    });
    QObject::connect(&shell, &QuorKit::AppShell::activationRequested, [&] { say(QStringLiteral("activate")); });
    return app.exec();
}
