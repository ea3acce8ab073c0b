#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/binarize.h"
#include "engine/overlay.h"
#include "engine/refine.h"
#include "engine/render.h"
#include "engine/segment.h"
#include "engine/straighten.h"
#include "engine/tuning.h"
#include "drawn_lines.h"

using namespace MatchEngine;

namespace {

const std::string dejavuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Mask drawn(const std::string& text, double size = 48) {
    auto font = Font::fromFile(dejavuSans, 0, size);
    if (!font)
        throw std::runtime_error("test font missing: " + dejavuSans);
    auto mask = renderTextMask(text, *font, 0, size);
    if (!mask)
        throw std::runtime_error("no ink: " + text);
    return std::move(*mask);
}

using Matrix = std::array<double, 9>;

Point apply(const Matrix& m, double x, double y) {
    const double w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

Matrix inverse(const Matrix& m) {
    const Matrix adj = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    return adj; // a projective map is defined up to scale: the adjugate serves as the inverse
}

// The map p after q.
Matrix mul(const Matrix& p, const Matrix& q) {
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            for (int i = 0; i < 3; ++i)
                m[std::size_t(r * 3 + col)] += p[std::size_t(r * 3 + i)] * q[std::size_t(i * 3 + col)];
    return m;
}

// The projective map of the unit square onto the quad q (corners top-left, top-right,
// bottom-right, bottom-left).
Matrix squareToQuad(const std::array<Point, 4>& q) {
    const double sx = q[0].x - q[1].x + q[2].x - q[3].x, sy = q[0].y - q[1].y + q[2].y - q[3].y;
    const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y;
    const double det = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / det, h = (dx1 * sy - sx * dy1) / det;
    return {q[1].x - q[0].x + g * q[1].x, q[3].x - q[0].x + h * q[3].x, q[0].x,
            q[1].y - q[0].y + g * q[1].y, q[3].y - q[0].y + h * q[3].y, q[0].y,
            g, h, 1};
}

// A flat line placed in a picture of w x h through `flatToPicture` (flat mask pixel
// coordinates to picture ones, both continuous), sampled bilinearly and thresholded at half.
Mask placed(const Mask& flat, const Matrix& flatToPicture, std::int64_t w, std::int64_t h, Mask picture = {}) {
    if (picture.d.empty())
        picture = Mask{w, h, std::vector<std::uint8_t>(std::size_t(w * h), 0)};
    const Matrix back = inverse(flatToPicture);
    const auto at = [&](std::int64_t x, std::int64_t y) {
        return x >= 0 && y >= 0 && x < flat.w && y < flat.h ? double(flat.d[std::size_t(y * flat.w + x)]) : 0.0;
    };
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const Point f = apply(back, double(x) + 0.5, double(y) + 0.5);
            const double sx = f.x - 0.5, sy = f.y - 0.5;
            const auto x0 = std::int64_t(std::floor(sx)), y0 = std::int64_t(std::floor(sy));
            const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
            const double v = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                             fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
            if (v >= 0.5)
                picture.d[std::size_t(y * w + x)] = 1;
        }
    return picture;
}

// The flat mask turned counter-clockwise by `degrees` about its middle, then drawn with its
// left end `keystone` shorter than its right (a sign seen from its right), its middle at (cx, cy).
Matrix turnAndKeystone(const Mask& flat, double degrees, double keystone, double cx, double cy) {
    const double W = double(flat.w), H = double(flat.h), k = keystone * H / 2;
    // The keystone: the left edge shortened about its middle, the right edge as it is.
    const Matrix square = squareToQuad({Point{-W / 2, -H / 2 + k}, Point{W / 2, -H / 2}, Point{W / 2, H / 2},
                                        Point{-W / 2, H / 2 - k}});
    const Matrix toSquare = {1 / W, 0, 0, 0, 1 / H, 0, 0, 0, 1};
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    // Counter-clockwise as seen with y downward.
    const Matrix turn = {c, s, cx, -s, c, cy, 0, 0, 1};
    return mul(turn, mul(square, toSquare));
}

// A line drawn in a face and seen with a keystone the straightening left in it (as it leaves
// those of short words, script faces and keystones of a few per cent): its silhouette as a
// picture seen from the side shows it, unstraightened. Keystone 0: the line as drawn.
RefLine keystonedLine(const char* face, const char* text, double size, double keystone) {
    RefLine line = EngineTest::lineDrawnIn(face, text, size);
    if (keystone != 0) {
        const auto seen = withKeystone(line, keystone);
        if (!seen)
            throw std::runtime_error("no keystoned drawing of " + std::string(text));
        line.mask = seen->mask;
        line.box = Rect{0, 0, double(line.mask.w), double(line.mask.h)};
    }
    return line;
}

// The score of the named face among the results; 0 when it is not among them.
double scoreOf(const std::vector<MatchResult>& results, const std::string& name) {
    for (const MatchResult& r : results)
        if (r.face.postScriptName == name)
            return r.score;
    return 0.0;
}

// The one line of a picture holding only that line.
RefLine onlyLine(const Mask& picture) {
    auto lines = segmentLines(picture, 0.04);
    if (lines.size() != 1)
        throw std::runtime_error("expected one line, got " + std::to_string(lines.size()));
    return std::move(lines.front());
}

// Height of the ink in the first and last `share` of a mask's columns.
std::pair<double, double> endHeights(const Mask& m, double share) {
    const auto height = [&](std::int64_t x0, std::int64_t x1) {
        std::int64_t top = m.h, bottom = -1;
        for (std::int64_t y = 0; y < m.h; ++y)
            for (std::int64_t x = x0; x < x1; ++x)
                if (m.d[std::size_t(y * m.w + x)]) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return double(bottom - top + 1);
    };
    const auto n = std::int64_t(double(m.w) * share);
    return {height(0, n), height(m.w - n, m.w)};
}

struct TurnCase {
    const char* name;
    double degrees;
    double keystone;
};

class Straighten : public testing::TestWithParam<TurnCase> {};

// A line of capitals with flat tops and bottoms, turned and keystoned by known amounts: the
// measure finds the turn within 0.3 degrees and the keystone within 0.03, and the straightened
// silhouette is as high at both ends and keeps the flat line's proportions.
TEST_P(Straighten, MeasuresAndLevelsTheLine) {
    const auto& c = GetParam();
    const Mask flat = drawn("HELIX THE LITHE", 80);
    const Matrix toPicture = turnAndKeystone(flat, c.degrees, c.keystone, 500, 250);
    const Mask picture = placed(flat, toPicture, 1000, 500);
    const RefLine line = onlyLine(picture);
    const auto s = straightenLine(line);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->degrees, c.degrees, 0.3);
    EXPECT_NEAR(s->keystone, c.keystone, 0.03);
    const auto [left, right] = endHeights(s->mask, 0.1);
    EXPECT_NEAR(left / right, 1.0, 0.04) << left << " vs " << right;
    // The map keeps the proportions the line has at its middle in the picture: under a
    // perspective those are the flat line's, stretched as the picture stretches them there.
    const double dx = 1e-3 * double(flat.w);
    const auto scale = [&](double ax, double ay) {
        const Point a = apply(toPicture, double(flat.w) / 2 - ax, double(flat.h) / 2 - ay);
        const Point b = apply(toPicture, double(flat.w) / 2 + ax, double(flat.h) / 2 + ay);
        return std::hypot(b.x - a.x, b.y - a.y) / (2 * dx);
    };
    const double stretch = scale(dx, 0) / scale(0, dx);
    EXPECT_NEAR(maskAspect(s->mask) / maskAspect(flat) / stretch, 1.0, 0.04);
    EXPECT_NEAR(double(s->mask.h) / double(flat.h), 1.0, 0.04 + std::abs(c.keystone) / 2);
    EXPECT_EQ(line.compared(), line.mask); // straightenLine does not change the line itself
}

