#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "engine/ink_compare.h"
#include "engine/overlay.h"
#include "engine/prepared_run.h"
#include "engine/refine.h"
#include "engine/same_shapes.h"
#include "engine/score.h"
#include "engine/tuning.h"
#include "drawn_lines.h"

// These tests read fonts through the test fontconfig configuration (DejaVu and Liberation).
using namespace MatchEngine;
using namespace EngineTest;

namespace {

// scoreFace written out with the straightforward renderer: full canvas, crop, resample, overlap.
std::optional<FaceScore> straightforwardScore(const Face& face, const std::vector<Target>& targets,
                                              const std::vector<double>& shears, double size) {
    const auto font = Font::create(face.postScriptName, size);
    if (!font)
        return std::nullopt;
    if (shears.empty())
        return std::nullopt;
    for (const auto& t : targets)
        if (std::none_of(t.texts.begin(), t.texts.end(), [&](const std::string& text) { return fontCovers(*font, text); }))
            return std::nullopt;
    std::optional<FaceScore> kept;
    for (double shear : shears) {
        FaceScore s{0, shear, {}, 0, {}, 0, {}};
        double sum = 0, ratios = 0;
        bool complete = true;
        for (const auto& t : targets) {
            std::optional<std::pair<double, double>> best;
            for (const auto& text : t.texts) {
                if (!fontCovers(*font, text))
                    continue;
                const auto r = renderTextMask(text, *font, shear, size);
                if (!r || r->w < 3 || r->h < 3)
                    continue;
                const Mask n = resample(r->w, r->h, r->d.data(), t.norm.w, t.norm.h);
                const double o = intersectionOverUnion(t.norm.d.data(), n.d.data(), n.d.size());
                const double ratio = (double(r->w) / double(r->h)) / std::max(t.aspect > 0.001 ? t.aspect : 0.001, 0.0);
                if (!best || o > best->first)
                    best = {o, ratio};
            }
            if (!best) {
                complete = false;
                break;
            }
            s.perLine.push_back(best->first);
            sum += best->first;
            ratios += best->second;
        }
        if (!complete)
            continue;
        s.score = sum / double(targets.size());
        s.widthRatio = ratios / double(targets.size());
        if (!kept || s.score > kept->score)
            kept = s;
    }
    return kept;
}

// scoreFace gives what the straightforward scoring gives, bit for bit.
void expectStraightforward(const Face& face, const std::vector<Target>& targets, const std::vector<double>& shears,
                           double size) {
    const auto fast = scoreFace(face, targets, shears, size);
    const auto slow = straightforwardScore(face, targets, shears, size);
    ASSERT_TRUE(fast && slow);
    EXPECT_EQ(fast->score, slow->score);
    EXPECT_EQ(fast->shear, slow->shear);
    EXPECT_EQ(fast->perLine, slow->perLine);
    EXPECT_EQ(fast->widthRatio, slow->widthRatio);
}

TEST(ScoreFace, FastPathEqualsStraightforwardScoring) {
    const std::vector<RefLine> lines = {lineDrawnIn("LiberationSerif-Italic", "Quartz l'été", 80, 0.1),
                                        lineDrawnIn("DejaVuSans-Bold", "WAVE 42", 60)};
    for (std::int64_t S : {coarseTargetHeight, fineTargetHeight}) {
        const auto targets = makeTargets(lines, S);
        for (const char* name : {"DejaVuSans", "DejaVuSerif-Bold", "LiberationSerif-Italic", "LiberationMono-Bold"})
            for (double size : {coarseSize, fineSize}) {
                SCOPED_TRACE(std::string(name) + " S=" + std::to_string(S) + " size=" + std::to_string(size));
                expectStraightforward(faceNamed(name), targets, std::vector<double>(fineShears.begin(), fineShears.end()), size);
            }
    }
}

// Targets that draw alike (one line's text seen several ways, as the keystone fit's probes see
// it) share their drawings: the face scores exactly as the straightforward scoring does, and
// each target's own best is what it scores alone, with unkerned forms and the spacing search too
// (at one slant, as the fit compares them). A line of another text stands between them.
TEST(ScoreFace, TargetsThatDrawAlikeScoreAsAlone) {
    const std::string text = "WAVE To 42";
    const std::vector<RefLine> lines = {lineDrawnIn("DejaVuSans-Bold", text, 60), lineDrawnIn("LiberationSerif", "Quick", 60),
                                        lineDrawnIn("LiberationSans", text, 70, 0.1), lineDrawnIn("DejaVuSerif", text, 50)};
    const std::vector<double> shears(coarseShears.begin(), coarseShears.end());
    // Drawn at the scan's size; as their pictures show them, all as high (the probes of one small
    // line), with and without hinted drawings; one of them of another height, which draws apart.
    enum class Drawn { atScanSize, pictured, hinted, oneHigher };
    for (const Drawn drawn : {Drawn::atScanSize, Drawn::pictured, Drawn::hinted, Drawn::oneHigher})
    for (const char* name : {"DejaVuSans-Bold", "LiberationSans", "DejaVuSerif-Bold"}) {
        SCOPED_TRACE(std::string(name) + " drawn " + std::to_string(int(drawn)));
        std::vector<Target> targets = makeTargets(lines, coarseTargetHeight);
        if (drawn != Drawn::atScanSize)
            for (std::size_t ti = 0; ti < targets.size(); ++ti) {
                targets[ti].pixelHeight = drawn == Drawn::oneHigher && ti == 3 ? 27 : 24;
                targets[ti].recover = 1;
                targets[ti].hinted = drawn == Drawn::hinted;
            }
        if (drawn == Drawn::atScanSize)
            expectStraightforward(faceNamed(name), targets, shears, coarseSize);
        for (const bool unkerned : {false, true})
            for (const bool spacing : {false, true}) {
                SCOPED_TRACE(std::string(unkerned ? "unkerned" : "kerned") + (spacing ? ", spacing" : ""));
                for (Target& t : targets)
                    t.unkerned = unkerned;
                const std::vector<double> tried = spacing ? std::vector<double>{0.08} : shears;
                LineScores together;
                scoreFace(faceNamed(name), targets, tried, coarseSize, &together, spacing);
                ASSERT_EQ(together.size(), targets.size());
                for (std::size_t ti = 0; ti < targets.size(); ++ti) {
                    LineScores alone;
                    scoreFace(faceNamed(name), {targets[ti]}, tried, coarseSize, &alone, spacing);
                    ASSERT_TRUE(together[ti] && alone.size() == 1 && alone[0]) << "target " << ti;
                    EXPECT_EQ(together[ti]->overlap, alone[0]->overlap) << "target " << ti;
                    EXPECT_EQ(together[ti]->shear, alone[0]->shear) << "target " << ti;
                    EXPECT_EQ(together[ti]->widthRatio, alone[0]->widthRatio) << "target " << ti;
                    EXPECT_EQ(together[ti]->tracking, alone[0]->tracking) << "target " << ti;
                    EXPECT_EQ(together[ti]->unkerned, alone[0]->unkerned) << "target " << ti;
                }
            }
    }
}

// The outlines the second pass hands on (RankOptions::outlines) change no ranking, and the refine
// stage and the same-shapes groups drawing from them give what opening the faces gives: the same
// likenesses and stroke measures, the same groups, the same drawings (upright, and sheared for an
// upright found beside its italic). Lines in an italic, letter-spaced and unkerned drawings among
// the results; a typographic apostrophe that one face draws only in its typewriter form.
TEST(HandedOnOutlines, DrawWhatTheFacesDraw) {
    const std::vector<std::vector<RefLine>> cases = {
        {lineDrawnIn("LiberationSans-Italic", "WAVE To 42", 70), lineDrawnIn("LiberationSans-Italic", "Quick", 60)},
        {lineDrawnIn("DejaVuSans", "l\u2019l", 90)},
    };
    RankOptions options;
    options.spacing = options.unkerned = options.climbSlants = true;
    for (std::vector<RefLine> lines : cases) {
        SCOPED_TRACE(lines.front().text);
        // A picture of the lines one above the other, dark on light, for the refine stage.
        GrayRaster gray{0, 0, {}};
        for (const RefLine& line : lines) {
            gray.w = std::max(gray.w, line.mask.w + 8);
            gray.h += line.mask.h + 8;
        }
        gray.px.assign(std::size_t(gray.w * gray.h), 235);
        std::int64_t top = 4;
        for (RefLine& line : lines) {
            line.box = Rect{4, double(top), double(line.mask.w), double(line.mask.h)};
            for (std::int64_t y = 0; y < line.mask.h; ++y)
                for (std::int64_t x = 0; x < line.mask.w; ++x)
                    if (line.mask.d[std::size_t(y * line.mask.w + x)])
                        gray.px[std::size_t((top + y) * gray.w + 4 + x)] = 20;
            top += line.mask.h + 8;
        }
        OutlineMemo outlines;
        RankOptions handingOn = options;
        handingOn.outlines = &outlines;
        const auto ranked = rank(lines, installedFaces(), {}, {}, handingOn);
        ASSERT_TRUE(sameResults(ranked, rank(lines, installedFaces(), {}, {}, options)));
        ASSERT_GT(outlines.size(), 0u);

        const auto opened = refine(lines, gray, ranked);
        const auto handed = refine(lines, gray, ranked, {}, nullptr, &outlines);
        ASSERT_TRUE(sameResults(handed, opened));
        for (std::size_t i = 0; i < opened.size(); ++i)
            EXPECT_EQ(handed[i].weightRatio, opened[i].weightRatio) << opened[i].id();

        ShapeMemo drawnOpened, drawnHanded;
        EXPECT_TRUE(sameResults(groupSameShapes(lines, ranked, {}, &drawnHanded, &outlines),
                                groupSameShapes(lines, ranked, {}, &drawnOpened)));
        ASSERT_EQ(drawnHanded.size(), drawnOpened.size());
        for (const auto& [name, shapes] : drawnOpened) {
            ASSERT_TRUE(drawnHanded.contains(name)) << name;
            const FaceShapes& other = drawnHanded.at(name);
            ASSERT_EQ(other.size(), shapes.size()) << name;
            for (std::size_t k = 0; k < shapes.size(); ++k) {
                ASSERT_EQ(other[k].has_value(), shapes[k].has_value()) << name << " line " << k;
                if (shapes[k]) {
                    EXPECT_EQ(other[k]->bits, shapes[k]->bits) << name << " line " << k;
                    EXPECT_EQ(other[k]->aspect, shapes[k]->aspect) << name << " line " << k;
                }
            }
        }
    }
}

// Climbing the slants from a start keeps every best that drawing them all finds where overlap
// rises to the best slant and falls after it (a face against its own drawing), from any start,
// for the combined score and for each line's own best: two lines at slants far apart make the
// climb go on past the combined best for the line whose own best lies further. It draws a subset
// of the slants, so no face ever scores more than with all of them.
TEST(ScoreFace, ClimbingTheSlantsKeepsTheBests) {
    // Over whole steps, and over half steps climbing the whole ones, then the half steps beside.
    for (const auto& [shears, reach] :
         {std::pair{std::vector<double>(fineShears.begin(), fineShears.end()), std::size_t{1}},
          std::pair{std::vector<double>(halfStepShears.begin(), halfStepShears.end()), std::size_t{2}}}) {
        SCOPED_TRACE(testing::Message() << shears.size() << " slants");
        struct Case {
            const char* face;
            std::vector<double> slants; // one line per slant, drawn in the face
        };
        const Case cases[] = {{"LiberationSans", {0.0}}, {"LiberationSans", {0.12}}, {"DejaVuSans-Bold", {-0.03}},
                              {"DejaVuSans-Bold", {0.21, 0.0}}, {"LiberationSerif", {0.0, 0.24}}};
        for (const Case& c : cases) {
            std::vector<RefLine> lines;
            for (const double slant : c.slants)
                lines.push_back(lineDrawnIn(c.face, lines.empty() ? "Hamburgefonts" : "Quick 42", 80, slant));
            const auto targets = makeTargets(lines, fineTargetHeight);
            LineScores allLines;
            const auto all = scoreFace(faceNamed(c.face), targets, shears, fineSize, &allLines);
            ASSERT_TRUE(all);
            for (const double from : {0.0, 0.27, -0.06}) {
                SCOPED_TRACE(std::string(c.face) + " lines " + std::to_string(lines.size()) + " slant " +
                             std::to_string(c.slants[0]) + " from " + std::to_string(from));
                LineScores climbedLines;
                const auto climbed =
                    scoreFace(faceNamed(c.face), targets, shears, fineSize, &climbedLines, false, from, reach);
                ASSERT_TRUE(climbed);
                EXPECT_EQ(climbed->score, all->score);
                EXPECT_EQ(climbed->shear, all->shear);
                EXPECT_EQ(climbed->perLine, all->perLine);
                ASSERT_EQ(climbedLines.size(), allLines.size());
                for (std::size_t l = 0; l < allLines.size(); ++l) {
                    ASSERT_TRUE(climbedLines[l] && allLines[l]);
                    EXPECT_EQ(climbedLines[l]->overlap, allLines[l]->overlap) << "line " << l;
                    EXPECT_EQ(climbedLines[l]->shear, allLines[l]->shear) << "line " << l;
                }
            }
            const std::vector<double> whole(fineShears.begin(), fineShears.end());
            for (const char* other : {"DejaVuSerif-Bold", "LiberationMono-Bold", "DejaVuSans", c.face}) {
                const auto a = scoreFace(faceNamed(other), targets, shears, fineSize);
                const auto b = scoreFace(faceNamed(other), targets, shears, fineSize, nullptr, false, 0.0, reach);
                // Half steps never lose what the climb over the whole steps finds.
                const auto w = scoreFace(faceNamed(other), targets, whole, fineSize, nullptr, false, 0.0);
                ASSERT_TRUE(a && b && w) << other;
                EXPECT_LE(b->score, a->score) << other;
                EXPECT_GE(b->score, w->score) << other;
            }
        }
    }
}

TEST(ScoreFace, IdenticalDrawingScoresOne) {
    const auto targets = makeTargets({lineDrawnIn("DejaVuSans", "Glyphwick", coarseSize)}, coarseTargetHeight);
    const auto s = scoreFace(faceNamed("DejaVuSans"), targets, {0.0}, coarseSize);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->score, 1.0);
    EXPECT_EQ(s->perLine, std::vector<double>{1.0});
    EXPECT_DOUBLE_EQ(s->widthRatio, 1.0);
    EXPECT_EQ(s->shear, 0.0);
}

