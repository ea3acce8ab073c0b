#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/render.h"
#include "engine/prepared_run.h"
#include "engine/refine.h"
#include "engine/render_internal.h"
#include "engine/tuning.h"

using namespace MatchEngine;

namespace {

// Both directories keep their trailing slash because file names are appended directly.
const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
const std::string liberation = "/usr/share/fonts/truetype/liberation2/";

// Turns a font that cannot be opened into an exception naming the file, so a test stops there
// instead of dereferencing an empty optional. It opens face index 0 of the file.
Font openFont(const std::string& file, double size) {
    auto font = Font::fromFile(file, 0, size);
    if (!font)
        throw std::runtime_error("test font missing: " + file);
    // Moves the font out of the local optional, so the caller owns it.
    return std::move(*font);
}

// `name` becomes part of the generated test's name, so it has to be unique and made of characters
// GoogleTest accepts there; `want` is compared in order.
struct VariantCase {
    const char* name;
    std::string text;
    std::vector<std::string> want;
};

class TextVariants : public testing::TestWithParam<VariantCase> {};

TEST_P(TextVariants, ApostropheForms) { EXPECT_EQ(textVariants(GetParam().text), GetParam().want); }

// The text as given comes first, then the form with typographic apostrophes, then the one with
// typewriter apostrophes, leaving out a form equal to the text itself. Mixed text therefore gives
// three variants, text with one kind gives two, and text without apostrophes, even an empty one,
// gives just itself.
const VariantCase variantCases[] = {
    {"NoApostrophe", "Glyph", {"Glyph"}},
    {"Typewriter", "l'été", {"l'été", "l\u2019été"}},
    {"Typographic", "it\u2019s", {"it\u2019s", "it's"}},
    {"Both", "a'b\u2019c'", {"a'b\u2019c'", "a\u2019b\u2019c\u2019", "a'b'c'"}},
    {"Empty", "", {""}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextVariants, testing::ValuesIn(variantCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The mask is solid ink and the box has the same size, so the target's width follows from w and h
// alone.
RefLine lineOf(std::int64_t w, std::int64_t h, std::string text, bool enabled = true) {
    RefLine line;
    line.mask = Mask{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), 1)};
    line.box = Rect{0, 0, double(w), double(h)};
    line.text = std::move(text);
    line.enabled = enabled;
    return line;
}

TEST(MakeTargets, KeepsEnabledLinesWithTextAndSizesThem) {
    const std::vector<RefLine> lines = {
        lineOf(200, 50, "Wide"),
        lineOf(10, 10, "Off", false),
        lineOf(10, 10, ""),
        lineOf(4, 100, "I'm"),
        lineOf(30, 10, "  "), // not trimmed here
    };
    const auto targets = makeTargets(lines, coarseTargetHeight);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_DOUBLE_EQ(targets[0].aspect, 4.0);
    EXPECT_EQ(targets[0].norm.w, 352);
    EXPECT_EQ(targets[0].norm.h, coarseTargetHeight);
    EXPECT_EQ(targets[0].texts, std::vector<std::string>{"Wide"});
    EXPECT_EQ(targets[1].norm.w, 8); // round(3.52) = 4, raised to 8
    EXPECT_EQ(targets[1].texts.size(), 2u);
    EXPECT_EQ(targets[2].norm.w, 264);
    EXPECT_TRUE(makeTargets({lineOf(10, 10, "x", false)}, coarseTargetHeight).empty());
}

// 9/16 has an exact binary form, so the product is exactly 49.5 and truncation would give 49.
TEST(MakeTargets, WidthRoundsHalfAwayFromZero) {
    // aspect 0.5625 * 88 = 49.5 -> 50
    EXPECT_EQ(makeTargets({lineOf(9, 16, "x")}, coarseTargetHeight)[0].norm.w, 50);
}

// Width is twice the size plus the run's width plus three times shear times size, rounded down
// once at the end: 192 + 100 + 69.12 = 361.12 gives 361. At size 4 the paper would be 8 wide, so
// the minimum of 16 applies.
TEST(Canvas, GeometryOfThePaper) {
    EXPECT_EQ(canvasGeometry(0, 0, coarseSize).h, 249);
    EXPECT_EQ(canvasGeometry(0, 0, fineSize).h, 390);
    EXPECT_EQ(canvasGeometry(100.9, 0, coarseSize).w, 292);           // floor(192 + 100.9)
    EXPECT_EQ(canvasGeometry(100.0, 0.24, coarseSize).w, 292 + 69);   // wider by 0.72 x 96 = 69.12
    EXPECT_EQ(canvasGeometry(0, 0, 4).w, 16);                 // never below 16
}

// Spaces and no-break spaces shape into glyphs without ink, so the result is empty rather than a
// blank mask, slanted or not.
TEST(RenderTextMask, NothingForEmptyOrInvisibleText) {
    const Font font = openFont(dejavu + "DejaVuSans.ttf", 96);
    EXPECT_FALSE(renderTextMask("", font, 0, 96));
    EXPECT_FALSE(renderTextMask("   ", font, 0, 96));
    EXPECT_FALSE(renderTextMask(" \u00A0 ", font, 0.16, 96));
}

TEST(RenderTextMask, TightInkOfTheText) {
    const Font font = openFont(dejavu + "DejaVuSans.ttf", 96);
    const auto l = renderTextMask("l", font, 0, 96);
    ASSERT_TRUE(l);
    // DejaVu Sans "l": a vertical stem, ascender height about 0.76 em.
    EXPECT_NEAR(static_cast<double>(l->h), 0.76 * 96, 3);
    EXPECT_LT(l->w, 20);
    EXPECT_EQ(l->d.size(), static_cast<std::size_t>(l->w * l->h));
    // Mask cells hold 0 or 1, not grey levels.
    EXPECT_TRUE(std::all_of(l->d.begin(), l->d.end(), [](std::uint8_t v) { return v <= 1; }));
    // Its crop has ink on every edge.
    EXPECT_TRUE(std::any_of(l->d.begin(), l->d.begin() + l->w, [](std::uint8_t v) { return v; }));
}

TEST(RenderTextMask, PositiveShearLeansTopsRight) {
    const Font font = openFont(dejavu + "DejaVuSans.ttf", 96);
    const auto upright = renderTextMask("l", font, 0, 96);
    const auto leaning = renderTextMask("l", font, 0.24, 96);
    ASSERT_TRUE(upright && leaning);
    // Shear shifts pixels sideways only, so the height must not change.
    EXPECT_EQ(leaning->h, upright->h);
    // The top moves right by 0.24 x the stem's height above the baseline.
    EXPECT_NEAR(static_cast<double>(leaning->w - upright->w), 0.24 * static_cast<double>(upright->h), 2.0);
    // First inked column of a row, or the mask's width when the row has no ink.
    auto firstInk = [](const Mask& m, std::int64_t row) {
        for (std::int64_t x = 0; x < m.w; ++x)
            if (m.d[static_cast<std::size_t>(row * m.w + x)])
                return x;
        return m.w;
    };
    // Row 0 is the top. For a stem about 73 pixels high the top shifts by about 0.24 x 73 = 17.5,
    // so 15 leaves room for the anti-aliased edges.
    EXPECT_GT(firstInk(*leaning, 0), firstInk(*leaning, leaning->h - 1) + 15);
}

TEST(RenderTextMask, OverlappingGlyphsCompositeSourceOver) {
    // Two copies of one glyph at the same pen position: every grey level a becomes a + a(1 - a).
    const Font font = openFont(dejavu + "DejaVuSans.ttf", 40);
    GlyphRun once = font.shape("o");
    GlyphRun twice = once;
    // The copy keeps its pen position and the run's width is left alone, so one canvas geometry
    // fits both drawings.
    twice.glyphs.push_back(once.glyphs[0]);
    const CanvasGeometry g = canvasGeometry(static_cast<double>(once.width) / 64.0, 0, 40);
    // Both canvases start at zero, the blank ground the blending formula assumes.
    std::vector<std::uint8_t> a(static_cast<std::size_t>(g.w * g.h)), b(a.size());
    drawRun(font, once, 0, 40, a.data(), g.h, WindowBox{0, 0, g.w, g.h});
    drawRun(font, twice, 0, 40, b.data(), g.h, WindowBox{0, 0, g.w, g.h});
    int partial = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned v = a[i];
        // Adding 127 before dividing rounds to nearest: for v = 128, (128 x 127 + 127) / 255 = 64,
        // giving 192. Levels 0 and 255 map to themselves, so they cannot tell blending from
        // overwriting.
        ASSERT_EQ(b[i], v + (v * (255 - v) + 127) / 255) << "pixel " << i;
        partial += v > 0 && v < 255;
    }
    EXPECT_GT(partial, 20); // the glyph's anti-aliased rim was exercised
}

// The straightforward comparison: full canvas, threshold, crop, resample, overlap.
std::optional<Comparison> straightforward(const Font& font, const std::string& text, double shear, double size,
                                          const Mask& norm) {
    const auto r = renderRunReference(font, font.shape(text), shear, size);
    // Ink under 3 pixels in either direction counts as not comparable; the fast path has to refuse
    // the same drawings.
    if (!r || r->w < 3 || r->h < 3)
        return std::nullopt;
    const Mask n = resample(r->w, r->h, r->d.data(), norm.w, norm.h);
    // The reported size is that of the cropped ink before resampling, not the target's.
    return Comparison{intersectionOverUnion(norm.d.data(), n.d.data(), n.d.size()), r->w, r->h};
}

// The straightforward stroke measure: the whole canvas as coverage, summed over the box where
// it reaches the ink threshold, over the box's area.
std::optional<double> straightforwardDensity(const Font& font, const std::string& text, double shear, double size) {
    const GlyphRun run = font.shape(text);
    const CanvasGeometry g = canvasGeometry(static_cast<double>(run.width) / 64.0, shear, size);
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(g.w * g.h), 0);
    if (!drawRun(font, run, shear, size, canvas.data(), g.h, WindowBox{0, 0, g.w, g.h}))
        return std::nullopt;
    std::vector<double> coverage(canvas.size());
    std::transform(canvas.begin(), canvas.end(), coverage.begin(), [](std::uint8_t v) { return v / 255.0; });
    // The box starts inside out, so the first inked pixel sets all four sides and x1 stays -1 when
    // nothing reaches the threshold.
    std::int64_t x0 = g.w, y0 = g.h, x1 = -1, y1 = -1;
    for (std::int64_t y = 0; y < g.h; ++y)
        for (std::int64_t x = 0; x < g.w; ++x)
            if (coverage[std::size_t(y * g.w + x)] >= inkThreshold / 255.0)
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x1 < 0)
        return std::nullopt;
    double sum = 0;
    // The threshold only bounds the box; fainter pixels inside it still add their coverage.
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x)
            sum += coverage[std::size_t(y * g.w + x)];
    // The corners are inclusive, hence the + 1 on each side. A box fully covered with ink gives
    // 1.0.
    return sum / double((x1 - x0 + 1) * (y1 - y0 + 1));
}