const TurnCase turnCases[] = {
    {"Turned1", 1, 0},
    {"Turned2", 2, 0},
    {"TurnedMinus5", -5, 0},
    {"Turned8", 8, 0},
    {"TurnedMinus10", -10, 0},
    {"Keystone8", 0, 0.08},
    {"Keystone16", 0, 0.16},
    {"Keystone20", 0, 0.2},
    {"KeystoneRightShorter", 0, -0.12},
    {"PhoneLike", 3, 0.1},
    {"TurnedMinus6Keystone20", -6, 0.2},
};

INSTANTIATE_TEST_SUITE_P(Cases, Straighten, testing::ValuesIn(turnCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Lower case with ascenders, descenders and round letters: the turn is still measured closely.
TEST(StraightenMixedCase, MeasuresTheTurn) {
    const Mask flat = drawn("Hamburgefonstiv quizzing jumpy");
    for (const double degrees : {-7.5, -2.5, 1.5, 4.0, 9.0}) {
        const Mask picture = placed(flat, turnAndKeystone(flat, degrees, 0, 450, 250), 900, 500);
        const auto s = straightenLine(onlyLine(picture));
        ASSERT_TRUE(s) << degrees;
        EXPECT_NEAR(s->degrees, degrees, 0.3);
        EXPECT_NEAR(double(s->mask.h) / double(flat.h), 1.0, 0.05) << degrees;
    }
}

// The straightened silhouette's pixels map back onto the line's ink in the picture.
TEST(StraightenMap, LeadsBackToTheInk) {
    const Mask flat = drawn("Straight ahead");
    const Mask picture = placed(flat, turnAndKeystone(flat, 6, 0.1, 300, 150), 640, 300);
    const RefLine line = onlyLine(picture);
    const auto s = straightenLine(line);
    ASSERT_TRUE(s);
    std::size_t ink = 0, onInk = 0;
    for (std::int64_t v = 0; v < s->mask.h; ++v)
        for (std::int64_t u = 0; u < s->mask.w; ++u)
            if (s->mask.d[std::size_t(v * s->mask.w + u)]) {
                ++ink;
                const Point p = toPicture(*s, double(u) + 0.5, double(v) + 0.5);
                ASSERT_GE(p.x, line.box.x - 1);
                ASSERT_LE(p.x, line.box.x + line.box.width + 1);
                ASSERT_GE(p.y, line.box.y - 1);
                ASSERT_LE(p.y, line.box.y + line.box.height + 1);
                const auto x = std::int64_t(p.x), y = std::int64_t(p.y);
                onInk += picture.d[std::size_t(y * picture.w + x)];
            }
    EXPECT_GT(double(onInk), 0.97 * double(ink));

    // Moving the line moves its map with it.
    RefLine moved = line;
    moved.straight = s;
    translateLine(moved, -10, 5);
    const Point a = toPicture(*s, 3, 4), b = toPicture(*moved.straight, 3, 4);
    EXPECT_NEAR(b.x, a.x - 10, 1e-9);
    EXPECT_NEAR(b.y, a.y + 5, 1e-9);
    EXPECT_EQ(moved.box.x, line.box.x - 10);
}

// A level line needs nothing: it keeps its silhouette exactly, and a picture of level lines
// gives exactly the level segmentation's lines.
TEST(StraightenLevel, LeavesLevelLinesAsTheyAre) {
    const Mask flat = drawn("Hamburgefonstiv");
    Mask picture{700, 300, std::vector<std::uint8_t>(700 * 300, 0)};
    for (const double y : {60.0, 150.0, 240.0})
        picture = placed(flat, turnAndKeystone(flat, 0, 0, 350, y), 700, 300, std::move(picture));
    EXPECT_EQ(dominantTextAngle(picture), 0);
    const auto level = segmentLines(picture, 0.04);
    const auto found = findLines(picture, 0.04, true);
    ASSERT_EQ(found.size(), level.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_FALSE(found[i].straight) << i;
        EXPECT_EQ(found[i].box, level[i].box);
        EXPECT_EQ(found[i].mask, level[i].mask);
        EXPECT_EQ(&found[i].compared(), &found[i].mask);
    }
}

// Three long lines turned by a few degrees overlap in the level row profile; across the
// picture's dominant angle they are three lines again, each whole and each straightened.
TEST(StraightenPicture, TurnedLinesAreSegmentedAcrossTheirAngle) {
    const Mask flat = drawn("Lorem ipsum dolor sit amet");
    for (const double degrees : {-6.0, 4.0}) {
        Mask picture{900, 600, std::vector<std::uint8_t>(900 * 600, 0)};
        const double a = degrees * std::numbers::pi / 180;
        // Line centres 70 px apart across the turned rows.
        for (const double k : {-1.0, 0.0, 1.0})
            picture = placed(flat, turnAndKeystone(flat, degrees, 0, 450 + 70 * k * std::sin(a), 300 + 70 * k * std::cos(a)),
                             900, 600, std::move(picture));
        EXPECT_NEAR(dominantTextAngle(picture), degrees, 0.1);
        EXPECT_LT(segmentLines(picture, 0.04).size(), 3u); // level rows merge them
        const auto lines = findLines(picture, 0.04, true);
        ASSERT_EQ(lines.size(), 3u) << degrees;
        std::size_t ink = 0;
        for (const auto& line : lines) {
            ASSERT_TRUE(line.straight);
            EXPECT_NEAR(line.straight->degrees, degrees, 0.3);
            EXPECT_NEAR(maskAspect(line.compared()) / maskAspect(flat), 1.0, 0.05);
            for (const auto v : line.mask.d)
                ink += v;
        }
        // Every pixel of ink went to one line.
        std::size_t all = 0;
        for (const auto v : picture.d)
            all += v;
        EXPECT_GT(double(ink), 0.999 * double(all)); // all but specks in rows of too little ink
        // Off: exactly the level segmentation.
        const auto off = findLines(picture, 0.04, false);
        const auto level = segmentLines(picture, 0.04);
        ASSERT_EQ(off.size(), level.size());
        for (std::size_t i = 0; i < off.size(); ++i) {
            EXPECT_EQ(off[i].box, level[i].box);
            EXPECT_EQ(off[i].mask, level[i].mask);
            EXPECT_FALSE(off[i].straight);
        }
    }
}

TEST(StraightenPicture, AcrossNoTurnIsTheLevelSegmentation) {
    const Mask flat = drawn("Level");
    const Mask picture = placed(flat, turnAndKeystone(flat, 0, 0, 100, 50), 200, 100);
    const auto across = segmentLinesAcross(picture, 0.04, 0);
    ASSERT_TRUE(across);
    ASSERT_EQ(across->size(), 1u);
    EXPECT_EQ(across->front().box, segmentLines(picture, 0.04).front().box);
}

// Straightening the lines in parallel (oneTBB) gives exactly what one line after the other gives.
// Not a "Threads" test: Debian's oneTBB is not built for ThreadSanitizer, whose run takes those.
TEST(StraightenParallel, EqualsSerial) {
    std::vector<RefLine> lines;
    int k = 0;
    for (const char* text : {"One line", "Another one here", "Third of them", "Fourth line now", "Fifth"}) {
        const Mask flat = drawn(text, 40);
        lines.push_back(onlyLine(placed(flat, turnAndKeystone(flat, -4 + 2.5 * k, 0.04 * k, 300, 120), 600, 240)));
        ++k;
    }
    const auto parallel = straightenLines(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(parallel[i].straight, straightenLine(lines[i])) << i;
}

// Geometry that cannot be trusted, or nothing to measure: the line stays as it is.
TEST(StraightenBadGeometry, LeavesTheLineAsItIs) {
    const auto line = [](Mask m) {
        RefLine l;
        l.box = Rect{5, 7, double(m.w), double(m.h)};
        l.mask = std::move(m);
        return l;
    };
    // Drawn in a picture 150 pixels high: lines of 6 pixels count.
    const auto turned = [&](const std::string& text, double degrees) {
        const Mask flat = drawn(text);
        return onlyLine(placed(flat, turnAndKeystone(flat, degrees, 0, 300, 75), 600, 150));
    };
    EXPECT_FALSE(straightenLine(line(Mask{})));
    EXPECT_FALSE(straightenLine(line(Mask{1, 1, {1}})));
    EXPECT_FALSE(straightenLine(line(Mask{50, 10, std::vector<std::uint8_t>(500, 1)}))); // a solid bar
    EXPECT_FALSE(straightenLine(line(Mask{10, 60, std::vector<std::uint8_t>(600, 1)}))); // taller than wide
    EXPECT_FALSE(straightenLine(line(Mask{40, 30, std::vector<std::uint8_t>(100, 1)}))); // wrong size
    EXPECT_FALSE(straightenLine(turned("A", 5)));
    EXPECT_FALSE(straightenLine(turned("W", -8)));
    EXPECT_FALSE(straightenLine(turned("Il", 6)));
    EXPECT_FALSE(straightenLine(turned("........", 0)));
    EXPECT_FALSE(straightenLine(turned("Far too steep", 25)));
    const Mask empty{300, 200, std::vector<std::uint8_t>(300 * 200, 0)};
    EXPECT_TRUE(findLines(empty, 0.04, true).empty());
    EXPECT_TRUE(findLines(Mask{}, 0.04, true).empty());
    EXPECT_EQ(dominantTextAngle(Mask{}), 0);
}

// The scan compares, and the overlays show, a straightened line's level silhouette; the refine
// stage measures its stroke on the grey levels resampled under it, as it would on the flat line.
TEST(StraightenConsumers, TargetsOverlaysAndStrokeUseTheLevelLine) {
    const Mask flat = drawn("Hamburgefonstiv");
    const Mask picture = placed(flat, turnAndKeystone(flat, 6, 0.1, 300, 150), 600, 300);
    RefLine line = onlyLine(picture);
    line.text = "Hamburgefonstiv";
    line.straight = straightenLine(line);
    ASSERT_TRUE(line.straight);
    const Mask& level = line.straight->mask;
    const auto targets = makeTargets({line}, 88);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].aspect, maskAspect(level));
    EXPECT_EQ(targets[0].norm, resample(level.w, level.h, level.d.data(), targetWidth(maskAspect(level), 88), 88));
    const auto overlay = overlayImage(line, Face{"DejaVuSans", "DejaVu Sans", "Book", "DejaVu Sans", "", 0}, 200, 0);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->w, targetWidth(maskAspect(level), 200));

    // Dark letters (30) on a light ground (230), the picture's and the flat line's own.
    const auto greyOf = [](const Mask& m) {
        GrayRaster g{m.w, m.h, std::vector<std::uint8_t>(m.d.size())};
        for (std::size_t i = 0; i < m.d.size(); ++i)
            g.px[i] = m.d[i] ? 30 : 230;
        return g;
    };
    Mask framed{flat.w + 20, flat.h + 20, std::vector<std::uint8_t>(std::size_t((flat.w + 20) * (flat.h + 20)), 0)};
    for (std::int64_t y = 0; y < flat.h; ++y)
        for (std::int64_t x = 0; x < flat.w; ++x)
            framed.d[std::size_t((y + 10) * framed.w + x + 10)] = flat.d[std::size_t(y * flat.w + x)];
    const auto turned = pictureInkDensity(line, greyOf(picture));
    const auto upright = pictureInkDensity(onlyLine(framed), greyOf(framed));
    ASSERT_TRUE(turned && upright);
    EXPECT_NEAR(*turned / *upright, 1.0, 0.06);
}

