// The updater against a local HTTPS server whose certificate authority the tests trust: launch
// and menu checks, the offer and its answers, and installations that succeed or fail.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "QuorRemote/Remote.h"
#include "https_server.h"
#include "remote_test_support.h"

using namespace QuorRemote;
using RemoteTest::readFile;
using RemoteTest::tx;

namespace {

const QString identifier = QStringLiteral("com.quor.glyphwick");

// The certificates and the signing key are made once per suite, the rest anew for each test.
// LaunchCheck and FailedInstall inherit the static functions and run them again for their own
// suites, replacing the same static members.
class RemoteFlow : public testing::Test {
public:
    static void SetUpTestSuite() {
        pkiDir = new QTemporaryDir;
        // Only recorded here; SetUp asserts it, so each test of the suite fails if the
        // certificates could not be made.
        pkiReady = RemoteTest::makePki(pkiDir->path(), pki);
        keys = RemoteTest::makeKeyPair();
    }
    static void TearDownTestSuite() { delete pkiDir; }

    // The installed bundle is build 42, the number that the offers and refusals below are measured
    // against. It has to be on disk before openBundle reads it.
    void SetUp() override {
        ASSERT_TRUE(pkiReady);
        server = std::make_unique<HttpsServer>(pki.certificateFile, pki.keyFile);
        ASSERT_TRUE(server->listening());
        installed = dir.filePath("apps/quorGlyphwick.app");
        launches = dir.filePath("launches");
        RemoteTest::makeBundle(installed, identifier, 42, launches);
        config.websiteHost = server->host();
        config.updateSigningKey = keys.publicKey;
        config.bundle = *QuorKit::openBundle(installed);
        config.settingsFile = dir.filePath("settings.ini");
        // The updater accepts the test server only through this authority;
        // UntrustedServerIsAFailedCheck clears the list to show it.
        config.extraCaCertificates = QSslCertificate::fromPath(pki.caFile);
        config.tempFolder = dir.filePath("tmp");
        QDir().mkpath(config.tempFolder);
        // A sleeping process plays the running program. The updater is given its process id, so
        // killing it is how a test makes the program quit.
        waiter.start("sleep", {"60"});
        ASSERT_TRUE(waiter.waitForStarted());
        config.processId = waiter.processId();
    }

    // A test may already have killed the process; killing it a second time does nothing.
    void TearDown() override {
        waiter.kill();
        waiter.waitForFinished();
    }

    // Built at the first call and then kept with its state. A test that changes config must do so
    // before anything calls this, launchCheck() and menuCheck() included.
    Remote& remote() {
        if (!updater)
            updater = std::make_unique<Remote>(config, presenter);
        return *updater;
    }

    // The path matches the slug that launchCheck() passes to start(). Calling this again changes
    // what the next check receives.
    void serveStatus(const QJsonObject& status) {
        server->setResponse("/status/glyphwick.json", {200, QJsonDocument(status).toJson(), 0});
    }

    // A status document announcing `build` with the archive at /dl/u.zip, signed.
    void serveRelease(int build, const QByteArray& zip, int archiveDelayMs = 0) {
        // The signature covers the bytes of the zip, so a test that alters the archive has to sign
        // it again to get past the signature check. Build 43 is announced as version 1.43, the
        // form makeBundle writes too.
        serveStatus({{"latest_build", build},
                     {"latest_version", QStringLiteral("1.%1").arg(build)},
                     {"notes", "Faster."},
                     {"download_url", server->url("/dl/u.zip")},
                     {"signature", RemoteTest::sign(zip, keys)}});
        server->setResponse("/dl/u.zip", {200, zip, archiveDelayMs});
    }

    // The zip is read into memory before the staging folder disappears. The bundle's AppRun
    // appends to `launches`, which is how a test sees that the new build was started.
    QByteArray releaseZip(int build) {
        QTemporaryDir staging;
        RemoteTest::makeBundle(staging.filePath("quorGlyphwick.app"), identifier, build, launches);
        return RemoteTest::zipFolder(staging.path());
    }

