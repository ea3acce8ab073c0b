// The additions beyond the described results: same-shapes groups (kept by groups, listed and
// filtered as groups) and each line's own results (published, chosen, named in the end
// message); both switched off give the described results. On the fake engine, then the whole
// road on the real one with a poster whose lines use three faces.
#include <QSignalSpy>

#include "fake_engine.h"
#include "model/ResultGroups.h"

using namespace ModelTest;
using Glyphwick::ScanModel;

namespace {

std::vector<std::string> names(const std::vector<MatchResult>& list) {
    std::vector<std::string> out;
    for (const auto& r : list)
        out.push_back(r.face.postScriptName);
    return out;
}

// A grouping stage over the fake faces: every face whose name ends in "b" joins the face of the
// same name without it, when that one came before.
std::vector<MatchResult> groupTwins(std::vector<MatchResult> results) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& name = results[i].face.postScriptName;
        results[i].sameShapesAs.clear();
        if (name.size() > 1 && name.back() == 'b') {
            const std::string lead = name.substr(0, name.size() - 1);
            for (std::size_t k = 0; k < i; ++k)
                if (results[k].face.postScriptName == lead)
                    results[i].sameShapesAs = lead;
        }
    }
    return results;
}

TEST(KeepGroups, TheFirstGroupsWithTheirMembersToppedUpFromTheRankedRest) {
    const auto ranked = [](std::initializer_list<const char*> list) {
        std::vector<MatchResult> out;
        double score = 1;
        for (const char* n : list)
            out.push_back(result(face(n), score -= 0.01));
        return out;
    };
    const struct {
        const char* what;
        std::vector<MatchResult> ranked;
        std::size_t groups;
        std::vector<std::string> kept;
    } cases[] = {
        {"no twins: the first ones", ranked({"A", "B", "C", "D"}), 3, {"A", "B", "C"}},
        {"a twin topped up by the next", ranked({"A", "Ab", "B", "C"}), 2, {"A", "Ab", "B"}},
        {"faces past the ones taken are not searched", ranked({"A", "B", "C", "Ab"}), 2, {"A", "B"}},
        {"fewer ranked than groups", ranked({"A", "Ab"}), 3, {"A", "Ab"}},
    };
    for (const auto& c : cases) {
        const auto kept = Glyphwick::keepGroups(c.ranked, c.groups, {}, groupTwins);
        EXPECT_EQ(names(kept), c.kept) << c.what;
    }
    // Without groups: the first ones, refined.
    int refined = 0;
    const auto kept = Glyphwick::keepGroups(ranked({"A", "Ab", "B"}), 2, [&](auto r) {
        ++refined;
        std::reverse(r.begin(), r.end());
        return r;
    }, {});
    EXPECT_EQ(names(kept), (std::vector<std::string>{"Ab", "A"}));
    EXPECT_EQ(refined, 1);
}

TEST(ResultGroupTexts, SameShapesAndLineLabels) {
    EXPECT_EQ(Glyphwick::sameShapesLabel({"Arimo", "Liberation Sans"}),
              tr("Mêmes formes : Arimo, Liberation Sans", "Same shapes: Arimo, Liberation Sans"));
    EXPECT_EQ(Glyphwick::lineLabel(1, "Open every night"), tr("Ligne 2 · Open every nig…", "Line 2 · Open every nig…"));
    EXPECT_EQ(Glyphwick::lineLabel(0, "  since   1926 "), tr("Ligne 1 · since 1926", "Line 1 · since 1926"));
}

class ModelAdditions : public FakeEngineTest {};

