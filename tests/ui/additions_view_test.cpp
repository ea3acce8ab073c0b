// The additions to the results panel in the real window: a card for faces with the same shapes
// (its list of the other faces, each with its own actions; counts, ranks and the filter over
// cards) and the line selector when the lines' own best faces differ (on the fake engine, then
// a poster of three faces on the real one); without them, the panel as described.
#include <QClipboard>

#include "window_fixture.h"

namespace {

using namespace ModelTest;
using namespace WindowTest;

class ResultsAdditions : public Window {
protected:
    // The card of a listed row, scrolled into view.
    QQuickItem* card(int row) {
        QQuickItem* list = find("resultList");
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0 /* Beginning */));
        drainEvents();
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        return item;
    }
    QQuickItem* in(QQuickItem* item, const QString& name) const { return item ? findItem(item, name) : nullptr; }
    QString textIn(QQuickItem* item, const QString& name) const {
        QQuickItem* found = in(item, name);
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    // How many overlay pictures the card of a row shows.
    qsizetype pictures(int row) const {
        return view->results()->index(row).data(Glyphwick::Ui::ResultListModel::OverlaysRole).value<QList<QUrl>>().size();
    }
    QString countText(int n) const { return tr("%1 résultats", "%1 results").arg(n); }
    void scanTwoLines(std::vector<MatchResult> ranked) {
        loadPicture();
        model->setLineText(0, QStringLiteral("Hotel"));
        model->setLineText(1, QStringLiteral("Paradis"));
        scanTo(std::move(ranked));
        drainEvents();
        ASSERT_EQ(centre(), "resultsPanel");
    }
};