    // The launch check (again, after the first), waited for until its offer is answered.
    bool launchCheck() {
        // The spy has to exist before the check begins, or a signal sent early would be missed.
        QSignalSpy refreshed(&remote(), &Remote::refreshed);
        // start() takes effect once only, so later launch checks go through refresh().
        if (remote().started())
            remote().refresh(true);
        else
            remote().start("glyphwick");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !refreshed.isEmpty(); }, 20000));
        // True if the signal came in time and its argument says that the status was fetched.
        return !refreshed.isEmpty() && refreshed.front().front().toBool();
    }

    // The callback comes after the alert of the check has been answered, so callers can look at
    // the presenter's alerts as soon as this returns.
    void menuCheck() {
        bool finished = false;
        remote().checkForUpdates(true, [&] { finished = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
    }

    // Counts by exact path, to prove that a download or a status request happened a given number
    // of times or not at all.
    int requestsFor(const QByteArray& path) const {
        return int(std::count_if(server->requests().begin(), server->requests().end(),
                                 [&](const HttpsServer::Request& r) { return r.path == path; }));
    }

    // What installations have left in the temporary folder; an empty list means that they cleaned
    // up.
    QStringList workFolders() const {
        return QDir(config.tempFolder).entryList({"quor-update-*"}, QDir::Dirs);
    }

    static QTemporaryDir* pkiDir;
    static RemoteTest::Pki pki;
    static bool pkiReady;
    static RemoteTest::KeyPair keys;

    // Declared first and so destroyed last: the server, the settings and the updater are gone
    // before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<HttpsServer> server;
    QString installed, launches;
    Configuration config;
    QProcess waiter;
    // The HTTP status for the archive in FailedInstall, a member so that a case can change it
    // through the fixture.
    int archiveStatus = 200;
    // Shared with the updater; the test keeps this pointer to script the answers and read the
    // alerts.
    std::shared_ptr<RemoteTest::ScriptedPresenter> presenter = std::make_shared<RemoteTest::ScriptedPresenter>();
    std::unique_ptr<Remote> updater;
};

QTemporaryDir* RemoteFlow::pkiDir = nullptr;
RemoteTest::Pki RemoteFlow::pki;
bool RemoteFlow::pkiReady = false;
RemoteTest::KeyPair RemoteFlow::keys;

} // namespace

TEST_F(RemoteFlow, StartChecksOnceWithTheProductHeaders) {
    serveStatus({{"latest_build", 42}});
    EXPECT_TRUE(launchCheck());
    // A second start() must neither change the slug nor send a request.
    remote().start("other");
    // Leaves time for an unwanted second request to arrive before the requests are counted.
    QTest::qWait(200);
    EXPECT_TRUE(remote().started());
    EXPECT_EQ(remote().app(), "glyphwick");
    ASSERT_EQ(server->requests().size(), 1);
    const auto& request = server->requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/status/glyphwick.json");
    // The slug, then the build read from the installed Info.json.
    EXPECT_EQ(request.headers.value("x-quor-app"), "glyphwick/42");
    EXPECT_EQ(request.headers.value("cache-control"), "no-cache");
    EXPECT_TRUE(presenter->alerts.empty());
}

TEST_F(RemoteFlow, NoSlugNoRequest) {
    // Starts as true so that the false expected below can only come from the callback, which has
    // to run before refresh() returns since no event loop turns in between.
    bool fetched = true;
    remote().refresh(true, [&](bool f) { fetched = f; });
    EXPECT_FALSE(fetched);
    EXPECT_FALSE(remote().started());
    EXPECT_TRUE(server->requests().isEmpty());
}

// One status document against one running build. The name becomes the suffix of the test's name.
struct LaunchCase {
    const char* name;
    const char* status;
    // Text and not a number, so that a version such as "1.2" can be written to Info.json as it is.
    const char* bundleVersion;
    int skipped; // 0: nothing stored
    bool offered;
};