TEST_F(ModelAdditions, SwitchedOffTheStagesAreNotCalledAndTheResultsAreRanks) {
    giveLines({{"Hotel", true}, {"Paradis", true}});
    fake->lineLists = {{result(face("X"), 0.99)}, {result(face("Y"), 0.99)}};
    fake->group = [](auto r) {
        r.back().sameShapesAs = r.front().face.postScriptName;
        return r;
    };
    model->setRankEachLine(false);
    model->setGroupSameShapes(false);
    const auto ranked = results(130);
    scanTo(ranked);
    EXPECT_EQ(fake->rankLinesCalls, 0);
    EXPECT_EQ(fake->groupCalls, 0);
    EXPECT_EQ(names(model->results()), names({ranked.begin(), ranked.begin() + 120}));
    for (const auto& r : model->results())
        EXPECT_TRUE(r.sameShapesAs.empty());
    EXPECT_TRUE(model->lineResults().empty());
    EXPECT_FALSE(model->linesDiffer());
    EXPECT_TRUE(model->lineLabels().isEmpty());
    EXPECT_EQ(model->filteredGroups().size(), 120u);

    model->setRankEachLine(true);
    model->setGroupSameShapes(true);
    scanTo(ranked);
    EXPECT_EQ(fake->rankLinesCalls, 1);
    EXPECT_GE(fake->groupCalls, 1 + 2); // the combined list and each line's
    EXPECT_EQ(model->lineResults().size(), 2u);
}

TEST_F(ModelAdditions, GroupsCountAsOneForTheLimitsAndTheFilterLooksAtEveryFace) {
    giveLines({{"Hotel", true}});
    fake->group = groupTwins;
    // F000, F000b, F001, F001b, ... : 130 groups of two.
    std::vector<MatchResult> ranked;
    for (int i = 0; i < 130; ++i) {
        const auto name = QString::asprintf("F%03d", i).toStdString();
        ranked.push_back(result(face(name, name), 1.0 - i * 0.002));
        ranked.push_back(result(face(name + "b", "Twin " + name), 1.0 - i * 0.002 - 0.001));
    }
    scanTo(ranked);
    // Taken until there are 120 groups: the last one's copy, ranked after it, is not searched.
    ASSERT_EQ(model->results().size(), 239u);
    const auto groups = model->filteredGroups();
    ASSERT_EQ(groups.size(), 120u);
    EXPECT_EQ(groups[1].lead.face.postScriptName, "F001");
    ASSERT_EQ(groups[1].members.size(), 1u);
    EXPECT_EQ(groups[1].members[0].face.postScriptName, "F001b");
    EXPECT_EQ(groups[1].position, 1);
    // Overlays for the first 60 groups' leads only.
    EXPECT_EQ(model->overlays().size(), 60);
    EXPECT_TRUE(model->overlays().contains("F059"));
    EXPECT_FALSE(model->overlays().contains("F000b"));
    // A member's name lists its group, at its place among all groups.
    model->setFilter("twin f007");
    const auto filtered = model->filteredGroups();
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0].lead.face.postScriptName, "F007");
    EXPECT_EQ(filtered[0].position, 7);
}

