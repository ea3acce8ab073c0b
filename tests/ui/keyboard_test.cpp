// The window for keyboard and screen-reader users, through Qt's accessibility interface with
// accessibility switched on as a screen reader does: Tab goes through every control in reading
// order (top bar, sidebar, centre pane; the result cards in their order), each focused control
// shows the accent focus mark and has a name and a role (and its value or state) in the
// window's language; Space, Return and Enter press, the arrow keys move sliders and switches.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlProperty>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include "QuorKit/MenuCommands.h"
#include "ui/FontFolderListModel.h"
#include "window_fixture.h"

namespace {

using namespace ModelTest;
using namespace WindowTest;
using Glyphwick::Ui::FontFolderListModel;

// What a screen reader learns of a control: its role, name, and checked state or value.
struct Heard {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString state; // "checked", "unchecked", a value, or empty

    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    return out << "{" << std::hex << int(heard.role) << std::dec << ", \"" << heard.name.toStdString() << "\", \""
               << heard.state.toStdString() << "\"}";
}

Heard heard(QObject* object) {
    QAccessibleInterface* iface = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    if (!iface)
        return {QAccessible::NoRole, QStringLiteral("<not accessible>"), {}};
    Heard out{iface->role(), iface->text(QAccessible::Name), {}};
    if (iface->state().checkable)
        out.state = iface->state().checked ? QStringLiteral("checked") : QStringLiteral("unchecked");
    else if (QAccessibleValueInterface* value = iface->valueInterface())
        out.state = QString::number(value->currentValue().toDouble(), 'f', 2) + QStringLiteral(" of ") +
                    QString::number(value->minimumValue().toDouble(), 'f', 2) + QStringLiteral("..") +
                    QString::number(value->maximumValue().toDouble(), 'f', 2);
    return out;
}

class Keyboard : public Window {
protected:
    void SetUp() override {
        // As on a desktop whose screen reader runs: Qt Quick's controls give their roles.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        Window::SetUp();
    }
    void TearDown() override {
        Window::TearDown();
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    }

    QQuickItem* focused() const { return window->activeFocusItem(); }

    // The visible focus marks in the window (one per focused control at most), and their colours.
    QList<QQuickItem*> shownMarks() const {
        QList<QQuickItem*> marks, items{window->contentItem()};
        if (QQuickItem* overlay = window->property("overlay").value<QQuickItem*>())
            items << overlay;
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (item->objectName() == QLatin1String("focusMark") && item->isVisible())
                marks << item;
            items << item->childItems();
        }
        return marks;
    }

    // Presses Tab until the focus comes back to where it was after the first press (at most
    // 100 times), and returns what a screen reader heard at each control from `from` (the top
    // bar's Open button unless told) on, each control showing exactly one accent focus mark
    // around itself.
    std::vector<Heard> tabRound() { return tabRound(open); }
    std::vector<Heard> tabRound(const Heard& start) {
        std::vector<Heard> round;
        QQuickItem* first = nullptr;
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            drainEvents();
            QQuickItem* item = focused();
            if (!item)
                break;
            if (item == first) {
                const auto from = std::find(round.begin(), round.end(), start);
                std::rotate(round.begin(), from == round.end() ? round.begin() : from, round.end());
                return round;
            }
            if (!first)
                first = item;
            round.push_back(heard(item));
            const auto marks = shownMarks();
            EXPECT_EQ(marks.size(), 1) << "at " << round.back();
            if (marks.size() == 1) {
                EXPECT_EQ(colour(QQmlProperty::read(marks[0], QStringLiteral("border.color"))), accent) << "at " << round.back();
                const QRectF mark = marks[0]->mapRectToScene(marks[0]->boundingRect());
                const QRectF control = item->mapRectToScene(item->boundingRect());
                EXPECT_TRUE(mark.contains(control.center())) << "mark away from " << round.back();
            }
        }
        ADD_FAILURE() << "Tab never came back to the first control";
        return round;
    }

    // Presses Tab until the control a screen reader hears as `name` (of `role`) has the focus.
    bool tabTo(QAccessible::Role role, const QString& name) {
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            drainEvents();
            const Heard now = heard(focused());
            if (now.role == role && now.name == name)
                return true;
        }
        return false;
    }

    const Heard open{QAccessible::Button, tr("Ouvrir…", "Open…"), {}};
    const Heard paste{QAccessible::Button, tr("Coller", "Paste"), {}};
    const Heard scan{QAccessible::Button, tr("Balayer", "Scan"), {}};
    const Heard menu{QAccessible::Button, QStringLiteral("Menu"), {}};
};

