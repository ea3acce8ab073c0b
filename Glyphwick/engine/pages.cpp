/*
 * Requests large pages for big buffers before their first touch.
 */
#include "engine/pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace MatchEngine {

void preferLargePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t large = std::uintptr_t{1} << 21;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    // Start rounds up, end down: 5 MiB from address 3 MiB advises 4 to 8 MiB.
    const std::uintptr_t first = (begin + large - 1) & ~(large - 1);
    const std::uintptr_t last = (begin + n) & ~(large - 1);
    if (p && n >= large && last > first)
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only
#endif
}

std::vector<std::uint8_t> zeroBytesOnLargePages(std::size_t n) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(n); // allocated, not yet touched
    preferLargePages(bytes.data(), n);
    // Within the reserved capacity this cannot reallocate; writing the zeros touches the pages
    // after the advice.
    bytes.resize(n);
    return bytes;
}

} // namespace MatchEngine
