// The ink comparison: threshold, crop, box-majority resample and overlap in one pass over a
// drawn window; the portable (gathering) kernel, and the choice of kernel at run time.
#include "engine/ink_compare.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/ink_kernels.h"
#include "engine/tuning.h"

namespace MatchEngine {

double intersectionOverUnion(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::int64_t both = 0, either = 0;
    for (std::size_t i = 0; i < n; ++i) {
        both += a[i] & b[i];
        either += a[i] | b[i];
    }
    return either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
}

namespace {

// The widest kernel the processor runs, or the one asked for when it can run it. The byte
// shuffling kernels exist only in builds for x86 processors.
enum class Simd { Sse2, Ssse3, Avx2, Avx512 };
Simd simdFor(InkKernel kernel) {
#if defined(GLYPHWICK_X86_INK_KERNELS)
    static const Simd best = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                     __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("popcnt")
                                 ? Simd::Avx512
                             : __builtin_cpu_supports("avx2")  ? Simd::Avx2
                             : __builtin_cpu_supports("ssse3") ? Simd::Ssse3
                                                               : Simd::Sse2;
    switch (kernel) {
    case InkKernel::Best: return best;
    case InkKernel::Avx2: return best == Simd::Avx512 ? Simd::Avx2 : best;
    case InkKernel::Ssse3: return best == Simd::Sse2 ? Simd::Sse2 : Simd::Ssse3;
    case InkKernel::Portable: return Simd::Sse2;
    }
#endif
    (void)kernel;
    return Simd::Sse2;
}

// The first column of from .. to - 1 of a row whose pixel is ink (above the threshold), or `to`.
std::int64_t firstInk(const std::uint8_t* row, std::int64_t from, std::int64_t to) {
    std::int64_t x = from;
#if defined(__SSE2__)
    // Sixteen pixels at a time: a byte is ink when its unsigned maximum with threshold + 1 is itself.
    const __m128i above = _mm_set1_epi8(static_cast<char>(inkThreshold + 1));
    for (; x + 16 <= to; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        if (const int ink = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, above), v)))
            return x + __builtin_ctz(static_cast<unsigned>(ink));
    }
#endif
    for (; x < to; ++x)
        if (row[x] > inkThreshold)
            return x;
    return to;
}

// The last column of from .. to - 1 of a row whose pixel is ink, or from - 1.
std::int64_t lastInk(const std::uint8_t* row, std::int64_t from, std::int64_t to) {
    std::int64_t x = to;
#if defined(__SSE2__)
    const __m128i above = _mm_set1_epi8(static_cast<char>(inkThreshold + 1));
    for (; x - 16 >= from; x -= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 16));
        if (const int ink = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, above), v)))
            return x - 16 + (31 - __builtin_clz(static_cast<unsigned>(ink)));
    }
#endif
    for (; x > from; --x)
        if (row[x - 1] > inkThreshold)
            return x - 1;
    return from - 1;
}

// Per column, how many of the rows y0 .. y1 - 1 are ink (above the threshold).
template <typename Count>
void sumInkRows(const std::uint8_t* grey, std::int64_t stride, std::int64_t y0, std::int64_t y1, std::int64_t width,
                Count* __restrict columns) {
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* __restrict row = grey + y * stride;
        if (y == y0)
            for (std::int64_t x = 0; x < width; ++x)
                columns[x] = row[x] > inkThreshold;
        else
            for (std::int64_t x = 0; x < width; ++x)
                columns[x] = static_cast<Count>(columns[x] + (row[x] > inkThreshold));
    }
}

// The thresholded ink crop of a grey window: `width` columns from `pixels`, rows `stride` apart,
// its first row `top` rows below `pixels`.
struct InkCrop {
    const std::uint8_t* pixels;
    std::int64_t stride, top, width;
};

// Walks the output rows of the box resample: for each, the per-column ink counts of its source
// rows, summed again only when those rows change (enlarging repeats them), then
// row(i, fresh, rows) with fresh true when the counts were just summed.
// The counts are summed by `sum(y0, y1)` when given (a kernel's own), else by sumInkRows.
template <typename Count, typename Row, typename Sum = std::nullptr_t>
void forEachOutputRow(const InkCrop& crop, const InkScratch& scratch, Count* columns, Row&& row, Sum sum = nullptr) {
    std::int32_t lastY0 = -1, lastY1 = -1;
    for (std::size_t i = 0; i < scratch.rowLo.size(); ++i) {
        const std::int32_t y0 = scratch.rowLo[i], y1 = scratch.rowHi[i];
        const bool fresh = y0 != lastY0 || y1 != lastY1;
        if (fresh) {
            if constexpr (std::is_same_v<Sum, std::nullptr_t>)
                sumInkRows(crop.pixels, crop.stride, crop.top + y0, crop.top + y1, crop.width, columns);
            else
                sum(crop.top + y0, crop.top + y1);
            lastY0 = y0;
            lastY1 = y1;
        }
        row(static_cast<std::int64_t>(i), fresh, y1 - y0);
    }
}

