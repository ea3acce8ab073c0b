#include "engine/score.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <numeric>

#include "engine/binarize.h"
#include "engine/blur.h"
#include "engine/outlines_internal.h"
#include "engine/prepared_run.h"
#include "engine/render_internal.h"
#include "engine/sample.h"
#include "engine/straighten.h"
#include "engine/tuning.h"
#include "engine/words.h"

namespace MatchEngine {
namespace {

struct Candidate {
    double overlap = 0;
    double ratio = 0;
    std::int64_t step = 0; // letter-spacing, 26.6 pixels
    std::size_t form = 0;  // which of the target's drawings (its texts, then their unkerned forms)
    bool unkerned = false;
    bool apart = false; // letter-spaced with its letters apart (Target::apart): the form's apart run
};

Candidate candidate(const Comparison& c, double aspect, std::int64_t step, std::size_t form, const Target& target) {
    const double a = aspect <= 0.001 ? 0.001 : aspect;
    return {c.overlap, (static_cast<double>(c.inkW) / static_cast<double>(c.inkH)) / a, step, form,
            form >= target.texts.size()};
}

// Whether two layouts of one text place the same glyphs at the same places.
bool sameLayout(const GlyphRun& a, const GlyphRun& b) {
    return a.width == b.width &&
           std::equal(a.glyphs.begin(), a.glyphs.end(), b.glyphs.begin(), b.glyphs.end(),
                      [](const PlacedGlyph& x, const PlacedGlyph& y) { return x.glyph == y.glyph && x.x == y.x && x.y == y.y; });
}

// The rows a drawing as its picture shows it spans: the silhouette's, less the row that a
// binarisation's soft edges add.
double picturedRows(const Target& target) { return std::max(1.0, static_cast<double>(target.pixelHeight) - 1.0); }

// A drawing as the target's picture shows it (Target::pixelHeight): the run drawn at the scale
// that makes its outlines as high as the target's silhouette was in the picture (less the row
// that a binarisation's soft edges add), then binarised as the picture was, light on dark, with
// a margin around it for the binarisation's closing. Gives the silhouette (0 / 1) and the scale.
std::optional<std::pair<Mask, double>> picturedMask(const PreparedRun& run, double shear, double size,
                                                    const Target& target, RenderScratch& scratch, std::int64_t step,
                                                    InkReach* reach = nullptr) {
    const FT_Pos extent = run.inkTop - run.inkBottom;
    if (extent <= 0)
        return std::nullopt;
    double scale = 0;
    std::optional<DrawnWindow> window;
    if (run.ownSize > 0) {
        // Loaded hinted at its picture's size: drawn there as it is.
        scale = static_cast<double>(run.ownSize) / size;
        window = drawWindow(run, shear, static_cast<double>(run.ownSize), scratch,
                            static_cast<std::int64_t>(std::llround(static_cast<double>(step) * scale)));
    } else {
        scale = picturedRows(target) * 64.0 / static_cast<double>(extent);
        window = drawWindow(run, shear, size, scratch, step, scale);
    }
    if (!window)
        return std::nullopt;
    // Room for the blur to spread the ink as well as for the binarisation's closing.
    const std::int64_t margin =
        std::max(picturedMargin, static_cast<std::int64_t>(std::ceil(3.0 * target.blur)) + 1);
    const std::int64_t w = window->w + 2 * margin, h = window->h + 2 * margin;
    scratch.glyph.assign(static_cast<std::size_t>(w * h), 0);
    for (std::int64_t y = 0; y < window->h; ++y)
        std::copy_n(scratch.window.data() + y * window->w, window->w, scratch.glyph.data() + (y + margin) * w + margin);
    gaussianBlur(scratch.glyph.data(), w, h, target.blur);
    Mask silhouette = binarize(scratch.glyph.data(), w, h, true, target.recover, target.thresholdBias, target.wholeStrokes);
    if (reach && window->reach.any() && silhouette.w == w)
        *reach = {window->reach.x0 + margin, window->reach.x1 + margin};
    return std::pair{std::move(silhouette), scale};
}

// A drawing compared with a target. A target with words is compared word by word: the drawing
// split at its own widest gaps into as many words, each word's columns (every row kept) against
// the target's word, the overlaps weighted by the target's word shares; a drawing that does not
// split so is compared whole, exactly as compareDrawing compares it. The ink size is the whole
// drawing's either way.
// A drawing as the target's picture shows it, ready to be compared (ink 255) with any target
// that draws alike: its silhouette, its scale and the reach of its ink crop.
struct PicturedDrawing {
    Mask silhouette;
    double scale = 1;
    InkReach reach;
};

std::optional<PicturedDrawing> picturedDrawing(const PreparedRun& run, double shear, double size, const Target& target,
                                               RenderScratch& scratch, std::int64_t step) {
    PicturedDrawing d;
    auto pictured = picturedMask(run, shear, size, target, scratch, step, &d.reach);
    if (!pictured)
        return std::nullopt;
    d.silhouette = std::move(pictured->first);
    d.scale = pictured->second;
    for (auto& v : d.silhouette.d)
        v = v ? 255 : 0;
    return d;
}

// A pictured drawing compared with a target, its ink measured at the scan's size.
std::optional<Comparison> comparePictured(const PicturedDrawing& d, const Target& target, RenderScratch& scratch) {
    auto c = compareInk(d.silhouette.d.data(), d.silhouette.w, d.silhouette.h, target.norm, scratch.ink,
                        InkKernel::Best, d.reach);
    if (c) {
        c->inkW = std::max<std::int64_t>(1, std::llround(static_cast<double>(c->inkW) / d.scale));
        c->inkH = std::max<std::int64_t>(1, std::llround(static_cast<double>(c->inkH) / d.scale));
    }
    return c;
}

// A pictured target's comparison from its plain drawing and, made unhinted only for letter-spaced
// drawings, its hinted one (Target::hinted): the better of the two.
std::optional<Comparison> betterPictured(const std::optional<PicturedDrawing>& plain,
                                         const std::optional<PicturedDrawing>& hinted, const Target& target,
                                         RenderScratch& scratch) {
    std::optional<Comparison> c = plain ? comparePictured(*plain, target, scratch) : std::nullopt;
    if (hinted)
        if (auto h = comparePictured(*hinted, target, scratch); h && (!c || h->overlap > c->overlap))
            c = h;
    return c;
}

std::optional<Comparison> compareTarget(const PreparedRun& run, double shear, double size, const Target& target,
                                        RenderScratch& scratch, std::int64_t step = 0) {
    if (target.pixelHeight > 0) {
        // Compared whole (makeWindowTargets gives such a target no words), its ink measured at
        // `size`. With a hinted drawing beside it, the better of the two; letter-spaced drawings
        // (the spacing search) are made unhinted only, which halves their cost.
        const auto plain = picturedDrawing(run, shear, size, target, scratch, step);
        const auto hinted = run.hinted && step == 0 ? picturedDrawing(*run.hinted, shear, size, target, scratch, step)
                                                    : std::nullopt;
        return betterPictured(plain, hinted, target, scratch);
    }
    if (target.words.empty())
        return compareDrawing(run, shear, size, target.norm, scratch, step);
    const auto drawn = drawMask(run, shear, size, scratch, step);
    if (!drawn || drawn->w < minInkExtent || drawn->h < minInkExtent)
        return std::nullopt;
    Comparison c{0, drawn->w, drawn->h};
    if (const auto spans = wordSpans(*drawn, target.words.size())) {
        for (std::size_t i = 0; i < spans->size(); ++i) {
            const Mask& word = target.words[i];
            const Mask n = resampledColumns(*drawn, (*spans)[i], word.w, word.h);
            c.overlap += target.wordWeights[i] * intersectionOverUnion(word.d.data(), n.d.data(), n.d.size());
        }
        return c;
    }
    const Mask n = resample(drawn->w, drawn->h, drawn->d.data(), target.norm.w, target.norm.h);
    c.overlap = intersectionOverUnion(target.norm.d.data(), n.d.data(), n.d.size());
    return c;
}

double stepEm(std::int64_t step, double size) { return static_cast<double>(step) / (64.0 * size); }

// The letter-spacing that gives a drawing of `characters` characters, compared without one at
// the same shear, the target's aspect: the ink it lacks (or has too much of) shared among the
// gaps between its characters, within the range searched, as a step of 26.6 pixels at `size`.
// Absent for a single character, or when the step is under trackingFloor either way.
std::optional<std::int64_t> fittingStep(const Comparison& untracked, double aspect, std::int64_t characters, double size) {
    if (characters < 2 || untracked.inkH <= 0)
        return std::nullopt;
    const double missing = aspect * static_cast<double>(untracked.inkH) - static_cast<double>(untracked.inkW);
    const double em = std::clamp(missing / static_cast<double>(characters - 1) / size, minTracking, maxTracking);
    if (std::fabs(em) < trackingFloor)
        return std::nullopt;
    return trackingStep(em, size);
}

// The fitted letter-spacing comes from the ink boxes, which a small picture's edges blur by a
// pixel (a few hundredths of an em on a short word): at the kept shear, each letter-spaced
// target's spacing moves by trackingRefinement while its overlap grows, up to
// trackingRefinementSteps each way. Lines drawn with their face's own spacing are left as they are.
// A candidate drawn with its letters apart moves on its form's apart run (`apartRuns`).
void refineTracking(FaceScore& score, std::vector<Candidate>& chosen, const std::vector<Target>& targets,
                    const std::vector<std::vector<std::optional<PreparedRun>>>& runs,
                    const std::vector<std::vector<std::optional<PreparedRun>>>& apartRuns, double size,
                    RenderScratch& scratch) {
    const std::int64_t unit = std::max<std::int64_t>(1, trackingStep(trackingRefinement, size));
    const std::int64_t least = trackingStep(minTracking, size), most = trackingStep(maxTracking, size);
    bool changed = false;
    for (std::size_t ti = 0; ti < chosen.size(); ++ti) {
        Candidate& c = chosen[ti];
        if (c.step == 0)
            continue;
        const PreparedRun& run = c.apart ? *apartRuns[ti][c.form] : *runs[ti][c.form];
        // A spacing that grew gives no step back: its first would draw the spacing before,
        // whose overlap was lower (each step is taken only when it overlaps more), and stop.
        bool grew = false;
        for (const std::int64_t direction : {unit, -unit})
            for (int i = 0; i < trackingRefinementSteps && !(direction < 0 && grew); ++i) {
                const std::int64_t next = c.step + direction;
                if (next < least || next > most || next == 0)
                    break;
                const auto r = compareTarget(run, score.shear, size, targets[ti], scratch, next);
                if (!r || r->overlap <= c.overlap)
                    break;
                const bool apart = c.apart;
                c = candidate(*r, targets[ti].aspect, next, c.form, targets[ti]);
                c.apart = apart;
                changed = true;
                grew = grew || direction > 0;
            }
    }
    if (!changed)
        return;
    double overlapSum = 0, ratioSum = 0, trackingSum = 0;
    for (std::size_t ti = 0; ti < chosen.size(); ++ti) {
        score.perLine[ti] = chosen[ti].overlap;
        score.lineTracking[ti] = stepEm(chosen[ti].step, size);
        overlapSum += chosen[ti].overlap;
        ratioSum += chosen[ti].ratio;
        trackingSum += score.lineTracking[ti];
    }
    const auto n = static_cast<double>(chosen.size());
    score.score = overlapSum / n;
    score.widthRatio = ratioSum / n;
    score.tracking = trackingSum / n;
}

// The index of the shear nearest `shear` (the first of two as near); 0 for an empty list.
std::size_t nearestShear(const std::vector<double>& shears, double shear) {
    std::size_t at = 0;
    for (std::size_t si = 1; si < shears.size(); ++si)
        if (std::abs(shears[si] - shear) < std::abs(shears[at] - shear))
            at = si;
    return at;
}

// scoreFace; with `refineKept` false, the combined score's letter-spacing is not refined
// (refineTracking): for callers that read each target's own best alone, which it leaves as it is.
// With `handOn`, also each target's forms, their coverage and kerned outlines (LineOutlines), for
// the stages after the ranking; a target whose forms were chosen otherwise than by their own
// characters (a sampled line) or repeat is left out (empty texts).
std::optional<FaceScore> scoreFaceWith(const Face& face, const std::vector<Target>& targets,
                                       const std::vector<double>& shears, double size, LineScores* lines,
                                       bool searchTracking, std::optional<double> climbFrom, bool refineKept,
                                       std::vector<LineOutlines>* handOn = nullptr, std::size_t climbStride = 1) {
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
    // With Target::apart, each kerned form's letter-spaced drawing shaped without ligatures, where
    // that changes its glyphs (absent: the form's own run serves); only the spacing search draws it.
    std::vector<std::vector<std::optional<PreparedRun>>> apartRuns(targets.size());
    HintedGlyphs hintedGlyphs; // small lines' hinted drawings share their letters
    const auto prepared = [&](const Target& t, const GlyphRun& shaped) {
        auto run = prepareRun(*font, shaped);
        if (run && t.pixelHeight > 0 && t.hinted && run->inkTop > run->inkBottom) {
            // The pixels per em that make the outlines as high as the picture's line.
            const auto ppem = std::llround(size * picturedRows(t) * 64.0 /
                                           static_cast<double>(run->inkTop - run->inkBottom));
            if (ppem >= minHintedSize)
                if (auto hinted = prepareHintedRun(*font, shaped, ppem, &hintedGlyphs))
                    run->hinted = std::make_shared<const PreparedRun>(std::move(*hinted));
        }
        return run;
    };
    // Targets compared whole whose texts, spacing, kerning and drawings (at the scan's size, or
    // as their pictures show them, alike) are the same (one line seen under several keystones)
    // draw the same: their runs are made once, and each plain drawing is made once and compared
    // with all of them
    // (alike[leaderOf[ti]], in target order, holds ti's group).
    // Targets drawn as their pictures show them draw alike where they are drawn and binarised
    // alike: as high in the picture, with the same binarisation, blur and hinting.
    const auto drawsAlike = [](const Target& a, const Target& b) {
        const bool sameDrawing =
            a.pixelHeight == b.pixelHeight &&
            (a.pixelHeight == 0 || (a.recover == b.recover && a.thresholdBias == b.thresholdBias &&
                                    a.wholeStrokes == b.wholeStrokes && a.blur == b.blur && a.hinted == b.hinted));
        return sameDrawing && a.words.empty() && b.words.empty() && a.texts == b.texts && a.alphabets == b.alphabets &&
               a.unkerned == b.unkerned && a.apart == b.apart;
    };
    std::vector<std::size_t> leaderOf(targets.size());
    std::vector<std::vector<std::size_t>> alike(targets.size());
    for (std::size_t ti = 0; ti < targets.size(); ++ti) {
        leaderOf[ti] = ti;
        for (std::size_t tj = 0; tj < ti; ++tj)
            if (leaderOf[tj] == tj && drawsAlike(targets[tj], targets[ti])) {
                leaderOf[ti] = tj;
                break;
            }
        alike[leaderOf[ti]].push_back(ti);
    }
    std::optional<bool> ligatures;
    const auto optionalLigatures = [&] {
        if (!ligatures)
            ligatures = font->hasOptionalLigatures();
        return *ligatures;
    };
    std::vector<LineOutlines> outlines(handOn ? targets.size() : 0);
    for (const Target& t : targets) {
        const std::size_t ti = runs.size();
        auto& forms = runs.emplace_back();
        auto& apartForms = apartRuns[ti];
        if (leaderOf[ti] != ti) {
            forms = runs[leaderOf[ti]];
            apartForms = apartRuns[leaderOf[ti]];
            if (handOn)
                outlines[ti] = outlines[leaderOf[ti]];
            if (std::none_of(forms.begin(), forms.end(), [](const auto& run) { return run.has_value(); })) {
                if (!lines)
                    return std::nullopt;
                drawable = false;
            }
            continue;
        }
        apartForms.resize(t.texts.size());
        bool handable = true;
        // With Target::unkerned, each form's unkerned drawing follows the forms, at
        // texts.size() + k, where it places some letter elsewhere than the kerned one.
        std::vector<std::optional<PreparedRun>> unkerned;
        for (std::size_t k = 0; k < t.texts.size(); ++k) {
            // A sampled line's forms may cut to the same words: such a form would draw the
            // same as the one before it, and an equal overlap never replaces a candidate.
            bool repeated = false;
            for (std::size_t j = 0; j < k; ++j)
                repeated = repeated || (forms[j] && t.texts[j] == t.texts[k]);
            const std::string& needed = t.alphabets.empty() ? t.texts[k] : t.alphabets[k];
            const bool covers = !repeated && fontCovers(*font, needed);
            if (handOn) {
                // Handed on only where the form's own characters decide its coverage, as they do
                // in the later stages.
                outlines[ti].texts.push_back(t.texts[k]);
                outlines[ti].covered.push_back(covers);
                handable = handable && !repeated && (needed == t.texts[k] || fontCovers(*font, t.texts[k]) == covers);
            }
            if (!covers) {
                forms.emplace_back();
                continue;
            }
            const GlyphRun shaped = font->shape(t.texts[k]);
            auto run = prepared(t, shaped);
            if (run && t.unkerned) {
                const GlyphRun plainShaped = font->shape(t.texts[k], false);
                if (!sameLayout(shaped, plainShaped)) {
                    unkerned.resize(k + 1);
                    unkerned[k] = prepared(t, plainShaped);
                }
            }
            // A face without optional ligatures lays the letters apart as it lays them joined.
            if (run && t.apart && searchTracking && optionalLigatures()) {
                const GlyphRun apartShaped = font->shape(t.texts[k], true, false);
                if (!sameLayout(shaped, apartShaped))
                    apartForms[k] = prepareRun(*font, apartShaped);
            }
            forms.push_back(std::move(run));
        }
        if (handOn && handable) {
            for (std::size_t k = 0; k < t.texts.size(); ++k) {
                outlines[ti].runs.push_back(forms[k]);
                if (outlines[ti].runs.back())
                    outlines[ti].runs.back()->hinted.reset();
            }
        } else if (handOn) {
            outlines[ti] = {};
        }
        if (!unkerned.empty()) {
            unkerned.resize(t.texts.size());
            for (auto& run : unkerned)
                forms.push_back(std::move(run));
        }
        if (std::none_of(forms.begin(), forms.end(), [](const auto& run) { return run.has_value(); })) {
            if (!lines)
                return std::nullopt;
            drawable = false;
        }
    }
    if (handOn)
        *handOn = std::move(outlines);
    thread_local RenderScratch scratch;

    // Each shear's drawings with the face's own spacing, kept for the letter-spaced round below
    // ([shear][target][form]; `done` once compared).
    struct Plain {
        bool done = false;
        std::optional<Comparison> comparison;
    };
    std::vector<std::vector<std::vector<Plain>>> plain(shears.size());
    for (auto& perTarget : plain) {
        perTarget.resize(targets.size());
        for (std::size_t ti = 0; ti < targets.size(); ++ti)
            perTarget[ti].resize(runs[ti].size());
    }

    std::optional<FaceScore> kept;
    std::vector<Candidate> keptLines;
    const auto n = static_cast<double>(targets.size());
    // Every target at one shear, each with its best form; `tracked` also compares each form
    // letter-spaced to the target's width and keeps the better of the two; the targets marked in
    // `unkerned` also compare their forms drawn without kerning. Keeps the face's score when it
    // beats the kept one, and each target's own best in `lines`.
    const std::vector<bool> kernedOnly(targets.size(), false);
    // What each shear's plain round gave (the slant climb's guide): the combined score, -1 where
    // some target had no drawing, and each target's best overlap, -1 for none.
    std::vector<double> plainScore(shears.size(), -1.0);
    std::vector<std::vector<double>> plainOwn(shears.size());
    const auto scoreShear = [&](std::size_t si, bool tracked, const std::vector<bool>& unkerned) {
        const double shear = shears[si];
        const bool plainRound = !tracked && &unkerned == &kernedOnly;
        if (plainRound)
            plainOwn[si].assign(targets.size(), -1.0);
        FaceScore current;
        current.shear = shear;
        double overlapSum = 0, ratioSum = 0, trackingSum = 0;
        std::vector<Candidate> chosen; // each target's, in target order
        bool complete = drawable;
        for (std::size_t ti = 0; ti < targets.size() && (complete || lines); ++ti) {
            const Target& target = targets[ti];
            std::optional<Candidate> best;
            for (std::size_t k = 0; k < runs[ti].size(); ++k) {
                if (!runs[ti][k] || (k >= target.texts.size() && !unkerned[ti]))
                    continue;
                const PreparedRun& run = *runs[ti][k];
                Plain& own = plain[si][ti][k];
                if (!own.done && alike[leaderOf[ti]].size() == 1) {
                    own.comparison = compareTarget(run, shear, size, target, scratch);
                    own.done = true;
                } else if (!own.done && target.pixelHeight > 0) {
                    // compareTarget's drawings of a pictured target (plain and hinted), compared
                    // with every target of the group that has not seen them yet.
                    const auto drawn = picturedDrawing(run, shear, size, target, scratch, 0);
                    const auto hinted =
                        run.hinted ? picturedDrawing(*run.hinted, shear, size, target, scratch, 0) : std::nullopt;
                    for (const std::size_t m : alike[leaderOf[ti]]) {
                        Plain& other = plain[si][m][k];
                        if (other.done)
                            continue;
                        other.comparison = betterPictured(drawn, hinted, targets[m], scratch);
                        other.done = true;
                    }
                } else if (!own.done) {
                    // compareTarget's drawing of a plain target, compared with every target of the
                    // group that has not seen it yet.
                    const auto window = drawWindow(run, shear, size, scratch);
                    for (const std::size_t m : alike[leaderOf[ti]]) {
                        Plain& other = plain[si][m][k];
                        if (other.done)
                            continue;
                        other.comparison = window ? compareInk(scratch.window.data(), window->w, window->h,
                                                               targets[m].norm, scratch.ink)
                                                  : std::nullopt;
                        other.done = true;
                    }
                }
                const auto& r = own.comparison;
                if (!r)
                    continue;
                Candidate c = candidate(*r, target.aspect, 0, k, target);
                if (tracked) {
                    // Letter-spaced with its letters apart where the face would join some; the
                    // step from the joined drawing's ink, as wide as the apart one's.
                    const bool apart = k < apartRuns[ti].size() && apartRuns[ti][k];
                    const PreparedRun& spaced = apart ? *apartRuns[ti][k] : run;
                    if (const auto step = fittingStep(*r, target.aspect, spaced.characters, size))
                        if (const auto t = compareTarget(spaced, shear, size, target, scratch, *step);
                            t && t->overlap > c.overlap) {
                            c = candidate(*t, target.aspect, *step, k, target);
                            c.apart = apart;
                        }
                }
                if (!best || c.overlap > best->overlap)
                    best = c;
            }
            if (plainRound && best)
                plainOwn[si][ti] = best->overlap;
            if (lines && best && (!(*lines)[ti] || best->overlap > (*lines)[ti]->overlap))
                (*lines)[ti] = LineScore{best->overlap, shear, best->ratio, stepEm(best->step, size), best->unkerned};
            if (!best || !complete) {
                complete = false;
                continue;
            }
            current.perLine.push_back(best->overlap);
            current.lineTracking.push_back(stepEm(best->step, size));
            current.lineUnkerned.push_back(best->unkerned);
            overlapSum += best->overlap;
            ratioSum += best->ratio;
            trackingSum += stepEm(best->step, size);
            chosen.push_back(*best);
        }
        if (!complete)
            return;
        current.score = overlapSum / n;
        current.widthRatio = ratioSum / n;
        current.tracking = trackingSum / n;
        if (plainRound)
            plainScore[si] = current.score;
        if (!kept || current.score > kept->score) {
            kept = std::move(current);
            keptLines = std::move(chosen);
        }
    };
    const auto nearest = [&](double shear) { return nearestShear(shears, shear); };
    if (!climbFrom) {
        for (std::size_t si = 0; si < shears.size(); ++si)
            scoreShear(si, false, kernedOnly);
    } else {
        // Climbs in order of slant, from the slant nearest climbFrom and from the one nearest
        // upright: a side goes one slant further while the climb's combined best, or some
        // target's own best, lies at that side's last slant drawn (strictly above every other
        // slant the climb drew: a tie stays with the one drawn first, as when every slant is
        // drawn). With climbStride 2 (slants half a step apart, the whole steps at every second
        // one) the climb goes over the whole steps alone, exactly as over them, and then draws the
        // half steps beside its combined best and beside each target's own: overlap over half
        // steps has dips a climb would stop at, and no face then scores less than over the whole
        // steps. Over an overlap that rises to one peak and falls (a face's drawings as their
        // slant passes the picture's) this finds every best that drawing all slants finds, from
        // the slants next to the best on each side; the second start keeps the upright peak of a
        // face whose quick-pass slant lay on another.
        std::vector<std::size_t> order(shears.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return shears[a] < shears[b]; });
        const std::size_t stride = std::max<std::size_t>(1, climbStride);
        const auto nearestAt = [&](double shear) {
            std::size_t at = 0;
            for (std::size_t k = stride; k < order.size(); k += stride)
                if (std::abs(shears[order[k]] - shear) < std::abs(shears[order[at]] - shear))
                    at = k;
            return at;
        };
        std::vector<bool> drawn(shears.size(), false);
        const auto draw = [&](std::size_t k) {
            if (!drawn[order[k]]) {
                drawn[order[k]] = true;
                scoreShear(order[k], false, kernedOnly);
            }
        };
        for (const std::size_t start : {nearestAt(*climbFrom), nearestAt(0.0)}) {
            std::size_t lo = start, hi = start;
            draw(start);
            // Whether the value at `edge` beats every other one of the climb's, for the combined
            // score or for some target.
            const auto bestAt = [&](std::size_t edge) {
                const auto beats = [&](const auto& value) {
                    if (value(edge) < 0)
                        return false;
                    for (std::size_t k = lo; k <= hi; ++k)
                        if (k != edge && value(k) >= value(edge))
                            return false;
                    return true;
                };
                if (beats([&](std::size_t k) { return plainScore[order[k]]; }))
                    return true;
                // (Slants a climb by whole steps passed over have no values: -1, as for no drawing.)
                for (std::size_t ti = 0; ti < targets.size(); ++ti)
                    if (beats([&](std::size_t k) {
                            return plainOwn[order[k]].empty() ? -1.0 : plainOwn[order[k]][ti];
                        }))
                        return true;
                return false;
            };
            for (;;) {
                const bool right = hi + stride < order.size() && bestAt(hi);
                const bool left = lo >= stride && bestAt(lo);
                if (!right && !left)
                    break;
                if (right)
                    draw(hi += stride);
                if (left)
                    draw(lo -= stride);
            }
        }
        if (stride > 1) {
            // The climbs' bests (the first drawn in order of slant on a tie), combined and each
            // target's own, then the slants between them and the whole steps beside them.
            std::vector<std::size_t> bests;
            const auto bestOf = [&](const auto& value) {
                std::optional<std::size_t> at;
                for (std::size_t k = 0; k < order.size(); ++k)
                    if (drawn[order[k]] && value(k) >= 0 && (!at || value(k) > value(*at)))
                        at = k;
                if (at)
                    bests.push_back(*at);
            };
            bestOf([&](std::size_t k) { return plainScore[order[k]]; });
            for (std::size_t ti = 0; ti < targets.size(); ++ti)
                bestOf([&](std::size_t k) { return plainOwn[order[k]].empty() ? -1.0 : plainOwn[order[k]][ti]; });
            for (const std::size_t k : bests)
                for (std::size_t d = 1; d < stride; ++d) {
                    if (k >= d)
                        draw(k - d);
                    if (k + d < order.size())
                        draw(k + d);
                }
        }
    }
    // The unkerned drawings, at the kept shear and at each target's own best: kerning moves
    // letters along the line and leaves their slant as it is, so the shear the kerned drawings
    // found is the one to try them at.
    std::vector<bool> unkernedDrawn(targets.size(), false); // targets with unkerned forms
    for (std::size_t ti = 0; ti < targets.size(); ++ti)
        unkernedDrawn[ti] = runs[ti].size() > targets[ti].texts.size();
    // Targets whose unkerned drawing overlaps best: the spacing search draws those letter-spaced
    // unkerned as well (letter-spacing added to unkerned letters, as renderers without OpenType
    // layout track), the others only kerned.
    std::vector<bool> unkernedKept(targets.size(), false);
    if (std::find(unkernedDrawn.begin(), unkernedDrawn.end(), true) != unkernedDrawn.end()) {
        std::vector<bool> tryUnkerned(shears.size(), false);
        if (kept)
            tryUnkerned[nearest(kept->shear)] = true;
        if (lines)
            for (const auto& line : *lines)
                if (line)
                    tryUnkerned[nearest(line->shear)] = true;
        for (std::size_t si = 0; si < shears.size(); ++si)
            if (tryUnkerned[si])
                scoreShear(si, false, unkernedDrawn);
        for (std::size_t ti = 0; ti < targets.size(); ++ti)
            unkernedKept[ti] = (kept && keptLines.size() == targets.size() && keptLines[ti].unkerned) ||
                               (lines && (*lines)[ti] && (*lines)[ti]->unkerned);
    }
    if (!searchTracking)
        return kept;

