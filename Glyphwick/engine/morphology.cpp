#include "engine/morphology.h"

#include <algorithm>

namespace MatchEngine {
namespace {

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

} // namespace MatchEngine
