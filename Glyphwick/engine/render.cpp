#include "engine/render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

// Source-over of a grey bitmap (w x h, rows `srcStride` apart) onto the pixels at `dst`: coverage
// a then b gives a + b * (1 - a), computed as compositeSpans computes it (which, for b = 255 or
// a = 0, is exactly 255 or b).
void compositeOver(std::uint8_t* dst, std::int64_t dstStride, const std::uint8_t* src, std::int64_t w,
                   std::int64_t h) {
    for (std::int64_t y = 0; y < h; ++y) {
        std::uint8_t* __restrict d = dst + y * dstStride;
        const std::uint8_t* __restrict s = src + y * w;
        std::int64_t x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(127),
                      one = _mm_set1_epi16(1);
        for (; x + 16 <= w; x += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero)) == 0xffff)
                continue; // nothing of this glyph here
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero)) == 0xffff) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), b); // nothing drawn here yet
                continue;
            }
            auto over = [&](__m128i a16, __m128i b16) {
                // x = b * (255 - a) + 127 < 65536; x / 255 = (x + 1 + (x >> 8)) >> 8.
                const __m128i t = _mm_add_epi16(_mm_mullo_epi16(b16, _mm_sub_epi16(full, a16)), half);
                return _mm_add_epi16(a16, _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8));
            };
            const __m128i low = over(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i high = over(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(low, high));
        }
#endif
        for (; x < w; ++x) {
            const unsigned a = d[x], b = s[x];
            const unsigned t = b * (255 - a) + 127;
            d[x] = static_cast<std::uint8_t>(a + ((t + 1 + (t >> 8)) >> 8));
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
    FT_Pos xMin = 0, yMin = 0, xMax = -1, yMax = -1;
    scratch.boxes.clear();
    for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
        FT_Outline o = glyphOutline(run, k, scratch.points.data());
        if (shear != 0.0)
            FT_Outline_Transform(&o, &m);
        FT_Outline_Translate(&o, marginX, baseline);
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

    // Each glyph is rasterised alone into a cleared bitmap of the pixels it can touch inside the
    // window (FreeType's own writer, which is exact but overwrites), then composited over the
    // window source-over.
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA;
    FT_Library library = threadFreeTypeLibrary();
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
        scratch.glyph.assign(static_cast<std::size_t>(gw * gh), 0);
        FT_Bitmap bitmap{};
        bitmap.rows = static_cast<unsigned>(gh);
        bitmap.width = static_cast<unsigned>(gw);
        bitmap.pitch = static_cast<int>(gw);
        bitmap.buffer = scratch.glyph.data();
        bitmap.num_grays = 256;
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Outline o = glyphOutline(run, k, scratch.points.data());
        FT_Outline_Translate(&o, static_cast<FT_Pos>(-x0 * 64), static_cast<FT_Pos>(-y0 * 64));
        params.source = &o;
        params.target = &bitmap;
        if (FT_Outline_Render(library, &o, &params) != 0)
            continue;
        // The bitmap's first row is its top: window row (canvas top-down) of FreeType row y1 - 1.
        compositeOver(scratch.window.data() + (g.h - y1 - box.y0) * ww + (x0 - box.x0), ww, scratch.glyph.data(), gw,
                      gh);
    }

    return compareInk(scratch.window.data(), ww, wh, norm, scratch);
}

namespace {

struct OverlapCounts {
    std::int64_t both = 0, drawn = 0, target = 0;
};

// The widest kernel the processor runs, or the one asked for when it can run it.
enum class Simd { Sse2, Ssse3, Avx2 };
Simd simdFor(InkKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    static const Simd best = __builtin_cpu_supports("avx2")    ? Simd::Avx2
                             : __builtin_cpu_supports("ssse3") ? Simd::Ssse3
                                                               : Simd::Sse2;
    switch (kernel) {
    case InkKernel::Best: return best;
    case InkKernel::Ssse3: return best == Simd::Sse2 ? Simd::Sse2 : Simd::Ssse3;
    case InkKernel::Portable: return Simd::Sse2;
    }
#endif
    (void)kernel;
    return Simd::Sse2;
}

// Per column, how many of the rows y0 .. y1 - 1 are ink (above the threshold).
template <typename Count>
void sumInkRows(const std::uint8_t* grey, std::int64_t stride, std::int64_t y0, std::int64_t y1, std::int64_t width,
                Count* __restrict columns) {
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* __restrict row = grey + y * stride;
        if (y == y0)
            for (std::int64_t x = 0; x < width; ++x)
                columns[x] = row[x] > 110;
        else
            for (std::int64_t x = 0; x < width; ++x)
                columns[x] = static_cast<Count>(columns[x] + (row[x] > 110));
    }
}