// The drawn window's grey levels are the whole canvas's at the window's place, and the canvas is
// 0 everywhere else: glyphs written straight into the window and glyphs composited over others
// (overlapping letters, strong shears) alike.
void expectWindowOfTheCanvas(const Font& font, const PreparedRun& run, const std::string& text, double shear,
                             double size, RenderScratch& scratch) {
    const GlyphRun shaped = font.shape(text);
    const CanvasGeometry g = canvasGeometry(static_cast<double>(shaped.width) / 64.0, shear, size);
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(g.w * g.h), 0);
    ASSERT_TRUE(drawRun(font, shaped, shear, size, canvas.data(), g.h, WindowBox{0, 0, g.w, g.h}));
    const auto window = drawWindow(run, shear, size, scratch);
    if (!window) {
        EXPECT_TRUE(std::all_of(canvas.begin(), canvas.end(), [](std::uint8_t v) { return v == 0; }));
        return;
    }
    for (std::int64_t y = 0; y < g.h; ++y)
        for (std::int64_t x = 0; x < g.w; ++x) {
            const std::int64_t wx = x - window->x0, wy = y - window->y0;
            const bool inside = wx >= 0 && wy >= 0 && wx < window->w && wy < window->h;
            const std::uint8_t want = canvas[std::size_t(y * g.w + x)];
            const std::uint8_t got = inside ? scratch.window[std::size_t(wy * window->w + wx)] : 0;
            ASSERT_EQ(got, want) << "canvas pixel " << x << ", " << y;
        }
}