// Gathering kernel, in 16-bit lanes, for any box size: per output row, the ink of its source rows
// summed per source column, then per output column over its box, then one comparison per pixel.
// Most boxes are one source column wide (all of them when enlarging): those output columns read
// their column directly; the wider boxes are listed and summed apart.
void gatherAndCount(const InkCrop& crop, const Mask& norm, InkScratch& scratch, OverlapCounts& counts) {
    const std::int64_t W = norm.w;
    scratch.columns.resize(static_cast<std::size_t>(crop.width));
    scratch.sums.resize(static_cast<std::size_t>(W));
    scratch.need.resize(static_cast<std::size_t>(W));
    std::uint16_t* __restrict sums = scratch.sums.data();
    std::uint16_t* __restrict need = scratch.need.data();
    const std::uint16_t* columns = scratch.columns.data(); // written by the row walker between rows
    const std::int32_t* __restrict lo = scratch.colLo.data();
    const std::int32_t* __restrict hi = scratch.colHi.data();
    const std::int32_t* __restrict width = scratch.width.data();
    scratch.wide.clear();
    for (std::int64_t j = 0; j < W; ++j)
        if (width[j] > 1)
            scratch.wide.push_back(static_cast<std::int32_t>(j));

    std::int32_t lastRows = -1;
    forEachOutputRow(crop, scratch, scratch.columns.data(), [&](std::int64_t i, bool fresh, std::int32_t rows) {
        if (fresh) {
            for (std::int64_t j = 0; j < W; ++j)
                sums[j] = columns[lo[j]];
            for (const std::int32_t j : scratch.wide) {
                std::uint32_t sum = 0;
                for (std::int32_t x = lo[j]; x < hi[j]; ++x)
                    sum += columns[x];
                sums[j] = static_cast<std::uint16_t>(sum);
            }
        }
        if (rows != lastRows) {
            for (std::int64_t j = 0; j < W; ++j)
                need[j] = static_cast<std::uint16_t>(rows * width[j]);
            lastRows = rows;
        }
        const std::uint8_t* expected = norm.d.data() + i * W;
        std::int64_t j = 0;
#if defined(__SSE2__)
        // Eight pixels at a time. Box sums stay below 0x4000, so 2 * sum fits a signed 16-bit
        // lane and the signed comparison is exact. Lanes count at most one per step: 4096 steps,
        // then they are added up.
        const __m128i one = _mm_set1_epi16(1), zero = _mm_setzero_si128();
        while (j + 8 <= W) {
            __m128i both = zero, drawn = zero, target = zero;
            for (std::int64_t steps = 0; j + 8 <= W && steps < 4096; j += 8, ++steps) {
                const __m128i twice = _mm_slli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + j)), 1);
                const __m128i needed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(need + j));
                const __m128i want =
                    _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(expected + j)), zero);
                const __m128i bit = _mm_andnot_si128(_mm_cmpgt_epi16(needed, twice), one);
                both = _mm_add_epi16(both, _mm_and_si128(bit, want));
                drawn = _mm_add_epi16(drawn, bit);
                target = _mm_add_epi16(target, want);
            }
            auto total = [&](__m128i v) {
                __m128i t = _mm_madd_epi16(v, one); // four 32-bit sums of lane pairs
                t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 0, 3, 2)));
                t = _mm_add_epi32(t, _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 3, 0, 1)));
                return static_cast<std::int64_t>(_mm_cvtsi128_si32(t));
            };
            counts.both += total(both);
            counts.drawn += total(drawn);
            counts.target += total(target);
        }
#endif
        for (; j < W; ++j) {
            const std::int64_t bit = 2 * sums[j] >= need[j] ? 1 : 0;
            counts.both += bit & expected[j];
            counts.drawn += bit;
            counts.target += expected[j];
        }
    });
}

