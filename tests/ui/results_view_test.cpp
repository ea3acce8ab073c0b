// The results panel and the enlarged overlay in the real window, over scans of a fake engine:
// the filter field and the count, rank and highlight under a filter, score colours and texts,
// overlay strips (only for the first 60 results, one picture per line, top line first), the
// sheet (opened from a strip, pictures from the model's current overlays, Copy, Close, Escape),
// the three card actions with the card's own face, and bad input in the filter field.
#include <QDesktopServices>
#include <QQuickImageProvider>
#include <QSignalSpy>

#include "ui/ResultListModel.h"
#include "window_fixture.h"

namespace {

using namespace ModelTest;
using namespace WindowTest;
using Glyphwick::Ui::ResultListModel;

// Catches what would be handed to the default application (a file, or the folder shown when no
// file manager answers on the session bus, which the tests do not have).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

const QColor green = QColor::fromRgbF(0.3f, 0.86f, 0.52f);
const QColor amber = QColor::fromRgbF(1.0f, 0.72f, 0.36f);
const QColor secondaryText = QColor::fromRgbF(1, 1, 1, 0.6f);
const QColor ground = QColor::fromRgbF(0.059f, 0.067f, 0.09f);

class Results : public Window {
protected:
    // A picture with two lines whose texts differ in length (the fake engine's overlay pictures
    // are 8 + text length wide), then a scan to `ranked`.
    void scanWithTwoLines(std::vector<MatchResult> ranked) {
        loadPicture();
        model->setLineText(0, QStringLiteral("Hotel"));
        model->setLineText(1, QStringLiteral("Paradis du soir"));
        scanTo(std::move(ranked));
        drainEvents();
        ASSERT_EQ(centre(), "resultsPanel");
    }
    QQuickItem* list() const { return find("resultList"); }
    // The card of a listed row, scrolled into view (cards are made only as they come into view).
    QQuickItem* card(int row) {
        QQuickItem* listView = list();
        if (!listView)
            return nullptr;
        QMetaObject::invokeMethod(listView, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0 /* Beginning */));
        drainEvents();
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        return item;
    }
    QQuickItem* in(QQuickItem* item, const char* name) const {
        return item ? findItem(item, QString::fromLatin1(name)) : nullptr;
    }
    QString textIn(QQuickItem* item, const char* name) const {
        QQuickItem* found = in(item, name);
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    QList<QQuickItem*> all(QQuickItem* root, const QString& name) const {
        QList<QQuickItem*> found, items{root};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (item->objectName() == name)
                found << item;
            items << item->childItems();
        }
        return found;
    }
    // Types into the filter field as a user does.
    void typeFilter(const QString& text) {
        QQuickItem* input = find("filterInput");
        ASSERT_TRUE(input);
        click(input);
        input->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        drainEvents();
    }
    // A card's outline colour, 8 bits a channel.
    QRgb border(QQuickItem* card) const {
        return colour(card->property("border").value<QObject*>()->property("color")).rgba();
    }
    QString countText(int n) const {
        return QuorKit::prefersFrench() ? QStringLiteral("%1 résultats").arg(n) : QStringLiteral("%1 results").arg(n);
    }
    QSize pictureSize(const QUrl& url) {
        QQuickImageProvider* provider = dynamic_cast<QQuickImageProvider*>(engine->imageProvider(QStringLiteral("glyphwick")));
        QSize size;
        provider->requestImage(url.toString().section(QStringLiteral("image://glyphwick/"), 1), &size, {});
        return size;
    }
};

TEST_F(Results, PreviewScanButtonNeedsALine) {
    QImage blank(300, 120, QImage::Format_RGB32);
    blank.fill(Qt::white);
    model->setPicture(blank, QStringLiteral("blank.png"));
    settle();
    ASSERT_EQ(centre(), "previewPane");
    ASSERT_TRUE(model->lines().empty());
    EXPECT_FALSE(find("previewScanButton")->isEnabled());
    click(find("previewScanButton"));
    EXPECT_FALSE(model->scanning());

    loadPicture();
    model->setLineText(0, QStringLiteral("Hotel"));
    ASSERT_TRUE(find("previewScanButton")->isEnabled());
    click(find("previewScanButton"));
    EXPECT_TRUE(model->scanning() || fake->rankCalls > 0);
    ASSERT_TRUE(waitUntil([&] { return !model->scanning(); }));
    EXPECT_EQ(fake->rankCalls, 1);
}

