#include "engine/same_shapes.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "engine/render.h"
#include "engine/tuning.h"

namespace MatchEngine {
namespace {

// Slants closer than this are compared upright only: their drawings differ by less than the
// agreement allows.
constexpr double minShearApart = 0.05;

std::vector<std::uint64_t> packBits(const Mask& mask) {
    std::vector<std::uint64_t> bits((mask.d.size() + 63) / 64, 0);
    for (std::size_t i = 0; i < mask.d.size(); ++i)
        if (mask.d[i])
            bits[i / 64] |= std::uint64_t{1} << (i % 64);
    return bits;
}

// |a and b| / |a or b| of two packed rasters of one size; 0 when neither has ink.
double packedOverlap(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    std::int64_t both = 0, either = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        both += std::popcount(a[i] & b[i]);
        either += std::popcount(a[i] | b[i]);
    }
    return either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
}

} // namespace

FaceShapes drawShapes(const Face& face, const std::vector<RefLine>& lines, double shear) {
    const auto font = Font::create(face.postScriptName, fineSize);
    if (!font)
        return {};
    FaceShapes shapes;
    for (const RefLine& line : lines) {
        if (!line.enabled || line.text.empty())
            continue;
        auto& drawing = shapes.emplace_back();
        const auto texts = textVariants(line.text);
        const auto text = std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return fontCovers(*font, t); });
        if (text == texts.end())
            continue;
        const auto mask = renderTextMask(*text, *font, shear, fineSize);
        if (!mask || mask->w < minInkExtent || mask->h < minInkExtent)
            continue;
        const std::int64_t h = fineTargetHeight, w = targetWidth(maskAspect(line.compared()), h);
        drawing = ShapeDrawing{packBits(resample(mask->w, mask->h, mask->d.data(), w, h)), maskAspect(*mask)};
    }
    return shapes;
}

bool sameShapes(const FaceShapes& a, const FaceShapes& b, const SameShapesOptions& options) {
    if (a.empty() || a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a[i] || !b[i] || a[i]->aspect <= 0 || b[i]->aspect <= 0)
            return false;
        if (std::fabs(std::log(a[i]->aspect / b[i]->aspect)) > options.aspectTolerance)
            return false;
        if (packedOverlap(a[i]->bits, b[i]->bits) < options.agreement)
            return false;
    }
    return true;
}

std::vector<MatchResult> groupSameShapes(const std::vector<RefLine>& lines, std::vector<MatchResult> results,
                                         const SameShapesOptions& options, ShapeMemo* memo) {
    for (auto& r : results)
        r.sameShapesAs.clear();
    const double window = 1.0 - options.agreement;
    const auto near = [&](std::size_t i, std::size_t j) {
        return std::fabs(results[i].score - results[j].score) <= window;
    };
    // Only results with a neighbour close enough in score need their drawings (those the memo
    // holds are taken from it).
    std::vector<FaceShapes> shapes(results.size());
    std::vector<std::size_t> drawn;
    for (std::size_t i = 0; i < results.size(); ++i)
        for (std::size_t j = 0; j < results.size(); ++j)
            if (j != i && near(i, j)) {
                const auto known = memo ? memo->find(results[i].id()) : ShapeMemo::iterator{};
                if (memo && known != memo->end())
                    shapes[i] = known->second;
                else
                    drawn.push_back(i);
                break;
            }
    tbb::parallel_for(std::size_t{0}, drawn.size(),
                      [&](std::size_t k) { shapes[drawn[k]] = drawShapes(results[drawn[k]].face, lines); });
    if (memo)
        for (std::size_t i : drawn)
            memo->emplace(results[i].id(), shapes[i]);

    // Result i drawn at its slant less the leader's, against the leader's upright drawings: a face
    // of the leader's family whose kept slant differs (an upright found sheared, the leader its
    // oblique, or the other way round). The slants searched are a grid, an oblique's own slant is
    // not on it: the difference is tried to within half a step of the fine slants, nearest first.
    const auto shearedSame = [&](std::size_t l, std::size_t i) {
        const double apart = results[i].shear - results[l].shear;
        if (std::fabs(apart) < minShearApart || results[i].face.family != results[l].face.family)
            return false;
        for (const double off : {0.0, -0.01, 0.01, -0.02, 0.02})
            if (sameShapes(shapes[l], drawShapes(results[i].face, lines, apart + off), options))
                return true;
        return false;
    };
    std::vector<std::size_t> leaders;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto leader = std::find_if(leaders.begin(), leaders.end(), [&](std::size_t l) {
            return near(l, i) && (sameShapes(shapes[l], shapes[i], options) || shearedSame(l, i));
        });
        if (leader == leaders.end())
            leaders.push_back(i);
        else
            results[i].sameShapesAs = results[*leader].face.postScriptName;
    }
    return results;
}

ShapeMemo lineMemo(const ShapeMemo& all, std::size_t line, std::size_t lineCount) {
    ShapeMemo one;
    for (const auto& [name, shapes] : all)
        if (shapes.size() == lineCount && line < lineCount)
            one.emplace(name, FaceShapes{shapes[line]});
    return one;
}

std::size_t groupCount(const std::vector<MatchResult>& results, std::size_t n) {
    const auto end = results.begin() + static_cast<std::ptrdiff_t>(std::min(n, results.size()));
    return static_cast<std::size_t>(
        std::count_if(results.begin(), end, [](const MatchResult& r) { return r.sameShapesAs.empty(); }));
}

} // namespace MatchEngine