class LaunchCheck : public RemoteFlow, public testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchCheck, OffersOnlyANewerBuildNotSkipped) {
    const LaunchCase& c = GetParam();
    // makeBundle takes only whole numbers, so Info.json is written again by hand with the version
    // of the case.
    RemoteTest::writeFile(installed + "/Info.json",
                          QStringLiteral(R"({"CFBundleIdentifier": "com.quor.glyphwick", "CFBundleVersion": "%1"})")
                              .arg(c.bundleVersion)
                              .toUtf8());
    // SetUp read the bundle while it still said 42, so it has to be opened again.
    config.bundle = *QuorKit::openBundle(installed);
    if (c.skipped)
        QSettings(config.settingsFile, QSettings::IniFormat).setValue(skippedKey, c.skipped);
    // The body is sent exactly as the table has it, to keep the difference between 57 and "57" in
    // view.
    server->setResponse("/status/glyphwick.json", {200, c.status, 0});
    EXPECT_TRUE(launchCheck());
    ASSERT_EQ(presenter->alerts.size(), c.offered ? 1u : 0u);
    if (c.offered) {
        // The offer of a launch check includes the skip button; the offer from the menu has two
        // buttons.
        EXPECT_EQ(presenter->alerts[0].buttons.size(), 3);
    }
}

// The running build is "0" where the announced build is text or absent: read as a number, "57"
// would be newer and the case would fail. "1.2" counts as lower than 1, since reading it as 1
// would make build 1 no newer. A stored 57 silences 57 but not 58.
INSTANTIATE_TEST_SUITE_P(Remote, LaunchCheck,
                         testing::ValuesIn(std::vector<LaunchCase>{
                             {"SameBuild", R"({"latest_build": 42})", "42", 0, false},
                             {"OlderBuild", R"({"latest_build": 41})", "42", 0, false},
                             {"NewerBuild", R"({"latest_build": 43})", "42", 0, true},
                             {"BuildAsText", R"({"latest_build": "57"})", "0", 0, false},
                             {"BuildAbsent", R"({"latest_version": "9.9"})", "0", 0, false},
                             {"RunningBuildNotAnInteger", R"({"latest_build": 1})", "1.2", 0, true},
                             {"SkippedBuildAgain", R"({"latest_build": 57})", "42", 57, false},
                             {"NewerThanSkipped", R"({"latest_build": 58})", "42", 57, true},
                         }),
                         [](const testing::TestParamInfo<LaunchCase>& p) { return std::string(p.param.name); });

// Three checks give two alerts. Later stores nothing, so the second check offers 57 again; Skip
// stores 57, so the third check still asks the server but stays quiet.
TEST_F(RemoteFlow, SkipStoresTheBuildAndLaterDoesNothing) {
    serveStatus({{"latest_build", 57}});
    presenter->answers = {laterButton};
    launchCheck();
    EXPECT_FALSE(QSettings(config.settingsFile, QSettings::IniFormat).contains(skippedKey));
    presenter->answers = {skipButton};
    launchCheck();
    EXPECT_EQ(QSettings(config.settingsFile, QSettings::IniFormat).value(skippedKey).toInt(), 57);
    launchCheck();
    EXPECT_EQ(presenter->alerts.size(), 2u);
    EXPECT_EQ(requestsFor("/status/glyphwick.json"), 3);
}

TEST_F(RemoteFlow, MenuSaysUpToDate) {
    serveStatus({{"latest_build", 42}});
    launchCheck();
    menuCheck();
    // The launch check found nothing newer and said nothing; the single alert is the menu's.
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0], upToDateAlert("quorGlyphwick", "1.42"));
    EXPECT_EQ(presenter->alerts[0].message, tx("quorGlyphwick is up to date", "quorGlyphwick est à jour"));
}

// The stored skip silences launch checks only. The status has no latest_version, so the offer
// names the build, "57", in its place.
TEST_F(RemoteFlow, MenuOffersASkippedBuildWithoutTheSkipButton) {
    QSettings(config.settingsFile, QSettings::IniFormat).setValue(skippedKey, 57);
    serveStatus({{"latest_build", 57}, {"notes", ""}});
    launchCheck();
    menuCheck();
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0], offerAlert("quorGlyphwick", "57", "", "1.42", true));
    EXPECT_EQ(presenter->alerts[0].buttons.size(), 2);
}