    // The spacing search, at the shears where letter-spaced drawings can win. A drawing with its
    // own spacing is stretched to the target's width before it is compared, which leans its
    // letters further (a shear s drawn at a width ratio r looks like s / r): on letter-spaced
    // lettering the best own-spacing shear s falls short of the letters' slant by that factor.
    // And letters that far out of place can make a leaning drawing overlap best by chance (the
    // diagonals of tracked "WAVES"). The letter-spaced drawings are tried upright, at the shears
    // from s to s / r and at the one nearest s / r, from the kept shear and from each target's
    // own best, not at every shear: a few drawings more per target rather than twice as many.
    std::vector<bool> tryTracked(shears.size(), false);
    tryTracked[nearest(0)] = true;
    const auto around = [&](double shear, double ratio) {
        const double leaning = ratio > 0 ? shear / ratio : shear;
        const double lo = std::min(shear, leaning), hi = std::max(shear, leaning);
        for (std::size_t si = 0; si < shears.size(); ++si)
            if (shears[si] >= lo && shears[si] <= hi)
                tryTracked[si] = true;
        tryTracked[nearest(leaning)] = true;
    };
    if (kept)
        for (const Candidate& c : keptLines)
            around(kept->shear, c.ratio);
    if (lines)
        for (const auto& line : *lines)
            if (line)
                around(line->shear, line->widthRatio);
    for (std::size_t si = 0; si < shears.size(); ++si)
        if (tryTracked[si])
            scoreShear(si, true, unkernedKept);
    if (kept && refineKept)
        refineTracking(*kept, keptLines, targets, runs, apartRuns, size, scratch);
    return kept;
}

// Each target's own best in one face at one shear (LineScores; empty when the face cannot be
// opened), as scoreFace gives them.
LineScores lineScoresAt(const Face& face, const std::vector<Target>& targets, double shear, double size,
                        bool searchTracking) {
    LineScores scores;
    scoreFaceWith(face, targets, {shear}, size, &scores, searchTracking, std::nullopt, false);
    return scores;
}

} // namespace

