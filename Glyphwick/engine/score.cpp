#include "engine/score.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "engine/prepared_run.h"
#include "engine/tuning.h"

namespace MatchEngine {
namespace {

struct Candidate {
    double overlap = 0;
    double ratio = 0;
};

} // namespace

std::optional<FaceScore> scoreFace(const Face& face, const std::vector<Target>& targets,
                                   const std::vector<double>& shears, double size, LineScores* lines) {
    const auto font = Font::create(face.postScriptName, size);
    if (!font)
        return std::nullopt;
    if (shears.empty() || targets.empty())
        return std::nullopt;
    if (lines)
        lines->assign(targets.size(), std::nullopt);
    bool drawable = true; // every target has a form the face can draw
    // The face must be able to draw every line in at least one of its forms (as typed, or with
    // the other apostrophe); only the forms it covers, and whose glyphs FreeType loads, are drawn. Many faces have only the
    // typewriter apostrophe: asking them for both forms would drop them from every line that
    // has one, although they draw the typed text exactly. Shaping and glyph loading do not
    // depend on the shear: they are done once per form for all shears.
    std::vector<std::vector<std::optional<PreparedRun>>> runs; // absent: a form the face cannot draw
    runs.reserve(targets.size());
    for (const Target& t : targets) {
        auto& forms = runs.emplace_back();
        for (const std::string& text : t.texts)
            forms.push_back(fontCovers(*font, text) ? prepareRun(*font, font->shape(text)) : std::nullopt);
        if (std::none_of(forms.begin(), forms.end(), [](const auto& run) { return run.has_value(); })) {
            if (!lines)
                return std::nullopt;
            drawable = false;
        }
    }
    thread_local RenderScratch scratch;

    std::optional<FaceScore> kept;
    const auto n = static_cast<double>(targets.size());
    for (double shear : shears) {
        FaceScore current;
        current.shear = shear;
        double overlapSum = 0, ratioSum = 0;
        bool complete = drawable;
        for (std::size_t ti = 0; ti < targets.size() && (complete || lines); ++ti) {
            const Target& target = targets[ti];
            std::optional<Candidate> best;
            for (std::size_t k = 0; k < target.texts.size(); ++k) {
                if (!runs[ti][k])
                    continue;
                const auto r = compareDrawing(*runs[ti][k], shear, size, target.norm, scratch);
                if (!r)
                    continue;
                const double a = target.aspect <= 0.001 ? 0.001 : target.aspect;
                const Candidate c{r->overlap, (static_cast<double>(r->inkW) / static_cast<double>(r->inkH)) / a};
                if (!best || c.overlap > best->overlap)
                    best = c;
            }
            if (lines && best && (!(*lines)[ti] || best->overlap > (*lines)[ti]->overlap))
                (*lines)[ti] = LineScore{best->overlap, shear, best->ratio};
            if (!best || !complete) {
                complete = false;
                continue;
            }
            current.perLine.push_back(best->overlap);
            overlapSum += best->overlap;
            ratioSum += best->ratio;
        }
        if (!complete)
            continue;
        current.score = overlapSum / n;
        current.widthRatio = ratioSum / n;
        if (!kept || current.score > kept->score)
            kept = std::move(current);
    }
    return kept;
}

namespace {

struct Scored {
    std::size_t index; // position in the pass's input: the order a serial pass appends in
    MatchResult result;
};

// Best first. Equal scores keep the order of the pass's input, so a parallel pass gives exactly
// the list a serial one gives.
std::vector<MatchResult> sortedByScore(std::vector<Scored> scored) {
    std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.index < b.index; });
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.result.score > b.result.score; });
    std::vector<MatchResult> out;
    out.reserve(scored.size());
    for (auto& s : scored)
        out.push_back(std::move(s.result));
    return out;
}

MatchResult makeResult(const Face& face, FaceScore&& s) {
    return MatchResult{face, s.score, std::move(s.perLine), s.shear, s.widthRatio, s.score, 0, {}};
}

} // namespace

std::vector<MatchResult> rank(const std::vector<RefLine>& lines, const std::vector<Face>& faces,
                              const ProgressCallback& onProgress, const CancelCheck& isCancelled,
                              const PassObserver* observer) {
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    const std::vector<Target> coarseTargets = makeTargets(lines, coarseTargetHeight);
    if (coarseTargets.empty() || faces.empty())
        return {};

    const std::vector<double> coarse(coarseShears.begin(), coarseShears.end());
    const auto total = static_cast<std::int64_t>(faces.size());
    std::mutex firstLock;
    std::vector<Scored> first;
    std::int64_t counted = 0;
    tbb::parallel_for(std::size_t{0}, faces.size(), [&](std::size_t i) {
        if (cancelled())
            return;
        LineScores lineScores;
        const bool observed = observer && observer->coarse;
        auto s = scoreFace(faces[i], coarseTargets, coarse, coarseSize, observed ? &lineScores : nullptr);
        if (observed)
            observer->coarse(i, std::move(lineScores));
        std::int64_t done;
        {
            std::lock_guard lock(firstLock);
            if (s)
                first.push_back({i, makeResult(faces[i], std::move(*s))});
            done = ++counted;
        }
        if (onProgress && (done == total || done % progressStep == 0))
            onProgress(done, total);
    });
    if (cancelled())
        return {};

    std::vector<MatchResult> kept = sortedByScore(std::move(first));
    if (kept.size() > fineCut)
        kept.resize(fineCut);

    const std::vector<Target> fineTargets = makeTargets(lines, fineTargetHeight);
    const std::vector<double> fine(fineShears.begin(), fineShears.end());
    std::mutex secondLock;
    std::vector<Scored> second;
    tbb::parallel_for(std::size_t{0}, kept.size(), [&](std::size_t i) {
        if (cancelled())
            return;
        LineScores lineScores;
        const bool observed = observer && observer->fine;
        auto s = scoreFace(kept[i].face, fineTargets, fine, fineSize, observed ? &lineScores : nullptr);
        if (observed)
            observer->fine(kept[i].face, std::move(lineScores));
        if (s) {
            std::lock_guard lock(secondLock);
            second.push_back({i, makeResult(kept[i].face, std::move(*s))});
        }
    });
    return sortedByScore(std::move(second));
}

SlantWidth slantWidth(const MatchResult& result) {
    return {std::atan(result.shear) * 180.0 / std::numbers::pi, result.widthRatio};
}

} // namespace MatchEngine