TEST_F(Results, FilterFieldNarrowsTheListWithRanksFromOneAndTheHighlightOnlyWithoutFilter) {
    auto ranked = ModelTest::results(3);
    ranked[1].face.fullName = "Zebra Sans";
    scanWithTwoLines(ranked);
    EXPECT_EQ(text("resultCount"), countText(3));
    QQuickItem* first = card(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->property("best").toBool());
    EXPECT_TRUE(in(first, "closestPill")->isVisible());
    EXPECT_EQ(textIn(first, "closestPill"), QuorKit::prefersFrench() ? QStringLiteral("LA PLUS PROCHE")
                                                                     : QStringLiteral("CLOSEST"));
    EXPECT_EQ(colour(in(first, "rankBadge")->property("color")).rgba(), accent.rgba());
    EXPECT_EQ(border(first), QColor::fromRgbF(0.58f, 0.52f, 1.0f, 0.55f).rgba());
    EXPECT_FALSE(in(card(1), "closestPill")->isVisible());

    // Typing writes the model's filter; one matching result: rank 1, no highlight, plural word.
    typeFilter(QStringLiteral("zeb"));
    EXPECT_EQ(model->filter(), "zeb");
    EXPECT_EQ(text("resultCount"), countText(1));
    first = card(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(textIn(first, "cardName"), "Zebra Sans");
    EXPECT_EQ(textIn(first, "rankText"), "1");
    EXPECT_FALSE(first->property("best").toBool());
    EXPECT_FALSE(in(first, "closestPill")->isVisible());
    EXPECT_EQ(colour(in(first, "rankBadge")->property("color")).rgba(), ground.rgba());
    EXPECT_EQ(border(first), hairline.rgba());

    // Nothing matches: the results panel stays, with 0 and the plural word.
    typeFilter(QStringLiteral("no such font"));
    EXPECT_EQ(centre(), "resultsPanel");
    EXPECT_EQ(text("resultCount"), countText(0));
    EXPECT_EQ(view->results()->count(), 0);

    // Spaces narrow nothing and highlight nothing.
    typeFilter(QStringLiteral("   "));
    EXPECT_EQ(text("resultCount"), countText(3));
    EXPECT_FALSE(card(0)->property("best").toBool());

    // The model's filter reaches the field too; cleared, the best card is highlighted again.
    model->setFilter(QString());
    drainEvents();
    EXPECT_EQ(find("filterInput")->property("text").toString(), QString());
    EXPECT_TRUE(card(0)->property("best").toBool());
    EXPECT_TRUE(in(card(0), "closestPill")->isVisible());
}

TEST_F(Results, ScoreColoursAndTextsAndTheNameElidedInTheMiddle) {
    const std::string longName(300, 'W');
    scanWithTwoLines({result(face("Green", "Green Face"), 0.851), result(face("Amber", "Amber Face"), 0.85),
                      result(face("Grey", longName + " End"), 0.75)});
    const struct {
        int row;
        QString text;
        QColor colour;
    } cases[] = {{0, "85.1 %", green}, {1, "85.0 %", amber}, {2, "75.0 %", secondaryText}};
    for (const auto& c : cases) {
        QQuickItem* item = card(c.row);
        ASSERT_TRUE(item) << c.row;
        EXPECT_EQ(textIn(item, "cardScore"), c.text) << c.row;
        EXPECT_EQ(colour(in(item, "cardScore")->property("color")).rgba(), c.colour.rgba()) << c.row;
        // A name and a label that fit are never shortened, whatever the card was laid out at first.
        EXPECT_FALSE(in(item, "cardSlantWidth")->property("truncated").toBool()) << c.row;
        if (c.row < 2) {
            EXPECT_FALSE(in(item, "cardName")->property("truncated").toBool()) << c.row;
        }
    }
    QQuickItem* longCard = card(2);
    QQuickItem* name = in(longCard, "cardName");
    EXPECT_EQ(name->property("elide").toInt(), int(Qt::ElideMiddle));
    EXPECT_TRUE(name->property("truncated").toBool());
    EXPECT_LE(name->width(), longCard->width());
    EXPECT_EQ(textIn(longCard, "cardSlantWidth"), QuorKit::prefersFrench() ? QStringLiteral("penchée +0°  ·  chasse ×1.00")
                                                                         : QStringLiteral("slanted +0°  ·  width ×1.00"));
    // The score and the actions stay inside the card.
    QQuickItem* score = in(longCard, "cardScore");
    EXPECT_LE(score->mapToItem(longCard, QPointF(score->width(), 0)).x(), longCard->width());
}

TEST_F(Results, StripsOnlyForTheFirstSixtyResultsWithOnePicturePerLineTopLineFirst) {
    scanWithTwoLines(ModelTest::results(61));
    QQuickItem* first = card(0);
    ASSERT_TRUE(first);
    QQuickItem* strip = in(first, "overlayStrip");
    ASSERT_TRUE(strip && strip->isVisible());
    const auto pictures = all(strip, QStringLiteral("stripPicture"));
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(pictureSize(pictures[0]->property("source").toUrl()).width(), 8 + 5);  // "Hotel"
    EXPECT_EQ(pictureSize(pictures[1]->property("source").toUrl()).width(), 8 + 15); // "Paradis du soir"
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures[1]->property("status").toInt() == 1; })); // Ready
    EXPECT_LE(pictures[0]->height(), 46);
    EXPECT_GT(pictures[0]->y() + pictures[0]->height(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictures[0]->y() < pictures[1]->y(); }));

    // The 60th has a strip, the 61st none, also when a filter brings it to the top.
    EXPECT_TRUE(in(card(59), "overlayStrip")->isVisible());
    EXPECT_FALSE(in(card(60), "overlayStrip")->isVisible());
    typeFilter(QStringLiteral("F060"));
    ASSERT_EQ(view->results()->count(), 1);
    EXPECT_FALSE(in(card(0), "overlayStrip")->isVisible());
    typeFilter(QStringLiteral("F059"));
    EXPECT_TRUE(in(card(0), "overlayStrip")->isVisible());
}