std::optional<FaceScore> scoreFace(const Face& face, const std::vector<Target>& targets,
                                   const std::vector<double>& shears, double size, LineScores* lines,
                                   bool searchTracking, std::optional<double> climbFrom, std::size_t climbStride) {
    return scoreFaceWith(face, targets, shears, size, lines, searchTracking, climbFrom, true, nullptr, climbStride);
}

namespace {

struct Scored {
    std::size_t index; // position in the pass's input: the order a serial pass appends in
    MatchResult result;
};

// Best first. Equal scores keep the order of the pass's input, so a parallel pass gives exactly
// the list a serial one gives. The order is found on (score, position) pairs and each result is
// then moved once: a quick pass over a large catalogue orders thousands of results, every one
// holding its face's names and paths.
void orderBestFirst(std::vector<Scored>& scored) {
    std::vector<std::pair<double, std::size_t>> keys(scored.size());
    for (std::size_t k = 0; k < scored.size(); ++k)
        keys[k] = {scored[k].result.score, k};
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return scored[a.second].index < scored[b.second].index;
    });
    std::vector<Scored> ordered;
    ordered.reserve(scored.size());
    for (const auto& key : keys)
        ordered.push_back(std::move(scored[key.second]));
    scored = std::move(ordered);
}

std::vector<MatchResult> sortedByScore(std::vector<Scored> scored) {
    orderBestFirst(scored);
    std::vector<MatchResult> out;
    out.reserve(scored.size());
    for (auto& s : scored)
        out.push_back(std::move(s.result));
    return out;
}

MatchResult makeResult(const Face& face, FaceScore&& s) {
    return MatchResult{face,         s.score,    std::move(s.perLine),      s.shear,
                       s.widthRatio, s.score,    0,                         {},
                       s.tracking,   std::move(s.lineTracking), std::move(s.lineUnkerned)};
}

// A face's kept shear and the fine shears on either side of it: where a face is compared again
// with lines seen otherwise than its kept shear was chosen on. A shear half a step between them
// (RankOptions::halfSlants) is compared alone: the slant was already chosen that closely.
std::vector<double> shearsAround(double shear) {
    std::vector<double> shears{shear};
    const auto at = std::find(fineShears.begin(), fineShears.end(), shear);
    if (at != fineShears.begin() && at != fineShears.end())
        shears.push_back(*(at - 1));
    if (at != fineShears.end() && at + 1 != fineShears.end())
        shears.push_back(*(at + 1));
    return shears;
}

// The result's score (and likeness) again as the mean of its lines' overlaps, after some changed.
void rescore(MatchResult& r) {
    double sum = 0;
    for (const double v : r.perLine)
        sum += v;
    r.score = sum / static_cast<double>(r.perLine.size());
    r.likeness = r.score;
}

// The second pass's best faces compared again with each keystoned line seen under a few small
// keystones more either way, at each face's kept shear: the straightening measures a keystone to
// within a point or two (a line's letters differ in height of their own), yet that much moves
// the letters in the middle of a long line by pixels; the face's own drawing shows where they
// belong. Each line keeps its best overlap, the lines' mean is the face's score. Lines too short
// for a keystone to move their letters by a pixel, and faces beyond the best keystoneSearchCount,
// keep their scores. With `fitted` (fitKeystones), every face of the second pass is also compared
// with the lines seen under the keystones the quick pass's best faces agreed on, at its kept
// shear and the fine shears beside it (its kept shear was chosen on the lines as found), a line's
// fitted overlap taking the place of its own when it is keystoneFitLineGain better; with
// `residuals` false, only so.
void searchKeystones(std::vector<Scored>& second, const std::vector<RefLine>& lines, const RankOptions& options,
                     const std::vector<RefLine>* fitted, bool residuals) {
    double finestKeystone = residualKeystones.front();
    for (const double keystone : residualKeystones)
        finestKeystone = std::min(std::abs(keystone), std::abs(finestKeystone));
    std::vector<std::vector<Target>> variants;
    if (fitted)
        variants.push_back(fineTargets(*fitted, options));
    // Each residual keystone's lines, made in parallel (each one's own), then taken in order.
    std::vector<std::optional<std::vector<Target>>> keystoned(residuals ? residualKeystones.size() : 0);
    tbb::parallel_for(std::size_t{0}, keystoned.size(), [&](std::size_t r) {
        const double keystone = residualKeystones[r];
        std::vector<RefLine> seen = lines;
        bool any = false;
        for (RefLine& line : seen) {
            // Lines the straightening found a keystone on, at least the search's finest step: on a
            // level line (a flat or only turned picture, whose fits leave a keystone of a few
            // thousandths) the search would only give every face more room to fit.
            if (!line.enabled || line.text.empty() || !line.straight ||
                std::abs(line.straight->keystone) < finestKeystone)
                continue;
            // A quarter of the keystone times the length: how far it moves the middle letters.
            if (std::abs(keystone) * static_cast<double>(line.compared().w) / 4 < 1)
                continue;
            if (auto s = withKeystone(line, keystone)) {
                line.straight = std::move(*s);
                any = true;
            }
        }
        if (any)
            keystoned[r] = fineTargets(seen, options);
    });
    for (auto& targets : keystoned)
        if (targets)
            variants.push_back(std::move(*targets));
    if (variants.empty())
        return;
    orderBestFirst(second);
    // Every face of the second pass sees the fitted lines; the residual keystones, its best.
    const std::size_t searched = fitted ? second.size() : std::min(second.size(), keystoneSearchCount);
    tbb::parallel_for(std::size_t{0}, searched, [&](std::size_t k) {
        MatchResult& r = second[k].result;
        bool changed = false;
        for (std::size_t v = 0; v < variants.size(); ++v) {
            const bool fittedVariant = fitted && v == 0;
            if (!fittedVariant && k >= keystoneSearchCount)
                continue;
            const std::vector<double> shears = fittedVariant ? shearsAround(r.shear) : std::vector<double>{r.shear};
            const auto s = scoreFace(r.face, variants[v], shears, fineSize, nullptr, options.spacing);
            if (!s || s->perLine.size() != r.perLine.size())
                continue;
            // A fitted line's overlap replaces the face's own only when it beats it clearly: a
            // keystone moves letters along the line as a little more or less width in one half
            // does, which a face's width sibling can take for its own.
            const double margin = fittedVariant ? 1 + keystoneFitLineGain : 1;
            for (std::size_t ti = 0; ti < r.perLine.size(); ++ti)
                if (s->perLine[ti] > r.perLine[ti] * margin) {
                    r.perLine[ti] = s->perLine[ti];
                    changed = true;
                }
        }
        if (changed)
            rescore(r);
    });
}

