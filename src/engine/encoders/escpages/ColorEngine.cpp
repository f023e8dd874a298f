#include "engine/encoders/escpages/ColorEngine.h"

#include "engine/raster/ByteRuns.h"

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw::escpages {

struct DcmControls {
    explicit DcmControls(std::span<const uint8_t> bytes) : table(bytes) {}
    DtmcTable table;
    std::optional<ColorControl> image, graph, text, mono;
};

namespace {

// The table's intent index of a block's colour-match intent.
int intentIndex(int intent)
{
    switch (intent) {
    case 1: return 3;
    case 2: return 0;
    case 4:
    case 5: return 4;
    case 6: return 5;
    default: return 1;
    }
}

// The table's halftone index of a block's halftone type.
int halftoneIndex(int halftone)
{
    switch (halftone) {
    case 2: return 5;
    case 3: return 6;
    case 4: return 7;
    default: return 4;
    }
}

// Settings out of range leave the object's defaults, as each setter does.
bool buildColour(ColorControl &c, const DcmAdjustment &a, const DcmInfo &info)
{
    c.setMediaIndex(info.wMediaType == 1 ? 1 : 0);
    c.setIntentIndex(intentIndex(a.iColorMatchIntent));
    c.setHalftoneIndex(halftoneIndex(a.iHalftoneType));
    c.setBrightness(a.iBrightness);
    c.setContrast(a.iContrast);
    c.setSaturation(a.iSaturation);
    c.setRedStrength(a.iRedStrength);
    c.setGreenStrength(a.iGreenStrength);
    c.setBlueStrength(a.iBlueStrength);
    c.setOutputRate(a.sLutOutRate);
    c.setGamma(info.wGamma);
    return c.build();
}

bool buildMono(ColorControl &c, const DcmInfo &info)
{
    c.setMediaIndex(info.wMediaType == 1 ? 1 : 0);
    c.setIntentIndex(kMonoIntent);
    c.setHalftoneIndex(info.wColor || info.wHalftoneType != 1 ? 5 : 4);
    c.setOutputRate(info.sMonoLutOutRate);
    c.setGamma(info.wGamma);
    return c.build();
}

uint32_t load32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int luminance(const uint8_t *p) { return 19595 * p[1] + 38470 * p[2] + 7471 * p[3]; }

#if defined(__SSE2__)
// The luminance of four pixels, one a 32-bit lane. 38,470 G is taken as
// 65,536 G less 27,066 G, so that every factor of the multiply is a signed
// 16-bit one.
__m128i luminance4(__m128i pixels)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i factors = _mm_setr_epi16(0, 19595, -27066, 7471, 0, 19595, -27066, 7471);
    const __m128 low = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), factors));
    const __m128 high = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), factors));
    const __m128i rg = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i gb = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_add_epi32(_mm_add_epi32(rg, gb), _mm_and_si128(pixels, _mm_set1_epi32(0x00FF0000)));
}

__m128i select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Two 2 x 2 blocks side by side (four pixels of each row), smoothed as
// dcmSmoothBand does one.
void smoothBlocks(uint8_t *top, uint8_t *bottom, int threshold)
{
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom));
    const __m128i lt = luminance4(t), lb = luminance4(b);
    const __m128i tHigher = _mm_cmpgt_epi32(lt, lb);
    __m128i most = select(tHigher, lt, lb), least = select(tHigher, lb, lt);
    // Each lane against its neighbour in the block.
    const __m128i otherMost = _mm_shuffle_epi32(most, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128i otherLeast = _mm_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1));
    most = select(_mm_cmpgt_epi32(most, otherMost), most, otherMost);
    least = select(_mm_cmpgt_epi32(otherLeast, least), least, otherLeast);
    const __m128i flat = _mm_xor_si128(_mm_cmpgt_epi32(_mm_sub_epi32(most, least), _mm_set1_epi32(threshold)),
                                       _mm_set1_epi32(-1));
    const __m128i firsts = _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 2, 0, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(top), select(flat, firsts, t));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(bottom), select(flat, firsts, b));
}
#endif

// Row y's results into the four planes from x on.
struct PlaneRows {
    uint8_t *c, *m, *y, *k;
    void put(size_t x, uint32_t result) const
    {
        c[x] = uint8_t(result);
        m[x] = uint8_t(result >> 8);
        y[x] = uint8_t(result >> 16);
        k[x] = uint8_t(result >> 24);
    }
    uint32_t at(size_t x) const
    {
        return uint32_t(c[x]) | uint32_t(m[x]) << 8 | uint32_t(y[x]) << 16 | uint32_t(k[x]) << 24;
    }
};