// A flat line drawn `over` times its size, placed in a w x h picture through `flatToPicture`
// (taking the large drawing's pixels to the picture's) and anti-aliased: each pixel's coverage is
// the share of its 4 x 4 sub-pixels the drawing's ink covers. Dark letters (40) on a light ground
// (220), as a photograph's or a renderer's grey levels.
GrayRaster placedGray(const Mask& large, const Matrix& flatToPicture, std::int64_t w, std::int64_t h) {
    const Matrix back = inverse(flatToPicture);
    GrayRaster gray{w, h, std::vector<std::uint8_t>(std::size_t(w * h), 220)};
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            int covered = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const Point f = apply(back, double(x) + (i + 0.5) / 4, double(y) + (j + 0.5) / 4);
                    const auto fx = std::int64_t(std::floor(f.x)), fy = std::int64_t(std::floor(f.y));
                    covered += fx >= 0 && fy >= 0 && fx < large.w && fy < large.h && large.d[std::size_t(fy * large.w + fx)];
                }
            gray.px[std::size_t(y * w + x)] = std::uint8_t(std::lround(220 - 180 * covered / 16.0));
        }
    return gray;
}

// Small lines whose ends differ by a pixel or two: the silhouette alone moves its top and
// bottom in whole pixels, the grey levels place them within their pixels, and the keystone is
// measured closely. A level line stays exactly as it is either way; grey levels that cannot be
// read (another size, no contrast) leave the silhouette's own measure.
TEST(StraightenGrey, MeasuresSmallKeystonesFromTheGreyLevels) {
    constexpr double over = 8;
    const Mask large = drawn("HELIX THE LITHE MINIM", 24 * over);
    const Matrix shrink = {1 / over, 0, 0, 0, 1 / over, 0, 0, 0, 1};
    const Mask small{large.w / std::int64_t(over), large.h / std::int64_t(over), {}};
    const std::int64_t w = small.w + 80, h = small.h + 60;
    const auto lineIn = [&](const GrayRaster& gray) {
        const Mask mask = binarize(gray, ExtractOptions{false, 0.4, 6, 0.04});
        auto lines = segmentLines(mask, 0.04);
        if (lines.size() != 1)
            throw std::runtime_error("expected one line");
        return std::move(lines.front());
    };
    for (const double keystone : {0.06, 0.1, -0.08}) {
        const Matrix toPicture = mul(turnAndKeystone(small, 0, keystone, double(w) / 2, double(h) / 2), shrink);
        const GrayRaster gray = placedGray(large, toPicture, w, h);
        const RefLine line = lineIn(gray);
        const auto fromGrey = straightenLine(line, {}, &gray);
        ASSERT_TRUE(fromGrey) << keystone;
        EXPECT_NEAR(fromGrey->keystone, keystone, 0.012) << keystone;
        EXPECT_NEAR(fromGrey->degrees, 0, 0.1) << keystone;
        const auto fromMask = straightenLine(line);
        const double maskError = fromMask ? std::abs(fromMask->keystone - keystone) : std::abs(keystone);
        EXPECT_LT(std::abs(fromGrey->keystone - keystone), maskError) << keystone;
        // Grey levels of another picture size, or without contrast: the silhouette's measure.
        const GrayRaster flatGrey{w, h, std::vector<std::uint8_t>(std::size_t(w * h), 128)};
        const GrayRaster narrower{w - 40, h, std::vector<std::uint8_t>(std::size_t((w - 40) * h), 0)};
        EXPECT_EQ(straightenLine(line, {}, &flatGrey), fromMask);
        EXPECT_EQ(straightenLine(line, {}, &narrower), fromMask);
        const GrayRaster none;
        EXPECT_EQ(straightenLine(line, {}, &none), fromMask);
    }
    const GrayRaster level = placedGray(large, mul(turnAndKeystone(small, 0, 0, double(w) / 2, double(h) / 2), shrink), w, h);
    const RefLine flatLine = lineIn(level);
    EXPECT_FALSE(straightenLine(flatLine, {}, &level));
    const Mask mask = binarize(level, ExtractOptions{false, 0.4, 6, 0.04});
    const auto found = findLines(mask, 0.04, true, {}, &level);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].straight);
    EXPECT_EQ(found[0].mask, flatLine.mask);
}

