// Scan orchestration: the selection, the worker thread, progress, cancellation and completion.
#include <tbb/parallel_for.h>

#include <QThreadPool>

#include <map>
#include <new>
#include <numeric>
#include <string>
#include <tuple>

#include "engine/straighten.h"
#include "engine/tuning.h"
#include "model/MainThread.h"
#include "model/ResultGroups.h"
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

// Overlay pictures a scan has drawn, by face, line (its place among the scan's lines), shear,
// letter-spacing and kerning; a null picture where there is none. A line's own list takes the
// pictures of that line the combined list has drawn for the same face at the same slant and
// spacing.
using OverlayMemo = std::map<std::tuple<std::string, std::size_t, double, double, bool>, QImage>;

// The overlay pictures of the results at `positions` over `lines` (the scan's lines at
// `lineIndices`): per face, one picture per line that has one. Each result's pictures are
// independent: they are drawn in parallel, then stored in result order, so a later result with
// the same name still replaces an earlier one. Pictures in the memo are taken from it; the new
// ones join it. `apart`: the scan's letter-spaced drawings had their letters apart.
OverlayMap makeOverlays(const ScanEngine& engine, const std::vector<MatchEngine::MatchResult>& results,
                        const std::vector<std::size_t>& positions, const std::vector<MatchEngine::RefLine>& lines,
                        const std::vector<std::size_t>& lineIndices, OverlayMemo& memo, bool apart) {
    const auto key = [&](const MatchEngine::MatchResult& result, std::size_t l) {
        // Each line drawn with the letter-spacing and kerning the scan found for it.
        const double tracking = l < result.lineTracking.size() ? result.lineTracking[l] : 0.0;
        return OverlayMemo::key_type{result.face.postScriptName, lineIndices[l], result.shear, tracking,
                                     !result.lineUnkernedAt(l)};
    };
    std::vector<std::vector<QImage>> pictures(positions.size(), std::vector<QImage>(lines.size()));
    std::vector<std::vector<bool>> known(positions.size(), std::vector<bool>(lines.size(), false));
    for (std::size_t i = 0; i < positions.size(); ++i)
        for (std::size_t l = 0; l < lines.size(); ++l)
            if (const auto found = memo.find(key(results[positions[i]], l)); found != memo.end()) {
                pictures[i][l] = found->second;
                known[i][l] = true;
            }
    // Line by line, so that a worker draws one line's pictures one after another (the engine
    // resamples a line's silhouette once per worker).
    tbb::parallel_for(std::size_t{0}, positions.size() * lines.size(), [&](std::size_t k) {
        const std::size_t i = k % positions.size(), l = k / positions.size();
        const auto& result = results[positions[i]];
        if (known[i][l])
            return;
        if (auto overlay = engine.overlayImage(lines[l], result.face, overlayHeight, result.shear,
                                               std::get<3>(key(result, l)), std::get<4>(key(result, l)), apart))
            pictures[i][l] = toQImage(*overlay);
    });
    OverlayMap overlays;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        QList<QImage> list;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (!known[i][l])
                memo.emplace(key(results[positions[i]], l), pictures[i][l]);
            if (!pictures[i][l].isNull())
                list.append(pictures[i][l]);
        }
        overlays.insert(QString::fromStdString(results[positions[i]].face.postScriptName), std::move(list));
    }
    return overlays;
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
    MatchEngine::RefineWeights weights;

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
        for (auto& line : input.lines)
            MatchEngine::translateLine(line, -double(x0), -double(y0));
        return input;
    }
};

struct ScanModel::ScanOutcome {
    std::vector<MatchEngine::MatchResult> kept; // the first 120 ranked, best first
    OverlayMap overlays;
    Clock::time_point start;
    std::size_t faceCount = 0; // the whole catalogue the scan used
    bool refined = false;      // kept is in likeness order
    // Each compared line's own kept results and overlays (empty without them), and whether
    // the lines' answers differ from the combined one.
    std::vector<std::vector<MatchEngine::MatchResult>> lineKept;
    std::vector<OverlayMap> lineOverlays;
    bool linesDiffer = false;
    QStringList lineTexts;

