// The window's rules that live in C++: centre pane and step, progress, what a drag may carry,
// the cards' score text and colour, best card and overlay strip, the brand artwork and its
// fallback, the bundled symbols, the picture store with the sizes it hands out, and the open
// dialog's filters and folder.
#include <gtest/gtest.h>

#include <QColor>
#include <QLocale>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>

#include "model/Picture.h"
#include "ui/BrandArtwork.h"
#include "ui/ContentState.h"
#include "ui/PictureStore.h"
#include "ui/ResultListModel.h"

using namespace Glyphwick::Ui;

namespace {

// One row of the pane table: three input flags, then the view and the step number that both
// functions must give for them.
struct PaneCase {
    bool hasPicture, scanning, hasResults;
    CenterView view;
    int step;
};

// All eight combinations of the three flags, so a changed rule must show up here. Without a
// picture the other two flags change nothing: Welcome, step 1. With one, scanning outranks
// results: {true, true, true} gives Progress, not Results. Progress and Results share step 3.
const PaneCase paneCases[] = {
    {false, false, false, CenterView::Welcome, 1},  {false, true, false, CenterView::Welcome, 1},
    {false, false, true, CenterView::Welcome, 1},   {false, true, true, CenterView::Welcome, 1},
    {true, true, false, CenterView::Progress, 3},   {true, true, true, CenterView::Progress, 3},
    {true, false, true, CenterView::Results, 3},    {true, false, false, CenterView::Preview, 2},
};

class PaneTable : public testing::TestWithParam<PaneCase> {};

TEST_P(PaneTable, ViewAndStep) {
    const auto& c = GetParam();
    EXPECT_EQ(centerViewFor(c.hasPicture, c.scanning, c.hasResults), c.view);
    EXPECT_EQ(currentStepFor(c.hasPicture, c.scanning, c.hasResults), c.step);
}
INSTANTIATE_TEST_SUITE_P(Rows, PaneTable, testing::ValuesIn(paneCases));

TEST(Progress, BarFractionAndPercentage) {
    struct Case {
        double progress, fraction;
        int percent;
    };
    // The fraction is held to 0..1, but the percentage is not: 1.7 fills the bar at 1.0 and still
    // reads 170. Percentages are cut, not rounded to the nearest: 0.999 is 99.9 % and gives 99, so
    // 100 does not appear before the work is complete.
    const Case cases[] = {{-0.5, 0, -50}, {0, 0, 0},       {0.005, 0.005, 0}, {0.5, 0.5, 50},
                          {0.999, 0.999, 99}, {1.0, 1.0, 100}, {1.7, 1.0, 170}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(clampedProgress(c.progress), c.fraction) << c.progress;
        EXPECT_EQ(progressPercent(c.progress), c.percent) << c.progress;
    }
    // NaN compares false with both limits, so an ordinary range check can let it through, and
    // converting it to int is undefined. Both functions must turn it into 0.
    EXPECT_EQ(clampedProgress(std::nan("")), 0);
    EXPECT_EQ(progressPercent(std::nan("")), 0);
}

TEST(Drops, OnlyFileUrlsAndPicturesAreTaken) {
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    QMimeData bytes;
    // Only the declared type counts here: these four bytes are the start of a PNG signature and
    // would not decode. The PDF below is just as incomplete.
    bytes.setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
    QMimeData pdf;
    pdf.setData(QStringLiteral("application/pdf"), QByteArray("%PDF"));
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QMimeData empty;
    EXPECT_TRUE(acceptsDrop(&urls));
    EXPECT_TRUE(acceptsDrop(&image));
    EXPECT_TRUE(acceptsDrop(&bytes));
    EXPECT_TRUE(acceptsDrop(&pdf));
    EXPECT_FALSE(acceptsDrop(&text));
    EXPECT_FALSE(acceptsDrop(&empty));
    // A drag without data is refused, not dereferenced.
    EXPECT_FALSE(acceptsDrop(nullptr));
}

TEST(BrandArtworkTest, BundledArtworkRendersWithTransparentGround) {
    const BrandArtwork& art = BrandArtwork::instance();
    ASSERT_TRUE(art.available(BrandArtwork::Symbol));
    ASSERT_TRUE(art.available(BrandArtwork::Logo));
    EXPECT_GT(art.logoAspect(), 1.0);
    const QImage symbol = art.render(BrandArtwork::Symbol, QSize(64, 64));
    ASSERT_EQ(symbol.size(), QSize(64, 64));
    // The corner is paper: fully transparent; the mark itself is opaque somewhere.
    EXPECT_EQ(qAlpha(symbol.pixel(0, 63)), 0);
    // Adds one for each fully opaque pixel, of 4096 in total. The threshold of 200 rules out an
    // empty or merely faint rendering without fixing the exact shape.
    int opaque = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            opaque += qAlpha(symbol.pixel(x, y)) == 255;
    EXPECT_GT(opaque, 200);
    // The width is rounded up to whole pixels; an aspect of 7.68, for example, gives 307.2 and so
    // 308.
    const QImage logo = art.render(BrandArtwork::Logo, QSize(int(std::ceil(40 * art.logoAspect())), 40));
    EXPECT_EQ(logo.height(), 40);
}

TEST(BrandArtworkTest, MissingOrUnreadableArtworkIsAbsent) {
    QTemporaryDir dir;
    // Two failures in one folder: this file has a PDF header with nothing valid behind it, and no
    // other artwork file exists at all. Both must end as unavailable.
    QFile bad(dir.filePath(QStringLiteral("quorGlyphwick-logo.pdf")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("%PDF-1.4 not really");
    // Closing flushes the bytes to disk before the constructor below looks at the folder.
    bad.close();
    const BrandArtwork art(dir.path());
    EXPECT_FALSE(art.available(BrandArtwork::Symbol));
    EXPECT_FALSE(art.available(BrandArtwork::Logo));
    EXPECT_TRUE(art.render(BrandArtwork::Logo, QSize(100, 20)).isNull());
    // Callers can still lay out a logo that is absent, because the aspect falls back to a fixed
    // positive value.
    EXPECT_DOUBLE_EQ(art.logoAspect(), 7.68);
}

// The aspect is width over height. A zero or negative height gives the 7.68 fallback, so there is
// no division by zero and no negative aspect.
TEST(BrandArtworkTest, LogoAspect) {
    EXPECT_DOUBLE_EQ(logoAspectOf(768, 100), 7.68);
    EXPECT_DOUBLE_EQ(logoAspectOf(300, 100), 3.0);
    EXPECT_DOUBLE_EQ(logoAspectOf(300, 0), 7.68);
    EXPECT_DOUBLE_EQ(logoAspectOf(300, -2), 7.68);
}

TEST(Symbols, EveryNamedSymbolIsBundledAndTinted) {
    const char* const names[] = {"photo",       "doc-on-clipboard", "wand-and-stars",
                                 "checkmark",   "textformat",       "photo-on-rectangle-angled",
                                 "text-cursor", "magnifyingglass",  "doc-on-doc",
                                 "folder"};
    const QColor tint(148, 133, 255);
    for (const char* name : names) {
        const QImage icon = tintedIcon(QString::fromLatin1(name), tint, QSize(32, 32));
        // Stops the test when a symbol is missing, since the loops below would read pixels outside
        // a null image.
        ASSERT_EQ(icon.size(), QSize(32, 32)) << name;
        bool inked = false;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = QColor::fromRgba(icon.pixel(x, y));
                // Only fully opaque pixels are compared. Antialiased edges are partly transparent,
                // and their colour can shift slightly through alpha rounding.
                if (c.alpha() == 255) {
                    inked = true;
                    EXPECT_EQ(c.rgb(), tint.rgb()) << name;
                }
            }
        EXPECT_TRUE(inked) << name;
    }
    EXPECT_TRUE(tintedIcon(QStringLiteral("no-such-symbol"), tint, QSize(16, 16)).isNull());
    // A name containing a path yields nothing, even though it ends in a bundled symbol's name.
    EXPECT_TRUE(tintedIcon(QStringLiteral("../icons/photo"), tint, QSize(16, 16)).isNull());
}

TEST(PictureStoreTest, SectionsAreReplacedWholeAndProviderScalesDown) {
    auto store = std::make_shared<PictureStore>();
    QImage big(400, 200, QImage::Format_RGB32);
    big.fill(Qt::red);
    store->replaceSection(QStringLiteral("line/"), {{QStringLiteral("line/a"), big}, {QStringLiteral("line/b"), big}});
    store->set(QStringLiteral("picture/1"), big);
    // Replacing works on the id prefix: line/a and line/b go because the new list lacks them,
    // while picture/1 lies outside the prefix and stays.
    store->replaceSection(QStringLiteral("line/"), {{QStringLiteral("line/c"), big}});
    EXPECT_TRUE(store->get(QStringLiteral("line/a")).isNull());
    EXPECT_FALSE(store->get(QStringLiteral("line/c")).isNull());
    EXPECT_FALSE(store->get(QStringLiteral("picture/1")).isNull());
    // A versioned section keeps the pictures it replaced until it is replaced again.
    store->replaceSection(QStringLiteral("overlay/"), {{QStringLiteral("overlay/1/0/0"), big}}, true);
    store->replaceSection(QStringLiteral("overlay/"), {{QStringLiteral("overlay/2/0/0"), big}}, true);
    EXPECT_FALSE(store->get(QStringLiteral("overlay/1/0/0")).isNull());
    EXPECT_FALSE(store->get(QStringLiteral("overlay/2/0/0")).isNull());
    // With the last argument true, one earlier generation survives: after this third call 2 and 3
    // remain and 1 is dropped. An id handed out just before a replacement therefore still
    // resolves.
    store->replaceSection(QStringLiteral("overlay/"), {{QStringLiteral("overlay/3/0/0"), big}}, true);
    EXPECT_TRUE(store->get(QStringLiteral("overlay/1/0/0")).isNull());
    EXPECT_FALSE(store->get(QStringLiteral("overlay/2/0/0")).isNull());

    PictureProvider provider(store);
    QSize size;
    // 400x200 fitted into 100x100 keeps its proportions and becomes 100x50. The size output
    // reports the picture returned, not the stored one.
    EXPECT_EQ(provider.requestImage(QStringLiteral("picture/1"), &size, QSize(100, 100)).size(), QSize(100, 50));
    EXPECT_EQ(size, QSize(100, 50));
    // An invalid requested size means no limit, so the stored size comes back.
    EXPECT_EQ(provider.requestImage(QStringLiteral("picture/1"), &size, QSize()).size(), QSize(400, 200));
    EXPECT_TRUE(provider.requestImage(QStringLiteral("picture/2"), &size, QSize()).isNull());
    // Icon ids carry a symbol name and a tint, and are drawn on request: nothing was stored under
    // this id.
    EXPECT_EQ(provider.requestImage(QStringLiteral("icon/photo/#ff0000"), &size, QSize(20, 20)).size(), QSize(20, 20));
}

// French and German write a decimal comma, so formatting through the default locale would fail
// here. Values round to one decimal: 0.99999 is 99.999 % and reads 100.0 %.
TEST(Cards, ScoreTextHasOnePointDecimalInEveryLocale) {
    const struct {
        double score;
        const char* text;
    } cases[] = {{0.8734, "87.3 %"}, {1.0, "100.0 %"}, {0.0, "0.0 %"}, {0.85, "85.0 %"}, {0.12349, "12.3 %"},
                 {0.99999, "100.0 %"}};
    // The default locale is shared by the whole process, so it is remembered here and put back at
    // the end; otherwise later tests would run in German.
    const QLocale before;
    for (const auto language : {QLocale::English, QLocale::French, QLocale::German}) {
        QLocale::setDefault(QLocale(language));
        for (const auto& c : cases)
            EXPECT_EQ(scoreText(c.score), QLatin1String(c.text)) << c.score << " " << language;
    }
    QLocale::setDefault(before);
}

// A score equal to a limit falls into the lower band: 0.85 is amber and 0.75 is secondaryText. The
// function returns colour names, not colour values.
TEST(Cards, ScoreColourLimitsAreStrict) {
    const struct {
        double score;
        const char* colour;
    } cases[] = {{0.851, "green"},  {1.0, "green"},           {0.85, "amber"},
                 {0.751, "amber"},  {0.75, "secondaryText"}, {0.0, "secondaryText"}};
    for (const auto& c : cases)
        EXPECT_EQ(scoreColor(c.score), QLatin1String(c.colour)) << c.score;
}

TEST(Cards, BestOnlyFirstWithEmptyFilterAndStripsOnlyInTheFirstSixty) {
    EXPECT_TRUE(isBestCard(0, QString()));
    EXPECT_FALSE(isBestCard(1, QString()));
    EXPECT_FALSE(isBestCard(0, QStringLiteral("helv")));
    EXPECT_FALSE(isBestCard(0, QStringLiteral("  "))); // spaces narrow nothing, yet no highlight
    EXPECT_TRUE(showsOverlayStrip(0, 1, 60));
    // Rows count from zero, so 59 is the sixtieth card and 60 the first one past the limit. A
    // second argument of 0 or a negative row also gives no strip.
    EXPECT_TRUE(showsOverlayStrip(59, 2, 60));
    EXPECT_FALSE(showsOverlayStrip(60, 2, 60));
    EXPECT_FALSE(showsOverlayStrip(3, 0, 60));
    EXPECT_FALSE(showsOverlayStrip(-1, 2, 60));
}

TEST(PictureStoreTest, ShownSizeScalesDownToWhatIsAskedAndNeverUp) {
    const struct {
        QSize picture, requested, shown;
    } cases[] = {
        {{1000, 200}, {}, {1000, 200}},          {{1000, 200}, {0, 46}, {230, 46}},
        {{1000, 200}, {500, 0}, {500, 100}},     {{1000, 200}, {100, 100}, {100, 20}},
        {{1000, 200}, {2000, 400}, {1000, 200}}, {{1000, 200}, {0, 400}, {1000, 200}},
        {{8, 200}, {0, 46}, {2, 46}},            {{3000, 1}, {0, 46}, {3000, 1}},
        {{3000, 10}, {100, 0}, {100, 1}},        {{0, 0}, {0, 46}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownSize(c.picture, c.requested), c.shown) << c.picture.width() << "x" << c.picture.height();
}

TEST(OpenDialog, FiltersListEveryDecodedKindAndTheFolderComesFromTheFile) {
    // Pictures first, from the decoders themselves: Qt's readers (SVG included), libheif's and PDF.
    const QStringList suffixes = Glyphwick::pictureFileSuffixes();
    for (const char* suffix : {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "svg", "heic", "avif", "pdf"})
        EXPECT_TRUE(suffixes.contains(QLatin1String(suffix))) << suffix;
    // Suffixes come from several decoders, and each must be listed once however many report it.
    EXPECT_EQ(suffixes.count(QStringLiteral("png")), 1);
    const QStringList filters = pictureNameFilters({QStringLiteral("png"), QStringLiteral("pdf")});
    // The size must be right before filters[0] and filters[1] are read.
    ASSERT_EQ(filters.size(), 2);
    // Only the pattern part is checked, so the label in front may change. The patterns keep the
    // order of the suffixes passed in.
    EXPECT_TRUE(filters[0].endsWith(QStringLiteral(" (*.png *.pdf)"))) << filters[0].toStdString();
    EXPECT_TRUE(filters[1].endsWith(QStringLiteral(" (*)"))) << filters[1].toStdString();

    EXPECT_EQ(folderOf(QUrl::fromLocalFile(QStringLiteral("/home/ada/Pictures/sign.png"))),
              QUrl::fromLocalFile(QStringLiteral("/home/ada/Pictures")));
    // Only local files have a folder to return to; a web address or an empty URL gives an empty
    // URL.
    EXPECT_TRUE(folderOf(QUrl(QStringLiteral("https://example.com/sign.png"))).isEmpty());
    EXPECT_TRUE(folderOf(QUrl()).isEmpty());
}

} // namespace
