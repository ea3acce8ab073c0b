// Scan orchestration on a fake engine: selection, progress, limits, completion messages,
// cancellation in either pass, superseded scans, and models that go away.
#include <QRegularExpression>
#include <QSignalSpy>

#include <set>

#include "engine/tuning.h"
#include "fake_engine.h"

using namespace ModelTest;
using Glyphwick::ScanModel;

namespace {

class ModelScan : public FakeEngineTest {};

TEST_F(ModelScan, NothingToCompareKeepsEarlierResults) {
    giveLines({{"Bonjour", true}});
    scanTo(results(3));
    ASSERT_EQ(model->results().size(), 3u);
    // One disabled line with text, one enabled line of three spaces.
    giveLines({{"Bonjour", false}, {"   ", true}});
    QSignalSpy resultsSpy(model.get(), &ScanModel::resultsChanged);
    model->startScan();
    EXPECT_FALSE(model->scanning());
    EXPECT_EQ(model->statusText(), tr("Renseigne le texte d'au moins une ligne.", "Enter the text of at least one line."));
    EXPECT_EQ(model->results().size(), 3u);
    EXPECT_EQ(resultsSpy.count(), 0);
    EXPECT_EQ(fake->rankCalls, 1);
}

TEST_F(ModelScan, CatalogueIsBuiltOnceEvenWhenNoScanStarts) {
    QSignalSpy countSpy(model.get(), &ScanModel::faceCountChanged);
    model->startScan(); // no lines: no scan, but the catalogue is built
    EXPECT_EQ(fake->installedCalls, 1);
    EXPECT_EQ(model->faceCount(), 2);
    model->ensureFaces();
    EXPECT_EQ(fake->installedCalls, 1);
    EXPECT_EQ(countSpy.count(), 1);
}

TEST_F(ModelScan, EmptyCatalogueIsBuiltAgainAtTheNextCall) {
    fake->faces.clear();
    model->ensureFaces();
    model->ensureFaces();
    EXPECT_EQ(fake->installedCalls, 2);
    EXPECT_EQ(model->faceCount(), 0);
}

TEST_F(ModelScan, SelectionIsTrimmedButLinesKeepTheirSpaces) {
    giveLines({{" Bonjour ", true}, {"\tle monde\u00A0", true}, {"off", false}, {"", true}, {"\nx", true}});
    scanTo({});
    const auto given = fake->linesGiven();
    ASSERT_EQ(given.size(), 1u);
    ASSERT_EQ(given[0].size(), 3u);
    EXPECT_EQ(given[0][0].text, "Bonjour");
    EXPECT_EQ(given[0][1].text, "le monde");
    EXPECT_EQ(given[0][2].text, "\nx"); // line breaks are not trimmed
    EXPECT_EQ(given[0][0].id, model->lines()[0].id);
    EXPECT_EQ(model->lines()[0].text, " Bonjour ");
}

TEST_F(ModelScan, StartingClearsResultsAndProgressAtOnce) {
    giveLines({{"Bonjour", true}});
    scanTo(results(5));
    ASSERT_EQ(model->progress(), 1.0);
    ASSERT_FALSE(model->overlays().isEmpty());
    auto gate = std::make_shared<Gate>();
    fake->setRank([gate](int, auto&, auto&, auto&, auto&) {
        gate->wait();
        return std::vector<MatchResult>{};
    });
    model->startScan();
    EXPECT_TRUE(model->scanning());
    EXPECT_TRUE(model->results().empty());
    EXPECT_TRUE(model->overlays().isEmpty());
    EXPECT_EQ(model->progress(), 0.0);
    EXPECT_EQ(model->statusText(), tr("Balayage de 2 polices…", "Scanning 2 fonts…"));
    gate->open();
}

TEST_F(ModelScan, KeepsTheBest120AndOverlaysForTheBest60) {
    giveLines({{"ab", true}, {"abcd", true}});
    // Line "ab" has no overlay for the odd faces.
    fake->hasOverlay = [](const RefLine& line, const Face& f) {
        return !(line.text == "ab" && (f.postScriptName.back() - '0') % 2 == 1);
    };
    scanTo(results(130));
    ASSERT_EQ(model->results().size(), 120u);
    EXPECT_EQ(model->results().front().face.postScriptName, "F000");
    EXPECT_EQ(model->results().back().face.postScriptName, "F119");
    ASSERT_EQ(model->overlays().size(), 60);
    for (int i = 0; i < 60; ++i) {
        const auto key = QString::asprintf("F%03d", i);
        ASSERT_TRUE(model->overlays().contains(key)) << i;
        const auto& pictures = model->overlays()[key];
        if (i % 2 == 1) {
            ASSERT_EQ(pictures.size(), 1) << i;
            EXPECT_EQ(pictures[0].size(), QSize(12, MatchEngine::overlayHeight)); // the "abcd" line's picture
        } else {
            ASSERT_EQ(pictures.size(), 2) << i;
            EXPECT_EQ(pictures[0].size(), QSize(10, MatchEngine::overlayHeight)); // in line order
            EXPECT_EQ(pictures[1].size(), QSize(12, MatchEngine::overlayHeight));
        }
    }
    EXPECT_FALSE(model->overlays().contains("F060"));
}

TEST_F(ModelScan, FewerResultsAllGetOverlaysOnePerLine) {
    giveLines({{"a", true}, {"bb", true}, {"ccc", true}});
    scanTo(results(40));
    EXPECT_EQ(model->results().size(), 40u);
    ASSERT_EQ(model->overlays().size(), 40);
    for (const auto& pictures : model->overlays())
        EXPECT_EQ(pictures.size(), 3);
}

TEST_F(ModelScan, ProgressRisesByTheReportsThenStaysAtOne) {
    giveLines({{"Bonjour", true}});
    fake->faces = std::vector<Face>(500, face("X"));
    fake->setRank([](int, auto&, const auto& faces, const auto& onProgress, auto&) {
        const auto total = std::int64_t(faces.size());
        for (std::int64_t done = 25; done <= total; done += 25)
            onProgress(done, total);
        return results(1);
    });
    std::vector<double> seen;
    QObject::connect(model.get(), &ScanModel::progressChanged, [&] { seen.push_back(model->progress()); });
    model->startScan();
    ASSERT_TRUE(waitUntil([&] { return !model->scanning(); }));
    std::vector<double> expected;
    for (int done = 25; done <= 500; done += 25)
        expected.push_back(done / 500.0);
    EXPECT_EQ(seen, expected); // each report once; the completion's 1 is no change
    EXPECT_EQ(model->progress(), 1.0);
}

TEST_F(ModelScan, ReportsArrivingOutOfOrderNeverMoveTheBarBack) {
    giveLines({{"Bonjour", true}});
    fake->setRank([](int, auto&, auto&, const auto& onProgress, auto&) {
        onProgress(50, 100);
        onProgress(25, 100); // a worker thread that finished earlier but reports later
        onProgress(75, 100);
        return std::vector<MatchResult>{};
    });
    std::vector<double> seen;
    QObject::connect(model.get(), &ScanModel::progressChanged, [&] { seen.push_back(model->progress()); });
    model->startScan();
    ASSERT_TRUE(waitUntil([&] { return !model->scanning(); }));
    EXPECT_EQ(seen, (std::vector<double>{0.5, 0.75, 1.0}));
}

TEST_F(ModelScan, EndMessageCountsTheCatalogueAndNamesTheBest) {
    fake->faces = std::vector<Face>(812, face("X"));
    giveLines({{"Bonjour", true}});
    // Empty full name: shown as family + space + style.
    scanTo({result(face("Avenir-Heavy", "", "Avenir", "Heavy"), 0.5), result(face("B"), 0.25)});
    const QRegularExpression expected(
        tr("^812 polices comparées en \\d+\\.\\d s — meilleure : Avenir Heavy \\(50\\.0 %\\)$",
           "^812 fonts compared in \\d+\\.\\d s — best: Avenir Heavy \\(50\\.0 %\\)$"));
    EXPECT_TRUE(expected.match(model->statusText()).hasMatch()) << model->statusText().toStdString();
    EXPECT_FALSE(model->scanning());
    EXPECT_EQ(model->progress(), 1.0);
}

// Refined, the kept results go through the refine stage: its order decides the results, which
// ones get overlays and the end message, which shows the likeness. Not refined, rank's order
// and score stand and the stage is not called.
TEST_F(ModelScan, RefinedOrderDecidesResultsOverlaysAndTheEndMessage) {
    giveLines({{"Bonjour", true}});
    fake->refine = [](std::vector<MatchResult> r) {
        std::reverse(r.begin(), r.end());
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i].likeness = 0.75 - 0.001 * double(i);
        return r;
    };
    ASSERT_TRUE(model->refineResults());
    scanTo(results(130));
    EXPECT_EQ(fake->refineCalls, 1);
    EXPECT_EQ(fake->refinedCount, 120u); // only the kept results
    ASSERT_EQ(model->results().size(), 120u);
    EXPECT_EQ(model->results().front().face.postScriptName, "F119");
    EXPECT_EQ(model->shownScore(model->results().front()), 0.75);
    EXPECT_TRUE(model->overlays().contains("F119"));
    EXPECT_TRUE(model->overlays().contains("F060"));
    EXPECT_FALSE(model->overlays().contains("F000"));
    EXPECT_TRUE(model->statusText().contains(tr("meilleure : F119 (75.0 %)", "best: F119 (75.0 %)")))
        << model->statusText().toStdString();

