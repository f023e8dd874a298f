/*
 * Turns one plane of byte pixels into row data and a table of row lengths, by predictive coding or
 * by packing one bit a pixel. Coding can give up part way and leave partial output behind, whereas
 * the packed size is known beforehand, so packing can follow on the same buffers. Reversal is done
 * while reading the source, which itself is left unchanged.
 */
#include "engine/encoders/escpages/PlaneCoder.h"

#include "engine/encoders/escpage/PredictiveBandCoder.h"
#include "engine/transport/SocketIo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tw::escpages {

namespace {

// 1 gives 8, 16 stays 16 and 0 stays 0.
size_t padded(size_t n) { return (n + 7) & ~size_t(7); }

// Row r of the plane as the coder sees it: as stored, or (reversed) the
// plane's row rows - 1 - r read right to left into one of the two rows of
// `scratch` (the row above stays in the other).
const uint8_t *planeRow(const uint8_t *src, int width, int rows, int r, bool reversed, uint8_t *scratch)
{
    if (!reversed)
        return src + size_t(r) * size_t(width);
    const uint8_t *row = src + size_t(rows - 1 - r) * size_t(width);
    uint8_t *out = scratch + size_t(r & 1) * size_t(width);
    std::reverse_copy(row, row + width, out);
    return out;
}

long compress(const uint8_t *src, int width, int rows, uint8_t *dest, size_t capacity, uint8_t *table, size_t tableSize, int bits,
              int limit, bool reversed)
{
    if (width <= 0 || width % 2 || rows < 0 || capacity < size_t(width) * size_t(rows) || bits < 1 || bits > 8 || limit > 1000 ||
        tableSize < 2 * size_t(rows))
        return kPlaneRefused;
    const size_t margin = (14 * size_t(width) + 14) / 8;
    // For 64 rows of 4,800 pixels the capacity is 307,200 and the margin 8,401, so coding gives up
    // beyond 298,799 bytes.
    const size_t most = capacity > margin ? capacity - margin : 0;
    const size_t rowMost = PredictiveBandCoder::maxRowBytes(width);
    std::vector<uint8_t> scratch(reversed ? 2 * size_t(width) : 0);
    std::vector<uint8_t> spill; // for a row coded where the destination may not hold its worst case
    PredictiveBandCoder coder(kPlaneLiteralPrefixBits);
    size_t at = 0;
    const uint8_t *above = nullptr;
    for (int r = 0; r < rows; ++r) {
        const uint8_t *row = planeRow(src, width, rows, r, reversed, scratch.data());
        // `at` stays at or below `most`, so this subtraction can't wrap. Near the end of the
        // buffer a row's worst case may not fit although its real length does, so it is coded
        // aside and copied once its size is known.
        const bool fits = capacity - at >= rowMost;
        if (!fits)
            spill.resize(rowMost);
        const size_t length = coder.codeRow(row, above, width, fits ? dest + at : spill.data());
        // The padded length is tested, so the zero padding stays inside `dest` too; the second
        // test keeps the length within its 16-bit table entry.
        if (at + padded(length) > most || length > 0xFFFF)
            return kPlaneGaveUp;
        if (!fits)
            std::memcpy(dest + at, spill.data(), length);
        std::memset(dest + at + length, 0, padded(length) - length);
        socketio::writeBigEndian16(table + 2 * r, uint16_t(length));
        at += padded(length);
        above = row;
    }
    return long(at);
}

long pack(const uint8_t *src, int width, int rows, uint8_t *dest, size_t capacity, uint8_t *table, size_t tableSize,
          bool reversed)
{
    // A width of 72 gives 9 bytes of pixels in a stride of 16; the table records the 9.
    const size_t rowBytes = size_t(width) / 8, stride = padded(rowBytes);
    if (width <= 0 || width % 8 || rows < 0 || capacity < size_t(rows) * stride || tableSize < 2 * size_t(rows))
        return -1;
    for (int r = 0; r < rows; ++r) {
        const uint8_t *row = src + size_t(reversed ? rows - 1 - r : r) * size_t(width);
        uint8_t *out = dest + size_t(r) * stride;
        for (size_t k = 0; k < rowBytes; ++k) {
            uint8_t byte = 0;
            for (int b = 0; b < 8; ++b) {
                const size_t x = 8 * k + size_t(b);
                // The first of eight pixels ends up in bit 7. Reversed, a width of 16 reads pixel
                // 15 for x = 0.
                byte = uint8_t(byte << 1 | (row[reversed ? size_t(width) - 1 - x : x] & 1));
            }
            out[k] = byte;
        }
        std::memset(out + rowBytes, 0, stride - rowBytes);
        socketio::writeBigEndian16(table + 2 * r, uint16_t(rowBytes));
    }
    return long(size_t(rows) * stride);
}

} // namespace

long compressPlane(const uint8_t *src, int width, int rows, uint8_t *dest, size_t capacity, uint8_t *table, size_t tableSize,
                   int bits, int limit)
{
    return compress(src, width, rows, dest, capacity, table, tableSize, bits, limit, false);
}

long compressPlaneReversed(const uint8_t *src, int width, int rows, uint8_t *dest, size_t capacity, uint8_t *table,
                           size_t tableSize, int bits, int limit)
{
    return compress(src, width, rows, dest, capacity, table, tableSize, bits, limit, true);
}

long packPlane(const uint8_t *src, int width, int rows, uint8_t *dest, size_t capacity, uint8_t *table, size_t tableSize)
{
    return pack(src, width, rows, dest, capacity, table, tableSize, false);
}

long packPlaneReversed(const uint8_t *src, int width, int rows, uint8_t *dest, size_t capacity, uint8_t *table, size_t tableSize)
{
    return pack(src, width, rows, dest, capacity, table, tableSize, true);
}

} // namespace tw::escpages