// Faces "Twin A", "Twin B" join "A", "B" when they come after them.
std::vector<MatchResult> groupTwins(std::vector<MatchResult> results) {
    for (std::size_t i = 0; i < results.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (results[i].face.postScriptName == "Twin" + results[k].face.postScriptName)
                results[i].sameShapesAs = results[k].face.postScriptName;
    return results;
}

TEST_F(ResultsAdditions, OneCardForFacesWithTheSameShapesEachWithItsOwnActions) {
    fake->group = groupTwins;
    scanTwoLines({result(face("A", "Alpha"), 0.9), result(face("TwinA", "Twin Alpha"), 0.9), result(face("B", "Beta"), 0.8),
                  result(face("C", "Gamma"), 0.7), result(face("TwinB", "Twin Beta"), 0.69)});
    EXPECT_EQ(text("resultCount"), countText(3));
    QQuickItem* first = card(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(textIn(first, "cardName"), "Alpha");
    EXPECT_TRUE(in(first, "sameShapesList")->isVisible());
    EXPECT_EQ(textIn(first, "sameShapesLabel"), tr("Mêmes formes : Twin Alpha", "Same shapes: Twin Alpha"));
    EXPECT_FALSE(in(card(2), "sameShapesList")->isVisible());
    EXPECT_EQ(textIn(card(1), "rankText"), "2");
    EXPECT_EQ(textIn(card(1), "sameShapesLabel"), tr("Mêmes formes : Twin Beta", "Same shapes: Twin Beta"));

    // Closed at first; opened, each other face has its own actions.
    first = card(0);
    EXPECT_FALSE(in(first, "sameShapesMember0"));
    click(in(first, "sameShapesToggle"));
    drainEvents();
    QQuickItem* member = in(first, "sameShapesMember0");
    ASSERT_TRUE(member);
    EXPECT_EQ(textIn(member, "memberName"), "Twin Alpha");
    click(in(member, "memberCopyButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Twin Alpha");
    EXPECT_EQ(model->statusText(), tr("Copié : Twin Alpha", "Copied: Twin Alpha"));
    click(in(first, "copyNameButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Alpha");
    // The keyboard closes it again: Space on the focused toggle.
    in(first, "sameShapesToggle")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    drainEvents();
    EXPECT_FALSE(in(first, "sameShapesMember0"));

    // The filter finds a card by any of its faces; ranks and counts are cards.
    model->setFilter("twin beta");
    drainEvents();
    EXPECT_EQ(text("resultCount"), countText(1));
    EXPECT_EQ(textIn(card(0), "cardName"), "Beta");
    EXPECT_EQ(textIn(card(0), "rankText"), "1");
    // No selector: the lines were not ranked apart.
    EXPECT_FALSE(visible("lineSelector"));
}

TEST_F(ResultsAdditions, LinesThatDifferGetASelectorThatShowsEachLinesOwnList) {
    const Face serif = face("Serif-Bold", "Serif Bold"), sans = face("Sans", "Sans");
    fake->lineLists = {{result(serif, 0.95), result(sans, 0.7)}, {result(sans, 0.9), result(serif, 0.6)}};
    scanTwoLines({result(serif, 0.8), result(sans, 0.75), result(face("Other"), 0.5)});
    ASSERT_TRUE(visible("lineSelector"));
    EXPECT_EQ(text("linesDifferNote"),
              tr("Les lignes semblent composées dans des polices différentes :", "The lines look set in different fonts:"));
    EXPECT_EQ(text("lineChoice0"), tr("Toutes les lignes", "All lines"));
    EXPECT_EQ(text("lineChoice2"), tr("Ligne 2 · Paradis", "Line 2 · Paradis"));
    EXPECT_EQ(text("resultCount"), countText(3));

    click(find("lineChoice2"));
    drainEvents();
    EXPECT_EQ(model->shownLine(), 1);
    EXPECT_EQ(text("resultCount"), countText(2));
    EXPECT_EQ(textIn(card(0), "cardName"), "Sans");
    EXPECT_TRUE(card(0)->property("best").toBool());
    // One picture, the line's own.
    EXPECT_EQ(pictures(0), 1);

    // The arrows move along the choices.
    find("lineChoice2")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Left);
    drainEvents();
    EXPECT_EQ(model->shownLine(), 0);
    EXPECT_EQ(textIn(card(0), "cardName"), "Serif Bold");
    click(find("lineChoice0"));
    drainEvents();
    EXPECT_EQ(model->shownLine(), -1);
    EXPECT_EQ(text("resultCount"), countText(3));
    EXPECT_EQ(pictures(0), 2);
}

TEST_F(ResultsAdditions, LinesThatAgreeShowThePanelAsDescribed) {
    const Face serif = face("Serif-Bold", "Serif Bold"), sans = face("Sans", "Sans");
    fake->lineLists = {{result(serif, 0.95)}, {result(serif, 0.9), result(sans, 0.89)}};
    scanTwoLines({result(serif, 0.8), result(sans, 0.75)});
    EXPECT_FALSE(visible("lineSelector"));
    EXPECT_FALSE(in(card(0), "sameShapesList")->isVisible());
    EXPECT_EQ(find("resultsHeader")->height(), find("filterField")->height() + 20);
}

// The real engine over the tests' fonts: the poster whose lines use three faces.
class ResultsAdditionsWithEngine : public ResultsAdditions {
protected:
    Glyphwick::ScanEngine scanEngine() override { return Glyphwick::ScanEngine::standard(); }
};

TEST_F(ResultsAdditionsWithEngine, APosterOfThreeFacesShowsEachLinesFace) {
    model->loadFile(QUrl::fromLocalFile(QStringLiteral(GLYPHWICK_SOURCE_DIR "/docs/sample-poster.svg")));
    ASSERT_TRUE(waitUntil([&] { return model->hasPicture(); }));
    ASSERT_EQ(model->lines().size(), 3u);
    const QStringList texts{"Hotel Paradis", "Open every night", "since 1926"};
    for (int i = 0; i < 3; ++i)
        model->setLineText(i, texts[i]);
    model->startScan();
    ASSERT_TRUE(waitUntil([&] { return !model->scanning(); }, 600));
    drainEvents();
    ASSERT_TRUE(visible("lineSelector"));
    const char* expected[] = {"DejaVu Serif Bold", "Liberation Sans", "DejaVu Sans Bold"};
    for (int l = 0; l < 3; ++l) {
        click(find(QStringLiteral("lineChoice%1").arg(l + 1).toLatin1().constData()));
        drainEvents();
        EXPECT_EQ(textIn(card(0), "cardName"), expected[l]) << l;
    }
}

} // namespace