    QSignalSpy refineSpy(model.get(), &ScanModel::refineResultsChanged);
    model->setRefineResults(false);
    model->setRefineResults(false);
    EXPECT_EQ(refineSpy.count(), 1);
    // Until the next scan, the shown results keep the order and numbers they were made with.
    EXPECT_EQ(model->shownScore(model->results().front()), 0.75);
    scanTo(results(130));
    EXPECT_EQ(fake->refineCalls, 1);
    EXPECT_EQ(model->results().front().face.postScriptName, "F000");
    EXPECT_EQ(model->shownScore(model->results().front()), 1.0);
    EXPECT_TRUE(model->overlays().contains("F000"));
    EXPECT_TRUE(model->statusText().contains(tr("meilleure : F000 (100.0 %)", "best: F000 (100.0 %)")))
        << model->statusText().toStdString();
}

// The sample's, the spacing search's and the word-by-word comparison's switches reach the engine with each scan; the results
// show the lines as the engine says the scan compared them (a long line's window): its overlays,
// refine and same-shapes stages; each line's overlay is drawn with that line's letter-spacing.
TEST_F(ModelScan, StageSwitchesReachRankAndResultsShowTheComparedLines) {
    giveLines({{"Bonjour", true}, {"le monde", true}});
    fake->shown = [](std::vector<RefLine> lines) {
        for (auto& line : lines)
            line.text = line.text.substr(0, 2);
        return lines;
    };
    ASSERT_TRUE(model->sampleLongText());
    ASSERT_TRUE(model->spacingAware());
    ASSERT_FALSE(model->compareWords());
    model->setSpacingAware(true);
    model->setCompareWords(true);
    auto ranked = results(3);
    for (auto& r : ranked)
        r.lineTracking = {0.1, 0.25};
    scanTo(ranked);
    ASSERT_EQ(fake->rankOptions.size(), 1u);
    EXPECT_TRUE(fake->rankOptions[0].sample);
    EXPECT_TRUE(fake->rankOptions[0].spacing);
    EXPECT_TRUE(fake->rankOptions[0].words);
    EXPECT_EQ(fake->linesGiven()[0][1].text, "le monde"); // rank itself gets the whole lines
    for (const auto& pictures : model->overlays()) {
        ASSERT_EQ(pictures.size(), 2);
        EXPECT_EQ(pictures[1].width(), 8 + 2);
    }
    EXPECT_EQ(std::set<double>(fake->overlayTracking.begin(), fake->overlayTracking.end()), (std::set<double>{0.1, 0.25}));
    ASSERT_EQ(fake->refinedLines.size(), 2u);
    EXPECT_EQ(fake->refinedLines[1].text, "le");
    ASSERT_EQ(fake->groupedLines.size(), 2u);
    EXPECT_EQ(fake->groupedLines[1].text, "le");

    QSignalSpy sampleSpy(model.get(), &ScanModel::sampleLongTextChanged);
    QSignalSpy spacingSpy(model.get(), &ScanModel::spacingAwareChanged);
    QSignalSpy wordsSpy(model.get(), &ScanModel::compareWordsChanged);
    model->setSampleLongText(false);
    model->setSampleLongText(false);
    model->setSpacingAware(false);
    model->setSpacingAware(false);
    model->setCompareWords(false);
    model->setCompareWords(false);
    EXPECT_EQ(sampleSpy.count(), 1);
    EXPECT_EQ(spacingSpy.count(), 1);
    EXPECT_EQ(wordsSpy.count(), 1);
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 2u);
    EXPECT_FALSE(fake->rankOptions[1].sample);
    EXPECT_FALSE(fake->rankOptions[1].spacing);
    EXPECT_FALSE(fake->rankOptions[1].words);
}

