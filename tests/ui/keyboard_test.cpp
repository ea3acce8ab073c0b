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

#include "window_fixture.h"

namespace {

using namespace ModelTest;
using namespace WindowTest;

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

QString tr(const char* english, const char* french) {
    return QuorKit::prefersFrench() ? QString::fromUtf8(french) : QString::fromUtf8(english);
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
    // 100 times), and returns what a screen reader heard at each control from the top bar's
    // Open button on, each control showing exactly one accent focus mark around itself.
    std::vector<Heard> tabRound() {
        std::vector<Heard> round;
        QQuickItem* first = nullptr;
        for (int i = 0; i < 100; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            drainEvents();
            QQuickItem* item = focused();
            if (!item)
                break;
            if (item == first) {
                const auto from = std::find(round.begin(), round.end(), open);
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

    const Heard open{QAccessible::Button, tr("Open…", "Ouvrir…"), {}};
    const Heard paste{QAccessible::Button, tr("Paste", "Coller"), {}};
    const Heard scan{QAccessible::Button, tr("Scan", "Balayer"), {}};
    const Heard menu{QAccessible::Button, QStringLiteral("Menu"), {}};
};

TEST_F(Keyboard, TabGoesThroughTheWelcomeInReadingOrder) {
    // Scan is disabled without lines: Tab passes it by.
    const std::vector<Heard> expected = {
        open,
        paste,
        menu,
        {QAccessible::Button, tr("Drop a picture here", "Dépose une image ici"), {}},
        {QAccessible::Button, tr("Choose a picture…", "Choisir une image…"), {}},
        {QAccessible::Button, tr("Paste a screenshot", "Coller une capture"), {}},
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
        {QAccessible::RadioButton, tr("Picture", "Image"), QStringLiteral("checked")},
        {QAccessible::RadioButton, tr("Dark on light", "Sombre sur clair"), QStringLiteral("checked")},
        {QAccessible::Slider, tr("Threshold", "Seuil"), QStringLiteral("0.40 of 0.00..0.85")},
        {QAccessible::Slider, tr("Bevel", "Biseau"), QStringLiteral("6.00 of 0.00..14.00")},
        {QAccessible::Button, tr("Read again", "Relire le texte"), {}},
        {QAccessible::CheckBox, tr("Compare line 1", "Comparer la ligne 1"), QStringLiteral("checked")},
        {QAccessible::EditableText, tr("Text of line 1", "Texte de la ligne 1"), {}},
        {QAccessible::CheckBox, tr("Compare line 2", "Comparer la ligne 2"), QStringLiteral("checked")},
        {QAccessible::EditableText, tr("Text of line 2", "Texte de la ligne 2"), {}},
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
    withResults.push_back({QAccessible::EditableText, tr("Filter the fonts", "Filtrer les polices"), {}});
    for (int i = 0; i < 12; ++i) {
        if (i != 1) // F001 has no overlay picture, so no strip
            withResults.push_back({QAccessible::Button, tr("Enlarge the overlay", "Agrandir la superposition"), {}});
        withResults.push_back({QAccessible::Button, tr("Copy the name", "Copier le nom"), {}});
        withResults.push_back({QAccessible::Button, tr("Show the file", "Afficher le fichier"), {}});
        withResults.push_back({QAccessible::Button, tr("Open the font", "Ouvrir la police"), {}});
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

    const Heard filter{QAccessible::EditableText, tr("Filter the fonts", "Filtrer les polices"), {}};
    const Heard allLines{QAccessible::RadioButton, tr("All lines", "Toutes les lignes"), QStringLiteral("checked")};
    const Heard sameShapes{QAccessible::Button, tr("Same shapes: Twin Serif", "Mêmes formes : Twin Serif"), {}};
    const Heard copyName{QAccessible::Button, tr("Copy the name", "Copier le nom"), {}};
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
    EXPECT_EQ(press(Qt::Key_Tab), (Heard{QAccessible::Button, tr("Copy the name of Twin Serif", "Copier le nom de Twin Serif"), {}}));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab); // the card's overlay strip
    EXPECT_EQ(press(Qt::Key_Tab), copyName);

    // A line chosen with the arrows stays the Tab stop.
    find("filterInput")->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(press(Qt::Key_Right), (Heard{QAccessible::RadioButton, tr("Line 1 · Hotel", "Ligne 1 · Hotel"), QStringLiteral("checked")}));
    EXPECT_EQ(model->shownLine(), 0);
    press(Qt::Key_Backtab);
    EXPECT_EQ(press(Qt::Key_Tab).name, tr("Line 1 · Hotel", "Ligne 1 · Hotel"));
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
              tr("Rank 2, 99.9 %, slanted +0°  ·  width ×1.00", "Rang 2, 99.9 %, penchée +0°  ·  chasse ×1.00"));
}

TEST_F(Keyboard, SpaceReturnAndEnterPressAndArrowsMoveSlidersAndSwitches) {
    // Space, Return and Enter on a focused button press it: Open shows the file chooser.
    QObject* dialog = window->findChild<QObject*>(QStringLiteral("openDialog"));
    ASSERT_TRUE(dialog);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        window->contentItem()->forceActiveFocus();
        ASSERT_TRUE(tabTo(QAccessible::Button, tr("Open…", "Ouvrir…")));
        QTest::keyClick(window, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); })) << key;
        QMetaObject::invokeMethod(dialog, "reject");
        drainEvents();
    }
    // So does the empty picture box.
    window->contentItem()->forceActiveFocus();
    ASSERT_TRUE(tabTo(QAccessible::Button, tr("Drop a picture here", "Dépose une image ici")));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));
    QMetaObject::invokeMethod(dialog, "reject");
    drainEvents();

    loadPicture();
    const bool lightOnDark = model->options().lightOnDark;
    // The polarity: the arrow keys choose the other segment, and the focus follows it.
    ASSERT_TRUE(tabTo(QAccessible::RadioButton, lightOnDark ? tr("Light on dark", "Clair sur sombre")
                                                             : tr("Dark on light", "Sombre sur clair")));
    QTest::keyClick(window, lightOnDark ? Qt::Key_Right : Qt::Key_Left);
    drainEvents();
    EXPECT_EQ(model->options().lightOnDark, !lightOnDark);
    EXPECT_EQ(heard(focused()).state, QStringLiteral("checked"));
    QTest::keyClick(window, lightOnDark ? Qt::Key_Right : Qt::Key_Left); // no segment beyond
    drainEvents();
    EXPECT_EQ(model->options().lightOnDark, !lightOnDark);

    // The picture/silhouette switch.
    window->contentItem()->forceActiveFocus();
    ASSERT_TRUE(tabTo(QAccessible::RadioButton, tr("Picture", "Image")));
    QTest::keyClick(window, Qt::Key_Right);
    drainEvents();
    EXPECT_EQ(view->preview(), ContentState::PreviewMode::Silhouette);
    EXPECT_EQ(heard(focused()), (Heard{QAccessible::RadioButton, QStringLiteral("Silhouette"), QStringLiteral("checked")}));

    // The threshold moves by a hundredth per arrow key; the bevel by a pixel.
    ASSERT_TRUE(tabTo(QAccessible::Slider, tr("Threshold", "Seuil")));
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Right);
    drainEvents();
    EXPECT_NEAR(model->options().thresholdBias, 0.42, 1e-9);
    EXPECT_EQ(heard(focused()).state, QStringLiteral("0.42 of 0.00..0.85"));
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Left);
    drainEvents();
    EXPECT_EQ(model->options().recover, 5);

    // A line's check box: Space and Return toggle it.
    ASSERT_TRUE(tabTo(QAccessible::CheckBox, tr("Compare line 1", "Comparer la ligne 1")));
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

} // namespace