// The thresholded ink crop of a grey window: `width` columns from `pixels`, rows `stride` apart,
// its first row `top` rows below `pixels`.
struct InkCrop {
    const std::uint8_t* pixels;
    std::int64_t stride, top, width;
};

// Walks the output rows of the box resample: for each, the per-column ink counts of its source
// rows, summed again only when those rows change (enlarging repeats them), then
// row(i, fresh, rows) with fresh true when the counts were just summed.
template <typename Count, typename Row>
void forEachOutputRow(const InkCrop& crop, const RenderScratch& scratch, Count* columns, Row&& row) {
    std::int32_t lastY0 = -1, lastY1 = -1;
    for (std::size_t i = 0; i < scratch.rowLo.size(); ++i) {
        const std::int32_t y0 = scratch.rowLo[i], y1 = scratch.rowHi[i];
        const bool fresh = y0 != lastY0 || y1 != lastY1;
        if (fresh) {
            sumInkRows(crop.pixels, crop.stride, crop.top + y0, crop.top + y1, crop.width, columns);
            lastY0 = y0;
            lastY1 = y1;
        }
        row(static_cast<std::int64_t>(i), fresh, y1 - y0);
    }
}

// Gathering kernel, in 16-bit lanes, for any box size: per output row, the ink of its source rows
// summed per source column, then per output column over its box, then one comparison per pixel.
// Most boxes are one source column wide (all of them when enlarging): those output columns read
// their column directly; the wider boxes are listed and summed apart.
void gatherAndCount(const InkCrop& crop, const Mask& norm, RenderScratch& scratch, OverlapCounts& counts) {
    const std::int64_t W = norm.w;
    scratch.columns.resize(static_cast<std::size_t>(crop.width));
    scratch.sums.resize(static_cast<std::size_t>(W));
    scratch.need.resize(static_cast<std::size_t>(W));
    std::uint16_t* __restrict sums = scratch.sums.data();
    std::uint16_t* __restrict need = scratch.need.data();
    const std::uint16_t* columns = scratch.columns.data(); // written by the row walker between rows
    const std::int32_t* __restrict lo = scratch.colLo.data();
    const std::int32_t* __restrict hi = scratch.colHi.data();
    const std::int32_t* __restrict width = scratch.width.data();
    scratch.wide.clear();
    for (std::int64_t j = 0; j < W; ++j)
        if (width[j] > 1)
            scratch.wide.push_back(static_cast<std::int32_t>(j));

    std::int32_t lastRows = -1;
    forEachOutputRow(crop, scratch, scratch.columns.data(), [&](std::int64_t i, bool fresh, std::int32_t rows) {
        if (fresh) {
            for (std::int64_t j = 0; j < W; ++j)
                sums[j] = columns[lo[j]];
            for (const std::int32_t j : scratch.wide) {
                std::uint32_t sum = 0;
                for (std::int32_t x = lo[j]; x < hi[j]; ++x)
                    sum += columns[x];
                sums[j] = static_cast<std::uint16_t>(sum);
            }
        }
        if (rows != lastRows) {
            for (std::int64_t j = 0; j < W; ++j)
                need[j] = static_cast<std::uint16_t>(rows * width[j]);
            lastRows = rows;
        }
        const std::uint8_t* expected = norm.d.data() + i * W;
        std::int64_t j = 0;
#if defined(__SSE2__)
        // Eight pixels at a time. Box sums stay below 0x4000, so 2 * sum fits a signed 16-bit
        // lane and the signed comparison is exact. Lanes count at most one per step: 4096 steps,
        // then they are added up.
        const __m128i one = _mm_set1_epi16(1), zero = _mm_setzero_si128();
        while (j + 8 <= W) {
            __m128i both = zero, drawn = zero, target = zero;
            for (std::int64_t steps = 0; j + 8 <= W && steps < 4096; j += 8, ++steps) {
                const __m128i twice = _mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j)), 1);
                const __m128i needed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(need + j));
                const __m128i want =
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(expected + j)), zero);
                const __m128i bit = _mm_andnot_si128(_mm_cmpgt_epi16(needed, twice), one);
                both = _mm_add_epi16(both, _mm_and_si128(bit, want));
                drawn = _mm_add_epi16(drawn, bit);
                target = _mm_add_epi16(target, want);
            }
            auto total = [&](__m128i v) {
                __m128i t = _mm_madd_epi16(v, one); // four 32-bit sums of lane pairs
                t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
                t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1)));
                return static_cast<std::int64_t>(_mm_cvtsi128_si32(t));
            };
            counts.both += total(both);
            counts.drawn += total(drawn);
            counts.target += total(target);
        }