TEST(ScoreFace, SlantedPictureFindsItsShear) {
    const auto targets = makeTargets({lineDrawnIn("LiberationSans", "Hamburgefonts", 96, 0.16)}, coarseTargetHeight);
    const auto s = scoreFace(faceNamed("LiberationSans"), targets,
                             std::vector<double>(coarseShears.begin(), coarseShears.end()), coarseSize);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->shear, 0.16);
    EXPECT_EQ(s->score, 1.0);
}

TEST(ScoreFace, FacesThatCannotDrawEveryLineDropOut) {
    const Face dejavu = faceNamed("DejaVuSans");
    const auto drawn = lineDrawnIn("DejaVuSans", "abc", coarseSize);
    RefLine blank = drawn;
    blank.text = "   "; // covered (spaces have glyphs) but draws no ink
    RefLine cjk = drawn;
    cjk.text = "\u4E2D\u6587";
    EXPECT_FALSE(scoreFace(dejavu, makeTargets({drawn, blank}, coarseTargetHeight), {0.0, 0.08}, coarseSize));
    EXPECT_FALSE(scoreFace(dejavu, makeTargets({drawn, cjk}, coarseTargetHeight), {0.0}, coarseSize));
    EXPECT_FALSE(scoreFace(dejavu, makeTargets({drawn}, coarseTargetHeight), {}, coarseSize));
    Face missing = dejavu;
    missing.postScriptName = "NoSuchFace-Regular";
    EXPECT_FALSE(scoreFace(missing, makeTargets({drawn}, coarseTargetHeight), {0.0}, coarseSize));
}