// Whether a line is drawn as the picture shows it (a small line, at most picturedMaxHeight).
bool drawnAsPictured(const RefLine& line, const RankOptions& options) {
    return options.pictureSize && line.compared().h <= picturedMaxHeight;
}

// Whether the keystone fit sees a line: every line, or with fitSmallLines off, those drawn larger
// than as the picture shows them (pictured small lines, picturedMaxHeight). On a line of body
// text a few pixels high, where a renderer rounds each letter's place to its pixel grid, the
// drawings' letters drift from the picture's by a pixel or two over a long line: the fit takes
// that drift for a keystone, while the heights a keystone changes are a fraction of a pixel.
bool keystoneFitted(const RefLine& line, const RankOptions& options) {
    if (!drawnAsPictured(line, options))
        return true;
    return options.fitSmallLines && (options.fitLevelSmallLines || line.straight || line.geometryUnread);
}

// Whether the fit's further rounds (its choice of faces, the refit) leave a line out: with
// smallLinesFitFurther off, a small line the straightening found level. What the fit takes on
// level small lines is mostly the renderer's drift of small letters, which the second pass's
// faces, compared with the fitted lines, mend; a small line the straightening straightened, or
// could not read, may hold a keystone it mismeasured, as a larger line may.
bool withoutFurtherRounds(const RefLine& line, const RankOptions& options) {
    return !options.smallLinesFitFurther && drawnAsPictured(line, options) && !line.straight && !line.geometryUnread;
}

// Whether the fit (its shifts, one per compared line) changed a line that takes its further
// rounds: only there may a keystone the straightening mismeasured leave the line's own face far
// down the quick pass.
bool fitChangedLargeLine(const std::vector<RefLine>& lines, const std::vector<double>& shifts,
                         const RankOptions& options) {
    std::size_t t = 0;
    for (const RefLine& line : lines) {
        if (!line.enabled || line.text.empty())
            continue;
        if (t < shifts.size() && shifts[t] != 0 && !withoutFurtherRounds(line, options))
            return true;
        ++t;
    }
    return false;
}

// Each line's keystone fitted by the quick pass's best faces together. A keystone left in a line
// (one the straightening could not measure: a short word, a script face, a few per cent, as large
// as the letters' own differences of height; or one it measured a point or two off) moves the
// letters in its middle by about a quarter of the keystone times its length, and its ends'
// heights by the keystone times its height: on a long line of thin strokes one point moves them
// by more than a stroke's width. Every face places the text's letters much alike, so the best
// faces' overlaps, together, peak near the keystone the picture has. Each line is seen under
// further keystones that move its letters by keystoneFitShifts pixels either way (then by half
// the first step either side of the best), each scored by the mean of the best keystoneFitTop
// overlaps among the quick pass's keystoneFitCount best faces at their kept shears; the best is
// taken when it beats the line as it is by keystoneFitGain of that mean. Several faces decide,
// not each face for itself: one keystone a line, which the ranking then compares as one more
// way of seeing it (searchKeystones). Absent when no line changes.
std::optional<std::vector<RefLine>> fitKeystones(const std::vector<RefLine>& lines, const std::vector<MatchResult>& best,
                                                 const RankOptions& options, std::vector<double>* shifts = nullptr) {
    const std::size_t count = std::min(best.size(), keystoneFitCount);
    if (count == 0)
        return std::nullopt;
    // The compared lines (those that become targets), in target order.
    std::vector<std::size_t> comparedLines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].enabled && !lines[i].text.empty())
            comparedLines.push_back(i);
    if (comparedLines.empty())
        return std::nullopt;
    const std::size_t n = comparedLines.size();
    std::vector<bool> fitting(n);
    for (std::size_t t = 0; t < n; ++t)
        fitting[t] = keystoneFitted(lines[comparedLines[t]], options);
    if (std::find(fitting.begin(), fitting.end(), true) == fitting.end())
        return std::nullopt;
    // The keystone that moves a line's letters by `shift` pixels: the larger of a quarter of its
    // length (the middle letters' drift) and its height (the ends' heights).
    const auto keystoneFor = [&](std::size_t t, double shift) {
        const Mask& m = lines[comparedLines[t]].compared();
        return shift / std::max(static_cast<double>(m.w) / 4, static_cast<double>(m.h));
    };
    // Each candidate gives every line a shift (0: as it is); its score per line is the mean of
    // the best overlaps at it, or absent where the line cannot be seen so. Lines not fitted are
    // not drawn.
    const auto evaluate = [&](const std::vector<std::vector<double>>& candidates) {
        std::vector<std::vector<std::optional<double>>> out(candidates.size(), std::vector<std::optional<double>>(n));
        std::vector<Target> probes;
        std::vector<std::vector<bool>> seenSo(candidates.size(), std::vector<bool>(n, false));
        std::vector<std::vector<std::size_t>> probeOf(candidates.size(), std::vector<std::size_t>(n, 0));
        // Each candidate's lines seen so, made in parallel (each one's own), then taken in order.
        std::vector<std::vector<Target>> made(candidates.size());
        tbb::parallel_for(std::size_t{0}, candidates.size(), [&](std::size_t c) {
            std::vector<RefLine> variant = lines;
            for (std::size_t t = 0; t < n; ++t) {
                if (!fitting[t])
                    continue;
                if (candidates[c][t] == 0) {
                    seenSo[c][t] = true;
                    continue;
                }
                const double keystone = keystoneFor(t, candidates[c][t]);
                if (std::abs(keystone) > keystoneFitMax)
                    continue;
                RefLine& line = variant[comparedLines[t]];
                if (auto seen = withKeystone(line, keystone)) {
                    line.straight = std::move(*seen);
                    seenSo[c][t] = true;
                }
            }
            made[c] = coarseTargets(variant, options);
        });
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            std::vector<Target>& targets = made[c];
            if (targets.size() != n)
                return out;
            for (std::size_t t = 0; t < n; ++t)
                if (fitting[t]) {
                    probeOf[c][t] = probes.size();
                    probes.push_back(std::move(targets[t]));
                }
        }
        // [face][candidate * n + line]: each face's overlap at its kept shear (0 where not drawn).
        std::vector<std::vector<double>> overlaps(count);
        tbb::parallel_for(std::size_t{0}, count, [&](std::size_t k) {
            const LineScores scores = lineScoresAt(best[k].face, probes, best[k].shear, coarseSize, options.spacing);
            overlaps[k].assign(probes.size(), 0.0);
            for (std::size_t i = 0; i < scores.size() && i < probes.size(); ++i)
                if (scores[i])
                    overlaps[k][i] = scores[i]->overlap;
        });
        const std::size_t top = std::min(count, keystoneFitTop);
        for (std::size_t c = 0; c < candidates.size(); ++c)
            for (std::size_t t = 0; t < n; ++t) {
                if (!seenSo[c][t])
                    continue;
                std::vector<double> o(count);
                for (std::size_t k = 0; k < count; ++k)
                    o[k] = overlaps[k][probeOf[c][t]];
                std::partial_sort(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(top), o.end(), std::greater<>());
                double sum = 0;
                for (std::size_t k = 0; k < top; ++k)
                    sum += o[k];
                out[c][t] = sum / static_cast<double>(top);
            }
        return out;
    };
    // The line as it is, then every shift of the grid either way.
    std::vector<std::vector<double>> grid{std::vector<double>(n, 0.0)};
    for (const double px : keystoneFitShifts)
        for (const double sign : {-1.0, 1.0})
            grid.emplace_back(n, sign * px);
    const auto scores = evaluate(grid);
    std::vector<double> chosen(n, 0.0), score(n, 0.0), asIs(n, 0.0);
    for (std::size_t t = 0; t < n; ++t) {
        if (!fitting[t])
            continue;
        if (!scores[0][t])
            return std::nullopt;
        asIs[t] = score[t] = *scores[0][t];
        for (std::size_t c = 1; c < grid.size(); ++c)
            if (scores[c][t] && *scores[c][t] > score[t]) {
                score[t] = *scores[c][t];
                chosen[t] = grid[c][t];
            }
    }
    // Half the grid's first step either side of each line's best.
    const double half = keystoneFitShifts.front() / 2;
    std::vector<std::vector<double>> around{chosen, chosen};
    for (std::size_t t = 0; t < n; ++t) {
        around[0][t] -= half;
        around[1][t] += half;
    }
    const auto closer = evaluate(around);
    for (std::size_t c = 0; c < around.size(); ++c)
        for (std::size_t t = 0; t < n; ++t)
            if (closer[c][t] && *closer[c][t] > score[t]) {
                score[t] = *closer[c][t];
                chosen[t] = around[c][t];
            }
    std::vector<RefLine> out = lines;
    bool any = false;
    if (shifts)
        shifts->assign(n, 0.0);
    for (std::size_t t = 0; t < n; ++t) {
        if (chosen[t] == 0 || score[t] <= asIs[t] * (1 + keystoneFitGain))
            continue;
        RefLine& line = out[comparedLines[t]];
        if (auto seen = withKeystone(line, keystoneFor(t, chosen[t]))) {
            line.straight = std::move(*seen);
            any = true;
            if (shifts)
                (*shifts)[t] = chosen[t];
        }
    }
    if (!any)
        return std::nullopt;
    return out;
}

