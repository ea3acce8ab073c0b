#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "engine/binarize.h"
#include "engine/blur.h"
#include "engine/prepared_run.h"
#include "engine/sample.h"
#include "engine/score.h"
#include "engine/tuning.h"
#include "drawn_lines.h"

// How blurred a line's picture is, and blurred lines compared with drawings blurred as they are.
// These tests read fonts through the test fontconfig configuration (DejaVu and Liberation).
using namespace MatchEngine;
using namespace EngineTest;

namespace {

// A picture of one line: the text drawn anti-aliased at `size` pixels, dark on light or light on
// dark, blurred by `sigma`, with the line found as the scan finds it (binarised with the default
// settings, the silhouette's ink box as its box).
struct Picture {
    GrayRaster gray;
    RefLine line;
};

// The text drawn upright in the face (its coverage, 0 ... 255) on a canvas `margin` pixels wider
// on every side.
GrayRaster coverageOf(const std::string& postScriptName, const std::string& text, double size, std::int64_t margin) {
    const auto font = Font::create(postScriptName, size);
    if (!font)
        throw std::runtime_error("cannot open " + postScriptName);
    const auto run = prepareRun(*font, font->shape(text));
    RenderScratch scratch;
    const auto window = run ? drawWindow(*run, 0, size, scratch) : std::nullopt;
    if (!window)
        throw std::runtime_error("no drawing of " + text);
    GrayRaster cover{window->w + 2 * margin, window->h + 2 * margin, {}};
    cover.px.assign(static_cast<std::size_t>(cover.w * cover.h), 0);
    for (std::int64_t y = 0; y < window->h; ++y)
        std::copy_n(scratch.window.data() + y * window->w, window->w, cover.px.data() + (y + margin) * cover.w + margin);
    return cover;
}

Picture pictureOf(const std::string& postScriptName, const std::string& text, double size, double sigma,
                  bool darkOnLight = true) {
    Picture p;
    GrayRaster drawn = coverageOf(postScriptName, text, size, 16);
    p.gray.w = drawn.w;
    p.gray.h = drawn.h;
    std::vector<std::uint8_t> ink = std::move(drawn.px);
    gaussianBlur(ink.data(), p.gray.w, p.gray.h, sigma);
    // Letters of grey 40 on a ground of 225 (or the other way round).
    p.gray.px.resize(ink.size());
    for (std::size_t i = 0; i < ink.size(); ++i) {
        const double c = ink[i] / 255.0;
        p.gray.px[i] = static_cast<std::uint8_t>(std::lround(darkOnLight ? 225 - 185 * c : 40 + 185 * c));
    }
    ExtractOptions options;
    options.lightOnDark = !darkOnLight;
    const Mask silhouette = binarize(p.gray, options);
    const auto bounds = inkBounds(silhouette.w, silhouette.h, silhouette.d.data());
    if (!bounds)
        throw std::runtime_error("no silhouette of " + text);
    p.line = lineOf(cropToInk(silhouette.w, silhouette.h, silhouette.d.data()), text, "no silhouette of ");
    p.line.box = Rect{double(bounds->minX), double(bounds->minY), double(p.line.mask.w), double(p.line.mask.h)};
    return p;
}

} // namespace

// The blur measured from a line's grey levels follows the blur it was given, whichever the
// polarity; crisp lettering measures well under the spread at which a line counts as blurred.
TEST(Blur, MeasuredSpreadFollowsTheBlur) {
    const struct {
        const char* face;
        double size, sigma;
        bool darkOnLight;
    } cases[] = {
        {"DejaVuSans", 48, 0, true},         {"LiberationSerif", 36, 0, false}, {"DejaVuSans", 48, 0.9, true},
        {"LiberationSerif", 36, 1.2, false}, {"DejaVuSans-Bold", 60, 1.6, true}, {"LiberationSans", 28, 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " blur " + std::to_string(c.sigma));
        const Picture p = pictureOf(c.face, "Hamburgefonstiv", c.size, c.sigma, c.darkOnLight);
        const auto blur = lineBlur(p.line, p.gray);
        ASSERT_TRUE(blur);
        if (c.sigma == 0)
            EXPECT_LT(*blur, 0.5);
        else
            EXPECT_NEAR(*blur, c.sigma, 0.25);
    }
}

// Grey levels that cannot tell give no measure, never a wrong one: no contrast, a box outside the
// raster, a raster of another size, too few edges.
TEST(Blur, UnreadableGreyLevelsGiveNoMeasure) {
    Picture p = pictureOf("DejaVuSans", "Hamburgefonstiv", 40, 1.0);
    GrayRaster flat = p.gray;
    std::fill(flat.px.begin(), flat.px.end(), 128);
    EXPECT_FALSE(lineBlur(p.line, flat));
    RefLine outside = p.line;
    outside.box.x = double(p.gray.w);
    EXPECT_FALSE(lineBlur(outside, p.gray));
    GrayRaster shorter = p.gray;
    shorter.px.resize(shorter.px.size() / 2);
    EXPECT_FALSE(lineBlur(p.line, shorter));
    const Picture dot = pictureOf("DejaVuSans", ".", 12, 0);
    EXPECT_FALSE(lineBlur(dot.line, dot.gray));
    EXPECT_FALSE(lineBlur(RefLine{}, GrayRaster{}));
}