// A button heard with what it does (its tooltip) or, disabled for a while, why.
QString description(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Description) : QStringLiteral("<not accessible>");
}

TEST_F(Keyboard, TabGoesThroughTheWelcomeInReadingOrder) {
    // Scan is disabled without lines: Tab passes it by.
    const std::vector<Heard> expected = {
        open,
        paste,
        menu,
        {QAccessible::Button, tr("Dépose une image ici", "Drop a picture here"), {}},
        {QAccessible::Button, tr("Choisir une image…", "Choose a picture…"), {}},
        {QAccessible::Button, tr("Coller une capture", "Paste a screenshot"), {}},
    };
    EXPECT_EQ(tabRound(), expected);
}

TEST_F(Keyboard, TabGoesThroughTheSidebarThenTheResultCardsInTheirOrder) {
    loadPicture();
    model->setLineText(0, QStringLiteral("Hotel"));
    const std::vector<Heard> sidebar = {
        open,
        paste,
        scan,
        menu,
        {QAccessible::RadioButton, tr("Image", "Picture"), QStringLiteral("checked")},
        {QAccessible::RadioButton, tr("Sombre sur clair", "Dark on light"), QStringLiteral("checked")},
        {QAccessible::Slider, tr("Seuil", "Threshold"), QStringLiteral("0.40 of 0.00..0.85")},
        {QAccessible::Slider, tr("Biseau", "Bevel"), QStringLiteral("6.00 of 0.00..14.00")},
        {QAccessible::Button, tr("Relire le texte", "Read again"), {}},
        {QAccessible::CheckBox, tr("Comparer la ligne 1", "Compare line 1"), QStringLiteral("checked")},
        {QAccessible::EditableText, tr("Texte de la ligne 1", "Text of line 1"), {}},
        {QAccessible::CheckBox, tr("Comparer la ligne 2", "Compare line 2"), QStringLiteral("checked")},
        {QAccessible::EditableText, tr("Texte de la ligne 2", "Text of line 2"), {}},
    };
    std::vector<Heard> preview = sidebar;
    preview.push_back(scan); // the preview's own Scan button
    EXPECT_EQ(tabRound(), preview);

    // Results: the filter field, then each card's overlay strip and actions, card after card
    // (the list makes its cards as they scroll into view, and Tab scrolls them in).
    fake->hasOverlay = [](const RefLine&, const Face& f) { return f.postScriptName != "F001"; };
    scanTo(ModelTest::results(12));
    window->contentItem()->forceActiveFocus();
    std::vector<Heard> withResults = sidebar;
    withResults.push_back({QAccessible::EditableText, tr("Filtrer les polices", "Filter the fonts"), {}});
    for (int i = 0; i < 12; ++i) {
        if (i != 1) // F001 has no overlay picture, so no strip
            withResults.push_back({QAccessible::Button, tr("Agrandir la superposition", "Enlarge the overlay"), {}});
        withResults.push_back({QAccessible::Button, tr("Copier le nom", "Copy the name"), {}});
        withResults.push_back({QAccessible::Button, tr("Afficher le fichier", "Show the file"), {}});
        withResults.push_back({QAccessible::Button, tr("Ouvrir la police", "Open the font"), {}});
    }
    EXPECT_EQ(tabRound(), withResults);

    // Tab from the filter field enters the first card in view, Shift+Tab from its first
    // control goes back to the filter field.
    QQuickItem* filter = find("filterInput");
    ASSERT_TRUE(filter);
    QMetaObject::invokeMethod(find("resultList"), "positionViewAtBeginning");
    filter->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Backtab);
    EXPECT_EQ(focused(), filter);
}