// A first check that succeeds sets the status, with a `kept` field as a marker. Each failed check
// after it must show the failure alert and leave that marker readable.
TEST_F(RemoteFlow, MenuCheckFailuresKeepTheLastStatus) {
    serveStatus({{"latest_build", 42}, {"kept", true}});
    launchCheck();
    menuCheck();
    // A refused request with a valid body, text that is not JSON, JSON that is not an object, and
    // a well-formed object that fails by its size, a little over 1 MiB.
    const std::vector<HttpsServer::Response> failures = {
        {404, "{}", 0},
        {200, "not json", 0},
        {200, "[1]", 0},
        {200, "{\"notes\": \"" + QByteArray((1 << 20) + 10, 'x') + "\"}", 0},
    };
    for (const auto& failure : failures) {
        server->setResponse("/status/glyphwick.json", failure);
        menuCheck();
        EXPECT_EQ(presenter->alerts.back(), checkFailedAlert()) << failure.status;
        EXPECT_TRUE(remote().status().value("kept").toBool());
    }
    EXPECT_EQ(presenter->alerts.back().message,
              tx("Updates could not be checked", "Impossible de vérifier les mises à jour"));
}

TEST_F(RemoteFlow, UntrustedServerIsAFailedCheck) {
    // Has to come before the first call of remote(), which builds the updater from config.
    config.extraCaCertificates.clear();
    serveStatus({{"latest_build", 43}});
    launchCheck();
    menuCheck();
    // Both checks fail, but only the one from the menu tells the user.
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0], checkFailedAlert());
}

TEST_F(RemoteFlow, AcceptedOfferInstallsAndRelaunchesAfterTheProgramQuits) {
    serveRelease(43, releaseZip(43));
    presenter->answers = {updateButton};
    // Set up before the check, because the offer is accepted while launchCheck() is still waiting.
    QSignalSpy ended(&remote(), &Remote::installEnded);
    launchCheck();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000));
    // The installation ends with success once the program has been asked to quit; the folders are
    // swapped later, when the process is gone.
    EXPECT_TRUE(ended.front().front().toBool());
    EXPECT_EQ(presenter->quits, 1);
    EXPECT_FALSE(remote().updating());
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0], offerAlert("quorGlyphwick", "1.43", "Faster.", "1.42", false));
    // The process still runs, so half a second later the installed folder must still hold build
    // 42.
    QTest::qWait(500);
    EXPECT_EQ(readFile(installed + "/usr/bin/glyphwick"), "build 42") << "swapped before the program quit";

    waiter.kill();
    // The comparison is with the whole log, so a second launch or one of another build would fail
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(launches) == "launched 43\n"; }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return workFolders().isEmpty(); }, 5000));
    EXPECT_EQ(readFile(installed + "/usr/bin/glyphwick"), "build 43");
    EXPECT_FALSE(QFileInfo::exists(installed + ".old"));
}

// By name the candidates are Other.app, Other.app/quorGlyphwick.app, release/quorGlyphwick.app and
// stale/quorGlyphwick.app. The first has another identifier and the second lies inside another
// application, so release, build 43, is taken ahead of stale, build 40.
TEST_F(RemoteFlow, SeveralApplicationsInstallTheFirstByNameWithThisIdentifier) {
    QTemporaryDir staging;
    RemoteTest::makeBundle(staging.filePath("Other.app"), "com.example.other", 90, launches);
    RemoteTest::makeBundle(staging.filePath("Other.app/quorGlyphwick.app"), identifier, 91, launches);
    RemoteTest::makeBundle(staging.filePath("release/quorGlyphwick.app"), identifier, 43, launches);
    RemoteTest::makeBundle(staging.filePath("stale/quorGlyphwick.app"), identifier, 40, launches);
    serveRelease(43, RemoteTest::zipFolder(staging.path()));
    presenter->answers = {updateButton};
    launchCheck();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->quits == 1; }, 20000));
    waiter.kill();
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(launches) == "launched 43\n"; }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return workFolders().isEmpty(); }, 5000));
    EXPECT_EQ(readFile(installed + "/usr/bin/glyphwick"), "build 43");
}

// One way for an installation to fail. `change` starts from a valid release of build 43 and spoils
// one thing in the archive, the status or the fixture; `description` is how the explanation shown
// must begin.
struct InstallFailure {
    const char* name;
    std::function<void(RemoteFlow&, QByteArray& zip, QJsonObject& status)> change;
    const char* description; // French only, in both languages
    bool offered = true;     // else installUpdate() runs without an offer (the status offers no newer build)
};

