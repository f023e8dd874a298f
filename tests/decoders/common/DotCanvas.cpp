/*
 * Collects one-bit dot rows and expands them into one grey raster per ink, next to the lookups for
 * colour codes and ink names. addRow() queues rows without painting; compose() finds the bounds
 * over the rows of all inks, then allocates the planes in use at that shared size and paints.
 * Success empties the queue, so a canvas can serve page after page.
 */
#include "common/DotCanvas.h"

#include <algorithm>

namespace tw::decoders {

int inkOfColourCode(int code)
{
    // Code 3 has no ink, so codes and plane indexes part there: code 4 is index 3.
    switch (code) {
    case 0:
        return Black;
    case 1:
        return Magenta;
    case 2:
        return Cyan;
    case 4:
        return Yellow;
    default:
        return -1;
    }
}

const char *inkName(int ink)
{
    static const char *const names[inkCount] = {"black", "magenta", "cyan", "yellow"};
    return ink >= 0 && ink < inkCount ? names[ink] : "unknown";
}

QString DotCanvas::addRow(int ink, int x, int y, std::vector<uint8_t> bits, int count)
{
    if (count <= 0)
        return {};
    m_bytes += (long long)bits.size();
    if (m_bytes > maxBytes)
        return QStringLiteral("the page's dot rows exceed %1 bytes").arg(maxBytes);
    // compose() uses ink as an array index and reads count bits, so ink must be a valid plane and
    // bits must hold at least (count + 7) / 8 bytes.
    m_rows.push_back({ink, x, y, count, std::move(bits)});
    return {};
}

std::optional<InkPlanes> DotCanvas::compose(int resolution, QString *error)
{
    long long left = 0, top = 0, right = 0, bottom = 0;
    std::array<bool, inkCount> used{};
    for (const Row &row : m_rows) {
        left = std::min<long long>(left, row.x);
        top = std::min<long long>(top, row.y);
        right = std::max<long long>(right, (long long)row.x + row.count);
        bottom = std::max<long long>(bottom, (long long)row.y + 1);
        used[row.ink] = true;
    }
    const long long w = right - left, h = bottom - top;
    const long long planes = std::count(used.begin(), used.end(), true);
    if (w > 1000000 || h > 1000000 || w * h * planes > maxBytes) {
        if (error)
            *error = QStringLiteral("the page canvas of %1 x %2 dots in %3 planes is too large").arg(w).arg(h).arg(planes);
        return std::nullopt;
    }
    InkPlanes out;
    out.used = used;
    for (int ink = 0; ink < inkCount; ++ink) {
        DecodedRaster &plane = out.planes[ink];
        plane.resolution = resolution;
        plane.originX = int(-left);
        plane.originY = int(-top);
        if (!used[ink])
            continue;
        plane.width = int(w);
        plane.height = int(h);
        plane.pixels.assign(size_t(w * h), 255);
    }
    for (const Row &row : m_rows) {
        DecodedRaster &plane = out.planes[row.ink];
        uint8_t *dst = &plane.pixels[size_t(row.y + plane.originY) * plane.width + row.x + plane.originX];
        // Only printed dots are written, so overlapping rows of one ink add up. For 0xA0, binary
        // 10100000, i = 0 and i = 2 print.
        for (int i = 0; i < row.count; ++i)
            if (row.bits[i >> 3] & (0x80 >> (i & 7)))
                dst[i] = 0;
    }
    m_rows.clear();
    m_bytes = 0;
    return out;
}

} // namespace tw::decoders
