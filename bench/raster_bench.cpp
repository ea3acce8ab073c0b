// Times binarize + segmentLines on a synthetic poster at full size and reports peak memory.
// Usage: raster_bench [WIDTH HEIGHT [BEVEL [REPEATS]]]   (default 6000 4000 14 5)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/binarize.h"
#include "engine/segment.h"

namespace {

// Generates one gray picture, runs binarize and segmentLines on it in repeated rounds, and prints
// the times of the fastest round. The process's memory peak never falls, so its first reading has
// to come after the picture is filled and before the first round; the difference at the end is
// what the rounds added.
long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Light lettering on a darker, slightly uneven ground with sensor noise: rows of letter-sized
// blocks with soft (bevelled) rims, so the hysteresis and the recovery have real work to do.
MatchEngine::GrayRaster poster(std::int64_t w, std::int64_t h) {
    MatchEngine::GrayRaster g{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h))};
    // The fixed seed repeats the same noise from run to run, so timings at one size can be
    // compared.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> noise(-12, 12);
    // The lower limits keep both divisors above zero for tiny pictures. A height of 4000 gives
    // lineH 333 and letterW 222.
    const std::int64_t lineH = std::max<std::int64_t>(20, h / 12), letterW = std::max<std::int64_t>(8, lineH * 2 / 3);
    for (std::int64_t y = 0; y < h; ++y) {
        const std::int64_t band = y / lineH, inBand = y % lineH;
        // Odd bands carry text, inset by an eighth at top and bottom: with lineH 333, rows 42 to
        // 290 of the band.
        const bool textRow = band % 2 == 1 && inBand > lineH / 8 && inBand < lineH * 7 / 8;
        for (std::int64_t x = 0; x < w; ++x) {
            int v = 40 + static_cast<int>((x * 30) / w);
            if (textRow) {
                const std::int64_t inLetter = x % letterW;
                const std::int64_t rim = std::min({inLetter, letterW - 1 - inLetter, inBand - lineH / 8, lineH * 7 / 8 - inBand});
                // Every fifth cell stays empty like a word space, and the last quarter of each
                // cell parts the letters. From the left edge inwards the values climb 120, 150,
                // 180, then 230.
                if ((x / letterW) % 5 != 4 && inLetter < letterW * 3 / 4)
                    v = rim < 3 ? 120 + static_cast<int>(rim) * 30 : 230;
            }
            g.px[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(std::clamp(v + noise(rng), 0, 255));
        }
    }
    return g;
}

} // namespace

int main(int argc, char** argv) {
    const std::int64_t w = argc > 2 ? std::atoll(argv[1]) : 6000;
    const std::int64_t h = argc > 2 ? std::atoll(argv[2]) : 4000;
    const std::int64_t bevel = argc > 3 ? std::atoll(argv[3]) : 14;
    const int repeats = argc > 4 ? std::atoi(argv[4]) : 5;
    // atoll and atoi give 0 for words, so a non-numeric size or repeat count stops here. At least
    // one round is needed for best to hold a real time.
    if (w <= 0 || h <= 0 || bevel < 0 || repeats <= 0) {
        std::fprintf(stderr, "usage: raster_bench [WIDTH HEIGHT [BEVEL [REPEATS]]]\n");
        return 2;
    }

    const MatchEngine::GrayRaster gray = poster(w, h);
    const long baseKiB = peakRssKiB();
    const double megapixels = static_cast<double>(w * h) / 1e6;

    double best = 1e30, bestBinarize = 0;
    std::size_t lines = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const MatchEngine::Mask mask = MatchEngine::binarize(gray.px.data(), w, h, true, bevel, 0.4);
        const auto t1 = std::chrono::steady_clock::now();
        lines = MatchEngine::segmentLines(mask, 0.04).size();
        const auto t2 = std::chrono::steady_clock::now();
        const double total = std::chrono::duration<double>(t2 - t0).count();
        // Both times come from the same round, so the two printed steps add up to the total.
        if (total < best) {
            best = total;
            bestBinarize = std::chrono::duration<double>(t1 - t0).count();
        }
    }
    const double extraMiB = static_cast<double>(peakRssKiB() - baseKiB) / 1024.0;
    // One byte per pixel: 6000 x 4000 makes 22.9 MiB.
    const double rasterMiB = static_cast<double>(w * h) / (1024.0 * 1024.0);
    std::printf("picture        %lld x %lld (%.1f MP), bevel %lld, %zu lines, best of %d\n",
                static_cast<long long>(w), static_cast<long long>(h), megapixels, static_cast<long long>(bevel), lines,
                repeats);
    std::printf("binarize       %8.1f ms  (%.1f ms/MP)\n", bestBinarize * 1e3, bestBinarize * 1e3 / megapixels);
    std::printf("segmentLines   %8.1f ms  (%.1f ms/MP)\n", (best - bestBinarize) * 1e3, (best - bestBinarize) * 1e3 / megapixels);
    std::printf("total          %8.1f ms  (%.1f ms/MP)\n", best * 1e3, best * 1e3 / megapixels);
    std::printf("peak memory    %8.1f MiB above the loaded raster = %.2f x the raster (%.1f MiB)\n", extraMiB,
                extraMiB / rasterMiB, rasterMiB);
    return 0;
}
