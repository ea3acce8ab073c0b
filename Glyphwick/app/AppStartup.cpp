/*
 * Runs the program's start before its window: configures the shell, reduces the command line to at
 * most one file URL and decides whether this process goes on. The shell comes first because the
 * instance claim derives its socket path from the slug set there. The file then either travels as
 * the start message to an instance that already runs or is routed through this process's own
 * shell.
 */
#include "app/AppStartup.h"

#include <QDir>
#include <QFileInfo>

#include "QuorKit/AppShell.h"
#include "QuorKit/MenuCommands.h"

namespace Glyphwick {

void configureShell() {
    auto& shell = QuorKit::AppShell::instance();
    shell.setAppSlug(QStringLiteral("glyphwick"));
    shell.clearSettingsHandler();
    shell.setIconSource(appIconUrl());
    QuorKit::addStandardCommands(QuorKit::MenuCommands::instance());
}

std::optional<QUrl> openedFileUrl(const QString& argument, const QString& workingDir) {
    if (argument.isEmpty())
        return std::nullopt;
    if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile())
            return std::nullopt;
        return url;
    }
    // An absolute argument ignores `workingDir`; with "/data" as that folder, "a/../b.txt" becomes
    // "/data/b.txt".
    const QString path = QDir::cleanPath(QDir(workingDir).absoluteFilePath(argument));
    // Another scheme (http:, ...) is not a file on this machine, unless a file has that name.
    const qsizetype colon = argument.indexOf(QLatin1Char(':'));
    if (colon > 1 && !argument.left(colon).contains(QLatin1Char('/')) && !QFileInfo::exists(path)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

std::optional<QUrl> firstOpenedFile(const QStringList& arguments, const QString& workingDir) {
    for (const QString& argument : arguments) {
        if (auto url = openedFileUrl(argument, workingDir))
            return url;
    }
    return std::nullopt;
}

InstanceClaim claimInstance(const std::optional<QUrl>& file) {
    using Role = QuorKit::SingleInstance::Role;
    const auto path = QuorKit::instanceSocketPath(QuorKit::AppShell::instance().appSlug());
    // Without a socket path the claim keeps its default role, standalone, and launch goes on
    // without a hand-over.
    if (!path)
        return {};
    auto instance = std::make_unique<QuorKit::SingleInstance>(*path);
    const QByteArray message = file ? file->toString(QUrl::FullyEncoded).toUtf8() : QByteArray();
    const Role role = instance->start(message);
    // Only the primary instance keeps the object, which has to live on to receive messages; for
    // other roles it is destroyed on return.
    if (role != Role::primary)
        return {role, nullptr};
    QObject::connect(instance.get(), &QuorKit::SingleInstance::messageReceived, [](const QByteArray& received) {
        auto& shell = QuorKit::AppShell::instance();
        const QUrl url(QString::fromUtf8(received), QUrl::StrictMode);
        // Only local files: the socket is this user's own, but a message stays outside input.
        if (url.isValid() && url.isLocalFile())
            shell.routeOpenedFile(url);
        // Runs for a refused message too: a later launch without a file sends an empty one, which
        // routes nothing and just brings the window forward.
        shell.activate();
    });
    return {role, std::move(instance)};
}

Launch launch(const QStringList& fileArguments, const QString& workingDir) {
    configureShell();
    Launch result;
    result.file = firstOpenedFile(fileArguments, workingDir);
    result.claim = claimInstance(result.file);
    result.exit = result.claim.role == QuorKit::SingleInstance::Role::forwarded;
    if (!result.exit && result.file)
        QuorKit::AppShell::instance().routeOpenedFile(*result.file);
    return result;
}

QUrl appIconUrl() {
    return QUrl(QStringLiteral("qrc:/glyphwick/com.quortools.glyphwick.svg"));
}

} // namespace Glyphwick
