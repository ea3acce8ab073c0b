#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <tbb/task_arena.h>

#include "engine/binarize.h"
#include "engine/binarize_internal.h"
#include "engine/morphology.h"
#include "engine/tuning.h"

using namespace MatchEngine;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Morphology by its direct definition: every window scanned, clipped at the edge.
Bytes directPass(const Bytes& src, std::int64_t w, std::int64_t h, std::int64_t r, bool dilation, bool horizontal) {
    Bytes out(src.size());
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const std::int64_t c = horizontal ? x : y, n = horizontal ? w : h;
            bool result = !dilation;
            for (std::int64_t k = std::max<std::int64_t>(0, c - r); k <= std::min(c + r, n - 1); ++k) {
                const bool ink = src[static_cast<std::size_t>(horizontal ? y * w + k : k * w + x)] != 0;
                if (dilation && ink) { result = true; break; }
                if (!dilation && !ink) { result = false; break; }
            }
            out[static_cast<std::size_t>(y * w + x)] = result;
        }
    return out;
}

Bytes directMorph(const Bytes& src, std::int64_t w, std::int64_t h, std::int64_t r, bool dilation) {
    return directPass(directPass(src, w, h, r, dilation, true), w, h, r, dilation, false);
}

// Binarisation written out step by step, with the direct morphology. With wholeStrokes the
// certain level is the highest one, up to the biased one, that certainInkShare of the faint ink
// passes, found by counting the pixels above each level in turn.
Mask referenceBinarize(const Bytes& px, std::int64_t w, std::int64_t h, bool lightOnDark, std::int64_t recover,
                       double bias, bool wholeStrokes = false) {
    Bytes copy = px;
    if (!lightOnDark)
        for (auto& v : copy)
            v = static_cast<std::uint8_t>(255 - v);
    const int otsu = otsuThreshold(copy);
    const double t = std::min(otsu + bias * (255 - otsu), 254.0);
    int T = static_cast<int>(t);
    const int L = std::max(otsu, 1);
    const auto above = [&](int level) { return std::count_if(copy.begin(), copy.end(), [&](int v) { return v > level; }); };
    if (wholeStrokes)
        while (T > L && static_cast<double>(above(T)) < certainInkShare * static_cast<double>(above(L)))
            --T;
    Bytes strong(copy.size()), weak(copy.size());
    for (std::size_t i = 0; i < copy.size(); ++i) {
        strong[i] = copy[i] > T;
        weak[i] = copy[i] > L;
    }
    if (w < 1 || h < 1)
        return Mask{w, h, strong};
    Bytes closed = directMorph(directMorph(strong, w, h, 2, true), w, h, 2, false);
    if (recover > 0)
        closed = directMorph(closed, w, h, recover, true);
    for (std::size_t i = 0; i < closed.size(); ++i)
        closed[i] = closed[i] && weak[i];
    return Mask{w, h, directMorph(directMorph(closed, w, h, 1, true), w, h, 1, false)};
}

Bytes randomMask(std::mt19937& rng, std::int64_t w, std::int64_t h, double density) {
    std::bernoulli_distribution ink(density);
    Bytes d(static_cast<std::size_t>(w * h));
    for (auto& v : d)
        v = ink(rng);
    return d;
}

TEST(Morphology, RunningCountsEqualDirectDefinition) {
    std::mt19937 rng(7);
    // Sizes below, at and above the window, single rows and columns, radii up to 14 and beyond.
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {5, 5}, {17, 11}, {40, 33}, {3, 60}};
    for (const auto& [w, h] : sizes)
        for (std::int64_t r : {0, 1, 2, 3, 6, 14, 70})
            for (double density : {0.1, 0.5, 0.9}) {
                const Bytes src = randomMask(rng, w, h, density);
                SCOPED_TRACE(testing::Message() << w << "x" << h << " r=" << r << " density=" << density);
                EXPECT_EQ(dilate(src, w, h, r), directMorph(src, w, h, r, true));
                EXPECT_EQ(erode(src, w, h, r), directMorph(src, w, h, r, false));
            }
}

TEST(Morphology, RowPassEqualsDirectDefinition) {
    std::mt19937 rng(5);
    Bytes scratch;
    for (std::int64_t w : {1, 2, 5, 16, 17, 40})
        for (std::int64_t r : {0, 1, 2, 3, 6, 14, 70})
            for (bool dilation : {true, false}) {
                const Bytes src = randomMask(rng, w, 1, 0.5);
                Bytes row = src;
                rowPass(row.data(), w, r, dilation, scratch);
                EXPECT_EQ(row, directPass(src, w, 1, r, dilation, true)) << w << " r=" << r << " dil=" << dilation;
            }
}

