#include "engine/same_shapes.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/outlines_internal.h"
#include "engine/prepared_run.h"
#include "engine/render.h"
#include "engine/tuning.h"

namespace MatchEngine {
namespace {

// Slants closer than this are compared upright only: their drawings differ by less than the
// agreement allows.
constexpr double minShearApart = 0.05;

// Separates a face's name from a slant in the memo's keys of sheared drawings.
constexpr char shearedKey = '\x1f';

// Pixel i (non-zero: ink) as bit i % 64 of word i / 64.
std::vector<std::uint64_t> packBits(const Mask& mask) {
    const std::size_t n = mask.d.size();
    std::vector<std::uint64_t> bits((n + 63) / 64, 0);
    const std::uint8_t* d = mask.d.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time: the bytes that are not zero, as a 16-bit mask.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 64 <= n; i += 64) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 16 * k));
            const auto ink = static_cast<std::uint64_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) & 0xffff);
            word |= ink << (16 * k);
        }
        bits[i / 64] = word;
    }
#endif
    for (; i < n; ++i)
        if (d[i])
            bits[i / 64] |= std::uint64_t{1} << (i % 64);
    return bits;
}

// The pixels two packed rasters of one size share and those either has; made part of each
// caller, so that it is built for the caller's processor.
struct BitCounts {
    std::int64_t both = 0, either = 0;
};
[[gnu::always_inline]] inline BitCounts countBits(const std::vector<std::uint64_t>& a,
                                                  const std::vector<std::uint64_t>& b) {
    BitCounts c;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        c.both += std::popcount(a[i] & b[i]);
        c.either += std::popcount(a[i] | b[i]);
    }
    return c;
}
#if defined(__x86_64__) && defined(__GNUC__)
// For processors with a population count instruction.
__attribute__((target("popcnt"))) BitCounts countBitsPopcnt(const std::vector<std::uint64_t>& a,
                                                             const std::vector<std::uint64_t>& b) {
    return countBits(a, b);
}
#endif

// |a and b| / |a or b| of two packed rasters of one size; 0 when neither has ink. Counted with
// the processor's population count instruction where it has one.
double packedOverlap(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool popcnt = __builtin_cpu_supports("popcnt");
    const BitCounts c = popcnt ? countBitsPopcnt(a, b) : countBits(a, b);
#else
    const BitCounts c = countBits(a, b);
#endif
    return c.either == 0 ? 0.0 : static_cast<double>(c.both) / static_cast<double>(c.either);
}

// The outlines a face draws one compared line with, ready for any slant: the first form of the
// line's text it covers, shaped and loaded at the fine size. Absent when it covers none, or a
// glyph cannot be loaded (renderTextMask draws nothing then).
std::optional<PreparedRun> shapeRun(const Font& font, const RefLine& line) {
    const auto texts = textVariants(line.text);
    const auto text = std::find_if(texts.begin(), texts.end(), [&](const std::string& t) { return fontCovers(font, t); });
    if (text == texts.end() || text->empty())
        return std::nullopt;
    return prepareRun(font, font.shape(*text));
}

// One compared line drawn from its outlines at `shear`, as renderTextMask draws it, resampled to
// the line's fine target size and packed.
std::optional<ShapeDrawing> drawShape(const PreparedRun& run, const RefLine& line, double shear) {
    thread_local RenderScratch scratch;
    const auto mask = drawMask(run, shear, fineSize, scratch);
    if (!mask || mask->w < minInkExtent || mask->h < minInkExtent)
        return std::nullopt;
    const std::int64_t h = fineTargetHeight, w = targetWidth(maskAspect(line.compared()), h);
    ShapeDrawing d{packBits(resample(mask->w, mask->h, mask->d.data(), w, h)), maskAspect(*mask)};
    for (const std::uint64_t word : d.bits)
        d.ink += std::popcount(word);
    return d;
}

bool compared(const RefLine& line) { return line.enabled && !line.text.empty(); }

