#include "engine/binarize.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/binarize_internal.h"
#include "engine/morphology.h"
#include "engine/pages.h"
#include "engine/tuning.h"

namespace MatchEngine {
namespace {

using Histogram = std::array<std::int64_t, 256>;

// Rasters up to this many pixels (the drawings of small lines as their pictures show them, made
// by the thousand in a scan) are binarised in one band, with buffers their thread keeps and the
// horizontal passes over all rows at once.
constexpr std::size_t smallRaster = std::size_t{1} << 16;

int otsuFromHistogram(const Histogram& hist) {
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

// Counts of each grey level, blocks of the raster counted in parallel. Four interleaved tables
// per block keep consecutive equal bytes from waiting on each other's increments.
Histogram histogram(const std::uint8_t* px, std::size_t n) {
    constexpr std::size_t block = std::size_t{1} << 20;
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, block), Histogram{},
        [px](const tbb::blocked_range<std::size_t>& range, Histogram hist) {
            std::array<std::array<std::uint32_t, 256>, 4> part{};
            std::size_t i = range.begin();
            for (; i + 4 <= range.end(); i += 4) {
                ++part[0][px[i]];
                ++part[1][px[i + 1]];
                ++part[2][px[i + 2]];
                ++part[3][px[i + 3]];
            }
            for (; i < range.end(); ++i)
                ++part[0][px[i]];
            for (std::size_t v = 0; v < 256; ++v)
                hist[v] += std::int64_t{part[0][v]} + part[1][v] + part[2][v] + part[3][v];
            return hist;
        },
        [](Histogram a, const Histogram& b) {
            for (std::size_t v = 0; v < 256; ++v)
                a[v] += b[v];
            return a;
        });
}

using Lanes = std::uint8_t __attribute__((vector_size(16)));

// 1 where a grey byte is above a level once the polarity is applied: v > level for light
// letters, 255 - v > level (that is v < 255 - level) for dark ones. `andWith` keeps only what
// is already 1 in out.
template <bool andWith>
void thresholdRow(const std::uint8_t* px, std::uint8_t* out, std::int64_t w, bool lightOnDark, int level) {
    const auto bound = static_cast<std::uint8_t>(lightOnDark ? level : 255 - level);
    const Lanes bounds = Lanes{} + bound, ones = Lanes{} + 1;
    std::int64_t x = 0;
    for (; x + 16 <= w; x += 16) {
        Lanes v, o;
        std::memcpy(&v, px + x, sizeof v);
        Lanes bit = (lightOnDark ? (Lanes)(v > bounds) : (Lanes)(v < bounds)) & ones;
        if constexpr (andWith) {
            std::memcpy(&o, out + x, sizeof o);
            bit &= o;
        }
        std::memcpy(out + x, &bit, sizeof bit);
    }
    for (; x < w; ++x) {
        const std::uint8_t bit = lightOnDark ? px[x] > bound : px[x] < bound;
        out[x] = andWith ? static_cast<std::uint8_t>(out[x] & bit) : bit;
    }
}

struct Thresholds {
    bool lightOnDark = true;
    int strong = 0; // certain ink: level > strong
    int weak = 0;   // faint ink: level > weak
};

// One separable step of the pipeline: a horizontal pass then a vertical pass of one radius.
struct Step {
    std::int64_t r = 0;
    bool dilation = true;
};

// The morphology of the binarisation as separable steps: close with radius 2, dilate with
// `recover`, keep weak ink (before step `weakBefore`), close with radius 1.
struct Pipeline {
    std::array<Step, 7> steps{};
    std::size_t count = 0;
    std::size_t weakBefore = 0;
};

Pipeline pipeline(std::int64_t recover) {
    Pipeline p;
    auto add = [&p](std::int64_t r, bool dilation) { p.steps[p.count++] = Step{r, dilation}; };
    add(2, true);
    add(2, false);
    if (recover > 0)
        add(recover, true);
    p.weakBefore = p.count;
    add(1, true);
    add(1, false);
    return p;
}

// Memory of one band in progress: two buffers of band rows with their margins, and a row.
struct BandScratch {
    std::vector<std::uint8_t> a, b, row;
};

// Rows [y0, y1) of the silhouette, computed from the grey rows they depend on only: each
// vertical pass of radius r needs r more rows on each side, so the band starts with `reach`
// extra rows above and below (fewer at the picture's edges) and every vertical pass narrows
// it, until exactly [y0, y1) is left. Rows beyond the picture are padding, refilled before each
// vertical pass with what leaves its windows unchanged (background for a dilation, ink for an
// erosion), which is the clipping of the windows at the edge. A small raster's horizontal passes
// run over all its rows at once (rowsPass: its rows are a few dozen bytes, where a pass per row
// costs more in calls than in work); a large one's row by row, each row still in cache.
void binarizeBand(const std::uint8_t* px, std::int64_t w, std::int64_t h, const Thresholds& t, const Pipeline& p,
                  std::int64_t y0, std::int64_t y1, std::uint8_t* out, BandScratch& s, bool small = false) {
    std::array<std::int64_t, 7> vr{}, hr{}, after{};
    std::int64_t reach = 0;
    for (std::size_t k = p.count; k-- > 0;) {
        // A radius beyond the picture covers it whole, as h - 1 (or w - 1) does.
        vr[k] = std::min(p.steps[k].r, h - 1);
        hr[k] = std::min(p.steps[k].r, w - 1);
        after[k] = reach;
        reach += vr[k];
    }
    const std::int64_t top = y0 - reach;
    const auto rowBytes = static_cast<std::size_t>(w);
    const auto rows = static_cast<std::size_t>(y1 - y0 + 2 * reach);
    s.a.resize(rows * rowBytes);
    s.b.resize(rows * rowBytes);
    std::uint8_t* cur = s.a.data();
    std::uint8_t* next = s.b.data();
    auto at = [&](std::uint8_t* buffer, std::int64_t y) { return buffer + static_cast<std::size_t>(y - top) * rowBytes; };

    std::int64_t lo = std::max<std::int64_t>(0, y0 - reach), hi = std::min(h, y1 + reach);
    for (std::int64_t y = lo; y < hi; ++y)
        thresholdRow<false>(px + y * w, at(cur, y), w, t.lightOnDark, t.strong);
    for (std::size_t k = 0; k < p.count; ++k) {
        const bool dilation = p.steps[k].dilation;
        if (k == p.weakBefore)
            for (std::int64_t y = lo; y < hi; ++y)
                thresholdRow<true>(px + y * w, at(cur, y), w, t.lightOnDark, t.weak);
        if (small)
            rowsPass(at(cur, lo), w, hi - lo, hr[k], dilation, s.row);
        else
            for (std::int64_t y = lo; y < hi; ++y)
                rowPass(at(cur, y), w, hr[k], dilation, s.row);
        const std::int64_t outLo = std::max<std::int64_t>(0, y0 - after[k]), outHi = std::min(h, y1 + after[k]);
        const bool last = k + 1 == p.count;
        std::uint8_t* dst = last ? out + outLo * w : at(next, outLo);
        if (vr[k] > 0) {
            const std::int64_t inLo = outLo - vr[k], inHi = outHi + vr[k];
            const std::uint8_t outside = dilation ? 0 : 1;
            if (inLo < 0)
                std::memset(at(cur, inLo), outside, static_cast<std::size_t>(-inLo) * rowBytes);
            if (inHi > h)
                std::memset(at(cur, h), outside, static_cast<std::size_t>(inHi - h) * rowBytes);
            windowReduce(at(cur, inLo), static_cast<std::size_t>(inHi - inLo), rowBytes, vr[k], dilation, dst);
        } else {
            std::memcpy(dst, at(cur, outLo), static_cast<std::size_t>(outHi - outLo) * rowBytes);
        }
        std::swap(cur, next);
        lo = outLo;
        hi = outHi;
    }
}

} // namespace