// A line seen under a further keystone: none leaves a level line's silhouette as it is; one
// makes its right end that much taller; beyond what a sign seen from the side shows, or with no
// silhouette, none.
TEST(StraightenKeystone, SeesTheLineUnderAFurtherKeystone) {
    RefLine line = EngineTest::lineOf(drawn("HELIX THE LITHE", 48), "HELIX THE LITHE", "no ink for ");
    const auto none = withKeystone(line, 0);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->mask, line.mask);
    for (const double keystone : {0.1, -0.06}) {
        const auto seen = withKeystone(line, keystone);
        ASSERT_TRUE(seen) << keystone;
        const auto [left, right] = endHeights(seen->mask, 0.1);
        EXPECT_NEAR(right / left, (1 + keystone / 2) / (1 - keystone / 2), 0.03) << keystone;
        EXPECT_NEAR(seen->keystone, keystone, 1e-12);
        // On a line straightened already, the keystone adds to its own, and the map still leads
        // to the picture's ink.
        RefLine straight = line;
        straight.straight = seen;
        const auto back = withKeystone(straight, -keystone);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->keystone, 0, 1e-12);
        const auto [l2, r2] = endHeights(back->mask, 0.1);
        EXPECT_NEAR(r2 / l2, 1.0, 0.03) << keystone;
        EXPECT_NEAR(maskAspect(back->mask) / maskAspect(line.mask), 1.0, 0.02) << keystone;
    }
    EXPECT_FALSE(withKeystone(line, 0.9));
    EXPECT_FALSE(withKeystone(RefLine{}, 0.02));
}