#endif
        for (; j < W; ++j) {
            const std::int64_t bit = 2 * sums[j] >= need[j] ? 1 : 0;
            counts.both += bit & expected[j];
            counts.drawn += bit;
            counts.target += expected[j];
        }
    });
}

// Shuffling kernels, in byte lanes: a box's source rows are at most 127 (so a column's count and
// the sum of two columns fit a byte), and a pixel is drawn when its box sum reaches `half`, half
// the box's area rounded up (2 * sum >= area). Sixteen output columns (a block) whose boxes are
// at most two columns wide and lie within 32 source columns from the first box's start take
// their sums from two loads and four byte shuffles; other blocks are decided one box at a time.
// The masks of blocks 2p and 2p + 1 are interleaved per 16 bytes, so that one 32-byte load
// gives both halves of a pair.
void prepareShuffles(RenderScratch& scratch) {
    const std::size_t W = scratch.colLo.size(), blocks = W / 16;
    scratch.blockBase.resize(blocks);
    scratch.blockFits.resize(blocks);
    scratch.masks.assign((blocks + 1) / 2 * 128, 0x80); // 0x80: the lane's byte is zero
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::int32_t base = scratch.colLo[16 * b];
        bool fits = true;
        for (std::size_t k = 0; k < 16 && fits; ++k) {
            const std::int32_t s = scratch.colLo[16 * b + k] - base, w = scratch.width[16 * b + k];
            if (w > 2 || s + w > 32) {
                fits = false;
                break;
            }
            for (std::int32_t e = 0; e < w; ++e) { // e: the box's first or second column
                const std::int32_t at = s + e;
                const std::size_t m = static_cast<std::size_t>(2 * e + (at >= 16 ? 1 : 0));
                scratch.masks[(b / 2) * 128 + m * 32 + (b % 2) * 16 + k] = static_cast<std::uint8_t>(at % 16);
            }
        }
        scratch.blockBase[b] = base;
        scratch.blockFits[b] = fits ? 1 : 0;
    }
}

// Whether output column j of a row of `rows` source rows is drawn, from its box one by one.
inline bool drawnAt(const RenderScratch& scratch, std::int64_t j, std::int32_t rows) {
    std::int32_t sum = 0;
    for (std::int32_t x = scratch.colLo[std::size_t(j)]; x < scratch.colHi[std::size_t(j)]; ++x)
        sum += scratch.columnBytes[std::size_t(x)];
    return 2 * sum >= rows * scratch.width[std::size_t(j)];
}

// Output columns from..W - 1 one by one.
inline void countBytesTail(const RenderScratch& scratch, std::int64_t from, std::int64_t W, std::int32_t rows,
                           const std::uint8_t* expected, OverlapCounts& counts) {
    for (std::int64_t j = from; j < W; ++j) {
        const std::int64_t bit = drawnAt(scratch, j, rows) ? 1 : 0;
        counts.both += bit & expected[j];
        counts.drawn += bit;
        counts.target += expected[j];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// 0xff in the lanes of block b's drawn pixels.
__attribute__((target("ssse3"))) inline __m128i blockDrawn(const RenderScratch& scratch, std::size_t b,
                                                            std::int32_t rows) {
    if (!scratch.blockFits[b]) {
        alignas(16) std::uint8_t lanes[16];
        for (std::size_t k = 0; k < 16; ++k)
            lanes[k] = drawnAt(scratch, static_cast<std::int64_t>(16 * b + k), rows) ? 0xff : 0;
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
    const std::uint8_t* from = scratch.columnBytes.data() + scratch.blockBase[b];
    const std::uint8_t* m = scratch.masks.data() + (b / 2) * 128 + (b % 2) * 16;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    // Masks of one block are 32 bytes apart (interleaved with the other block of its pair).
    const __m128i first = _mm_or_si128(_mm_shuffle_epi8(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m))),
                                       _mm_shuffle_epi8(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 32))));
    const __m128i second =
        _mm_or_si128(_mm_shuffle_epi8(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 64))),
                     _mm_shuffle_epi8(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + 96))));
    const __m128i sums = _mm_add_epi8(first, second);
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch.half.data() + 16 * b));
    return _mm_cmpeq_epi8(_mm_max_epu8(sums, half), sums);
}