// All rows at once give each row's own pass: no window reaches into the next row.
TEST(Morphology, RowsPassEqualsRowPassOnEachRow) {
    std::mt19937 rng(9);
    Bytes scratch;
    for (std::int64_t w : {1, 2, 5, 16, 17, 40})
        for (std::int64_t rows : {1, 3, 8})
            for (std::int64_t r : {0, 1, 2, 3, 6, 70})
                for (bool dilation : {true, false}) {
                    const Bytes src = randomMask(rng, w, rows, 0.5);
                    Bytes each = src, all = src;
                    for (std::int64_t y = 0; y < rows; ++y)
                        rowPass(each.data() + y * w, w, r, dilation, scratch);
                    rowsPass(all.data(), w, rows, r, dilation, scratch);
                    EXPECT_EQ(all, each) << w << "x" << rows << " r=" << r << " dil=" << dilation;
                }
}

TEST(Morphology, InkTouchingTheEdgeIsNotErodedFromThatSide) {
    // A full 4 x 3 block: clipped windows see only ink, so erosion keeps every pixel.
    const Bytes full(12, 1);
    EXPECT_EQ(erode(full, 4, 3, 2), full);
    // One blank pixel in the middle erodes its whole clipped neighbourhood.
    Bytes holed = full;
    holed[1 * 4 + 1] = 0;
    EXPECT_EQ(erode(holed, 4, 3, 1), (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

struct OtsuCase {
    const char* name;
    Bytes px;
    int want;
};

class Otsu : public testing::TestWithParam<OtsuCase> {};

TEST_P(Otsu, Threshold) { EXPECT_EQ(otsuThreshold(GetParam().px), GetParam().want); }

Bytes levels(std::initializer_list<std::pair<int, int>> runs) {
    Bytes px;
    for (auto [value, count] : runs)
        px.insert(px.end(), static_cast<std::size_t>(count), static_cast<std::uint8_t>(value));
    return px;
}

const OtsuCase otsuCases[] = {
    {"EmptyRaster", {}, 128},
    {"SingleLevel", levels({{200, 50}}), 128},
    {"SingleLevelWhite", levels({{255, 9}}), 128},
    // Every level 0 ... 254 gives the same sigma: the lowest wins the tie.
    {"BlackAndWhiteTieLowestWins", levels({{0, 8}, {255, 8}}), 0},
    {"TwoLevelsSplitAtLowerOne", levels({{40, 3}, {90, 5}}), 40},
    {"ThreeClustersBestSplit", levels({{10, 10}, {20, 10}, {200, 10}}), 20},
    {"NeverReturns255", levels({{254, 1}, {255, 1}}), 254},
};

INSTANTIATE_TEST_SUITE_P(Cases, Otsu, testing::ValuesIn(otsuCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Otsu's threshold by its definition: every level tried in turn, the first with the largest
// variance between the two classes kept.
int directOtsu(const Bytes& px) {
    int best = 128;
    double bestSigma = 0;
    for (int j = 0; j < 256; ++j) {
        double nDark = 0, sDark = 0, nBright = 0, sBright = 0;
        for (const std::uint8_t v : px)
            (v <= j ? nDark : nBright) += 1, (v <= j ? sDark : sBright) += v;
        if (nDark == 0 || nBright == 0)
            continue;
        const double d = sDark / nDark - sBright / nBright;
        if (const double sigma = nDark * nBright * d * d; sigma > bestSigma) {
            bestSigma = sigma;
            best = j;
        }
    }
    return best;
}

// Rasters of a few grey levels (a small drawing's, where the search skips the levels no pixel
// has) and of every level, in both sizes the histogram is counted in.
TEST(Otsu, EqualsDirectDefinitionOnRandomRasters) {
    std::mt19937 rng(3);
    for (const std::size_t n : {std::size_t{1}, std::size_t{40}, std::size_t{3000}, std::size_t{70000}})
        for (const int distinct : {1, 2, 3, 7, 40, 256}) {
            std::uniform_int_distribution<int> pick(0, 255);
            Bytes palette;
            for (int k = 0; k < distinct; ++k)
                palette.push_back(static_cast<std::uint8_t>(distinct == 256 ? k : pick(rng)));
            std::uniform_int_distribution<std::size_t> which(0, palette.size() - 1);
            Bytes px(n);
            for (auto& v : px)
                v = palette[which(rng)];
            EXPECT_EQ(otsuThreshold(px), directOtsu(px)) << n << " pixels, " << distinct << " levels";
        }
}

struct BinarizeCase {
    const char* name;
    Bytes px;
    std::int64_t w, h;
    bool lightOnDark;
    std::int64_t recover;
    double bias;
    Bytes want;
};

class Binarize : public testing::TestWithParam<BinarizeCase> {};

TEST_P(Binarize, Silhouette) {
    const auto& c = GetParam();
    const Mask m = binarize(c.px.data(), c.w, c.h, c.lightOnDark, c.recover, c.bias);
    EXPECT_EQ(m.w, c.w);
    EXPECT_EQ(m.h, c.h);
    EXPECT_EQ(m.d, c.want);
}

Bytes filled(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

// Left half 0, right half 255, 8 x 4: Otsu gives 0, L = 1, T = 102.
Bytes halves() {
    Bytes px(32);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            px[static_cast<std::size_t>(y * 8 + x)] = 255;
    return px;
}

const BinarizeCase binarizeCases[] = {
    // Otsu 128, T = 178, L = 128: a uniform 200 is all certain ink.
    {"UniformAboveStrongIsInk", filled(20, 200), 5, 4, true, 6, 0.4, filled(20, 1)},
    {"UniformBelowWeakIsBackground", filled(20, 100), 5, 4, true, 6, 0.4, filled(20, 0)},
    // Dark letters: the level 55 reads as 200 after the complement.
    {"DarkOnLightComplements", filled(20, 55), 5, 4, false, 6, 0.4, filled(20, 1)},
    {"HalvesRightHalfIsInk", halves(), 8, 4, true, 6, 0.4, [] {
         Bytes want = halves();
         for (auto& v : want) v = v ? 1 : 0;
         return want;
     }()},
    {"HalvesDarkOnLightLeftHalfIsInk", halves(), 8, 4, false, 6, 0.4, [] {
         Bytes want = halves();
         for (auto& v : want) v = v ? 0 : 1;
         return want;
     }()},
    {"EmptyRaster", {}, 0, 7, true, 6, 0.4, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Binarize, testing::ValuesIn(binarizeCases),
                         [](const auto& c) { return std::string(c.param.name); });

// A 20 x 9 picture: two certain strokes (250) four pixels apart with a gap of `gapLevel` on a
// ground of 20. Otsu splits at 20; with bias 0.85 the strong threshold is 219.
Bytes twoStrokes(std::uint8_t gapLevel) {
    Bytes px(20 * 9, 20);
    for (int y = 2; y < 7; ++y) {
        for (int x = 3; x < 8; ++x) px[static_cast<std::size_t>(y * 20 + x)] = 250;
        for (int x = 8; x < 12; ++x) px[static_cast<std::size_t>(y * 20 + x)] = gapLevel;
        for (int x = 12; x < 17; ++x) px[static_cast<std::size_t>(y * 20 + x)] = 250;
    }
    return px;
}

TEST(Binarize, ClosingBridgesOnlyWhereTheGapIsWeakInk) {
    // Gap at the ground level: the closing bridges it, but the bridge is no weak ink.
    const Mask apart = binarize(twoStrokes(20).data(), 20, 9, true, 0, 0.85);
    EXPECT_EQ(apart.d[4 * 20 + 10], 0);
    EXPECT_EQ(apart.d[4 * 20 + 5], 1);
    // Gap of faint ink (above Otsu, below the strong threshold): it survives and joins them.
    const Mask joined = binarize(twoStrokes(180).data(), 20, 9, true, 0, 0.85);
    for (int x = 3; x < 17; ++x)
        EXPECT_EQ(joined.d[static_cast<std::size_t>(4 * 20 + x)], 1) << "x=" << x;
}

TEST(Binarize, ZeroBiasMakesRecoverIrrelevant) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> level(0, 255);
    Bytes px(30 * 20);
    for (auto& v : px) v = static_cast<std::uint8_t>(level(rng));
    const Mask none = binarize(px.data(), 30, 20, true, 0, 0.0);
    for (std::int64_t r : {1, 6, 14})
        EXPECT_EQ(binarize(px.data(), 30, 20, true, r, 0.0), none) << "recover " << r;
}

TEST(Binarize, HigherBiasMarksLessInk) {
    // A soft gradient of letters: fewer pixels are ink as the bias rises (recover 0).
    Bytes px(64 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) px[static_cast<std::size_t>(y * 64 + x)] = static_cast<std::uint8_t>(x * 4);
    auto inkCount = [&](double bias) {
        const Mask m = binarize(px.data(), 64, 16, true, 0, bias);
        return std::count(m.d.begin(), m.d.end(), 1);
    };
    EXPECT_GE(inkCount(0.0), inkCount(0.4));
    EXPECT_GT(inkCount(0.4), inkCount(0.85));
}

TEST(Binarize, EqualsStepByStepDefinitionOnRandomPictures) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> level(0, 255);
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{1, 1}, {1, 12}, {23, 1}, {31, 17}, {48, 40}};
    for (const auto& [w, h] : sizes)
        for (bool lightOnDark : {true, false})
            for (std::int64_t recover : {0, 2, 6, 14})
                for (double bias : {0.0, 0.4, 0.85})
                    for (bool wholeStrokes : {false, true}) {
                        // Blobs of bright and dark levels with noise, so every step has work to
                        // do; with wholeStrokes, faint blobs with a few bright pixels in them, so
                        // that the certain level comes down.
                        Bytes px(static_cast<std::size_t>(w * h));
                        for (std::int64_t y = 0; y < h; ++y)
                            for (std::int64_t x = 0; x < w; ++x) {
                                const bool blob = ((x / 5) + (y / 4)) % 3 == 0;
                                const int ink = wholeStrokes ? (x % 7 == 0 && y % 5 == 0 ? 250 : 150) : 190;
                                px[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(
                                    std::clamp((blob ? ink : 60) + level(rng) / 4 - 32, 0, 255));
                            }
                        SCOPED_TRACE(testing::Message() << w << "x" << h << " lod=" << lightOnDark << " r=" << recover
                                                        << " bias=" << bias << " whole=" << wholeStrokes);
                        EXPECT_EQ(binarize(px.data(), w, h, lightOnDark, recover, bias, wholeStrokes),
                                  referenceBinarize(px, w, h, lightOnDark, recover, bias, wholeStrokes));
                    }
}

// Faint blobs (150) on a ground of 60 with a bright pixel (250) in every 35: few certain pixels.
Bytes faintBlobs(std::mt19937& rng, std::int64_t w, std::int64_t h) {
    std::uniform_int_distribution<int> level(0, 255);
    Bytes px(static_cast<std::size_t>(w * h));
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const bool blob = ((x / 5) + (y / 4)) % 3 == 0;
            const int ink = x % 7 == 0 && y % 5 == 0 ? 250 : 150;
            px[static_cast<std::size_t>(y * w + x)] =
                static_cast<std::uint8_t>(std::clamp((blob ? ink : 60) + level(rng) / 8 - 16, 0, 255));
        }
    return px;
}

// The levels binarize compares with: the certain level comes down only while fewer than
// certainInkShare of the faint pixels pass it, and never below the faint level.
TEST(Binarize, WholeStrokesLowerTheCertainLevelOnlyWhereTooLittleInkIsCertain) {
    const struct {
        const char* name;
        Bytes px;
        bool lightOnDark;
        double bias;
        InkLevels off, on;
    } cases[] = {
        // Otsu 20: faint ink above 20, certain above 114 at bias 0.4, which a quarter of the
        // faint pixels pass (the level 200): exactly the share, nothing lowered.
        {"QuarterCertain", levels({{20, 60}, {100, 30}, {200, 10}}), true, 0.4, {20, 114}, {20, 114}},
        // A tenth passes it: the level comes down to 99, which the 100s pass too.
        {"TenthCertain", levels({{20, 50}, {100, 45}, {250, 5}}), true, 0.4, {20, 114}, {20, 99}},
        // The same picture dark on light: the levels read the other way round.
        {"TenthCertainDarkOnLight", levels({{235, 50}, {155, 45}, {5, 5}}), false, 0.4, {20, 114}, {20, 99}},
        // Nothing passes the certain level at bias 1: it comes down to just under the faint ink.
        {"NothingCertain", levels({{20, 50}, {100, 50}}), true, 1.0, {20, 254}, {20, 99}},
        // One level: Otsu finds no split (128) and nothing is faint ink: nothing to lower.
        {"Uniform", levels({{90, 30}}), true, 0.4, {128, 178}, {128, 178}},
        {"Empty", {}, true, 0.4, {128, 178}, {128, 178}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inkLevels(c.px.data(), c.px.size(), c.lightOnDark, c.bias, false), c.off);
        EXPECT_EQ(inkLevels(c.px.data(), c.px.size(), c.lightOnDark, c.bias, true), c.on);
    }
}

// Pictures too small or too plain to hold letters give the same clear silhouette either way: all
// ink or none, the picture's own size, nothing read outside it.
TEST(Binarize, WholeStrokesOnTinyAndUniformPictures) {
    const struct {
        const char* name;
        Bytes px;
        std::int64_t w, h;
        std::uint8_t ink;
    } cases[] = {
        {"Empty", {}, 0, 0, 0},        {"NoRows", {}, 5, 0, 0},          {"OnePixel", filled(1, 200), 1, 1, 1},
        {"UniformBright", filled(12, 200), 4, 3, 1}, {"UniformDark", filled(12, 40), 4, 3, 0},
        {"OneRow", filled(9, 255), 9, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Mask m = binarize(c.px.data(), c.w, c.h, true, 6, 0.4, true);
        EXPECT_EQ(m, binarize(c.px.data(), c.w, c.h, true, 6, 0.4, false));
        EXPECT_EQ(m.w, c.w);
        EXPECT_EQ(m.h, c.h);
        EXPECT_EQ(m.d, filled(c.px.size(), c.ink));
    }
}

// Blobs of bright and dark levels with noise, so every step of the binarisation has work to do.
Bytes blobs(std::mt19937& rng, std::int64_t w, std::int64_t h) {
    std::uniform_int_distribution<int> level(0, 255);
    Bytes px(static_cast<std::size_t>(w * h));
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const bool blob = ((x / 5) + (y / 4)) % 3 == 0;
            px[static_cast<std::size_t>(y * w + x)] =
                static_cast<std::uint8_t>(std::clamp((blob ? 190 : 60) + level(rng) / 4 - 32, 0, 255));
        }
    return px;
}

TEST(Binarize, EveryBandSizeGivesTheStepByStepSilhouette) {
    std::mt19937 rng(13);
    // Odd sizes; bands of one row up to more than the picture, so that band edges fall on every
    // kind of row (picture edge, margin, middle of a blob).
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{37, 29}, {5, 41}, {61, 7}, {1, 23}};
    for (const auto& [w, h] : sizes)
        for (bool lightOnDark : {true, false})
            for (std::int64_t recover : {0, 1, 6, 14})
                for (std::int64_t bandRows : {1, 2, 3, 5, 16, 64})
                    for (bool wholeStrokes : {false, true}) {
                        const Bytes px = wholeStrokes ? faintBlobs(rng, w, h) : blobs(rng, w, h);
                        SCOPED_TRACE(testing::Message() << w << "x" << h << " lod=" << lightOnDark << " r=" << recover
                                                        << " band=" << bandRows << " whole=" << wholeStrokes);
                        EXPECT_EQ(binarizeInBands(px.data(), w, h, lightOnDark, recover, 0.4, bandRows, wholeStrokes),
                                  referenceBinarize(px, w, h, lightOnDark, recover, 0.4, wholeStrokes));
                    }
}

TEST(Binarize, HugeBevelOnATallPictureGivesTheStepByStepSilhouette) {
    // A reach beyond what bands are used for: the raster is processed whole.
    std::mt19937 rng(17);
    const std::int64_t w = 7, h = 300, recover = maxBandReach;
    ASSERT_GT(binarizeReach(recover, h), maxBandReach);
    const Bytes px = blobs(rng, w, h);
    EXPECT_EQ(binarize(px.data(), w, h, false, recover, 0.4), referenceBinarize(px, w, h, false, recover, 0.4));
    const Bytes faint = faintBlobs(rng, w, h);
    EXPECT_EQ(binarize(faint.data(), w, h, true, recover, 0.4, true), referenceBinarize(faint, w, h, true, recover, 0.4, true));
}

TEST(Binarize, ParallelBandsEqualOneThread) {
    std::mt19937 rng(19);
    const std::int64_t w = 203, h = 301;
    for (bool wholeStrokes : {false, true}) {
        SCOPED_TRACE(wholeStrokes ? "whole strokes" : "plain");
        const Bytes px = wholeStrokes ? faintBlobs(rng, w, h) : blobs(rng, w, h);
        Mask serial;
        tbb::task_arena(1).execute([&] { serial = binarizeInBands(px.data(), w, h, true, 6, 0.4, 8, wholeStrokes); });
        Mask parallel;
        tbb::task_arena(2).execute([&] { parallel = binarizeInBands(px.data(), w, h, true, 6, 0.4, 8, wholeStrokes); });
        EXPECT_EQ(parallel, serial);
        EXPECT_EQ(binarize(px.data(), w, h, true, 6, 0.4, wholeStrokes), serial);
        EXPECT_EQ(serial, referenceBinarize(px, w, h, true, 6, 0.4, wholeStrokes));
    }
}

TEST(Binarize, LeavesTheGreyRasterUntouched) {
    const Bytes px = twoStrokes(120);
    Bytes copy = px;
    (void)binarize(copy.data(), 20, 9, false, 6, 0.4);
    EXPECT_EQ(copy, px);
}

} // namespace