// Blurring keeps the ink: a crisp raster's sum of grey levels is the blurred one's within the
// rounding, and nothing moves for no blur.
TEST(Blur, GaussianBlurKeepsTheInk) {
    std::vector<std::uint8_t> px(40 * 30, 0);
    for (std::int64_t y = 10; y < 20; ++y)
        for (std::int64_t x = 12; x < 28; ++x)
            px[std::size_t(y * 40 + x)] = 255;
    auto same = px;
    gaussianBlur(same.data(), 40, 30, 0);
    EXPECT_EQ(same, px);
    auto blurred = px;
    gaussianBlur(blurred.data(), 40, 30, 1.5);
    const auto sum = [](const std::vector<std::uint8_t>& v) {
        double s = 0;
        for (auto b : v)
            s += b;
        return s;
    };
    EXPECT_NEAR(sum(blurred), sum(px), 0.01 * sum(px));
    EXPECT_LT(blurred[std::size_t(10 * 40 + 12)], 255); // a corner softened
    EXPECT_GT(blurred[std::size_t(9 * 40 + 20)], 0);    // ink spread above the edge
}

// A blurred small line, heavier than its face once binarised (drawn crisp, the bold sibling
// overlaps it best), is matched to its face when the drawings are blurred as it is; a tall
// blurred line is drawn as its picture shows it too, and a tall line without a measured blur
// keeps the large drawings exactly.
TEST(Blur, BlurredLinesAreComparedWithBlurredDrawings) {
    RankOptions options;
    options.pictureSize = true;
    options.blurred = true;
    std::vector<Face> faces;
    for (const Face& f : installedFaces())
        if (f.postScriptName.rfind("Glyphwick", 0) != 0)
            faces.push_back(f);
    const Picture small = pictureOf("LiberationSans", "Hamburgefonstiv", 18, 1.0);
    const auto smallBlur = lineBlur(small.line, small.gray);
    ASSERT_TRUE(smallBlur);
    ASSERT_GE(*smallBlur, blurredSpread);
    RefLine measured = small.line;
    measured.blur = *smallBlur;
    const auto results = rank({measured}, faces, {}, {}, options);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().face.postScriptName, "LiberationSans");

    const Picture p = pictureOf("LiberationSans", "Hamburgefonstiv", 44, 1.4);
    const auto blur = lineBlur(p.line, p.gray);
    ASSERT_TRUE(blur);
    ASSERT_GE(*blur, blurredSpread);
    RefLine tall = p.line;
    tall.blur = *blur;
    ASSERT_GT(tall.mask.h, picturedMaxHeight);
    const auto targets = makeWindowTargets({tall}, fineTargetHeight, 48, false, &options.extract, true);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].pixelHeight, tall.mask.h);
    EXPECT_GT(targets[0].blur, 1.0);
    EXPECT_EQ(rank({tall}, faces, {}, {}, options).front().face.postScriptName, "LiberationSans");

    // Without a measure, or with the stage off, the tall line is compared with large drawings,
    // as before.
    for (const auto& crisp : {makeWindowTargets({p.line}, fineTargetHeight, 48, false, &options.extract, true),
                              makeWindowTargets({tall}, fineTargetHeight, 48, false, &options.extract, false)}) {
        ASSERT_EQ(crisp.size(), 1u);
        EXPECT_EQ(crisp[0].pixelHeight, 0);
        EXPECT_EQ(crisp[0].blur, 0.0);
    }
}