// Whether two drawings of one line agree: both drawn, ink aspects within the tolerance, and
// overlapping by at least the agreement.
bool sameShape(const std::optional<ShapeDrawing>& a, const std::optional<ShapeDrawing>& b,
               const SameShapesOptions& options) {
    if (!a || !b || a->aspect <= 0 || b->aspect <= 0)
        return false;
    if (std::fabs(std::log(a->aspect / b->aspect)) > options.aspectTolerance)
        return false;
    return packedOverlap(a->bits, b->bits) >= options.agreement;
}

// A line's sheared drawing the memo holds a place for but has not made yet (a real drawing's
// aspect is positive).
bool notDrawn(const std::optional<ShapeDrawing>& d) { return d && d->aspect < 0; }

// Each compared line's outlines in a face: those `held` knows (handed on by the ranking), the
// others loaded from the face, opened only for them. Absent when it must be opened and cannot be.
std::optional<std::vector<std::optional<PreparedRun>>> faceRuns(const Face& face, const std::vector<const RefLine*>& lines,
                                                                const OutlineMemo* held) {
    std::vector<std::optional<PreparedRun>> runs(lines.size());
    std::optional<Font> font;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (held)
            if (const auto run = held->impl().find(face.postScriptName, lines[k]->text)) {
                if (*run)
                    runs[k] = **run;
                continue;
            }
        if (!font && !(font = Font::create(face.postScriptName, fineSize)))
            return std::nullopt;
        runs[k] = shapeRun(*font, *lines[k]);
    }
    return runs;
}

std::vector<const RefLine*> comparedOf(const std::vector<RefLine>& lines) {
    std::vector<const RefLine*> out;
    for (const RefLine& line : lines)
        if (compared(line))
            out.push_back(&line);
    return out;
}

// drawShapes, from the outlines `held` knows where it knows them.
FaceShapes drawShapesFrom(const Face& face, const std::vector<RefLine>& lines, double shear, const OutlineMemo* held) {
    const std::vector<const RefLine*> comparedLines = comparedOf(lines);
    const auto runs = faceRuns(face, comparedLines, held);
    if (!runs)
        return {};
    FaceShapes shapes;
    for (std::size_t k = 0; k < comparedLines.size(); ++k)
        shapes.push_back((*runs)[k] ? drawShape(*(*runs)[k], *comparedLines[k], shear) : std::nullopt);
    return shapes;
}

} // namespace

FaceShapes drawShapes(const Face& face, const std::vector<RefLine>& lines, double shear) {
    return drawShapesFrom(face, lines, shear, nullptr);
}

bool sameShapes(const FaceShapes& a, const FaceShapes& b, const SameShapesOptions& options) {
    if (a.empty() || a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameShape(a[i], b[i], options))
            return false;
    return true;
}