// Byte lanes count at most one per step; 255 steps, then they are summed into 64-bit totals.
constexpr std::int64_t stepsPerFlush = 255;

__attribute__((target("ssse3"))) inline void flushBytes(__m128i& both, __m128i& drawn, __m128i& target,
                                                         __m128i& totals3, __m128i& totalTarget) {
    const __m128i zero = _mm_setzero_si128();
    // Lane 0 of totals3 counts both, lane 1 drawn; totalTarget lane 0 the target.
    const __m128i b = _mm_sad_epu8(both, zero), d = _mm_sad_epu8(drawn, zero), t = _mm_sad_epu8(target, zero);
    totals3 = _mm_add_epi64(totals3, _mm_unpacklo_epi64(_mm_add_epi64(b, _mm_unpackhi_epi64(b, b)),
                                                        _mm_add_epi64(d, _mm_unpackhi_epi64(d, d))));
    totalTarget = _mm_add_epi64(totalTarget, _mm_add_epi64(t, _mm_unpackhi_epi64(t, t)));
    both = drawn = target = zero;
}
#endif

// The columns from block `firstBlock` on: whole blocks with shuffles, the rest one by one.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3")))
#endif
void countRowShuffled(const RenderScratch& scratch, std::size_t firstBlock, std::int64_t W, std::int32_t rows,
                      const std::uint8_t* expected, OverlapCounts& counts) {
    std::int64_t j = static_cast<std::int64_t>(16 * firstBlock);
#if defined(__x86_64__) || defined(__i386__)
    const __m128i one = _mm_set1_epi8(1);
    __m128i both = _mm_setzero_si128(), drawn = both, target = both, totals = both, totalTarget = both;
    std::int64_t steps = 0;
    for (std::size_t b = firstBlock; j + 16 <= W; ++b, j += 16) {
        const __m128i bit = blockDrawn(scratch, b, rows);
        const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(expected + j));
        both = _mm_add_epi8(both, _mm_and_si128(bit, want));
        drawn = _mm_add_epi8(drawn, _mm_and_si128(bit, one));
        target = _mm_add_epi8(target, want);
        if (++steps == stepsPerFlush) {
            flushBytes(both, drawn, target, totals, totalTarget);
            steps = 0;
        }
    }
    flushBytes(both, drawn, target, totals, totalTarget);
    alignas(16) std::int64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), totals);
    counts.both += lanes[0];
    counts.drawn += lanes[1];
    counts.target += _mm_cvtsi128_si64(totalTarget);
#endif
    countBytesTail(scratch, j, W, rows, expected, counts);
}