// The results' additions in the same order: the line selector after the filter field (its chosen
// line one Tab stop), then each card's same-shapes toggle and, opened, each other face's actions.
TEST_F(Keyboard, TabGoesThroughTheLineSelectorAndTheSameShapesLists) {
    const Face serif = face("Serif", "Serif"), twin = face("TwinSerif", "Twin Serif"), sans = face("Sans", "Sans");
    fake->group = [](std::vector<MatchResult> results) {
        for (MatchResult& r : results)
            if (r.face.postScriptName == "TwinSerif")
                r.sameShapesAs = "Serif";
        return results;
    };
    fake->lineLists = {{result(serif, 0.95), result(sans, 0.7)}, {result(sans, 0.9), result(serif, 0.6)}};
    loadPicture();
    model->setLineText(0, QStringLiteral("Hotel"));
    model->setLineText(1, QStringLiteral("Paradis"));
    scanTo({result(serif, 0.8), result(twin, 0.8), result(sans, 0.75)});
    ASSERT_TRUE(visible("lineSelector"));

    const Heard filter{QAccessible::EditableText, tr("Filtrer les polices", "Filter the fonts"), {}};
    const Heard allLines{QAccessible::RadioButton, tr("Toutes les lignes", "All lines"), QStringLiteral("checked")};
    const Heard sameShapes{QAccessible::Button, tr("Mêmes formes : Twin Serif", "Same shapes: Twin Serif"), {}};
    const Heard copyName{QAccessible::Button, tr("Copier le nom", "Copy the name"), {}};
    // Each key press, then what has the focus, showing one focus mark.
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(window, key);
        drainEvents();
        EXPECT_EQ(shownMarks().size(), 1) << "at " << heard(focused());
        return heard(focused());
    };
    find("filterInput")->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_EQ(press(Qt::Key_Tab), allLines);
    EXPECT_EQ(press(Qt::Key_Tab), sameShapes);
    EXPECT_EQ(press(Qt::Key_Backtab), allLines);
    EXPECT_EQ(press(Qt::Key_Backtab), filter);
    EXPECT_EQ(press(Qt::Key_Tab), allLines);
    EXPECT_EQ(press(Qt::Key_Tab), sameShapes);
    // Opened, the other face's own actions come next, named after it.
    EXPECT_EQ(press(Qt::Key_Space), sameShapes);
    EXPECT_EQ(press(Qt::Key_Tab), (Heard{QAccessible::Button, tr("Copier le nom de Twin Serif", "Copy the name of Twin Serif"), {}}));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab); // the card's overlay strip
    EXPECT_EQ(press(Qt::Key_Tab), copyName);

    // A line chosen with the arrows stays the Tab stop.
    find("filterInput")->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(press(Qt::Key_Right), (Heard{QAccessible::RadioButton, tr("Ligne 1 · Hotel", "Line 1 · Hotel"), QStringLiteral("checked")}));
    EXPECT_EQ(model->shownLine(), 0);
    press(Qt::Key_Backtab);
    EXPECT_EQ(press(Qt::Key_Tab).name, tr("Ligne 1 · Hotel", "Line 1 · Hotel"));
}

TEST_F(Keyboard, ResultCardsAreNamedGroups) {
    loadPicture();
    model->setLineText(0, QStringLiteral("Hotel"));
    scanTo(ModelTest::results(3));
    QQuickItem* list = find("resultList");
    ASSERT_TRUE(list);
    QQuickItem* card = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, 1));
    ASSERT_TRUE(card);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::Grouping);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("F001"));
    EXPECT_EQ(iface->text(QAccessible::Description),
              tr("Rang 2, 99.9 %, penchée +0°  ·  chasse ×1.00", "Rank 2, 99.9 %, slanted +0°  ·  width ×1.00"));
}

