#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Memory for full-size rasters. The first touch of each 4 KiB page costs a page fault, and a
// 24-megapixel picture's buffers take tens of thousands of them; backed by large (2 MiB) pages,
// the same buffers take a few dozen.
namespace MatchEngine {

// Asks the kernel to back the whole large pages inside [p, p + n) with large pages when they
// are first touched; does nothing where the system has none. Contents are not changed.
void preferLargePages(void* p, std::size_t n);

// n zero bytes whose storage prefers large pages.
std::vector<std::uint8_t> zeroBytesOnLargePages(std::size_t n);

} // namespace MatchEngine