TEST(ScoreFace, EqualOverlapsKeepTheFirstShearAndTheTypedText) {
    const auto targets = makeTargets({lineDrawnIn("DejaVuSans", "ab", coarseSize)}, coarseTargetHeight);
    // The same shear twice: the first is kept (ties never replace).
    const auto s = scoreFace(faceNamed("DejaVuSans"), targets, {0.0, 0.0, 0.0}, coarseSize);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->shear, 0.0);
    // "l'l" and its variant "l’l" draw differently; a picture of the typed one picks it.
    const auto typed = makeTargets({lineDrawnIn("DejaVuSans", "l'l", coarseSize)}, coarseTargetHeight);
    ASSERT_EQ(typed[0].texts.size(), 2u);
    EXPECT_EQ(scoreFace(faceNamed("DejaVuSans"), typed, {0.0}, coarseSize)->score, 1.0);
}

// Scan threads each open their own FreeType library and faces and keep their own buffers: faces
// scored on several threads at once score exactly as one after another (ThreadSanitizer watches
// this test in its own build).
TEST(ScoreFace, ThreadsScoreFacesAtOnceAsOneAfterAnother) {
    const auto faces = installedFaces();
    const auto targets = makeTargets({lineDrawnIn("LiberationSans-Italic", "Threads 4", 70, 0.1)}, coarseTargetHeight);
    const std::vector<double> shears(coarseShears.begin(), coarseShears.end());
    std::vector<std::optional<FaceScore>> serial;
    for (const Face& face : faces)
        serial.push_back(scoreFace(face, targets, shears, coarseSize));
    std::vector<std::vector<std::optional<FaceScore>>> perThread(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < perThread.size(); ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < faces.size(); ++i) // each thread in its own order
                perThread[t].push_back(scoreFace(faces[(i + t * 7) % faces.size()], targets, shears, coarseSize));
        });
    for (auto& th : threads)
        th.join();
    for (std::size_t t = 0; t < perThread.size(); ++t)
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const auto& got = perThread[t][i];
            const auto& want = serial[(i + t * 7) % faces.size()];
            ASSERT_EQ(got.has_value(), want.has_value()) << "thread " << t << " face " << i;
            if (got) {
                EXPECT_EQ(got->score, want->score);
                EXPECT_EQ(got->shear, want->shear);
                EXPECT_EQ(got->widthRatio, want->widthRatio);
            }
        }
}