TEST_F(Results, TheSixtyFirstResultSharingAFaceNameWithAnEarlierOneStillHasNoStrip) {
    auto ranked = ModelTest::results(61);
    ranked[60].face.postScriptName = "F000"; // its overlays would be F000's
    ranked[60].face.fullName = "Zebra";
    // The filter narrows the list while the cards below the first screen could still be made:
    // no card is left half-made for a row that went away (Qt warns when the window goes).
    scanWithTwoLines(ranked);
    model->setFilter(QStringLiteral("zebra"));
    ASSERT_EQ(view->results()->count(), 1);
    EXPECT_TRUE(view->results()->index(0).data(ResultListModel::OverlaysRole).value<QList<QUrl>>().isEmpty());
    view->zoom(0);
    EXPECT_FALSE(view->zoomed());
    drainEvents();
    engine.reset();
    EXPECT_TRUE(WarningCatcher::caught().filter(QStringLiteral("DelegateModel")).isEmpty())
        << WarningCatcher::caught().join(u'\n').toStdString();
}

TEST_F(Results, SheetShowsTheCurrentPicturesAndClosesWithEscapeOrClose) {
    scanWithTwoLines(ModelTest::results(3));
    QQuickItem* sheetItem = nullptr;
    QObject* sheet = window->findChild<QObject*>(QStringLiteral("overlaySheet"));
    ASSERT_TRUE(sheet);
    click(in(card(1), "overlayStrip"));
    EXPECT_TRUE(view->zoomed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }));
    sheetItem = sheet->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(sheetItem);
    drainEvents();
    EXPECT_EQ(textIn(sheetItem, "sheetName"), "F001");
    EXPECT_EQ(textIn(sheetItem, "sheetScore"), "99.9 %");
    EXPECT_GE(sheet->property("width").toDouble(), 720);
    auto pictures = all(sheetItem, QStringLiteral("sheetPicture"));
    ASSERT_EQ(pictures.size(), 2);
    const QList<QUrl> urls = view->results()->overlayUrls(QStringLiteral("F001"));
    EXPECT_EQ(pictures[0]->property("source").toUrl(), urls[0]);
    EXPECT_EQ(pictures[1]->property("source").toUrl(), urls[1]);
    // Laid out at the next frame: the top line's picture above the other.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictures[0]->y() < pictures[1]->y(); }));
    for (QQuickItem* picture : pictures) {
        EXPECT_GT(picture->height(), 0);
        EXPECT_LE(picture->height(), 190);
    }

    // A new scan while it is open: the sheet draws the new pictures, not the old ones.
    scanTo(ModelTest::results(3));
    pictures = all(sheetItem, QStringLiteral("sheetPicture"));
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_NE(pictures[0]->property("source").toUrl(), urls[0]);
    EXPECT_EQ(pictures[0]->property("source").toUrl(), view->results()->overlayUrls(QStringLiteral("F001"))[0]);

    // Copy the name, then Escape closes it as Close does.
    click(in(sheetItem, "sheetCopyButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "F001");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }));
    EXPECT_FALSE(view->zoomed());
    EXPECT_FALSE(model->scanning());

    click(in(card(0), "overlayStrip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }));
    click(in(sheetItem, "sheetCloseButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }));
    EXPECT_FALSE(view->zoomed());
    EXPECT_EQ(centre(), "resultsPanel");
}

TEST_F(Results, CardActionsActOnTheCardsOwnFaceAndAMissingFileDoesNothing) {
    auto ranked = ModelTest::results(3);
    for (auto& r : ranked) {
        const QString folder = dir.filePath(QString::fromStdString(r.face.postScriptName));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/face.ttf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("font");
        r.face.file = QFile::encodeName(file.fileName()).toStdString();
    }
    scanWithTwoLines(ranked);
    UrlCatcher catcher;
    QQuickItem* second = card(1);
    ASSERT_TRUE(second);
    click(in(second, "copyNameButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "F001");
    EXPECT_EQ(model->statusText(),
              QuorKit::prefersFrench() ? QStringLiteral("Copié : F001") : QStringLiteral("Copied: F001"));
    click(in(second, "openFontButton"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(dir.filePath(QStringLiteral("F001/face.ttf"))));
    click(in(second, "showFileButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.opened.size() == 2; }));
    EXPECT_EQ(catcher.opened[1], QUrl::fromLocalFile(dir.filePath(QStringLiteral("F001"))));
    EXPECT_EQ(textIn(in(second, "openFontButton"), "label"),
              QuorKit::prefersFrench() ? QStringLiteral("Ouvrir la police") : QStringLiteral("Open the font"));

    // The font file removed since the scan: both do nothing, without a message.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("F002/face.ttf"))));
    const QString status = model->statusText();
    QQuickItem* third = card(2);
    click(in(third, "showFileButton"));
    click(in(third, "openFontButton"));
    QTest::qWait(50);
    EXPECT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(model->statusText(), status);
    EXPECT_EQ(centre(), "resultsPanel");
}

TEST_F(Results, FilterFieldTakesLongControlAndRightToLeftTextAndRegexCharacters) {
    auto ranked = ModelTest::results(3);
    ranked[2].face.fullName = "A.*(b) [c]+";
    scanWithTwoLines(ranked);
    const struct {
        QString filter;
        int listed;
    } cases[] = {
        {QString(10000, u'x'), 0},
        {QStringLiteral(".*"), 1},       // taken literally: only the name that holds ".*"
        {QStringLiteral("(b) [c]+"), 1}, // likewise
        {QStringLiteral("[("), 0},
        {QStringLiteral("F00\x01\x7f\t"), 0},
        {QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"), 0},
    };
    for (const auto& c : cases) {
        model->setFilter(c.filter);
        drainEvents();
        EXPECT_EQ(view->results()->count(), c.listed) << c.filter.left(20).toStdString();
        EXPECT_EQ(find("filterInput")->property("text").toString(), c.filter);
        EXPECT_EQ(centre(), "resultsPanel");
    }
    // Typed, not set: the field and the model agree.
    typeFilter(QStringLiteral("(\u05e9"));
    EXPECT_EQ(model->filter(), QStringLiteral("(\u05e9"));
    EXPECT_EQ(text("resultCount"), countText(0));
}

} // namespace

#include "results_view_test.moc"