// Drawings made as the picture shows the lines reach the engine with the settings the picture was
// binarised with; lines that come from no picture are drawn at the scan's size.
TEST_F(ModelScan, PictureSizeDrawingsGoWithThePicturesSettings) {
    QSignalSpy spy(model.get(), &ScanModel::drawAtPictureSizeChanged);
    model->setDrawAtPictureSize(!model->drawAtPictureSize());
    model->setDrawAtPictureSize(model->drawAtPictureSize());
    EXPECT_EQ(spy.count(), 1);
    model->setDrawAtPictureSize(true);
    giveLines({{"Bonjour", true}});
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 1u);
    EXPECT_FALSE(fake->rankOptions[0].pictureSize);

    model->setRecognizeOnLoad(false);
    MatchEngine::ExtractOptions options = model->options();
    options.recover = 3;
    options.thresholdBias = 0.6;
    model->setOptions(options);
    model->setPicture(textPicture({"Bonjour"}, Qt::black, Qt::white, 48, "DejaVu Sans"), "one");
    ASSERT_TRUE(waitUntil([&] { return !model->extracting() && model->lines().size() == 1; }));
    model->setLineText(0, "Bonjour");
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 2u);
    EXPECT_TRUE(fake->rankOptions[1].pictureSize);
    EXPECT_EQ(fake->rankOptions[1].extract, model->options());
    EXPECT_EQ(fake->rankOptions[1].extract.recover, 3);
    EXPECT_TRUE(fake->rankOptions[1].hinted);

    // The hinted drawings are a switch of their own, on in a new scan.
    QSignalSpy hintedSpy(model.get(), &ScanModel::drawHintedChanged);
    model->setDrawHinted(false);
    model->setDrawHinted(false);
    EXPECT_EQ(hintedSpy.count(), 1);
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 3u);
    EXPECT_TRUE(fake->rankOptions[2].pictureSize);
    EXPECT_FALSE(fake->rankOptions[2].hinted);

    // So is the keystone search, on in a new scan as well.
    EXPECT_TRUE(fake->rankOptions[2].keystoneSearch);
    QSignalSpy keystoneSpy(model.get(), &ScanModel::searchKeystonesChanged);
    model->setSearchKeystones(false);
    model->setSearchKeystones(false);
    EXPECT_EQ(keystoneSpy.count(), 1);
    EXPECT_FALSE(model->searchKeystones());
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 4u);
    EXPECT_FALSE(fake->rankOptions[3].keystoneSearch);
    EXPECT_FALSE(fake->rankOptions[3].hinted);

    // The keystone fit is a switch of its own, on in a new scan too.
    EXPECT_TRUE(fake->rankOptions[3].keystoneFit);
    QSignalSpy fitSpy(model.get(), &ScanModel::fitKeystonesChanged);
    model->setFitKeystones(false);
    model->setFitKeystones(false);
    EXPECT_EQ(fitSpy.count(), 1);
    EXPECT_FALSE(model->fitKeystones());
    // Its second round after the second pass is one more switch, on in a new scan.
    EXPECT_TRUE(fake->rankOptions[3].keystoneRefit);
    QSignalSpy refitSpy(model.get(), &ScanModel::refitKeystonesChanged);
    model->setRefitKeystones(false);
    model->setRefitKeystones(false);
    EXPECT_EQ(refitSpy.count(), 1);
    EXPECT_FALSE(model->refitKeystones());
    // The fit choosing the second pass's faces is one more, on in a new scan.
    EXPECT_TRUE(fake->rankOptions[3].fitChoosesFaces);
    QSignalSpy chooseSpy(model.get(), &ScanModel::fitChoosesFacesChanged);
    model->setFitChoosesFaces(false);
    model->setFitChoosesFaces(false);
    EXPECT_EQ(chooseSpy.count(), 1);
    EXPECT_FALSE(model->fitChoosesFaces());
    // The view search of unread lines is one more, on in a new scan.
    EXPECT_TRUE(fake->rankOptions[3].viewSearch);
    QSignalSpy viewSpy(model.get(), &ScanModel::searchViewsChanged);
    model->setSearchViews(false);
    model->setSearchViews(false);
    EXPECT_EQ(viewSpy.count(), 1);
    EXPECT_FALSE(model->searchViews());

    // And the unkerned drawings.
    EXPECT_TRUE(fake->rankOptions[3].unkerned);
    QSignalSpy unkernedSpy(model.get(), &ScanModel::drawUnkernedChanged);
    model->setDrawUnkerned(false);
    model->setDrawUnkerned(false);
    EXPECT_EQ(unkernedSpy.count(), 1);
    EXPECT_FALSE(model->drawUnkerned());
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 5u);
    EXPECT_FALSE(fake->rankOptions[4].unkerned);
    EXPECT_FALSE(fake->rankOptions[4].keystoneSearch);
    EXPECT_FALSE(fake->rankOptions[4].keystoneFit);
    EXPECT_FALSE(fake->rankOptions[4].keystoneRefit);
    EXPECT_FALSE(fake->rankOptions[4].fitChoosesFaces);
    EXPECT_FALSE(fake->rankOptions[4].viewSearch);

    // And the blurred drawings.
    EXPECT_TRUE(fake->rankOptions[4].blurred);
    QSignalSpy blurredSpy(model.get(), &ScanModel::drawBlurredChanged);
    model->setDrawBlurred(false);
    model->setDrawBlurred(false);
    EXPECT_EQ(blurredSpy.count(), 1);
    EXPECT_FALSE(model->drawBlurred());
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 6u);
    EXPECT_FALSE(fake->rankOptions[5].blurred);
    EXPECT_FALSE(fake->rankOptions[5].unkerned);
    // Straightened blurred lines drawn blurred too: on in a new scan, a switch of its own.
    EXPECT_TRUE(fake->rankOptions[4].blurredStraightened);
    QSignalSpy straightenedSpy(model.get(), &ScanModel::drawBlurredStraightenedChanged);
    model->setDrawBlurredStraightened(false);
    model->setDrawBlurredStraightened(false);
    EXPECT_EQ(straightenedSpy.count(), 1);
    EXPECT_FALSE(model->drawBlurredStraightened());

    // And the slant climb.
    EXPECT_TRUE(fake->rankOptions[5].climbSlants);
    QSignalSpy climbSpy(model.get(), &ScanModel::climbSlantsChanged);
    model->setClimbSlants(false);
    model->setClimbSlants(false);
    EXPECT_EQ(climbSpy.count(), 1);
    EXPECT_FALSE(model->climbSlants());
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 7u);
    EXPECT_FALSE(fake->rankOptions[6].climbSlants);
    EXPECT_FALSE(fake->rankOptions[6].blurred);
    EXPECT_FALSE(fake->rankOptions[6].blurredStraightened);

    // And the misread lines.
    EXPECT_TRUE(fake->rankOptions[6].misreads);
    QSignalSpy misreadSpy(model.get(), &ScanModel::allowMisreadsChanged);
    model->setAllowMisreads(false);
    model->setAllowMisreads(false);
    EXPECT_EQ(misreadSpy.count(), 1);
    EXPECT_FALSE(model->allowMisreads());
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 8u);
    EXPECT_FALSE(fake->rankOptions[7].misreads);
    EXPECT_FALSE(fake->rankOptions[7].climbSlants);

    // And the letter-spaced drawings' letters apart.
    EXPECT_TRUE(fake->rankOptions[7].lettersApart);
    QSignalSpy apartSpy(model.get(), &ScanModel::drawLettersApartChanged);
    model->setDrawLettersApart(false);
    model->setDrawLettersApart(false);
    EXPECT_EQ(apartSpy.count(), 1);
    EXPECT_FALSE(model->drawLettersApart());
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 9u);
    EXPECT_FALSE(fake->rankOptions[8].lettersApart);
    EXPECT_FALSE(fake->rankOptions[8].misreads);

    // The keystone fit fits small lines too in a new scan; a switch of its own.
    EXPECT_TRUE(fake->rankOptions[8].fitSmallLines);
    QSignalSpy smallSpy(model.get(), &ScanModel::fitSmallLinesChanged);
    model->setFitSmallLines(false);
    model->setFitSmallLines(false);
    EXPECT_EQ(smallSpy.count(), 1);
    EXPECT_FALSE(model->fitSmallLines());
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 10u);
    EXPECT_FALSE(fake->rankOptions[9].fitSmallLines);

    // Its choice of faces and its refit only for larger lines in a new scan; a switch of its own.
    EXPECT_FALSE(fake->rankOptions[9].smallLinesFitFurther);
    QSignalSpy furtherSpy(model.get(), &ScanModel::fitSmallLinesFurtherChanged);
    model->setFitSmallLinesFurther(true);
    model->setFitSmallLinesFurther(true);
    EXPECT_EQ(furtherSpy.count(), 1);
    EXPECT_TRUE(model->fitSmallLinesFurther());
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 11u);
    EXPECT_TRUE(fake->rankOptions[10].smallLinesFitFurther);

    // A misread first or last letter is looked for in a new scan; a switch of its own.
    EXPECT_TRUE(fake->rankOptions[0].misreadEnds);
    QSignalSpy endsSpy(model.get(), &ScanModel::allowMisreadEndsChanged);
    model->setAllowMisreadEnds(false);
    model->setAllowMisreadEnds(false);
    EXPECT_EQ(endsSpy.count(), 1);
    EXPECT_FALSE(model->allowMisreadEnds());
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 12u);
    EXPECT_FALSE(fake->rankOptions[11].misreadEnds);
    EXPECT_TRUE(fake->rankOptions[11].smallLinesFitFurther);

    // Small lines the straightening found level: fitted in a new scan; a switch of its own.
    EXPECT_TRUE(fake->rankOptions[0].fitLevelSmallLines);
    QSignalSpy levelSpy(model.get(), &ScanModel::fitLevelSmallLinesChanged);
    model->setFitLevelSmallLines(false);
    model->setFitLevelSmallLines(false);
    EXPECT_EQ(levelSpy.count(), 1);
    EXPECT_FALSE(model->fitLevelSmallLines());
    scanTo(results(3));
    ASSERT_EQ(fake->rankOptions.size(), 13u);
    EXPECT_FALSE(fake->rankOptions[12].fitLevelSmallLines);
    EXPECT_FALSE(fake->rankOptions[12].misreadEnds);
}

