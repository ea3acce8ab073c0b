/*
 * Checks the raster helpers on tiny masks whose results can be worked out by hand: shrinking and
 * enlarging, finding and cropping to the ink, and turning a mask into a grey image. Resampling is
 * tested twice, first against a table of edge cases and then against a slow pixel-by-pixel version
 * over random masks, so the table pins the rules and the comparison covers many size pairs. The
 * last tests pin what a newly made line and new extraction settings hold. The tests share no
 * mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/raster.h"

using namespace MatchEngine;

namespace {

// The wanted size is kept apart from the requested one because a destination side below 1 comes
// out as 1: asking for 0 x 3 gives 1 x 3, and -4 x -1 gives 1 x 1.
struct ResampleCase {
    const char* name;
    std::int64_t srcW, srcH;
    std::vector<std::uint8_t> src;
    std::int64_t dstW, dstH;
    std::int64_t wantW, wantH;
    std::vector<std::uint8_t> want; // empty: all ink of wantW x wantH; {0}: all zero
};

class Resample : public testing::TestWithParam<ResampleCase> {};

TEST_P(Resample, BoxMajority) {
    const auto& c = GetParam();
    const Mask out = resample(c.srcW, c.srcH, c.src.data(), c.dstW, c.dstH);
    ASSERT_EQ(out.w, c.wantW);
    ASSERT_EQ(out.h, c.wantH);
    // The length is asserted before the pixels because the two uniform expectations below take
    // their length from the output itself and would accept a wrong one.
    ASSERT_EQ(out.d.size(), static_cast<std::size_t>(c.wantW * c.wantH));
    if (c.want.empty())
        EXPECT_EQ(out.d, std::vector<std::uint8_t>(out.d.size(), 1));
    else if (c.want == std::vector<std::uint8_t>{0})
        EXPECT_EQ(out.d, std::vector<std::uint8_t>(out.d.size(), 0));
    else
        EXPECT_EQ(out.d, c.want);
}

const ResampleCase resampleCases[] = {
    // The first output box is column 0 alone; the second covers columns 1 and 2.
    {"ShrinkUnevenBoxes", 3, 1, {1, 0, 0}, 2, 1, 2, 1, {1, 0}},
    {"ExactlyHalfIsInk", 2, 1, {1, 0}, 1, 1, 1, 1, {1}},
    {"LessThanHalfIsBackground", 3, 1, {1, 0, 0}, 1, 1, 1, 1, {0}},
    {"EnlargeRepeatsPixel", 1, 1, {1}, 8, 88, 8, 88, {}},
    {"EnlargeRepeatsEachColumn", 2, 1, {1, 0}, 4, 1, 4, 1, {1, 1, 0, 0}},
    {"ZeroDestinationWidth", 2, 2, {1, 1, 1, 1}, 0, 3, 1, 3, {0}},
    {"NegativeDestination", 2, 2, {1, 1, 1, 1}, -4, -1, 1, 1, {0}},
    {"ZeroSourceWidth", 0, 2, {}, 5, 4, 5, 4, {0}},
    {"Identity", 3, 2, {1, 0, 1, 0, 1, 0}, 3, 2, 3, 2, {1, 0, 1, 0, 1, 0}},
    // 2 x 2 boxes of a 4 x 4 source: counts 4, 2, 1, 0 of 4 -> 1, 1, 0, 0.
    {"TwoByTwoMajority", 4, 4, {1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 2, 2, 2, 2, {1, 1, 0, 0}},
};

// These names become part of the test names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, Resample, testing::ValuesIn(resampleCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Box majority written out pixel by pixel, each box summed on its own.
Mask directResample(std::int64_t srcW, std::int64_t srcH, const std::vector<std::uint8_t>& d, std::int64_t dstW,
                    std::int64_t dstH) {
    // All four sides must be at least 1: the destination sides are divisors, and every box reads
    // at least one source pixel. The table covers zero and negative sizes instead.
    Mask out{dstW, dstH, std::vector<std::uint8_t>(static_cast<std::size_t>(dstW * dstH))};
    const double sy = double(srcH) / double(dstH), sx = double(srcW) / double(dstW);
    for (std::int64_t i = 0; i < dstH; ++i)
        for (std::int64_t j = 0; j < dstW; ++j) {
            const auto y0 = std::int64_t(sy * double(i)), x0 = std::int64_t(sx * double(j));
            // When enlarging, both edges can truncate to the same row, so the box is widened to
            // one: from 1 row to 88, output row 0 has y0 = 0 and a truncated end of 0, and y1
            // becomes 1.
            const auto y1 = std::max(y0 + 1, std::min(srcH, std::int64_t(sy * double(i + 1))));
            const auto x1 = std::max(x0 + 1, std::min(srcW, std::int64_t(sx * double(j + 1))));
            std::int64_t s = 0;
            for (std::int64_t y = y0; y < y1; ++y)
                for (std::int64_t x = x0; x < x1; ++x)
                    s += d[static_cast<std::size_t>(y * srcW + x)];
            // Doubling the sum keeps the test in integers and lets a tie count as ink: 1 of 2
            // gives 2 >= 2, while 1 of 3 gives 2 < 3.
            out.d[static_cast<std::size_t>(i * dstW + j)] = 2 * s >= (y1 - y0) * (x1 - x0);
        }
    return out;
}

TEST(Resample, EqualsTheDirectDefinitionOnRandomMasks) {
    // The fixed seed repeats the same masks on each run, so a failure can be reproduced.
    std::mt19937 rng(5);
    std::bernoulli_distribution ink(0.5);
    const std::int64_t sizes[] = {1, 2, 3, 7, 8, 13, 88, 97};
    for (std::int64_t srcW : sizes)
        for (std::int64_t srcH : {1, 5, 88, 131})
            for (std::int64_t dstW : sizes)
                for (std::int64_t dstH : {1, 4, 88, 168}) {
                    std::vector<std::uint8_t> d(static_cast<std::size_t>(srcW * srcH));
                    for (auto& v : d)
                        v = ink(rng);
                    // Equality is exact, so a box edge rounded differently in resample can flip a
                    // pixel and fail here.
                    ASSERT_EQ(resample(srcW, srcH, d.data(), dstW, dstH), directResample(srcW, srcH, d, dstW, dstH))
                        << srcW << "x" << srcH << " -> " << dstW << "x" << dstH;
                }
}

TEST(InkBounds, EmptyAndAllZeroRastersHaveNoInk) {
    const std::vector<std::uint8_t> zeros(12, 0);
    EXPECT_FALSE(inkBounds(4, 3, zeros.data()));
    EXPECT_FALSE(cropToInk(4, 3, zeros.data()));
    EXPECT_FALSE(inkBounds(0, 3, zeros.data()));
    EXPECT_FALSE(cropToInk(4, 0, zeros.data()));
}

TEST(InkBounds, SinglePixelGivesOnePixelMask) {
    std::vector<std::uint8_t> d(20, 0);
    d[2 * 5 + 3] = 1;
    // Bounds run minX, minY, maxX, maxY with the last ones inclusive, so a single pixel repeats
    // its coordinates and still crops to 1 x 1.
    EXPECT_EQ(inkBounds(5, 4, d.data()), (InkBounds{3, 2, 3, 2}));
    const auto crop = cropToInk(5, 4, d.data());
    ASSERT_TRUE(crop);
    EXPECT_EQ(*crop, (Mask{1, 1, {1}}));
}

TEST(InkBounds, CropKeepsBytesOfTheRectangleUnchanged) {
    // Ink at (1,1), (3,1) and (2,2) with other byte values kept as they are.
    const std::vector<std::uint8_t> d = {
        0, 0, 0, 0, 0,
        0, 1, 0, 7, 0,
        0, 0, 1, 0, 0,
        0, 0, 0, 0, 0,
    };
    EXPECT_EQ(inkBounds(5, 4, d.data()), (InkBounds{1, 1, 3, 2}));
    const auto crop = cropToInk(5, 4, d.data());
    ASSERT_TRUE(crop);
    EXPECT_EQ(*crop, (Mask{3, 2, {1, 0, 7, 0, 1, 0}}));
}

TEST(MaskImage, InkWhiteOnBlack) {
    EXPECT_FALSE(maskImage(Mask{0, 3, {}}));
    const auto image = maskImage(Mask{2, 1, {1, 0}});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->w, 2);
    EXPECT_EQ(image->h, 1);
    EXPECT_EQ(image->px, (std::vector<std::uint8_t>{255, 0}));
    // From a kept mask (copied) and from a mask given up (its bytes reused): the same image.
    const Mask kept{3, 2, {0, 1, 1, 0, 0, 1}};
    const auto copied = maskImage(kept);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->px, (std::vector<std::uint8_t>{0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(kept.d, (std::vector<std::uint8_t>{0, 1, 1, 0, 0, 1}));
    // A copy is given up, so the expectations after the move never read a moved-from mask.
    Mask given = kept;
    const auto reused = maskImage(std::move(given));
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->px, copied->px);
    EXPECT_EQ(reused->w, 3);
    EXPECT_EQ(reused->h, 2);
}

TEST(RefLine, NewLinesHaveDistinctVersion4Ids) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const RefLine line;
        EXPECT_TRUE(line.enabled);
        EXPECT_TRUE(line.text.empty());
        const std::string s = line.id.toString();
        ASSERT_EQ(s.size(), 36u);
        EXPECT_EQ(s[14], '4');
        // Character 19 carries the UUID variant, whose top bits 10 leave only 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(s[19]), std::string::npos);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(ExtractOptions, DefaultsOfANewScan) {
    const ExtractOptions o;
    EXPECT_TRUE(o.lightOnDark);
    EXPECT_DOUBLE_EQ(o.thresholdBias, 0.4);
    EXPECT_EQ(o.recover, 6);
    EXPECT_DOUBLE_EQ(o.minLineHeightRatio, 0.04);
    // The earlier silhouette, without whole strokes.
    EXPECT_FALSE(o.wholeStrokes);
}

} // namespace
