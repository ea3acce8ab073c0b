// The list models QML reads: rows keyed by line id (an edit changes one row), results narrowed
// and ranked as the list shows them, overlay and thumbnail URLs that the image provider
// answers from its own copies. Qt's model tester checks both models' consistency throughout.
#include <gtest/gtest.h>

#include <string_view>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "engine/raster.h"
#include "fake_engine.h"
#include "model/Picture.h"
#include "ui/LineListModel.h"
#include "ui/PictureStore.h"
#include "ui/ResultListModel.h"

namespace {

using namespace ModelTest;
using Glyphwick::Ui::LineListModel;
using Glyphwick::Ui::PictureProvider;
using Glyphwick::Ui::PictureStore;
using Glyphwick::Ui::ResultListModel;

// The provider's id of an image:// URL.
QString providerId(const QUrl& url) {
    return url.toString().section(QStringLiteral("image://glyphwick/"), 1);
}

class ListModels : public FakeEngineTest {
protected:
    void SetUp() override {
        FakeEngineTest::SetUp();
        lines = std::make_unique<LineListModel>(model.get(), store);
        results = std::make_unique<ResultListModel>(model.get(), store);
        linesTester = std::make_unique<QAbstractItemModelTester>(lines.get(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
        resultsTester = std::make_unique<QAbstractItemModelTester>(
            results.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    std::shared_ptr<PictureStore> store = std::make_shared<PictureStore>();
    std::unique_ptr<LineListModel> lines;
    std::unique_ptr<ResultListModel> results;
    std::unique_ptr<QAbstractItemModelTester> linesTester;
    std::unique_ptr<QAbstractItemModelTester> resultsTester;
    PictureProvider provider{store};
};

TEST_F(ListModels, ATextEditChangesOneRowAndANewExtractionRebuildsAll) {
    giveLines({{"Hotel", true}, {"Paradis", true}, {"", false}});
    ASSERT_EQ(lines->rowCount(), 3);
    EXPECT_EQ(lines->index(1).data(LineListModel::TextRole).toString(), "Paradis");
    EXPECT_FALSE(lines->index(2).data(LineListModel::EnabledRole).toBool());

    QSignalSpy reset(lines.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(lines.get(), &QAbstractItemModel::dataChanged);
    lines->setText(1, QStringLiteral("Paradise"));
    EXPECT_EQ(model->lines()[1].text, "Paradise");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{LineListModel::TextRole});
    // The same edit made on the model itself (as another panel would) reaches the row too.
    model->setLineEnabled(2, true);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].value<QModelIndex>().row(), 2);
    EXPECT_TRUE(lines->index(2).data(LineListModel::EnabledRole).toBool());
    EXPECT_EQ(reset.count(), 0);

    giveLines({{"Other", true}});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(lines->rowCount(), 1);
}

TEST_F(ListModels, ThumbnailsComeFromTheStoreByLineId) {
    giveLines({{"Hotel", true}, {"Paradis", true}});
    const QUrl first = lines->index(0).data(LineListModel::ThumbnailRole).toUrl();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, lines->index(1).data(LineListModel::ThumbnailRole).toUrl());
    QSize size;
    const QImage thumbnail = provider.requestImage(providerId(first), &size, {});
    EXPECT_EQ(thumbnail.size(), QSize(20, 10));
    EXPECT_EQ(thumbnail.pixelColor(3, 3), QColor(Qt::white)); // ink white on black

    // A new extraction's lines have new ids: the old thumbnails are gone from the store.
    giveLines({{"Hotel", true}});
    EXPECT_TRUE(provider.requestImage(providerId(first), &size, {}).isNull());
}

// An extraction makes its lines' pictures with them (on its worker in the window) at the height
// the lines panel asks for: the provider then hands them out as they are, exactly the pictures
// it would make by scaling each line's whole silhouette itself. Lines set otherwise still get
// theirs.
TEST_F(ListModels, AnExtractionsLinePicturesAreThoseTheProviderWouldScale) {
    model->setRecognizeOnLoad(false);
    model->setPicture(textPicture({QStringLiteral("Hotel"), QStringLiteral("Paradis")}, Qt::black, Qt::white, 120),
                      QStringLiteral("poster.png"));
    ASSERT_EQ(lines->rowCount(), 2);
    const QSize asked(0, Glyphwick::ScanModel::linePictureHeight);
    for (int row = 0; row < 2; ++row) {
        const QImage whole = Glyphwick::toQImage(*MatchEngine::maskImage(model->lines()[std::size_t(row)].compared()));
        ASSERT_GT(whole.height(), asked.height());
        const QImage expected = whole.scaled(Glyphwick::Ui::shownSize(whole.size(), asked), Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
        QSize size;
        const QImage shown =
            provider.requestImage(providerId(lines->index(row).data(LineListModel::ThumbnailRole).toUrl()), &size, asked);
        EXPECT_EQ(shown, expected) << row;
        EXPECT_EQ(size, expected.size());
    }
    giveLines({{"Hotel", true}});
    QSize size;
    EXPECT_EQ(provider.requestImage(providerId(lines->index(0).data(LineListModel::ThumbnailRole).toUrl()), &size, asked).size(),
              QSize(20, 10));
}

// A straightened line's thumbnail is the level silhouette the scan compares, and its row says
// what was taken out; a line that was not straightened says nothing.
TEST_F(ListModels, AStraightenedLineShowsItsLevelSilhouetteAndSaysSo) {
    giveLines({{"Hotel", true}, {"Paradis", true}});
    auto turned = model->lines();
    MatchEngine::Straightened level;
    level.mask = MatchEngine::Mask{30, 6, std::vector<std::uint8_t>(180, 1)};
    level.degrees = 3.24;
    turned[0].straight = level;
    for (auto& line : turned)
        line.id = MatchEngine::Uuid::random(); // lines of a new extraction
    model->setLines(turned);
    QSize size;
    const QImage thumbnail = provider.requestImage(providerId(lines->index(0).data(LineListModel::ThumbnailRole).toUrl()), &size, {});
    EXPECT_EQ(thumbnail.size(), QSize(30, 6));
    EXPECT_EQ(lines->index(0).data(LineListModel::StraightenedRole).toString(),
              QuorKit::prefersFrench() ? QStringLiteral("tournée de 3.2°") : QStringLiteral("turned 3.2°"));
    EXPECT_TRUE(lines->index(1).data(LineListModel::StraightenedRole).toString().isEmpty());
}

TEST_F(ListModels, ResultsAreRankedAsListedWithTheBestOnlyWithoutFilter) {
    giveLines({{"ab", true}, {"abcd", true}});
    auto ranked = ModelTest::results(3);
    ranked[1].face.fullName = "Zebra Sans";
    scanTo(ranked);
    ASSERT_EQ(results->count(), 3);
    EXPECT_EQ(results->index(0).data(ResultListModel::RankRole).toInt(), 1);
    EXPECT_TRUE(results->index(0).data(ResultListModel::BestRole).toBool());
    EXPECT_FALSE(results->index(1).data(ResultListModel::BestRole).toBool());
    EXPECT_EQ(results->index(1).data(ResultListModel::DisplayNameRole).toString(), "Zebra Sans");

    // Two overlay pictures per face, top line first: as wide as each line's text is long + 8.
    const auto urls = results->index(0).data(ResultListModel::OverlaysRole).value<QList<QUrl>>();
    ASSERT_EQ(urls.size(), 2);
    QSize size;
    EXPECT_EQ(provider.requestImage(providerId(urls[0]), &size, {}).width(), 10);
    EXPECT_EQ(provider.requestImage(providerId(urls[1]), &size, {}).width(), 12);

    QSignalSpy count(results.get(), &ResultListModel::countChanged);
    model->setFilter(QStringLiteral("zebra"));
    ASSERT_EQ(results->count(), 1);
    EXPECT_EQ(count.count(), 1);
    EXPECT_EQ(results->index(0).data(ResultListModel::RankRole).toInt(), 1);
    EXPECT_FALSE(results->index(0).data(ResultListModel::BestRole).toBool());
    EXPECT_EQ(results->index(0).data(ResultListModel::PostScriptNameRole).toString(), "F001");

    // Spaces narrow nothing, yet turn the highlight off.
    model->setFilter(QStringLiteral("  "));
    EXPECT_EQ(results->count(), 3);
    EXPECT_FALSE(results->index(0).data(ResultListModel::BestRole).toBool());
}

// A new filter moves rows in and out, never resets the list (a view still making cards for a
// reset list warns and drops them): after each filter the rows, ranks and best flag are those of a
// list built afresh, and a row that stays keeps its index object. New overlays change that role
// only.
TEST_F(ListModels, FiltersMoveRowsInAndOutAsAFreshListWouldShow) {
    giveLines({{"ab", true}});
    auto ranked = ModelTest::results(7);
    const char* names[] = {"Alpha Sans", "Beta Serif", "Alpha Serif", "Gamma Sans", "Beta Sans", "Alpha Mono", "Delta"};
    for (std::size_t i = 0; i < ranked.size(); ++i)
        ranked[i].face.fullName = names[i];
    scanTo(ranked);
    ASSERT_EQ(results->count(), 7);

    QSignalSpy reset(results.get(), &QAbstractItemModel::modelReset);
    QPersistentModelIndex alphaMono = results->index(5);
    for (const char* filter : {"alpha", "sans", "a", "serif", "zzz", "", "  ", "beta", "alpha mono", "mono", ""}) {
        SCOPED_TRACE(filter);
        model->setFilter(QString::fromUtf8(filter));
        ResultListModel fresh(model.get(), std::make_shared<PictureStore>());
        ASSERT_EQ(results->count(), fresh.count());
        for (int row = 0; row < fresh.count(); ++row) {
            for (const int role : {int(ResultListModel::RankRole), int(ResultListModel::BestRole),
                                   int(ResultListModel::PostScriptNameRole)})
                EXPECT_EQ(results->index(row).data(role), fresh.index(row).data(role)) << row << " " << role;
            // Overlay URLs carry each list's own version: their number is what must agree.
            EXPECT_EQ(results->index(row).data(ResultListModel::OverlaysRole).value<QList<QUrl>>().size(),
                      fresh.index(row).data(ResultListModel::OverlaysRole).value<QList<QUrl>>().size());
        }
        if (std::string_view(filter) == "alpha") { // the first filter: Alpha Mono stays, moved up
            ASSERT_TRUE(alphaMono.isValid());
            EXPECT_EQ(alphaMono.row(), 2);
            EXPECT_EQ(alphaMono.data(ResultListModel::DisplayNameRole).toString(), "Alpha Mono");
        }
    }
    EXPECT_EQ(reset.count(), 0);

    // A new scan: its rows come in, then its overlays change that one role of every row.
    QSignalSpy changed(results.get(), &QAbstractItemModel::dataChanged);
    scanTo(ranked);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last()[0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed.last()[1].value<QModelIndex>().row(), 6);
    EXPECT_EQ(changed.last()[2].value<QList<int>>(), QList<int>{ResultListModel::OverlaysRole});
    EXPECT_EQ(results->index(0).data(ResultListModel::OverlaysRole).value<QList<QUrl>>().size(), 1);
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(ListModels, NewOverlaysGetNewUrls) {
    giveLines({{"ab", true}});
    scanTo(ModelTest::results(2));
    const auto before = results->index(0).data(ResultListModel::OverlaysRole).value<QList<QUrl>>();
    ASSERT_EQ(before.size(), 1);
    scanTo(ModelTest::results(2));
    const auto after = results->index(0).data(ResultListModel::OverlaysRole).value<QList<QUrl>>();
    ASSERT_EQ(after.size(), 1);
    EXPECT_NE(before[0], after[0]);
    QSize size;
    EXPECT_TRUE(provider.requestImage(providerId(before[0]), &size, {}).isNull());
    EXPECT_FALSE(provider.requestImage(providerId(after[0]), &size, {}).isNull());
}

} // namespace