// A line with an apostrophe is drawn with both apostrophes; a face that has only one of them is
// scored on that one, not dropped: the typed form, or the other one when that is all it has.
TEST(ScoreFace, FacesWithOneApostropheAreScoredOnIt) {
    const RefLine typewriter = lineDrawnIn("GlyphwickApostrophe-Regular", "l'l", coarseSize);
    RefLine typographic = typewriter;
    typographic.text = "l\u2019l"; // the same picture, typed with the typographic apostrophe
    for (const RefLine& line : {typewriter, typographic}) {
        SCOPED_TRACE(line.text);
        const auto targets = makeTargets({line}, coarseTargetHeight);
        ASSERT_EQ(targets[0].texts.size(), 2u);
        const auto s = scoreFace(faceNamed("GlyphwickApostrophe-Regular"), targets, {0.0}, coarseSize);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->score, 1.0);
        // Faces with both forms still compare both and keep the better.
        EXPECT_TRUE(scoreFace(faceNamed("DejaVuSans"), targets, {0.0}, coarseSize));
    }
    // A line no form of which the face covers still drops it.
    const auto other = makeTargets({lineDrawnIn("DejaVuSans", "l'x", coarseSize)}, coarseTargetHeight);
    EXPECT_FALSE(scoreFace(faceNamed("GlyphwickApostrophe-Regular"), other, {0.0}, coarseSize));
}