// What the scan, the refine stage, the same-shapes groups and the overlays draw from the window
// the outlines touch (the comparison, the ink mask, the stroke measure) equals what the whole
// canvas gives, bit for bit.
TEST(WindowedDrawing, EqualsTheWholeCanvas) {
    const std::string files[] = {dejavu + "DejaVuSans.ttf", dejavu + "DejaVuSerif-Bold.ttf",
                                 dejavu + "DejaVuSansMono.ttf", liberation + "LiberationSerif-Regular.ttf",
                                 liberation + "LiberationSans-Italic.ttf"};
    const std::string texts[] = {"Glyphwick 2026", "l'été à Noël", "ffi fl WAVE", ".", "i", " x ", " "};
    // A target to compare with: the text in another face, so overlaps are neither 0 nor 1.
    const Font other = openFont(dejavu + "DejaVuSerif.ttf", 60);
    RenderScratch scratch;
    for (const auto& file : files)
        for (double size : {coarseSize, fineSize, overlaySize, 37.5})
            for (const auto& text : texts) {
                const Font font = openFont(file, size);
                const auto prepared = prepareRun(font, font.shape(text));
                ASSERT_TRUE(prepared);
                const PreparedRun& run = *prepared;
                const auto ref = renderRunReference(other, other.shape(text), 0.1, 60);
                const Mask norm = ref ? resample(ref->w, ref->h, ref->d.data(), std::max<std::int64_t>(minTargetWidth, ref->w * coarseTargetHeight / ref->h), coarseTargetHeight)
                                      : Mask{minTargetWidth, coarseTargetHeight, std::vector<std::uint8_t>(minTargetWidth * coarseTargetHeight, 1)};
                for (double shear : {0.0, 0.08, -0.06, 0.24, 0.28, 1.5}) {
                    SCOPED_TRACE(file + " '" + text + "' size " + std::to_string(size) + " shear " + std::to_string(shear));
                    const auto fast = compareDrawing(run, shear, size, norm, scratch);
                    const auto slow = straightforward(font, text, shear, size, norm);
                    ASSERT_EQ(fast.has_value(), slow.has_value());
                    if (fast) {
                        EXPECT_EQ(fast->inkW, slow->inkW);
                        EXPECT_EQ(fast->inkH, slow->inkH);
                        EXPECT_EQ(fast->overlap, slow->overlap);
                    }
                    EXPECT_EQ(renderTextMask(text, font, shear, size), renderRunReference(font, font.shape(text), shear, size));
                    expectWindowOfTheCanvas(font, run, text, shear, size, scratch);
                    EXPECT_EQ(drawingInkDensity(text, font, shear, size), straightforwardDensity(font, text, shear, size));
                }
            }
}

