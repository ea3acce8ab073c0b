/*
 * Finds the ink in byte rasters, cuts it out, rescales it by area majority and turns it into
 * viewable grey levels. cropToInk feeds the box from inkBounds to cropRect, while resample asks
 * resampleBoxes for the source range of each output column and row, then counts the ink in them.
 * No state is kept between calls, so they can be made in any order. The raw pointers carry no
 * length: the caller must supply w * h readable bytes.
 */
#include "engine/raster.h"

#include <algorithm>
#include <cstring>

namespace MatchEngine {

std::optional<InkBounds> inkBounds(std::int64_t w, std::int64_t h, const std::uint8_t* d) {
    if (w <= 0 || h <= 0)
        return std::nullopt;
    // The minima start past the far edge, so the first ink row replaces them; maxY at -1 doubles
    // as the mark that no ink has been met yet.
    std::int64_t minX = w, minY = h, maxX = -1, maxY = -1;
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* row = d + y * w;
        // First and last ink byte of the row; a row without ink leaves the bounds alone.
        std::int64_t first = 0;
        while (first < w && row[first] == 0)
            ++first;
        if (first == w)
            continue;
        std::int64_t last = w - 1;
        // Needs no bounds check: the row holds ink at `first`, where the loop stops at the latest.
        while (row[last] == 0)
            --last;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        // Rows are visited from the top, so only the first ink row sets minY, and the latest one
        // leaves its y in maxY.
        if (maxY < 0)
            minY = y;
        maxY = y;
    }
    if (maxY < 0)
        return std::nullopt;
    return InkBounds{minX, minY, maxX, maxY};
}

// The bounds must lie inside the raster, as they are not checked here. Both ends are inclusive,
// hence the + 1: minX 3 and maxX 5 give a width of 3.
Mask cropRect(std::int64_t w, const std::uint8_t* d, const InkBounds& bounds) {
    Mask out;
    out.w = bounds.maxX - bounds.minX + 1;
    out.h = bounds.maxY - bounds.minY + 1;
    out.d.resize(static_cast<std::size_t>(out.w * out.h));
    for (std::int64_t y = 0; y < out.h; ++y)
        std::memcpy(out.d.data() + y * out.w, d + (bounds.minY + y) * w + bounds.minX, static_cast<std::size_t>(out.w));
    return out;
}

std::optional<Mask> cropToInk(std::int64_t w, std::int64_t h, const std::uint8_t* d) {
    const auto bounds = inkBounds(w, h, d);
    if (!bounds)
        return std::nullopt;
    return cropRect(w, d, *bounds);
}

