#include "platform/graphics/GreyConversion.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace tw {

namespace {

constexpr int kColours = 1 << 24;

// Qt's grey of every colour 0xRRGGBB, converted a slice of colours at a time
// so that the colour image never needs more than a few megabytes.
const uint8_t *greyTable()
{
    static std::unique_ptr<uint8_t[]> table;
    static std::once_flag once;
    std::call_once(once, [] {
        table.reset(new uint8_t[kColours]);
        constexpr int kWidth = 4096, kRows = 256;
        QImage slice(kWidth, kRows, QImage::Format_RGB32);
        for (int first = 0; first < kColours; first += kWidth * kRows) {
            auto *words = reinterpret_cast<uint32_t *>(slice.bits());
            for (int i = 0; i < kWidth * kRows; ++i)
                words[i] = 0xFF000000u | uint32_t(first + i);
            const QImage grey = slice.convertToFormat(QImage::Format_Grayscale8);
            for (int y = 0; y < kRows; ++y)
                std::memcpy(table.get() + first + y * kWidth, grey.constScanLine(y), kWidth);
        }
    });
    return table.get();
}

inline uint32_t wordAt(const uint8_t *p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// R = G = B: the low 24 bits are the blue byte three times.
inline bool neutral(uint32_t w)
{
    return ((w ^ (w >> 8)) & 0xFFFFu) == 0;
}

} // namespace

uint8_t greyOfRgb(uint32_t rgb)
{
    return neutral(rgb) ? uint8_t(rgb) : greyTable()[rgb & 0xFFFFFFu];
}

void greyFromRgb32(const uint8_t *rgb, int width, uint8_t *grey)
{
    constexpr int kBlock = 16;
    const uint8_t *table = nullptr;   // fetched at the first colour pixel
    int x = 0;
    while (x < width) {
        const int n = std::min(kBlock, width - x);
        const uint8_t *p = rgb + 4 * size_t(x);
        // A block of neutral pixels (a text page, a picture made grey
        // beforehand) is its blue bytes: a loop the compiler vectorises.
        uint32_t mixed = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t w = wordAt(p + 4 * i);
            mixed |= (w ^ (w >> 8)) & 0xFFFFu;
        }
        if (mixed == 0) {
            for (int i = 0; i < n; ++i)
                grey[x + i] = uint8_t(wordAt(p + 4 * i));
        } else {
            if (!table)
                table = greyTable();
            for (int i = 0; i < n; ++i)
                grey[x + i] = table[wordAt(p + 4 * i) & 0xFFFFFFu];
        }
        x += n;
    }
}

} // namespace tw
