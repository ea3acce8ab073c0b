// The swap script on real folders, waiting for a real process.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "QuorRemote/SwapScript.h"
#include "remote_test_support.h"

using namespace QuorRemote;
using RemoteTest::readFile;

namespace {

// The program file's content tells which bundle now stands at `app`.
QByteArray buildOf(const QString& app) {
    return readFile(app + "/usr/bin/glyphwick");
}

// True means only that the shell was started. The script runs on its own, so the tests must poll
// for its effects.
bool startScript(qint64 pid, const QString& app, const QString& newApp, const QString& work) {
    return QProcess::startDetached("/bin/sh", swapArguments(pid, app, newApp, work));
}

} // namespace

TEST(SwapScript, TextKeepsEveryPathOutOfTheScript) {
    EXPECT_EQ(swapScript(1234),
              "while kill -0 1234 2>/dev/null; do sleep 0.3; done\n"
              "rm -rf \"$1.old\" && mv \"$1\" \"$1.old\" && "
              "{ if cp -a \"$2\" \"$1\"; then rm -rf \"$1.old\"; else rm -rf \"$1\"; mv \"$1.old\" \"$1\"; fi; }\n"
              "setsid -f \"$1/AppRun\" </dev/null >/dev/null 2>&1\n"
              "rm -rf \"$3\"");
    // The first two arguments are skipped. The "sh" after them becomes $0, which makes the
    // installed folder $1, the new one $2 and the work folder $3.
    const QStringList args = swapArguments(7, "/a b/x.app", "/w/x/y.app", "/w");
    EXPECT_EQ(args.mid(2), (QStringList{"sh", "/a b/x.app", "/w/x/y.app", "/w"}));
}

TEST(SwapScript, ReplacesTheFolderOnceTheProcessHasQuitAndRelaunches) {
    QTemporaryDir dir;
    const QString log = dir.filePath("launches");
    // These names hold what a shell would expand or split on. If the script ever parsed a path as
    // code, `touch pwned` would leave a file in the current folder, which the last check looks
    // for.
    const QString odd = dir.filePath("it's a \"quoted\" $HOME `id` dir");
    const QString app = odd + "/quorGlyphwick.app";
    const QString work = odd + "/quor-update-$(touch pwned)";
    const QString newApp = work + "/x/new $1 folder/quorGlyphwick.app";
    RemoteTest::makeBundle(app, "com.quor.glyphwick", 1, log);
    RemoteTest::makeBundle(newApp, "com.quor.glyphwick", 2, log);
    // Would survive if the new bundle were copied over the old one instead of replacing it.
    RemoteTest::writeFile(app + "/only-in-old", "x");

    QProcess waiter;
    waiter.start("sleep", {"30"});
    ASSERT_TRUE(waiter.waitForStarted());
    ASSERT_TRUE(startScript(waiter.processId(), app, newApp, work));
    // Long enough for the script to poll the process at least twice at 0.3 s, so a swap that did
    // not wait would show.
    QTest::qWait(800);
    EXPECT_EQ(buildOf(app), "build 1") << "the folder changed while the program still ran";
    EXPECT_FALSE(QFileInfo::exists(log));

    waiter.kill();
    // Also reaps the child: a killed process that nobody has waited for still answers `kill -0`,
    // and the script would keep waiting.
    waiter.waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(log) == "launched 2\n"; }, 15000)) << readFile(log).toStdString();
    // Waited for separately, because the script relaunches the program before it removes the work
    // folder.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(work); }, 5000));
    EXPECT_EQ(buildOf(app), "build 2");
    EXPECT_FALSE(QFileInfo::exists(app + "/only-in-old"));
    EXPECT_FALSE(QFileInfo::exists(app + ".old"));
    EXPECT_TRUE(QFileInfo(app + "/AppRun").isExecutable());
    EXPECT_EQ(QDir(odd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"quorGlyphwick.app"});
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("pwned")));
}

// The new folder does not exist, so `cp` fails after the old one was moved aside. The script then
// drops any partial copy and moves the old folder back.
TEST(SwapScript, FailedCopyBringsTheOldFolderBackAndRelaunchesIt) {
    QTemporaryDir dir;
    const QString log = dir.filePath("launches");
    const QString app = dir.filePath("apps dir/quorGlyphwick.app");
    const QString work = dir.filePath("work");
    RemoteTest::makeBundle(app, "com.quor.glyphwick", 1, log);
    QDir().mkpath(work);

    QProcess waiter;
    waiter.start("true");
    ASSERT_TRUE(waiter.waitForStarted());
    const qint64 pid = waiter.processId();
    // The process has ended and been reaped, so the script's waiting loop has nothing to wait for.
    ASSERT_TRUE(waiter.waitForFinished());
    ASSERT_TRUE(startScript(pid, app, work + "/x/missing.app", work));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(log) == "launched 1\n"; }, 15000)) << readFile(log).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(work); }, 5000));
    EXPECT_EQ(buildOf(app), "build 1");
    EXPECT_FALSE(QFileInfo::exists(app + ".old"));
}

TEST(SwapScript, LeftoverOldFolderIsReplacedNotRestored) {
    // A ".old" folder left by an earlier interrupted update is removed first; the installed
    // folder is only ever moved aside after that succeeded.
    QTemporaryDir dir;
    const QString log = dir.filePath("launches");
    const QString app = dir.filePath("quorGlyphwick.app");
    RemoteTest::makeBundle(app, "com.quor.glyphwick", 1, log);
    // Build 0 tells this leftover from the installed build 1. Were it still there, `mv` would put
    // the installed folder inside it instead of renaming it.
    RemoteTest::makeBundle(app + ".old", "com.quor.glyphwick", 0, log);
    RemoteTest::makeBundle(dir.filePath("w/x/quorGlyphwick.app"), "com.quor.glyphwick", 2, log);
    // This number is far above the highest process id Linux gives (4194304), so the wait ends at
    // once.
    ASSERT_TRUE(startScript(0x7ffffffe, app, dir.filePath("w/x/quorGlyphwick.app"), dir.filePath("w")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(log) == "launched 2\n"; }, 15000)) << readFile(log).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(dir.filePath("w")); }, 5000));
    EXPECT_EQ(buildOf(app), "build 2");
    EXPECT_FALSE(QFileInfo::exists(app + ".old"));
}