// A line seen turned as well: a picture's line turned and keystoned, seen under the turn and
// keystone that undo them, is level again (as low as the flat line, its ends as tall as each
// other), and the view records what it added; under the opposite turn it is steeper.
TEST(StraightenKeystone, SeesTheLineTurnedAndKeystoned) {
    const Mask flat = drawn("HELIX THE LITHE", 48);
    const struct {
        double degrees, keystone;
    } cases[] = {{4, 0}, {-3, 0}, {4, 0.12}, {0, -0.14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + " " + std::to_string(c.keystone));
        RefLine line = onlyLine(placed(flat, turnAndKeystone(flat, c.degrees, c.keystone, 450, 200), 900, 400));
        const auto level = withKeystone(line, -c.keystone, c.degrees);
        ASSERT_TRUE(level);
        EXPECT_NEAR(double(level->mask.h) / double(flat.h), 1.0, 0.1);
        const auto [left, right] = endHeights(level->mask, 0.1);
        EXPECT_NEAR(right / left, 1.0, 0.04);
        EXPECT_NEAR(level->degrees, c.degrees, 1e-12);
        EXPECT_NEAR(level->keystone, -c.keystone, 1e-12);
        if (c.degrees != 0) {
            const auto steeper = withKeystone(line, -c.keystone, -c.degrees);
            ASSERT_TRUE(steeper);
            EXPECT_GT(double(steeper->mask.h), 1.3 * double(level->mask.h));
        }
    }
}

// The keystone search: a keystoned line whose keystone was measured a few points off compares
// its own face with the letters where they belong again, and that face comes first; a scan of
// level lines is the same bit for bit with the search on or off.
TEST(StraightenKeystone, TheSearchFindsTheFaceOfAMismeasuredKeystone) {
    const std::vector<Face> faces = installedFaces();
    RefLine line = EngineTest::lineDrawnIn("DejaVuSans", "Hamburgefonstiv quizzing", 60);
    RankOptions plain, searched;
    searched.keystoneSearch = true;
    EXPECT_TRUE(EngineTest::sameResults(rank({line}, faces, {}, {}, plain), rank({line}, faces, {}, {}, searched)));
    // The compared silhouette 3 % off the letters' own geometry, as a mismeasured keystone leaves it.
    line.straight = withKeystone(line, 0.03);
    ASSERT_TRUE(line.straight);
    const auto before = rank({line}, faces, {}, {}, plain);
    const auto after = rank({line}, faces, {}, {}, searched);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().face.postScriptName, "DejaVuSans");
    EXPECT_GT(scoreOf(after, "DejaVuSans"), scoreOf(before, "DejaVuSans") + 0.02);
    // No face scores less for being searched.
    for (const MatchResult& r : before)
        EXPECT_GE(scoreOf(after, r.face.postScriptName), r.score) << r.face.postScriptName;
    // The search's faces compared in parallel give what one after the other gives.
    std::vector<MatchResult> serial;
    tbb::task_arena(1).execute([&] { serial = rank({line}, faces, {}, {}, searched); });
    EXPECT_TRUE(EngineTest::sameResults(serial, after));
}