#if defined(GLYPHWICK_X86_INK_KERNELS)
// Shuffling kernels, in byte lanes: a box's source rows are at most 127 (so a column's count and
// the sum of two columns fit a byte), and a pixel is drawn when its box sum reaches `half`, half
// the box's area rounded up (2 * sum >= area). Sixteen output columns (a block) whose boxes are
// at most two columns wide and lie within 32 source columns from the first box's start take
// their sums from two loads and four byte shuffles; other blocks are decided one box at a time.
// The masks of blocks 2p and 2p + 1 are interleaved per 16 bytes, so that one 32-byte load
// gives both halves of a pair. A last block of fewer than sixteen columns has masks for its own
// lanes only: the others sum to 0, and their thresholds (past W) are 0xff, above any sum.
void prepareShuffles(InkScratch& scratch) {
    const std::size_t W = scratch.colLo.size(), blocks = (W + 15) / 16;
    scratch.blockBase.resize(blocks);
    scratch.blockFits.resize(blocks);
    scratch.masks.assign((blocks + 1) / 2 * 128, 0x80); // 0x80: the lane's byte is zero
    const std::int32_t* __restrict lo = scratch.colLo.data();
    const std::int32_t* __restrict hi = scratch.colHi.data();
    const std::int32_t* __restrict width = scratch.width.data();
    std::uint8_t* __restrict masks = scratch.masks.data();
    // A box's end never moves left from one output column to the next, so that a block whose
    // boxes are at most two columns wide fits when its last box ends within 32 columns.
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = 16 * b, lanes = std::min<std::size_t>(16, W - first);
        const std::int32_t base = lo[first];
        std::int32_t widest = 0;
        for (std::size_t k = 0; k < lanes; ++k)
            widest = std::max(widest, width[first + k]);
        const bool fits = widest <= 2 && hi[first + lanes - 1] - base <= 32;
        scratch.blockBase[b] = base;
        scratch.blockFits[b] = fits ? 1 : 0;
        if (!fits)
            continue;
        std::uint8_t* block = masks + (b / 2) * 128 + (b % 2) * 16;
        for (std::size_t k = 0; k < lanes; ++k) {
            const std::int32_t s = lo[first + k] - base;
            // e = 0: the box's first column, mask 0 or 1 (its half of the 32); e = 1: its second.
            block[(s >= 16 ? 32 : 0) + k] = static_cast<std::uint8_t>(s % 16);
            if (width[first + k] == 2) {
                const std::int32_t at = s + 1;
                block[(at >= 16 ? 96 : 64) + k] = static_cast<std::uint8_t>(at % 16);
            }
        }
    }
}

// The AVX-512 kernel's tables: blocks of 64 output columns whose boxes are at most two columns
// wide and end within 128 source columns of the first box's start take their sums from two
// byte permutes of those 128 columns (the second masked to the two-column boxes); other blocks
// are decided one box at a time. Lanes past W pick column 0 alone, and their thresholds are 0xff.
void prepareWideShuffles(InkScratch& scratch) {
    const std::size_t W = scratch.colLo.size(), blocks = (W + 63) / 64;
    scratch.wideBase.resize(blocks);
    scratch.wideFits.resize(blocks);
    scratch.wideSeconds.assign(blocks, 0);
    scratch.wideIndices.assign(blocks * 128, 0);
    const std::int32_t* __restrict lo = scratch.colLo.data();
    const std::int32_t* __restrict hi = scratch.colHi.data();
    const std::int32_t* __restrict width = scratch.width.data();
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = 64 * b, lanes = std::min<std::size_t>(64, W - first);
        const std::int32_t base = lo[first];
        std::int32_t widest = 0;
        for (std::size_t k = 0; k < lanes; ++k)
            widest = std::max(widest, width[first + k]);
        // A box's end never moves left from one output column to the next.
        const bool fits = widest <= 2 && hi[first + lanes - 1] - base <= 128;
        scratch.wideBase[b] = base;
        scratch.wideFits[b] = fits ? 1 : 0;
        if (!fits)
            continue;
        std::uint8_t* indices = scratch.wideIndices.data() + 128 * b;
        std::uint64_t seconds = 0;
        for (std::size_t k = 0; k < lanes; ++k) {
            const std::int32_t s = lo[first + k] - base;
            indices[k] = static_cast<std::uint8_t>(s);
            if (width[first + k] == 2) {
                indices[64 + k] = static_cast<std::uint8_t>(s + 1);
                seconds |= std::uint64_t{1} << k;
            }
        }
        scratch.wideSeconds[b] = seconds;
    }
}