#if defined(__x86_64__) || defined(__i386__)
// 32 output columns at a time: the blocks 2p and 2p + 1 side by side in the two halves of
// 256-bit registers.
__attribute__((target("avx2"))) void countRowShuffledWide(const RenderScratch& scratch, std::int64_t W,
                                                          std::int32_t rows, const std::uint8_t* expected,
                                                          OverlapCounts& counts) {
    const std::uint8_t* columns = scratch.columnBytes.data();
    const __m256i one = _mm256_set1_epi8(1), zero = _mm256_setzero_si256();
    __m256i both = zero, drawn = zero, target = zero, bothDrawn = zero, targets = zero;
    std::int64_t j = 0, steps = 0;
    std::size_t b = 0;
    for (; j + 32 <= W; j += 32, b += 2) {
        __m256i bit;
        if (scratch.blockFits[b] && scratch.blockFits[b + 1]) {
            const std::uint8_t* a = columns + scratch.blockBase[b];
            const std::uint8_t* c = columns + scratch.blockBase[b + 1];
            const __m256i low =
                _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(c), reinterpret_cast<const __m128i*>(a));
            const __m256i high = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(c + 16),
                                                     reinterpret_cast<const __m128i*>(a + 16));
            const auto* mask = reinterpret_cast<const __m256i*>(scratch.masks.data() + (b / 2) * 128);
            const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(low, _mm256_loadu_si256(mask)),
                                                  _mm256_shuffle_epi8(high, _mm256_loadu_si256(mask + 1)));
            const __m256i second = _mm256_or_si256(_mm256_shuffle_epi8(low, _mm256_loadu_si256(mask + 2)),
                                                   _mm256_shuffle_epi8(high, _mm256_loadu_si256(mask + 3)));
            const __m256i sums = _mm256_add_epi8(first, second);
            const __m256i half = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scratch.half.data() + j));
            bit = _mm256_cmpeq_epi8(_mm256_max_epu8(sums, half), sums);
        } else {
            bit = _mm256_set_m128i(blockDrawn(scratch, b + 1, rows), blockDrawn(scratch, b, rows));
        }
        const __m256i want = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(expected + j));
        both = _mm256_add_epi8(both, _mm256_and_si256(bit, want));
        drawn = _mm256_add_epi8(drawn, _mm256_and_si256(bit, one));
        target = _mm256_add_epi8(target, want);
        if (++steps == stepsPerFlush || j + 64 > W) {
            // Four 64-bit sums per count: `bothDrawn` keeps both in lanes 0 and 2, drawn in 1 and 3.
            const __m256i sb = _mm256_sad_epu8(both, zero), sd = _mm256_sad_epu8(drawn, zero);
            bothDrawn = _mm256_add_epi64(bothDrawn, _mm256_add_epi64(_mm256_unpacklo_epi64(sb, sd),
                                                                     _mm256_unpackhi_epi64(sb, sd)));
            targets = _mm256_add_epi64(targets, _mm256_sad_epu8(target, zero));
            both = drawn = target = zero;
            steps = 0;
        }
    }
    alignas(32) std::int64_t lanes[2][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), bothDrawn);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), targets);
    counts.both += lanes[0][0] + lanes[0][2];
    counts.drawn += lanes[0][1] + lanes[0][3];
    counts.target += lanes[1][0] + lanes[1][1] + lanes[1][2] + lanes[1][3];
    countRowShuffled(scratch, b, W, rows, expected, counts);
}
#endif

} // namespace

std::optional<Comparison> compareInk(const std::uint8_t* grey, std::int64_t ww, std::int64_t wh, const Mask& norm,
                                     RenderScratch& scratch, InkKernel kernel) {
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
    scratch.width.resize(static_cast<std::size_t>(W));
    for (std::int64_t j = 0; j < W; ++j) {
        scratch.width[std::size_t(j)] = scratch.colHi[std::size_t(j)] - scratch.colLo[std::size_t(j)];
        widest = std::max<std::int64_t>(widest, scratch.width[std::size_t(j)]);
    }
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
    // target as it goes, without intermediate masks.
    const InkCrop crop{grey + minX, ww, minY, c.inkW};
    // Byte lanes hold a box's sum while its rows are at most 127; taller boxes (drawings far
    // larger than their targets) take the gathering kernel.
    const Simd simd = tallest <= 127 ? simdFor(kernel) : Simd::Sse2;
    OverlapCounts counts;
    if (simd == Simd::Sse2) {
        gatherAndCount(crop, norm, scratch, counts);
    } else {
        prepareShuffles(scratch);
        // Room past the last column: a block loads 32 columns from its first box's start.
        scratch.columnBytes.resize(static_cast<std::size_t>(c.inkW) + 32);
        scratch.half.resize(static_cast<std::size_t>(W));
        scratch.otherHalf.resize(static_cast<std::size_t>(W));
        // Reducing by a factor between n and n + 1 gives boxes of n or n + 1 rows: the thresholds
        // of the other row count are kept aside rather than computed again at every change.
        std::int32_t lastRows = -1, otherRows = -1;
        forEachOutputRow(crop, scratch, scratch.columnBytes.data(), [&](std::int64_t i, bool, std::int32_t rows) {
            if (rows != lastRows) {
                std::swap(scratch.half, scratch.otherHalf);
                std::swap(otherRows, lastRows);
                if (rows != lastRows)
                    for (std::int64_t j = 0; j < W; ++j)
                        scratch.half[std::size_t(j)] =
                            static_cast<std::uint8_t>((rows * scratch.width[std::size_t(j)] + 1) / 2);
                lastRows = rows;
            }
            const std::uint8_t* expected = norm.d.data() + i * W;
#if defined(__x86_64__) || defined(__i386__)
            if (simd == Simd::Avx2)
                countRowShuffledWide(scratch, W, rows, expected, counts);
            else
#endif
                countRowShuffled(scratch, 0, W, rows, expected, counts);
        });
    }
    const std::int64_t either = counts.drawn + counts.target - counts.both;
    c.overlap = either == 0 ? 0.0 : static_cast<double>(counts.both) / static_cast<double>(either);
    return c;
}

} // namespace MatchEngine