TEST_F(Keyboard, SpaceReturnAndEnterPressAndArrowsMoveSlidersAndSwitches) {
    // Space, Return and Enter on a focused button press it: Open shows the file chooser.
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("openDialog"));
    ASSERT_TRUE(dialog);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        window->contentItem()->forceActiveFocus();
        ASSERT_TRUE(tabTo(QAccessible::Button, tr("Ouvrir…", "Open…")));
        QTest::keyClick(window, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); })) << key;
        QMetaObject::invokeMethod(dialog, "reject");
        drainEvents();
    }
    // So does the empty picture box.
    window->contentItem()->forceActiveFocus();
    ASSERT_TRUE(tabTo(QAccessible::Button, tr("Dépose une image ici", "Drop a picture here")));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));
    QMetaObject::invokeMethod(dialog, "reject");
    drainEvents();

    loadPicture();
    const bool lightOnDark = model->options().lightOnDark;
    // The polarity: the arrow keys choose the other segment, and the focus follows it.
    ASSERT_TRUE(tabTo(QAccessible::RadioButton, lightOnDark ? tr("Clair sur sombre", "Light on dark")
                                                             : tr("Sombre sur clair", "Dark on light")));
    QTest::keyClick(window, lightOnDark ? Qt::Key_Right : Qt::Key_Left);
    drainEvents();
    EXPECT_EQ(model->options().lightOnDark, !lightOnDark);
    EXPECT_EQ(heard(focused()).state, QStringLiteral("checked"));
    QTest::keyClick(window, lightOnDark ? Qt::Key_Right : Qt::Key_Left); // no segment beyond
    drainEvents();
    EXPECT_EQ(model->options().lightOnDark, !lightOnDark);

    // The picture/silhouette switch.
    window->contentItem()->forceActiveFocus();
    ASSERT_TRUE(tabTo(QAccessible::RadioButton, tr("Image", "Picture")));
    QTest::keyClick(window, Qt::Key_Right);
    drainEvents();
    EXPECT_EQ(view->preview(), ContentState::PreviewMode::Silhouette);
    EXPECT_EQ(heard(focused()), (Heard{QAccessible::RadioButton, QStringLiteral("Silhouette"), QStringLiteral("checked")}));

    // The threshold moves by a hundredth per arrow key; the bevel by a pixel.
    ASSERT_TRUE(tabTo(QAccessible::Slider, tr("Seuil", "Threshold")));
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Right);
    drainEvents();
    EXPECT_NEAR(model->options().thresholdBias, 0.42, 1e-9);
    EXPECT_EQ(heard(focused()).state, QStringLiteral("0.42 of 0.00..0.85"));
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Left);
    drainEvents();
    EXPECT_EQ(model->options().recover, 5);
    // The lines found again with the new options (in the background, as the window does).
    settle();

    // A line's check box: Space and Return toggle it.
    ASSERT_TRUE(tabTo(QAccessible::CheckBox, tr("Comparer la ligne 1", "Compare line 1")));
    QTest::keyClick(window, Qt::Key_Space);
    drainEvents();
    EXPECT_FALSE(model->lines()[0].enabled);
    QTest::keyClick(window, Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(model->lines()[0].enabled);
}

TEST_F(Keyboard, AClickShowsNoFocusMarkButAFocusedTextFieldDoes) {
    loadPicture();
    click(findItem(find("modeSwitch"), QStringLiteral("silhouetteMode")));
    click(find("readAgainButton"));
    drainEvents();
    EXPECT_TRUE(shownMarks().isEmpty());
    click(find("lineText0"));
    drainEvents();
    EXPECT_EQ(shownMarks().size(), 1);
}

// Both Scan buttons wait, disabled, while a picture is read or its lines are found again (the
// lines shown are about to go), and tell a screen reader why; Ctrl+Enter waits too.
TEST_F(Keyboard, ScanWaitsForTheLinesAndSaysWhy) {
    loadPicture();
    model->setLineText(0, QStringLiteral("Hotel"));
    QQuickItem* scanButtons[] = {find("scanButton"), find("previewScanButton")};
    for (QQuickItem* button : scanButtons) {
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isEnabled());
    }
    // What each tells otherwise (the top bar's Scan its tooltip), told again once it is back.
    const QString tips[] = {description(scanButtons[0]), description(scanButtons[1])};
    EXPECT_TRUE(tips[0].contains(tr("Ctrl+Entrée", "Ctrl+Enter"))) << tips[0].toStdString();

    // The workers held busy, so that the reading lasts while the window is looked at.
    QThreadPool* pool = QThreadPool::globalInstance();
    const auto holdWorkers = [pool](Gate& gate) {
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([&gate] { gate.wait(); });
    };
    const auto expectWaiting = [&](const QString& why) {
        for (QQuickItem* button : scanButtons) {
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
            EXPECT_EQ(description(button), why) << button->objectName().toStdString();
        }
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_FALSE(model->scanning());
    };
    Gate reading;
    holdWorkers(reading);
    model->setPicture(textPicture({QStringLiteral("Hotel"), QStringLiteral("Paradis")}, Qt::black, Qt::white),
                      QStringLiteral("other.png"));
    drainEvents();
    expectWaiting(tr("Lecture de l'image…", "Reading the picture…"));
    reading.open();
    settle();
    pool->waitForDone();

    Gate again;
    holdWorkers(again);
    model->setThresholdBias(0.5);
    model->extractLines(false);
    drainEvents();
    expectWaiting(tr("Recherche des lignes…", "Finding the lines…"));
    again.open();
    settle();
    pool->waitForDone();
    model->setLineText(0, QStringLiteral("Hotel"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(scanButtons[i]->isEnabled());
        EXPECT_EQ(description(scanButtons[i]), tips[i]);
    }
    EXPECT_EQ(fake->rankCalls, 0);
}