TEST_F(ModelAdditions, LinesThatDifferOfferTheirOwnListsAndTheEndMessageNamesEach) {
    fake->faces = std::vector<Face>(12, face("X"));
    giveLines({{"Hotel", true}, {"", true}, {"Paradis du soir", true}});
    const Face serif = face("Serif-Bold", "Serif Bold"), sans = face("Sans", "Sans");
    // Line 2 found the serif at another slant than the combined list.
    fake->lineLists = {{result(serif, 0.95), result(sans, 0.7)}, {result(sans, 0.9), result(serif, 0.6, 0.1)}};
    QSignalSpy shownSpy(model.get(), &ScanModel::shownLineChanged);
    scanTo({result(serif, 0.8), result(sans, 0.75)});
    ASSERT_TRUE(model->linesDiffer());
    EXPECT_EQ(model->lineLabels(), QStringList({tr("Ligne 1 · Hotel", "Line 1 · Hotel"),
                                                tr("Ligne 2 · Paradis du soi…", "Line 2 · Paradis du soi…")}));
    EXPECT_EQ(model->statusText(),
              tr("12 polices comparées en %1 s — meilleure par ligne : ligne 1 : Serif Bold (95.0 %), ligne 2 : Sans (90.0 %)",
                 "12 fonts compared in %1 s — best by line: line 1: Serif Bold (95.0 %), line 2: Sans (90.0 %)")
                  .arg(model->statusText().section(' ', 4, 4)));
    // Each line's list shows that line's own pictures.
    ASSERT_EQ(model->lineOverlays().size(), 2u);
    EXPECT_EQ(model->lineOverlays()[1].value("Sans").size(), 1);
    EXPECT_EQ(model->lineOverlays()[1].value("Sans")[0].width(), 8 + 15); // "Paradis du soir"
    // The combined list drew both faces on both lines; a line's list draws only what differs
    // (the serif at its other slant on line 2).
    EXPECT_EQ(fake->overlayTracking.size(), 2u * 2u + 1u);

    EXPECT_EQ(model->shownLine(), -1);
    model->setShownLine(1);
    EXPECT_EQ(model->shownLine(), 1);
    EXPECT_EQ(names(model->filteredResults()), (std::vector<std::string>{"Sans", "Serif-Bold"}));
    EXPECT_EQ(model->shownOverlays().size(), 2);
    model->setShownLine(7); // no such line: the combined list
    EXPECT_EQ(model->shownLine(), -1);
    EXPECT_EQ(names(model->filteredResults()), (std::vector<std::string>{"Serif-Bold", "Sans"}));
    model->setShownLine(0);
    // A new scan shows the combined list again; lines that agree offer nothing.
    fake->lineLists = {{result(serif, 0.95)}, {result(serif, 0.9), result(sans, 0.89)}};
    scanTo({result(serif, 0.8), result(sans, 0.75)});
    EXPECT_EQ(model->shownLine(), -1);
    EXPECT_FALSE(model->linesDiffer());
    EXPECT_TRUE(model->lineLabels().isEmpty());
    EXPECT_TRUE(model->lineOverlays().empty());
    model->setShownLine(1);
    EXPECT_EQ(model->shownLine(), -1);
    EXPECT_TRUE(model->statusText().contains(tr("meilleure : Serif Bold", "best: Serif Bold")));
    EXPECT_GE(shownSpy.count(), 3);
}

// The whole road on the real engine and the tests' fonts.
void scanWithTexts(ScanModel& model, const std::function<void()>& load, const QStringList& texts) {
    model.setRecognizeOnLoad(false);
    load();
    ASSERT_TRUE(waitUntil([&] { return model.hasPicture(); }));
    ASSERT_EQ(model.lines().size(), std::size_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        model.setLineText(i, texts[i]);
    model.startScan();
    ASSERT_TRUE(waitUntil([&] { return !model.scanning(); }, 600));
}

TEST(ModelAdditionsWithEngine, APosterOfThreeFacesGivesEachLineItsOwn) {
    ScanModel model;
    scanWithTexts(model, [&] { model.loadFile(QUrl::fromLocalFile(GLYPHWICK_SOURCE_DIR "/docs/sample-poster.svg")); }, {"Hotel Paradis", "Open every night", "since 1926"});
    ASSERT_TRUE(model.linesDiffer());
    ASSERT_EQ(model.lineResults().size(), 3u);
    const char* expected[] = {"DejaVuSerif-Bold", "LiberationSans", "DejaVuSans-Bold"};
    for (std::size_t l = 0; l < 3; ++l) {
        ASSERT_FALSE(model.lineResults()[l].empty());
        EXPECT_EQ(model.lineResults()[l].front().face.postScriptName, expected[l]) << "line " << l;
    }
    EXPECT_TRUE(model.statusText().contains("Liberation Sans")) << model.statusText().toStdString();
    model.setShownLine(1);
    EXPECT_EQ(model.filteredResults().front().face.postScriptName, "LiberationSans");
    EXPECT_FALSE(model.shownOverlays().value("LiberationSans").isEmpty());
}

TEST(ModelAdditionsWithEngine, APictureInOneFaceOffersNoLineOfItsOwn) {
    ScanModel model;
    const QImage picture = textPicture({"Hamburgefonstiv", "Quickly 2026"}, Qt::black, Qt::white, 64, "DejaVu Serif");
    scanWithTexts(model, [&] { model.setPicture(picture, "serif"); }, {"Hamburgefonstiv", "Quickly 2026"});
    ASSERT_FALSE(model.results().empty());
    EXPECT_EQ(model.results().front().face.postScriptName, "DejaVuSerif");
    EXPECT_EQ(model.lineResults().size(), 2u);
    EXPECT_FALSE(model.linesDiffer());
    EXPECT_TRUE(model.lineLabels().isEmpty());
}

} // namespace