// The blurred stroke measure: on in a new scan, handed to the refine stage with the default
// weights, a switch of its own.
TEST_F(ModelScan, RefineIsGivenTheBlurredStrokeMeasure) {
    giveLines({{"Bonjour", true}});
    EXPECT_TRUE(model->measureBlurredStrokes());
    scanTo(results(3));
    ASSERT_EQ(fake->refineWeights.size(), 1u);
    EXPECT_TRUE(fake->refineWeights[0].blurredStrokes);
    QSignalSpy strokesSpy(model.get(), &ScanModel::measureBlurredStrokesChanged);
    model->setMeasureBlurredStrokes(false);
    model->setMeasureBlurredStrokes(false);
    EXPECT_EQ(strokesSpy.count(), 1);
    EXPECT_FALSE(model->measureBlurredStrokes());
    scanTo(results(3));
    ASSERT_EQ(fake->refineWeights.size(), 2u);
    EXPECT_FALSE(fake->refineWeights[1].blurredStrokes);
    EXPECT_EQ(fake->refineWeights[1].stroke, MatchEngine::RefineWeights{}.stroke);
    EXPECT_EQ(fake->refineWeights[1].slant, MatchEngine::RefineWeights{}.slant);
    EXPECT_EQ(fake->refineWeights[1].width, MatchEngine::RefineWeights{}.width);
}