// Glyphwick Broken maps "x" to a glyph FreeType refuses to load. A word with it is not drawn
// without it and scored as if whole: the face is left out of that line, as a face that lacks a
// character is, by the scan's path and the straightforward one alike; its other glyphs draw.
TEST(ScoreFace, AGlyphFreeTypeCannotLoadLeavesTheFaceOutOfTheLine) {
    const Face broken = faceNamed("GlyphwickBroken-Regular");
    const auto font = Font::fromFile(broken.file, broken.index, coarseSize);
    ASSERT_TRUE(font);
    ASSERT_TRUE(fontCovers(*font, "lx"));
    EXPECT_FALSE(prepareRun(*font, font->shape("lx")));
    EXPECT_FALSE(renderTextMask("lx", *font, 0, coarseSize));
    EXPECT_TRUE(prepareRun(*font, font->shape("ll")));

    const std::vector<double> shears(coarseShears.begin(), coarseShears.end());
    // "lx" drawn in DejaVu: the broken face's "l" alone would still overlap part of it.
    const auto withX = makeTargets({lineDrawnIn("DejaVuSans", "lx", coarseSize)}, coarseTargetHeight);
    EXPECT_FALSE(scoreFace(broken, withX, shears, coarseSize));
    EXPECT_FALSE(straightforwardScore(broken, withX, shears, coarseSize));
    EXPECT_FALSE(overlayImage(lineDrawnIn("DejaVuSans", "lx", 60), broken, overlayHeight, 0));
    const auto withoutX = makeTargets({lineDrawnIn("GlyphwickBroken-Regular", "ll", coarseSize)}, coarseTargetHeight);
    const auto s = scoreFace(broken, withoutX, {0.0}, coarseSize);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->score, 1.0);
    for (const auto& r : rank({lineDrawnIn("DejaVuSans", "lx", 60)}, installedFaces()))
        EXPECT_NE(r.face.postScriptName, "GlyphwickBroken-Regular");
}

