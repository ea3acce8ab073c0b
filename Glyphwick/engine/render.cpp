#include "engine/render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "engine/render_internal.h"

namespace MatchEngine {

std::vector<std::string> textVariants(const std::string& text) {
    static const std::string typewriter = "'";
    static const std::string typographic = "\u2019";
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

std::vector<Target> makeTargets(const std::vector<RefLine>& lines, std::int64_t S) {
    std::vector<Target> targets;
    for (const RefLine& line : lines) {
        if (!line.enabled || line.text.empty())
            continue;
        Target t;
        t.aspect = line.mask.h < 1 ? 0.0 : static_cast<double>(line.mask.w) / static_cast<double>(line.mask.h);
        const std::int64_t W = std::max<std::int64_t>(8, roundHalfAway(t.aspect * static_cast<double>(S)));
        t.norm = resample(line.mask.w, line.mask.h, line.mask.d.data(), W, S);
        t.texts = textVariants(line.text);
        targets.push_back(std::move(t));
    }
    return targets;
}

CanvasGeometry canvasGeometry(double runWidthPx, double shear, double size) {
    CanvasGeometry g;
    g.w = std::max<std::int64_t>(16, static_cast<std::int64_t>(size * (3.0 * std::fabs(shear) + 2.0) + runWidthPx));
    g.h = std::max<std::int64_t>(16, static_cast<std::int64_t>(2.6 * size));
    return g;
}

namespace {

struct SpanTarget {
    std::uint8_t* pixels;   // the window's first row is its top
    std::int64_t stride;
    std::int64_t left;      // canvas column of the window's first column
    std::int64_t topRow;    // FreeType row (y up) of the window's first row
};

// Source-over in grey: coverage a then b gives a + b * (1 - a), as the platform composites
// overlapping glyphs.
void compositeSpans(int y, int count, const FT_Span* spans, void* user) {
    const auto* t = static_cast<const SpanTarget*>(user);
    std::uint8_t* row = t->pixels + (t->topRow - y) * t->stride - t->left;
    for (int i = 0; i < count; ++i) {
        const unsigned b = spans[i].coverage;
        std::uint8_t* p = row + spans[i].x;
        for (int k = 0; k < spans[i].len; ++k) {
            const unsigned a = p[k];
            p[k] = static_cast<std::uint8_t>(a + (b * (255 - a) + 127) / 255);
        }
    }
}

} // namespace

bool placeGlyph(FT_Face face, const PlacedGlyph& glyph, double shear, double size, FT_Outline*& outline) {
    if (FT_Load_Glyph(face, glyph.glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0)
        return false;
    outline = &slot->outline;
    // Glyph offsets first, then the shear about the baseline, then the pen's margin and baseline.
    FT_Outline_Translate(outline, static_cast<FT_Pos>(glyph.x), static_cast<FT_Pos>(glyph.y));
    if (shear != 0.0) {
        FT_Matrix m{0x10000, static_cast<FT_Fixed>(std::lround(shear * 65536.0)), 0, 0x10000};
        FT_Outline_Transform(outline, &m);
    }
    FT_Outline_Translate(outline, static_cast<FT_Pos>(std::lround(0.6 * size * 64.0)),
                         static_cast<FT_Pos>(std::lround(1.4 * size * 64.0)));
    return true;
}

void drawRun(const Font& font, const GlyphRun& run, double shear, double size, std::uint8_t* window,
             std::int64_t canvasHeight, const WindowBox& box) {
    auto face = static_cast<FT_Face>(font.ftFace());
    SpanTarget target{window, box.x1 - box.x0, box.x0, canvasHeight - 1 - box.y0};
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = compositeSpans;
    params.user = &target;
    // Clip box in FreeType's pixel coordinates (y up): the window's rows, bottom to top.
    params.clip_box = {static_cast<FT_Pos>(box.x0), static_cast<FT_Pos>(canvasHeight - box.y1),
                       static_cast<FT_Pos>(box.x1), static_cast<FT_Pos>(canvasHeight - box.y0)};
    for (const PlacedGlyph& glyph : run.glyphs) {
        FT_Outline* outline = nullptr;
        if (!placeGlyph(face, glyph, shear, size, outline))
            continue;
        params.source = outline;
        FT_Outline_Render(threadFreeTypeLibrary(), outline, &params);
    }
}

std::optional<Mask> renderRunReference(const Font& font, const GlyphRun& run, double shear, double size) {
    const CanvasGeometry g = canvasGeometry(static_cast<double>(run.width) / 64.0, shear, size);
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(g.w * g.h), 0);
    drawRun(font, run, shear, size, canvas.data(), g.h, WindowBox{0, 0, g.w, g.h});
    for (auto& v : canvas)
        v = v > 110 ? 1 : 0;
    return cropToInk(g.w, g.h, canvas.data());
}

std::optional<Mask> renderTextMask(const std::string& text, const Font& font, double shear, double size) {
    if (text.empty())
        return std::nullopt;
    return renderRunReference(font, font.shape(text), shear, size);
}

} // namespace MatchEngine

namespace MatchEngine {

PreparedRun prepareRun(const Font& font, const GlyphRun& run) {
    PreparedRun prepared;
    prepared.width = run.width;
    auto face = static_cast<FT_Face>(font.ftFace());
    for (const PlacedGlyph& glyph : run.glyphs) {
        if (FT_Load_Glyph(face, glyph.glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        FT_Outline& outline = face->glyph->outline;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || outline.n_points == 0)
            continue;
        // Same first step as placeGlyph: the glyph's offsets, before any shear.
        FT_Outline_Translate(&outline, static_cast<FT_Pos>(glyph.x), static_cast<FT_Pos>(glyph.y));
        PreparedRun::Glyph g;
        g.firstPoint = prepared.points.size();
        g.points = static_cast<std::size_t>(outline.n_points);
        g.firstContour = prepared.contours.size();
        g.contours = static_cast<std::size_t>(outline.n_contours);
        g.flags = outline.flags;
        prepared.points.insert(prepared.points.end(), outline.points, outline.points + outline.n_points);
        prepared.tags.insert(prepared.tags.end(), outline.tags, outline.tags + outline.n_points);
        prepared.contours.insert(prepared.contours.end(), outline.contours, outline.contours + outline.n_contours);
        prepared.glyphs.push_back(g);
    }
    return prepared;
}

double intersectionOverUnion(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::int64_t both = 0, either = 0;
    for (std::size_t i = 0; i < n; ++i) {
        both += a[i] & b[i];
        either += a[i] | b[i];
    }
    return either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
}

std::optional<Comparison> compareDrawing(const PreparedRun& run, double shear, double size, const Mask& norm,
                                         RenderScratch& scratch) {
    const CanvasGeometry g = canvasGeometry(static_cast<double>(run.width) / 64.0, shear, size);
    const FT_Matrix m{0x10000, static_cast<FT_Fixed>(std::lround(shear * 65536.0)), 0, 0x10000};
    const auto marginX = static_cast<FT_Pos>(std::lround(0.6 * size * 64.0));
    const auto baseline = static_cast<FT_Pos>(std::lround(1.4 * size * 64.0));

    // Shear and place every outline once, keeping the union of their control boxes.
    scratch.points = run.points;
    auto outlineOf = [&](const PreparedRun::Glyph& glyph) {
        FT_Outline o{};
        o.n_points = static_cast<decltype(o.n_points)>(glyph.points);
        o.n_contours = static_cast<decltype(o.n_contours)>(glyph.contours);
        o.points = scratch.points.data() + glyph.firstPoint;
        o.tags = const_cast<char*>(run.tags.data() + glyph.firstPoint);
        o.contours = const_cast<short*>(run.contours.data() + glyph.firstContour);
        o.flags = glyph.flags;
        return o;
    };
    FT_Pos xMin = 0, yMin = 0, xMax = -1, yMax = -1;
    for (const auto& glyph : run.glyphs) {
        FT_Outline o = outlineOf(glyph);
        if (shear != 0.0)
            FT_Outline_Transform(&o, &m);
        FT_Outline_Translate(&o, marginX, baseline);
        FT_BBox box;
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

    SpanTarget target{scratch.window.data(), ww, box.x0, g.h - 1 - box.y0};
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = compositeSpans;
    params.user = &target;
    params.clip_box = {static_cast<FT_Pos>(box.x0), static_cast<FT_Pos>(g.h - box.y1), static_cast<FT_Pos>(box.x1),
                       static_cast<FT_Pos>(g.h - box.y0)};
    FT_Library library = threadFreeTypeLibrary();
    for (const auto& glyph : run.glyphs) {
        FT_Outline o = outlineOf(glyph);
        params.source = &o;
        FT_Outline_Render(library, &o, &params);
    }

    // Threshold in place and find the ink's bounds.
    std::int64_t minX = ww, maxX = -1, minY = -1, maxY = -1;
    for (std::int64_t y = 0; y < wh; ++y) {
        std::uint8_t* row = scratch.window.data() + y * ww;
        std::int64_t first = -1, last = -1;
        for (std::int64_t x = 0; x < ww; ++x) {
            const std::uint8_t ink = row[x] > 110;
            row[x] = ink;
            if (ink) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            continue;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        if (minY < 0)
            minY = y;
        maxY = y;
    }
    if (maxY < 0)
        return std::nullopt;
    Comparison c;
    c.inkW = maxX - minX + 1;
    c.inkH = maxY - minY + 1;
    if (c.inkW < 3 || c.inkH < 3)
        return std::nullopt;
    scratch.resampled.resize(static_cast<std::size_t>(norm.w * norm.h));
    resampleInto(c.inkW, c.inkH, scratch.window.data() + minY * ww + minX, ww, norm.w, norm.h, scratch.resampled.data());
    c.overlap = intersectionOverUnion(norm.d.data(), scratch.resampled.data(), norm.d.size());
    return c;
}

} // namespace MatchEngine