// Lines whose silhouettes hold a keystone the straightening left (as it leaves those of short
// words, script faces and keystones of a few per cent), either way, on long lines and a short
// one of capitals: the quick pass's best faces agree on it, and the line's own face comes first,
// scoring more than without the fit; no face scores less for it, and its faces compared in
// parallel give what one after the other gives. A level line's face stays first.
TEST(KeystoneFit, TheBestFacesFindTheKeystoneTheStraighteningLeft) {
    const std::vector<Face> faces = installedFaces();
    const struct {
        const char* face;
        const char* text;
        double size;
        double keystone;
    } cases[] = {
        {"LiberationSerif", "Hamburgefonstiv quizzing jackdaws", 40, 0.03},
        {"DejaVuSans", "Sphinx of black quartz, judge my vow", 36, -0.03},
        {"LiberationSans-Bold", "VOLUMETRIC HAZE", 56, 0.1},
        {"LiberationSerif", "Hamburgefonstiv quizzing jackdaws", 40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.keystone));
        const RefLine line = keystonedLine(c.face, c.text, c.size, c.keystone);
        RankOptions plain, fit;
        fit.keystoneFit = true;
        const auto before = rank({line}, faces, {}, {}, plain);
        const auto after = rank({line}, faces, {}, {}, fit);
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.front().face.postScriptName, c.face);
        if (c.keystone != 0) {
            EXPECT_GT(scoreOf(after, c.face), scoreOf(before, c.face) + 0.02);
        }
        for (const MatchResult& r : before)
            EXPECT_GE(scoreOf(after, r.face.postScriptName), r.score) << r.face.postScriptName;
        std::vector<MatchResult> serial;
        tbb::task_arena(1).execute([&] { serial = rank({line}, faces, {}, {}, fit); });
        EXPECT_TRUE(EngineTest::sameResults(serial, after));
    }
}

// With fitSmallLines off, the fit and its second round leave the lines drawn as the picture
// shows them (small lines) as they are: a small keystoned line is ranked as without the fit, bit
// for bit, and a line larger than that as with every line fitted.
TEST(KeystoneFit, SmallLinesLeftAsTheyAreWithoutFitSmallLines) {
    const std::vector<Face> faces = installedFaces();
    RankOptions plain;
    plain.pictureSize = true;
    RankOptions every = plain;
    every.keystoneFit = every.keystoneRefit = true;
    RankOptions large = every;
    large.fitSmallLines = false;
    const RefLine small = keystonedLine("DejaVuSans", "Sphinx of black quartz, judge my vow", 18, -0.03);
    ASSERT_LE(small.compared().h, picturedMaxHeight);
    const auto smallResults = rank({small}, faces, {}, {}, large);
    ASSERT_FALSE(smallResults.empty());
    EXPECT_TRUE(EngineTest::sameResults(smallResults, rank({small}, faces, {}, {}, plain)));

    const RefLine big = keystonedLine("LiberationSans-Bold", "VOLUMETRIC HAZE", 56, 0.1);
    ASSERT_GT(big.compared().h, picturedMaxHeight);
    const auto bigResults = rank({big}, faces, {}, {}, large);
    ASSERT_FALSE(bigResults.empty());
    EXPECT_TRUE(EngineTest::sameResults(bigResults, rank({big}, faces, {}, {}, every)));
    EXPECT_FALSE(EngineTest::sameResults(bigResults, rank({big}, faces, {}, {}, plain)));
}

// With fitLevelSmallLines off, the fit leaves a small line the straightening found level as it is
// (as with fitSmallLines off), fits one whose geometry it could not read as before, and a larger
// line as before.
TEST(KeystoneFit, LevelSmallLinesLeftWithoutFitLevelSmallLines) {
    const std::vector<Face> faces = installedFaces();
    RankOptions every;
    every.pictureSize = every.keystoneFit = every.keystoneRefit = true;
    RankOptions level = every;
    level.fitLevelSmallLines = false;
    RankOptions unfitted = every;
    unfitted.fitSmallLines = false;

    RefLine small = keystonedLine("DejaVuSans", "Sphinx of black quartz, judge my vow", 18, -0.03);
    ASSERT_LE(small.compared().h, picturedMaxHeight);
    ASSERT_FALSE(small.straight || small.geometryUnread);
    const auto levelResults = rank({small}, faces, {}, {}, level);
    ASSERT_FALSE(levelResults.empty());
    EXPECT_TRUE(EngineTest::sameResults(levelResults, rank({small}, faces, {}, {}, unfitted)));
    EXPECT_FALSE(EngineTest::sameResults(levelResults, rank({small}, faces, {}, {}, every)));

    small.geometryUnread = true;
    EXPECT_TRUE(EngineTest::sameResults(rank({small}, faces, {}, {}, level), rank({small}, faces, {}, {}, every)));

    const RefLine big = keystonedLine("LiberationSans-Bold", "VOLUMETRIC HAZE", 56, 0.1);
    ASSERT_GT(big.compared().h, picturedMaxHeight);
    EXPECT_TRUE(EngineTest::sameResults(rank({big}, faces, {}, {}, level), rank({big}, faces, {}, {}, every)));
}

// With smallLinesFitFurther off, a fit that changed small lines only chooses no faces and is not
// refitted there: a small keystoned line is ranked exactly as with the choice and the refit off
// (not as with them, which here add a face to the second pass), yet still as fitted (not as with
// fitSmallLines off); a larger line exactly as with every round for every line.
TEST(KeystoneFit, SmallLinesWithoutTheFurtherRounds) {
    const std::vector<Face> faces = installedFaces();
    RankOptions every;
    every.pictureSize = every.keystoneFit = every.keystoneRefit = every.fitChoosesFaces = true;
    // Room for three faces in the second pass, so that the fit's choice shows.
    every.fineCount = 3;
    RankOptions first = every;
    first.smallLinesFitFurther = false;
    RankOptions noRounds = every;
    noRounds.keystoneRefit = noRounds.fitChoosesFaces = false;
    RankOptions unfitted = every;
    unfitted.fitSmallLines = false;

    RefLine small = keystonedLine("DejaVuSans", "Sphinx of black quartz, judge my vow", 18, -0.03);
    ASSERT_LE(small.compared().h, picturedMaxHeight);
    const auto smallResults = rank({small}, faces, {}, {}, first);
    ASSERT_FALSE(smallResults.empty());
    EXPECT_TRUE(EngineTest::sameResults(smallResults, rank({small}, faces, {}, {}, noRounds)));
    EXPECT_FALSE(EngineTest::sameResults(smallResults, rank({small}, faces, {}, {}, unfitted)));
    EXPECT_FALSE(EngineTest::sameResults(smallResults, rank({small}, faces, {}, {}, every)));
    // A small line the straightening could not read takes every round, as a larger one.
    small.geometryUnread = true;
    EXPECT_TRUE(EngineTest::sameResults(rank({small}, faces, {}, {}, first), rank({small}, faces, {}, {}, every)));

    const RefLine big = keystonedLine("LiberationSans-Bold", "VOLUMETRIC HAZE", 56, 0.1);
    ASSERT_GT(big.compared().h, picturedMaxHeight);
    const auto bigResults = rank({big}, faces, {}, {}, first);
    ASSERT_FALSE(bigResults.empty());
    EXPECT_TRUE(EngineTest::sameResults(bigResults, rank({big}, faces, {}, {}, every)));
    EXPECT_FALSE(EngineTest::sameResults(bigResults, rank({big}, faces, {}, {}, noRounds)));
}