// Every comparison kernel against threshold -> crop -> resample -> overlap, on grey windows of
// random blobs, for reductions and enlargements in each direction (boxes one to seven columns
// wide, widths that are not multiples of the vector width, ink touching the window's edges or
// absent).
TEST(CompareInk, EveryKernelEqualsTheStraightforwardDefinition) {
    std::mt19937 random(7);
    const struct {
        std::int64_t ww, wh, W, S;
    } sizes[] = {{40, 30, 88, 88},  {100, 90, 88, 88}, {300, 95, 230, 88}, {500, 60, 180, 88}, {641, 150, 93, 40},
                 {90, 200, 600, 168}, {17, 9, 8, 88},  {1000, 20, 333, 15}, {64, 64, 64, 64},  {130, 40, 65, 20},
                 // very long rows (the lane counters are emptied along a row) and very tall boxes
                 {8800, 12, 9000, 6}, {60, 600, 30, 4}};
    InkScratch scratch;
    for (const auto& size : sizes)
        for (int trial = 0; trial < 6; ++trial) {
            std::vector<std::uint8_t> grey(static_cast<std::size_t>(size.ww * size.wh), 0);
            const int blobs = trial == 0 ? 0 : static_cast<int>(random() % 40) + 1;
            for (int b = 0; b < blobs; ++b) {
                const std::int64_t x0 = random() % size.ww, y0 = random() % size.wh;
                const std::int64_t x1 = std::min(size.ww, x0 + 1 + std::int64_t(random() % 60));
                const std::int64_t y1 = std::min(size.wh, y0 + 1 + std::int64_t(random() % 30));
                for (std::int64_t y = y0; y < y1; ++y)
                    for (std::int64_t x = x0; x < x1; ++x)
                        grey[std::size_t(y * size.ww + x)] = static_cast<std::uint8_t>(random() % 256);
            }
            std::vector<std::uint8_t> target(static_cast<std::size_t>(size.W * size.S));
            for (auto& v : target)
                v = random() % 3 == 0;
            if (trial == 1) { // all ink drawn, the target inked on two thirds of each row: the largest counts
                std::fill(grey.begin(), grey.end(), 255);
                for (std::size_t k = 0; k < target.size(); ++k)
                    target[k] = static_cast<std::int64_t>(k) % size.W < 2 * size.W / 3;
            }
            const Mask norm{size.W, size.S, target};

            std::optional<Comparison> want;
            std::vector<std::uint8_t> bits(grey.size());
            for (std::size_t k = 0; k < grey.size(); ++k)
                bits[k] = grey[k] > inkThreshold;
            if (const auto crop = cropToInk(size.ww, size.wh, bits.data()); crop && crop->w >= 3 && crop->h >= 3) {
                const Mask n = resample(crop->w, crop->h, crop->d.data(), size.W, size.S);
                want = Comparison{intersectionOverUnion(target.data(), n.d.data(), n.d.size()), crop->w, crop->h};
            }
            for (const InkKernel kernel : {InkKernel::Best, InkKernel::Avx2, InkKernel::Ssse3, InkKernel::Portable}) {
                SCOPED_TRACE(std::to_string(size.ww) + "x" + std::to_string(size.wh) + " -> " + std::to_string(size.W) +
                             "x" + std::to_string(size.S) + " trial " + std::to_string(trial) +
                             " kernel " + std::to_string(static_cast<int>(kernel)));
                const auto got = compareInk(grey.data(), size.ww, size.wh, norm, scratch, kernel);
                ASSERT_EQ(got.has_value(), want.has_value());
                if (!got)
                    continue;
                EXPECT_EQ(got->inkW, want->inkW);
                EXPECT_EQ(got->inkH, want->inkH);
                EXPECT_EQ(got->overlap, want->overlap);
            }
            // A reach (a letter's room the drawing leaves out) widens the crop to its columns,
            // blank or not, over the ink's rows: left of the ink, right of it, inside it.
            std::int64_t minX = size.ww, maxX = -1, minY = size.wh, maxY = -1;
            for (std::int64_t y = 0; y < size.wh; ++y)
                for (std::int64_t x = 0; x < size.ww; ++x)
                    if (bits[std::size_t(y * size.ww + x)]) {
                        minX = std::min(minX, x), maxX = std::max(maxX, x);
                        minY = std::min(minY, y), maxY = std::max(maxY, y);
                    }
            if (maxX < 0)
                continue;
            const InkReach reaches[] = {{0, 0}, {size.ww - 1, size.ww - 1}, {(minX + maxX) / 2, (minX + maxX) / 2},
                                        {minX / 2, maxX + (size.ww - 1 - maxX) / 2}};
            for (const InkReach reach : reaches) {
                const std::int64_t x0 = std::min(minX, reach.x0), x1 = std::max(maxX, reach.x1);
                const std::int64_t cw = x1 - x0 + 1, ch = maxY - minY + 1;
                std::optional<Comparison> wanted;
                if (cw >= 3 && ch >= 3) {
                    std::vector<std::uint8_t> crop(static_cast<std::size_t>(cw * ch));
                    for (std::int64_t y = 0; y < ch; ++y)
                        for (std::int64_t x = 0; x < cw; ++x)
                            crop[std::size_t(y * cw + x)] = bits[std::size_t((minY + y) * size.ww + x0 + x)];
                    const Mask n = resample(cw, ch, crop.data(), size.W, size.S);
                    wanted = Comparison{intersectionOverUnion(target.data(), n.d.data(), n.d.size()), cw, ch};
                }
                for (const InkKernel kernel : {InkKernel::Best, InkKernel::Avx2, InkKernel::Ssse3, InkKernel::Portable}) {
                    SCOPED_TRACE("reach " + std::to_string(reach.x0) + "-" + std::to_string(reach.x1) + " kernel " +
                                 std::to_string(static_cast<int>(kernel)));
                    const auto got = compareInk(grey.data(), size.ww, size.wh, norm, scratch, kernel, reach);
                    ASSERT_EQ(got.has_value(), wanted.has_value());
                    if (!got)
                        continue;
                    EXPECT_EQ(got->inkW, wanted->inkW);
                    EXPECT_EQ(got->inkH, wanted->inkH);
                    EXPECT_EQ(got->overlap, wanted->overlap);
                }
            }
        }
}