// Half-step slants: off in a new scan, a switch of its own handed to the ranking.
TEST_F(ModelScan, HalfStepSlantsReachTheRanking) {
    giveLines({{"Bonjour", true}});
    EXPECT_FALSE(model->halfStepSlants());
    scanTo(results(3));
    ASSERT_FALSE(fake->rankOptions.empty());
    EXPECT_FALSE(fake->rankOptions.back().halfSlants);
    QSignalSpy halfSpy(model.get(), &ScanModel::halfStepSlantsChanged);
    model->setHalfStepSlants(true);
    model->setHalfStepSlants(true);
    EXPECT_EQ(halfSpy.count(), 1);
    scanTo(results(3));
    EXPECT_TRUE(fake->rankOptions.back().halfSlants);
    EXPECT_TRUE(fake->rankOptions.back().climbSlants);
}

// The refine stage reads the picture's grey levels around the compared lines only: a crop whose
// pixels under each line's moved box are the picture's under its box.
TEST_F(ModelScan, RefineSeesTheGreyLevelsUnderTheLines) {
    model->setRecognizeOnLoad(false);
    model->setPicture(textPicture({"Bonjour", "le monde"}, Qt::black, Qt::white, 48, "DejaVu Sans"), "two");
    ASSERT_EQ(model->lines().size(), 2u);
    model->setLineText(0, "Bonjour");
    model->setLineText(1, "le monde");
    scanTo(results(3));
    ASSERT_EQ(fake->refineCalls, 1);
    const auto& gray = *model->gray();
    const auto& crop = fake->refinedGray;
    ASSERT_EQ(fake->refinedLines.size(), 2u);
    EXPECT_LT(crop.w * crop.h, gray.w * gray.h);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& moved = fake->refinedLines[i].box;
        const auto& box = model->lines()[i].box;
        EXPECT_EQ(fake->refinedLines[i].text, model->lines()[i].text);
        ASSERT_GE(moved.x, 0);
        ASSERT_GE(moved.y, 0);
        ASSERT_LE(std::int64_t(moved.x + moved.width), crop.w);
        ASSERT_LE(std::int64_t(moved.y + moved.height), crop.h);
        for (std::int64_t y = 0; y < std::int64_t(box.height); ++y)
            for (std::int64_t x = 0; x < std::int64_t(box.width); ++x)
                ASSERT_EQ(crop.px[std::size_t((std::int64_t(moved.y) + y) * crop.w + std::int64_t(moved.x) + x)],
                          gray.px[std::size_t((std::int64_t(box.y) + y) * gray.w + std::int64_t(box.x) + x)]);
    }
}