// The byte-shuffling kernels over every output row: AVX-512 with `simd` Avx512, AVX2 with Avx2,
// else SSSE3.
void shuffleAndCount(const InkCrop& crop, const Mask& norm, InkScratch& scratch, Simd simd, OverlapCounts& counts) {
    const std::int64_t W = norm.w;
    const bool avx2 = simd == Simd::Avx2, avx512 = simd == Simd::Avx512;
    // The tables of these columns' boxes (compareInk forgets them when the columns change): the
    // shuffles, and the thresholds of the two row counts last used.
    if (!scratch.shuffles) {
        // Thresholds for whole blocks: those past W are 0xff, which no sum of two bytes of at
        // most 127 reaches, so that a last short block's lanes past W are never drawn.
        const std::size_t padded = (static_cast<std::size_t>(W) + 63) / 64 * 64;
        for (auto* half : {&scratch.half, &scratch.otherHalf}) {
            half->resize(padded);
            std::fill(half->begin() + W, half->end(), std::uint8_t{0xff});
        }
        scratch.shuffles = true;
        scratch.narrowTables = scratch.wideTables = false;
    }
    if (avx512 && !scratch.wideTables) {
        prepareWideShuffles(scratch);
        scratch.wideTables = true;
    } else if (!avx512 && !scratch.narrowTables) {
        prepareShuffles(scratch);
        scratch.narrowTables = true;
    }
    // Room past the last column: a block loads 32 columns (AVX-512: 128) from its first box's start.
    scratch.columnBytes.resize(static_cast<std::size_t>(crop.width) + 128);
    // Reducing by a factor between n and n + 1 gives boxes of n or n + 1 rows: the thresholds
    // of the other row count are kept aside rather than computed again at every change.
    std::uint8_t* columnBytes = scratch.columnBytes.data();
    const auto sumRows = [&](std::int64_t y0, std::int64_t y1) {
        if (avx512)
            sumInkRowsAvx512(crop.pixels, crop.stride, y0, y1, crop.width, inkThreshold, columnBytes);
        else if (avx2)
            sumInkRowsAvx2(crop.pixels, crop.stride, y0, y1, crop.width, inkThreshold, columnBytes);
        else
            sumInkRows(crop.pixels, crop.stride, y0, y1, crop.width, columnBytes);
    };
    forEachOutputRow(crop, scratch, columnBytes, [&](std::int64_t i, bool, std::int32_t rows) {
        if (rows != scratch.halfRows) {
            std::swap(scratch.half, scratch.otherHalf);
            std::swap(scratch.otherHalfRows, scratch.halfRows);
            if (rows != scratch.halfRows) {
                const std::int32_t* __restrict width = scratch.width.data();
                std::uint8_t* __restrict half = scratch.half.data();
                const auto r = static_cast<std::uint32_t>(rows);
                for (std::int64_t j = 0; j < W; ++j)
                    half[j] = static_cast<std::uint8_t>((r * static_cast<std::uint32_t>(width[j]) + 1) / 2);
                scratch.halfRows = rows;
            }
        }
        const std::uint8_t* expected = norm.d.data() + i * W;
        if (avx512) {
            const WideView view{scratch.colLo.data(),      scratch.colHi.data(),     scratch.width.data(),
                                scratch.columnBytes.data(), scratch.half.data(),      scratch.wideBase.data(),
                                scratch.wideFits.data(),   scratch.wideIndices.data(), scratch.wideSeconds.data()};
            countRowAvx512(view, W, rows, expected, counts);
            return;
        }
        const ShuffleView view{scratch.colLo.data(),     scratch.colHi.data(),     scratch.width.data(),
                               scratch.columnBytes.data(), scratch.half.data(),      scratch.blockBase.data(),
                               scratch.blockFits.data(), scratch.masks.data()};
        if (avx2)
            countRowAvx2(view, W, rows, expected, counts);
        else
            countRowSsse3(view, 0, W, rows, expected, counts);
    }, sumRows);
}
#endif

} // namespace

