#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <random>

#include "engine/segment.h"

using namespace MatchEngine;

namespace {

// A mask of w x h with `ink` pixels inked at the start of each listed row range (inclusive).
struct Rows {
    std::int64_t first, last, x = 0, ink = 3;
};

Mask maskWithRows(std::int64_t w, std::int64_t h, std::initializer_list<Rows> rows) {
    Mask m{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), 0)};
    for (const Rows& r : rows)
        for (std::int64_t y = r.first; y <= r.last; ++y)
            for (std::int64_t x = r.x; x < r.x + r.ink; ++x)
                m.d[static_cast<std::size_t>(y * w + x)] = 1;
    return m;
}

struct SegmentCase {
    const char* name;
    Mask mask;
    std::vector<Rect> want; // boxes, top to bottom
};

class Segment : public testing::TestWithParam<SegmentCase> {};

TEST_P(Segment, Boxes) {
    const auto& c = GetParam();
    const auto lines = segmentLines(c.mask, 0.04);
    ASSERT_EQ(lines.size(), c.want.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].box, c.want[i]) << "line " << i;
        EXPECT_EQ(lines[i].mask.w, static_cast<std::int64_t>(lines[i].box.width));
        EXPECT_EQ(lines[i].mask.h, static_cast<std::int64_t>(lines[i].box.height));
        EXPECT_TRUE(lines[i].text.empty());
        EXPECT_TRUE(lines[i].enabled);
    }
}

const SegmentCase segmentCases[] = {
    {"AllZero", maskWithRows(50, 50, {}), {}},
    {"ZeroWidth", Mask{0, 10, {}}, {}},
    {"ZeroHeight", Mask{10, 0, {}}, {}},
    // Row threshold k: 999 wide -> 1 (two pixels are enough), 1000 -> 2, 2000 -> 4.
    {"Width999TwoPixelsInk", maskWithRows(999, 100, {{10, 19, 0, 2}}), {{0, 10, 2, 10}}},
    {"Width999OnePixelIsNot", maskWithRows(999, 100, {{10, 19, 0, 1}}), {}},
    {"Width1000NeedsThree", maskWithRows(1000, 100, {{10, 19, 0, 2}}), {}},
    {"Width1000ThreeInk", maskWithRows(1000, 100, {{10, 19, 0, 3}}), {{0, 10, 3, 10}}},
    {"Width2000NeedsFive", maskWithRows(2000, 100, {{10, 19, 0, 4}}), {}},
    {"Width2000FiveInk", maskWithRows(2000, 100, {{10, 19, 0, 5}}), {{0, 10, 5, 10}}},
    // 150 rows: two blank rows join, three keep apart.
    {"Short2BlankRowsJoin", maskWithRows(40, 150, {{10, 19}, {22, 31}}), {{0, 10, 3, 22}}},
    {"Short3BlankRowsSplit", maskWithRows(40, 150, {{10, 19}, {23, 32}}), {{0, 10, 3, 10}, {0, 23, 3, 10}}},
    // 600 rows: gap limit 600 / 60 = 10, so nine blank rows join and ten do not.
    {"Tall9BlankRowsJoin", maskWithRows(40, 600, {{100, 139}, {149, 188}}), {{0, 100, 3, 89}}},
    {"Tall10BlankRowsSplit", maskWithRows(40, 600, {{100, 139}, {150, 189}}), {{0, 100, 3, 40}, {0, 150, 3, 40}}},
    // Several runs chain into one band, compared by the band's new end.
    {"RunsChain", maskWithRows(40, 150, {{10, 13}, {16, 19}, {22, 25}}), {{0, 10, 3, 16}}},
    // Minimum height in a 150-row picture is 6.
    {"FiveRowsDropped", maskWithRows(40, 150, {{10, 14}}), {}},
    {"SixRowsKept", maskWithRows(40, 150, {{10, 15}}), {{0, 10, 3, 6}}},
    // 175 rows need 7 (0.04 x 175 = 7).
    {"Height175NeedsSeven", maskWithRows(40, 175, {{10, 15}, {40, 46}}), {{0, 40, 3, 7}}},
    // Origin of the box is the ink's top-left; the mask's size equals the box's.
    {"BoxOrigin", maskWithRows(100, 150, {{12, 20, 40, 5}}), {{40, 12, 5, 9}}},
    // Joining comes before the height test: 2 rows + 1 blank + 4 rows = a band of 7 rows.
    {"JoinBeforeMinimumHeight", maskWithRows(40, 150, {{10, 11}, {13, 16}}), {{0, 10, 3, 7}}},
    {"RunReachingBottomRow", maskWithRows(40, 150, {{140, 149}}), {{0, 140, 3, 10}}},
    // The box spans all ink of the band across the full width.
    {"WordsFarApartShareALine", maskWithRows(300, 150, {{20, 30, 10, 4}, {22, 34, 250, 6}}), {{10, 20, 246, 15}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Segment, testing::ValuesIn(segmentCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Segment, LineMaskIsTheInkOfItsBox) {
    Mask m = maskWithRows(20, 30, {{5, 12, 4, 6}});
    m.d[8 * 20 + 6] = 0; // a hole inside the line
    const auto lines = segmentLines(m, 0.04);
    ASSERT_EQ(lines.size(), 1u);
    const Mask& line = lines[0].mask;
    ASSERT_EQ(line.w, 6);
    ASSERT_EQ(line.h, 8);
    for (std::int64_t y = 0; y < line.h; ++y)
        for (std::int64_t x = 0; x < line.w; ++x)
            EXPECT_EQ(line.d[static_cast<std::size_t>(y * 6 + x)], m.d[static_cast<std::size_t>((y + 5) * 20 + x + 4)]);
    EXPECT_NE(segmentLines(m, 0.04)[0].id, lines[0].id);
}

TEST(Segment, RowsCountedInParallelGiveTheSerialLines) {
    // Wide enough that the rows are counted in many blocks; lines of random specks and strokes,
    // some rows just at the inked threshold (k = 2 at this width).
    std::mt19937 rng(23);
    const std::int64_t w = 1201, h = 997;
    Mask m{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), 0)};
    for (std::int64_t y = 0; y < h; ++y) {
        const std::int64_t ink = (y / 37) % 3 == 0 ? 0 : static_cast<std::int64_t>(rng() % 6);
        for (std::int64_t i = 0; i < ink; ++i)
            m.d[static_cast<std::size_t>(y * w + static_cast<std::int64_t>(rng() % w))] = 1;
    }
    std::vector<RefLine> serial, parallel;
    tbb::task_arena(1).execute([&] { serial = segmentLines(m, 0.01); });
    tbb::task_arena(2).execute([&] { parallel = segmentLines(m, 0.01); });
    ASSERT_FALSE(serial.empty());
    ASSERT_EQ(parallel.size(), serial.size());
    for (std::size_t i = 0; i < serial.size(); ++i) {
        EXPECT_EQ(parallel[i].box, serial[i].box) << "line " << i;
        EXPECT_EQ(parallel[i].mask, serial[i].mask) << "line " << i;
    }
}

} // namespace