// The comparison keeps its boxes and tables while the sizes stay (InkScratch): a scratch that
// compared other windows and targets before, in any order and with any kernel, gives what a new
// one gives. Windows of a few sizes, some sharing their ink's width or height, against targets
// sharing their width or height.
TEST(CompareInk, AReusedScratchEqualsANewOne) {
    std::mt19937 random(11);
    const struct {
        std::int64_t ww, wh;
    } windows[] = {{700, 100}, {700, 120}, {650, 100}, {90, 30}, {1300, 100}, {700, 100}};
    const struct {
        std::int64_t W, S;
    } targets[] = {{718, 88}, {718, 60}, {530, 88}, {40, 88}, {1500, 168}};
    std::vector<std::vector<std::uint8_t>> greys;
    for (const auto& w : windows) {
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(w.ww * w.wh), 0);
        // Ink reaching every edge, so that the ink crop is the window.
        for (std::int64_t y = 0; y < w.wh; ++y)
            for (std::int64_t x = 0; x < w.ww; ++x)
                if (x == 0 || y == 0 || x == w.ww - 1 || y == w.wh - 1 || random() % 3 == 0)
                    grey[std::size_t(y * w.ww + x)] = static_cast<std::uint8_t>(random() % 256) | 0x80;
        greys.push_back(std::move(grey));
    }
    std::vector<Mask> norms;
    for (const auto& t : targets) {
        Mask norm{t.W, t.S, std::vector<std::uint8_t>(static_cast<std::size_t>(t.W * t.S))};
        for (auto& v : norm.d)
            v = random() % 2;
        norms.push_back(std::move(norm));
    }
    const InkKernel kernels[] = {InkKernel::Best, InkKernel::Avx2, InkKernel::Ssse3, InkKernel::Portable};
    InkScratch reused;
    for (int trial = 0; trial < 400; ++trial) {
        const std::size_t w = random() % std::size(windows), t = random() % norms.size();
        const InkKernel kernel = kernels[random() % std::size(kernels)];
        SCOPED_TRACE("window " + std::to_string(w) + " target " + std::to_string(t) + " kernel " +
                     std::to_string(static_cast<int>(kernel)));
        InkScratch fresh;
        const auto got = compareInk(greys[w].data(), windows[w].ww, windows[w].wh, norms[t], reused, kernel);
        const auto want = compareInk(greys[w].data(), windows[w].ww, windows[w].wh, norms[t], fresh, kernel);
        ASSERT_TRUE(got && want);
        EXPECT_EQ(got->inkW, want->inkW);
        EXPECT_EQ(got->inkH, want->inkH);
        EXPECT_EQ(got->overlap, want->overlap);
    }
}