// The keystone fit again after the second pass, with its best faces (the true face is now
// usually among them, where the quick pass's best are mostly the faces the keystone left in the
// line favours, so that the first fit lands between none and the true keystone), at the fine
// size, on a finer grid: keystoneRefitSteps of keystoneRefitStep pixels on from the first fit's
// shift away from none, one back, and keystoneRefitAroundNone either side of none. Each shift is
// scored as the first fit scores it (the mean of the best keystoneFitTop overlaps among the
// keystoneFitCount best faces, each at its kept shear), and the best is taken when it beats the
// line as it is by keystoneFitGain of that mean and differs from the first fit's. `shifts` are
// the first fit's, one per compared line (none: all zero). Absent when no line changes.
std::optional<std::vector<RefLine>> refitKeystones(const std::vector<RefLine>& lines, const std::vector<Scored>& second,
                                                   const std::vector<double>& shifts, const RankOptions& options,
                                                   std::vector<bool>& refittedLines) {
    const std::size_t count = std::min(second.size(), keystoneFitCount);
    if (count == 0)
        return std::nullopt;
    std::vector<std::size_t> comparedLines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].enabled && !lines[i].text.empty())
            comparedLines.push_back(i);
    const std::size_t n = comparedLines.size();
    if (n == 0 || shifts.size() != n)
        return std::nullopt;
    const auto keystoneFor = [&](std::size_t t, double shift) {
        const Mask& m = lines[comparedLines[t]].compared();
        return shift / std::max(static_cast<double>(m.w) / 4, static_cast<double>(m.h));
    };
    // Each line's shifts, none first; none for a line not fitted.
    std::vector<std::vector<double>> tried(n);
    for (std::size_t t = 0; t < n; ++t) {
        const RefLine& line = lines[comparedLines[t]];
        if (!keystoneFitted(line, options) || withoutFurtherRounds(line, options))
            continue;
        std::vector<double>& list = tried[t];
        list.push_back(0);
        const auto add = [&](double shift) {
            if (std::abs(keystoneFor(t, shift)) > keystoneFitMax)
                return;
            for (const double v : list)
                if (std::abs(v - shift) < 1e-9)
                    return;
            list.push_back(shift);
        };
        const double from = shifts[t];
        if (from != 0) {
            const double away = from > 0 ? 1.0 : -1.0;
            add(from);
            add(from - away * keystoneRefitStep);
            for (int k = 1; k <= keystoneRefitSteps; ++k)
                add(from + away * keystoneRefitStep * k);
        }
        for (int k = 1; k <= keystoneRefitAroundNone; ++k)
            for (const double sign : {-1.0, 1.0})
                add(sign * keystoneRefitStep * k);
    }
    std::size_t columns = 0;
    for (const auto& list : tried)
        columns = std::max(columns, list.size());
    // Column j sees every line under its j-th shift; a line with fewer shifts is left out of it.
    constexpr std::size_t noProbe = std::numeric_limits<std::size_t>::max();
    std::vector<Target> probes;
    std::vector<std::vector<std::size_t>> probeOf(n);
    // Each column's lines seen so, made in parallel (each one's own), then taken in order.
    std::vector<std::vector<Target>> made(columns);
    std::vector<std::vector<bool>> seenByColumn(columns, std::vector<bool>(n, false));
    tbb::parallel_for(std::size_t{0}, columns, [&](std::size_t j) {
        std::vector<RefLine> variant = lines;
        std::vector<bool>& seenSo = seenByColumn[j];
        for (std::size_t t = 0; t < n; ++t) {
            if (j >= tried[t].size())
                continue;
            if (tried[t][j] == 0) {
                seenSo[t] = true;
                continue;
            }
            RefLine& line = variant[comparedLines[t]];
            if (auto keystoned = withKeystone(line, keystoneFor(t, tried[t][j]))) {
                line.straight = std::move(*keystoned);
                seenSo[t] = true;
            }
        }
        made[j] = fineTargets(variant, options);
    });
    for (std::size_t j = 0; j < columns; ++j) {
        std::vector<Target>& targets = made[j];
        const std::vector<bool>& seenSo = seenByColumn[j];
        if (targets.size() != n)
            return std::nullopt;
        for (std::size_t t = 0; t < n; ++t) {
            if (j >= tried[t].size())
                continue;
            probeOf[t].push_back(seenSo[t] ? probes.size() : noProbe);
            if (seenSo[t])
                probes.push_back(std::move(targets[t]));
        }
    }
    if (probes.empty())
        return std::nullopt;
    std::vector<std::vector<double>> overlaps(count);
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t k) {
        const MatchResult& r = second[k].result;
        const LineScores scores = lineScoresAt(r.face, probes, r.shear, fineSize, options.spacing);
        overlaps[k].assign(probes.size(), 0.0);
        for (std::size_t i = 0; i < scores.size() && i < probes.size(); ++i)
            if (scores[i])
                overlaps[k][i] = scores[i]->overlap;
    });
    const std::size_t top = std::min(count, keystoneFitTop);
    const auto meanAt = [&](std::size_t probe) {
        std::vector<double> o(count);
        for (std::size_t k = 0; k < count; ++k)
            o[k] = overlaps[k][probe];
        std::partial_sort(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(top), o.end(), std::greater<>());
        double sum = 0;
        for (std::size_t k = 0; k < top; ++k)
            sum += o[k];
        return sum / static_cast<double>(top);
    };
    std::vector<RefLine> out = lines;
    bool any = false;
    refittedLines.assign(n, false);
    for (std::size_t t = 0; t < n; ++t) {
        if (probeOf[t].empty() || probeOf[t][0] == noProbe)
            continue;
        const double asIs = meanAt(probeOf[t][0]);
        double best = asIs, chosen = 0;
        for (std::size_t j = 1; j < probeOf[t].size(); ++j)
            if (probeOf[t][j] != noProbe) {
                const double m = meanAt(probeOf[t][j]);
                if (m > best) {
                    best = m;
                    chosen = tried[t][j];
                }
            }
        if (chosen == 0 || chosen == shifts[t] || best <= asIs * (1 + keystoneFitGain))
            continue;
        RefLine& line = out[comparedLines[t]];
        if (auto seen = withKeystone(line, keystoneFor(t, chosen))) {
            line.straight = std::move(*seen);
            any = refittedLines[t] = true;
        }
    }
    if (!any)
        return std::nullopt;
    return out;
}

// The second pass's best keystoneRefitCompared faces compared with the refitted lines, at each
// one's kept shear and the fine shears beside it, a refitted line's overlap there counting when
// it beats both the face's overlap so far and its own on the line as found (`own`, before any
// keystone was compared) by keystoneFitLineGain: the first fit's rule.
void compareRefitted(std::vector<Scored>& second, const std::vector<std::vector<double>>& own,
                     const std::vector<RefLine>& refitted, const std::vector<bool>& refittedLines,
                     const RankOptions& options) {
    const std::vector<Target> targets = fineTargets(refitted, options);
    const std::size_t compared = std::min(second.size(), keystoneRefitCompared);
    tbb::parallel_for(std::size_t{0}, compared, [&](std::size_t k) {
        MatchResult& r = second[k].result;
        const std::vector<double>& asFound = own[second[k].index];
        const auto s = scoreFace(r.face, targets, shearsAround(r.shear), fineSize, nullptr, options.spacing);
        if (!s || s->perLine.size() != r.perLine.size() || asFound.size() != r.perLine.size() ||
            refittedLines.size() != r.perLine.size())
            return;
        bool changed = false;
        for (std::size_t ti = 0; ti < r.perLine.size(); ++ti)
            if (refittedLines[ti] && s->perLine[ti] > r.perLine[ti] &&
                s->perLine[ti] > asFound[ti] * (1 + keystoneFitLineGain)) {
                r.perLine[ti] = s->perLine[ti];
                changed = true;
            }
        if (changed)
            rescore(r);
    });
}

// The second pass's faces when the keystone fit changed a line: every face of the quick pass
// (`first`, best first) compared again with the fitted lines, at the coarse size and at its kept
// shear (a keystone moves letters along the line, not their slant: drawing every coarse shear
// again gave the same ranks on the 360 pictures of the keystone and phone-like sets, at twice the
// cost); the second pass then takes the fineCount best as found and the best others by the better
// of their two quick-pass scores, each with its result as found (its kept shear among them). A keystone measured a point or two off on a long line of thin
// strokes leaves the line's own face far down the quick pass, under faces whose letter widths
// happen to absorb the error, where the stages after it never see it; the fit, judged by those
// faces, still moves the line toward its keystone. Equal scores keep the quick pass's order.
std::vector<MatchResult> chosenWithFit(const std::vector<Scored>& first, const std::vector<Face>& faces,
                                       const std::vector<RefLine>& fitted, const RankOptions& options) {
    const std::vector<Target> targets = coarseTargets(fitted, options);
    std::vector<double> choice(first.size());
    tbb::parallel_for(std::size_t{0}, first.size(), [&](std::size_t k) {
        choice[k] = first[k].result.score;
        if (const auto s = scoreFace(faces[first[k].index], targets, {first[k].result.shear}, coarseSize, nullptr,
                                     options.spacing))
            choice[k] = std::max(choice[k], s->score);
    });
    std::vector<std::size_t> order(first.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return choice[a] > choice[b]; });
    // The faces the second pass takes as found stay (a choice by the fitted lines alone pushed out a
    // script face the fit did not suit); after them the best others by the better score, as many as
    // fitChoiceExtra, among those that choice would have kept.
    const std::size_t asFound = std::min(first.size(), options.fineCount);
    std::vector<MatchResult> kept;
    kept.reserve(asFound + fitChoiceExtra);
    for (std::size_t k = 0; k < asFound; ++k)
        kept.push_back(first[k].result);
    for (std::size_t j = 0, added = 0; j < order.size() && j < options.fineCount && added < fitChoiceExtra; ++j)
        if (order[j] >= asFound) {
            kept.push_back(first[order[j]].result);
            ++added;
        }
    return kept;
}

// A place where a line's drawing is broken: the text's bytes [begin, end) left out (none when
// they are equal: the picture has a letter there that the text lacks), the characters before
// them drawn where they are, those from `end` on moved as a block. Named by bytes rather than
// characters, so that faces whose ligatures join characters otherwise name the same place alike.
struct Break {
    std::uint32_t begin = 0, end = 0;
};

// One face's drawing of a target's text, ready to be broken: its first form the face draws.
struct Breakable {
    PreparedRun run;
    std::vector<std::int64_t> begins;    // each character's pen position (26.6 pixels), then the width
    std::vector<std::uint32_t> clusters; // each character's first byte, then the text's length
    Comparison whole;                    // the drawing compared whole
    std::optional<Break> likeliest;      // likeliestBreak's, when asked for
    bool ends = false;                   // breaks at the line's ends are tried as well
    bool leftEnd = false, rightEnd = false; // which ends: those of the line itself, not a window's cuts
    FT_Pos inkLeft = 0, inkRight = 0;    // the outlines' horizontal extent, 26.6 pixels, unsheared
};

std::vector<Break> insideBreaks(const Breakable& d);

PreparedRun brokenRun(const Breakable& d, std::int64_t from, std::int64_t to, std::int64_t gap, bool room = true);

// A drawing's ink scaled to the target's height at its own aspect, for likeliestBreak: per scaled
// column its ink and what it shares with the target anchored left and anchored right (prefix
// sums), the scale and the window column of the ink's first.
struct ScaledInk {
    std::vector<double> ink, left, right;
    double scale = 1;
    std::int64_t x0 = 0, w = 0;

    // The scaled column of a window column.
    std::size_t column(std::int64_t windowX) const {
        const double x = static_cast<double>(windowX - x0) * scale;
        return static_cast<std::size_t>(std::clamp<std::int64_t>(std::llround(x), 0, w));
    }
    // The estimated overlap of the pieces before scaled column a and from column e on.
    double overlap(std::size_t a, std::size_t e, double targetInk) const {
        const double shared = left[a] + (right.back() - right[e]);
        const double drawn = ink[a] + (ink.back() - ink[e]);
        const double all = targetInk + drawn - shared;
        return all > 0 ? shared / all : 0;
    }
};

std::optional<ScaledInk> scaledInk(const std::uint8_t* grey, std::int64_t ww, std::int64_t wh, const Mask& t) {
    std::int64_t x0 = ww, x1 = -1, y0 = wh, y1 = -1;
    for (std::int64_t y = 0; y < wh; ++y)
        for (std::int64_t x = 0; x < ww; ++x)
            if (grey[y * ww + x] > inkThreshold) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < x0 || t.w <= 0 || t.h <= 0)
        return std::nullopt;
    const std::int64_t iw = x1 - x0 + 1, ih = y1 - y0 + 1;
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(iw * ih));
    for (std::int64_t y = 0; y < ih; ++y)
        for (std::int64_t x = 0; x < iw; ++x)
            ink[static_cast<std::size_t>(y * iw + x)] = grey[(y + y0) * ww + x + x0] > inkThreshold ? 1 : 0;
    ScaledInk out;
    out.w = std::max<std::int64_t>(1, std::llround(static_cast<double>(iw * t.h) / static_cast<double>(ih)));
    out.scale = static_cast<double>(out.w) / static_cast<double>(iw);
    out.x0 = x0;
    const Mask m = resample(iw, ih, ink.data(), out.w, t.h);
    const std::int64_t offset = t.w - out.w; // target column of a scaled column, anchored right
    out.ink.assign(static_cast<std::size_t>(out.w) + 1, 0);
    out.left = out.right = out.ink;
    for (std::int64_t x = 0; x < out.w; ++x) {
        double c = 0, l = 0, r = 0;
        for (std::int64_t y = 0; y < t.h; ++y) {
            if (!m.d[static_cast<std::size_t>(y * out.w + x)])
                continue;
            c += 1;
            if (x < t.w && t.d[static_cast<std::size_t>(y * t.w + x)])
                l += 1;
            if (x + offset >= 0 && x + offset < t.w && t.d[static_cast<std::size_t>(y * t.w + x + offset)])
                r += 1;
        }
        const auto at = static_cast<std::size_t>(x);
        out.ink[at + 1] = out.ink[at] + c;
        out.left[at + 1] = out.left[at] + l;
        out.right[at + 1] = out.right[at] + r;
    }
    return out;
}

