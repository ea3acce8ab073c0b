/*
 * Turns the status document and the bundle's version texts into values that can be compared, and
 * builds the address the document is fetched from. A missing or mistyped build becomes 0 and a
 * missing text becomes empty or a substitute, while an unusable URL gives nothing. Build texts
 * from both bundles pass through one parser; an unreadable running build counts as 0, but an
 * unreadable unpacked one is a refusal.
 */
#include "QuorRemote/Status.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace QuorRemote {

std::optional<QJsonObject> parseStatus(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

qint64 latestBuild(const QJsonObject& status) {
    const QJsonValue value = status.value(QStringLiteral("latest_build"));
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // 2^63 is the first double past the 64-bit range; integral values below it convert exactly.
    constexpr double limit = 9223372036854775808.0;
    // These tests come before the cast because converting a double outside the target range is
    // undefined. 4096.0 passes, 4096.5 fails the trunc test, and -2^63 is let through because it
    // fits.
    if (!std::isfinite(number) || number != std::trunc(number) || number >= limit || number < -limit)
        return 0;
    return static_cast<qint64>(number);
}

QString latestVersionText(const QJsonObject& status) {
    const QJsonValue value = status.value(QStringLiteral("latest_version"));
    if (value.isString())
        return value.toString();
    return QString::number(latestBuild(status));
}

QString notes(const QJsonObject& status) {
    return status.value(QStringLiteral("notes")).toString();
}

std::optional<QUrl> downloadUrl(const QJsonObject& status) {
    const QJsonValue value = status.value(QStringLiteral("download_url"));
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString signatureText(const QJsonObject& status) {
    return status.value(QStringLiteral("signature")).toString();
}

std::optional<qint64> parseBuildNumber(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, which reaches the one extra value of the negative range.
    qint64 value = 0;
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests whether the next step would pass min, before it can overflow. After
        // 922337203685477580 a digit 8 gives the bound -922337203685477580 and is accepted,
        // landing exactly on min; a digit 9 gives -922337203685477579, since division rounds
        // toward zero, and is refused.
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // min has no positive counterpart: 9223372036854775808 is refused here, while the same
        // digits after a minus sign are kept.
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

qint64 appBuildNumber(const QuorKit::Bundle& bundle) {
    const auto text = bundle.text(QStringLiteral("CFBundleVersion"));
    if (!text)
        return 0;
    return parseBuildNumber(*text).value_or(0);
}

std::optional<QString> unpackedBuildRefusal(const QuorKit::Bundle& unpacked, qint64 offered, qint64 running) {
    const auto text = unpacked.text(QStringLiteral("CFBundleVersion"));
    const auto build = text ? parseBuildNumber(*text) : std::nullopt;
    if (!build)
        return QStringLiteral("version de l'application introuvable dans l'archive");
    if (*build != offered)
        return QStringLiteral("l'archive contient la version %1 au lieu de %2").arg(*build).arg(offered);
    // Reached only when the archive matches the offer, so this refuses an offer that is not newer
    // itself: offered 118 while 118 runs passes the test above and stops here.
    if (*build <= running)
        return QStringLiteral("la version %1 de l'archive n'est pas plus récente que la version installée (%2)")
            .arg(*build)
            .arg(running);
    return std::nullopt;
}

QString appVersionString(const QuorKit::Bundle& bundle) {
    return bundle.text(QStringLiteral("CFBundleShortVersionString"))
        .value_or(QString::number(appBuildNumber(bundle)));
}

QString appDisplayName(const QuorKit::Bundle& bundle) {
    if (auto name = bundle.text(QStringLiteral("CFBundleDisplayName")))
        return *name;
    if (auto name = bundle.text(QStringLiteral("CFBundleName")))
        return *name;
    return QStringLiteral("Cette application");
}

std::optional<QUrl> statusUrl(const QString& host, const QString& app) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Set as a whole authority so that a port is split off the host; a user name would be accepted
    // here too, which is why userInfo is tested below.
    url.setAuthority(host, QUrl::StrictMode);
    // In decoded mode a '%', '?' or '#' in `app` is an ordinary path character and cannot begin an
    // escape, a query or a fragment.
    url.setPath(QStringLiteral("/status/") + app + QStringLiteral(".json"), QUrl::DecodedMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace QuorRemote