TEST_F(ModelScan, NoRankedFaceSaysNoFontCoversTheLetters) {
    giveLines({{"Bonjour", true}});
    scanTo({});
    EXPECT_TRUE(model->results().empty());
    EXPECT_EQ(model->statusText(),
              tr("Aucune police ne contient toutes ces lettres.", "No font contains all these letters."));
    EXPECT_EQ(model->progress(), 1.0);
}

// Running out of memory ends a scan as one that found nothing; any other failure says so, and
// leaves the lines and the empty results of the scan's start as they were.
TEST_F(ModelScan, EngineFailureEndsWithTheFailureMessage) {
    giveLines({{"Bonjour", true}, {"off", false}});
    fake->setRank([](int call, auto&, auto&, const auto& onProgress, auto&) -> std::vector<MatchResult> {
        onProgress(25, 100);
        if (call == 0)
            throw std::runtime_error("FreeType gave up");
        throw std::bad_alloc();
    });
    QSignalSpy linesSpy(model.get(), &ScanModel::linesChanged);
    model->startScan();
    ASSERT_TRUE(waitUntil([&] { return !model->scanning(); }));
    EXPECT_EQ(model->statusText(), tr("La recherche a échoué.", "The scan failed."));
    EXPECT_TRUE(model->results().empty());
    EXPECT_TRUE(model->overlays().isEmpty());
    ASSERT_EQ(model->lines().size(), 2u);
    EXPECT_EQ(model->lines()[0].text, "Bonjour");
    EXPECT_FALSE(model->lines()[1].enabled);
    EXPECT_EQ(linesSpy.count(), 0);

    model->startScan();
    ASSERT_TRUE(waitUntil([&] { return !model->scanning(); }));
    EXPECT_EQ(model->statusText(),
              tr("Aucune police ne contient toutes ces lettres.", "No font contains all these letters."));
}

