#include "engine/prepared_run.h"

#include FT_BBOX_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "engine/composite.h"
#include "engine/render.h"
#include "engine/render_internal.h"
#include "engine/tuning.h"

namespace MatchEngine {
namespace {

// Appends one glyph's outline (points moved by `offset`) to the run as character slot `slot`,
// widening the run's vertical extent by the outline's, [yMin, yMax] before the move (none when
// yMax <= yMin).
void appendGlyph(PreparedRun& run, const FT_Vector* points, std::size_t pointCount, const char* tags,
                 const short* contours, std::size_t contourCount, int flags, FT_Pos yMin, FT_Pos yMax,
                 FT_Vector offset, std::int64_t slot) {
    if (yMax > yMin) {
        const bool first = run.inkTop <= run.inkBottom;
        run.inkBottom = first ? yMin + offset.y : std::min(run.inkBottom, yMin + offset.y);
        run.inkTop = first ? yMax + offset.y : std::max(run.inkTop, yMax + offset.y);
    }
    PreparedRun::Glyph g;
    g.firstPoint = run.points.size();
    g.points = pointCount;
    g.firstContour = run.contours.size();
    g.contours = contourCount;
    g.flags = flags;
    g.slot = slot;
    for (std::size_t k = 0; k < pointCount; ++k)
        run.points.push_back({points[k].x + offset.x, points[k].y + offset.y});
    run.tags.insert(run.tags.end(), tags, tags + pointCount);
    run.contours.insert(run.contours.end(), contours, contours + contourCount);
    run.glyphs.push_back(g);
}

} // namespace

std::optional<PreparedRun> prepareRun(const Font& font, const GlyphRun& run) {
    PreparedRun prepared;
    prepared.width = run.width;
    const std::vector<std::int64_t> slots = characterSlots(run);
    prepared.characters = slots.empty() ? 0 : slots.back() + 1;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        const PlacedGlyph& glyph = run.glyphs[i];
        // Loaded and moved by its offsets as drawRun does, before any shear.
        const FT_Outline* loaded = loadGlyphOutline(font.ftFace(), glyph);
        if (!loaded)
            return std::nullopt;
        const FT_Outline& outline = *loaded;
        if (outline.n_points == 0)
            continue; // a blank glyph
        FT_BBox box{};
        if (FT_Outline_Get_BBox(const_cast<FT_Outline*>(&outline), &box) != 0)
            box = {};
        appendGlyph(prepared, outline.points, static_cast<std::size_t>(outline.n_points), outline.tags,
                    outline.contours, static_cast<std::size_t>(outline.n_contours), outline.flags, box.yMin,
                    box.yMax, {0, 0}, slots[i]);
    }
    return prepared;
}

const std::optional<HintedGlyphs::Outline>* HintedGlyphs::find(std::int64_t ppem, unsigned glyph) const {
    const auto at = outlines_.find((static_cast<std::uint64_t>(ppem) << 32) | glyph);
    return at == outlines_.end() ? nullptr : &at->second;
}

const std::optional<HintedGlyphs::Outline>& HintedGlyphs::add(std::int64_t ppem, unsigned glyph,
                                                              std::optional<Outline> outline) {
    return outlines_.insert_or_assign((static_cast<std::uint64_t>(ppem) << 32) | glyph, std::move(outline))
        .first->second;
}

std::optional<PreparedRun> prepareHintedRun(const Font& font, const GlyphRun& run, std::int64_t ppem,
                                            HintedGlyphs* cache) {
    FT_Face face = font.ftFace();
    const double size = font.size();
    if (ppem < 1 || ppem > 0xFFFF || size <= 0)
        return std::nullopt;
    const double k = static_cast<double>(ppem) / size;
    const auto scaled = [k](std::int64_t v) { return static_cast<FT_Pos>(std::llround(static_cast<double>(v) * k)); };
    // The face is set to ppem at the first glyph that must be loaded, and back at the end.
    bool resized = false, sized = true;
    const auto load = [&](unsigned glyph) -> std::optional<HintedGlyphs::Outline> {
        if (!resized) {
            resized = true;
            sized = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(ppem * 64), 72, 72) == 0;
        }
        if (!sized || FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return std::nullopt;
        FT_Outline& o = face->glyph->outline;
        HintedGlyphs::Outline out;
        out.points.assign(o.points, o.points + o.n_points);
        out.tags.assign(o.tags, o.tags + o.n_points);
        out.contours.assign(o.contours, o.contours + o.n_contours);
        out.flags = o.flags;
        FT_BBox box;
        if (o.n_points > 0 && FT_Outline_Get_BBox(&o, &box) == 0)
            out.yMin = box.yMin, out.yMax = box.yMax;
        return out;
    };

    PreparedRun prepared;
    prepared.ownSize = ppem;
    prepared.width = scaled(run.width);
    const std::vector<std::int64_t> slots = characterSlots(run);
    prepared.characters = slots.empty() ? 0 : slots.back() + 1;
    bool loaded = true;
    HintedGlyphs own; // without the caller's cache, the glyphs of this run alone
    HintedGlyphs& glyphs = cache ? *cache : own;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        const PlacedGlyph& glyph = run.glyphs[i];
        const std::optional<HintedGlyphs::Outline>* outline = glyphs.find(ppem, glyph.glyph);
        if (!outline)
            outline = &glyphs.add(ppem, glyph.glyph, load(glyph.glyph));
        if (!*outline) {
            loaded = false;
            break;
        }
        const HintedGlyphs::Outline& o = **outline;
        if (o.points.empty())
            continue; // a blank glyph
        appendGlyph(prepared, o.points.data(), o.points.size(), o.tags.data(), o.contours.data(), o.contours.size(),
                    o.flags, o.yMin, o.yMax, {scaled(glyph.x), scaled(glyph.y)}, slots[i]);
    }
    const bool restored =
        !resized || FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0)), 72, 72) == 0;
    if (!loaded || !restored)
        return std::nullopt;
    return prepared;
}

