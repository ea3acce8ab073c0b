// The updater in a real window: its alerts are the kit's dialog with the texts and the button
// order, and the primary menu's "Check for Updates…" runs a check whose alert shows there.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "QuorKit/AppShell.h"
#include "QuorKit/MenuCommands.h"
#include "QuorRemote/quick/QuickPresenter.h"
#include "QuorRemote/quick/ScriptedPresenter.h"
#include "QuorRemote/quick/UpdateSetup.h"
#include "remote_test_support.h"

// Pulls in the kit's statically linked QML plugin, which nothing else here refers to by symbol.
Q_IMPORT_QML_PLUGIN(QuorKitPlugin)

using namespace QuorRemote;
using RemoteTest::tx;

namespace {

// Gives each test a new engine with an empty window, and ways to find and click what an alert puts
// into it.
class UpdateWindow : public testing::Test {
protected:
    // The import path is set before any QML is loaded, so that the kit's module can be found. The
    // test goes on only once the window is exposed, because clicks and drawing need a window that
    // is really shown.
    void SetUp() override {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.loadData("import QtQuick\nimport QtQuick.Controls.Basic\n"
                        "ApplicationWindow { width: 640; height: 480; visible: true }\n");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // The open alert dialog, if any.
    QObject* openDialog() const {
        // Several dialogs can exist at once, for instance one that is closing. `opened` becomes
        // true only when a popup is fully open, so waiting for it also waits for the opening
        // transition.
        for (QObject* child : window->findChildren<QObject*>(QStringLiteral("alertDialog")))
            if (child->property("opened").toBool())
                return child;
        return nullptr;
    }

    // An item of the open dialog by objectName.
    QQuickItem* dialogItem(const char* name) const {
        // Walks the visual tree breadth first from the dialog's content item, as items created by
        // QML are not always QObject children of the item that shows them. Returns null while no
        // dialog is open, which lets the tests poll with it.
        QObject* dialog = openDialog();
        auto* content = dialog ? dialog->property("contentItem").value<QQuickItem*>() : nullptr;
        QList<QQuickItem*> items;
        if (content)
            items << content;
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (item->objectName() == QLatin1String(name))
                return item;
            items << item->childItems();
        }
        return nullptr;
    }