std::vector<RefLine> sampleLines() {
    return {lineDrawnIn("LiberationSerif-Bold", "Rank me", 90), lineDrawnIn("LiberationSerif-Bold", "again 7", 90)};
}

TEST(Rank, ParallelEqualsSerialAndFindsTheFace) {
    const auto faces = installedFaces();
    const auto lines = sampleLines();
    const auto parallel = rank(lines, faces);
    std::vector<MatchResult> serial;
    tbb::task_arena(1).execute([&] { serial = rank(lines, faces); });
    ASSERT_FALSE(parallel.empty());
    EXPECT_TRUE(sameResults(parallel, serial));
    EXPECT_EQ(parallel.front().face.postScriptName, "LiberationSerif-Bold");
    EXPECT_TRUE(std::is_sorted(parallel.begin(), parallel.end(),
                               [](const MatchResult& a, const MatchResult& b) { return a.score > b.score; }));
    for (const auto& r : parallel)
        EXPECT_EQ(r.perLine.size(), 2u);
}

TEST(Rank, ProgressAfterEvery25thFaceAndTheLast) {
    auto faces = installedFaces();
    // Repeat the catalogue to pass fineCut faces: at most fineCut results come back.
    std::vector<Face> many;
    while (many.size() < fineCut + 10)
        many.insert(many.end(), faces.begin(), faces.end());
    std::mutex lock;
    std::set<std::int64_t> reported;
    std::int64_t totalSeen = 0;
    const auto results = rank({lineDrawnIn("LiberationSerif-Bold", "ab", 40)}, many, [&](std::int64_t done, std::int64_t total) {
        std::lock_guard guard(lock);
        reported.insert(done);
        totalSeen = total;
    });
    EXPECT_LE(results.size(), fineCut);
    std::set<std::int64_t> expected;
    for (std::int64_t d = progressStep; d <= std::int64_t(many.size()); d += progressStep)
        expected.insert(d);
    expected.insert(std::int64_t(many.size()));
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(totalSeen, std::int64_t(many.size()));
}

TEST(Rank, NothingToCompareReturnsAtOnce) {
    auto lines = sampleLines();
    for (auto& l : lines)
        l.enabled = false;
    bool called = false;
    EXPECT_TRUE(rank(lines, installedFaces(), [&](std::int64_t, std::int64_t) { called = true; }).empty());
    EXPECT_TRUE(rank(sampleLines(), {}, [&](std::int64_t, std::int64_t) { called = true; }).empty());
    EXPECT_FALSE(called);
}

