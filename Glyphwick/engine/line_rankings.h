#pragma once

#include <cstddef>
#include <vector>

#include "engine/score.h"

// Each line's own ranking. rank scores a face by its mean overlap over all lines, which answers
// a picture set in one face; a poster, a menu or a logo with its tagline sets its lines in
// different faces, and the mean then favours a face that is right for none of them. The quick
// pass already draws every line in every face: `rankLines` keeps each line's own best over the
// slants as well, scores each line's best faces again at the fine size, and returns each line's
// own ranking beside the combined one, which stays exactly rank's.
namespace MatchEngine {

struct LineRankingOptions {
    // Faces of each line's quick-pass ranking scored again at the fine size, beyond those the
    // combined second pass scores anyway: the line's true face is among them when another
    // line's face leads the combined ranking.
    std::size_t fineCut = 40;
};

struct Ranking {
    std::vector<MatchResult> combined;           // rank's results
    std::vector<std::vector<MatchResult>> lines; // per compared line, best first; empty for one line
};

// rank, with each compared line's own ranking when there are two or more: the faces the combined
// second pass scored, with their fine best for that line alone, and the line's fineCut best of
// the quick pass that it did not score, scored at the fine size against that line alone. A
// line's result has its own shear and width ratio, score = likeness = perLine[0] = its overlap.
// Equal scores keep the order of the faces in `faces`; parallel runs equal serial ones.
// Cancelled during or after the passes: rank's results and no line rankings.
Ranking rankLines(const std::vector<RefLine>& lines, const std::vector<Face>& faces,
                  const ProgressCallback& onProgress = {}, const CancelCheck& isCancelled = {},
                  const LineRankingOptions& options = {});

// Whether the lines' own rankings give another answer than the combined one: some line's own
// first result is neither the combined first face nor of its same-shapes group (either way),
// and it beats the combined first face on that line by more than `margin` (in likeness when
// the lists are ordered by it, else in score), or the combined first face is not in that line's
// list at all. Lists are best first, with sameShapesAs set where grouped.
bool linesDiffer(const std::vector<MatchResult>& combined, const std::vector<std::vector<MatchResult>>& lines,
                 bool byLikeness, double margin = 0.02);

} // namespace MatchEngine
