#include "engine/segment.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

namespace MatchEngine {

std::vector<RowBand> textBands(const std::vector<std::int64_t>& profile, std::int64_t w, std::int64_t h,
                               double minLineHeightRatio) {
    // A row is inked when it holds more than k ink pixels: at least two, and more than 0.2 % of
    // the width on wide pictures, so that specks and thin rules do not make lines.
    const std::int64_t k = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(w) * 0.002));
    // Runs separated by at most this gap (start of run minus end of band) join one band.
    const std::int64_t maxGap = h < 180 ? 3 : h / 60;

    std::vector<RowBand> bands;
    std::int64_t runStart = -1;
    auto closeRun = [&](std::int64_t end) {
        if (!bands.empty() && runStart - bands.back().end <= maxGap)
            bands.back().end = end;
        else
            bands.push_back({runStart, end});
        runStart = -1;
    };
    const auto rows = static_cast<std::int64_t>(profile.size());
    for (std::int64_t y = 0; y < rows; ++y) {
        if (profile[static_cast<std::size_t>(y)] > k) {
            if (runStart < 0)
                runStart = y;
        } else if (runStart >= 0) {
            closeRun(y - 1);
        }
    }
    if (runStart >= 0)
        closeRun(rows - 1);

    const std::int64_t minHeight =
        std::max<std::int64_t>(6, static_cast<std::int64_t>(minLineHeightRatio * static_cast<double>(h)));
    std::erase_if(bands, [&](const RowBand& band) { return band.end - band.start + 1 < minHeight; });
    return bands;
}

std::vector<RefLine> segmentLines(std::int64_t w, std::int64_t h, const std::uint8_t* d, double minLineHeightRatio) {
    std::vector<RefLine> lines;
    if (w <= 0 || h <= 0)
        return lines;

    // Row profile: the ink pixels of every row, rows counted in parallel.
    std::vector<std::int64_t> profile(static_cast<std::size_t>(h));
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, h, std::max<std::int64_t>(1, (1 << 16) / w)),
                      [&](const tbb::blocked_range<std::int64_t>& rows) {
                          for (std::int64_t y = rows.begin(); y < rows.end(); ++y) {
                              const std::uint8_t* row = d + y * w;
                              std::int64_t p = 0;
                              for (std::int64_t x = 0; x < w; ++x)
                                  p += row[x];
                              profile[static_cast<std::size_t>(y)] = p;
                          }
                      });

    for (const RowBand& band : textBands(profile, w, h, minLineHeightRatio)) {
        const std::uint8_t* rows = d + band.start * w;
        const auto bounds = inkBounds(w, band.end - band.start + 1, rows);
        if (!bounds)
            continue;
        RefLine line;
        line.mask = cropRect(w, rows, *bounds);
        line.box = Rect{static_cast<double>(bounds->minX), static_cast<double>(band.start + bounds->minY),
                        static_cast<double>(line.mask.w), static_cast<double>(line.mask.h)};
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace MatchEngine
