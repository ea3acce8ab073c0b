#include "engine/render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// overlapping glyphs. Full coverage needs no arithmetic; x / 255 is computed exactly as
// (x + 1 + (x >> 8)) >> 8 for the values that occur here.
void compositeSpans(int y, int count, const FT_Span* spans, void* user) {
    const auto* t = static_cast<const SpanTarget*>(user);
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
            const unsigned x = b * (255 - a) + 127;
            p[k] = static_cast<std::uint8_t>(a + ((x + 1 + (x >> 8)) >> 8));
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

    return compareInk(scratch.window.data(), ww, wh, norm, scratch);
}


std::optional<Comparison> compareInk(const std::uint8_t* grey, std::int64_t ww, std::int64_t wh, const Mask& norm,
                                     RenderScratch& scratch) {
    // Bounds of the pixels above the threshold: rows by their brightest pixel, then the first
    // and last ink column of each inked row.
    std::int64_t minX = ww, maxX = -1, minY = -1, maxY = -1;
    for (std::int64_t y = 0; y < wh; ++y) {
        const std::uint8_t* row = grey + y * ww;
        std::uint8_t brightest = 0;
        for (std::int64_t x = 0; x < ww; ++x)
            brightest = std::max(brightest, row[x]);
        if (brightest <= 110)
            continue;
        // Only columns outside the bounds found so far can widen them.
        for (std::int64_t x = 0; x < minX; ++x)
            if (row[x] > 110) {
                minX = x;
                break;
            }
        for (std::int64_t x = ww - 1; x > maxX; --x)
            if (row[x] > 110) {
                maxX = x;
                break;
            }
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

    const std::int64_t W = norm.w, S = norm.h;
    resampleBoxes(c.inkW, W, scratch.colLo, scratch.colHi);
    resampleBoxes(c.inkH, S, scratch.rowLo, scratch.rowHi);
    std::int64_t tallest = 0, widest = 0;
    for (std::int64_t i = 0; i < S; ++i)
        tallest = std::max<std::int64_t>(tallest, scratch.rowHi[std::size_t(i)] - scratch.rowLo[std::size_t(i)]);
    for (std::int64_t j = 0; j < W; ++j)
        widest = std::max<std::int64_t>(widest, scratch.colHi[std::size_t(j)] - scratch.colLo[std::size_t(j)]);
    if (tallest * widest >= 0x4000) {
        // Box sums below are 16-bit and doubled in signed lanes; boxes this large (a drawing far larger than its target,
        // never at the scan's sizes) take the plain path.
        std::vector<std::uint8_t> crop(static_cast<std::size_t>(c.inkW * c.inkH));
        for (std::int64_t y = 0; y < c.inkH; ++y)
            for (std::int64_t x = 0; x < c.inkW; ++x)
                crop[static_cast<std::size_t>(y * c.inkW + x)] = grey[(minY + y) * ww + minX + x] > 110;
        const Mask n = resample(c.inkW, c.inkH, crop.data(), norm.w, norm.h);
        c.overlap = intersectionOverUnion(norm.d.data(), n.d.data(), n.d.size());
        return c;
    }

    // Box-majority resample of the thresholded crop to the target's size, counted against the
    // target as it goes. Per output row: the ink of its source rows summed per source column,
    // then per output column over its box, then one comparison per pixel.
    const std::size_t inkW = static_cast<std::size_t>(c.inkW);
    scratch.columns.resize(inkW);
    scratch.width.resize(static_cast<std::size_t>(W));
    scratch.need.resize(static_cast<std::size_t>(W));
    scratch.sums.resize(static_cast<std::size_t>(W));
    // The buffers never overlap; saying so lets the compiler keep values in registers.
    std::uint16_t* __restrict columns = scratch.columns.data();
    std::uint16_t* __restrict sums = scratch.sums.data();
    std::uint16_t* __restrict need = scratch.need.data();
    std::int32_t* __restrict width = scratch.width.data();
    const std::int32_t* __restrict lo = scratch.colLo.data();
    const std::int32_t* __restrict hi = scratch.colHi.data();
    // Most boxes are one source column wide (all of them when enlarging): those output columns
    // read their column directly; the wider boxes are listed and summed apart.
    scratch.wide.clear();
    for (std::int64_t j = 0; j < W; ++j) {
        width[j] = hi[j] - lo[j];
        if (width[j] > 1)
            scratch.wide.push_back(static_cast<std::int32_t>(j));
    }

    std::int64_t both = 0, drawn = 0, target = 0;
    std::int32_t lastY0 = -1, lastY1 = -1, lastRows = -1;
    for (std::int64_t i = 0; i < S; ++i) {
        const std::int32_t y0 = scratch.rowLo[static_cast<std::size_t>(i)], y1 = scratch.rowHi[static_cast<std::size_t>(i)];
        if (y0 != lastY0 || y1 != lastY1) { // enlarging repeats source rows: reuse their sums
            for (std::int32_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = grey + (minY + y) * ww + minX;
                if (y == y0)
                    for (std::size_t x = 0; x < inkW; ++x)
                        columns[x] = row[x] > 110;
                else
                    for (std::size_t x = 0; x < inkW; ++x)
                        columns[x] = static_cast<std::uint16_t>(columns[x] + (row[x] > 110));
            }
            for (std::int64_t j = 0; j < W; ++j)
                sums[j] = columns[lo[j]];
            for (const std::int32_t j : scratch.wide) {
                std::uint32_t sum = 0;
                for (std::int32_t x = lo[j]; x < hi[j]; ++x)
                    sum += columns[x];
                sums[j] = static_cast<std::uint16_t>(sum);
            }
            const std::int32_t rows = y1 - y0;
            if (rows != lastRows)
                for (std::int64_t j = 0; j < W; ++j)
                    need[j] = static_cast<std::uint16_t>(rows * width[j]);
            lastY0 = y0;
            lastY1 = y1;
            lastRows = rows;
        }
        const std::uint8_t* __restrict expected = norm.d.data() + i * W;
        std::uint32_t rowBoth = 0, rowDrawn = 0, rowTarget = 0;
        std::int64_t j = 0;
#if defined(__SSE2__)
        // Eight pixels at a time. Box sums stay below 0x4000, so 2 * sum fits a signed 16-bit
        // lane and the signed comparison is exact; each lane counts at most W / 8 per row.
        {
            const __m128i one = _mm_set1_epi16(1), zero = _mm_setzero_si128();
            __m128i accBoth = zero, accDrawn = zero, accTarget = zero;
            for (; j + 8 <= W; j += 8) {
                const __m128i twice = _mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j)), 1);
                const __m128i needed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(need + j));
                const __m128i want =
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(expected + j)), zero);
                const __m128i bit = _mm_andnot_si128(_mm_cmpgt_epi16(needed, twice), one);
                accBoth = _mm_add_epi16(accBoth, _mm_and_si128(bit, want));
                accDrawn = _mm_add_epi16(accDrawn, bit);
                accTarget = _mm_add_epi16(accTarget, want);
            }
            alignas(16) std::uint16_t lanes[3][8];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), accBoth);
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), accDrawn);
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), accTarget);
            for (int k = 0; k < 8; ++k) {
                rowBoth += lanes[0][k];
                rowDrawn += lanes[1][k];
                rowTarget += lanes[2][k];
            }
        }
#endif
        for (; j < W; ++j) {
            const std::uint32_t bit = 2u * sums[j] >= need[j] ? 1 : 0;
            const std::uint32_t want = expected[j];
            rowBoth += bit & want;
            rowDrawn += bit;
            rowTarget += want;
        }
        both += rowBoth;
        drawn += rowDrawn;
        target += rowTarget;
    }
    const std::int64_t either = drawn + target - both;
    c.overlap = either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
    return c;
}

} // namespace MatchEngine