TEST_F(ModelScan, CancelInTheFirstPassEndsEmptyWithTheCancelMessage) {
    giveLines({{"Bonjour", true}});
    std::atomic<bool> sawCancel{false};
    fake->setRank([&](int, auto&, auto&, const auto& onProgress, const auto& isCancelled) {
        onProgress(25, 100);
        sawCancel = pollUntil(isCancelled);
        return std::vector<MatchResult>{}; // the engine returns nothing after a first-pass cancel
    });
    model->startScan();
    ASSERT_TRUE(waitUntil([&] { return model->progress() == 0.25; }));
    model->cancelScan();
    EXPECT_FALSE(model->scanning());
    EXPECT_EQ(model->statusText(), tr("Balayage annulé.", "Scan cancelled."));
    EXPECT_EQ(model->progress(), 0.25);
    ASSERT_TRUE(waitUntil([&] { return fake->rankReturns == 1; }));
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(model->results().empty());
    EXPECT_EQ(model->statusText(), tr("Balayage annulé.", "Scan cancelled."));
    EXPECT_EQ(model->progress(), 1.0);
}

TEST_F(ModelScan, CancelInTheSecondPassPublishesWhatWasFinished) {
    giveLines({{"Bonjour", true}});
    fake->setRank([&](int, auto&, auto&, const auto& onProgress, const auto& isCancelled) {
        onProgress(100, 100);
        pollUntil(isCancelled);
        return std::vector<MatchResult>{result(face("Early", "Early One"), 0.8), result(face("Late"), 0.6)};
    });
    model->startScan();
    ASSERT_TRUE(waitUntil([&] { return model->progress() == 1.0; }));
    model->cancelScan();
    ASSERT_TRUE(waitUntil([&] { return model->results().size() == 2; }));
    EXPECT_FALSE(model->scanning());
    EXPECT_EQ(model->overlays().size(), 2); // a cancelled scan still makes its overlays
    EXPECT_TRUE(model->statusText().contains(tr("meilleure : Early One (80.0 %)", "best: Early One (80.0 %)")))
        << model->statusText().toStdString();
}

// A scan cancelled and then superseded by a new one must not touch the new scan's state, in
// whichever order the two workers finish.
class SupersededScan : public FakeEngineTest, public testing::WithParamInterface<bool> {};

TEST_P(SupersededScan, CannotChangeTheNewerScan) {
    const bool oldFinishesFirst = GetParam();
    auto oldGate = std::make_shared<Gate>();
    auto newGate = std::make_shared<Gate>();
    std::atomic<bool> oldSawStop{false};
    fake->setRank([=, &oldSawStop](int, const auto& lines, auto&, const auto& onProgress, const auto& isCancelled) {
        if (lines[0].text == "old") { // the old scan: it ignores cancellation and reports late
            oldGate->wait();
            oldSawStop = isCancelled();
            onProgress(90, 100);
            return std::vector<MatchResult>{result(face("Old"), 0.9)};
        }
        newGate->wait();
        onProgress(50, 100);
        return std::vector<MatchResult>{result(face("New"), 0.7)};
    });
    giveLines({{"old", true}});
    model->startScan();
    model->cancelScan();
    giveLines({{"new", true}});
    model->startScan();
    ASSERT_TRUE(waitUntil([&] { return fake->rankCalls == 2; }));
    const QString scanningText = tr("Balayage de 2 polices…", "Scanning 2 fonts…");
    if (oldFinishesFirst) {
        oldGate->open();
        // The old worker queues its report and completion and ends; both run here.
        ASSERT_TRUE(waitUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() == 1; }));
        drainEvents();
        EXPECT_TRUE(model->scanning());
        EXPECT_TRUE(model->results().empty());
        EXPECT_EQ(model->progress(), 0.0);
        EXPECT_EQ(model->statusText(), scanningText);
        newGate->open();
    } else {
        newGate->open();
        ASSERT_TRUE(waitUntil([&] { return !model->scanning(); }));
        oldGate->open();
    }
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    ASSERT_EQ(model->results().size(), 1u);
    EXPECT_EQ(model->results()[0].face.postScriptName, "New");
    EXPECT_EQ(model->overlays().keys(), QList<QString>{"New"});
    EXPECT_EQ(model->progress(), 1.0);
    EXPECT_FALSE(model->scanning());
    EXPECT_TRUE(model->statusText().contains("New Regular (70.0 %)")) << model->statusText().toStdString();
    EXPECT_TRUE(oldSawStop); // the old worker is told to stop even though the flag was reset
}

