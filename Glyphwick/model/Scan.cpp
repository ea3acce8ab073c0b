// Scan orchestration: the selection, the worker thread, progress, cancellation and completion.
#include <tbb/parallel_for.h>

#include <QThreadPool>

#include <new>

#include "engine/tuning.h"
#include "model/MainThread.h"
#include "model/ScanModel.h"
#include "model/StatusText.h"
#include "model/TextFilter.h"

namespace Glyphwick {
namespace {

constexpr std::size_t keptResults = ScanModel::keptResults;
constexpr std::size_t resultsWithOverlays = ScanModel::resultsWithOverlays;
using MatchEngine::overlayHeight;

// Copies of the enabled lines whose text is not blank, each with its text trimmed of spaces
// and tabs; the model's own lines keep theirs.
std::vector<MatchEngine::RefLine> selection(const std::vector<MatchEngine::RefLine>& lines) {
    std::vector<MatchEngine::RefLine> selected;
    for (const auto& line : lines) {
        if (!line.enabled)
            continue;
        std::string text = trimSpacesAndTabs(line.text);
        if (text.empty())
            continue;
        selected.push_back(line);
        selected.back().text = std::move(text);
    }
    return selected;
}

// Pixels of grey kept around the lines' boxes for the refine stage: more than it looks at.
constexpr std::int64_t refineMargin = 4;

} // namespace

// What the refine stage reads: the picture's grey levels over the selected lines' boxes (a
// crop, so that a scan does not copy a whole large picture) and the lines with their boxes
// moved into that crop.
struct ScanModel::RefineInput {
    MatchEngine::GrayRaster gray;
    std::vector<MatchEngine::RefLine> lines;