// Every pixel's C, M, Y and K into the planes; answers every result or-ed
// (a plane's byte stays 0 only when the plane does). A pixel equal to the
// one before it takes its result, pixels equal to the row above take that
// row's results, white gives no ink; the rest are looked up.
uint32_t convertRows(int width, int rows, const ColorControl &control, const uint8_t *pixels,
                     uint8_t *const planes[5])
{
    const ColorLookup lookup(control);
    const auto lookUp = [&lookup](const uint8_t *p) {
        if (p[1] == 255 && p[2] == 255 && p[3] == 255)
            return 0u;
        return lookup.convert(p[1], p[2], p[3]);
    };
    const size_t w = size_t(width);
    uint32_t inked = 0;
    for (int y = 0; y < rows; ++y) {
        const size_t at = size_t(y) * w;
        const uint8_t *row = pixels + 4 * at;
        const uint8_t *above = y ? row - 4 * w : nullptr;
        const PlaneRows out{planes[0] + at, planes[1] + at, planes[2] + at, planes[3] + at};
        uint32_t previous = ~load32(row), result = 0;
        for (size_t x = 0; x < w;) {
            const uint32_t pixel = load32(row + 4 * x);
            if (above && pixel == load32(above + 4 * x)) {
                const size_t n = size_t(byteruns::matchOf(row + 4 * x, above + 4 * x, int(4 * (w - x)))) / 4;
                for (uint8_t *plane : {out.c, out.m, out.y, out.k})
                    std::memcpy(plane + x, plane + x - w, n);
                x += n;
                previous = load32(row + 4 * (x - 1));
                result = out.at(x - 1);
                continue;
            }
            if (pixel != previous) {
                result = lookUp(row + 4 * x);
                previous = pixel;
                inked |= result;
            }
            out.put(x, result);
            ++x;
        }
    }
    return inked;
}

} // namespace

int dcmOpen(DcmInfo &info, std::span<const uint8_t> table)
{
    dcmClose(info);
    auto controls = std::make_shared<DcmControls>(table.empty() ? generatedDtmcTable() : table);
    if (!controls->table.valid())
        return kStatusBadTable;
    bool built = buildMono(controls->mono.emplace(controls->table), info);
    if (info.wColor) {
        built = built && buildColour(controls->image.emplace(controls->table), info.Image, info)
                && buildColour(controls->graph.emplace(controls->table), info.Graph, info)
                && buildColour(controls->text.emplace(controls->table), info.Text, info);
    }
    if (!built)
        return kStatusBadTable;
    info.dwCMTDVer = table.empty() ? 0 : controls->table.version();
    info.pMonoControl = &*controls->mono;
    if (info.wColor) {
        info.pImageControl = &*controls->image;
        info.pGraphControl = &*controls->graph;
        info.pTextControl = &*controls->text;
    }
    info.controls = std::move(controls);
    return 0;
}

void dcmClose(DcmInfo &info)
{
    info.pImageControl = info.pGraphControl = info.pTextControl = info.pMonoControl = nullptr;
    info.controls.reset();
}

int dcmToneTable(const ColorControl *mono, uint8_t out[256])
{
    if (!mono)
        return kStatusOutOfRange;
    std::memcpy(out, mono->outputCurve(3).data(), 256);
    return 0;
}

void dcmSmoothBand(int width, int rows, uint8_t *pixels, int threshold)
{
    const size_t stride = 4 * size_t(width);
    for (int y = 0; y + 1 < rows; y += 2) {
        uint8_t *top = pixels + size_t(y) * stride, *bottom = top + stride;
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4)
            smoothBlocks(top + 4 * size_t(x), bottom + 4 * size_t(x), threshold);
#endif
        for (; x + 1 < width; x += 2) {
            uint8_t *p0 = top + 4 * size_t(x), *p1 = p0 + 4, *p2 = bottom + 4 * size_t(x), *p3 = p2 + 4;
            const uint32_t v = load32(p0);
            if (load32(p1) == v && load32(p2) == v && load32(p3) == v)
                continue;
            // Every two of the four lie within the threshold when the
            // lightest and the darkest do.
            const int l0 = luminance(p0), l1 = luminance(p1), l2 = luminance(p2), l3 = luminance(p3);
            const int most = std::max(std::max(l0, l1), std::max(l2, l3));
            const int least = std::min(std::min(l0, l1), std::min(l2, l3));
            if (most - least <= threshold) {
                std::memcpy(p1, p0, 4);
                std::memcpy(p2, p0, 4);
                std::memcpy(p3, p0, 4);
            }
        }
    }
}

void dcmConvertBand(int width, int rows, const DcmInfo &info, const uint8_t *pixels, uint8_t *const planes[5],
                    int results[4])
{
    for (int j = 0; j < 4; ++j)
        results[j] = -1;
    if (!info.wColor) {
        std::memcpy(planes[3], pixels, size_t(rows) * size_t((width + 7) / 8) * 8);
        return;
    }
    const uint32_t inked = convertRows(width, rows, *info.pImageControl, pixels, planes);
    for (int j = 0; j < 4; ++j) {
        const int slot = info.wPlaneType == 1 ? 3 - j : j;
        results[slot] = (inked >> (8 * j)) & 0xFF ? 0 : -1;
    }
}

} // namespace tw::escpages