INSTANTIATE_TEST_SUITE_P(Order, SupersededScan, testing::Bool(),
                         [](const auto& p) { return p.param ? "OldFinishesFirst" : "NewFinishesFirst"; });

TEST_F(ModelScan, PictureLoadedDuringAScanLetsTheScanFinish) {
    giveLines({{"Bonjour", true}});
    auto gate = std::make_shared<Gate>();
    fake->setRank([gate](int, auto&, auto&, auto&, auto&) {
        gate->wait();
        return std::vector<MatchResult>{result(face("A"), 0.5)};
    });
    model->startScan();
    QImage blank(40, 30, QImage::Format_RGB32);
    blank.fill(Qt::white);
    model->setPicture(blank, "blank");
    EXPECT_TRUE(model->scanning());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !model->scanning(); }));
    EXPECT_EQ(model->results().size(), 1u);
    EXPECT_EQ(model->sourceImage().size(), QSize(40, 30));
}

TEST_F(ModelScan, ModelDestroyedDuringAScan) {
    giveLines({{"Bonjour", true}});
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> toldToStop{false};
    fake->setRank([gate, &toldToStop](int, auto&, auto&, const auto& onProgress, const auto& isCancelled) {
        gate->wait();
        toldToStop = isCancelled();
        onProgress(1, 1);
        return results(3);
    });
    model->startScan();
    ASSERT_TRUE(waitUntil([&] { return fake->rankCalls == 1; }));
    model.reset();
    gate->open();
    QThreadPool::globalInstance()->waitForDone();
    drainEvents(); // the progress report and completion find no model: nothing happens
    EXPECT_TRUE(toldToStop);
    EXPECT_EQ(fake->rankReturns, 1);
}

TEST_F(ModelScan, ModelDestroyedBeforeTheWorkerStarts) {
    giveLines({{"Bonjour", true}});
    // Hold every worker of the pool so that the scan has to wait for one.
    auto hold = std::make_shared<Gate>();
    const int workers = QThreadPool::globalInstance()->maxThreadCount();
    std::atomic<int> holding{0};
    for (int i = 0; i < workers; ++i)
        QThreadPool::globalInstance()->start([hold, &holding] {
            ++holding;
            hold->wait();
        });
    ASSERT_TRUE(waitUntil([&] { return holding == workers; }));
    model->startScan();
    model.reset();
    hold->open();
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    EXPECT_EQ(fake->rankCalls, 0);
}

TEST_F(ModelScan, CancelWithoutAScanChangesNothing) {
    QSignalSpy statusSpy(model.get(), &ScanModel::statusTextChanged);
    model->cancelScan();
    EXPECT_EQ(statusSpy.count(), 0);
    EXPECT_FALSE(model->cancelFlag()->isCancelled());
}

} // namespace

namespace {

// The whole road on the real engine and the tests' fonts: a line drawn in DejaVu Serif is
// read, scanned against every test face, and that face comes out first with its overlay.
TEST(ModelScanWithEngine, FindsTheFaceALineWasDrawnIn) {
    ScanModel model;
    model.ensureFaces();
    ASSERT_GT(model.faceCount(), 1);
    model.setPicture(textPicture({"Hamburgefonstiv"}, Qt::black, Qt::white, 72, "DejaVu Serif"), "serif");
    ASSERT_EQ(model.lines().size(), 1u);
    model.setLineText(0, "Hamburgefonstiv"); // whatever was read, compare the true text
    model.startScan();
    ASSERT_TRUE(waitUntil([&] { return !model.scanning(); }, 600));
    ASSERT_FALSE(model.results().empty());
    const auto& best = model.results().front();
    EXPECT_EQ(best.face.postScriptName, "DejaVuSerif");
    EXPECT_LE(model.results().size(), 120u);
    EXPECT_EQ(model.progress(), 1.0);
    const auto overlays = model.overlays().value("DejaVuSerif");
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_EQ(overlays[0].height(), MatchEngine::overlayHeight);
    const QRegularExpression expected(
        tr("^%1 polices comparées en \\d+\\.\\d s — meilleure : DejaVu Serif \\(\\d+\\.\\d %\\)$",
           "^%1 fonts compared in \\d+\\.\\d s — best: DejaVu Serif \\(\\d+\\.\\d %\\)$")
            .arg(model.faceCount()));
    EXPECT_TRUE(expected.match(model.statusText()).hasMatch()) << model.statusText().toStdString();
}

} // namespace