// The font folders dialog: Tab goes through each folder (heard with its summary) and its Remove
// button, then Add and Close, round and round inside the dialog, each with its focus mark; Space
// on Remove takes the folder away and the focus stays in the list; Return and Enter press the
// focused button, or Close from a folder; Escape closes.
TEST_F(Keyboard, TheFontFoldersDialogFromTheKeyboard) {
    model->fontFolders().setSettingsFile({});
    FontFolderListModel* folders = view->fontFolders();
    QStringList paths;
    for (const char* name : {"fonts", "more fonts"}) {
        paths << dir.filePath(QLatin1String(name));
        QDir().mkpath(paths.back());
    }
    ASSERT_TRUE(QFile::copy(QStringLiteral(GLYPHWICK_DEJAVU_DIR "/DejaVuSansCondensed.ttf"),
                            paths[0] + QStringLiteral("/DejaVuSansCondensed.ttf")));
    for (const QString& path : paths)
        folders->add(QUrl::fromLocalFile(path));
    ASSERT_TRUE(waitUntil([&] { return !model->fontFolders().reading(); }));
    drainEvents();
    const auto folder = [&](int row) {
        const QModelIndex at = folders->index(row);
        return Heard{QAccessible::ListItem,
                     at.data(FontFolderListModel::PathRole).toString() + QStringLiteral(", ") +
                         at.data(FontFolderListModel::SummaryRole).toString(),
                     {}};
    };
    const auto removeButton = [&](const QString& path) {
        return Heard{QAccessible::Button, tr("Retirer ", "Remove ") + path, {}};
    };
    const Heard add{QAccessible::Button, tr("Ajouter un dossier…", "Add a folder…"), {}};
    const Heard close{QAccessible::Button, tr("Fermer", "Close"), {}};

    auto* dialog = window->findChild<QObject*>(QStringLiteral("fontFoldersDialog"));
    ASSERT_TRUE(dialog);
    const auto openDialog = [&] {
        QuorKit::MenuCommands::instance().trigger(QStringLiteral("fontFolders"));
        const bool opened = waitUntil([&] { return dialog->property("opened").toBool(); }, 10);
        drainEvents();
        // The list makes its rows when it is next laid out, which a loaded machine may not
        // have reached yet: Tab only meets rows that exist.
        QQuickItem* list = find("fontFolderList");
        const auto rowsMade = [&] {
            for (int row = 0; row < folders->count(); ++row) {
                QQuickItem* item = nullptr;
                QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
                if (!item || item->height() <= 0)
                    return false;
            }
            return true;
        };
        return opened && list->property("count").toInt() == folders->count() && waitUntil(rowsMade, 10);
    };
    const auto closed = [&] { return waitUntil([&] { return !dialog->property("visible").toBool(); }, 10); };
    ASSERT_TRUE(openDialog());
    // Opened, Add has the focus and shows it.
    EXPECT_EQ(heard(focused()), add);
    EXPECT_EQ(shownMarks().size(), 1);
    const Heard first = folder(0);
    EXPECT_TRUE(first.name.endsWith(tr("1 police", "1 font"))) << first;
    EXPECT_EQ(tabRound(first), (std::vector<Heard>{first, removeButton(paths[0]), folder(1), removeButton(paths[1]), add, close}));

    // Space on the first Remove: the folder after it takes its place and the focus.
    const Heard second = folder(1);
    ASSERT_TRUE(tabTo(QAccessible::Button, removeButton(paths[0]).name));
    QTest::keyClick(window, Qt::Key_Space);
    drainEvents();
    EXPECT_EQ(folders->count(), 1);
    EXPECT_EQ(heard(focused()), second);
    EXPECT_EQ(shownMarks().size(), 1);
    // Return on a folder presses Close.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(closed());

    // Enter on the focused Close; Escape from anywhere.
    for (const Qt::Key key : {Qt::Key_Enter, Qt::Key_Escape}) {
        ASSERT_TRUE(openDialog());
        ASSERT_TRUE(tabTo(QAccessible::Button, close.name));
        QTest::keyClick(window, key);
        EXPECT_TRUE(closed()) << key;
    }
    // The last Remove from the keyboard leaves the focus on Add.
    ASSERT_TRUE(openDialog());
    ASSERT_TRUE(tabTo(QAccessible::Button, removeButton(paths[1]).name));
    QTest::keyClick(window, Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(folders->count(), 0);
    EXPECT_EQ(heard(focused()), add);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(closed());
}

} // namespace
