// The shell's process-wide state: the file-routing contract, the menu's commands and their
// labels in both languages, and runOnMain from other threads.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "QuorKit/AppShell.h"
#include "QuorKit/Language.h"
#include "QuorKit/MenuCommands.h"

namespace {

using QuorKit::AppShell;

// Only the URLs are compared in these tests, so the files need not exist.
const QUrl first = QUrl::fromLocalFile(QStringLiteral("/pictures/first.png"));
const QUrl second = QUrl::fromLocalFile(QStringLiteral("/pictures/second.png"));

// The main view's side of the contract: on first appearance it takes the waiting file; on each
// open-file signal it clears the waiting file and loads the signal's URL.
struct View {
    QList<QUrl> loaded;
    QMetaObject::Connection connection;

    // The waiting file is taken before the signal is connected. A signal sent earlier is not
    // repeated for a late receiver, so the waiting URL is the only trace of a file opened before
    // the view.
    void appear() {
        if (const QUrl url = AppShell::instance().takePendingOpenURL(); !url.isEmpty())
            loaded << url;
        // Routing both stores the URL and sends the signal. Without the clearing here, a view
        // appearing later would load the same file again.
        connection = QObject::connect(&AppShell::instance(), &AppShell::glyphwickOpenFile, [this](const QUrl& url) {
            AppShell::instance().clearPendingOpenURL();
            loaded << url;
        });
    }
    // The shell outlives the view and the closure holds the view's address, so the connection must
    // end with the view.
    ~View() { QObject::disconnect(connection); }
};

class Routing : public testing::Test {
protected:
    // The shell is one object for the whole process, and a file left waiting by another test would
    // otherwise be loaded here.
    void SetUp() override { AppShell::instance().clearPendingOpenURL(); }
};

} // namespace

TEST_F(Routing, FileBeforeTheViewLoadsOnceWhenItAppears) {
    QSignalSpy spy(&AppShell::instance(), &AppShell::glyphwickOpenFile);
    AppShell::instance().routeOpenedFile(first);
    // The file is stored although the signal is sent as well: the router does not need to know
    // whether a view exists.
    EXPECT_EQ(AppShell::instance().pendingOpenURL(), first);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toUrl(), first);

    View view;
    view.appear();
    EXPECT_EQ(view.loaded, QList<QUrl>{first});
    EXPECT_TRUE(AppShell::instance().pendingOpenURL().isEmpty());
}

TEST_F(Routing, FileWhileTheViewIsOpenLoadsOnceThroughTheSignal) {
    View view;
    view.appear();
    AppShell::instance().routeOpenedFile(first);
    AppShell::instance().routeOpenedFile(second);
    // Both files are loaded by the time routing returns, in order, because the signal calls its
    // receiver directly on the same thread.
    EXPECT_EQ(view.loaded, (QList<QUrl>{first, second}));
    EXPECT_TRUE(AppShell::instance().pendingOpenURL().isEmpty());
}

// There is one waiting place and not a queue: the later call wins, and the first file is never
// loaded.
TEST_F(Routing, SecondFileReplacesTheFirstBeforeTheView) {
    AppShell::instance().routeOpenedFile(first);
    AppShell::instance().routeOpenedFile(second);
    View view;
    view.appear();
    EXPECT_EQ(view.loaded, QList<QUrl>{second});
}

TEST_F(Routing, OnlyTheFirstOfSeveralFilesAndNothingForNone) {
    QSignalSpy spy(&AppShell::instance(), &AppShell::glyphwickOpenFile);
    // An empty list and an empty URL are ignored completely: no signal, and nothing stored.
    AppShell::instance().routeOpenedFiles({});
    AppShell::instance().routeOpenedFile(QUrl());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(AppShell::instance().pendingOpenURL().isEmpty());

    // Within one call the first file wins and the rest are dropped, unlike separate calls, where
    // the last one stays waiting.
    AppShell::instance().routeOpenedFiles({first, second});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toUrl(), first);
    EXPECT_EQ(AppShell::instance().takePendingOpenURL(), first);
    // Taking the file also empties the place, so a second take yields an empty URL.
    EXPECT_TRUE(AppShell::instance().takePendingOpenURL().isEmpty());
}

TEST(Shell, SettingsHandlerRunsOnlyWhenRegistered) {
    auto& shell = AppShell::instance();
    int calls = 0;
    // The closure refers to a local counter while the shell lives on, so the handler must be
    // cleared before the test ends.
    shell.setSettingsHandler([&] { ++calls; });
    shell.runSettingsHandler();
    shell.clearSettingsHandler();
    shell.runSettingsHandler();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(shell.hasSettingsHandler());
}

TEST(Shell, WebsiteLinkIsHttpsToTheHost) {
    const QUrl url = AppShell::instance().websiteUrl();
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "https");
    // Equality requires the host text to be a bare host: a scheme, port or path in it would not
    // come back from host().
    EXPECT_EQ(url.host(), AppShell::instance().websiteHost());
    EXPECT_FALSE(url.host().isEmpty());
}

