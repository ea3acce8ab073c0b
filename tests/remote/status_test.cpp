// The status document, build numbers, bundle names, alert texts and signatures: pure functions.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "QuorRemote/Alerts.h"
#include "QuorRemote/Signature.h"
#include "QuorRemote/Status.h"
#include "remote_test_support.h"

using namespace QuorRemote;
using RemoteTest::tx;

namespace {

// A text that does not parse becomes an empty object, the same as "{}". A case that expects a
// fallback therefore needs valid JSON, or it passes without its field being looked at.
QJsonObject status(const char* json) {
    return parseStatus(json).value_or(QJsonObject());
}

// The bundle is put together in memory from a path and a parsed information object, so these tests
// need no folder on disk.
QuorKit::Bundle bundle(const char* json) {
    return {QStringLiteral("/x.app"), status(json)};
}

} // namespace

// The array and the quoted string are valid JSON but not objects; the cut-off object and the empty
// text do not parse at all. The four are refused alike, with no value.
TEST(Status, OnlyAJsonObjectIsAStatusDocument) {
    EXPECT_TRUE(parseStatus(R"({"latest_build": 3, "other": [1]})"));
    EXPECT_FALSE(parseStatus("[1, 2]"));
    EXPECT_FALSE(parseStatus("\"text\""));
    EXPECT_FALSE(parseStatus("{\"a\": "));
    EXPECT_FALSE(parseStatus(""));
}

// Zero stands for "no usable number". 58.0 counts because its value is whole, while 57.5 has a
// fraction, "57" is a string that is not converted, and 1e300 does not fit a qint64. The last case
// is 2^53, up to which a double holds every integer exactly. Negative numbers pass through
// unchanged.
TEST(Status, LatestBuildIsAnIntegralNumberOrZero) {
    const struct {
        const char* json;
        qint64 build;
    } cases[] = {
        {R"({"latest_build": 57})", 57},
        {R"({"latest_build": 58.0})", 58},
        {R"({"latest_build": -3})", -3},
        {R"({"latest_build": "57"})", 0},
        {R"({})", 0},
        {R"({"latest_build": 57.5})", 0},
        {R"({"latest_build": true})", 0},
        {R"({"latest_build": null})", 0},
        {R"({"latest_build": 1e300})", 0},
        {R"({"latest_build": 9007199254740992})", 9007199254740992},
    };
    for (const auto& c : cases)
        EXPECT_EQ(latestBuild(status(c.json)), c.build) << c.json;
}