    static std::optional<RefineInput> make(const MatchEngine::GrayRaster& picture,
                                           const std::vector<MatchEngine::RefLine>& selected) {
        std::int64_t x0 = picture.w, y0 = picture.h, x1 = 0, y1 = 0;
        for (const auto& line : selected) {
            x0 = std::min(x0, std::int64_t(line.box.x) - refineMargin);
            y0 = std::min(y0, std::int64_t(line.box.y) - refineMargin);
            x1 = std::max(x1, std::int64_t(line.box.x + line.box.width) + refineMargin);
            y1 = std::max(y1, std::int64_t(line.box.y + line.box.height) + refineMargin);
        }
        x0 = std::max<std::int64_t>(0, x0);
        y0 = std::max<std::int64_t>(0, y0);
        x1 = std::min(picture.w, x1);
        y1 = std::min(picture.h, y1);
        if (x1 <= x0 || y1 <= y0 || picture.px.size() != std::size_t(picture.w * picture.h))
            return std::nullopt;
        RefineInput input;
        input.gray.w = x1 - x0;
        input.gray.h = y1 - y0;
        input.gray.px.resize(std::size_t(input.gray.w * input.gray.h));
        for (std::int64_t y = y0; y < y1; ++y)
            std::copy_n(picture.px.begin() + std::ptrdiff_t(y * picture.w + x0), input.gray.w,
                        input.gray.px.begin() + std::ptrdiff_t((y - y0) * input.gray.w));
        input.lines = selected;
        for (auto& line : input.lines) {
            line.box.x -= double(x0);
            line.box.y -= double(y0);
        }
        return input;
    }
};

struct ScanModel::ScanOutcome {
    std::vector<MatchEngine::MatchResult> kept; // the first 120 ranked, best first
    OverlayMap overlays;
    Clock::time_point start;
    std::size_t faceCount = 0; // the whole catalogue the scan used
    bool refined = false;      // kept is in likeness order
    bool failed = false;       // the engine failed with something other than running out of memory
};

void ScanModel::startScan() {
    ensureFaces();
    auto selected = selection(lines_);
    if (selected.empty()) {
        setStatusText(StatusText::enterLineText());
        return;
    }
    setScanning(true);
    setProgress(0);
    setResults({});
    setOverlays({});
    setStatusText(StatusText::scanning(qsizetype(faces_.size())));
    // A new scan number: the reports of any older scan still winding down are ignored from now
    // on, and that scan stops at its next look at the flag.
    const std::uint64_t scan = cancelFlag_->beginScan();
    // Results are refined when asked for and the engine can; without a picture (lines set by
    // hand) there are no grey levels, and the refine stage sees an empty raster.
    std::optional<RefineInput> refine;
    if (refineResults_ && engine_.refine) {
        refine = gray_ ? RefineInput::make(*gray_, selected) : std::nullopt;
        if (!refine)
            refine = RefineInput{{}, selected};
    }
    const Clock::time_point start = Clock::now();
    QThreadPool::globalInstance()->start(
        [model = QPointer<ScanModel>(this), scan, selected = std::move(selected), faces = faces_, flag = cancelFlag_,
         engine = engine_, refine = std::move(refine), start]() mutable {
            performScan(std::move(model), scan, std::move(selected), std::move(faces), std::move(flag), std::move(engine),
                        std::move(refine), start);
        });
}

void ScanModel::cancelScan() {
    if (!scanning_)
        return;
    cancelFlag_->cancel();
    setScanning(false);
    setStatusText(StatusText::scanCancelled());
}

void ScanModel::performScan(QPointer<ScanModel> model, std::uint64_t scan, std::vector<MatchEngine::RefLine> selection,
                            std::vector<MatchEngine::Face> faces, std::shared_ptr<CancelFlag> flag, ScanEngine engine,
                            std::optional<RefineInput> refine, Clock::time_point start) {
    // The model went away before this worker started: nothing at all happens.
    if (flag->isAbandoned())
        return;
    auto outcome = std::make_shared<ScanOutcome>();
    outcome->start = start;
    outcome->faceCount = faces.size();
    try {
        const auto onProgress = [model, scan](std::int64_t done, std::int64_t total) {
            postToMain([model, scan, done, total] {
                if (model)
                    model->reportProgress(scan, done, total);
            });
        };
        const auto isCancelled = [flag, scan] { return flag->shouldStop(scan); };
        std::vector<MatchEngine::MatchResult> ranked = engine.rank(selection, faces, onProgress, isCancelled);
        if (ranked.size() > keptResults)
            ranked.resize(keptResults);
        if (refine) {
            ranked = engine.refine(refine->lines, refine->gray, std::move(ranked));
            outcome->refined = true;
        }
        outcome->kept = std::move(ranked);

        // A cancelled scan still makes the overlays of what it got; one that has been superseded
        // or whose model is gone would make them for nobody.
        const bool outdated = flag->isAbandoned() || flag->currentScan() != scan;
        const std::size_t withOverlays = outdated ? 0 : std::min(resultsWithOverlays, outcome->kept.size());
        // Each result's pictures are independent: they are drawn in parallel, then stored in
        // result order, so a later result with the same name still replaces an earlier one.
        std::vector<QList<QImage>> lists(withOverlays);
        tbb::parallel_for(std::size_t{0}, withOverlays, [&](std::size_t i) {
            const auto& result = outcome->kept[i];
            for (const auto& line : selection) {
                if (auto overlay = engine.overlayImage(line, result.face, overlayHeight, result.shear)) {
                    QImage picture = toQImage(*overlay);
                    if (!picture.isNull())
                        lists[i].append(std::move(picture));
                }
            }
        });
        for (std::size_t i = 0; i < withOverlays; ++i)
            outcome->overlays.insert(QString::fromStdString(outcome->kept[i].face.postScriptName), std::move(lists[i]));
    } catch (const std::bad_alloc&) {
        // Out of memory in the engine: the scan ends as one that found nothing.
        outcome->kept.clear();
        outcome->overlays.clear();
    } catch (...) {
        // Any other failure is reported as one; nothing of this scan is published.
        outcome->kept.clear();
        outcome->overlays.clear();
        outcome->failed = true;
    }
    postToMain([model = std::move(model), scan, outcome] {
        if (model)
            model->finishScan(scan, *outcome);
    });
}

void ScanModel::reportProgress(std::uint64_t scan, std::int64_t done, std::int64_t total) {
    if (scan != cancelFlag_->currentScan() || total <= 0)
        return;
    // Workers report from several threads, so a report may overtake an earlier one: the bar
    // never moves back.
    setProgress(std::max(progress_, double(done) / double(total)));
    // The first pass is done; the second, over the closest faces, reports nothing until the
    // scan ends: the status line says that it runs.
    if (done >= total && scanning_)
        setStatusText(StatusText::refining());
}

void ScanModel::finishScan(std::uint64_t scan, ScanOutcome& outcome) {
    // Only the latest scan publishes; a superseded one would overwrite a newer scan's state.
    if (scan != cancelFlag_->currentScan())
        return;
    if (outcome.failed) {
        // The scan ends without touching what the model shows, apart from the status (a
        // cancelled scan keeps its own message).
        setScanning(false);
        if (!cancelFlag_->isCancelled())
            setStatusText(StatusText::scanFailed());
        return;
    }
    const bool found = !outcome.kept.empty();
    std::optional<MatchEngine::MatchResult> best;
    if (found)
        best = outcome.kept.front();
    resultsRefined_ = outcome.refined;
    setResults(std::move(outcome.kept));
    setOverlays(std::move(outcome.overlays));
    setScanning(false);
    setProgress(1);
    const double seconds = std::chrono::duration<double>(Clock::now() - outcome.start).count();
    scanSeconds_ = seconds;
    if (best) {
        setStatusText(StatusText::scanFinished(qsizetype(outcome.faceCount), seconds,
                                               QString::fromStdString(MatchEngine::displayName(best->face)),
                                               shownScore(*best)));
    } else if (!cancelFlag_->isCancelled()) {
        setStatusText(StatusText::noFontCoversText());
    }
}

} // namespace Glyphwick
