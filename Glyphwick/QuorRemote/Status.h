#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

#include "QuorKit/Bundle.h"

// The status document the maker's website publishes for a product, and the running bundle's
// build information it is compared with. Pure functions: no network, no settings.
namespace QuorRemote {

// The body of a status response: a JSON object at the top level, else nothing.
std::optional<QJsonObject> parseStatus(const QByteArray& body);

// "latest_build" when it is a JSON number with an integral value (booleans and strings are not
// numbers), else 0.
qint64 latestBuild(const QJsonObject& status);

// "latest_version" when it is text, else the decimal text of latestBuild.
QString latestVersionText(const QJsonObject& status);

// "notes" when it is text (possibly empty), else the empty text.
QString notes(const QJsonObject& status);

// "download_url" when it is text holding a valid absolute URL, else nothing.
std::optional<QUrl> downloadUrl(const QJsonObject& status);

// "signature" when it is text, else the empty text.
QString signatureText(const QJsonObject& status);

// A decimal integer with an optional leading '+' or '-' and nothing else; nothing for the empty
// text, any other character, or a value outside 64 bits.
std::optional<qint64> parseBuildNumber(const QString& text);

// CFBundleVersion parsed as a build number; 0 when absent, not text or not a number.
qint64 appBuildNumber(const QuorKit::Bundle& bundle);

// Why the application unpacked from an archive may not replace the running one: its
// CFBundleVersion must be a build number, equal to the `offered` build and greater than the
// `running` one. Nothing when it may.
std::optional<QString> unpackedBuildRefusal(const QuorKit::Bundle& unpacked, qint64 offered, qint64 running);

// CFBundleShortVersionString when it is text, else the decimal text of appBuildNumber.
QString appVersionString(const QuorKit::Bundle& bundle);

// CFBundleDisplayName, else CFBundleName, else "Cette application" (in both languages).
QString appDisplayName(const QuorKit::Bundle& bundle);

// The status document's address on the website: https://HOST/status/APP.json. `host` may carry
// a port ("127.0.0.1:8443"). Nothing when the result is not a valid https URL with a host.
std::optional<QUrl> statusUrl(const QString& host, const QString& app);

} // namespace QuorRemote
