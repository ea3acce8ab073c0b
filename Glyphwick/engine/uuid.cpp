/*
 * Makes random identifiers and prints them: random() fills the bytes from two 64-bit draws, then
 * overwrites the fixed bits, which must come last or the draws would erase them.
 */
#include "engine/uuid.h"

#include <random>

namespace MatchEngine {

Uuid Uuid::random() {
    // One engine per thread, seeded from the system's entropy source, so no lock is needed.
    thread_local std::mt19937_64 engine([] {
        // Runs once per thread, at its first call.
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }());
    Uuid id;
    for (int half = 0; half < 2; ++half) {
        const std::uint64_t bits = engine();
        // Shifting takes the lowest byte first, whatever the machine's byte order.
        for (int i = 0; i < 8; ++i)
            id.bytes[static_cast<std::size_t>(half * 8 + i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40); // version 4
    // Keeps six random bits, so 0xFF becomes 0xBF.
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return id;
}

std::string Uuid::toString() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Four hyphens and 32 digits fill the 36 reserved characters.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace MatchEngine
