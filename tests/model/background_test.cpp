// Picture intake and extraction in the background (the window's way): the same fields as a load
// on the main thread, published in the same order on the main thread, the model busy meanwhile
// with its status saying so; a newer load supersedes an older one, failures keep what was there,
// and texts typed during an extraction survive it.
#include <QMimeData>
#include <QSignalSpy>

#include "fake_engine.h"
#include "model/StatusText.h"

using namespace ModelTest;
using Glyphwick::ScanModel;

namespace {

bool sameLines(const std::vector<RefLine>& a, const std::vector<RefLine>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RefLine& x, const RefLine& y) {
        return x.text == y.text && x.enabled == y.enabled && x.box == y.box && x.mask == y.mask;
    });
}

// The published fields' change signals, in the order they fire.
class SignalOrder : public QObject {
public:
    explicit SignalOrder(ScanModel& model) {
        const auto log = [this](const char* name) { return [this, name] { order << QString::fromLatin1(name); }; };
        connect(&model, &ScanModel::sourceImageChanged, this, log("sourceImage"));
        connect(&model, &ScanModel::resultsChanged, this, log("results"));
        connect(&model, &ScanModel::overlaysChanged, this, log("overlays"));
        connect(&model, &ScanModel::optionsChanged, this, log("options"));
        connect(&model, &ScanModel::linesChanged, this, log("lines"));
        connect(&model, &ScanModel::maskPreviewChanged, this, log("maskPreview"));
        connect(&model, &ScanModel::statusTextChanged, this, [this, &model] { order << model.statusText(); });
    }
    QStringList order;
};

class BackgroundLoad : public FakeEngineTest {
protected:
    void SetUp() override {
        FakeEngineTest::SetUp();
        model->setLoadInBackground(true);
    }
    QString write(const QString& name, const QStringList& lines, QColor ink = Qt::black, QColor ground = Qt::white) {
        const QString path = dir.filePath(name);
        textPicture(lines, ink, ground).save(path, "PNG");
        return path;
    }
    bool settle() {
        const bool done = waitUntil([&] { return !model->loading() && !model->extracting(); });
        QThreadPool::globalInstance()->waitForDone();
        drainEvents();
        return done;
    }
};