namespace {

// A line drawn at `size` pixels, letters of grey `ink` on a ground of `ground`, blurred by
// `sigma`, with Gaussian noise of standard deviation `noise` grey levels (a fixed seed): as a
// photograph of lettering shows it. `core` marks the pixels the crisp drawing covers almost
// whole: the middle of every stroke.
struct Photo {
    GrayRaster gray;
    std::vector<std::uint8_t> core;
};

Photo photographedLine(const std::string& postScriptName, const std::string& text, double size, double sigma,
                       double noise, int ink, int ground) {
    Photo p;
    GrayRaster drawn = coverageOf(postScriptName, text, size, 12);
    p.gray.w = drawn.w;
    p.gray.h = drawn.h;
    std::vector<std::uint8_t> cover = std::move(drawn.px);
    p.core.resize(cover.size());
    for (std::size_t i = 0; i < cover.size(); ++i)
        p.core[i] = cover[i] >= 230 ? 1 : 0;
    gaussianBlur(cover.data(), p.gray.w, p.gray.h, sigma);
    std::mt19937 rng(29);
    std::normal_distribution<double> grain(0.0, noise > 0 ? noise : 1.0);
    p.gray.px.resize(cover.size());
    for (std::size_t i = 0; i < cover.size(); ++i) {
        const double c = cover[i] / 255.0;
        const double v = ground + (ink - ground) * c + (noise > 0 ? grain(rng) : 0.0);
        p.gray.px[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
    return p;
}

// The share of the strokes' middles that a silhouette holds as ink.
double coreKept(const Photo& p, const Mask& silhouette) {
    std::int64_t core = 0, kept = 0;
    for (std::size_t i = 0; i < p.core.size(); ++i)
        if (p.core[i]) {
            ++core;
            kept += silhouette.d[i];
        }
    return core ? static_cast<double>(kept) / static_cast<double>(core) : 0.0;
}

Mask silhouetteOf(const GrayRaster& gray, bool lightOnDark, bool wholeStrokes) {
    ExtractOptions options;
    options.lightOnDark = lightOnDark;
    options.wholeStrokes = wholeStrokes;
    return binarize(gray, options);
}

} // namespace

// Thin strokes of low contrast, blurred and grainy, as a photograph shows them: blur holds their
// middles short of the certain-ink level, so that without whole strokes the curves and
// diagonals far from any certain pixel are lost; with it, every stroke's middle is ink, as in the
// crisp picture's silhouette.
TEST(WholeStrokes, BlurredThinStrokesUnderNoiseStayWhole) {
    const struct {
        const char* face;
        double size, sigma, noise;
        int ink, ground;
    } cases[] = {
        {"LiberationSans", 20, 1.0, 5, 60, 205},
        {"DejaVuSans", 20, 1.0, 5, 70, 200},
        {"LiberationSans", 22, 1.0, 5, 200, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.face << " " << c.size << " px, blur " << c.sigma);
        const std::string text = "COCOS SOCCER swims";
        const bool lightOnDark = c.ink > c.ground;
        const Photo crisp = photographedLine(c.face, text, c.size, 0, 0, c.ink, c.ground);
        EXPECT_EQ(coreKept(crisp, silhouetteOf(crisp.gray, lightOnDark, false)), 1.0);
        const Photo photo = photographedLine(c.face, text, c.size, c.sigma, c.noise, c.ink, c.ground);
        EXPECT_LT(coreKept(photo, silhouetteOf(photo.gray, lightOnDark, false)), 0.9);
        EXPECT_EQ(coreKept(photo, silhouetteOf(photo.gray, lightOnDark, true)), 1.0);
    }
}

// Lettering whose certain ink is plenty, crisp or with grain, bold or thin, either polarity,
// keeps its silhouette bit for bit with whole strokes on.
TEST(WholeStrokes, CrispPicturesKeepTheirSilhouette) {
    const struct {
        const char* face;
        double size, noise;
        int ink, ground;
    } cases[] = {
        {"LiberationSans", 24, 0, 60, 205},  {"LiberationSans", 24, 5, 60, 205}, {"DejaVuSans-Bold", 40, 0, 0, 255},
        {"LiberationSerif", 14, 0, 30, 230}, {"DejaVuSerif", 60, 6, 220, 30},    {"LiberationMono", 18, 0, 250, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.face << " " << c.size << " px, noise " << c.noise);
        const Photo p = photographedLine(c.face, "Hamburgefonstiv 1234", c.size, 0, c.noise, c.ink, c.ground);
        const bool lightOnDark = c.ink > c.ground;
        EXPECT_EQ(silhouetteOf(p.gray, lightOnDark, true), silhouetteOf(p.gray, lightOnDark, false));
    }
}

// A straightened blurred line is drawn blurred only with blurredStraightened (and the blurred
// drawings on), as a level one is; without it, its targets are those of a straightened line
// before.
TEST(Blur, StraightenedBlurredLinesAreDrawnBlurredOnlyWhenAsked) {
    const Picture p = pictureOf("LiberationSans", "Hamburgefonstiv", 44, 1.4);
    RefLine line = p.line;
    line.blur = 1.3;
    line.straight = Straightened{};
    line.straight->mask = line.mask;
    ASSERT_GT(line.mask.h, picturedMaxHeight);
    ASSERT_LE(line.mask.h, blurredMaxHeight);
    const ExtractOptions settings;
    const auto asked = makeWindowTargets({line}, fineTargetHeight, 48, false, &settings, true, true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].pixelHeight, line.mask.h);
    EXPECT_DOUBLE_EQ(asked[0].blur, blurredDrawingScale * 1.3);
    for (const auto& plain : {makeWindowTargets({line}, fineTargetHeight, 48, false, &settings, true, false),
                              makeWindowTargets({line}, fineTargetHeight, 48, false, &settings, false, true)}) {
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_EQ(plain[0].pixelHeight, 0);
        EXPECT_EQ(plain[0].blur, 0.0);
    }
}
