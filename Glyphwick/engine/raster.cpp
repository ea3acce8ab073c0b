#include "engine/raster.h"

#include <algorithm>
#include <cstring>

namespace MatchEngine {

std::optional<InkBounds> inkBounds(std::int64_t w, std::int64_t h, const std::uint8_t* d) {
    if (w <= 0 || h <= 0)
        return std::nullopt;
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
        while (row[last] == 0)
            --last;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        if (maxY < 0)
            minY = y;
        maxY = y;
    }
    if (maxY < 0)
        return std::nullopt;
    return InkBounds{minX, minY, maxX, maxY};
}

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

void resampleInto(std::int64_t srcW, std::int64_t srcH, const std::uint8_t* d, std::int64_t stride, std::int64_t dstW,
                  std::int64_t dstH, std::uint8_t* out) {
    const double sy = static_cast<double>(srcH) / static_cast<double>(dstH);
    const double sx = static_cast<double>(srcW) / static_cast<double>(dstW);

    // Column boxes are the same for every output row: compute them once.
    std::vector<std::int64_t> xs0(static_cast<std::size_t>(dstW)), xs1(static_cast<std::size_t>(dstW));
    for (std::int64_t j = 0; j < dstW; ++j) {
        const auto x0 = static_cast<std::int64_t>(sx * static_cast<double>(j));
        auto x1 = std::min(srcW, static_cast<std::int64_t>(sx * static_cast<double>(j + 1)));
        if (x1 < x0 + 1)
            x1 = x0 + 1;
        xs0[static_cast<std::size_t>(j)] = x0;
        xs1[static_cast<std::size_t>(j)] = x1;
    }
    // Per output row, the column sums of its source rows; then each box sums a run of them.
    std::vector<std::int32_t> columnSums(static_cast<std::size_t>(srcW));
    std::int64_t lastY0 = -1, lastY1 = -1;
    for (std::int64_t i = 0; i < dstH; ++i) {
        const auto y0 = static_cast<std::int64_t>(sy * static_cast<double>(i));
        auto y1 = std::min(srcH, static_cast<std::int64_t>(sy * static_cast<double>(i + 1)));
        if (y1 < y0 + 1)
            y1 = y0 + 1;
        if (y0 != lastY0 || y1 != lastY1) { // enlarging repeats rows: reuse their sums
            std::fill(columnSums.begin(), columnSums.end(), 0);
            for (std::int64_t y = y0; y < y1; ++y) {
                const std::uint8_t* row = d + y * stride;
                for (std::int64_t x = 0; x < srcW; ++x)
                    columnSums[static_cast<std::size_t>(x)] += row[x];
            }
            lastY0 = y0;
            lastY1 = y1;
        }
        const std::int64_t rows = y1 - y0;
        for (std::int64_t j = 0; j < dstW; ++j) {
            const std::int64_t x0 = xs0[static_cast<std::size_t>(j)], x1 = xs1[static_cast<std::size_t>(j)];
            std::int64_t s = 0;
            for (std::int64_t x = x0; x < x1; ++x)
                s += columnSums[static_cast<std::size_t>(x)];
            out[i * dstW + j] = (2 * s >= rows * (x1 - x0)) ? 1 : 0;
        }
    }
}

Mask resample(std::int64_t srcW, std::int64_t srcH, const std::uint8_t* d, std::int64_t dstW, std::int64_t dstH) {
    Mask out;
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) {
        out.w = std::max<std::int64_t>(1, dstW);
        out.h = std::max<std::int64_t>(1, dstH);
        out.d.assign(static_cast<std::size_t>(out.w * out.h), 0);
        return out;
    }
    out.w = dstW;
    out.h = dstH;
    out.d.resize(static_cast<std::size_t>(dstW * dstH));
    resampleInto(srcW, srcH, d, srcW, dstW, dstH, out.d.data());
    return out;
}

std::optional<GrayImage> maskImage(const Mask& mask) {
    if (mask.w <= 0 || mask.h <= 0)
        return std::nullopt;
    GrayImage image;
    image.w = mask.w;
    image.h = mask.h;
    image.px.resize(mask.d.size());
    std::transform(mask.d.begin(), mask.d.end(), image.px.begin(),
                   [](std::uint8_t v) { return static_cast<std::uint8_t>(v ? 255 : 0); });
    return image;
}

} // namespace MatchEngine
