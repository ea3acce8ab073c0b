#pragma once

#include <cstdint>
#include <vector>

// Binary morphology with square windows, separable: a horizontal pass over each row, then a
// vertical pass over each column. Windows are clipped at the raster's edge, so positions outside
// the picture count neither as ink nor as background. Any non-zero byte is ink; outputs are 0/1.
//
// Each pass keeps a running count of ink in its window, so its cost does not depend on the
// radius: a few operations per pixel whether r is 1 or 14.
namespace MatchEngine {

// 1 where any pixel of the (2r+1) x (2r+1) window is ink.
std::vector<std::uint8_t> dilate(const std::vector<std::uint8_t>& src, std::int64_t w, std::int64_t h, std::int64_t r);

// 1 only where every pixel of the clipped (2r+1) x (2r+1) window is ink.
std::vector<std::uint8_t> erode(const std::vector<std::uint8_t>& src, std::int64_t w, std::int64_t h, std::int64_t r);

// Dilation then erosion with the same radius: fills gaps and notches narrower than the window.
std::vector<std::uint8_t> close(const std::vector<std::uint8_t>& src, std::int64_t w, std::int64_t h, std::int64_t r);

// The same operations over the raster itself, with scratch memory of only (r + 2) rows: a
// full-size picture is binarised without extra full-size copies.
void dilateInPlace(std::vector<std::uint8_t>& d, std::int64_t w, std::int64_t h, std::int64_t r);
void erodeInPlace(std::vector<std::uint8_t>& d, std::int64_t w, std::int64_t h, std::int64_t r);
void closeInPlace(std::vector<std::uint8_t>& d, std::int64_t w, std::int64_t h, std::int64_t r);

// Window reduction along one axis, for work on bands of rows that stay in cache: out[j] is the
// OR (dilation) or AND (erosion) of elements j ... j + 2r of `seq`, for j = 0 ... count - 2r - 1,
// each element `stride` bytes long and the elements consecutive (stride 1: the bytes of a row;
// stride w: whole rows); bytes are 0 or 1. Unclipped: the caller pads both ends with background
// for a dilation and with ink for an erosion, which is the same as clipping the windows. Takes
// log2(2r + 1) + 1 vectorised passes; `seq` is overwritten, and `out` is either `seq` itself or
// does not overlap it.
void windowReduce(std::uint8_t* seq, std::size_t count, std::size_t stride, std::int64_t r, bool dilation,
                  std::uint8_t* out);

// One horizontal pass over a row of w bytes (0 or 1) in place, windows clipped at the row's
// ends; scratch grows to w + 2r bytes.
void rowPass(std::uint8_t* row, std::int64_t w, std::int64_t r, bool dilation, std::vector<std::uint8_t>& scratch);

// rowPass over `count` consecutive rows of w bytes at once: the rows copied into scratch each with
// its padding, and one window reduction run over all of them (a small raster's rows are a few
// dozen bytes, where a pass per row costs more in calls and unvectorised ends than in work);
// scratch grows to count * (w + 2r) bytes. The same rows as rowPass on each.
void rowsPass(std::uint8_t* rows, std::int64_t w, std::int64_t count, std::int64_t r, bool dilation,
              std::vector<std::uint8_t>& scratch);

} // namespace MatchEngine