// Truncation places the box ends. Shrinking 5 to 3 gives [0, 1), [1, 3), [3, 5), which meet
// without gaps.
void resampleBoxes(std::int64_t n, std::int64_t m, std::vector<std::int32_t>& lo, std::vector<std::int32_t>& hi) {
    const double scale = static_cast<double>(n) / static_cast<double>(m);
    lo.resize(static_cast<std::size_t>(m));
    hi.resize(static_cast<std::size_t>(m));
    for (std::int64_t k = 0; k < m; ++k) {
        const auto a = static_cast<std::int64_t>(scale * static_cast<double>(k));
        auto b = std::min(n, static_cast<std::int64_t>(scale * static_cast<double>(k + 1)));
        // When enlarging, both ends can truncate to the same pixel, so the box is widened to one.
        // From 2 to 4 the boxes are [0, 1), [0, 1), [1, 2), [1, 2).
        if (b < a + 1)
            b = a + 1;
        lo[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(a);
        hi[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(b);
    }
}

Mask resample(std::int64_t srcW, std::int64_t srcH, const std::uint8_t* d, std::int64_t dstW, std::int64_t dstH) {
    Mask out;
    // Must come before resampleBoxes, which divides by the output size; `d` is not read on this
    // path.
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) {
        out.w = std::max<std::int64_t>(1, dstW);
        out.h = std::max<std::int64_t>(1, dstH);
        out.d.assign(static_cast<std::size_t>(out.w * out.h), 0);
        return out;
    }
    out.w = dstW;
    out.h = dstH;
    out.d.resize(static_cast<std::size_t>(dstW * dstH));
    std::vector<std::int32_t> xs0, xs1, ys0, ys1;
    resampleBoxes(srcW, dstW, xs0, xs1);
    resampleBoxes(srcH, dstH, ys0, ys1);
    // Enlarging the width, every box is one column wide: a box's sum is its column's.
    bool singleColumns = true;
    for (std::int64_t j = 0; j < dstW && singleColumns; ++j)
        singleColumns = xs1[static_cast<std::size_t>(j)] - xs0[static_cast<std::size_t>(j)] == 1;
    // Per output row, the column sums of its source rows; then each box's sum is the difference
    // of two running totals of them along the row. An output row whose source rows are the row
    // before's (enlarging repeats rows) is that row again.
    std::vector<std::int32_t> columnSums(static_cast<std::size_t>(srcW));
    // One entry more than there are columns, so that a box ending at srcW has a total to read.
    std::vector<std::int64_t> totals(singleColumns ? 0 : static_cast<std::size_t>(srcW + 1));
    std::uint8_t* o = out.d.data();
    for (std::int64_t i = 0; i < dstH; ++i) {
        const std::int64_t y0 = ys0[static_cast<std::size_t>(i)], y1 = ys1[static_cast<std::size_t>(i)];
        std::uint8_t* row = o + i * dstW;
        if (i > 0 && y0 == ys0[static_cast<std::size_t>(i - 1)] && y1 == ys1[static_cast<std::size_t>(i - 1)]) {
            std::copy_n(row - dstW, dstW, row);
            continue;
        }
        const std::int64_t rows = y1 - y0;
        const std::uint8_t* __restrict first = d + y0 * srcW;
        if (singleColumns && rows == 1) {
            // Each box one pixel: the pixel itself, ink when it is not 0 (2 * v >= 1).
            const std::int32_t* lo = xs0.data();
            for (std::int64_t j = 0; j < dstW; ++j)
                row[j] = first[lo[j]] != 0 ? 1 : 0;
            continue;
        }
        std::int32_t* __restrict sums = columnSums.data();
        // Assigning the first source row, rather than adding it, clears the sums left by the
        // previous output row.
        for (std::int64_t x = 0; x < srcW; ++x)
            sums[x] = first[x];
        for (std::int64_t y = y0 + 1; y < y1; ++y) {
            const std::uint8_t* __restrict src = d + y * srcW;
            for (std::int64_t x = 0; x < srcW; ++x)
                sums[x] += src[x];
        }
        const std::int32_t* lo = xs0.data();
        if (singleColumns) {
            // Doubling the sum avoids a fraction: of 3 rows, 1 ink pixel gives 2 >= 3, background,
            // and 2 give 4 >= 3, ink. The sum counts pixels only because mask bytes are 0 or 1.
            for (std::int64_t j = 0; j < dstW; ++j)
                row[j] = 2 * std::int64_t{sums[lo[j]]} >= rows ? 1 : 0;
            continue;
        }
        std::int64_t* total = totals.data();
        total[0] = 0;
        // total[x] is the sum of the columns before x. Column sums 1, 0, 2, 1 give totals 0, 1, 1,
        // 3, 4, so box [1, 3) holds 3 - 1 = 2; over 2 rows its area is 4, and exactly half is ink.
        for (std::int64_t x = 0; x < srcW; ++x)
            total[x + 1] = total[x] + sums[x];
        const std::int32_t* hi = xs1.data();
        for (std::int64_t j = 0; j < dstW; ++j)
            row[j] = 2 * (total[hi[j]] - total[lo[j]]) >= rows * (hi[j] - lo[j]) ? 1 : 0;
    }
    return out;
}

std::optional<GrayImage> maskImage(const Mask& mask) {
    if (mask.w <= 0 || mask.h <= 0)
        return std::nullopt;
    GrayImage image;
    image.w = mask.w;
    image.h = mask.h;
    image.px.resize(mask.d.size());
    // Any non-zero byte becomes white, not only 1.
    std::transform(mask.d.begin(), mask.d.end(), image.px.begin(),
                   [](std::uint8_t v) { return static_cast<std::uint8_t>(v ? 255 : 0); });
    return image;
}

std::optional<GrayImage> maskImage(Mask&& mask) {
    if (mask.w <= 0 || mask.h <= 0)
        return std::nullopt;
    GrayImage image;
    image.w = mask.w;
    image.h = mask.h;
    image.px = std::move(mask.d);
    // Moving took the bytes but not w and h; the reset leaves the caller an empty mask whose size
    // agrees with its data. A mask refused above keeps its contents.
    mask = Mask{};
    std::transform(image.px.begin(), image.px.end(), image.px.begin(),
                   [](std::uint8_t v) { return static_cast<std::uint8_t>(v ? 255 : 0); });
    return image;
}

} // namespace MatchEngine