TEST_F(BackgroundLoad, PublishesWhatALoadOnTheMainThreadPublishesInTheSameOrder) {
    // Recognition included: the lines' texts are read on the worker too.
    const QString path = write(QStringLiteral("poster.png"), {QStringLiteral("Hotel"), QStringLiteral("Paradis")},
                               Qt::white, Qt::black);
    ScanModel described(FakeEngine::engine(fake));
    SignalOrder describedOrder(described);
    described.loadFile(QUrl::fromLocalFile(path));

    SignalOrder order(*model);
    QSignalSpy loading(model.get(), &ScanModel::loadingChanged);
    model->loadFile(QUrl::fromLocalFile(path));
    // The call returns at once: nothing of the picture is published yet, the status says it is
    // being read.
    EXPECT_TRUE(model->loading());
    EXPECT_FALSE(model->hasPicture());
    EXPECT_EQ(model->statusText(), tr("Lecture de l'image…", "Reading the picture…"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(loading.count(), 2);

    EXPECT_EQ(model->sourceImage(), described.sourceImage());
    EXPECT_EQ(model->maskPreview(), described.maskPreview());
    ASSERT_TRUE(model->gray());
    EXPECT_EQ(model->gray()->px, described.gray()->px);
    EXPECT_EQ(model->options(), described.options());
    EXPECT_TRUE(sameLines(model->lines(), described.lines()));
    ASSERT_FALSE(model->lines().empty());
    EXPECT_EQ(model->statusText(), described.statusText());
    QStringList expected = describedOrder.order;
    expected.prepend(tr("Lecture de l'image…", "Reading the picture…"));
    EXPECT_EQ(order.order, expected);
}

TEST_F(BackgroundLoad, TheLastPictureAskedForWinsAndNothingOlderIsShown) {
    const QString first = write(QStringLiteral("first.png"), {QStringLiteral("Premier")});
    const QString second = write(QStringLiteral("second.png"), {QStringLiteral("Hotel"), QStringLiteral("Paradis")});
    model->setRecognizeOnLoad(false);
    QSignalSpy pictures(model.get(), &ScanModel::sourceImageChanged);
    QSignalSpy lines(model.get(), &ScanModel::linesChanged);
    model->loadFile(QUrl::fromLocalFile(first));
    model->loadFile(QUrl::fromLocalFile(QStringLiteral("/nonexistent/glyphwick/missing.png")));
    model->loadFile(QUrl::fromLocalFile(second));
    ASSERT_TRUE(settle());
    EXPECT_EQ(pictures.count(), 1);
    EXPECT_EQ(lines.count(), 1);
    EXPECT_EQ(model->lines().size(), 2u);
    const QImage picture(second);
    EXPECT_EQ(model->sourceImage().size(), picture.size());
    EXPECT_TRUE(model->statusText().contains(QStringLiteral("second.png")));

    // An unreadable file asked for last wins too: its message, and the picture stays.
    model->loadFile(QUrl::fromLocalFile(first));
    model->loadFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt"))));
    ASSERT_TRUE(settle());
    EXPECT_EQ(pictures.count(), 1);
    EXPECT_EQ(model->statusText(), tr("Image illisible : notes.txt", "Unreadable picture: notes.txt"));
    EXPECT_EQ(model->lines().size(), 2u);
}

TEST_F(BackgroundLoad, ADropThatIsNoPictureSaysNothingAndKeepsTheStatus) {
    model->setRecognizeOnLoad(false);
    model->setPicture(textPicture({QStringLiteral("Hotel")}, Qt::black, Qt::white), QStringLiteral("poster.png"));
    ASSERT_TRUE(settle());
    const QString status = model->statusText();
    QMimeData data;
    data.setData(QStringLiteral("image/png"), QByteArray("no picture at all"));
    ASSERT_TRUE(model->handleDrop(&data));
    drainEvents();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model->statusText(), status);
    EXPECT_TRUE(model->hasPicture());
}

// Texts typed and check boxes set while the lines are found again are applied as if made after:
// the texts by position, a check box on the line that comes back with the same box. One set
// before the extraction started is undone by it, as every extraction's new lines start checked.
TEST_F(BackgroundLoad, WhatIsTypedOrCheckedDuringAnExtractionSurvivesItAndALoadSupersedesIt) {
    model->setRecognizeOnLoad(false);
    model->setPicture(textPicture({QStringLiteral("Hotel"), QStringLiteral("Paradis")}, Qt::black, Qt::white),
                      QStringLiteral("poster.png"));
    ASSERT_TRUE(settle());
    const MatchEngine::Rect firstBox = model->lines()[0].box;
    model->setLineEnabled(1, false);
    model->setThresholdBias(0.5);
    model->extractLines(false);
    EXPECT_TRUE(model->extracting());
    model->setLineText(0, QStringLiteral("Hotel"));
    model->setLineEnabled(0, false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(model->lines().size(), 2u);
    EXPECT_EQ(model->lines()[0].text, "Hotel");
    ASSERT_EQ(model->lines()[0].box, firstBox);
    EXPECT_FALSE(model->lines()[0].enabled);
    EXPECT_TRUE(model->lines()[1].enabled);

    // Read the other way round, the picture gives lines of other boxes: they all start checked,
    // and a check box set now is forgotten by the next extraction that comes back.
    model->setLineEnabled(0, true);
    model->setLightOnDark(true);
    model->extractLines(false);
    model->setLineEnabled(0, false);
    ASSERT_TRUE(settle());
    for (const RefLine& line : model->lines()) {
        ASSERT_NE(line.box, firstBox);
        EXPECT_TRUE(line.enabled);
    }
    model->setLightOnDark(false);
    model->extractLines(false);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(model->lines()[0].enabled);

    // An extraction asked for while a new picture loads works on the picture before: it is
    // dropped, and the new picture's lines stay.
    const QString three = write(QStringLiteral("three.png"), {QStringLiteral("Un"), QStringLiteral("Deux"),
                                                              QStringLiteral("Trois")});
    model->loadFile(QUrl::fromLocalFile(three));
    model->extractLines(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(model->lines().size(), 3u);
    EXPECT_FALSE(model->extracting());
}

TEST_F(BackgroundLoad, AModelGoneBeforeItsLoadEndsIsLeftAlone) {
    const QString path = write(QStringLiteral("poster.png"), {QStringLiteral("Hotel")});
    model->loadFile(QUrl::fromLocalFile(path));
    model.reset();
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    model = std::make_unique<ScanModel>(FakeEngine::engine(fake));
}

} // namespace
