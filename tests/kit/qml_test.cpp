// The QML module QuorKit in a real window (offscreen, software renderer): the primary menu lists
// the commands and runs their shortcuts, the About panel shows the bundle's name, version and
// website link, and the alert reports the button pressed.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

#include "QuorKit/AppShell.h"
#include "QuorKit/Language.h"
#include "QuorKit/MenuCommands.h"

// A statically linked QML plugin has to be imported explicitly; otherwise the import of QuorKit in
// the test window finds no usable module.
Q_IMPORT_QML_PLUGIN(QuorKitPlugin)

namespace {

// The cancel button is deliberately the middle one: its index 1 differs from the first button's 0
// and the last one's 2, so each way of closing the alert gives its own number.
const char* const windowQml = R"(
import QtQuick
import QtQuick.Controls.Basic
import QuorKit

ApplicationWindow {
    width: 640
    height: 480
    visible: true
    PrimaryMenu {
        anchors.right: parent.right
    }
    AlertDialog {
        objectName: "alert"
        title: "Replace the picture?"
        text: "Body"
        buttons: ["Replace", "Cancel", "Other"]
        cancelIndex: 1
    }
}
)";

class KitQml : public testing::Test {
protected:
    void SetUp() override {
        // The command list is shared by the whole process, so the standard commands are added
        // once, while "quit" is replaced for every test: its closure captures the current fixture,
        // and the list outlives that. The label is read from the command being replaced, which
        // keeps it in the user's language.
        auto& commands = QuorKit::MenuCommands::instance();
        if (commands.rowCount() == 0)
            QuorKit::addStandardCommands(commands);
        // Quit would end the test program: counted instead.
        commands.add({QStringLiteral("quit"), commands.label(QStringLiteral("quit")), QStringLiteral("Ctrl+Q"),
                      QuorKit::MenuCommands::Section::quit, [this] { ++quits; }});
        engine = std::make_unique<QQmlApplicationEngine>();
        // Must come before loadData(), which resolves the imports.
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->loadData(windowQml);
        // Errors in the QML text leave no root object, so this is where they show.
        ASSERT_EQ(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_TRUE(window);
        // The clicks go to scene positions, which needs a window that is shown and laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Items by objectName, also those of popups (parented to the window's overlay).
    template <typename T = QQuickItem>
    T* find(const char* name) const {
        const QString wanted = QString::fromLatin1(name);
        // The quick way follows QObject ownership. Items of a popup may be connected to the window
        // only through their visual parent, and those are left to the walk below.
        if (T* found = window->findChild<T*>(wanted))
            return found;
        // The walk starts one level above the content item where possible, because the overlay
        // holding the popups is its sibling and not its child.
        QList<QQuickItem*> items{window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                                    : window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (item->objectName() == wanted)
                if (T* found = qobject_cast<T*>(item))
                    return found;
            // Objects that are not visual items, such as a menu or dialog, do not appear among
            // childItems(), so each visited item's own QObject children are searched too.
            if (T* found = item->findChild<T*>(wanted))
                return found;
            items << item->childItems();
        }
        return nullptr;
    }

    // The item's centre is converted to window coordinates, so its nesting does not matter. The
    // item must be where it will stay: a click during an opening animation could miss.
    void click(QQuickItem* item) const {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    int quits = 0;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Owned by the engine, so it is not deleted here.
    QQuickWindow* window = nullptr;
};

} // namespace

TEST_F(KitQml, MenuListsTheCommandsAndAboutShowsTheBundle) {
    QQuickItem* button = find("primaryMenuButton");
    ASSERT_TRUE(button);
    click(button);
    // A popup is a QObject but not an item, so the default type of find() would not match it.
    QObject* menu = find<QObject>("primaryMenuList");
    ASSERT_TRUE(menu);
    // "opened" turns true only once the opening transition is over, and the entries can be clicked
    // from then on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));

    QQuickItem* about = find("menuCommand_about");
    QQuickItem* quit = find("menuCommand_quit");
    ASSERT_TRUE(about && quit);
    const bool french = QuorKit::prefersFrench();
    // No bundle information next to the test program: the brand name.
    EXPECT_EQ(about->property("text").toString(),
              french ? QStringLiteral("À propos de quorTools") : QStringLiteral("About quorTools"));
    EXPECT_EQ(quit->property("text").toString(), french ? QStringLiteral("Quitter") : QStringLiteral("Quit"));
    EXPECT_LT(about->y(), quit->y());

    click(about);
    QObject* dialog = find<QObject>("aboutDialog");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(find("aboutName")->property("text").toString(), "quorTools");
    const auto& shell = QuorKit::AppShell::instance();
    // The host is plain text; the click opens https://host.
    EXPECT_EQ(find("aboutLink")->property("text").toString(), shell.websiteHost());
    EXPECT_EQ(find("aboutLink")->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_EQ(shell.websiteUrl(), QUrl(QStringLiteral("https://") + shell.websiteHost()));
    // No version known to the test program: the line is left out rather than shown empty.
    EXPECT_EQ(find("aboutVersion")->property("visible").toBool(), !shell.version().isEmpty());

    click(find("aboutClose"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));
    // Neither opening the menu nor choosing About may have set off the neighbouring Quit command.
    EXPECT_EQ(quits, 0);
}

TEST_F(KitQml, QuitShortcutWorksWithTheMenuClosed) {
    // Shortcuts are delivered only to the active window.
    window->requestActivate();
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
}

TEST_F(KitQml, AlertReportsTheButtonPressedAndEscapeAsCancel) {
    QObject* alert = find<QObject>("alert");
    ASSERT_TRUE(alert);
    // The signal is declared in QML and has no C++ member pointer, so it is named by its
    // signature.
    QSignalSpy finished(alert, SIGNAL(finished(int)));
    QMetaObject::invokeMethod(alert, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("opened").toBool(); }));

    // The first button is the rightmost, the others follow leftwards.
    QQuickItem* b0 = find("alertButton0");
    QQuickItem* b1 = find("alertButton1");
    QQuickItem* b2 = find("alertButton2");
    ASSERT_TRUE(b0 && b1 && b2);
    EXPECT_GT(b0->mapToScene({}).x(), b1->mapToScene({}).x());
    EXPECT_GT(b1->mapToScene({}).x(), b2->mapToScene({}).x());
    // -1 stands for no answer yet, as every real answer is an index from 0.
    EXPECT_EQ(alert->property("result").toInt(), -1);

    click(b2);
    // Checked without waiting: the answer is reported during the click, before the alert has
    // finished closing.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
    EXPECT_EQ(alert->property("result").toInt(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alert->property("visible").toBool(); }));

    QMetaObject::invokeMethod(alert, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("opened").toBool(); }));
    // Opening again resets the previous answer, 2, to -1.
    EXPECT_EQ(alert->property("result").toInt(), -1);
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_EQ(finished.count(), 2);
    // Escape answers with cancelIndex, here 1, rather than leaving the result at -1.
    EXPECT_EQ(finished.at(1).at(0).toInt(), 1);

    QMetaObject::invokeMethod(alert, "open");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->property("opened").toBool(); }));
    // Return answers with the first button, index 0. Three openings have then given exactly three
    // signals, so closing does not report a second time.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(finished.count(), 3);
    EXPECT_EQ(finished.at(2).at(0).toInt(), 0);
}
