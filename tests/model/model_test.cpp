// The scan model's state, picture intake and extraction, driven in the event loop.
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

#include "fake_engine.h"
#include "model/StatusText.h"

using namespace ModelTest;
using Glyphwick::ScanModel;

namespace {

// The build must define GLYPHWICK_FIXTURES as a string literal, because QStringLiteral works on
// literals and not on run-time values.
const QString fixtures = QStringLiteral(GLYPHWICK_FIXTURES);

// Encodes as PNG whatever extension the name carries, so the name decides just the path and what
// the status text shows. The file lives as long as the fixture's temporary folder.
QString write(const QTemporaryDir& dir, const QString& name, const QImage& image) {
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// The default format has no alpha channel, so a caller that wants transparency has to pass one
// that does, as the clear.png test does with ARGB32.
QImage uniform(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// The buffer writes straight into `bytes`, which is declared first so that it outlives the buffer
// pointing at it.
QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The two arg() calls bind to the last literal alone, so a percent sign in `name` is not taken for
// a placeholder. In English, ("logo.png", 800, 600) gives "Loaded: logo.png — 800×600 px".
QString loadedText(const QString& name, int w, int h) {
    return tr("Chargé : ", "Loaded: ") + name + QString::fromUtf8(" — %1×%2 px").arg(w).arg(h);
}

// ---- state ----

class ScanModelState : public FakeEngineTest {};

// Pins the starting values that other tests build on: the line height ratio of 0.04 decides how
// many bars loadBars finds, and a polarity that starts as light on dark is why the transparent
// picture's test first switches it off.
TEST_F(ScanModelState, NewModel) {
    EXPECT_EQ(model->statusText(), tr("Dépose une image, colle-la (Maj+Ctrl+V) ou ouvre un fichier.",
                                      "Drop a picture, paste it (Shift+Ctrl+V) or open a file."));
    EXPECT_TRUE(model->options().lightOnDark);
    EXPECT_EQ(model->options().thresholdBias, 0.4);
    EXPECT_EQ(model->options().recover, 6);
    EXPECT_EQ(model->options().minLineHeightRatio, 0.04);
    EXPECT_EQ(model->wholeStrokes(), ScanModel::wholeStrokesByDefault);
    EXPECT_EQ(model->faceCount(), 0);
    EXPECT_TRUE(model->filter().isEmpty());
    EXPECT_TRUE(model->sourceImage().isNull());
    EXPECT_TRUE(model->maskPreview().isNull());
    EXPECT_TRUE(model->lines().empty());
    EXPECT_TRUE(model->results().empty());
    EXPECT_TRUE(model->overlays().isEmpty());
    EXPECT_FALSE(model->scanning());
    EXPECT_EQ(model->progress(), 0.0);
    EXPECT_FALSE(model->gray());
    EXPECT_TRUE(model->faces().empty());
    // The flag is dereferenced here, so a model has to own one before its first scan.
    EXPECT_FALSE(model->cancelFlag()->isCancelled());
}

TEST_F(ScanModelState, RunsInTheLanguageItWasRegisteredFor) {
    // CTest runs these suites once in English and once in French; each run checks that the
    // language flag really is the one its expected texts are picked for.
    if (registeredLanguage.empty())
        GTEST_SKIP() << "run without --language";
    // Checked in both directions: "fr" needs true, and any other registered language needs false.
    EXPECT_EQ(QuorKit::prefersFrench(), registeredLanguage == "fr");
}

// The spies are not cleared between steps, so each expected count is the running total since the
// start of the test.
TEST_F(ScanModelState, SignalsFireOncePerRealChange) {
    QSignalSpy filterSpy(model.get(), &ScanModel::filterChanged);
    QSignalSpy optionsSpy(model.get(), &ScanModel::optionsChanged);
    QSignalSpy linesSpy(model.get(), &ScanModel::linesChanged);
    model->setFilter("helv");
    model->setFilter("helv");
    EXPECT_EQ(filterSpy.count(), 1);
    model->setOptions(model->options());
    EXPECT_EQ(optionsSpy.count(), 0);
    auto options = model->options();
    options.thresholdBias = 0.5;
    model->setOptions(options);
    model->setOptions(options);
    EXPECT_EQ(optionsSpy.count(), 1);
    // Whole strokes are an extraction setting like the threshold: one change, one signal.
    model->setWholeStrokes(!model->wholeStrokes());
    // This hands back the value just set, so of the two calls just the first counts, taking the
    // options total from 1 to 2.
    model->setWholeStrokes(model->wholeStrokes());
    EXPECT_EQ(optionsSpy.count(), 2);
    EXPECT_EQ(model->options().wholeStrokes, !ScanModel::wholeStrokesByDefault);
    giveLines({{"a", true}});
    EXPECT_EQ(linesSpy.count(), 1);
    // Four calls that change nothing: the same list, the same text, the same check box, and index
    // 5 in a list of one line, which is ignored. The total stays at the 1 that giveLines caused.
    model->setLines(model->lines());
    model->setLineText(0, "a");
    model->setLineEnabled(0, true);
    model->setLineText(5, "out of range");
    EXPECT_EQ(linesSpy.count(), 1);
    model->setLineText(0, "b");
    model->setLineEnabled(0, false);
    // One signal from giveLines, one for the new text and one for the check box.
    EXPECT_EQ(linesSpy.count(), 3);
    EXPECT_EQ(model->lines()[0].text, "b");
    EXPECT_FALSE(model->lines()[0].enabled);
}

TEST_F(ScanModelState, StatusTextsInTheProcessLanguage) {
    namespace S = Glyphwick::StatusText;
    EXPECT_EQ(S::unreadablePicture(), tr("Image illisible.", "Unreadable picture."));
    EXPECT_EQ(S::noLineDetected(), tr("Aucune ligne de texte détectée — ajuste le seuil ou la polarité.",
                                      "No line of text detected — adjust the threshold or the polarity."));
    EXPECT_EQ(S::recognitionUnavailable(),
              tr("Reconnaissance du texte indisponible : ses modèles manquent — saisis le texte des lignes ou "
                 "relance l'installation.",
                 "Text recognition unavailable: its models are missing — type the lines' texts or run the set-up "
                 "again."));
    EXPECT_EQ(S::nothingOnClipboard(),
              tr("Rien d'exploitable dans le presse-papiers.", "Nothing usable on the clipboard."));
    // The font name holds a percent sign to show that it passes through the formatting untouched.
    // 2.25 is an exact tie in binary and is expected as 2.2, and a score of 0.1234 becomes 12.3 %.
    EXPECT_EQ(S::scanFinished(3, 2.25, "A 100% B", 0.1234),
              tr("3 polices comparées en 2.2 s — meilleure : A 100% B (12.3 %)",
                 "3 fonts compared in 2.2 s — best: A 100% B (12.3 %)"));
    EXPECT_EQ(S::copied("X"), tr("Copié : X", "Copied: X"));
    // The characters themselves, not look-alikes.
    EXPECT_TRUE(S::loaded("a", 1, 2).contains(QChar(0x2014)));
    EXPECT_TRUE(S::loaded("a", 1, 2).contains(QChar(0x00D7)));
    // U+2026 is the single ellipsis character, so three full stops would fail here.
    EXPECT_TRUE(S::scanning(1).endsWith(QChar(0x2026)));
    // The paste shortcut in its Linux form, in each language.
    EXPECT_EQ(S::initial(), tr("Dépose une image, colle-la (Maj+Ctrl+V) ou ouvre un fichier.",
                               "Drop a picture, paste it (Shift+Ctrl+V) or open a file."));
}

// ---- intake ----

class ModelIntake : public FakeEngineTest {
protected:
    // A loaded picture with its lines and the results of a scan, to check that a failed intake
    // leaves all of them in place.
    void loadWithResults() {
        const QString path = write(dir, "poster.png", textPicture({"Bonjour"}, Qt::black, Qt::white));
        // Loading is on the calling thread in this fixture, so the lines can be checked as soon as
        // the call returns.
        model->loadFile(QUrl::fromLocalFile(path));
        ASSERT_EQ(model->lines().size(), 1u);
        // Sets the text outright, so that the scan does not depend on what recognition read in the
        // picture.
        model->setLineText(0, "Bonjour");
        // Gives three results, F000 to F002, scored 1.0, 0.999 and 0.998. A failed ASSERT in this
        // helper or in scanTo leaves just that function, not the test that called it.
        scanTo(results(3));
        ASSERT_EQ(model->results().size(), 3u);
    }
};

// Both texts are stored because the table is built before main applies the language argument; the
// test body picks one of them when it runs.
struct FailureCase {
    const char* name;
    std::function<void(ScanModel&, const QTemporaryDir&)> act;
    const char* french;
    const char* english;
};

// Test names carry the case name; so do messages.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class IntakeFailure : public ModelIntake, public testing::WithParamInterface<FailureCase> {};

// Runs once for each entry of failureCases, each time on a new model that already holds a picture,
// a line and three results.
TEST_P(IntakeFailure, LeavesPictureLinesAndResults) {
    loadWithResults();
    // The cache key identifies the image's data, so a picture replaced by an equal-looking one
    // would show up too.
    const qint64 picture = model->sourceImage().cacheKey();
    // A new extraction gives its lines new ids, so an unchanged id shows that the lines were not
    // found again with the same outcome.
    const auto lineId = model->lines()[0].id;
    const auto options = model->options();
    // The spies are made after loadWithResults, so the signals of the successful load and scan are
    // not counted.
    QSignalSpy sourceSpy(model.get(), &ScanModel::sourceImageChanged);
    QSignalSpy linesSpy(model.get(), &ScanModel::linesChanged);
    QSignalSpy resultsSpy(model.get(), &ScanModel::resultsChanged);
    QSignalSpy overlaysSpy(model.get(), &ScanModel::overlaysChanged);
    GetParam().act(*model, dir);
    // Lets anything the intake queued run first, so that the checks below see its final effect.
    drainEvents();
    EXPECT_EQ(model->statusText(), tr(GetParam().french, GetParam().english));
    EXPECT_EQ(model->sourceImage().cacheKey(), picture);
    EXPECT_EQ(model->lines()[0].id, lineId);
    EXPECT_EQ(model->results().size(), 3u);
    EXPECT_EQ(model->options(), options);
    // Counts cannot be negative, so a sum of 0 means that none of the four signals fired.
    EXPECT_EQ(sourceSpy.count() + linesSpy.count() + resultsSpy.count() + overlaysSpy.count(), 0);
}

// Writes the bytes as they are, so the extension can promise a format that the content does not
// have. The file is closed before the load so that its whole content can be read.
void loadNamed(ScanModel& m, const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    m.loadFile(QUrl::fromLocalFile(file.fileName()));
}

QByteArray fixture(const char* name) {
    QFile file(fixtures + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The clipboard takes ownership of `mime`: callers allocate it with new and must not delete it or
// put it on the stack. The drop tests differ, as they keep their QMimeData on the stack until the
// events are drained.
void setClipboard(QMimeData* mime) {
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Each name ends up in a test name, so it must be unique and made of letters, digits and
// underscores. File and URL cases expect the last part of the path in the message, while clipboard
// cases share one message without a name.
const FailureCase failureCases[] = {
    {"TextFile", [](auto& m, auto& d) { loadNamed(m, d, "notes.txt", "just some notes\n"); },
     "Image illisible : notes.txt", "Unreadable picture: notes.txt"},
    {"EmptyFile", [](auto& m, auto& d) { loadNamed(m, d, "empty.png", {}); },
     "Image illisible : empty.png", "Unreadable picture: empty.png"},
    {"TruncatedPng", [](auto& m, auto& d) { loadNamed(m, d, "cut.png", fixture("truncated.png")); },
     "Image illisible : cut.png", "Unreadable picture: cut.png"},
    {"PngAnnouncing900Megapixels", [](auto& m, auto& d) { loadNamed(m, d, "huge.png", fixture("huge.png")); },
     "Image illisible : huge.png", "Unreadable picture: huge.png"},
    {"MissingFile", [](auto& m, auto&) { m.loadFile(QUrl::fromLocalFile("/nonexistent/gone.png")); },
     "Image illisible : gone.png", "Unreadable picture: gone.png"},
    {"Folder",
     [](auto& m, auto& d) {
         QDir(d.path()).mkdir("pictures");
         // The trailing slash leaves the URL without a file name after its last slash, yet the
         // message is still expected to name the folder, "pictures".
         m.loadFile(QUrl::fromLocalFile(d.filePath("pictures") + "/"));
     },
     "Image illisible : pictures", "Unreadable picture: pictures"},
    {"WebUrlIsNotFetched", [](auto& m, auto&) { m.loadFile(QUrl("https://example.com/art/logo.png")); },
     "Image illisible : logo.png", "Unreadable picture: logo.png"},
    {"NullPicture", [](auto& m, auto&) { m.setPicture(QImage(), "x"); }, "Image illisible.", "Unreadable picture."},
    {"EmptyClipboard", [](auto& m, auto&) { QGuiApplication::clipboard()->clear(); m.pasteFromClipboard(); },
     "Rien d'exploitable dans le presse-papiers.", "Nothing usable on the clipboard."},
    {"TextOnClipboard", [](auto& m, auto&) { QGuiApplication::clipboard()->setText("Helvetica"); m.pasteFromClipboard(); },
     "Rien d'exploitable dans le presse-papiers.", "Nothing usable on the clipboard."},
    {"BrokenPictureOnClipboard",
     [](auto& m, auto&) {
         auto* mime = new QMimeData;
         // The type announces a PNG but the bytes do not decode. From the clipboard this counts as
         // nothing usable, not as an unreadable picture.
         mime->setData("image/png", "not a png at all");
         setClipboard(mime);
         m.pasteFromClipboard();
     },
     "Rien d'exploitable dans le presse-papiers.", "Nothing usable on the clipboard."},
};

// The generator uses the case name in place of an index, so a test is called
// Cases/IntakeFailure.LeavesPictureLinesAndResults/TextFile and can be filtered by that name.
INSTANTIATE_TEST_SUITE_P(Cases, IntakeFailure, testing::ValuesIn(failureCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A white picture has no ink, so the extraction finds no line and says so, and the load message
// then replaces that text. The status therefore has to be read after the whole load.
TEST_F(ModelIntake, LoadMessageEvenWithoutAnyLine) {
    const QString path = write(dir, "logo.png", uniform(800, 600, Qt::white));
    model->loadFile(QUrl::fromLocalFile(path));
    EXPECT_TRUE(model->lines().empty());
    EXPECT_EQ(model->statusText(), loadedText("logo.png", 800, 600));
    EXPECT_EQ(model->sourceImage().size(), QSize(800, 600));
    EXPECT_EQ(model->maskPreview().size(), QSize(800, 600)); // the (empty) silhouette is shown
    ASSERT_TRUE(model->gray());
    // One grey byte per pixel, 480,000 in all, with no padding at the ends of rows.
    EXPECT_EQ(model->gray()->px.size(), 800u * 600u);
}

TEST_F(ModelIntake, TransparentPngIsBlackAndLightOnDark) {
    auto options = model->options();
    // Set against the default on purpose: a new model already has light on dark, so without this
    // the last check would pass even if the load chose nothing.
    options.lightOnDark = false;
    model->setOptions(options);
    const QString path = write(dir, "clear.png", uniform(30, 20, Qt::transparent, QImage::Format_ARGB32));
    model->loadFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(model->gray());
    // 30 × 20 gives 600 pixels, all 0. The mean grey is then 0, which counts as a dark ground.
    EXPECT_EQ(model->gray()->px, std::vector<std::uint8_t>(600, 0));
    EXPECT_TRUE(model->options().lightOnDark);
}

// Tests both sides of the boundary: a mean of 127 is still a dark ground with light text, and 128
// is already a light one.
TEST_F(ModelIntake, PolarityFromTheMeanGrey) {
    model->setPicture(uniform(10, 10, QColor(127, 127, 127)), "dark");
    EXPECT_TRUE(model->options().lightOnDark);
    model->setPicture(uniform(10, 10, QColor(128, 128, 128)), "light");
    EXPECT_FALSE(model->options().lightOnDark);
    auto options = model->options();
    // 0.7 differs from the default of 0.4, so a load that reset the options would be noticed.
    options.thresholdBias = 0.7;
    model->setOptions(options);
    model->setPicture(uniform(10, 10, QColor(20, 20, 20)), "dark");
    EXPECT_EQ(model->options().thresholdBias, 0.7); // only the polarity is chosen by a load
}

TEST_F(ModelIntake, LoadingEmptiesResultsAtOnceAndKeepsFilter) {
    loadWithResults();
    model->setFilter("F0");
    QSignalSpy resultsSpy(model.get(), &ScanModel::resultsChanged);
    QSignalSpy overlaysSpy(model.get(), &ScanModel::overlaysChanged);
    model->setPicture(uniform(50, 40, Qt::white), "blank");
    EXPECT_TRUE(model->results().empty());
    EXPECT_TRUE(model->overlays().isEmpty());
    // One signal for the whole load: the results are emptied once, not once more when the
    // extraction ends.
    EXPECT_EQ(resultsSpy.count(), 1);
    EXPECT_EQ(overlaysSpy.count(), 1);
    EXPECT_EQ(model->filter(), "F0");
    // The progress stays where the finished scan left it; a load does not set it back to 0.
    EXPECT_EQ(model->progress(), 1.0);
}

TEST_F(ModelIntake, PastedPictureIsNamedPressePapiersInBothLanguages) {
    auto* mime = new QMimeData;
    mime->setImageData(uniform(64, 32, Qt::white));
    setClipboard(mime);
    model->pasteFromClipboard();
    // The words around the name are translated but the name is not, so the English status reads
    // "Loaded: presse-papiers — 64×32 px".
    EXPECT_EQ(model->statusText(), loadedText("presse-papiers", 64, 32));
}

// setData offers encoded bytes where the test above offers a ready image with setImageData, so
// this takes the path that has to decode them.
TEST_F(ModelIntake, PastedPictureBytesAreDecoded) {
    auto* mime = new QMimeData;
    mime->setData("image/png", pngBytes(uniform(24, 12, Qt::white)));
    setClipboard(mime);
    model->pasteFromClipboard();
    EXPECT_EQ(model->statusText(), loadedText("presse-papiers", 24, 12));
}

// The file and the image differ in name and size, 30×10 against 64×32, so the status text tells
// which of the two was loaded.
TEST_F(ModelIntake, ClipboardFileUrlWinsOverItsPicture) {
    const QString path = write(dir, "from-file.png", uniform(30, 10, Qt::white));
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    mime->setImageData(uniform(64, 32, Qt::white));
    setClipboard(mime);
    model->pasteFromClipboard();
    EXPECT_EQ(model->statusText(), loadedText("from-file.png", 30, 10));
}

// handleDrop answers at once and leaves the load in the event queue, so the status changes only
// when the events are drained. Had the later URLs been loaded as well, the status would end on
// second.png.
TEST_F(ModelIntake, DropLoadsOnlyTheFirstFileAfterTheDropReturns) {
    const QString first = write(dir, "first.png", uniform(30, 10, Qt::white));
    const QString second = write(dir, "second.png", uniform(40, 10, Qt::white));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(second)});
    const QString before = model->statusText();
    EXPECT_TRUE(model->handleDrop(&mime));
    EXPECT_EQ(model->statusText(), before); // accepted before the content is read
    drainEvents();
    EXPECT_EQ(model->statusText(), loadedText("first.png", 30, 10));
}

// A drop is refused at once when it carries neither URLs nor picture data; a null pointer is
// refused in the same way.
TEST_F(ModelIntake, EmptyDropIsRefused) {
    QMimeData empty;
    EXPECT_FALSE(model->handleDrop(&empty));
    EXPECT_FALSE(model->handleDrop(nullptr));
    QMimeData textOnly;
    textOnly.setText("hello");
    EXPECT_FALSE(model->handleDrop(&textOnly));
}

TEST_F(ModelIntake, DroppedPictureData) {
    QMimeData mime;
    mime.setData("image/png", pngBytes(uniform(24, 12, Qt::white)));
    EXPECT_TRUE(model->handleDrop(&mime));
    drainEvents();
    // Unlike the clipboard's name, the one given to dropped data is translated.
    EXPECT_EQ(model->statusText(), loadedText(tr("image déposée", "dropped picture"), 24, 12));
}

TEST_F(ModelIntake, DroppedDataThatIsNoPictureDoesNothing) {
    loadWithResults();
    const QString before = model->statusText();
    QMimeData mime;
    mime.setData("image/png", "no png");
    // Accepted because the type announces a picture; the bytes are found to be undecodable later,
    // when the answer has already been given. Unlike a paste, a failed drop of data leaves the
    // status text alone.
    EXPECT_TRUE(model->handleDrop(&mime));
    drainEvents();
    EXPECT_EQ(model->statusText(), before);
    EXPECT_EQ(model->results().size(), 3u);
}

// Both drops are queued before either load runs, so this checks that they run first in, first out.
// The picture left at the end is the second one, 24×12.
TEST_F(ModelIntake, TwoDropsAreAppliedInOrder) {
    const QString first = write(dir, "first.png", uniform(30, 10, Qt::white));
    QMimeData a;
    a.setUrls({QUrl::fromLocalFile(first)});
    QMimeData b;
    b.setData("image/png", pngBytes(uniform(24, 12, Qt::white)));
    QSignalSpy statusSpy(model.get(), &ScanModel::statusTextChanged);
    model->handleDrop(&a);
    model->handleDrop(&b);
    drainEvents();
    EXPECT_EQ(model->sourceImage().size(), QSize(24, 12));
    // Both pictures are blank, hence two texts per load. A total of 2 would mean that one of the
    // drops was skipped.
    ASSERT_EQ(statusSpy.count(), 2 + 2); // each load: "no line" then its load message
}

TEST_F(ModelIntake, DroppedFileGoneByThenDoesNothingButSayIt) {
    const QString path = write(dir, "gone.png", uniform(30, 10, Qt::white));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    model->handleDrop(&mime);
    // Removed after the drop was accepted and before the queued load runs, so it is the load that
    // meets the missing file. A file that cannot be read is reported, unlike dropped data that
    // cannot be decoded.
    QFile::remove(path);
    drainEvents();
    EXPECT_EQ(model->statusText(), tr("Image illisible : gone.png", "Unreadable picture: gone.png"));
}

TEST_F(ModelIntake, ModelGoneBeforeTheDroppedLoadRuns) {
    const QString path = write(dir, "late.png", uniform(30, 10, Qt::white));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    model->handleDrop(&mime);
    // The fixture's TearDown uses the thread pool and the event queue but not the model, so a test
    // may end with none.
    model.reset();
    drainEvents(); // the queued load has no model to run on: nothing happens
}

// ---- extraction ----

class ModelExtraction : public FakeEngineTest {
protected:
    // Black bars on white, 400 x 300: two of 40 rows and one of 10 rows. With the default
    // minimum line height (0.04 x 300 = 12 rows) the thin bar is no line; at 0.02 (6 rows) it is.
    void loadBars() {
        QImage image = uniform(400, 300, Qt::white);
        QPainter p(&image);
        p.fillRect(20, 30, 300, 40, Qt::black);
        p.fillRect(20, 120, 300, 40, Qt::black);
        p.fillRect(20, 220, 300, 10, Qt::black);
        // Painting has to end before the image is handed over; otherwise the painter would stay
        // active on it until the function returns.
        p.end();
        model->setPicture(image, "bars");
        ASSERT_EQ(model->lines().size(), 2u);
        // The bars cover 300 × 90 = 27,000 of the 120,000 pixels, so the mean grey is about 198,
        // above the boundary of 128, and the load chooses dark text on a light ground.
        ASSERT_FALSE(model->options().lightOnDark);
    }
    // Changes a copy of the current options, so the other settings, the polarity chosen by the
    // load among them, stay as they are. Callers follow it with extractLines to find the lines at
    // the new height.
    void setMinLineHeight(double ratio) {
        auto options = model->options();
        options.minLineHeightRatio = ratio;
        model->setOptions(options);
    }
};

TEST_F(ModelExtraction, TextsAreCarriedOverByPosition) {
    loadBars();
    model->setLineText(0, "one");
    model->setLineText(1, "two");
    model->setLineEnabled(1, false);
    const auto oldIds = std::vector{model->lines()[0].id, model->lines()[1].id};
    // The minimum falls from 12 rows to 6, so the bar of 10 rows becomes a line. It lies below the
    // other two and comes third, which leaves positions 0 and 1 to the same bars as before.
    setMinLineHeight(0.02);
    model->extractLines(false);
    ASSERT_EQ(model->lines().size(), 3u);
    EXPECT_EQ(model->lines()[0].text, "one");
    EXPECT_EQ(model->lines()[1].text, "two");
    EXPECT_EQ(model->lines()[2].text, "");
    EXPECT_TRUE(model->lines()[1].enabled); // only the text is carried over
    // The lines are new objects even where their boxes have not moved, so an id must not be kept
    // across an extraction.
    EXPECT_NE(model->lines()[0].id, oldIds[0]);
    // Back to 12 rows: the third line goes, and the first two texts have now survived two
    // extractions.
    setMinLineHeight(0.04);
    model->extractLines(false);
    ASSERT_EQ(model->lines().size(), 2u);
    EXPECT_EQ(model->lines()[0].text, "one");
    EXPECT_EQ(model->lines()[1].text, "two");
}

// The argument of extractLines decides what happens to the texts: false carries them over by
// position, true reads them from the picture again and overwrites what was typed. A load reads
// them too, as the first check shows.
TEST_F(ModelExtraction, ReadingAgainReplacesACorrection) {
    model->setPicture(textPicture({"Bonjour"}, Qt::black, Qt::white, 64), "bonjour");
    ASSERT_EQ(model->lines().size(), 1u);
    EXPECT_EQ(model->lines()[0].text, "Bonjour");
    model->setLineText(0, "Corrected");
    auto options = model->options();
    options.thresholdBias = 0.3;
    model->setOptions(options);
    model->extractLines(false); // a slider released: the correction stays
    EXPECT_EQ(model->lines()[0].text, "Corrected");
    model->extractLines(true); // "Read again"
    EXPECT_EQ(model->lines()[0].text, "Bonjour");
}

TEST_F(ModelExtraction, NoLineSaysSoAndStillShowsTheSilhouette) {
    model->setPicture(uniform(120, 80, QColor(200, 200, 200)), "grey");
    EXPECT_EQ(model->statusText(), loadedText("grey", 120, 80)); // the load message comes last
    QSignalSpy previewSpy(model.get(), &ScanModel::maskPreviewChanged);
    // With no load around it, nothing replaces the message about missing lines, so it is the text
    // that stays.
    model->extractLines(false);
    EXPECT_TRUE(model->lines().empty());
    EXPECT_EQ(model->statusText(), tr("Aucune ligne de texte détectée — ajuste le seuil ou la polarité.",
                                      "No line of text detected — adjust the threshold or the polarity."));
    EXPECT_EQ(model->maskPreview().size(), QSize(120, 80));
}

TEST_F(ModelExtraction, SilhouettePreviewIsInkWhiteOnBlack) {
    loadBars();
    const QImage preview = model->maskPreview();
    ASSERT_EQ(preview.size(), QSize(400, 300));
    // Row 50 lies in the first bar, rows 30 to 69. Row 100 lies between the two thick bars, and
    // row 225 in the thin one, rows 220 to 229.
    EXPECT_EQ(qGray(preview.pixel(100, 50)), 255); // a bar
    EXPECT_EQ(qGray(preview.pixel(100, 100)), 0);  // the white ground
    EXPECT_EQ(qGray(preview.pixel(100, 225)), 255); // the thin bar is ink, though no line
}

// Results belong to the last scan and stay while the lines are found or read again; it is loading
// another picture that empties them.
TEST_F(ModelExtraction, ReExtractionAfterAScanKeepsItsResults) {
    loadBars();
    model->setLineText(0, "one");
    scanTo(results(4));
    QSignalSpy resultsSpy(model.get(), &ScanModel::resultsChanged);
    QSignalSpy overlaysSpy(model.get(), &ScanModel::overlaysChanged);
    auto options = model->options();
    // Moves the setting away from its default of 6, so that the extraction runs with options that
    // really changed.
    options.recover = 2;
    model->setOptions(options);
    model->extractLines(false);
    model->extractLines(true);
    EXPECT_EQ(model->results().size(), 4u);
    // The fake engine draws an overlay for any line and face by default, so the four results have
    // four overlays.
    EXPECT_EQ(model->overlays().size(), 4);
    EXPECT_EQ(resultsSpy.count() + overlaysSpy.count(), 0);
}

// Without a picture the call returns without a signal; it does not even publish the message that
// no line was detected.
TEST_F(ModelExtraction, NothingWithoutAPicture) {
    QSignalSpy linesSpy(model.get(), &ScanModel::linesChanged);
    QSignalSpy statusSpy(model.get(), &ScanModel::statusTextChanged);
    model->extractLines(true);
    EXPECT_EQ(linesSpy.count() + statusSpy.count(), 0);
}

} // namespace