    // Clicks the middle of the item: one 80 by 30 is hit at its own (40, 15), turned into scene
    // coordinates, which are those of the window.
    void click(QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    QQmlApplicationEngine engine;
    // Owned by the engine, which creates it from the QML, so it must not be deleted here.
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(UpdateWindow, OfferShowsItsTextsAndReportsTheButtonClicked) {
    QuickPresenter presenter;
    // A value that is never reported: buttons count from 0 and a dismissed alert gives -1. As long
    // as it is -2, no answer has come.
    int answer = -2;
    presenter.present(offerAlert("quorGlyphwick", "1.5", "Faster.", "1.4", false), [&](int i) { answer = i; });
    // The third button is awaited because its presence means that the dialog is open with all its
    // buttons; the lookups that follow are used without a null check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogItem("alertButton2") != nullptr; }, 10000));
    EXPECT_EQ(dialogItem("alertTitle")->property("text").toString(),
              tx("New version of quorGlyphwick: 1.5", "Nouvelle version de quorGlyphwick : 1.5"));
    EXPECT_EQ(dialogItem("alertText")->property("text").toString(),
              tx("Faster.\n\nYou have version 1.4. The app will relaunch by itself.",
                 "Faster.\n\nVous avez la version 1.4. L'application se relancera toute seule."));
    QQuickItem* update = dialogItem("alertButton0");
    QQuickItem* later = dialogItem("alertButton1");
    QQuickItem* skip = dialogItem("alertButton2");
    EXPECT_EQ(update->property("text").toString(), tx("Update", "Mettre à jour"));
    EXPECT_EQ(skip->property("text").toString(), tx("Skip this version", "Ignorer cette version"));
    // The first button is the default one at the right; the others follow leftwards.
    EXPECT_GT(update->mapToScene({}).x(), later->mapToScene({}).x());
    // Positions are compared in the scene, since x alone is relative to each button's own parent.
    EXPECT_GT(later->mapToScene({}).x(), skip->mapToScene({}).x());

    click(skip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer != -2; }, 5000));
    EXPECT_EQ(answer, skipButton);
    // Once answered, the dialog must be destroyed and not just hidden, or each alert would leave
    // one behind in the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->findChildren<QObject*>("alertDialog").isEmpty(); }, 5000));
}

// Puts markup with a picture into both the version and the notes. A local server stands where the
// picture would come from, so a fetch shows up as a connection and needs no outside network.
TEST_F(UpdateWindow, MarkupFromTheStatusDocumentIsShownAsTextAndFetchesNothing) {
    // A picture in the notes would be fetched from here if the alert rendered markup.
    QTcpServer beacon;
    ASSERT_TRUE(beacon.listen(QHostAddress::LocalHost));
    int connections = 0;
    // Counts connections rather than requests: a mere attempt to fetch the picture is already a
    // failure.
    QObject::connect(&beacon, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = beacon.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    const QString image = QStringLiteral("<img src=\"http://127.0.0.1:%1/beacon.png\">").arg(beacon.serverPort());
    const QString version = QStringLiteral("<b>1.5</b>") + image;
    const QString notes = QStringLiteral("<h1>Faster</h1><a href=\"http://example.com\">notes</a>") + image;
    QuickPresenter presenter;
    int answer = -2;
    presenter.present(offerAlert("quorGlyphwick", version, notes, "1.4", false), [&](int i) { answer = i; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogItem("alertButton2") != nullptr; }, 10000));
    for (const char* name : {"alertTitle", "alertText"}) {
        QQuickItem* text = dialogItem(name);
        EXPECT_EQ(text->property("textFormat").toInt(), 0 /* Text.PlainText */) << name;
        // The whole tag has to be found in the text property, so markup that had been stripped
        // would fail as well.
        EXPECT_TRUE(text->property("text").toString().contains(image)) << name;
    }
    // Grabbing the window forces a frame to be rendered, so the texts have been laid out before
    // the connections are counted.
    EXPECT_FALSE(window->grabWindow().isNull()); // drawn at least once
    // The absence of a connection gives nothing to wait for, so the event loop runs for half a
    // second to let one arrive.
    QTest::qWait(500);
    EXPECT_EQ(connections, 0);

    click(dialogItem("alertButton1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer != -2; }, 5000));
    EXPECT_EQ(answer, laterButton);
}

TEST_F(UpdateWindow, WithoutAWindowTheAlertCountsAsDismissed) {
    // A window lookup that finds nothing. The answer is checked straight after present, without
    // running the event loop, so the callback has to be called before present returns.
    QuickPresenter presenter([] { return nullptr; });
    int answer = -2;
    presenter.present(checkFailedAlert(), [&](int i) { answer = i; });
    EXPECT_EQ(answer, -1);
}

// Goes the whole way from the menu to the alert: sets up the updates, checks the new command's
// place and label, triggers it and waits for the failed check to show in the window.
TEST_F(UpdateWindow, MenuItemFollowsAboutAndItsCheckAlertsInTheWindow) {
    auto& commands = QuorKit::MenuCommands::instance();
    // The command list is one instance for the whole process, so the standard commands are added
    // only if nothing has filled it yet; adding them twice would break the exact list of ids
    // expected below.
    if (commands.rowCount() == 0)
        QuorKit::addStandardCommands(commands);
    // Set before the Remote is created and set up, since the application name expected from it
    // below is this slug.
    QuorKit::AppShell::instance().setAppSlug(QStringLiteral("glyphwick"));
    Configuration config;
    config.websiteHost = QStringLiteral("127.0.0.1:1"); // nothing listens: the fetch fails at once
    Remote remote(config);
    setUpUpdates(remote);
    EXPECT_TRUE(remote.started());
    EXPECT_EQ(remote.app(), "glyphwick");

    QStringList ids;
    for (int row = 0; row < commands.rowCount(); ++row)
        ids << commands.data(commands.index(row), QuorKit::MenuCommands::IdRole).toString();
    EXPECT_EQ(ids, (QStringList{"about", "updates", "quit"}));
    EXPECT_EQ(commands.label("updates"), tx("Check for Updates…", "Rechercher les mises à jour…"));

    ASSERT_TRUE(commands.trigger("updates"));
    // Allows more time than the other waits, as the fetch has to fail before the alert can open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogItem("alertTitle") != nullptr; }, 15000));
    EXPECT_EQ(dialogItem("alertTitle")->property("text").toString(),
              tx("Updates could not be checked", "Impossible de vérifier les mises à jour"));
    // This alert's first button closes it; the wait then ends when no dialog is open any more.
    click(dialogItem("alertButton0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return openDialog() == nullptr; }, 5000));
}

// The end-to-end test's presenter installs nothing unless told to: without an answer (or with
// one that names no button) it takes "Later", or the only button.
TEST(ScriptedAlerts, AnswerLaterUnlessToldOtherwise) {
    // The offer has three buttons, and the cases take their labels from it, so the answers fit
    // whichever language the process runs in.
    const Alert offer = offerAlert("quorGlyphwick", "1.5", "", "1.4", false);
    struct Case {
        QString answer;
        Alert alert;
        int expected;
    };
    // A label picks its button, and an empty or unknown one falls back to Later on the offer. The
    // failed check has a single button, so its index 0 is expected without an answer.
    for (const Case& c : {Case{QString(), offer, laterButton}, Case{offer.buttons[0], offer, updateButton},
                          Case{offer.buttons[2], offer, skipButton}, Case{QStringLiteral("Nonsense"), offer, laterButton},
                          Case{QString(), checkFailedAlert(), 0}}) {
        ScriptedPresenter presenter(QString(), c.answer);
        int answer = -2;
        presenter.present(c.alert, [&](int i) { answer = i; });
        // The scripted answer may come through the event loop after present has returned, hence
        // the wait; the presenter has to stay alive until then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer != -2; }, 5000));
        EXPECT_EQ(answer, c.expected) << c.answer.toStdString();
    }
}
