#include "engine/blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/morphology.h"

namespace MatchEngine {
namespace {

// Pixels this far from the silhouette are ground; the grey levels are read this far around it.
constexpr std::int64_t groundReach = 4;
// Pixels this far from a crossing of the half-coverage contour belong to its edge.
constexpr std::int64_t edgeReach = 3;
// Below this grey-level difference between letters and ground there is nothing to read.
constexpr double minContrast = 24.0;
// Fewer crossings than this: too few edges to average over.
constexpr std::int64_t minCrossings = 40;
// The spread a crisp edge already has: the box filter of a pixel (its standard deviation,
// 1 / sqrt(12)), which anti-aliasing draws every edge with.
constexpr double crispSpread = 0.2887;

double quantile(std::vector<double> values, double q) {
    const auto k = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

} // namespace

std::optional<double> lineBlur(const RefLine& line, const GrayRaster& gray) {
    const Mask& mask = line.mask;
    const auto bx = static_cast<std::int64_t>(std::llround(line.box.x));
    const auto by = static_cast<std::int64_t>(std::llround(line.box.y));
    if (mask.w < 1 || mask.h < 1 || bx < 0 || by < 0 || bx + mask.w > gray.w || by + mask.h > gray.h ||
        gray.px.size() != static_cast<std::size_t>(gray.w * gray.h) ||
        mask.d.size() != static_cast<std::size_t>(mask.w * mask.h))
        return std::nullopt;
    // A large line is read on every few rows and columns' worth of it: a blur needs no more.
    if (mask.w * mask.h > 4'000'000)
        return std::nullopt;
    const std::int64_t rx0 = std::max<std::int64_t>(0, bx - groundReach), ry0 = std::max<std::int64_t>(0, by - groundReach);
    const std::int64_t rx1 = std::min(gray.w, bx + mask.w + groundReach), ry1 = std::min(gray.h, by + mask.h + groundReach);
    const std::int64_t w = rx1 - rx0, h = ry1 - ry0;
    const auto at = [&](std::int64_t x, std::int64_t y) { return static_cast<std::size_t>(y * w + x); };
    std::vector<std::uint8_t> inMask(static_cast<std::size_t>(w * h), 0);
    for (std::int64_t y = 0; y < mask.h; ++y)
        for (std::int64_t x = 0; x < mask.w; ++x)
            inMask[at(x + bx - rx0, y + by - ry0)] = mask.d[static_cast<std::size_t>(y * mask.w + x)] ? 1 : 0;
    const std::vector<std::uint8_t> near = dilate(inMask, w, h, groundReach - 1);
    const auto grey = [&](std::int64_t x, std::int64_t y) {
        return static_cast<double>(gray.px[static_cast<std::size_t>((y + ry0) * gray.w + x + rx0)]);
    };
    std::vector<double> ink, ground;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            if (inMask[at(x, y)])
                ink.push_back(grey(x, y));
            else if (!near[at(x, y)])
                ground.push_back(grey(x, y));
        }
    if (ink.size() < 16 || ground.size() < 16)
        return std::nullopt;
    const double background = quantile(ground, 0.5);
    const double sign = quantile(ink, 0.5) >= background ? 1.0 : -1.0;
    for (double& v : ink)
        v = sign * (v - background);
    // The letters' own level: that of the fullest pixels (blur leaves thin strokes short of it).
    const double contrast = quantile(ink, 0.95);
    if (contrast < minContrast)
        return std::nullopt;
    std::vector<double> coverage(static_cast<std::size_t>(w * h), 0.0);
    std::vector<std::uint8_t> half(coverage.size(), 0);
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const double c = std::clamp(sign * (grey(x, y) - background) / contrast, 0.0, 1.0);
            coverage[at(x, y)] = c;
            half[at(x, y)] = c >= 0.5 ? 1 : 0;
        }
    // Crossings of the half-coverage contour between neighbours along rows and columns: on
    // average 4 / pi per pixel of the contour's length, whatever its direction.
    std::vector<std::uint8_t> crossing(coverage.size(), 0);
    std::int64_t crossings = 0;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            if (x + 1 < w && half[at(x, y)] != half[at(x + 1, y)]) {
                ++crossings;
                crossing[at(x, y)] = crossing[at(x + 1, y)] = 1;
            }
            if (y + 1 < h && half[at(x, y)] != half[at(x, y + 1)]) {
                ++crossings;
                crossing[at(x, y)] = crossing[at(x, y + 1)] = 1;
            }
        }
    if (crossings < minCrossings)
        return std::nullopt;
    // Across a Gaussian edge of spread s, the partial coverage min(c, 1 - c) adds up to
    // 2 s / sqrt(2 pi) = 0.798 s per unit of the edge's length.
    const std::vector<std::uint8_t> edge = dilate(crossing, w, h, edgeReach);
    double partial = 0;
    for (std::size_t i = 0; i < coverage.size(); ++i)
        if (edge[i])
            partial += std::min(coverage[i], 1.0 - coverage[i]);
    const double length = static_cast<double>(crossings) * std::numbers::pi / 4.0;
    const double spread = partial / length / (2.0 / std::sqrt(2.0 * std::numbers::pi));
    return std::sqrt(std::max(0.0, spread * spread - crispSpread * crispSpread));
}

void gaussianBlur(std::uint8_t* px, std::int64_t w, std::int64_t h, double sigma) {
    if (!(sigma > 0) || w < 1 || h < 1)
        return;
    const auto radius = static_cast<std::int64_t>(std::ceil(3.0 * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (std::int64_t k = -radius; k <= radius; ++k)
        sum += std::exp(-0.5 * static_cast<double>(k * k) / (sigma * sigma));
    for (std::int64_t k = -radius; k <= radius; ++k)
        kernel[static_cast<std::size_t>(k + radius)] =
            static_cast<float>(std::exp(-0.5 * static_cast<double>(k * k) / (sigma * sigma)) / sum);
    // Each row (or column) copied with its end values repeated `radius` times either side, then
    // convolved without a bound to check.
    std::vector<float> padded(static_cast<std::size_t>(std::max(w, h) + 2 * radius));
    std::vector<float> out(static_cast<std::size_t>(std::max(w, h)));
    const auto pass = [&](std::int64_t count, std::int64_t length, std::int64_t along, std::int64_t across) {
        const auto n = static_cast<std::size_t>(length);
        for (std::int64_t i = 0; i < count; ++i) {
            std::uint8_t* base = px + i * across;
            for (std::int64_t j = -radius; j < length + radius; ++j)
                padded[static_cast<std::size_t>(j + radius)] =
                    static_cast<float>(base[std::clamp<std::int64_t>(j, 0, length - 1) * along]);
            std::fill_n(out.begin(), n, 0.0f);
            // Tap by tap over the whole line: a loop the compiler runs in vector lanes.
            for (std::size_t k = 0; k < kernel.size(); ++k) {
                const float weight = kernel[k];
                const float* from = padded.data() + k;
                for (std::size_t j = 0; j < n; ++j)
                    out[j] += weight * from[j];
            }
            for (std::size_t j = 0; j < n; ++j)
                base[static_cast<std::int64_t>(j) * along] =
                    static_cast<std::uint8_t>(std::clamp(out[j] + 0.5f, 0.0f, 255.0f));
        }
    };
    pass(h, w, 1, w); // rows
    pass(w, h, w, 1); // columns
}

} // namespace MatchEngine