// The break whose drawing likely overlaps the target best, estimated from one drawing (the
// window `window` of `grey`): its ink scaled to the target's height at its own aspect, the
// pieces before and after each break compared column by column with the target, the first from
// the target's left edge, the second up to its right edge (where a broken drawing fitted to the
// target's width puts them), each character's columns from its pen position (at a quarter of an
// em up, the shear's lean added). A break that leaves out the only glyph reaching some height
// (a lone descender, whose tail may reach under its neighbour; by more than a twentieth of the
// height) changes the scale: it is estimated on its own broken drawing. A cheap guide, a drawing for all breaks: the break chosen
// is then drawn and compared exactly.
std::optional<Break> likeliestBreak(const Breakable& d, const DrawnWindow& window, const std::uint8_t* grey,
                                    const Target& target, double shear, double size) {
    const Mask& t = target.norm;
    const auto whole = scaledInk(grey, window.w, window.h, t);
    if (!whole)
        return std::nullopt;
    double targetInk = 0;
    for (const auto v : t.d)
        targetInk += v ? 1 : 0;
    const double pen = static_cast<double>(penOrigin(size).x) + shear * 0.25 * size * 64.0;
    const auto slotOf = [&](std::uint32_t byte) {
        return static_cast<std::int64_t>(std::lower_bound(d.clusters.begin(), d.clusters.end(), byte) -
                                         d.clusters.begin());
    };
    const auto windowColumn = [&](std::int64_t slot, std::int64_t x0) {
        return std::llround((pen + static_cast<double>(d.begins[static_cast<std::size_t>(slot)])) / 64.0 -
                            static_cast<double>(x0));
    };
    // Each character's glyphs' vertical extent (outline points; a shear leaves heights as they
    // are), and the whole run's.
    const auto characters = static_cast<std::size_t>(d.clusters.size()) - 1;
    std::vector<FT_Pos> low(characters, std::numeric_limits<FT_Pos>::max()), high(characters, std::numeric_limits<FT_Pos>::min());
    for (const PreparedRun::Glyph& g : d.run.glyphs)
        for (std::size_t k = g.firstPoint; k < g.firstPoint + g.points; ++k) {
            const auto c = static_cast<std::size_t>(g.slot);
            low[c] = std::min(low[c], d.run.points[k].y);
            high[c] = std::max(high[c], d.run.points[k].y);
        }
    const FT_Pos allLow = *std::min_element(low.begin(), low.end()), allHigh = *std::max_element(high.begin(), high.end());
    thread_local RenderScratch aside;
    std::optional<Break> best;
    double bestOverlap = -1;
    for (const Break b : insideBreaks(d)) {
        const std::int64_t from = slotOf(b.begin), to = slotOf(b.end);
        FT_Pos restLow = std::numeric_limits<FT_Pos>::max(), restHigh = std::numeric_limits<FT_Pos>::min();
        for (std::int64_t c = 0; c < static_cast<std::int64_t>(characters); ++c)
            if (c < from || c >= to) {
                restLow = std::min(restLow, low[static_cast<std::size_t>(c)]);
                restHigh = std::max(restHigh, high[static_cast<std::size_t>(c)]);
            }
        if (restHigh < restLow)
            continue; // nothing with an outline is left to draw
        double overlap = 0;
        // Under a twentieth of the height (an overshoot, a serif): the whole drawing's scale.
        if ((allHigh - restHigh) + (restLow - allLow) <= (allHigh - allLow) / 20) {
            const std::size_t a = whole->column(windowColumn(from, window.x0));
            const std::size_t e = std::max(a, whole->column(windowColumn(to, window.x0)));
            // The room the fit leaves between the pieces: a break whose pieces would overlap is
            // squeezed as a whole (brokenAt), not one to choose.
            const double room = static_cast<double>(e) + static_cast<double>(t.w - whole->w) - static_cast<double>(a);
            if (room < misreadMinGap * size * whole->scale)
                continue;
            overlap = whole->overlap(a, e, targetInk);
        } else {
            // Drawn without the letters left out, the right piece closed up to the left one.
            const PreparedRun broken = brokenRun(d, from, to, 0);
            const auto w = drawWindow(broken, shear, size, aside);
            if (!w)
                continue;
            const auto own = scaledInk(aside.window.data(), w->w, w->h, t);
            if (!own)
                continue;
            const std::size_t a = own->column(windowColumn(from, w->x0));
            if (static_cast<double>(t.w - own->w) < misreadMinGap * size * own->scale)
                continue;
            overlap = own->overlap(a, a, targetInk);
        }
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = b;
        }
    }
    return best;
}

// Absent when the face cannot draw the target, or the text has under two characters or runs
// right to left. Its whole comparison and likeliest break are then made at a shear (drawnAt).
std::optional<Breakable> breakable(const Font& font, const Target& target, bool ends) {
    std::optional<std::size_t> form;
    for (std::size_t k = 0; k < target.texts.size() && !form; ++k)
        if (fontCovers(font, target.alphabets.empty() ? target.texts[k] : target.alphabets[k]))
            form = k;
    if (!form)
        return std::nullopt;
    const GlyphRun shaped = font.shape(target.texts[*form]);
    const std::vector<std::int64_t> slots = characterSlots(shaped);
    const std::int64_t characters = slots.empty() ? 0 : slots.back() + 1;
    if (characters < 2)
        return std::nullopt;
    Breakable d;
    d.begins.assign(static_cast<std::size_t>(characters) + 1, 0);
    d.clusters.assign(static_cast<std::size_t>(characters) + 1, 0);
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (i == 0 || slots[i] != slots[i - 1]) {
            d.begins[static_cast<std::size_t>(slots[i])] = shaped.glyphs[i].x;
            d.clusters[static_cast<std::size_t>(slots[i])] = shaped.glyphs[i].cluster;
        }
    d.begins.back() = shaped.width;
    d.clusters.back() = static_cast<std::uint32_t>(target.texts[*form].size());
    if (!std::is_sorted(d.begins.begin(), d.begins.end()) ||
        std::adjacent_find(d.clusters.begin(), d.clusters.end(), std::greater_equal<>()) != d.clusters.end())
        return std::nullopt;
    auto run = prepareRun(font, shaped);
    if (!run)
        return std::nullopt;
    d.run = std::move(*run);
    d.leftEnd = !target.cutBefore;
    d.rightEnd = !target.cutAfter;
    d.ends = ends && target.words.empty() && !d.run.points.empty() && (d.leftEnd || d.rightEnd);
    if (d.ends) {
        const auto [lo, hi] = std::minmax_element(d.run.points.begin(), d.run.points.end(),
                                                  [](const FT_Vector& a, const FT_Vector& b) { return a.x < b.x; });
        d.inkLeft = lo->x;
        d.inkRight = hi->x;
    }
    return d;
}

// The drawing at one shear: compared whole, and its likeliest break. False when it does not draw.
bool drawnAt(Breakable& d, const Target& target, double shear, double size, RenderScratch& scratch) {
    const auto window = drawWindow(d.run, shear, size, scratch);
    if (!window)
        return false;
    d.likeliest = likeliestBreak(d, *window, scratch.window.data(), target, shear, size);
    const auto whole = compareTarget(d.run, shear, size, target, scratch);
    if (!whole || whole->inkH <= 0 || (!d.likeliest && !d.ends))
        return false;
    d.whole = *whole;
    return true;
}

// Every break of a drawing inside its line: at most misreadSkipped characters left out, with a
// drawn character on either side.
std::vector<Break> insideBreaks(const Breakable& d) {
    std::vector<Break> out;
    const auto characters = static_cast<std::int64_t>(d.clusters.size()) - 1;
    const auto at = [&](std::int64_t slot) { return d.clusters[static_cast<std::size_t>(slot)]; };
    for (std::int64_t skipped = 0; skipped <= misreadSkipped; ++skipped)
        for (std::int64_t from = 1; from + skipped < characters; ++from)
            out.push_back({at(from), at(from + skipped)});
    return out;
}

// With Breakable::ends, every break at the line's ends: at most misreadSkipped characters left
// out at either end, the letter the picture has there given room. A window of a long line's
// words is broken only at the line's own ends that it holds, not where it was cut.
std::vector<Break> endBreaks(const Breakable& d) {
    std::vector<Break> out;
    if (!d.ends)
        return out;
    const auto characters = static_cast<std::int64_t>(d.clusters.size()) - 1;
    const auto at = [&](std::int64_t slot) { return d.clusters[static_cast<std::size_t>(slot)]; };
    for (std::int64_t skipped = 0; skipped <= misreadSkipped && skipped < characters; ++skipped) {
        if (d.leftEnd)
            out.push_back({at(0), at(skipped)});
        if (d.rightEnd)
            out.push_back({at(characters - skipped), at(characters)});
    }
    return out;
}

// The breaks each face draws exactly at a shear: the likeliest inside the line, and with
// Breakable::ends every break at its ends (a handful), so that every face is seen broken at the
// same ends: an estimate that chose among them would favour whichever faces it happened to judge
// right.
std::vector<Break> candidates(const Breakable& d) {
    std::vector<Break> out;
    if (d.likeliest)
        out.push_back(*d.likeliest);
    const std::vector<Break> ends = endBreaks(d);
    out.insert(out.end(), ends.begin(), ends.end());
    return out;
}

// The run broken at characters [from, to): those left out, every glyph from `to` on moved as a
// block so that it begins `gap` (26.6 pixels) after where character `from` began.
PreparedRun brokenRun(const Breakable& d, std::int64_t from, std::int64_t to, std::int64_t gap, bool room) {
    const PreparedRun& run = d.run;
    const std::int64_t shift =
        d.begins[static_cast<std::size_t>(from)] + gap - d.begins[static_cast<std::size_t>(to)];
    PreparedRun out;
    out.points = run.points;
    out.tags = run.tags;
    out.contours = run.contours;
    out.inkBottom = run.inkBottom; // the picture's line still has the letter the drawing leaves out
    out.inkTop = run.inkTop;
    out.ownSize = run.ownSize;
    out.characters = run.characters - (to - from);
    out.width = std::max<std::int64_t>(0, run.width + shift);
    // Broken at an end: with `room`, the letter left out there (or missing from the text) keeps
    // its room, the whole drawing's ink edge on the left, moved with the rest on the right.
    const auto characters = static_cast<std::int64_t>(d.begins.size()) - 1;
    if (room && d.ends && from == 0)
        out.reachLeft = out.reachRight = d.inkLeft;
    else if (room && d.ends && to == characters)
        out.reachLeft = out.reachRight = d.inkRight + shift;
    out.glyphs.reserve(run.glyphs.size());
    for (const PreparedRun::Glyph& g : run.glyphs) {
        if (g.slot >= from && g.slot < to)
            continue;
        PreparedRun::Glyph kept = g;
        if (g.slot >= to) {
            kept.slot -= to - from;
            for (std::size_t k = g.firstPoint; k < g.firstPoint + g.points; ++k)
                out.points[k].x += shift;
        }
        out.glyphs.push_back(kept);
    }
    return out;
}