// No event loop runs here, so a closure that was merely queued would leave the flag false.
TEST(RunOnMain, FromTheMainThreadRunsAtOnce) {
    bool ran = false;
    QuorKit::runOnMain([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(RunOnMain, FromABackgroundThreadReturnsAfterTheClosureRanOnTheMainThread) {
    QThread* const mainThread = QThread::currentThread();
    // Starts as null and is set at the end of the closure, so it tells both whether the closure
    // has finished and on which thread.
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<bool> ranBeforeReturn{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        QuorKit::runOnMain([&] {
            // Holds the main thread a moment: the caller must still be waiting afterwards.
            QThread::msleep(50);
            ranOn = QThread::currentThread();
        });
        // If the call returned without waiting, the 50 ms pause in the closure would make this
        // read null.
        ranBeforeReturn = ranOn.load() != nullptr;
        done = true;
    });
    // The main thread has to process events here: the worker's closure is run by this loop, and
    // joining first would leave each thread waiting for the other.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The flag needs no check beforehand: the poll timer repeats, so a flag set early is noticed
    // at the next tick.
    loop.exec();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(ranOn.load(), mainThread);
    EXPECT_TRUE(ranBeforeReturn);
}

TEST(MenuCommandsList, KeepsSectionsInOrderAndRunsCommands) {
    QuorKit::MenuCommands commands;
    // Attached while the list is still empty, so that it watches every insertion and removal; a
    // change announced wrongly to the views ends the program.
    QAbstractItemModelTester tester(&commands, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList ran;
    // The closure keeps the id as a pointer, which is sound for the string literals passed here.
    auto command = [&](const char* id, QuorKit::MenuCommands::Section section) {
        return QuorKit::MenuCommands::Command{QString::fromLatin1(id), QString::fromLatin1(id), QString(), section,
                                              [&ran, id] { ran << QString::fromLatin1(id); }};
    };
    commands.add(command("about", QuorKit::MenuCommands::Section::appInfo));
    commands.add(command("quit", QuorKit::MenuCommands::Section::quit));
    commands.add(command("updates", QuorKit::MenuCommands::Section::appInfo));
    auto ids = [&] {
        QStringList list;
        for (int row = 0; row < commands.rowCount(); ++row)
            list << commands.data(commands.index(row), QuorKit::MenuCommands::IdRole).toString();
        return list;
    };
    // "updates" was added last but lands at row 1, ahead of "quit": the section decides the place
    // first, and the order of adding counts only within a section.
    EXPECT_EQ(ids(), (QStringList{"about", "updates", "quit"}));

    // Adding an id again replaces it, at the end of its section.
    commands.add({QStringLiteral("about"), QStringLiteral("About again"), QString(),
                  QuorKit::MenuCommands::Section::appInfo, [&] { ran << QStringLiteral("about2"); }});
    // The old "about" leaves row 0 and the new one goes to the end of its section, row 1, still
    // ahead of "quit".
    EXPECT_EQ(ids(), (QStringList{"updates", "about", "quit"}));
    EXPECT_EQ(commands.label(QStringLiteral("about")), "About again");

    EXPECT_TRUE(commands.trigger(QStringLiteral("about")));
    EXPECT_TRUE(commands.trigger(QStringLiteral("updates")));
    EXPECT_FALSE(commands.trigger(QStringLiteral("missing")));
    // The replaced closure is gone, since "about2" ran and not "about", and the unknown id ran
    // nothing.
    EXPECT_EQ(ran, (QStringList{"about2", "updates"}));
}

// The test program has no bundle information next to it: the About item names the brand.
TEST(MenuLabels, StandardCommandsInTheUsersLanguage) {
    // A list of its own rather than the shared one, so the count of two depends on
    // addStandardCommands() alone.
    QuorKit::MenuCommands commands;
    QuorKit::addStandardCommands(commands);
    ASSERT_EQ(commands.rowCount(), 2);
    const bool french = QuorKit::prefersFrench();
    EXPECT_EQ(commands.label(QStringLiteral("about")),
              french ? QStringLiteral("À propos de quorTools") : QStringLiteral("About quorTools"));
    EXPECT_EQ(commands.label(QStringLiteral("quit")), french ? QStringLiteral("Quitter") : QStringLiteral("Quit"));
    // Row 1 is "quit", because "about" belongs to the earlier section.
    EXPECT_EQ(commands.data(commands.index(1), QuorKit::MenuCommands::ShortcutRole).toString(), "Ctrl+Q");
    EXPECT_EQ(QuorKit::aboutLabel(QStringLiteral("quorGlyphwick")),
              french ? QStringLiteral("À propos de quorGlyphwick") : QStringLiteral("About quorGlyphwick"));

    // The About command only asks for the panel through a signal of the shell, so it can be tested
    // without a window.
    QSignalSpy about(&AppShell::instance(), &AppShell::aboutPanelRequested);
    EXPECT_TRUE(commands.trigger(QStringLiteral("about")));
    EXPECT_EQ(about.count(), 1);
}
