#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/catalogue.h"
#include "engine/render.h"
#include "engine/tuning.h"

// Scoring faces against the picture's lines, and ranking every installed face in two passes.
namespace MatchEngine {

struct FaceScore {
    double score = 0;             // mean of perLine at the chosen shear
    double shear = 0;
    std::vector<double> perLine;  // overlap of each target, in target order
    double widthRatio = 0;        // mean of (font drawing aspect / picture line aspect)
};

// One ranked candidate; identified by face.postScriptName.
struct MatchResult {
    Face face;
    double score = 0;
    std::vector<double> perLine;
    double shear = 0;
    double widthRatio = 0;
    // Set by refine: the score less the width, slant and stroke-weight differences (0 ... score),
    // and the drawing's ink density over the picture's (geometric mean over the lines; 0 when not
    // measured). rank gives likeness = score and weightRatio = 0.
    double likeness = 0;
    double weightRatio = 0;

    const std::string& id() const { return face.postScriptName; }
};

// Best slant of one face over the targets: absent when, for some target, the face misses a
// character of every form of its text, or no shear gives every target a drawing. Forms the face
// cannot draw are left out.
std::optional<FaceScore> scoreFace(const Face& face, const std::vector<Target>& targets,
                                   const std::vector<double>& shears, double size);

using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;
using CancelCheck = std::function<bool()>;

// The scan's stages beyond the plain comparison, each one switchable.
struct RankOptions {
    // Long text compared on a bounded sample of its words (sample.h); off, whole lines up to a
    // safety limit far beyond a picture's lettering.
    bool spacing = true;
};

// Both passes over the faces, best first: all faces at coarseSize with the coarse shears, then
// the best fineCut at fineSize with the fine shears (tuning.h). Callbacks run on worker threads; either may be empty.
std::vector<MatchResult> rank(const std::vector<RefLine>& lines, const std::vector<Face>& faces,
                              const ProgressCallback& onProgress = {}, const CancelCheck& isCancelled = {},
                              const RankOptions& options = {});

// The numbers a result's slant and width caption shows: the slant as an angle in degrees
// (positive leans right) and the width ratio.
struct SlantWidth {
    double degrees = 0;
    double widthRatio = 1;
};
SlantWidth slantWidth(const MatchResult& result);

} // namespace MatchEngine