std::vector<MatchResult> groupSameShapes(const std::vector<RefLine>& lines, std::vector<MatchResult> results,
                                         const SameShapesOptions& options, ShapeMemo* memo, const OutlineMemo* outlines) {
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
                      [&](std::size_t k) { shapes[drawn[k]] = drawShapesFrom(results[drawn[k]].face, lines, 0, outlines); });
    if (memo)
        for (std::size_t i : drawn)
            memo->emplace(results[i].id(), shapes[i]);

    // Result i drawn at its slant less the leader's, against the leader's upright drawings: a face
    // of the leader's family whose kept slant differs (an upright found sheared, the leader its
    // oblique, or the other way round). The slants searched are a grid, an oblique's own slant is
    // not on it: the difference is tried to within half a step of the fine slants, nearest first.
    // Those drawings are made line by line, a line only once the lines before it agree (most
    // such pairs are an italic beside its upright, whose first line already differs), and kept
    // in the memo under the face's name and the slant (a key no PostScript name can take): a
    // growing list grouped again, and each line's own grouping, compare the same pairs again.
    const std::vector<const RefLine*> comparedLines = comparedOf(lines);
    ShapeMemo ownMemo;
    ShapeMemo& sheared = memo ? *memo : ownMemo;
    // Each face's outlines of the compared lines, made once here for its sheared drawings (absent:
    // the face cannot be created).
    std::unordered_map<std::string, std::optional<std::vector<std::optional<PreparedRun>>>> faceOutlines;
    const auto outlinesOf = [&](const MatchResult& r) -> const std::optional<std::vector<std::optional<PreparedRun>>>& {
        auto at = faceOutlines.find(r.id());
        if (at == faceOutlines.end())
            at = faceOutlines.emplace(r.id(), faceRuns(r.face, comparedLines, outlines)).first;
        return at->second;
    };
    const auto shearedDrawings = [&](const MatchResult& r, double shear) -> FaceShapes& {
        const std::string key = r.id() + shearedKey + std::to_string(std::llround(shear * 1e6));
        auto at = sheared.find(key);
        if (at == sheared.end())
            at = sheared.emplace(key, FaceShapes(comparedLines.size(), ShapeDrawing{{}, -1})).first;
        return at->second;
    };
    const auto drawSheared = [&](const MatchResult& r, double shear, std::size_t k, std::optional<ShapeDrawing>& drawing) {
        const auto& runs = outlinesOf(r);
        drawing = runs && (*runs)[k] ? drawShape(*(*runs)[k], *comparedLines[k], shear) : std::nullopt;
    };
    constexpr std::array<double, 5> offsets = {0.0, -0.01, 0.01, -0.02, 0.02};
    // Whether face i's uprights could give the leader's ink sheared (SameShapesOptions::
    // shearedInkSlack): on every line both draw upright, ink count times aspect alike.
    const auto inkAlike = [&](std::size_t l, std::size_t i) {
        if (shapes[i].size() != shapes[l].size())
            return true;
        for (std::size_t k = 0; k < shapes[l].size(); ++k) {
            const auto& a = shapes[l][k];
            const auto& b = shapes[i][k];
            if (!a || !b || a->ink <= 0 || b->ink <= 0 || a->aspect <= 0 || b->aspect <= 0)
                continue;
            const double ratio = (static_cast<double>(b->ink) * b->aspect) / (static_cast<double>(a->ink) * a->aspect);
            if (std::fabs(std::log(ratio)) > options.shearedInkSlack)
                return false;
        }
        return true;
    };
    const auto shearedSame = [&](std::size_t l, std::size_t i) {
        const double apart = results[i].shear - results[l].shear;
        if (std::fabs(apart) < minShearApart || results[i].face.family != results[l].face.family ||
            shapes[l].size() != comparedLines.size() || comparedLines.empty() || !inkAlike(l, i))
            return false;
        // The first line at every offset, drawn in parallel: a pair whose shapes differ (most are
        // an italic beside its upright) is compared at each of them.
        std::vector<std::pair<double, std::optional<ShapeDrawing>*>> first;
        for (const double off : offsets)
            if (auto& drawing = shearedDrawings(results[i], apart + off)[0]; notDrawn(drawing))
                first.emplace_back(apart + off, &drawing);
        if (!first.empty()) {
            outlinesOf(results[i]);
            tbb::parallel_for(std::size_t{0}, first.size(), [&](std::size_t j) {
                drawSheared(results[i], first[j].first, 0, *first[j].second);
            });
        }
        for (const double off : offsets) {
            FaceShapes& drawings = shearedDrawings(results[i], apart + off);
            bool same = true;
            for (std::size_t k = 0; k < comparedLines.size() && same; ++k) {
                if (notDrawn(drawings[k]))
                    drawSheared(results[i], apart + off, k, drawings[k]);
                same = sameShape(shapes[l][k], drawings[k], options);
            }
            if (same)
                return true;
        }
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

// A face stored with no drawings fails the size test, so a line's own grouping tries it afresh.
ShapeMemo lineMemo(const ShapeMemo& all, std::size_t line, std::size_t lineCount) {
    ShapeMemo one;
    for (const auto& [name, shapes] : all)
        if (shapes.size() == lineCount && line < lineCount)
            one.emplace(name, FaceShapes{shapes[line]});
    return one;
}

// Counts leaders, so the results must have been grouped first; n may exceed the list. If the third
// result joins the first, n = 3 gives 2.
std::size_t groupCount(const std::vector<MatchResult>& results, std::size_t n) {
    const auto end = results.begin() + static_cast<std::ptrdiff_t>(std::min(n, results.size()));
    return static_cast<std::size_t>(
        std::count_if(results.begin(), end, [](const MatchResult& r) { return r.sameShapesAs.empty(); }));
}

} // namespace MatchEngine
