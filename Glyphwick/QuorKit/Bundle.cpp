/*
 * Finds the program's Info.json and serves its entries as optional text. bundleOfProgram tries the
 * installed folder layout first and then the program's own folder; mainBundle keeps that result
 * for the whole run, so later edits to the file go unseen.
 */
#include "QuorKit/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace QuorKit {
namespace {

// Info.json files are a few hundred bytes; anything far larger is not one.
constexpr qint64 maxInfoBytes = 1 << 20;

std::optional<QJsonObject> readInfo(const QString& file) {
    QFile f(file);
    // The size is tested before readAll, so a file above 1 MiB is never loaded.
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxInfoBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

std::optional<QString> Bundle::text(const QString& key) const {
    const QJsonValue value = info.value(key);
    // A number such as 42 counts as absent rather than being converted, so callers use their
    // fallback.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString Bundle::identifier() const {
    return text(QStringLiteral("CFBundleIdentifier")).value_or(QString());
}

std::optional<Bundle> openBundle(const QString& path) {
    auto info = readInfo(QDir(path).filePath(QStringLiteral("Info.json")));
    if (!info)
        return std::nullopt;
    return Bundle{QDir(path).absolutePath(), std::move(*info)};
}

Bundle bundleOfProgram(const QString& programDir) {
    const QDir bin(programDir);
    // NAME.app/usr/bin/PROGRAM
    if (bin.dirName() == QStringLiteral("bin")) {
        QDir root = bin;
        // Each cdUp moves root one level: /opt/X.app/usr/bin becomes /opt/X.app/usr, then
        // /opt/X.app, whose name is tested last.
        if (root.cdUp() && root.dirName() == QStringLiteral("usr") && root.cdUp() &&
            root.dirName().endsWith(QStringLiteral(".app"))) {
            if (auto bundle = openBundle(root.absolutePath()))
                return *bundle;
        }
    }
    // Also reached when the .app folder has no readable Info.json; the empty path then marks the
    // result as no bundle.
    return Bundle{QString(), readInfo(bin.filePath(QStringLiteral("Info.json"))).value_or(QJsonObject())};
}

const Bundle& mainBundle() {
    static const Bundle bundle = bundleOfProgram(QCoreApplication::applicationDirPath());
    return bundle;
}

QString aboutAppName(const Bundle& bundle) {
    return bundle.text(QStringLiteral("CFBundleDisplayName")).value_or(QStringLiteral("quorTools"));
}

QString websiteHost() {
    return QStringLiteral(QUOR_WEBSITE_HOST);
}

} // namespace QuorKit