int otsuThreshold(const std::uint8_t* px, std::size_t n) { return otsuFromHistogram(histogram(px, n)); }

InkLevels inkLevels(const std::uint8_t* px, std::size_t n, bool lightOnDark, double thresholdBias, bool wholeStrokes) {
    // Ink is bright in both polarities: for dark letters every level v reads as 255 - v. Instead
    // of copying the raster, the histogram and the comparisons apply that mapping on the fly.
    Histogram hist = histogram(px, n);
    if (!lightOnDark)
        std::reverse(hist.begin(), hist.end());
    const int otsu = otsuFromHistogram(hist);
    const double t = std::min(static_cast<double>(otsu) + thresholdBias * (255.0 - otsu), 254.0);
    InkLevels levels{std::max(otsu, 1), static_cast<int>(t)};
    if (!wholeStrokes || levels.strong <= levels.weak)
        return levels;
    // Pixels above each level, counted down from the top; the certain level comes down to the
    // highest one that at least certainInkShare of the faint ink passes, and never below the
    // faint level (which all of it passes).
    std::int64_t faint = 0;
    for (int v = levels.weak + 1; v < 256; ++v)
        faint += hist[static_cast<std::size_t>(v)];
    const double wanted = certainInkShare * static_cast<double>(faint);
    std::int64_t above = 0;
    for (int v = levels.strong + 1; v < 256; ++v)
        above += hist[static_cast<std::size_t>(v)];
    while (levels.strong > levels.weak && static_cast<double>(above) < wanted) {
        above += hist[static_cast<std::size_t>(levels.strong)];
        --levels.strong;
    }
    return levels;
}