// The fitted lines also choose faces for the second pass: with room there for three faces, a
// keystoned line's own face, which the quick pass on the line as it is leaves out, is added, and
// the three taken as found stay. A line the fit leaves alone is ranked exactly as without the
// choice, and the choice made in parallel is the one made serially.
TEST(KeystoneFit, TheFittedLinesChooseTheSecondPassFaces) {
    const std::vector<Face> faces = installedFaces();
    const struct {
        const char* face;
        const char* text;
        double size;
        double keystone;
    } cases[] = {
        {"DejaVuSans", "Sphinx of black quartz, judge my vow", 36, -0.03},
        {"LiberationSans-Bold", "VOLUMETRIC HAZE", 56, 0.1},
        {"LiberationSerif", "Hamburgefonstiv quizzing jackdaws", 40, 0},
    };
    const auto holds = [](const std::vector<MatchResult>& results, const std::string& name) {
        return std::any_of(results.begin(), results.end(),
                           [&](const MatchResult& r) { return r.face.postScriptName == name; });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.keystone));
        const RefLine line = keystonedLine(c.face, c.text, c.size, c.keystone);
        RankOptions fit, chooses;
        fit.keystoneFit = chooses.keystoneFit = true;
        chooses.fitChoosesFaces = true;
        fit.fineCount = chooses.fineCount = 3;
        const auto without = rank({line}, faces, {}, {}, fit);
        const auto with = rank({line}, faces, {}, {}, chooses);
        ASSERT_FALSE(with.empty());
        if (c.keystone == 0) {
            EXPECT_TRUE(EngineTest::sameResults(with, without));
            continue;
        }
        EXPECT_FALSE(holds(without, c.face));
        EXPECT_TRUE(holds(with, c.face));
        // The faces taken as found stay.
        for (const MatchResult& r : without)
            EXPECT_TRUE(holds(with, r.face.postScriptName)) << r.face.postScriptName;
        std::vector<MatchResult> serial;
        tbb::task_arena(1).execute([&] { serial = rank({line}, faces, {}, {}, chooses); });
        EXPECT_TRUE(EngineTest::sameResults(serial, with));
    }
}

// The fit again after the second pass, on lines holding a keystone the straightening left (long
// lines either way, a short one of capitals, and lines the quick pass's faces fit only part of
// the way, where the refit must lift the line's own face) and on a level line: the line's own face
// comes first; no face scores less than with the first fit alone; the refit without the fit is
// the plain scan bit for bit; and its faces compared in parallel give what one after the other
// gives.
TEST(KeystoneFit, TheSecondPassFitsTheKeystoneAgain) {
    const std::vector<Face> faces = installedFaces();
    const struct {
        const char* face;
        const char* text;
        double size;
        double keystone;
        bool gains; // the first fit leaves the line short of its keystone: the refit's face scores more
    } cases[] = {
        {"LiberationSerif", "Hamburgefonstiv quizzing jackdaws", 40, 0.03, false},
        {"DejaVuSans", "Sphinx of black quartz, judge my vow", 36, -0.03, false},
        {"LiberationSans-Bold", "VOLUMETRIC HAZE", 56, 0.1, false},
        {"DejaVuSerif", "Pack my box with five dozen liquor jugs", 30, 0.04, true},
        {"DejaVuSerif", "Pack my box with five dozen liquor jugs", 30, -0.04, false},
        {"DejaVuSans", "Pack my box with five dozen liquor jugs", 30, 0.05, true},
        {"LiberationSerif", "Hamburgefonstiv quizzing jackdaws", 40, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.keystone));
        const RefLine line = keystonedLine(c.face, c.text, c.size, c.keystone);
        RankOptions fit, refit, refitOnly;
        fit.keystoneFit = true;
        refit = fit;
        refit.keystoneRefit = true;
        refitOnly.keystoneRefit = true; // without the fit, nothing to refit
        const auto before = rank({line}, faces, {}, {}, fit);
        const auto after = rank({line}, faces, {}, {}, refit);
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.front().face.postScriptName, c.face);
        if (c.gains) {
            EXPECT_GT(scoreOf(after, c.face), scoreOf(before, c.face) + 0.05);
        }
        for (const MatchResult& r : before)
            EXPECT_GE(scoreOf(after, r.face.postScriptName), r.score) << r.face.postScriptName;
        EXPECT_TRUE(EngineTest::sameResults(rank({line}, faces, {}, {}, refitOnly), rank({line}, faces, {}, {}, {})));
        std::vector<MatchResult> serial;
        tbb::task_arena(1).execute([&] { serial = rank({line}, faces, {}, {}, refit); });
        EXPECT_TRUE(EngineTest::sameResults(serial, after));
    }
}