FT_Outline glyphOutline(const PreparedRun& run, std::size_t k, FT_Vector* points) {
    const PreparedRun::Glyph& glyph = run.glyphs[k];
    FT_Outline o{};
    o.n_points = static_cast<decltype(o.n_points)>(glyph.points);
    o.n_contours = static_cast<decltype(o.n_contours)>(glyph.contours);
    o.points = points + glyph.firstPoint;
    o.tags = const_cast<char*>(run.tags.data() + glyph.firstPoint);
    o.contours = const_cast<short*>(run.contours.data() + glyph.firstContour);
    o.flags = glyph.flags;
    return o;
}

std::optional<DrawnWindow> drawWindow(const PreparedRun& run, double shear, double size, RenderScratch& scratch,
                                      std::int64_t step, double scale) {
    // Drawn smaller or larger: the outlines scaled with the shear, the spacing and the canvas
    // as they are at that size.
    const bool scaled = scale != 1.0;
    if (scaled) {
        step = static_cast<std::int64_t>(std::llround(static_cast<double>(step) * scale));
        size *= scale;
    }
    // Letter-spacing moves each glyph along the baseline, which commutes with the shear: it is
    // added to the pen when the outline is placed, and widens the canvas as trackedRun's width.
    const std::int64_t runWidth =
        scaled ? static_cast<std::int64_t>(std::llround(static_cast<double>(run.width) * scale)) : run.width;
    const std::int64_t width = std::max<std::int64_t>(0, runWidth + run.characters * step);
    const CanvasGeometry g = canvasGeometry(static_cast<double>(width) / 64.0, shear, size);
    FT_Matrix m = shearMatrix(shear);
    if (scaled) {
        m.xx = static_cast<FT_Fixed>(std::lround(scale * 65536.0));
        m.xy = static_cast<FT_Fixed>(std::lround(shear * scale * 65536.0));
        m.yy = m.xx;
    }
    FT_Vector pen = penOrigin(size);
    if (run.ownSize > 0)
        pen.y = (pen.y + 32) & ~FT_Pos{63}; // hinted outlines expect a whole-pixel baseline

    // Shear and place every outline once, keeping the union of their control boxes.
    scratch.points = run.points;
    FT_Pos xMin = 0, yMin = 0, xMax = -1, yMax = -1;
    scratch.boxes.clear();
    for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
        FT_Outline o = glyphOutline(run, k, scratch.points.data());
        if (shear != 0.0 || scaled)
            FT_Outline_Transform(&o, &m);
        FT_Outline_Translate(&o, pen.x + static_cast<FT_Pos>(run.glyphs[k].slot * step), pen.y);
        FT_BBox& box = scratch.boxes.emplace_back();
        FT_Outline_Get_CBox(&o, &box);
        if (xMax < xMin) {
            xMin = box.xMin, yMin = box.yMin, xMax = box.xMax, yMax = box.yMax;
        } else {
            xMin = std::min(xMin, box.xMin), yMin = std::min(yMin, box.yMin);
            xMax = std::max(xMax, box.xMax), yMax = std::max(yMax, box.yMax);
        }
    }
    if (xMax < xMin)
        return std::nullopt;
    // The reach, a vertical stroke at each of its ends from the outlines' bottom to their top,
    // sheared and placed as they are: the window holds its columns, blank where no glyph is.
    FT_Pos reachMin = 0, reachMax = -1;
    if (run.reachLeft <= run.reachRight) {
        FT_Vector corners[4] = {{run.reachLeft, run.inkBottom}, {run.reachLeft, run.inkTop},
                                {run.reachRight, run.inkBottom}, {run.reachRight, run.inkTop}};
        for (std::size_t i = 0; i < 4; ++i) {
            FT_Vector& v = corners[i];
            if (shear != 0.0 || scaled)
                FT_Vector_Transform(&v, &m);
            v.x += pen.x;
            v.y += pen.y;
            reachMin = i == 0 ? v.x : std::min(reachMin, v.x);
            reachMax = i == 0 ? v.x : std::max(reachMax, v.x);
            xMin = std::min(xMin, v.x), xMax = std::max(xMax, v.x);
        }
    }
    // Pixels the outlines can touch (FreeType rows, y up), clipped to the canvas; every other
    // canvas pixel stays 0.
    const std::int64_t left = std::max<std::int64_t>(0, xMin >> 6);
    const std::int64_t right = std::min<std::int64_t>(g.w, (xMax + 63) >> 6);
    const std::int64_t bottom = std::max<std::int64_t>(0, yMin >> 6);
    const std::int64_t top = std::min<std::int64_t>(g.h, (yMax + 63) >> 6);
    if (right <= left || top <= bottom)
        return std::nullopt;
    const WindowBox box{left, g.h - top, right, g.h - bottom};
    const std::int64_t ww = box.x1 - box.x0, wh = box.y1 - box.y0;
    scratch.window.assign(static_cast<std::size_t>(ww * wh), 0);

    // Each glyph is rasterised alone by FreeType's own writer, which is exact but overwrites the
    // pixels it touches: a glyph whose pixels no glyph before it can have touched is written
    // straight into the window (still 0 there, and source-over onto 0 is the coverage itself);
    // any other is written into a cleared bitmap of its pixels and composited over the window
    // source-over.
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA;
    FT_Library library = threadFreeTypeLibrary();
    scratch.drawn.clear();
    for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
        const FT_BBox& cbox = scratch.boxes[k];
        // The glyph's pixels (FreeType rows, y up) within the window's.
        const std::int64_t x0 = std::max<std::int64_t>(left, cbox.xMin >> 6);
        const std::int64_t x1 = std::min<std::int64_t>(right, (cbox.xMax + 63) >> 6);
        const std::int64_t y0 = std::max<std::int64_t>(bottom, cbox.yMin >> 6);
        const std::int64_t y1 = std::min<std::int64_t>(top, (cbox.yMax + 63) >> 6);
        if (x1 <= x0 || y1 <= y0)
            continue;
        const std::int64_t gw = x1 - x0, gh = y1 - y0;
        const WindowBox pixels{x0, y0, x1, y1};
        const bool alone = std::none_of(scratch.drawn.begin(), scratch.drawn.end(), [&](const WindowBox& b) {
            return b.x0 < x1 && x0 < b.x1 && b.y0 < y1 && y0 < b.y1;
        });
        scratch.drawn.push_back(pixels);
        // The bitmap's first row is its top: window row (canvas top-down) of FreeType row y1 - 1.
        std::uint8_t* at = scratch.window.data() + (g.h - y1 - box.y0) * ww + (x0 - box.x0);
        FT_Bitmap bitmap{};
        bitmap.rows = static_cast<unsigned>(gh);
        bitmap.width = static_cast<unsigned>(gw);
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        if (alone) {
            bitmap.pitch = static_cast<int>(ww);
            bitmap.buffer = at;
        } else {
            scratch.glyph.assign(static_cast<std::size_t>(gw * gh), 0);
            bitmap.pitch = static_cast<int>(gw);
            bitmap.buffer = scratch.glyph.data();
        }
        FT_Outline o = glyphOutline(run, k, scratch.points.data());
        FT_Outline_Translate(&o, static_cast<FT_Pos>(-x0 * 64), static_cast<FT_Pos>(-y0 * 64));
        params.source = &o;
        params.target = &bitmap;
        if (FT_Outline_Render(library, &o, &params) != 0)
            return std::nullopt; // the drawing would lack this glyph
        if (!alone)
            compositeOver(at, ww, scratch.glyph.data(), gw, gh);
    }
    DrawnWindow out{ww, wh, box.x0, box.y0, {}};
    if (reachMin <= reachMax) {
        out.reach.x0 = std::clamp<std::int64_t>((reachMin >> 6) - box.x0, 0, ww - 1);
        out.reach.x1 = std::clamp<std::int64_t>(((reachMax + 63) >> 6) - 1 - box.x0, 0, ww - 1);
    }
    return out;
}

std::optional<Comparison> compareDrawing(const PreparedRun& run, double shear, double size, const Mask& norm,
                                         RenderScratch& scratch, std::int64_t step) {
    const auto window = drawWindow(run, shear, size, scratch, step);
    if (!window)
        return std::nullopt;
    return compareInk(scratch.window.data(), window->w, window->h, norm, scratch.ink, InkKernel::Best, window->reach);
}

std::optional<Mask> drawMask(const PreparedRun& run, double shear, double size, RenderScratch& scratch,
                             std::int64_t step) {
    const auto window = drawWindow(run, shear, size, scratch, step);
    if (!window)
        return std::nullopt;
    for (auto& v : scratch.window)
        v = v > inkThreshold ? 1 : 0;
    return cropToInk(window->w, window->h, scratch.window.data());
}

} // namespace MatchEngine