// The drawing broken at `b`, the room between its pieces fitted so that it is as wide as the
// target (the face's letters taken as wide as the picture's, within misreadMinGap ...
// misreadMaxGap), then moved by misreadGapStep while the overlap grows, at most `refineSteps`
// times each way. Absent where the face has no character boundary at b's bytes, or the drawing
// does not compare.
std::optional<Comparison> brokenAt(const Breakable& d, const Target& target, Break b, double shear, double size,
                                   RenderScratch& scratch, int refineSteps) {
    const auto slotOf = [&](std::uint32_t byte) -> std::optional<std::int64_t> {
        const auto at = std::lower_bound(d.clusters.begin(), d.clusters.end(), byte);
        if (at == d.clusters.end() || *at != byte)
            return std::nullopt;
        return at - d.clusters.begin();
    };
    const auto from = slotOf(b.begin), to = slotOf(b.end);
    const auto characters = static_cast<std::int64_t>(d.clusters.size()) - 1;
    if (!from || !to || *to < *from || *to - *from > misreadSkipped)
        return std::nullopt;
    if ((*from < 1 || *to >= characters) &&
        !(d.ends && (*from == 0) != (*to == characters) && (*from == 0 ? d.leftEnd : d.rightEnd)))
        return std::nullopt;
    const double aspect = target.aspect <= 0.001 ? 0.001 : target.aspect;
    const double closed = static_cast<double>(d.whole.inkW) * 64.0 -
                          static_cast<double>(d.begins[static_cast<std::size_t>(*to)] -
                                              d.begins[static_cast<std::size_t>(*from)]);
    const double wanted = aspect * static_cast<double>(d.whole.inkH) * 64.0;
    const std::int64_t least = trackingStep(misreadMinGap, size), most = trackingStep(misreadMaxGap, size);
    std::int64_t gap = std::clamp<std::int64_t>(std::llround(wanted - closed), least, most);
    auto best = compareTarget(brokenRun(d, *from, *to, gap), shear, size, target, scratch);
    if (!best || best->inkH <= 0)
        return std::nullopt;
    // The fit took the whole drawing's height; the letters left out may have been its only
    // descender or ascender. Fitted once more on the broken drawing's own ink, kept if better.
    const std::int64_t again = std::clamp<std::int64_t>(
        gap + std::llround((aspect * static_cast<double>(best->inkH) - static_cast<double>(best->inkW)) * 64.0), least,
        most);
    if (std::abs(again - gap) >= std::max<std::int64_t>(1, trackingStep(misreadGapStep, size)) / 2)
        if (const auto c = compareTarget(brokenRun(d, *from, *to, again), shear, size, target, scratch);
            c && c->overlap > best->overlap) {
            best = c;
            gap = again;
        }
    const std::int64_t unit = std::max<std::int64_t>(1, trackingStep(misreadGapStep, size));
    // A room that grew gives no step back: its first would draw the room before, whose overlap
    // was lower, and stop (as refineTracking).
    bool grew = false;
    for (const std::int64_t direction : {unit, -unit})
        for (int i = 0; i < refineSteps && !(direction < 0 && grew); ++i) {
            const std::int64_t next = gap + direction;
            if (next < least || next > most)
                break;
            const auto c = compareTarget(brokenRun(d, *from, *to, next), shear, size, target, scratch);
            if (!c || c->overlap <= best->overlap)
                break;
            best = c;
            gap = next;
            grew = grew || direction > 0;
        }
    // At an end, the room fitted takes all the difference of width between the face and the
    // picture, which moves every letter of the line's far side: a text with a character the
    // picture lacks (a stray quote, a letter read twice) is better seen closed up, the rest of its
    // drawing stretched to the line as a whole drawing is.
    if ((*from == 0 || *to == characters) && *to > *from)
        if (const auto c = compareTarget(brokenRun(d, *from, *to, 0, false), shear, size, target, scratch);
            c && c->inkH > 0 && c->overlap > best->overlap)
            best = c;
    return best;
}

double ratioOf(const Comparison& c, const Target& target) {
    const double aspect = target.aspect <= 0.001 ? 0.001 : target.aspect;
    return (static_cast<double>(c.inkW) / static_cast<double>(c.inkH)) / aspect;
}

// Each face of a pass compared with each line marked in `lines` drawn broken at its likeliest
// break (likeliestBreak), at the slant of `shears` its broken drawing climbs to, the room refined
// by `refineSteps`. A line is
// taken as misread when the best broken overlap among the faces beats the best whole one by
// misreadGain (only a line whose best whole overlap is under `suspect` is tried, when that is
// above 0): a text read right gains little by being broken, a misread one gives its own face's
// letters back their places. On a misread line, each face's overlap (and its share of the width
// ratio) is its broken drawing's where that is better. `lines` keeps the misread ones.
void compareMisread(std::vector<Scored>& scored, const std::vector<Target>& targets, const std::vector<double>& shears,
                    double size, std::vector<bool>& lines, double suspect, int refineSteps, bool climbKept, bool ends,
                    const std::function<bool()>& cancelled) {
    const std::size_t n = targets.size();
    if (lines.size() != n)
        return;
    std::vector<double> bestWhole(n, 0.0);
    for (const Scored& s : scored)
        for (std::size_t ti = 0; ti < n && ti < s.result.perLine.size(); ++ti)
            bestWhole[ti] = std::max(bestWhole[ti], s.result.perLine[ti]);
    for (std::size_t ti = 0; ti < n; ++ti)
        if (suspect > 0 && bestWhole[ti] >= suspect)
            lines[ti] = false;
    if (std::find(lines.begin(), lines.end(), true) == lines.end())
        return;
    struct BrokenLine {
        double overlap = 0, ratio = 0, wholeRatio = 0;
    };
    std::vector<std::vector<std::optional<BrokenLine>>> broken(scored.size());
    std::vector<std::optional<double>> brokenShear(scored.size()); // a single line's, where broken
    tbb::parallel_for(std::size_t{0}, scored.size(), [&](std::size_t k) {
        const MatchResult& r = scored[k].result;
        broken[k].resize(n);
        if (cancelled())
            return;
        const auto font = Font::create(r.face.postScriptName, size);
        if (!font || r.perLine.size() != n)
            return;
        thread_local RenderScratch scratch;
        for (std::size_t ti = 0; ti < n; ++ti) {
            if (!lines[ti])
                continue;
            auto d = breakable(*font, targets[ti], ends);
            if (!d)
                continue;
            // The broken drawing's own slant, climbed from upright and (with climbKept) from the
            // face's kept one: a misread text's whole drawings lean wherever its misplaced letters
            // overlap best. The quick pass climbs from upright alone: as many drawings fewer a
            // face, the same ranks (README).
            struct AtShear {
                Comparison whole, broken;
                Break at;
            };
            std::vector<std::optional<AtShear>> seen(shears.size());
            std::vector<bool> tried(shears.size(), false);
            const auto at = [&](std::size_t si) -> double {
                if (!tried[si]) {
                    tried[si] = true;
                    if (drawnAt(*d, targets[ti], shears[si], size, scratch))
                        for (const Break b : candidates(*d))
                            if (const auto c = brokenAt(*d, targets[ti], b, shears[si], size, scratch, 0);
                                c && (!seen[si] || c->overlap > seen[si]->broken.overlap))
                                seen[si] = AtShear{d->whole, *c, b};
                }
                return seen[si] ? seen[si]->broken.overlap : -1.0;
            };
            for (const double from : {0.0, climbKept ? r.shear : 0.0}) {
                std::size_t si = nearestShear(shears, from);
                for (;;) {
                    const double here = at(si);
                    std::size_t next = si;
                    if (si > 0 && at(si - 1) > here)
                        next = si - 1;
                    if (si + 1 < shears.size() && at(si + 1) > std::max(here, next != si ? at(next) : -1.0))
                        next = si + 1;
                    if (next == si)
                        break;
                    si = next;
                }
            }
            std::optional<std::size_t> bestShear;
            for (std::size_t si = 0; si < shears.size(); ++si)
                if (seen[si] && (!bestShear || seen[si]->broken.overlap > seen[*bestShear]->broken.overlap))
                    bestShear = si;
            if (!bestShear)
                continue;
            const AtShear& chosen = *seen[*bestShear];
            Comparison c = chosen.broken;
            if (refineSteps > 0) {
                d->whole = chosen.whole;
                if (const auto refined = brokenAt(*d, targets[ti], chosen.at, shears[*bestShear], size, scratch, refineSteps))
                    c = *refined;
            }
            broken[k][ti] = BrokenLine{c.overlap, ratioOf(c, targets[ti]), ratioOf(chosen.whole, targets[ti])};
            if (n == 1)
                brokenShear[k] = shears[*bestShear];
        }
    });
    if (cancelled())
        return;
    for (std::size_t ti = 0; ti < n; ++ti) {
        if (!lines[ti])
            continue;
        double best = 0;
        for (const auto& b : broken)
            if (b[ti])
                best = std::max(best, b[ti]->overlap);
        lines[ti] = best > bestWhole[ti] * (1 + misreadGain);
    }
    for (std::size_t k = 0; k < scored.size(); ++k) {
        MatchResult& r = scored[k].result;
        bool changed = false;
        for (std::size_t ti = 0; ti < n && ti < r.perLine.size(); ++ti)
            if (lines[ti] && broken[k][ti] && broken[k][ti]->overlap > r.perLine[ti]) {
                r.perLine[ti] = broken[k][ti]->overlap;
                // A single line's slant and width are its broken drawing's; of several lines, the
                // line's share of the width ratio moves from its whole drawing's to its broken one's.
                if (brokenShear[k]) {
                    r.shear = *brokenShear[k];
                    r.widthRatio = broken[k][ti]->ratio;
                } else {
                    r.widthRatio += (broken[k][ti]->ratio - broken[k][ti]->wholeRatio) / static_cast<double>(n);
                }
                // Drawn with the face's own spacing and kerning.
                if (ti < r.lineTracking.size())
                    r.lineTracking[ti] = 0;
                if (ti < r.lineUnkerned.size())
                    r.lineUnkerned[ti] = false;
                changed = true;
            }
        if (changed) {
            rescore(r);
            if (!r.lineTracking.empty())
                r.tracking = std::accumulate(r.lineTracking.begin(), r.lineTracking.end(), 0.0) /
                             static_cast<double>(r.lineTracking.size());
        }
    }
}