std::int64_t binarizeReach(std::int64_t recover, std::int64_t h) {
    const Pipeline p = pipeline(recover);
    std::int64_t reach = 0;
    for (std::size_t k = 0; k < p.count; ++k)
        reach += std::min(p.steps[k].r, std::max<std::int64_t>(0, h - 1));
    return reach;
}

Mask binarizeInBands(const std::uint8_t* px, std::int64_t w, std::int64_t h, bool lightOnDark, std::int64_t recover,
                     double thresholdBias, std::int64_t bandRows, bool wholeStrokes) {
    Mask out;
    out.w = w;
    out.h = h;
    const std::int64_t n = (w > 0 && h > 0) ? w * h : 0;

    const InkLevels levels = inkLevels(px, static_cast<std::size_t>(n), lightOnDark, thresholdBias, wholeStrokes);
    const Thresholds thresholds{lightOnDark, levels.strong, levels.weak};

    if (n == 0) {
        out.d.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, w) * std::max<std::int64_t>(0, h)), 0);
        return out;
    }
    out.d = zeroBytesOnLargePages(static_cast<std::size_t>(n));

    const Pipeline steps = pipeline(recover);
    bandRows = std::max<std::int64_t>(1, bandRows);
    const std::int64_t reach = binarizeReach(recover, h);
    if (reach > maxBandReach) {
        // A bevel radius far beyond lettering sizes: bands would mostly be margin, so the whole
        // raster is processed pass by pass instead.
        for (std::int64_t y = 0; y < h; ++y)
            thresholdRow<false>(px + y * w, out.d.data() + y * w, w, lightOnDark, thresholds.strong);
        closeInPlace(out.d, w, h, 2);
        if (recover > 0)
            dilateInPlace(out.d, w, h, recover);
        for (std::int64_t y = 0; y < h; ++y)
            thresholdRow<true>(px + y * w, out.d.data() + y * w, w, lightOnDark, thresholds.weak);
        closeInPlace(out.d, w, h, 1);
        return out;
    }

    // Bands are independent: each writes only its own rows of the result. The number of bands
    // in progress at once is bounded so that their buffers stay well below the raster's size.
    const std::int64_t bands = (h + bandRows - 1) / bandRows;
    const std::int64_t bandBytes = 2 * (bandRows + 2 * reach) * w;
    const int concurrency = static_cast<int>(
        std::clamp<std::int64_t>(n / std::max<std::int64_t>(1, 2 * bandBytes), 1, tbb::this_task_arena::max_concurrency()));
    if (bands == 1) {
        if (static_cast<std::size_t>(n) <= smallRaster) {
            // Kept by the thread: a scan binarises thousands of small drawings one after another.
            thread_local BandScratch kept;
            binarizeBand(px, w, h, thresholds, steps, 0, h, out.d.data(), kept, true);
            return out;
        }
        BandScratch s;
        binarizeBand(px, w, h, thresholds, steps, 0, h, out.d.data(), s);
        return out;
    }
    tbb::enumerable_thread_specific<BandScratch> scratch;
    auto run = [&] {
        tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, bands, 1), [&](const tbb::blocked_range<std::int64_t>& r) {
            BandScratch& s = scratch.local();
            for (std::int64_t band = r.begin(); band < r.end(); ++band)
                binarizeBand(px, w, h, thresholds, steps, band * bandRows, std::min(h, (band + 1) * bandRows),
                             out.d.data(), s);
        });
    };
    if (concurrency < tbb::this_task_arena::max_concurrency())
        tbb::task_arena(concurrency).execute(run);
    else
        run();
    return out;
}

Mask binarize(const std::uint8_t* px, std::int64_t w, std::int64_t h, bool lightOnDark, std::int64_t recover,
              double thresholdBias, bool wholeStrokes) {
    // Bands of a few dozen rows of a wide picture stay in the processor's cache through every
    // pass; a band at least four times its margin keeps the repeated margin rows a small share.
    const std::int64_t bandRows = std::max<std::int64_t>(64, 4 * binarizeReach(recover, h));
    return binarizeInBands(px, w, h, lightOnDark, recover, thresholdBias, bandRows, wholeStrokes);
}

} // namespace MatchEngine
