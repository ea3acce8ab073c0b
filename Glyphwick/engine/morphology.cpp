#include "engine/morphology.h"

#include <algorithm>
#include <cstring>

namespace MatchEngine {
namespace {

// Sixteen bytes handled at once; GCC and Clang lower this to SIMD registers at any optimisation.
using Lanes = std::uint8_t __attribute__((vector_size(16)));

inline Lanes loadLanes(const std::uint8_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeLanes(std::uint8_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// dst[i] = a[i] OR / AND b[i]. dst may be a itself, with b further on: every chunk is loaded
// before it is stored, and chunks go forward, so b is read before it is overwritten.
template <bool dilation>
void combine(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const Lanes x = loadLanes(a + i), y = loadLanes(b + i);
        storeLanes(dst + i, dilation ? (x | y) : (x & y));
    }
    for (; i < n; ++i)
        dst[i] = dilation ? (a[i] | b[i]) : (a[i] & b[i]);
}

template <bool dilation>
void reduceWindows(std::uint8_t* seq, std::size_t count, std::size_t stride, std::size_t n, std::uint8_t* out) {
    // Doubling: after each pass element j covers `covered` elements j ... j + covered - 1. Only
    // the elements whose doubled window fits are updated, going forward so that j + covered is
    // still at the previous coverage when it is read.
    std::size_t covered = 1;
    while (2 * covered <= n) {
        combine<dilation>(seq, seq, seq + covered * stride, (count - 2 * covered + 1) * stride);
        covered *= 2;
    }
    // Two overlapping covered spans make the window of n: j ... j + covered - 1 and
    // j + n - covered ... j + n - 1.
    combine<dilation>(out, seq, seq + (n - covered) * stride, (count - n + 1) * stride);
}

enum class Op { dilate, erode };

// A window of clipped length n holding c ink pixels decides the output pixel.
template <Op op>
inline std::uint8_t decide(std::int32_t c, std::int32_t n) {
    if constexpr (op == Op::dilate)
        return c > 0 ? 1 : 0;
    else
        return c == n ? 1 : 0;
}

// Horizontal pass in place: one running count per row, window [x - r, x + r] clipped to
// [0, w - 1], reading the row's original bytes from a copy.
template <Op op>
void horizontalPass(std::uint8_t* d, std::int64_t w, std::int64_t h, std::int64_t r, std::vector<std::uint8_t>& row) {
    row.resize(static_cast<std::size_t>(w));
    for (std::int64_t y = 0; y < h; ++y) {
        std::uint8_t* out = d + y * w;
        std::copy(out, out + w, row.begin());
        const std::uint8_t* in = row.data();
        std::int32_t count = 0;
        // Window of x = 0 covers columns 0 .. min(r, w - 1).
        const std::int64_t firstEnd = std::min(r, w - 1);
        for (std::int64_t x = 0; x <= firstEnd; ++x)
            count += in[x] != 0;
        for (std::int64_t x = 0; x < w; ++x) {
            const std::int64_t lo = std::max<std::int64_t>(0, x - r);
            const std::int64_t hi = std::min(x + r, w - 1);
            out[x] = decide<op>(count, static_cast<std::int32_t>(hi - lo + 1));
            // Slide to x + 1: column x + r + 1 enters, column x - r leaves.
            if (x + r + 1 < w)
                count += in[x + r + 1] != 0;
            if (x - r >= 0)
                count -= in[x - r] != 0;
        }
    }
}

// Vertical pass in place: one running count per column, updated a whole row at a time so that
// memory is read in order. Rows below the current one are still original; the original bytes of
// the last r + 1 rows written are kept in a ring, for when they leave the window.
template <Op op>
void verticalPass(std::uint8_t* d, std::int64_t w, std::int64_t h, std::int64_t r, std::vector<std::uint8_t>& ring) {
    std::vector<std::int32_t> count(static_cast<std::size_t>(w), 0);
    std::int32_t* c = count.data();
    const std::int64_t slots = std::min(r + 1, h);
    ring.resize(static_cast<std::size_t>(slots * w));
    const std::int64_t firstEnd = std::min(r, h - 1);
    for (std::int64_t y = 0; y <= firstEnd; ++y) {
        const std::uint8_t* in = d + y * w;
        for (std::int64_t x = 0; x < w; ++x)
            c[x] += in[x] != 0;
    }
    for (std::int64_t y = 0; y < h; ++y) {
        std::uint8_t* out = d + y * w;
        std::uint8_t* saved = ring.data() + (y % slots) * w;
        std::copy(out, out + w, saved);
        const auto n = static_cast<std::int32_t>(std::min(y + r, h - 1) - std::max<std::int64_t>(0, y - r) + 1);
        for (std::int64_t x = 0; x < w; ++x)
            out[x] = decide<op>(c[x], n);
        if (y + r + 1 < h) {
            const std::uint8_t* enter = d + (y + r + 1) * w;
            for (std::int64_t x = 0; x < w; ++x)
                c[x] += enter[x] != 0;
        }
        if (y - r >= 0) {
            const std::uint8_t* leave = ring.data() + ((y - r) % slots) * w;
            for (std::int64_t x = 0; x < w; ++x)
                c[x] -= leave[x] != 0;
        }
    }
}

template <Op op>
void applyInPlace(std::vector<std::uint8_t>& d, std::int64_t w, std::int64_t h, std::int64_t r) {
    if (w <= 0 || h <= 0)
        return;
    // A radius beyond the raster's size covers the whole raster; clamping keeps counts in range.
    r = std::clamp<std::int64_t>(r, 0, std::max(w, h));
    std::vector<std::uint8_t> scratch;
    horizontalPass<op>(d.data(), w, h, r, scratch);
    verticalPass<op>(d.data(), w, h, r, scratch);
}

template <Op op>
std::vector<std::uint8_t> apply(const std::vector<std::uint8_t>& src, std::int64_t w, std::int64_t h, std::int64_t r) {
    if (w <= 0 || h <= 0)
        return {};
    std::vector<std::uint8_t> out = src;
    applyInPlace<op>(out, w, h, r);
    return out;
}

} // namespace

std::vector<std::uint8_t> dilate(const std::vector<std::uint8_t>& src, std::int64_t w, std::int64_t h, std::int64_t r) {
    return apply<Op::dilate>(src, w, h, r);
}

std::vector<std::uint8_t> erode(const std::vector<std::uint8_t>& src, std::int64_t w, std::int64_t h, std::int64_t r) {
    return apply<Op::erode>(src, w, h, r);
}

std::vector<std::uint8_t> close(const std::vector<std::uint8_t>& src, std::int64_t w, std::int64_t h, std::int64_t r) {
    return erode(dilate(src, w, h, r), w, h, r);
}

void dilateInPlace(std::vector<std::uint8_t>& d, std::int64_t w, std::int64_t h, std::int64_t r) {
    applyInPlace<Op::dilate>(d, w, h, r);
}

void erodeInPlace(std::vector<std::uint8_t>& d, std::int64_t w, std::int64_t h, std::int64_t r) {
    applyInPlace<Op::erode>(d, w, h, r);
}

void closeInPlace(std::vector<std::uint8_t>& d, std::int64_t w, std::int64_t h, std::int64_t r) {
    dilateInPlace(d, w, h, r);
    erodeInPlace(d, w, h, r);
}

void windowReduce(std::uint8_t* seq, std::size_t count, std::size_t stride, std::int64_t r, bool dilation,
                  std::uint8_t* out) {
    const auto n = static_cast<std::size_t>(2 * r + 1);
    if (r < 0 || count < n)
        return;
    if (dilation)
        reduceWindows<true>(seq, count, stride, n, out);
    else
        reduceWindows<false>(seq, count, stride, n, out);
}

void rowPass(std::uint8_t* row, std::int64_t w, std::int64_t r, bool dilation, std::vector<std::uint8_t>& scratch) {
    if (w <= 0)
        return;
    // A radius beyond the row covers the whole row, as w - 1 does.
    r = std::clamp<std::int64_t>(r, 0, w - 1);
    if (r == 0)
        return;
    const auto pad = static_cast<std::size_t>(r), len = static_cast<std::size_t>(w);
    scratch.resize(len + 2 * pad);
    // Outside the row: background for a dilation, ink for an erosion, so neither decides.
    const std::uint8_t outside = dilation ? 0 : 1;
    std::memset(scratch.data(), outside, pad);
    std::memcpy(scratch.data() + pad, row, len);
    std::memset(scratch.data() + pad + len, outside, pad);
    windowReduce(scratch.data(), len + 2 * pad, 1, r, dilation, row);
}

void rowsPass(std::uint8_t* rows, std::int64_t w, std::int64_t count, std::int64_t r, bool dilation,
              std::vector<std::uint8_t>& scratch) {
    if (w <= 0 || count <= 0)
        return;
    r = std::clamp<std::int64_t>(r, 0, w - 1);
    if (r == 0)
        return;
    const auto pad = static_cast<std::size_t>(r), len = static_cast<std::size_t>(w);
    const std::size_t padded = len + 2 * pad, n = static_cast<std::size_t>(count);
    scratch.resize(n * padded);
    const std::uint8_t outside = dilation ? 0 : 1;
    for (std::size_t y = 0; y < n; ++y) {
        std::uint8_t* at = scratch.data() + y * padded;
        std::memset(at, outside, pad);
        std::memcpy(at + pad, rows + y * len, len);
        std::memset(at + pad + len, outside, pad);
    }
    // The window starting at a padded row's byte x covers that row's columns x - r ... x + r and
    // its padding, never the next row: results land at the start of each padded row.
    windowReduce(scratch.data(), n * padded, 1, r, dilation, scratch.data());
    for (std::size_t y = 0; y < n; ++y)
        std::memcpy(rows + y * len, scratch.data() + y * padded, len);
}

} // namespace MatchEngine