TEST(Rank, CancellationInEachPass) {
    const auto faces = installedFaces();
    const auto lines = sampleLines();
    // First pass: nothing is counted or returned.
    std::atomic<int> progressCalls{0};
    EXPECT_TRUE(rank(lines, faces, [&](std::int64_t, std::int64_t) { ++progressCalls; }, [] { return true; }).empty());
    EXPECT_EQ(progressCalls, 0);
    // Second pass, on one thread: the polls are one per face, one between the passes, then one
    // per candidate; cancelling after three candidates returns those three, ranked.
    const std::int64_t n = std::int64_t(faces.size());
    std::vector<MatchResult> partial, full;
    tbb::task_arena(1).execute([&] {
        std::int64_t polls = 0;
        partial = rank(lines, faces, {}, [&] { return ++polls > n + 1 + 3; });
        full = rank(lines, faces);
    });
    ASSERT_EQ(partial.size(), 3u);
    ASSERT_GT(full.size(), 3u);
    EXPECT_TRUE(std::is_sorted(partial.begin(), partial.end(),
                               [](const MatchResult& a, const MatchResult& b) { return a.score > b.score; }));
}

TEST(Rank, BrokenAndEmptyFacesDropOut) {
    // The catalogue holds Glyphwick Hollow, which has every letter but draws nothing for the
    // lower-case ones; a face whose file vanished after listing must drop out too.
    auto faces = installedFaces();
    Face gone = faceNamed("DejaVuSans");
    gone.postScriptName = "GlyphwickGone-Regular";
    faces.push_back(gone);
    const auto results = rank({lineDrawnIn("DejaVuSans", "hollow", 60)}, faces);
    ASSERT_FALSE(results.empty());
    for (const auto& r : results) {
        EXPECT_NE(r.face.postScriptName, "GlyphwickHollow-Regular");
        EXPECT_NE(r.face.postScriptName, "GlyphwickGone-Regular");
    }
    EXPECT_FALSE(overlayImage(lineDrawnIn("DejaVuSans", "hollow", 60), faceNamed("GlyphwickHollow-Regular"), overlayHeight, 0));
    EXPECT_FALSE(overlayImage(lineDrawnIn("DejaVuSans", "hollow", 60), gone, overlayHeight, 0));
}

TEST(SlantWidth, AngleInDegreesAndWidth) {
    const struct {
        double shear, ratio, degrees;
    } cases[] = {
        {0.12, 1.0, 6.8428}, {-0.06, 0.954, -3.4336}, {0.0, 1.234, 0.0}, {0.28, 2.0, 15.6422},
    };
    for (const auto& c : cases) {
        MatchResult r;
        r.shear = c.shear;
        r.widthRatio = c.ratio;
        const auto numbers = slantWidth(r);
        EXPECT_NEAR(numbers.degrees, c.degrees, 1e-4) << c.shear;
        EXPECT_EQ(numbers.widthRatio, c.ratio);
    }
}

TEST(OverlayImage, SizeFollowsTheLinesAspect) {
    const Face face = faceNamed("DejaVuSans");
    RefLine line;
    line.text = "Hi";
    line.mask = Mask{300, 60, std::vector<std::uint8_t>(300 * 60, 1)};
    auto image = overlayImage(line, face, overlayHeight, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->w, 1000);
    EXPECT_EQ(image->h, overlayHeight);
    EXPECT_EQ(image->px.size(), 1000u * 200u);
    line.mask = Mask{1, 100, std::vector<std::uint8_t>(100, 1)};
    image = overlayImage(line, face, overlayHeight, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->w, 8);
    line.text = "";
    EXPECT_FALSE(overlayImage(line, face, overlayHeight, 0));
    line.text = "   ";
    EXPECT_FALSE(overlayImage(line, face, overlayHeight, 0));
}

