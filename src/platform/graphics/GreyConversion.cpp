#include "platform/graphics/GreyConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Every step below rounds as Qt's does: no multiply and add may be fused
// (the file is built with -ffp-contract=off).

namespace tw {

namespace {

// Qt's sRGB transfer (its transfer-function form: x < d ? c x + f :
// (a x + b)^g + e) and the inverse it derives, both in single precision.
struct Transfer {
    float a, b, c, d, e, f, g;

    float apply(float x) const { return x < d ? c * x + f : std::pow(a * x + b, g) + e; }
    Transfer inverted() const
    {
        const float ia = std::pow(1.0f / a, g);
        return {ia, -ia * e, 1.0f / c, c * d + f, -b / a, -f / c, 1.0f / g};
    }
};
constexpr Transfer kSrgb{1.0f / 1.055f, 0.055f / 1.055f, 1.0f / 12.92f, 0.04045f, 0.0f, 0.0f, 2.4f};

// Qt's tables run over 0 .. 4080 (16 steps an 8-bit value) and hold 0 .. 65280.
constexpr int kSteps = 255 * 16;
constexpr float kLinearScale = 255 * 256;

// The luminance (Y) row of the sRGB-to-XYZ (D50) matrix as Qt computes it
// from the sRGB primaries in single precision (green one place below the
// rounded constant it publishes).
constexpr float kWeight[3] = {0.2224751115f, 0.716906786f, 0.0606181994f};

struct GreyTables {
    float weighted[3][256];   // red, green, blue: linear light times its weight
    uint8_t grey[kSteps + 1]; // the grey of each step of linear light
};

uint16_t tableEntry(const Transfer &t, int step)
{
    return uint16_t(std::lround(double(t.apply(float(step / double(kSteps)))) * kLinearScale));
}

GreyTables buildTables()
{
    GreyTables t;
    for (int v = 0; v < 256; ++v) {
        const float linear = float(tableEntry(kSrgb, 16 * v)) * (1.0f / kLinearScale);
        for (int c = 0; c < 3; ++c)
            t.weighted[c][v] = linear * kWeight[c];
    }
    const Transfer inverse = kSrgb.inverted();
    for (int step = 0; step <= kSteps; ++step)
        t.grey[step] = uint8_t((tableEntry(inverse, step) + 0x80) >> 8);
    return t;
}

const GreyTables &tables()
{
    static const GreyTables t = buildTables();
    return t;
}

inline uint8_t colourGrey(const GreyTables &t, uint32_t rgb)
{
    const float y = (t.weighted[0][(rgb >> 16) & 255] + t.weighted[1][(rgb >> 8) & 255]) + t.weighted[2][rgb & 255];
    const float clamped = std::max(std::min(y, 1.0f), 0.0f);
    return t.grey[int(clamped * float(kSteps) + 0.5f)];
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
    return neutral(rgb) ? uint8_t(rgb) : colourGrey(tables(), rgb);
}

void greyFromRgb32(const uint8_t *rgb, int width, uint8_t *grey)
{
    constexpr int kBlock = 16;
    const GreyTables &t = tables();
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
            for (int i = 0; i < n; ++i)
                grey[x + i] = colourGrey(t, wordAt(p + 4 * i));
        }
        x += n;
    }
}

} // namespace tw
