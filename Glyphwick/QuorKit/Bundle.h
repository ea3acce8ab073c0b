#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The application bundle on Linux: a folder named NAME.app that holds Info.json (the bundle
// keys: CFBundleIdentifier, CFBundleDisplayName, CFBundleName, CFBundleShortVersionString,
// CFBundleVersion), the AppRun launcher and usr/bin with the programs.
namespace QuorKit {

struct Bundle {
    QString path;     // the bundle folder; empty for a program run from a build tree
    QJsonObject info; // Info.json's top-level object; empty when absent or unreadable

    // Info.json's entry under `key` when it is present and text.
    std::optional<QString> text(const QString& key) const;
    // CFBundleIdentifier when present and text, else the empty text.
    QString identifier() const;
};

// The folder at `path` opened as a bundle: its Info.json must be a JSON object. Absent for a
// folder without a readable Info.json.
std::optional<Bundle> openBundle(const QString& path);

// The bundle that holds a program in `programDir`: the installed layout NAME.app/usr/bin/PROGRAM
// gives NAME.app; otherwise (a build tree) no bundle path, with the Info.json found next to the
// program as its information when there is one.
Bundle bundleOfProgram(const QString& programDir);

// The running program's bundle, read once on first use (the application object must exist).
const Bundle& mainBundle();

// The name in the About item and panel: CFBundleDisplayName when it is text, else "quorTools".
QString aboutAppName(const Bundle& bundle = mainBundle());

// The maker's website host, set at build time (CMake cache variable QUOR_WEBSITE_HOST).
QString websiteHost();

} // namespace QuorKit
