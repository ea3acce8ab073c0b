#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace MatchEngine {

// A random (version 4) UUID; identifies a detected line across edits of its text.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // Draws 122 random bits from the operating system's generator; safe from any thread.
    static Uuid random();
    // Lower-case 8-4-4-4-12 hexadecimal form.
    std::string toString() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
};

} // namespace MatchEngine
