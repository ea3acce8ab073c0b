// The comparison targets, and the straightforward renderer: a whole canvas drawn glyph by glyph.
#include "engine/render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/composite.h"
#include "engine/prepared_run.h"
#include "engine/render_internal.h"
#include "engine/tuning.h"

namespace MatchEngine {

// The given text is always form 0, and each added form differs from it because it is made only
// when there is something to replace. A text holding both apostrophes yields three forms: as
// given, all U+2019, all U+0027.
std::vector<std::string> textVariants(const std::string& text) {
    static const std::string typewriter = "'";
    static const std::string typographic = "\u2019";
    // Works on bytes, so the two apostrophes may differ in length. The search resumes after the
    // inserted text, so a replacement is never itself searched.
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        return s;
    };
    std::vector<std::string> variants{text};
    if (text.find(typewriter) != std::string::npos)
        variants.push_back(replaceAll(text, typewriter, typographic));
    if (text.find(typographic) != std::string::npos)
        variants.push_back(replaceAll(text, typographic, typewriter));
    return variants;
}

std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::round(v)); }

double maskAspect(const Mask& mask) {
    return mask.h < 1 ? 0.0 : static_cast<double>(mask.w) / static_cast<double>(mask.h);
}

// An aspect of 4.26 at height 64 gives 272.64, so 273 columns. A mask without rows has aspect 0
// and gets minTargetWidth.
std::int64_t targetWidth(double aspect, std::int64_t height) {
    return std::max<std::int64_t>(minTargetWidth, roundHalfAway(aspect * static_cast<double>(height)));
}

std::vector<Target> makeTargets(const std::vector<RefLine>& lines, std::int64_t S) {
    std::vector<Target> targets;
    for (const RefLine& line : lines) {
        // A skipped line leaves no placeholder, so a target's index is not its line's index.
        if (!line.enabled || line.text.empty())
            continue;
        Target t;
        const Mask& mask = line.compared();
        // Kept from before resampling, since the rounding and the minimum width mean the resampled
        // mask no longer gives it exactly.
        t.aspect = maskAspect(mask);
        t.norm = resample(mask.w, mask.h, mask.d.data(), targetWidth(t.aspect, S), S);
        t.texts = textVariants(line.text);
        targets.push_back(std::move(t));
    }
    return targets;
}

// The margins grow with the size and with the shear's magnitude, whichever way it leans. Fractions
// of a pixel are cut off, not rounded, before the minimum side applies.
CanvasGeometry canvasGeometry(double runWidthPx, double shear, double size) {
    CanvasGeometry g;
    g.w = std::max<std::int64_t>(
        minCanvasSide,
        static_cast<std::int64_t>(size * (canvasShearMarginPerEm * std::fabs(shear) + canvasMarginPerEm) + runWidthPx));
    g.h = std::max<std::int64_t>(minCanvasSide, static_cast<std::int64_t>(canvasHeightPerEm * size));
    return g;
}

namespace {

struct SpanTarget {
    std::uint8_t* pixels;   // the window's first row is its top
    std::int64_t stride;
    std::int64_t left;      // canvas column of the window's first column
    std::int64_t topRow;    // FreeType row (y up) of the window's first row
};

// Source-over of FreeType's coverage spans into the window. Full coverage and an empty pixel
// need no arithmetic.
void compositeSpans(int y, int count, const FT_Span* spans, void* user) {
    // Nothing here checks bounds: the clip box set by drawRun is what keeps the spans inside the
    // window.
    const auto* t = static_cast<const SpanTarget*>(user);
    // FreeType counts rows upwards and the window downwards. With topRow 89, a span at y 89 lands
    // in row 0 and one at y 80 in row 9. Taking off `left` lets the spans' canvas columns index
    // the row directly.
    std::uint8_t* row = t->pixels + (t->topRow - y) * t->stride - t->left;
    for (int i = 0; i < count; ++i) {
        const unsigned b = spans[i].coverage;
        std::uint8_t* p = row + spans[i].x;
        const int len = spans[i].len;
        if (b == 255) {
            std::memset(p, 255, static_cast<std::size_t>(len));
            continue;
        }
        for (int k = 0; k < len; ++k) {
            const unsigned a = p[k];
            if (a == 0) { // nothing drawn here yet: the common case
                p[k] = static_cast<std::uint8_t>(b);
                continue;
            }
            p[k] = sourceOver(a, b);
        }
    }
}

} // namespace

// In 16.16 fixed point, x gains shear * y and y stays. A shear of 0.25 is stored as 16384 and
// moves a point 40 pixels above the baseline 10 pixels right; points on the baseline do not move.
FT_Matrix shearMatrix(double shear) {
    return FT_Matrix{0x10000, static_cast<FT_Fixed>(std::lround(shear * 65536.0)), 0, 0x10000};
}

// In 26.6 pixels measured from the canvas's bottom left corner, y up, as FreeType's outlines are.
FT_Vector penOrigin(double size) {
    return FT_Vector{static_cast<FT_Pos>(std::lround(penLeftPerEm * size * 64.0)),
                     static_cast<FT_Pos>(std::lround(baselinePerEm * size * 64.0))};
}

