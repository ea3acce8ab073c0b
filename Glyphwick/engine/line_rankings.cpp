#include "engine/line_rankings.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/sample.h"
#include "engine/tuning.h"

namespace MatchEngine {
namespace {

// One face's result for one line alone.
MatchResult lineResult(const Face& face, const LineScore& s) {
    return MatchResult{face, s.overlap, {s.overlap}, s.shear, s.widthRatio, s.overlap, 0, {}, s.tracking, {s.tracking},
                       {s.unkerned}};
}

struct Entry {
    std::size_t face; // index in the faces: breaks ties, so that the order does not depend on threads
    MatchResult result;
};

std::vector<MatchResult> bestFirst(std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.result.score != b.result.score ? a.result.score > b.result.score : a.face < b.face;
    });
    std::vector<MatchResult> out;
    out.reserve(entries.size());
    for (auto& e : entries)
        out.push_back(std::move(e.result));
    return out;
}

} // namespace

Ranking rankLines(const std::vector<RefLine>& lines, const std::vector<Face>& faces, const ProgressCallback& onProgress,
                  const CancelCheck& isCancelled, const RankOptions& rankOptions, const LineRankingOptions& options) {
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    // Made as the combined second pass makes them: a line's extra faces are scored as that
    // pass scores the others, so that one list holds comparable scores.
    const std::vector<Target> secondTargets = fineTargets(lines, rankOptions);
    const std::size_t lineCount = secondTargets.size();
    Ranking out;
    if (lineCount < 2) {
        out.combined = rank(lines, faces, onProgress, isCancelled, rankOptions);
        return out;
    }

    // Each face's own best per line in the quick pass (by index), and in the second pass (by
    // name: the faces it scores are the first of the quick pass's ranking).
    std::vector<LineScores> coarse(faces.size());
    std::mutex fineLock;
    std::unordered_map<std::string, LineScores> fine;
    const PassObserver observer{
        [&](std::size_t i, LineScores&& s) { coarse[i] = std::move(s); },
        [&](const Face& face, LineScores&& s) {
            const std::lock_guard lock(fineLock);
            fine.emplace(face.postScriptName, std::move(s));
        },
    };
    out.combined = rank(lines, faces, onProgress, isCancelled, rankOptions, &observer);
    if (cancelled())
        return out;

    std::unordered_map<std::string, std::size_t> faceIndex; // the first face of each name
    for (std::size_t i = 0; i < faces.size(); ++i)
        faceIndex.emplace(faces[i].postScriptName, i);

    // The line's best faces of the quick pass that the second pass did not score: scored again
    // at the fine size, against that line alone.
    struct Extra {
        std::size_t line, face;
        std::optional<FaceScore> score;
    };
    std::vector<Extra> extras;
    for (std::size_t l = 0; l < lineCount; ++l) {
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (coarse[i].size() == lineCount && coarse[i][l])
                order.push_back(i);
        const std::size_t cut = std::min(options.fineCut, order.size());
        std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(cut), order.end(), [&](std::size_t a, std::size_t b) {
            const double sa = coarse[a][l]->overlap, sb = coarse[b][l]->overlap;
            return sa != sb ? sa > sb : a < b;
        });
        for (std::size_t k = 0; k < cut; ++k)
            if (!fine.contains(faces[order[k]].postScriptName))
                extras.push_back({l, order[k], std::nullopt});
    }
    const std::vector<double> fineShearList = secondPassShears(rankOptions);
    tbb::parallel_for(std::size_t{0}, extras.size(), [&](std::size_t k) {
        if (cancelled())
            return;
        Extra& e = extras[k];
        e.score = scoreFace(faces[e.face], {secondTargets[e.line]}, fineShearList, fineSize, nullptr, rankOptions.spacing,
                            rankOptions.climbSlants ? std::optional<double>(coarse[e.face][e.line]->shear) : std::nullopt,
                            secondPassClimbStride(rankOptions));
    });
    if (cancelled())
        return out;

    std::vector<std::vector<Entry>> entries(lineCount);
    for (const auto& [name, scores] : fine) {
        const std::size_t i = faceIndex.at(name);
        for (std::size_t l = 0; l < lineCount && scores.size() == lineCount; ++l)
            if (scores[l])
                entries[l].push_back({i, lineResult(faces[i], *scores[l])});
    }
    for (const Extra& e : extras)
        if (e.score)
            entries[e.line].push_back({e.face, lineResult(faces[e.face], {e.score->score, e.score->shear, e.score->widthRatio, e.score->tracking,
                                                                  !e.score->lineUnkerned.empty() && e.score->lineUnkerned[0]})});
    out.lines.reserve(lineCount);
    for (auto& list : entries)
        out.lines.push_back(bestFirst(std::move(list)));
    return out;
}

bool linesDiffer(const std::vector<MatchResult>& combined, const std::vector<std::vector<MatchResult>>& lines,
                 bool byLikeness, double margin) {
    if (combined.empty() || lines.size() < 2)
        return false;
    const MatchResult& first = combined.front();
    const auto shown = [&](const MatchResult& r) { return byLikeness ? r.likeness : r.score; };
    // The combined first face's group: itself and the results that joined it.
    const auto withFirst = [&](const std::string& name) {
        return name == first.id() || std::any_of(combined.begin(), combined.end(), [&](const MatchResult& r) {
                   return r.id() == name && r.sameShapesAs == first.id();
               });
    };
    for (const auto& list : lines) {
        if (list.empty())
            continue;
        const MatchResult& own = list.front();
        const auto theirs = std::find_if(list.begin(), list.end(), [&](const MatchResult& r) { return r.id() == first.id(); });
        // Absence from the list counts as a difference at once, with no margin to test.
        if (theirs == list.end())
            return true;
        // Grouping is recorded on the result that joined, so both directions are checked: own in
        // the combined list, the combined first face in this line's list.
        if (withFirst(own.id()) || theirs->sameShapesAs == own.id())
            continue;
        // With margin 0.02, 0.90 against 0.87 differs, while 0.90 against 0.89 does not.
        if (shown(own) - shown(*theirs) > margin)
            return true;
    }
    return false;
}

} // namespace MatchEngine