// The lines the scan compares when RankOptions::viewSearch is on: each enabled line with a text
// whose geometry the straightening could not read, seen as its best view (below) when that beats
// it as it is by viewGain. A view is judged by the mean of the best keystoneFitTop overlaps
// among every face's quick pass (the coarse size and shears, each face's own best slant for it
// and its own spacing): the faces that overlap a line as found best are those its turn or
// keystone favours, so that the quick pass's best alone would always judge the line as found
// best; the catalogue's best on each view are that view's own. The views: turned by viewTurns
// either way and under viewKeystones either way, then under each keystone at the best turn and the
// next one beyond it. Absent when no line changes.
std::optional<std::vector<RefLine>> viewedLines(const std::vector<RefLine>& lines, const std::vector<Face>& faces,
                                                 const RankOptions& options, const std::function<bool()>& cancelled) {
    struct View {
        std::size_t line;
        double degrees;
        double keystone;
    };
    // The compared lines (those that become targets), and those of them whose geometry is unread.
    std::vector<std::size_t> compared;
    std::vector<View> asFound;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].enabled || lines[i].text.empty())
            continue;
        compared.push_back(i);
        if (lines[i].geometryUnread && !lines[i].straight)
            asFound.push_back({i, 0, 0});
    }
    if (asFound.empty() || faces.empty())
        return std::nullopt;
    const TextBudget budget = textBudget(options);
    const ExtractOptions* pictured = options.pictureSize ? &options.extract : nullptr;
    const std::vector<double> coarse(coarseShears.begin(), coarseShears.end());
    const std::size_t top = std::min(faces.size(), keystoneFitTop);
    // Each view's crowd score; absent where the line cannot be seen so. With `spacing`, each face
    // also letter-spaced, as the scan then compares the line.
    const auto judge = [&](const std::vector<View>& views, bool spacing) {
        std::vector<std::optional<double>> out(views.size());
        // Each view's target made among all the lines, as the quick pass makes it (a long text's
        // window of words depends on all of them).
        std::vector<Target> targets;
        std::vector<std::size_t> seenView;
        for (std::size_t v = 0; v < views.size(); ++v) {
            std::vector<RefLine> variant = lines;
            RefLine& line = variant[views[v].line];
            if (views[v].degrees != 0 || views[v].keystone != 0) {
                auto s = withKeystone(line, views[v].keystone, views[v].degrees);
                if (!s)
                    continue;
                line.straight = std::move(*s);
            }
            std::vector<Target> all = makeWindowTargets(variant, coarseTargetHeight, budget.quick, options.words, pictured);
            if (all.size() != compared.size())
                return out;
            const auto at = std::find(compared.begin(), compared.end(), views[v].line) - compared.begin();
            targets.push_back(std::move(all[static_cast<std::size_t>(at)]));
            seenView.push_back(v);
        }
        if (targets.empty())
            return out;
        // [face][target]: each face's own best overlap with each view (0 where not drawn).
        std::vector<std::vector<double>> overlaps(faces.size());
        tbb::parallel_for(std::size_t{0}, faces.size(), [&](std::size_t k) {
            overlaps[k].assign(targets.size(), 0.0);
            if (cancelled())
                return;
            // Each face with its own spacing: the views differ in their geometry, not their
            // spacing, and the spacing search would draw every view twice (the same views won on
            // the stress sets with and without it, at about half the time).
            LineScores scores;
            scoreFace(faces[k], targets, coarse, coarseSize, &scores, spacing,
                      options.climbSlants ? std::optional<double>(0.0) : std::nullopt);
            for (std::size_t t = 0; t < scores.size() && t < targets.size(); ++t)
                if (scores[t])
                    overlaps[k][t] = scores[t]->overlap;
        });
        std::vector<double> o(faces.size());
        for (std::size_t t = 0; t < targets.size(); ++t) {
            for (std::size_t k = 0; k < faces.size(); ++k)
                o[k] = overlaps[k][t];
            std::partial_sort(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(top), o.end(), std::greater<>());
            double sum = 0;
            for (std::size_t k = 0; k < top; ++k)
                sum += o[k];
            out[seenView[t]] = sum / static_cast<double>(top);
        }
        return out;
    };
    // The first round's views, all lines at once.
    std::vector<View> first;
    for (const View& line : asFound) {
        first.push_back(line);
        for (const double degrees : viewTurns)
            for (const double sign : {-1.0, 1.0})
                first.push_back({line.line, sign * degrees, 0});
        for (const double keystone : viewKeystones)
            for (const double sign : {-1.0, 1.0})
                first.push_back({line.line, 0, sign * keystone});
    }
    const auto firstScores = judge(first, false);
    if (cancelled())
        return std::nullopt;
    // Per line: its score as found, its best view so far, and its best turn.
    struct Best {
        double asFound = 0;
        View view{};
        double score = 0;
        double degrees = 0;
        double turnScore = 0;
    };
    std::vector<Best> best(asFound.size());
    for (std::size_t l = 0, v = 0; l < asFound.size(); ++l) {
        const std::size_t views = 1 + 2 * (viewTurns.size() + viewKeystones.size());
        if (!firstScores[v])
            return std::nullopt;
        Best& b = best[l];
        b.asFound = b.score = b.turnScore = *firstScores[v];
        b.view = asFound[l];
        for (std::size_t k = v + 1; k < v + views; ++k) {
            if (!firstScores[k])
                continue;
            if (*firstScores[k] > b.score) {
                b.score = *firstScores[k];
                b.view = first[k];
            }
            if (first[k].keystone == 0 && *firstScores[k] > b.turnScore) {
                b.turnScore = *firstScores[k];
                b.degrees = first[k].degrees;
            }
        }
        v += views;
    }
    // Every keystone again at each line's best turn, when it has one, and at the next turn of the
    // grid beyond it (a keystone left in the line moves the best turn alone toward none).
    std::vector<View> second;
    for (std::size_t l = 0; l < asFound.size(); ++l) {
        if (best[l].degrees == 0)
            continue;
        const auto at = std::find(viewTurns.begin(), viewTurns.end(), std::abs(best[l].degrees));
        for (auto turn = at; turn != viewTurns.end() && turn <= at + 1; ++turn)
            for (const double keystone : viewKeystones)
                for (const double sign : {-1.0, 1.0})
                    second.push_back({asFound[l].line, std::copysign(*turn, best[l].degrees), sign * keystone});
    }
    if (!second.empty()) {
        const auto secondScores = judge(second, false);
        if (cancelled())
            return std::nullopt;
        for (std::size_t k = 0; k < second.size(); ++k)
            for (Best& b : best)
                if (b.view.line == second[k].line && secondScores[k] && *secondScores[k] > b.score) {
                    b.score = *secondScores[k];
                    b.view = second[k];
                }
    }
    // A view chosen without the spacing search must still win with it, where the scan searches
    // spacing: on letter-spaced lettering no drawing with the face's own spacing fits, and among
    // such poor overlaps a view wins by chance (tracked "Shaped", seen as a keystone, left its
    // face at 0.35 against 0.89 on the line as found). The line as found and its chosen view are
    // judged again, every face also letter-spaced.
    std::vector<bool> taken(best.size(), false);
    std::vector<View> confirm;
    for (std::size_t l = 0; l < best.size(); ++l) {
        const Best& b = best[l];
        taken[l] = !(b.view.degrees == 0 && b.view.keystone == 0) && b.score > b.asFound * (1 + viewGain);
        if (taken[l] && options.spacing) {
            confirm.push_back(asFound[l]);
            confirm.push_back(b.view);
        }
    }
    if (!confirm.empty()) {
        const auto spaced = judge(confirm, true);
        if (cancelled())
            return std::nullopt;
        for (std::size_t l = 0, c = 0; l < best.size(); ++l) {
            if (!taken[l])
                continue;
            taken[l] = spaced[c] && spaced[c + 1] && *spaced[c + 1] > *spaced[c] * (1 + viewGain);
            c += 2;
        }
    }
    std::vector<RefLine> out = lines;
    bool any = false;
    for (std::size_t l = 0; l < best.size(); ++l) {
        const Best& b = best[l];
        if (!taken[l])
            continue;
        if (auto s = withKeystone(out[b.view.line], b.view.keystone, b.view.degrees)) {
            out[b.view.line].straight = std::move(*s);
            any = true;
        }
    }
    if (!any)
        return std::nullopt;
    return out;
}

std::vector<MatchResult> rankSeen(const std::vector<RefLine>& lines, const std::vector<Face>& faces,
                                  const ProgressCallback& onProgress, const CancelCheck& isCancelled,
                                  const RankOptions& options, const PassObserver* observer);

} // namespace

std::vector<double> secondPassShears(const RankOptions& options) {
    if (options.halfSlants)
        return {halfStepShears.begin(), halfStepShears.end()};
    return {fineShears.begin(), fineShears.end()};
}

std::size_t secondPassClimbStride(const RankOptions& options) { return options.halfSlants ? 2 : 1; }

std::vector<Target> fineTargets(const std::vector<RefLine>& lines, const RankOptions& options) {
    std::vector<Target> targets = makeWindowTargets(lines, fineTargetHeight, textBudget(options).fine, options.words,
                                                    options.pictureSize ? &options.extract : nullptr, options.blurred,
                                                    options.blurredStraightened);
    for (Target& t : targets) {
        t.hinted = options.hinted && t.pixelHeight > 0;
        t.unkerned = options.unkerned;
        t.apart = options.lettersApart;
    }
    return targets;
}

std::vector<Target> coarseTargets(const std::vector<RefLine>& lines, const RankOptions& options) {
    std::vector<Target> targets = makeWindowTargets(lines, coarseTargetHeight, textBudget(options).quick, options.words,
                                                    options.pictureSize ? &options.extract : nullptr);
    for (Target& t : targets)
        t.apart = options.lettersApart;
    return targets;
}

std::vector<MatchResult> rank(const std::vector<RefLine>& lines, const std::vector<Face>& faces,
                              const ProgressCallback& onProgress, const CancelCheck& isCancelled,
                              const RankOptions& options, const PassObserver* observer) {
    if (options.viewSearch) {
        const auto cancelled = [&] { return isCancelled && isCancelled(); };
        if (const auto viewed = viewedLines(lines, faces, options, cancelled)) {
            if (cancelled())
                return {};
            return rankSeen(*viewed, faces, onProgress, isCancelled, options, observer);
        }
        if (cancelled())
            return {};
    }
    return rankSeen(lines, faces, onProgress, isCancelled, options, observer);
}

namespace {

// rank on the lines as the scan compares them.
std::vector<MatchResult> rankSeen(const std::vector<RefLine>& lines, const std::vector<Face>& faces,
                                  const ProgressCallback& onProgress, const CancelCheck& isCancelled,
                                  const RankOptions& options, const PassObserver* observer) {
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    const std::vector<Target> quickTargets = coarseTargets(lines, options);
    if (quickTargets.empty() || faces.empty())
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
        auto s = scoreFace(faces[i], quickTargets, coarse, coarseSize, observed ? &lineScores : nullptr, options.spacing,
                           options.climbSlants ? std::optional<double>(0.0) : std::nullopt);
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

    // Misread lines: those whose best overlap is low compared broken by every face, and kept so
    // where that finds the text misread.
    std::vector<bool> misread(quickTargets.size(), options.misreads);
    if (options.misreads && !cancelled())
        compareMisread(first, quickTargets, coarse, coarseSize, misread, misreadSuspect, misreadCoarseSteps, false,
                       options.misreadEnds, cancelled);
    if (options.misreads && cancelled())
        return {};
    orderBestFirst(first);
    // The second pass's faces, and as many as the keystone fit reads; the fit's choice of faces
    // reads `first` itself.
    const std::size_t head =
        std::min(first.size(), options.keystoneFit ? std::max(options.fineCount, keystoneFitCount) : options.fineCount);
    std::vector<MatchResult> kept;
    kept.reserve(head);
    for (std::size_t k = 0; k < head; ++k)
        kept.push_back(first[k].result);
    std::optional<std::vector<RefLine>> fitted;
    std::vector<double> fittedShifts;
    if (options.keystoneFit && !cancelled())
        fitted = fitKeystones(lines, kept, options, &fittedShifts);
    if (fitted && options.fitChoosesFaces &&
        (options.smallLinesFitFurther || fitChangedLargeLine(lines, fittedShifts, options)) && !cancelled())
        kept = chosenWithFit(first, faces, *fitted, options);
    else if (kept.size() > options.fineCount)
        kept.resize(options.fineCount);

    const std::vector<Target> secondTargets = fineTargets(lines, options);
    const std::vector<double> fine = secondPassShears(options);
    std::mutex secondLock;
    std::vector<Scored> second;
    tbb::parallel_for(std::size_t{0}, kept.size(), [&](std::size_t i) {
        if (cancelled())
            return;
        LineScores lineScores;
        const bool observed = observer && observer->fine;
        std::vector<LineOutlines> outlines;
        auto s = scoreFaceWith(kept[i].face, secondTargets, fine, fineSize, observed ? &lineScores : nullptr,
                               options.spacing, options.climbSlants ? std::optional<double>(kept[i].shear) : std::nullopt,
                               true, options.outlines ? &outlines : nullptr, secondPassClimbStride(options));
        if (observed)
            observer->fine(kept[i].face, std::move(lineScores));
        if (options.outlines && !outlines.empty())
            options.outlines->impl().add(kept[i].face.postScriptName, std::move(outlines));
        if (s) {
            std::lock_guard lock(secondLock);
            second.push_back({i, makeResult(kept[i].face, std::move(*s))});
        }
    });
    // The lines the quick pass found misread, compared so again at the fine size.
    if (std::find(misread.begin(), misread.end(), true) != misread.end() && !cancelled())
        compareMisread(second, secondTargets, fine, fineSize, misread, 0, misreadGapSteps, true, options.misreadEnds,
                       cancelled);
    const bool refit = options.keystoneFit && options.keystoneRefit;
    if ((!options.keystoneSearch && !fitted && !refit) || cancelled())
        return sortedByScore(std::move(second));
    // Each face's own overlaps with the lines as found, by its place in the second pass's input.
    std::vector<std::vector<double>> own;
    if (refit) {
        own.resize(kept.size());
        for (const Scored& s : second)
            own[s.index] = s.result.perLine;
    }
    if (options.keystoneSearch || fitted)
        searchKeystones(second, lines, options, fitted ? &*fitted : nullptr, options.keystoneSearch);
    if (!refit || cancelled())
        return sortedByScore(std::move(second));
    orderBestFirst(second);
    if (fittedShifts.empty()) {
        std::size_t n = 0;
        for (const RefLine& line : lines)
            n += line.enabled && !line.text.empty() ? 1 : 0;
        fittedShifts.assign(n, 0.0);
    }
    std::vector<bool> refittedLines;
    if (const auto refitted = refitKeystones(lines, second, fittedShifts, options, refittedLines);
        refitted && !cancelled())
        compareRefitted(second, own, *refitted, refittedLines, options);
    return sortedByScore(std::move(second));
}

} // namespace

SlantWidth slantWidth(const MatchResult& result) {
    return {std::atan(result.shear) * 180.0 / std::numbers::pi, result.widthRatio};
}

} // namespace MatchEngine