// The outline belongs to the face's glyph slot and is moved in place, so it must be drawn before
// the next glyph is loaded from that face. Embedded bitmaps are refused because only an outline
// can be sheared.
FT_Outline* loadGlyphOutline(FT_Face face, const PlacedGlyph& glyph) {
    if (FT_Load_Glyph(face, glyph.glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(glyph.x), static_cast<FT_Pos>(glyph.y));
    return &slot->outline;
}

// Draws over whatever the window holds, so the caller clears it first. On false, the glyphs before
// the failing one are already drawn. `size` places only the pen here; the glyphs' scale is the one
// active in the face.
bool drawRun(const Font& font, const GlyphRun& run, double shear, double size, std::uint8_t* window,
             std::int64_t canvasHeight, const WindowBox& box) {
    FT_Face face = font.ftFace();
    const FT_Matrix m = shearMatrix(shear);
    const FT_Vector pen = penOrigin(size);
    // On a canvas 100 rows high, a window of rows 10 to 30 (end excluded) has its top at FreeType
    // row 89, and its clip box below runs from y 70 to 90.
    SpanTarget target{window, box.x1 - box.x0, box.x0, canvasHeight - 1 - box.y0};
    FT_Raster_Params params{};
    // Direct mode hands coverage spans to the callback instead of filling a bitmap, and the clip
    // flag is needed for clip_box to be heeded.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = compositeSpans;
    params.user = &target;
    // Clip box in FreeType's pixel coordinates (y up): the window's rows, bottom to top.
    params.clip_box = {static_cast<FT_Pos>(box.x0), static_cast<FT_Pos>(canvasHeight - box.y1),
                       static_cast<FT_Pos>(box.x1), static_cast<FT_Pos>(canvasHeight - box.y0)};
    for (const PlacedGlyph& glyph : run.glyphs) {
        FT_Outline* outline = loadGlyphOutline(face, glyph);
        if (!outline)
            return false;
        if (outline->n_points == 0)
            continue; // a blank glyph, such as a space
        // The glyph's offsets (applied on loading), then the shear about the baseline, then the
        // pen's origin.
        if (shear != 0.0)
            FT_Outline_Transform(outline, &m);
        FT_Outline_Translate(outline, pen.x, pen.y);
        params.source = outline;
        if (FT_Outline_Render(threadFreeTypeLibrary(), outline, &params) != 0)
            return false;
    }
    return true;
}

std::optional<Mask> renderRunReference(const Font& font, const GlyphRun& run, double shear, double size) {
    const CanvasGeometry g = canvasGeometry(static_cast<double>(run.width) / 64.0, shear, size);
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(g.w * g.h), 0);
    if (!drawRun(font, run, shear, size, canvas.data(), g.h, WindowBox{0, 0, g.w, g.h}))
        return std::nullopt;
    // Thresholded only once all glyphs are composited, so faint edges that overlap can count as
    // ink together. A level equal to inkThreshold is blank.
    for (auto& v : canvas)
        v = v > inkThreshold ? 1 : 0;
    return cropToInk(g.w, g.h, canvas.data());
}

// Neighbouring glyphs with the same cluster share a slot: clusters 0, 0, 1, 3 give slots 0, 0, 1,
// 2. Only a change is looked for, so clusters that descend, as in right-to-left runs, count the
// same way.
std::vector<std::int64_t> characterSlots(const GlyphRun& run) {
    std::vector<std::int64_t> slots;
    slots.reserve(run.glyphs.size());
    std::int64_t slot = -1;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        if (i == 0 || run.glyphs[i].cluster != run.glyphs[i - 1].cluster)
            ++slot;
        slots.push_back(slot);
    }
    return slots;
}

// Glyph positions are measured from the run's start, so the shifts accumulate: three characters at
// step 64 move by 0, 64 and 128, and the width grows by 192, the space after the last included. A
// negative step tightens, with the width held at 0 or more.
GlyphRun trackedRun(const GlyphRun& run, std::int64_t step) {
    GlyphRun out = run;
    const std::vector<std::int64_t> slots = characterSlots(run);
    for (std::size_t i = 0; i < out.glyphs.size(); ++i)
        out.glyphs[i].x += slots[i] * step;
    // Slots never decrease along the run, so the last one plus 1 is the number of characters.
    const std::int64_t characters = slots.empty() ? 0 : slots.back() + 1;
    out.width = std::max<std::int64_t>(0, run.width + characters * step);
    return out;
}

// 0.05 em at 100 pixels is 5 pixels, a step of 320.
std::int64_t trackingStep(double trackingEm, double size) { return roundHalfAway(trackingEm * size * 64.0); }

std::optional<Mask> renderTextMask(const std::string& text, const Font& font, double shear, double size,
                                   double tracking, bool kerned, bool apart) {
    if (text.empty())
        return std::nullopt;
    // Ligatures are settled at shaping, before any spacing is applied: the step passed to drawMask
    // can only move glyphs, not split a joined one.
    const auto run = prepareRun(font, font.shape(text, kerned, ligatedAt(tracking, apart)));
    if (!run)
        return std::nullopt;
    // One scratch per thread, reused from call to call, so concurrent calls do not share it.
    thread_local RenderScratch scratch;
    return drawMask(*run, shear, size, scratch, tracking == 0.0 ? 0 : trackingStep(tracking, size));
}

} // namespace MatchEngine

