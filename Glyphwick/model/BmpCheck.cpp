// BMP: uncompressed pixel rows must all be in the file.
//
// Qt's BMP reader stops at the first row the file does not hold and still reports a picture,
// whose missing rows are whatever the allocation held; and a few kilobytes that announce a
// hundred megapixels cost the whole picture's memory and time that way. An uncompressed BMP
// (BI_RGB or BI_BITFIELDS) whose file is shorter than its pixel offset plus its padded rows is
// therefore damaged, and refused before Qt's reader runs. Run-length-encoded BMPs may end early
// by design and are left to the reader.

#include "model/Decoders.h"

#include <cstdint>

namespace Glyphwick::Decoders {
bool isBmp(const QByteArray& head) {
    return head.startsWith("BM");
}

namespace {

std::uint32_t littleEndian(const QByteArray& bytes, qsizetype at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
}

} // namespace

bool bmpHoldsItsRows(const QByteArray& head, qint64 size) {
    if (head.size() < 26)
        return true; // too short to be read at all: Qt's reader refuses it
    const std::uint64_t offset = littleEndian(head, 10, 4);
    const std::uint32_t headerSize = littleEndian(head, 14, 4);
    std::int64_t w = 0;
    std::int64_t h = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    if (headerSize == 12) { // OS/2 core header: 16-bit sizes, never compressed
        w = littleEndian(head, 18, 2);
        h = littleEndian(head, 20, 2);
        bits = littleEndian(head, 24, 2);
    } else if (headerSize >= 40 && head.size() >= 34) {
        w = static_cast<std::int32_t>(littleEndian(head, 18, 4));
        h = static_cast<std::int32_t>(littleEndian(head, 22, 4));
        bits = littleEndian(head, 28, 2);
        compression = littleEndian(head, 30, 4);
    } else {
        return true;
    }
    constexpr std::uint32_t rgb = 0, bitfields = 3, alphaBitfields = 6;
    if ((compression != rgb && compression != bitfields && compression != alphaBitfields) || w <= 0 || h == 0 ||
        bits == 0)
        return true; // compressed, or refused by the reader anyway
    // w < 2^31 and bits < 2^16: the row's bit count fits in 64 bits; rows are padded to 4 bytes.
    const std::uint64_t rowBytes = (std::uint64_t(w) * bits + 31) / 32 * 4;
    const std::uint64_t rows = std::uint64_t(h < 0 ? -h : h);
    const auto available = static_cast<std::uint64_t>(size);
    return offset <= available && rowBytes <= (available - offset) / rows;
}

} // namespace Glyphwick::Decoders