// The release's archive replaced by `replacement`, signed.
void resign(RemoteFlow& flow, QByteArray& zip, QJsonObject& status, const QByteArray& replacement) {
    // With a fresh signature the archive passes that check, so the failure comes from the later
    // one that the case is about.
    zip = replacement;
    status["signature"] = RemoteTest::sign(zip, flow.keys);
}

// A zip of the folders made by `stage` in a temporary folder.
QByteArray zipOf(const std::function<void(const QString& folder)>& stage) {
    QTemporaryDir staging;
    stage(staging.path());
    return RemoteTest::zipFolder(staging.path());
}

class FailedInstall : public RemoteFlow, public testing::WithParamInterface<InstallFailure> {};

TEST_P(FailedInstall, ShowsWhyAndLeavesTheInstalledFolder) {
    const InstallFailure& c = GetParam();
    QByteArray zip = releaseZip(43);
    QJsonObject status{{"latest_build", 43},
                       {"download_url", server->url("/dl/u.zip")},
                       {"signature", RemoteTest::sign(zip, keys)}};
    // A limit of 1 MiB leaves room for the ordinary test bundle and keeps the oversized archive
    // small.
    config.archiveLimit = 1 << 20;
    // Runs before anything is served and before remote() is first called, since a case may change
    // config as well as the archive and the status.
    c.change(*this, zip, status);
    serveStatus(status);
    server->setResponse("/dl/u.zip", {archiveStatus, zip, 0});

    QSignalSpy ended(&remote(), &Remote::installEnded);
    presenter->answers = {updateButton};
    launchCheck();
    // The launch check has fetched the status without offering it, so the installation is started
    // directly to reach the comparison with the installed build.
    if (!c.offered)
        remote().installUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000));
    EXPECT_FALSE(ended.front().front().toBool());
    // The offer and then the failure, or the failure alone when nothing was offered.
    ASSERT_EQ(presenter->alerts.size(), c.offered ? 2u : 1u);
    const Alert& alert = presenter->alerts.back();
    EXPECT_EQ(alert.message, tx("The update could not be installed", "La mise à jour n'a pas pu s'installer"));
    const QString hostSentence = tx("You can download it from %1.", "Vous pouvez la télécharger à la main sur %1.")
                                     .arg(server->host());
    EXPECT_TRUE(alert.informative.startsWith(QString::fromUtf8(c.description))) << alert.informative.toStdString();
    EXPECT_TRUE(alert.informative.endsWith("\n\n" + hostSentence)) << alert.informative.toStdString();
    // From here on nothing may have changed: no quit, build 42 in place, no folder set aside,
    // nothing written where the links point, and no launch.
    EXPECT_EQ(presenter->quits, 0);
    EXPECT_FALSE(remote().updating());
    EXPECT_EQ(readFile(installed + "/usr/bin/glyphwick"), "build 42");
    EXPECT_FALSE(QFileInfo::exists(installed + ".old"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside")));
    EXPECT_FALSE(QFileInfo::exists(launches));
}

INSTANTIATE_TEST_SUITE_P(
    Remote, FailedInstall,
    testing::ValuesIn(std::vector<InstallFailure>{
        {"TamperedArchive", [](RemoteFlow&, QByteArray& zip, QJsonObject&) { zip[zip.size() / 2] = zip[zip.size() / 2] ^ 0x20; },
         "signature invalide"},
        {"SignatureWithTrailingLineFeed",
         [](RemoteFlow&, QByteArray&, QJsonObject& status) {
             // The signature itself matches the archive; the added line feed alone must be enough
             // to refuse it.
             status["signature"] = status["signature"].toString() + "\n";
         },
         "signature invalide"},
        {"SignatureAbsent", [](RemoteFlow&, QByteArray&, QJsonObject& status) { status.remove("signature"); },
         "signature invalide"},
        {"ArchiveNotFound", [](RemoteFlow& flow, QByteArray&, QJsonObject&) { flow.archiveStatus = 404; },
         "téléchargement refusé"},
        {"ArchiveTooLarge",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) {
             // One byte more than the limit is appended, so the archive exceeds it whatever its
             // size was. It is signed afterwards, which leaves the size as the only reason to
             // refuse.
             zip.append(QByteArray((1 << 20) + 1, 'z'));
             status["signature"] = RemoteTest::sign(zip, flow.keys);
         },
         "téléchargement refusé"},
        {"PlainHttpAddress",
         [](RemoteFlow& flow, QByteArray&, QJsonObject& status) {
             // The archive and its signature stay valid; only the scheme changes, and plain HTTP
             // must be refused.
             status["download_url"] = "http://" + flow.server->host() + "/dl/u.zip";
         },
         "téléchargement refusé"},
        {"NoApplicationWithThisIdentifier",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) {
             QTemporaryDir staging;
             // The folder name and the build are the expected ones, so only the identifier can
             // rule this application out.
             RemoteTest::makeBundle(staging.filePath("quorGlyphwick.app"), "com.example.other", 43, flow.launches);
             zip = RemoteTest::zipFolder(staging.path());
             status["signature"] = RemoteTest::sign(zip, flow.keys);
         },
         "application introuvable dans l'archive"},
        {"LinkOutOfTheWorkFolder",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) {
             const QString file = flow.dir.filePath("unsafe.zip");
             // The link's target is an absolute path in the test's own folder, beside the
             // temporary folder and not below it.
             RemoteTest::writeArchive(file,
                                      {{"quorGlyphwick.app/Info.json"},
                                       {"quorGlyphwick.app/escape", RemoteTest::Entry::symlink,
                                        flow.dir.filePath("outside").toStdString()}},
                                      "zip");
             zip = readFile(file);
             status["signature"] = RemoteTest::sign(zip, flow.keys);
         },
         "archive refusée (lien vers l'extérieur) : quorGlyphwick.app/escape"},
        {"LinkChainOutOfTheApplication",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) {
             const QString file = flow.dir.filePath("unsafe.zip");
             // R points to its own folder, so R/R/R/R/R is still quorGlyphwick.app, and the four
             // steps up from there leave it. Read as text, the same path shortens to R/outside and
             // seems to stay inside, so links have to be followed to see the escape.
             RemoteTest::writeArchive(file,
                                      {{"quorGlyphwick.app/Info.json"},
                                       {"quorGlyphwick.app/R", RemoteTest::Entry::symlink, "."},
                                       {"quorGlyphwick.app/esc", RemoteTest::Entry::symlink,
                                        "R/R/R/R/R/../../../../outside"}},
                                      "zip");
             resign(flow, zip, status, readFile(file));
         },
         "archive refusée (lien vers l'extérieur) : quorGlyphwick.app/esc"},
        {"UnpacksBeyondTheLimit",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) {
             // 64 << 10 is 65536, the number in the message. The file of zeros alone unpacks to
             // 1048576 bytes.
             flow.config.unpackLimits.unpackedBytes = 64 << 10;
             resign(flow, zip, status, zipOf([&](const QString& folder) {
                        RemoteTest::makeBundle(folder + "/quorGlyphwick.app", identifier, 43, flow.launches);
                        RemoteTest::writeFile(folder + "/quorGlyphwick.app/zeros", QByteArray(1 << 20, '\0'));
                    }));
             // Shows that the archive is well below archiveLimit, so the download succeeds and the
             // unpacking is what gets refused.
             EXPECT_LT(zip.size(), 1 << 15); // 1 MiB of zeros in a few kilobytes
         },
         "archive refusée (plus de 65536 octets une fois décompressée)"},
        {"TarNamedZip",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) {
             const QString file = flow.dir.filePath("tar.zip");
             // A tar archive with a valid signature, served at an address ending in .zip: the
             // content decides, not the name.
             RemoteTest::writeArchive(file, {{"quorGlyphwick.app/Info.json"}}, "pax");
             resign(flow, zip, status, readFile(file));
         },
         "archive refusée (pas une archive zip)"},
        {"OlderBuildInTheArchive",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) { resign(flow, zip, status, flow.releaseZip(41)); },
         "l'archive contient la version 41 au lieu de 43"},
        {"OtherBuildInTheArchive",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) { resign(flow, zip, status, flow.releaseZip(44)); },
         "l'archive contient la version 44 au lieu de 43"},
        {"BuildNumberMissing",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) {
             resign(flow, zip, status, zipOf([&](const QString& folder) {
                        RemoteTest::makeBundle(folder + "/quorGlyphwick.app", identifier, 43, flow.launches);
                        // Overwrites the Info.json that makeBundle wrote with one that keeps the
                        // identifier but has no CFBundleVersion.
                        RemoteTest::writeFile(folder + "/quorGlyphwick.app/Info.json",
                                              R"({"CFBundleIdentifier": "com.quor.glyphwick"})");
                    }));
         },
         "version de l'application introuvable dans l'archive"},
        {"SameBuildAsRunning",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) {
             // Status and archive agree on 42, so the comparison between them passes and the one
             // with the installed build has to refuse.
             status["latest_build"] = 42;
             resign(flow, zip, status, flow.releaseZip(42));
         },
         "la version 42 de l'archive n'est pas plus récente que la version installée (42)", false},
        {"OlderBuildOffered",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) {
             // Again both agree, this time on a build below the installed one.
             status["latest_build"] = 41;
             resign(flow, zip, status, flow.releaseZip(41));
         },
         "la version 41 de l'archive n'est pas plus récente que la version installée (42)", false},
        // Two copies of the application: the first by name is the one taken, here not the build
        // offered.
        {"TwoApplicationsTheFirstByNameIsAnotherBuild",
         [](RemoteFlow& flow, QByteArray& zip, QJsonObject& status) {
             // Folder a sorts before b, although b is made first, so build 43 is compared with the
             // 44 offered and refused, even though b holds the right build.
             status["latest_build"] = 44;
             resign(flow, zip, status, zipOf([&](const QString& folder) {
                        RemoteTest::makeBundle(folder + "/b/quorGlyphwick.app", identifier, 44, flow.launches);
                        RemoteTest::makeBundle(folder + "/a/quorGlyphwick.app", identifier, 43, flow.launches);
                    }));
         },
         "l'archive contient la version 43 au lieu de 44"},
    }),
    [](const testing::TestParamInfo<InstallFailure>& p) { return std::string(p.param.name); });

