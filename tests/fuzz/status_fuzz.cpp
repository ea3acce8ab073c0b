// Fuzz target for the status document the website sends: bytes are parsed as the updater parses a
// status body, every field the offer and the installer read is taken from it, and the offer's
// alert is made; the same object is also read as an application's Info.json (which comes out of
// the downloaded archive) for its build number and the check that decides whether it may be
// installed. A field read in a way that breaks its contract aborts, which the driver (libFuzzer
// or the mutation loop) reports with the input. Everything stays in memory.
#include <QByteArray>
#include <QJsonValue>
#include <QtGlobal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "QuorKit/Bundle.h"
#include "QuorRemote/Alerts.h"
#include "QuorRemote/Signature.h"
#include "QuorRemote/Status.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "status_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace QuorRemote;
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto status = parseStatus(body);
    if (!status)
        return 0;

    const qint64 build = latestBuild(*status);
    const QJsonValue value = status->value(QStringLiteral("latest_build"));
    if (build != 0 && (!value.isDouble() || double(build) != value.toDouble()))
        fail("latest_build is not the document's integral number");
    const QString version = latestVersionText(*status);
    if (!status->value(QStringLiteral("latest_version")).isString() && version != QString::number(build))
        fail("the version text is not the build's when latest_version is not text");
    const auto url = downloadUrl(*status);
    if (url && (url->isRelative() || url->host().isEmpty() || !url->isValid()))
        fail("a download address without a scheme or a host was accepted");
    const Alert offer = offerAlert(QStringLiteral("quorGlyphwick"), version, notes(*status), QStringLiteral("1.0"), false);
    if (offer.buttons.size() != 3 || !offer.message.endsWith(version))
        fail("the offer does not show the version with three buttons");
    const auto signature = decodeBase64Strict(signatureText(*status));
    if (signature && signature->toBase64() != signatureText(*status).toLatin1())
        fail("strict Base64 accepted a text that is not the encoding of what it decoded to");

    // The same object as an unpacked application's bundle information.
    const QuorKit::Bundle bundle{QString(), *status};
    const qint64 bundleBuild = appBuildNumber(bundle);
    const bool lowest = bundleBuild == std::numeric_limits<qint64>::min();
    const auto refusal = unpackedBuildRefusal(bundle, bundleBuild, lowest ? bundleBuild : bundleBuild - 1);
    const auto text = bundle.text(QStringLiteral("CFBundleVersion"));
    if (refusal.has_value() != (!text || !parseBuildNumber(*text) || lowest))
        fail("an application holding the offered build, newer than the running one, was refused (or the other way)");
    if (!unpackedBuildRefusal(bundle, bundleBuild, bundleBuild))
        fail("an application no newer than the running one was accepted");
    appVersionString(bundle);
    appDisplayName(bundle);
    return 0;
}
