#pragma once

// The instruction-set kernels of the ink comparison and what they share with its dispatch; only
// for ink_compare.cpp and the kernel files. The kernels see the comparison's buffers through raw
// pointers: a file compiled for a wider instruction set must not instantiate library code that
// the rest of the program could end up sharing.
#include <cstddef>
#include <cstdint>

namespace MatchEngine {

struct OverlapCounts {
    std::int64_t both = 0, drawn = 0, target = 0;
};

// One output row's view of the shuffle tables prepared by the comparison (see InkScratch).
struct ShuffleView {
    const std::int32_t* colLo;       // first source column of each output column's box
    const std::int32_t* colHi;       // one past its last
    const std::int32_t* width;       // colHi - colLo
    const std::uint8_t* columnBytes; // ink count of each source column over the row's source rows
    const std::uint8_t* half;        // per output column: half the box's area, rounded up
    const std::int32_t* blockBase;   // per sixteen output columns: the first box's start
    const std::uint8_t* blockFits;   // per sixteen output columns: sums come from byte shuffles
    const std::uint8_t* masks;       // the shuffle masks, blocks 2p and 2p + 1 interleaved per 16 bytes
};

// The AVX-512 kernel's view of its tables (see InkScratch): blocks of 64 output columns.
struct WideView {
    const std::int32_t* colLo;
    const std::int32_t* colHi;
    const std::int32_t* width;
    const std::uint8_t* columnBytes; // as ShuffleView's, with 128 bytes of room past the crop's width
    const std::uint8_t* half;        // as ShuffleView's, 0xff past W to a multiple of 64
    const std::int32_t* blockBase;   // per 64 output columns: the first box's start
    const std::uint8_t* blockFits;   // per 64 output columns: sums come from byte permutes
    const std::uint8_t* indices;     // per block, 128 bytes: each lane's first column, then its second
    const std::uint64_t* seconds;    // per block: the lanes whose box is two columns wide
};

// Counts output columns from block `firstBlock` on of one row of `rows` source rows against
// `expected` (W bytes, 0 or 1): whole blocks with SSSE3 shuffles, the rest one by one.
void countRowSsse3(const ShuffleView& view, std::size_t firstBlock, std::int64_t W, std::int32_t rows,
                   const std::uint8_t* expected, OverlapCounts& counts);
// The same for a whole row, 32 output columns at a time with AVX2.
// Per column of `width`, how many of the rows y0 .. y1 - 1 of `grey` (rows `stride` apart) are
// above `threshold`, in bytes (modulo 256, as a byte count wraps): 32 columns at a time.
void sumInkRowsAvx2(const std::uint8_t* grey, std::int64_t stride, std::int64_t y0, std::int64_t y1,
                    std::int64_t width, std::uint8_t threshold, std::uint8_t* columns);
void countRowAvx2(const ShuffleView& view, std::int64_t W, std::int32_t rows, const std::uint8_t* expected,
                  OverlapCounts& counts);
// sumInkRowsAvx2 and a whole row's count with AVX-512 (F, BW, VBMI), 64 columns at a time.
void sumInkRowsAvx512(const std::uint8_t* grey, std::int64_t stride, std::int64_t y0, std::int64_t y1,
                      std::int64_t width, std::uint8_t threshold, std::uint8_t* columns);
void countRowAvx512(const WideView& view, std::int64_t W, std::int32_t rows, const std::uint8_t* expected,
                    OverlapCounts& counts);

} // namespace MatchEngine