// One missing character is enough for false, and so is an empty text. "é" takes two bytes in UTF-8
// and the emoji four, yet each has to be looked up as a single character.
TEST(Fonts, CoverageCountsCharactersNotUnits) {
    const Font font = openFont(dejavu + "DejaVuSans.ttf", 12);
    const struct {
        std::string text;
        bool covered;
    } cases[] = {
        {"", false},
        {"Glyph", true},
        {"l'été\u2019", true},
        {"a\u4E2D", false},             // DejaVu Sans has no CJK ideographs
        {"\U0001F600", true},           // outside the BMP: one character, which DejaVu has
        {"a\U00020000", false},         // a CJK ideograph outside the BMP that it lacks
        {"ab\xff", false},              // malformed UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(fontCovers(font, c.text), c.covered) << c.text;
}

// Failure is reported as an empty optional, not an exception, for a missing file, a bad index and
// a size that is zero or negative.
TEST(Fonts, BrokenFilesGiveNoFont) {
    EXPECT_FALSE(Font::fromFile("/no/such/font.ttf", 0, 96));
    EXPECT_FALSE(Font::fromFile(dejavu + "DejaVuSans.ttf", 7, 96)); // no such face index
    EXPECT_FALSE(Font::fromFile(dejavu + "DejaVuSans.ttf", 0, 0));
    EXPECT_FALSE(Font::fromFile(dejavu + "DejaVuSans.ttf", 0, -3));
}

// The spacing search shapes a face's letters apart only where hasOptionalLigatures says it can
// lay them out otherwise: for every face it denies it, the apart and the joined layouts must be
// the same; a face whose ligatures do join letters must not be denied. Faces with the features
// (DejaVu Sans: liga, dlig, hlig; Liberation Sans: dlig alone, off by default, so both layouts
// agree though the face has one) and without layout tables at all (the fixtures).
TEST(Fonts, OnlyFacesWithOptionalLigaturesLayLettersApartOtherwise) {
    const struct {
        std::string file;
        bool ligatures; // hasOptionalLigatures
        bool joins;     // "office" laid out joined differs from apart
    } faces[] = {
        {dejavu + "DejaVuSans.ttf", true, true},
        {dejavu + "DejaVuSerif.ttf", true, true},
        {liberation + "LiberationSans-Regular.ttf", true, false},
        {std::string(GLYPHWICK_FIXTURES) + "/fonts-extra/Eclat.ttf", false, false},
        {std::string(GLYPHWICK_FIXTURES) + "/fonts-extra/Widths-Book.ttf", false, false},
    };
    const auto same = [](const GlyphRun& a, const GlyphRun& b) {
        return a.width == b.width && std::equal(a.glyphs.begin(), a.glyphs.end(), b.glyphs.begin(), b.glyphs.end(),
                                                [](const PlacedGlyph& x, const PlacedGlyph& y) {
                                                    return x.glyph == y.glyph && x.x == y.x && x.y == y.y;
                                                });
    };
    for (const auto& f : faces) {
        SCOPED_TRACE(f.file);
        const Font font = openFont(f.file, 96);
        EXPECT_EQ(font.hasOptionalLigatures(), f.ligatures);
        EXPECT_EQ(!same(font.shape("office"), font.shape("office", true, false)), f.joins);
        if (!font.hasOptionalLigatures()) {
            for (const std::string text : {"office", "fifl ffi ffl", "Th st ct", "AVAST Type", "Glyphwick 2026"})
                EXPECT_TRUE(same(font.shape(text), font.shape(text, true, false))) << text;
        }
    }
}

TEST(Fonts, ShapingUsesTheFontsAdvances) {
    const Font font = openFont(dejavu + "DejaVuSansMono.ttf", 100);
    const GlyphRun run = font.shape("abc");
    ASSERT_EQ(run.glyphs.size(), 3u);
    // A monospaced face: every advance is the same, 0.602 em.
    EXPECT_NEAR(static_cast<double>(run.width) / 64.0, 3 * 60.2, 1.0);
    // x is the pen position along the run, not the glyph's own advance: with equal advances from
    // zero, the third glyph sits exactly twice as far as the second.
    EXPECT_EQ(run.glyphs[1].x * 2, run.glyphs[2].x);
}

} // namespace
