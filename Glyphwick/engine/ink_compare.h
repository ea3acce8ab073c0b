#pragma once

// The comparison of a drawn grey window with a target's normalised mask; for the engine's
// scoring and overlays, not for callers outside the engine.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/raster.h"

namespace MatchEngine {

// The outcome of comparing one drawing with one target.
struct Comparison {
    double overlap = 0;
    std::int64_t inkW = 0, inkH = 0; // size of the drawing's ink crop
};

// Reusable buffers of the comparison, one set per worker thread.
struct InkScratch {
    std::vector<std::int32_t> colLo, colHi, rowLo, rowHi, width;
    std::vector<std::uint16_t> columns, sums, need;
    std::vector<std::int32_t> wide; // output columns whose box is more than one column wide
    // Per sixteen output columns: the source column of the first box's start, whether the boxes'
    // sums come from byte shuffles, and the shuffle masks.
    std::vector<std::int32_t> blockBase;
    std::vector<std::uint8_t> blockFits, masks;
    std::vector<std::uint8_t> columnBytes, half, otherHalf; // column sums and majority thresholds in bytes
    // The same per 64 output columns for the AVX-512 kernel: the first box's start, whether the
    // sums come from byte permutes, each lane's first and second source column, and the lanes
    // whose box is two columns wide.
    std::vector<std::int32_t> wideBase;
    std::vector<std::uint8_t> wideFits, wideIndices;
    std::vector<std::uint64_t> wideSeconds;
    // The (source, output) sizes the column and row boxes above were made for, none at first;
    // the largest box width and height; whether the thresholds' padding and the tables of 16 and
    // of 64 columns are made for the columns, and the row counts `half` and `otherHalf` hold
    // thresholds for (-1: none).
    std::pair<std::int64_t, std::int64_t> colsFor{-1, -1}, rowsFor{-1, -1};
    std::int32_t widest = 0, tallest = 0;
    bool shuffles = false, narrowTables = false, wideTables = false;
    std::int32_t halfRows = -1, otherHalfRows = -1;
};

// The comparison for a drawn grey window (ww x wh, row 0 at the top): ink threshold, crop to
// ink, box-majority resample to the target's size and intersection over union, in one go;
// absent when the window has no ink or its ink is narrower or lower than minInkExtent.
// `Best` takes the widest kernel the processor runs (AVX-512, AVX2, SSSE3 or SSE2); the others
// force a narrower one, for tests. Every kernel gives the same result.
// With a `reach`, the crop spans at least its columns (ink or not); without one, only ink.
enum class InkKernel { Best, Avx2, Ssse3, Portable };
struct InkReach {
    std::int64_t x0 = 1, x1 = 0; // window columns, inclusive; none when x0 > x1
    bool any() const { return x0 <= x1; }
};
std::optional<Comparison> compareInk(const std::uint8_t* grey, std::int64_t ww, std::int64_t wh, const Mask& norm,
                                     InkScratch& scratch, InkKernel kernel = InkKernel::Best, InkReach reach = {});

// Overlap of two equal-sized 0/1 rasters: |a and b| / |a or b|, 0 when neither has ink.
double intersectionOverUnion(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

} // namespace MatchEngine