std::optional<Comparison> compareInk(const std::uint8_t* grey, std::int64_t ww, std::int64_t wh, const Mask& norm,
                                     InkScratch& scratch, InkKernel kernel, InkReach reach) {
    // Bounds of the pixels above the threshold: the first and last rows with an ink pixel,
    // looked for from each end, then between them the first and last ink column of each
    // row. Only columns outside the bounds found so far can widen them, and a row without ink
    // widens nothing: the window's middle is read by the comparison alone.
    const auto inked = [&](std::int64_t y) { return firstInk(grey + y * ww, 0, ww) < ww; };
    std::int64_t minY = 0;
    while (minY < wh && !inked(minY))
        ++minY;
    if (minY == wh)
        return std::nullopt;
    std::int64_t maxY = wh - 1;
    while (!inked(maxY))
        --maxY;
    std::int64_t minX = ww, maxX = -1;
    for (std::int64_t y = minY; y <= maxY; ++y) {
        const std::uint8_t* row = grey + y * ww;
        minX = firstInk(row, 0, minX);
        maxX = lastInk(row, maxX + 1, ww);
    }
    if (reach.any()) {
        minX = std::clamp<std::int64_t>(std::min(minX, reach.x0), 0, ww - 1);
        maxX = std::clamp<std::int64_t>(std::max(maxX, reach.x1), 0, ww - 1);
    }
    Comparison c;
    c.inkW = maxX - minX + 1;
    c.inkH = maxY - minY + 1;
    if (c.inkW < minInkExtent || c.inkH < minInkExtent)
        return std::nullopt;

    const std::int64_t W = norm.w, S = norm.h;
    // The boxes, and what is made of them, depend on the sizes alone: a drawing with the ink
    // size of the one before (a face's drawings share their height) takes them as they are.
    if (scratch.rowsFor != std::pair{c.inkH, S}) {
        resampleBoxes(c.inkH, S, scratch.rowLo, scratch.rowHi);
        const std::int32_t* __restrict lo = scratch.rowLo.data();
        const std::int32_t* __restrict hi = scratch.rowHi.data();
        std::int32_t tallest = 0;
        for (std::int64_t i = 0; i < S; ++i)
            tallest = std::max(tallest, hi[i] - lo[i]);
        scratch.tallest = tallest;
        scratch.rowsFor = {c.inkH, S};
    }
    if (scratch.colsFor != std::pair{c.inkW, W}) {
        resampleBoxes(c.inkW, W, scratch.colLo, scratch.colHi);
        scratch.width.resize(static_cast<std::size_t>(W));
        const std::int32_t* __restrict lo = scratch.colLo.data();
        const std::int32_t* __restrict hi = scratch.colHi.data();
        std::int32_t* __restrict width = scratch.width.data();
        std::int32_t widest = 0;
        for (std::int64_t j = 0; j < W; ++j) {
            width[j] = hi[j] - lo[j];
            widest = std::max(widest, width[j]);
        }
        scratch.widest = widest;
        scratch.colsFor = {c.inkW, W};
        scratch.shuffles = false;
        scratch.halfRows = scratch.otherHalfRows = -1;
    }
    const std::int64_t tallest = scratch.tallest, widest = scratch.widest;
    if (tallest * widest >= 0x4000) {
        // Box sums below are 16-bit and doubled in signed lanes; boxes this large (a drawing far larger than its target,
        // never at the scan's sizes) take the plain path.
        std::vector<std::uint8_t> crop(static_cast<std::size_t>(c.inkW * c.inkH));
        for (std::int64_t y = 0; y < c.inkH; ++y)
            for (std::int64_t x = 0; x < c.inkW; ++x)
                crop[static_cast<std::size_t>(y * c.inkW + x)] = grey[(minY + y) * ww + minX + x] > inkThreshold;
        const Mask n = resample(c.inkW, c.inkH, crop.data(), norm.w, norm.h);
        c.overlap = intersectionOverUnion(norm.d.data(), n.d.data(), n.d.size());
        return c;
    }

    // Box-majority resample of the thresholded crop to the target's size, counted against the
    // target as it goes, without intermediate masks.
    const InkCrop crop{grey + minX, ww, minY, c.inkW};
    // Byte lanes hold a box's sum while its rows are at most 127; taller boxes (drawings far
    // larger than their targets) take the gathering kernel, as do processors without the
    // shuffling kernels.
    [[maybe_unused]] const Simd simd = tallest <= 127 ? simdFor(kernel) : Simd::Sse2;
    OverlapCounts counts;
#if defined(GLYPHWICK_X86_INK_KERNELS)
    if (simd != Simd::Sse2)
        shuffleAndCount(crop, norm, scratch, simd, counts);
    else
#endif
        gatherAndCount(crop, norm, scratch, counts);
    const std::int64_t either = counts.drawn + counts.target - counts.both;
    c.overlap = either == 0 ? 0.0 : static_cast<double>(counts.both) / static_cast<double>(either);
    return c;
}

} // namespace MatchEngine
