#pragma once

// A scan engine that the tests drive step by step, and a fixture with a model built on it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "model/ScanModel.h"
#include "model_test_support.h"

namespace ModelTest {

using MatchEngine::Face;
using MatchEngine::MatchResult;
using MatchEngine::RefLine;

// A door a worker thread waits at until the test opens it.
class Gate {
public:
    void open() {
        {
            const std::lock_guard guard(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    // False when nobody opened it within a minute (the test then fails instead of hanging).
    bool wait() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Polls `condition` from a worker thread, for at most a minute.
inline bool pollUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline Face face(const std::string& postScriptName, const std::string& fullName = {}, const std::string& family = {},
                 const std::string& style = {}) {
    return Face{postScriptName, family.empty() ? postScriptName : family, style.empty() ? "Regular" : style, fullName,
                {}, 0};
}

inline MatchResult result(const Face& f, double score, double shear = 0) {
    return MatchResult{f, score, {score}, shear, 1.0, score, 0, {}, 0, {0}, {}};
}

// n results with falling scores, faces named F000, F001, ...
inline std::vector<MatchResult> results(int n) {
    std::vector<MatchResult> list;
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d", i);
        list.push_back(result(face(name, name), 1.0 - i * 0.001));
    }
    return list;
}

struct FakeEngine {
    using Rank = std::function<std::vector<MatchResult>(int call, const std::vector<RefLine>&, const std::vector<Face>&,
                                                        const MatchEngine::ProgressCallback&,
                                                        const MatchEngine::CancelCheck&)>;

    std::vector<Face> faces = {face("A"), face("B")}; // what installedFaces lists
    int installedCalls = 0;                            // main thread only
    std::atomic<int> rankCalls{0};
    std::atomic<int> rankReturns{0};

    // Guarded by mutex: the rank behaviour and what each call was given.
    std::mutex mutex;
    Rank rank = [](int, auto&, auto&, auto&, auto&) { return std::vector<MatchResult>{}; };
    std::vector<std::vector<RefLine>> rankedLines;
    std::vector<MatchEngine::RankOptions> rankOptions;
    // The refine stage: results unchanged by default. What each call was given is recorded.
    std::function<std::vector<MatchResult>(std::vector<MatchResult>)> refine = [](auto r) { return r; };
    int refineCalls = 0;
    std::vector<RefLine> refinedLines;
    MatchEngine::GrayRaster refinedGray;
    std::size_t refinedCount = 0;
    std::vector<MatchEngine::RefineWeights> refineWeights; // each call's, in order
    // Each line's own lists that rankLines returns beside rank's results (none by default), and
    // the same-shapes stage (results unchanged by default); calls counted.
    std::vector<std::vector<MatchResult>> lineLists;
    std::function<std::vector<MatchResult>(std::vector<MatchResult>)> group = [](auto r) { return r; };
    std::atomic<int> rankLinesCalls{0};
    std::atomic<int> groupCalls{0};
    std::vector<RefLine> groupedLines; // what the last same-shapes call was given
    // The lines as the results show them; unchanged by default.
    std::function<std::vector<RefLine>(std::vector<RefLine>)> shown = [](auto lines) { return lines; };
    // Which (line text, face) pairs get an overlay; all by default.
    std::function<bool(const RefLine&, const Face&)> hasOverlay = [](auto&, auto&) { return true; };
    std::vector<double> overlayTracking; // the letter-spacing of every overlay drawn

    void setRank(Rank r) {
        const std::lock_guard guard(mutex);
        rank = std::move(r);
    }
    std::vector<std::vector<RefLine>> linesGiven() {
        const std::lock_guard guard(mutex);
        return rankedLines;
    }

    static Glyphwick::ScanEngine engine(const std::shared_ptr<FakeEngine>& fake) {
        Glyphwick::ScanEngine e;
        e.installedFaces = [fake] {
            ++fake->installedCalls;
            std::vector<MatchEngine::ListedFace> listed;
            for (const Face& f : fake->faces)
                listed.push_back({f});
            return listed;
        };
        e.catalogue = Glyphwick::ScanEngine::inGivenOrder;
        const auto rank = [fake](const std::vector<RefLine>& lines, const std::vector<Face>& faces,
                                 const MatchEngine::ProgressCallback& onProgress, const MatchEngine::CancelCheck& isCancelled,
                                 const MatchEngine::RankOptions& options) {
            const int call = fake->rankCalls++;
            Rank r;
            {
                const std::lock_guard guard(fake->mutex);
                fake->rankedLines.push_back(lines);
                fake->rankOptions.push_back(options);
                r = fake->rank;
            }
            auto out = r(call, lines, faces, onProgress, isCancelled);
            ++fake->rankReturns;
            return out;
        };
        e.rank = rank;
        e.rankLines = [fake, rank](const auto& lines, const auto& faces, const auto& onProgress, const auto& isCancelled,
                                   const auto& options) {
            ++fake->rankLinesCalls;
            MatchEngine::Ranking ranking;
            {
                const std::lock_guard guard(fake->mutex);
                ranking.lines = fake->lineLists;
            }
            ranking.combined = rank(lines, faces, onProgress, isCancelled, options);
            return ranking;
        };
        e.groupSameShapes = [fake](const auto& lines, auto results, auto&, const auto&) {
            ++fake->groupCalls;
            std::function<std::vector<MatchResult>(std::vector<MatchResult>)> group;
            {
                const std::lock_guard guard(fake->mutex);
                fake->groupedLines = lines;
                group = fake->group;
            }
            return group(std::move(results));
        };
        e.overlayImage = [fake](const RefLine& line, const Face& f, std::int64_t height, double,
                                double tracking, bool, bool) -> std::optional<MatchEngine::OverlayImage> {
            std::function<bool(const RefLine&, const Face&)> has;
            {
                const std::lock_guard guard(fake->mutex);
                fake->overlayTracking.push_back(tracking);
                has = fake->hasOverlay;
            }
            if (!has(line, f))
                return std::nullopt;
            // As wide as the line's text is long, so that tests can tell the pictures apart.
            const std::int64_t w = 8 + std::int64_t(line.text.size());
            return MatchEngine::OverlayImage{w, height, std::vector<std::uint8_t>(std::size_t(w * height), MatchEngine::overlayBoth)};
        };
        e.refine = [fake](const auto& lines, const auto& gray, auto results, const auto& weights, auto&, const auto&) {
            std::function<std::vector<MatchResult>(std::vector<MatchResult>)> refine;
            {
                const std::lock_guard guard(fake->mutex);
                ++fake->refineCalls;
                fake->refinedLines = lines;
                fake->refinedGray = gray;
                fake->refinedCount = results.size();
                fake->refineWeights.push_back(weights);
                refine = fake->refine;
            }
            return refine(std::move(results));
        };
        e.shownLines = [fake](const std::vector<RefLine>& lines, const MatchEngine::RankOptions&) {
            std::function<std::vector<RefLine>(std::vector<RefLine>)> shown;
            {
                const std::lock_guard guard(fake->mutex);
                shown = fake->shown;
            }
            return shown(lines);
        };
        return e;
    }
};

// A model on the fake engine, and a folder for the files a test writes.
class FakeEngineTest : public testing::Test {
protected:
    void SetUp() override {
        // Enough workers that a test can hold a few scans at once even on a one-core machine.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
        model = std::make_unique<Glyphwick::ScanModel>(scanEngine());
    }
    // The engine the model scans with: the fake one, unless a fixture wants the real one.
    virtual Glyphwick::ScanEngine scanEngine() { return FakeEngine::engine(fake); }
    void TearDown() override {
        // No worker of this test may outlive it.
        QThreadPool::globalInstance()->waitForDone();
        drainEvents();
    }

    // Gives the model one line with `text` without reading a picture.
    void giveLines(const std::vector<std::pair<std::string, bool>>& texts) {
        std::vector<RefLine> lines;
        for (const auto& [text, enabled] : texts) {
            RefLine line;
            line.mask = {20, 10, std::vector<std::uint8_t>(200, 1)};
            line.box = {0, double(lines.size()) * 20, 20, 10};
            line.text = text;
            line.enabled = enabled;
            lines.push_back(line);
        }
        model->setLines(lines);
    }

    // Runs a whole scan whose engine returns `ranked`, and waits for its completion.
    void scanTo(std::vector<MatchResult> ranked) {
        fake->setRank([ranked](int, auto&, auto&, auto&, auto&) { return ranked; });
        const int before = fake->rankReturns;
        model->startScan();
        ASSERT_TRUE(model->scanning());
        ASSERT_TRUE(waitUntil([&] { return fake->rankReturns > before && !model->scanning(); }));
        QThreadPool::globalInstance()->waitForDone();
        drainEvents();
    }

    std::shared_ptr<FakeEngine> fake = std::make_shared<FakeEngine>();
    std::unique_ptr<Glyphwick::ScanModel> model;
    QTemporaryDir dir;
};

} // namespace ModelTest