// The picture's side of an overlay is the line's silhouette resampled to the overlay's size,
// whatever was drawn before it on the thread: overlays of two lines, at two heights, one after
// another and back.
TEST(OverlayImage, ThePicturesSideIsItsOwnLine) {
    const std::vector<RefLine> lines = {lineDrawnIn("DejaVuSerif", "Mots", 80), lineDrawnIn("LiberationSans", "Quick 42", 60, 0.1)};
    const Face face = faceNamed("DejaVuSans");
    for (const std::size_t l : {0, 1, 0, 0, 1})
        for (const std::int64_t height : {overlayHeight, std::int64_t{57}}) {
            SCOPED_TRACE("line " + std::to_string(l) + " height " + std::to_string(height));
            const auto image = overlayImage(lines[l], face, height, 0);
            ASSERT_TRUE(image);
            const Mask& mask = lines[l].mask;
            const Mask ref = resample(mask.w, mask.h, mask.d.data(), targetWidth(maskAspect(mask), height), height);
            ASSERT_EQ(image->w, ref.w);
            ASSERT_EQ(image->h, ref.h);
            for (std::size_t i = 0; i < ref.d.size(); ++i) {
                const bool picture = (image->px[i] & overlayPictureOnly) != 0; // picture only or both
                ASSERT_EQ(picture, ref.d[i] != 0) << "pixel " << i;
            }
        }
}

std::set<std::uint8_t> agreementsOf(const OverlayImage& image) {
    return std::set<std::uint8_t>(image.px.begin(), image.px.end());
}

TEST(OverlayImage, PixelsTellAgreement) {
    using C = std::uint8_t;
    const C both = overlayBoth, pictureOnly = overlayPictureOnly, fontOnly = overlayFontOnly, none = overlayNeither;
    // The face's own drawing at the overlay size: every pixel agrees.
    RefLine line = lineDrawnIn("DejaVuSerif", "Mots", overlaySize);
    auto image = overlayImage(line, faceNamed("DejaVuSerif"), line.mask.h, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(agreementsOf(*image), (std::set<C>{both, none}));
    // The picture holds only part of the drawing: the rest shows as font-only ink, never as
    // picture-only ink.
    for (std::int64_t y = 0; y < line.mask.h; ++y)
        for (std::int64_t x = line.mask.w / 2; x < line.mask.w; ++x)
            line.mask.d[std::size_t(y * line.mask.w + x)] = 0;
    image = overlayImage(line, faceNamed("DejaVuSerif"), line.mask.h, 0);
    ASSERT_TRUE(image);
    const auto colours = agreementsOf(*image);
    EXPECT_TRUE(colours.count(fontOnly));
    EXPECT_FALSE(colours.count(pictureOnly));
}

} // namespace

// Half-step slants: the second pass draws every fine shear and the midpoints between them, so no
// face scores less than with the whole steps (the slants are not climbed here), and a picture
// drawn at a midpoint is found at it (an upright drawing at 90 pixels overlaps its own face best
// half a step leaning left, as the upright pictures of the stress sets often do a step). Off, the
// ranking is RankOptions{}'s.
TEST(Rank, HalfStepSlantsFindTheSlantBetweenTheSteps) {
    const std::vector<Face> faces = {faceNamed("LiberationSans"), faceNamed("LiberationSans-Bold"),
                                     faceNamed("DejaVuSans"), faceNamed("LiberationSerif")};
    for (const double slant : {0.105, 0.0, -0.045}) {
        SCOPED_TRACE(slant);
        const std::vector<RefLine> lines = {lineDrawnIn("LiberationSans", "Hamburgefonts", 90, slant)};
        RankOptions half;
        half.halfSlants = true;
        const auto whole = rank(lines, faces);
        const auto halved = rank(lines, faces, {}, {}, half);
        ASSERT_EQ(whole.size(), faces.size());
        ASSERT_EQ(halved.size(), faces.size());
        EXPECT_EQ(halved.front().id(), "LiberationSans");
        EXPECT_NEAR(halved.front().shear, slant, slant == 0.0 ? 0.016 : 1e-12);
        for (const MatchResult& h : halved) {
            const auto w = std::find_if(whole.begin(), whole.end(), [&](const auto& r) { return r.id() == h.id(); });
            ASSERT_NE(w, whole.end());
            EXPECT_GE(h.score, w->score) << h.id();
        }
        RankOptions off;
        off.halfSlants = false;
        EXPECT_TRUE(sameResults(rank(lines, faces, {}, {}, off), whole));
    }
}