TEST(Status, VersionNotesAddressAndSignatureFallBack) {
    const QJsonObject full = status(R"({"latest_build": 58, "latest_version": "2.1", "notes": "Faster.",
        "download_url": "https://example.com/r/u%20b.zip?x=1", "signature": "abc="})");
    EXPECT_EQ(latestVersionText(full), "2.1");
    EXPECT_EQ(notes(full), "Faster.");
    // The address keeps its %20 and its query as written.
    EXPECT_EQ(downloadUrl(full), QUrl("https://example.com/r/u%20b.zip?x=1"));
    EXPECT_EQ(signatureText(full), "abc=");

    // Each field here has the wrong type or form, and one bad field does not spoil the others. The
    // version 3 is a number, not text, so the build number 58 is shown in its place.
    const QJsonObject sparse = status(R"({"latest_build": 58, "latest_version": 3, "notes": 1,
        "download_url": "not a url", "signature": 5})");
    EXPECT_EQ(latestVersionText(sparse), "58");
    EXPECT_EQ(notes(sparse), "");
    EXPECT_FALSE(downloadUrl(sparse));
    EXPECT_EQ(signatureText(sparse), "");
    // An address counts only as a string holding an absolute, strictly valid URL: a number, a path
    // without scheme and host, and a raw space are each refused, though the same space written %20
    // is accepted above.
    EXPECT_FALSE(downloadUrl(status(R"({"download_url": 12})")));
    EXPECT_FALSE(downloadUrl(status(R"({"download_url": "/relative/u.zip"})")));
    EXPECT_FALSE(downloadUrl(status(R"({"download_url": "https://example.com/a b.zip"})")));
}

// The whole text must be an optional sign and ASCII digits, with no spaces around them. The two
// ends of the qint64 range are accepted; one above the maximum, 9223372036854775808, gives no
// number instead of wrapping to a negative one.
TEST(Status, BuildNumberParsing) {
    const struct {
        const char* text;
        // Empty means refused, which stays distinct from a build number of 0.
        std::optional<qint64> number;
    } cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1.2", std::nullopt},
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"4a", std::nullopt},
        {"٤٢", std::nullopt}, // Arabic-Indic digits are not decimal digits here
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseBuildNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

// The display name wins over the short name, which is used when the first is missing.
TEST(Status, BundleBuildVersionAndName) {
    const auto full = bundle(R"({"CFBundleVersion": "42", "CFBundleShortVersionString": "1.4",
                                 "CFBundleDisplayName": "Shown", "CFBundleName": "Short"})");
    EXPECT_EQ(appBuildNumber(full), 42);
    EXPECT_EQ(appVersionString(full), "1.4");
    EXPECT_EQ(appDisplayName(full), "Shown");

    // "1.2.3" is not a whole number, so the build is 0; it is not cut down to 1.
    const auto odd = bundle(R"({"CFBundleVersion": "1.2.3", "CFBundleName": "Short"})");
    EXPECT_EQ(appBuildNumber(odd), 0);
    EXPECT_EQ(appVersionString(odd), "0");
    EXPECT_EQ(appDisplayName(odd), "Short");

    // The build must be a string: the number 42 gives 0, where "42" gave 42 above. A display name
    // that is not text is passed over, and with no short name either a fixed phrase is used. That
    // phrase is not wrapped in tx, so both language runs expect the same French words.
    const auto empty = bundle(R"({"CFBundleVersion": 42, "CFBundleDisplayName": 1})");
    EXPECT_EQ(appBuildNumber(empty), 0);
    EXPECT_EQ(appDisplayName(empty), "Cette application");
}

// The first argument may hold a host and a numeric port, nothing else. User information or a port
// that is not a number gives no address, and the scheme is https in both accepted cases.
TEST(Status, StatusAddressTakesAHostWithOrWithoutPort) {
    EXPECT_EQ(statusUrl("quortools.com", "glyphwick"), QUrl("https://quortools.com/status/glyphwick.json"));
    EXPECT_EQ(statusUrl("127.0.0.1:8443", "glyphwick"), QUrl("https://127.0.0.1:8443/status/glyphwick.json"));
    EXPECT_FALSE(statusUrl("", "glyphwick"));
    EXPECT_FALSE(statusUrl("user@host", "glyphwick"));
    EXPECT_FALSE(statusUrl("host:port", "glyphwick"));
}

// Alert texts, in the language the suite runs in.
TEST(AlertTexts, OfferWithAndWithoutNotes) {
    const Alert automatic = offerAlert("quorGlyphwick", "1.5", "Faster scans.", "1.4", false);
    EXPECT_EQ(automatic.message, tx("New version of quorGlyphwick: 1.5", "Nouvelle version de quorGlyphwick : 1.5"));
    EXPECT_EQ(automatic.informative,
              tx("Faster scans.\n\nYou have version 1.4. The app will relaunch by itself.",
                 "Faster scans.\n\nVous avez la version 1.4. L'application se relancera toute seule."));
    // The order matters because a presenter answers with a button's index: 0 updates, 1 waits and
    // 2 skips the version. ScriptedPresenter's default answer of 1 relies on it.
    EXPECT_EQ(automatic.buttons, (QStringList{tx("Update", "Mettre à jour"), tx("Later", "Plus tard"),
                                              tx("Skip this version", "Ignorer cette version")}));

    // With empty notes the text starts directly with the version sentence, without the blank line
    // that separates them above. The last argument, true here, leaves out the skip button.
    const Alert manual = offerAlert("quorGlyphwick", "58", "", "1.4", true);
    EXPECT_EQ(manual.informative, tx("You have version 1.4. The app will relaunch by itself.",
                                     "Vous avez la version 1.4. L'application se relancera toute seule."));
    EXPECT_EQ(manual.buttons, (QStringList{tx("Update", "Mettre à jour"), tx("Later", "Plus tard")}));
}

TEST(AlertTexts, MenuAndFailureAlerts) {
    const Alert upToDate = upToDateAlert("quorGlyphwick", "1.4");
    EXPECT_EQ(upToDate.message, tx("quorGlyphwick is up to date", "quorGlyphwick est à jour"));
    EXPECT_EQ(upToDate.informative, tx("Version 1.4 — no newer version for now.",
                                       "Version 1.4 — aucune nouvelle version pour l'instant."));
    EXPECT_EQ(upToDate.buttons, QStringList{"OK"});

    const Alert failed = checkFailedAlert();
    EXPECT_EQ(failed.message, tx("Updates could not be checked", "Impossible de vérifier les mises à jour"));
    EXPECT_EQ(failed.informative, tx("Check the internet connection and try again.",
                                     "Vérifiez la connexion Internet puis réessayez."));

    // The reason is shown as it was passed in, so it stays French in the English run too; only the
    // sentence after it is translated.
    const Alert install = installFailedAlert("signature invalide", "quortools.com");
    EXPECT_EQ(install.message, tx("The update could not be installed", "La mise à jour n'a pas pu s'installer"));
    EXPECT_EQ(install.informative, tx("signature invalide\n\nYou can download it from quortools.com.",
                                      "signature invalide\n\nVous pouvez la télécharger à la main sur quortools.com."));
    EXPECT_EQ(install.buttons, QStringList{"OK"});
}

// Empty text is valid and decodes to zero bytes, which is not the same as a refusal. Four
// characters carry three bytes, and "=" padding marks a shorter last group: "YWI=" gives two bytes
// and "YQ==" one.
TEST(Signature, StrictBase64) {
    const struct {
        const char* text;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"", QByteArray()},
        {"YWJj", QByteArray("abc")},
        {"YWI=", QByteArray("ab")},
        {"YQ==", QByteArray("a")},
        {"YWI", std::nullopt},        // padding missing
        {"YWJj\n", std::nullopt},     // trailing line feed
        {"YW Jj", std::nullopt},      // space inside
        {"YW\nJj", std::nullopt},     // line break inside
        {"YQ==YWJj", std::nullopt},   // data after padding
        {"YW-_", std::nullopt},       // URL alphabet
        {"YWJjé", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeBase64Strict(QString::fromUtf8(c.text)), c.bytes) << c.text;
}

// Both keys are made afresh on each run, so no key is stored with the tests.
TEST(Signature, VerifiesOnlyTheSignedBytesUnderTheRightKey) {
    const auto pair = RemoteTest::makeKeyPair();
    const auto other = RemoteTest::makeKeyPair();
    const QByteArray message("the archive's bytes");
    const QString signature = RemoteTest::sign(message, pair);
    EXPECT_TRUE(verifySignature(message, signature, pair.publicKey));
    EXPECT_FALSE(verifySignature(message, signature, other.publicKey));
    QByteArray changed = message;
    // Flips the lowest bit of the space after "the" (0x20 becomes 0x21), the smallest change a
    // message can have.
    changed[3] = changed[3] ^ 1;
    EXPECT_FALSE(verifySignature(changed, signature, pair.publicKey));
    // The signature itself is right here; the added line feed alone gets it refused.
    EXPECT_FALSE(verifySignature(message, signature + "\n", pair.publicKey));
    EXPECT_FALSE(verifySignature(message, "", pair.publicKey));
    // A 32-byte Ed25519 key takes 44 Base64 characters. The first 40 are still valid Base64 but
    // give only 30 bytes, so this case tests the key's length, and the next one its encoding.
    EXPECT_FALSE(verifySignature(message, signature, pair.publicKey.left(40)));
    EXPECT_FALSE(verifySignature(message, signature, "not base64!"));
}