// The straightening says which lines it left as they are because it could not read their
// geometry: a short word whose letters reach several heights (figures, an ascender, lower case)
// turned and keystoned, a line whose keystone reads beyond the handled one; not a long line it
// straightened, a level one it found level, nor a line too small or too tall to measure at all.
TEST(StraightenUnread, SaysWhichLinesItCouldNotRead) {
    const auto lineIn = [](const Mask& flat, double degrees, double keystone) {
        return onlyLine(placed(flat, turnAndKeystone(flat, degrees, keystone, 450, 200), 900, 400));
    };
    const Mask sentence = drawn("Hamburgefonstiv quizzing jumpy");
    const Mask word = EngineTest::lineDrawnIn("LiberationSerif-Italic", "13 lass", 60).mask;
    const struct {
        RefLine line;
        bool unread;
    } cases[] = {
        {lineIn(word, 4, 0.12), true},
        {lineIn(sentence, 4, 0.12), false},
        {lineIn(sentence, 0, 0.5), true},
        {lineIn(sentence, 0, 0.3), true}, // beyond the keystones lettering is seen under: a misreading
        {lineIn(sentence, 0, 0), false},
        {lineIn(drawn("W"), 5, 0), false},
        {onlyLine(Mask{10, 60, std::vector<std::uint8_t>(600, 1)}), false},
    };
    std::vector<RefLine> lines;
    for (const auto& c : cases)
        lines.push_back(c.line);
    lines = straightenLines(std::move(lines));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].geometryUnread, cases[i].unread) << i;
        if (lines[i].geometryUnread) {
            EXPECT_FALSE(lines[i].straight) << i;
        }
    }
}

// A short word left turned and keystoned for want of a readable geometry: every face's quick pass
// judges the views, and the word is compared level, its own face first and scoring more than on
// the word as found; with the views off, on a line whose geometry was read or on a level line,
// the scan is the same bit for bit; faces scored in parallel give what one after the other gives.
TEST(ViewSearch, TheCatalogueJudgesTheViewOfAnUnreadLine) {
    const std::vector<Face> faces = installedFaces();
    const RefLine word = EngineTest::lineDrawnIn("LiberationSerif-Italic", "13 lass", 60);
    RefLine line = onlyLine(placed(word.mask, turnAndKeystone(word.mask, 4, 0.14, 450, 200), 900, 400));
    line.text = word.text;
    line = straightenLines({line}).front();
    ASSERT_TRUE(line.geometryUnread);
    RankOptions plain, viewed;
    viewed.viewSearch = true;
    const auto before = rank({line}, faces, {}, {}, plain);
    const auto after = rank({line}, faces, {}, {}, viewed);
    ASSERT_FALSE(after.empty());
    EXPECT_NE(before.front().face.postScriptName, "LiberationSerif-Italic");
    EXPECT_EQ(after.front().face.postScriptName, "LiberationSerif-Italic");
    EXPECT_GT(scoreOf(after, "LiberationSerif-Italic"), scoreOf(before, "LiberationSerif-Italic") + 0.05);
    std::vector<MatchResult> serial;
    tbb::task_arena(1).execute([&] { serial = rank({line}, faces, {}, {}, viewed); });
    EXPECT_TRUE(EngineTest::sameResults(serial, after));
    RefLine read = line;
    read.geometryUnread = false;
    EXPECT_TRUE(EngineTest::sameResults(rank({read}, faces, {}, {}, plain), rank({read}, faces, {}, {}, viewed)));
    const RefLine level = EngineTest::lineDrawnIn("LiberationSerif", "Hamburgefonstiv quizzing", 48);
    EXPECT_TRUE(EngineTest::sameResults(rank({level}, faces, {}, {}, plain), rank({level}, faces, {}, {}, viewed)));
}

// A letter-spaced word whose geometry was not read: drawn with their own spacing, no face fits
// it in any view, and a view would win among those poor overlaps by chance. Where the scan
// searches spacing, a view must still win with the faces letter-spaced: the word is compared as
// found, exactly as without the views, its own face first.
TEST(ViewSearch, ALetterSpacedWordIsJudgedLetterSpaced) {
    const std::vector<Face> faces = installedFaces();
    const struct {
        const char* face;
        const char* word;
        double tracking;
    } cases[] = {
        {"LiberationSans", "WAVES", 0.3},
        {"DejaVuSans-Bold", "busby's", 0.2},
        {"LiberationSerif-Italic", "WAVES", 0.2},
        {"DejaVuSans", "Hotel", 0.45},
    };
    for (const auto& [face, word, tracking] : cases) {
        SCOPED_TRACE(std::string(face) + " " + word);
        RefLine line = EngineTest::lineDrawnIn(face, word, 60, 0, tracking);
        line.geometryUnread = true;
        RankOptions spaced, viewed;
        spaced.spacing = viewed.spacing = true;
        viewed.viewSearch = true;
        const auto plain = rank({line}, faces, {}, {}, spaced);
        const auto after = rank({line}, faces, {}, {}, viewed);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front().face.postScriptName, face);
        EXPECT_TRUE(EngineTest::sameResults(plain, after));
    }
}

TEST(StraightGray, SamplesThePictureThroughTheMap) {
    // A picture whose grey level is its column: a line turned by 90 degrees would read rows.
    GrayRaster gray{200, 100, std::vector<std::uint8_t>(200 * 100)};
    for (std::int64_t y = 0; y < 100; ++y)
        for (std::int64_t x = 0; x < 200; ++x)
            gray.px[std::size_t(y * 200 + x)] = std::uint8_t(x);
    Straightened s;
    s.toPicture = {1, 0, 20, 0, 1, 30, 0, 0, 1}; // pixel (u, v) of the grid is picture (u + 20, v + 30)
    const auto out = straightGray(s, gray, -25, 0, 10, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->w, 10);
    EXPECT_EQ(out->h, 2);
    // Columns -5 ... 4 of the picture: those outside take the edge's level.
    const std::vector<std::uint8_t> want = {0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(std::vector<std::uint8_t>(out->px.begin(), out->px.begin() + 10), want);
    EXPECT_FALSE(straightGray(s, GrayRaster{}, 0, 0, 4, 4));
    EXPECT_FALSE(straightGray(s, gray, 0, 0, 0, 4));
}

} // namespace