    void clearResults() {
        kept.clear();
        overlays.clear();
        lineKept.clear();
        lineOverlays.clear();
        linesDiffer = false;
    }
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
    clearLineResults();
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
            refine = RefineInput{{}, selected, {}};
        refine->weights = refineWeights_;
    }
    ScanStages stages{rankEachLine_ && bool(engine_.rankLines), groupSameShapes_ && bool(engine_.groupSameShapes),
                      rankOptions_};
    // Drawn as the picture shows the lines: binarised as its silhouette was. Lines that come from
    // no picture are drawn at the scan's size.
    stages.rank.pictureSize = rankOptions_.pictureSize && gray_ != nullptr;
    stages.rank.extract = options_;
    const Clock::time_point start = Clock::now();
    QThreadPool::globalInstance()->start(
        [model = QPointer<ScanModel>(this), scan, selected = std::move(selected), faces = faces_, flag = cancelFlag_,
         engine = engine_, refine = std::move(refine), stages, start]() mutable {
            performScan(std::move(model), scan, std::move(selected), std::move(faces), std::move(flag), std::move(engine),
                        std::move(refine), stages, start);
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
                            std::optional<RefineInput> refine, ScanStages stages, Clock::time_point start) {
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
        // The second pass hands its outlines on to the refine stage and the groups, which then
        // draw its faces without opening them again.
        MatchEngine::OutlineMemo outlines;
        MatchEngine::RankOptions options = stages.rank;
        options.outlines = &outlines;
        MatchEngine::Ranking ranking =
            stages.eachLine ? engine.rankLines(selection, faces, onProgress, isCancelled, options)
                            : MatchEngine::Ranking{engine.rank(selection, faces, onProgress, isCancelled, options), {}};
        // The results show what the scan compared: a long line's window of words.
        const auto shown = [&](const std::vector<MatchEngine::RefLine>& lines) {
            return engine.shownLines ? engine.shownLines(lines, options) : lines;
        };
        const std::vector<MatchEngine::RefLine> shownSelection = shown(selection);
        const std::vector<MatchEngine::RefLine> shownRefineLines = refine ? shown(refine->lines) : shownSelection;
        // Kept: the first 120 ranked (or groups of them), refined when asked, grouped when asked.
        // Each line's own list the same way, over that line alone. A face's drawings are made
        // once for the whole scan: the grouping is run again as a list grows, and each line's
        // list starts from the drawings the combined one made of that line; the refine stage
        // measures a face's drawing of a line at a slant and spacing once.
        MatchEngine::ShapeMemo allDrawn;
        MatchEngine::DensityMemo measured;
        const auto keep = [&](const std::vector<MatchEngine::MatchResult>& ranked, std::optional<std::size_t> line) {
            const auto lines = [&](const std::vector<MatchEngine::RefLine>& all) {
                return line ? std::vector<MatchEngine::RefLine>{all[*line]} : all;
            };
            ResultStage refined, grouped;
            if (refine)
                refined = [&](auto results) {
                    return engine.refine(lines(shownRefineLines), refine->gray, std::move(results), refine->weights,
                                         measured, outlines);
                };
            MatchEngine::ShapeMemo lineDrawn;
            if (line)
                lineDrawn = MatchEngine::lineMemo(allDrawn, *line, shownSelection.size());
            MatchEngine::ShapeMemo& drawn = line ? lineDrawn : allDrawn;
            if (stages.sameShapes)
                grouped = [&](auto results) {
                    return engine.groupSameShapes(lines(shownSelection), std::move(results), drawn, outlines);
                };
            return keepGroups(ranked, keptResults, refined, grouped);
        };
        outcome->kept = keep(ranking.combined, std::nullopt);
        outcome->refined = refine.has_value();
        for (std::size_t l = 0; l < ranking.lines.size() && l < selection.size(); ++l)
            outcome->lineKept.push_back(keep(ranking.lines[l], l));
        outcome->linesDiffer = MatchEngine::linesDiffer(outcome->kept, outcome->lineKept, outcome->refined);
        for (const auto& line : selection)
            outcome->lineTexts.append(QString::fromStdString(line.text));

        // A cancelled scan still makes the overlays of what it got; one that has been superseded
        // or whose model is gone would make them for nobody.
        const bool outdated = flag->isAbandoned() || flag->currentScan() != scan;
        // The first 60 groups' leads get overlays (every result without groups).
        const auto leads = [&](const std::vector<MatchEngine::MatchResult>& kept) {
            auto positions = groupLeads(kept);
            positions.resize(outdated ? 0 : std::min(resultsWithOverlays, positions.size()));
            return positions;
        };
        OverlayMemo drawnOverlays;
        std::vector<std::size_t> everyLine(shownSelection.size());
        std::iota(everyLine.begin(), everyLine.end(), std::size_t{0});
        outcome->overlays =
            makeOverlays(engine, outcome->kept, leads(outcome->kept), shownSelection, everyLine, drawnOverlays,
                         options.lettersApart);
        // Each line's own list shows that line's picture, once the lines differ.
        if (outcome->linesDiffer) {
            for (std::size_t l = 0; l < outcome->lineKept.size(); ++l)
                outcome->lineOverlays.push_back(makeOverlays(engine, outcome->lineKept[l], leads(outcome->lineKept[l]),
                                                             {shownSelection[l]}, {l}, drawnOverlays,
                                                             options.lettersApart));
        }
    } catch (const std::bad_alloc&) {
        // Out of memory in the engine: the scan ends as one that found nothing.
        outcome->clearResults();
    } catch (...) {
        // Any other failure is reported as one; nothing of this scan is published.
        outcome->clearResults();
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
    publishLineResults(std::move(outcome.lineKept), std::move(outcome.lineOverlays), std::move(outcome.lineTexts),
                       outcome.linesDiffer);
    setResults(std::move(outcome.kept));
    setOverlays(std::move(outcome.overlays));
    setScanning(false);
    setProgress(1);
    const double seconds = std::chrono::duration<double>(Clock::now() - outcome.start).count();
    scanSeconds_ = seconds;
    if (best && linesDiffer_) {
        setStatusText(StatusText::scanFinishedByLine(qsizetype(outcome.faceCount), seconds, lineBests()));
    } else if (best) {
        setStatusText(StatusText::scanFinished(qsizetype(outcome.faceCount), seconds,
                                               QString::fromStdString(MatchEngine::displayName(best->face)),
                                               shownScore(*best)));
    } else if (!cancelFlag_->isCancelled()) {
        setStatusText(StatusText::noFontCoversText());
    }
}

} // namespace Glyphwick
