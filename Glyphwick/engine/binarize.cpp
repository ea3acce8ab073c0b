#include "engine/binarize.h"

#include <algorithm>
#include <array>

#include "engine/morphology.h"

namespace MatchEngine {
namespace {

int otsuFromHistogram(const std::array<std::int64_t, 256>& hist) {
    std::int64_t total = 0;
    double sum = 0;
    for (int v = 0; v < 256; ++v) {
        total += hist[static_cast<std::size_t>(v)];
        sum += static_cast<double>(v) * static_cast<double>(hist[static_cast<std::size_t>(v)]);
    }
    int best = 128;
    double bestSigma = 0;
    std::int64_t nDark = 0;
    double sDark = 0;
    for (int j = 0; j < 256; ++j) {
        nDark += hist[static_cast<std::size_t>(j)];
        sDark += static_cast<double>(j) * static_cast<double>(hist[static_cast<std::size_t>(j)]);
        if (nDark == 0)
            continue;
        if (nDark == total)
            break;
        const double nBright = static_cast<double>(total - nDark);
        const double mDark = sDark / static_cast<double>(nDark);
        const double mBright = (sum - sDark) / nBright;
        const double sigma = static_cast<double>(nDark) * nBright * (mDark - mBright) * (mDark - mBright);
        if (sigma > bestSigma) {
            bestSigma = sigma;
            best = j;
        }
    }
    return best;
}

} // namespace

int otsuThreshold(const std::uint8_t* px, std::size_t n) {
    std::array<std::int64_t, 256> hist{};
    for (std::size_t i = 0; i < n; ++i)
        ++hist[px[i]];
    return otsuFromHistogram(hist);
}

Mask binarize(const std::uint8_t* px, std::int64_t w, std::int64_t h, bool lightOnDark, std::int64_t recover,
              double thresholdBias) {
    Mask out;
    out.w = w;
    out.h = h;
    const std::int64_t n = (w > 0 && h > 0) ? w * h : 0;

    // Ink is bright in both polarities: for dark letters every level v reads as 255 - v. Instead
    // of copying the raster, the histogram and the comparisons apply that mapping on the fly.
    std::array<std::int64_t, 256> hist{};
    for (std::int64_t i = 0; i < n; ++i)
        ++hist[px[i]];
    if (!lightOnDark)
        std::reverse(hist.begin(), hist.end());
    const int otsu = otsuFromHistogram(hist);

    const double t = std::min(static_cast<double>(otsu) + thresholdBias * (255.0 - otsu), 254.0);
    const int strongLevel = static_cast<int>(t);
    const int weakLevel = std::max(otsu, 1);

    if (n == 0) {
        out.d.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, w) * std::max<std::int64_t>(0, h)), 0);
        return out;
    }

    // A 256-entry table per threshold turns each grey byte (in either polarity) into 0/1.
    std::array<std::uint8_t, 256> isStrong{}, isWeak{};
    for (int v = 0; v < 256; ++v) {
        const int level = lightOnDark ? v : 255 - v;
        isStrong[static_cast<std::size_t>(v)] = level > strongLevel;
        isWeak[static_cast<std::size_t>(v)] = level > weakLevel;
    }

    std::vector<std::uint8_t> strong(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        strong[static_cast<std::size_t>(i)] = isStrong[px[i]];

    // Every step works on this one raster.
    closeInPlace(strong, w, h, 2);
    if (recover > 0)
        dilateInPlace(strong, w, h, recover);

    // Weak ink is kept only where the (recovered) certain ink reaches.
    for (std::int64_t i = 0; i < n; ++i)
        strong[static_cast<std::size_t>(i)] &= isWeak[px[i]];

    closeInPlace(strong, w, h, 1);
    out.d = std::move(strong);
    return out;
}

} // namespace MatchEngine