TEST_F(RemoteFlow, SecondAcceptanceWhileInstallingDoesNothing) {
    const QByteArray zip = releaseZip(43);
    serveRelease(43, zip, 1500);
    // Replaces the archive just served with a late 404: the download stays open for 1.5 seconds,
    // long enough for a second acceptance, and then ends in a failure that can be waited for.
    server->setResponse("/dl/u.zip", {404, "slow", 1500});
    // One acceptance for the launch offer and one for the menu offer.
    presenter->answers = {updateButton, updateButton};
    launchCheck();
    ASSERT_TRUE(remote().updating());
    menuCheck();
    EXPECT_EQ(presenter->alerts.size(), 2u);
    EXPECT_EQ(presenter->alerts[1].buttons.size(), 2);
    // A direct call during the download must be ignored as well.
    remote().installUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->alerts.size() == 3; }, 20000));
    EXPECT_TRUE(presenter->alerts[2].informative.startsWith("téléchargement refusé"));
    // Time for a second download to show up, if one had been queued.
    QTest::qWait(300);
    EXPECT_EQ(requestsFor("/dl/u.zip"), 1);
    EXPECT_FALSE(remote().updating());
}

TEST_F(RemoteFlow, BuildTreeOpensTheDownloadAddressInstead) {
    // Without the path of an installed bundle there is nothing to replace, so accepting hands the
    // address to the presenter and downloads nothing.
    config.bundle.path.clear();
    serveRelease(43, releaseZip(43));
    presenter->answers = {updateButton};
    launchCheck();
    QTest::qWait(200);
    EXPECT_EQ(presenter->opened, QList<QUrl>{QUrl(server->url("/dl/u.zip"))});
    EXPECT_EQ(requestsFor("/dl/u.zip"), 0);
    EXPECT_FALSE(remote().updating());
    EXPECT_EQ(presenter->alerts.size(), 1u);
}

TEST_F(RemoteFlow, MissingDownloadAddressDoesNothing) {
    // The build is newer, so the offer still appears; accepting it leads to no download, no opened
    // page and no failure alert.
    serveStatus({{"latest_build", 43}, {"download_url", "::not a url"}});
    presenter->answers = {updateButton};
    launchCheck();
    QTest::qWait(200);
    EXPECT_EQ(presenter->alerts.size(), 1u);
    EXPECT_TRUE(presenter->opened.isEmpty());
    EXPECT_FALSE(remote().updating());
    // The status request is the only one.
    EXPECT_EQ(server->requests().size(), 1);
}
