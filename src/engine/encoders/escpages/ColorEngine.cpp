#include "engine/encoders/escpages/ColorEngine.h"

#include "engine/raster/ByteRuns.h"
#include "platform/core/CpuFeatures.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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
    case 1:
        return 3;
    case 2:
        return 0;
    case 4:
    case 5:
        return 4;
    case 6:
        return 5;
    default:
        return 1;
    }
}

// The table's halftone index of a block's halftone type.
int halftoneIndex(int halftone)
{
    switch (halftone) {
    case 2:
        return 5;
    case 3:
        return 6;
    case 4:
        return 7;
    default:
        return 4;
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

__m128i select(__m128i mask, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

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
    const __m128i flat =
        _mm_xor_si128(_mm_cmpgt_epi32(_mm_sub_epi32(most, least), _mm_set1_epi32(threshold)), _mm_set1_epi32(-1));
    const __m128i firsts = _mm_shuffle_epi32(t, _MM_SHUFFLE(2, 2, 0, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(top), select(flat, firsts, t));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(bottom), select(flat, firsts, b));
}
#endif

#if defined(__x86_64__)
// luminance4 on eight pixels.
__attribute__((target("avx2"))) inline __m256i luminance8(__m256i pixels)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factors =
        _mm256_setr_epi16(0, 19595, -27066, 7471, 0, 19595, -27066, 7471, 0, 19595, -27066, 7471, 0, 19595, -27066, 7471);
    const __m256 low = _mm256_castsi256_ps(_mm256_madd_epi16(_mm256_unpacklo_epi8(pixels, zero), factors));
    const __m256 high = _mm256_castsi256_ps(_mm256_madd_epi16(_mm256_unpackhi_epi8(pixels, zero), factors));
    const __m256i rg = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i gb = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm256_add_epi32(_mm256_add_epi32(rg, gb), _mm256_and_si256(pixels, _mm256_set1_epi32(0x00FF0000)));
}

// The 2 x 2 blocks of a pair of rows, four blocks at a time, smoothed as
// dcmSmoothBand does one; answers the pixels of each row done.
__attribute__((target("avx2"))) int smoothBlocksAvx2(uint8_t *top, uint8_t *bottom, int width, int threshold)
{
    const __m256i limit = _mm256_set1_epi32(threshold);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i *upper = reinterpret_cast<__m256i *>(top + 4 * size_t(x));
        __m256i *lower = reinterpret_cast<__m256i *>(bottom + 4 * size_t(x));
        const __m256i t = _mm256_loadu_si256(upper), b = _mm256_loadu_si256(lower);
        const __m256i lt = luminance8(t), lb = luminance8(b);
        __m256i most = _mm256_max_epi32(lt, lb), least = _mm256_min_epi32(lt, lb);
        // Each lane against its neighbour in the block.
        most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, _MM_SHUFFLE(2, 3, 0, 1)));
        least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m256i apart = _mm256_cmpgt_epi32(_mm256_sub_epi32(most, least), limit);
        const __m256i firsts = _mm256_shuffle_epi32(t, _MM_SHUFFLE(2, 2, 0, 0));
        _mm256_storeu_si256(upper, _mm256_blendv_epi8(firsts, t, apart));
        _mm256_storeu_si256(lower, _mm256_blendv_epi8(firsts, b, apart));
    }
    return x;
}
#endif

// Row y's results into the four planes from x on.
struct PlaneRows {
    uint8_t *c, *m, *y, *k;
    // Row y of planes `width` bytes a row.
    static PlaneRows of(uint8_t *const planes[5], size_t y, size_t width)
    {
        return {planes[0] + y * width, planes[1] + y * width, planes[2] + y * width, planes[3] + y * width};
    }
    void put(size_t x, uint32_t result) const
    {
        c[x] = uint8_t(result);
        m[x] = uint8_t(result >> 8);
        y[x] = uint8_t(result >> 16);
        k[x] = uint8_t(result >> 24);
    }
    uint32_t at(size_t x) const { return uint32_t(c[x]) | uint32_t(m[x]) << 8 | uint32_t(y[x]) << 16 | uint32_t(k[x]) << 24; }
};

// One engine pixel's C, M, Y and K; white gives no ink.
uint32_t convertPixel(const ColorLookup &lookup, const uint8_t *p)
{
    if (p[1] == 255 && p[2] == 255 && p[3] == 255)
        return 0;
    return lookup.convert(p[1], p[2], p[3]);
}

// Every pixel's C, M, Y and K into the planes; answers every result or-ed
// (a plane's byte stays 0 only when the plane does). A pixel equal to the
// one before it takes its result, pixels equal to the row above take that
// row's results, white gives no ink; the rest are looked up.
uint32_t convertRows(int width, int rows, const ColorControl &control, const uint8_t *pixels, uint8_t *const planes[5])
{
    const ColorLookup lookup(control);
    const size_t w = size_t(width);
    uint32_t inked = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t *row = pixels + 4 * size_t(y) * w;
        const uint8_t *above = y ? row - 4 * w : nullptr;
        const PlaneRows out = PlaneRows::of(planes, size_t(y), w);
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
                result = convertPixel(lookup, row + 4 * x);
                previous = pixel;
                inked |= result;
            }
            out.put(x, result);
            ++x;
        }
    }
    return inked;
}

#if defined(__x86_64__)
// Eight lookups at once for an object whose lookups are the grid's alone:
// the grid's constants in vector lanes.
struct EightLookups {
    __attribute__((target("avx2"))) explicit EightLookups(const ColorControl &control)
    {
        const ColorControl::GridView grid = control.gridView();
        const int step = 1 << grid.shift, n = control.gridSize();
        points = grid.points;
        shift = _mm_cvtsi32_si128(grid.shift);
        fraction = _mm256_set1_epi32(step - 1);
        whole = _mm256_set1_epi32(step);
        half = _mm256_set1_epi16(int16_t(step / 2));
        rowStep = _mm256_set1_epi32(n * n);
        columnStep = _mm256_set1_epi32(n);
        far = _mm256_set1_epi32(int(grid.far));
        alignas(32) int a[8], ab[8];
        for (int t = 0; t < 8; ++t) {
            a[t] = int(grid.tetrahedra[t].a);
            ab[t] = int(grid.tetrahedra[t].ab);
        }
        cornerA = _mm256_load_si256(reinterpret_cast<const __m256i *>(a));
        cornerAB = _mm256_load_si256(reinterpret_cast<const __m256i *>(ab));
    }
    const uint32_t *points;
    __m128i shift;
    __m256i fraction, whole, half, rowStep, columnStep, far, cornerA, cornerAB;
};

// One corner's C, M, Y and K times its weight, as two words of 16-bit
// lanes: C and Y, then M and K. The weights sum to the grid step, so no
// lane passes 255 x 32.
__attribute__((target("avx2"))) inline void addCorner(__m256i point, __m256i weight, __m256i &even, __m256i &odd)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i both = _mm256_or_si256(weight, _mm256_slli_epi32(weight, 16));
    even = _mm256_add_epi16(even, _mm256_mullo_epi16(_mm256_and_si256(point, lowBytes), both));
    odd = _mm256_add_epi16(odd, _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(point, 8), lowBytes), both));
}

// The interpolation of ColorLookup::interpolate for eight engine pixels
// (attribute, R, G, B), white giving no ink; before the output curves.
__attribute__((target("avx2"))) inline __m256i lookUpEight(__m256i pixels, const EightLookups &k)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte);
    const __m256i b = _mm256_srli_epi32(pixels, 24);
    const __m256i fr = _mm256_and_si256(r, k.fraction), fg = _mm256_and_si256(g, k.fraction);
    const __m256i fb = _mm256_and_si256(b, k.fraction);
    const __m256i base = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_srl_epi32(r, k.shift), k.rowStep),
                                                           _mm256_mullo_epi32(_mm256_srl_epi32(g, k.shift), k.columnStep)),
                                          _mm256_srl_epi32(b, k.shift));
    const __m256i hi = _mm256_max_epi32(fr, fg), lo = _mm256_min_epi32(fr, fg);
    const __m256i w1 = _mm256_max_epi32(hi, fb), w3 = _mm256_min_epi32(lo, fb);
    const __m256i w2 = _mm256_sub_epi32(_mm256_add_epi32(hi, lo), _mm256_sub_epi32(_mm256_add_epi32(w1, w3), fb));
    // The tetrahedron's bits: (fr >= fg), (fg >= fb) << 1, (fr >= fb) << 2.
    const __m256i bits = _mm256_or_si256(_mm256_or_si256(_mm256_andnot_si256(_mm256_cmpgt_epi32(fg, fr), _mm256_set1_epi32(1)),
                                                         _mm256_andnot_si256(_mm256_cmpgt_epi32(fb, fg), _mm256_set1_epi32(2))),
                                         _mm256_andnot_si256(_mm256_cmpgt_epi32(fb, fr), _mm256_set1_epi32(4)));
    const __m256i a = _mm256_add_epi32(base, _mm256_permutevar8x32_epi32(k.cornerA, bits));
    const __m256i ab = _mm256_add_epi32(base, _mm256_permutevar8x32_epi32(k.cornerAB, bits));
    const int *points = reinterpret_cast<const int *>(k.points);
    __m256i even = k.half, odd = k.half;
    addCorner(_mm256_i32gather_epi32(points, base, 4), _mm256_sub_epi32(k.whole, w1), even, odd);
    addCorner(_mm256_i32gather_epi32(points, a, 4), _mm256_sub_epi32(w1, w2), even, odd);
    addCorner(_mm256_i32gather_epi32(points, ab, 4), _mm256_sub_epi32(w2, w3), even, odd);
    addCorner(_mm256_i32gather_epi32(points, _mm256_add_epi32(base, k.far), 4), w3, even, odd);
    const __m256i cmyk = _mm256_or_si256(_mm256_srl_epi16(even, k.shift), _mm256_slli_epi16(_mm256_srl_epi16(odd, k.shift), 8));
    const __m256i white = _mm256_cmpeq_epi32(_mm256_or_si256(pixels, byte), _mm256_set1_epi32(-1));
    return _mm256_andnot_si256(white, cmyk);
}

// lookUpEight through the output curves of `curves` unless it is null,
// every result or-ed into `inked`.
__attribute__((target("avx2"))) inline __m256i lookUpEight(__m256i pixels, const EightLookups &k, const ColorLookup *curves,
                                                           __m256i &inked)
{
    __m256i cmyk = lookUpEight(pixels, k);
    if (curves) {
        alignas(32) uint32_t results[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(results), cmyk);
        for (uint32_t &v : results)
            v = curves->curved(v);
        cmyk = _mm256_load_si256(reinterpret_cast<const __m256i *>(results));
    }
    inked = _mm256_or_si256(inked, cmyk);
    return cmyk;
}

// Eight results (C, M, Y, K each) into the four planes from x on.
__attribute__((target("avx2"))) void putEight(const PlaneRows &out, size_t x, __m256i cmyk)
{
    const __m256i byPlane = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6,
                                             10, 14, 3, 7, 11, 15);
    const __m256i planes =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(cmyk, byPlane), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m128i cm = _mm256_castsi256_si128(planes), yk = _mm256_extracti128_si256(planes, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out.c + x), cm);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out.m + x), _mm_unpackhi_epi64(cm, cm));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out.y + x), yk);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out.k + x), _mm_unpackhi_epi64(yk, yk));
}

__attribute__((target("avx2"))) __m256i loadEight(const uint8_t *pixels)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pixels));
}

// How many of the `count` pixels from `row` on equal those from `above` on;
// the first eight do.
__attribute__((target("avx2"))) size_t pixelsAsAbove(const uint8_t *row, const uint8_t *above, size_t count)
{
    size_t x = 8;
    for (; x + 8 <= count; x += 8) {
        const unsigned same =
            unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi32(loadEight(row + 4 * x), loadEight(above + 4 * x))));
        if (same != 0xFFFFFFFFu)
            return x + size_t(std::countr_one(same)) / 4;
    }
    for (; x < count && load32(row + 4 * x) == load32(above + 4 * x); ++x) {}
    return x;
}

// convertRows for an object whose lookups are the grid's and the output
// curves' alone, eight pixels at a time. A group equal to the row above
// takes that row's results, as does the run that goes on from it (to an
// even length, keeping the pairs below in step). A smoothed photograph's
// other rows come in pairs of equal pixels: sixteen pixels that pair up
// are looked up as the eight they hold. The rest is looked up eight at a
// time, and the row's last pixels one at a time.
__attribute__((target("avx2"))) uint32_t convertRowsEight(int width, int rows, const ColorControl &control, const uint8_t *pixels,
                                                          uint8_t *const planes[5])
{
    const EightLookups k(control);
    const ColorLookup lookup(control);
    const bool plain = control.plainOutput();
    const size_t w = size_t(width);
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const __m256i firstFour = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i lastFour = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    __m256i inked = _mm256_setzero_si256();
    uint32_t tailInked = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t *row = pixels + 4 * size_t(y) * w;
        const uint8_t *above = y ? row - 4 * w : nullptr;
        const PlaneRows out = PlaneRows::of(planes, size_t(y), w);
        size_t x = 0;
        while (x + 8 <= w) {
            const __m256i group = loadEight(row + 4 * x);
            if (above && _mm256_movemask_epi8(_mm256_cmpeq_epi32(group, loadEight(above + 4 * x))) == -1) {
                const size_t n = pixelsAsAbove(row + 4 * x, above + 4 * x, w - x);
                const size_t taken = x + n == w ? n : n & ~size_t(1);
                for (uint8_t *plane : {out.c, out.m, out.y, out.k})
                    std::memcpy(plane + x, plane + x - w, taken);
                x += taken;
                continue;
            }
            if (x + 16 <= w) {
                const __m256i next = loadEight(row + 4 * x + 32);
                const __m256i paired =
                    _mm256_and_si256(_mm256_cmpeq_epi32(group, _mm256_shuffle_epi32(group, _MM_SHUFFLE(2, 3, 0, 1))),
                                     _mm256_cmpeq_epi32(next, _mm256_shuffle_epi32(next, _MM_SHUFFLE(2, 3, 0, 1))));
                if (_mm256_movemask_epi8(paired) == -1) {
                    const __m256i cmyk = lookUpEight(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(group, evens),
                                                                        _mm256_permutevar8x32_epi32(next, evens), 0xF0),
                                                     k, plain ? nullptr : &lookup, inked);
                    putEight(out, x, _mm256_permutevar8x32_epi32(cmyk, firstFour));
                    putEight(out, x + 8, _mm256_permutevar8x32_epi32(cmyk, lastFour));
                    x += 16;
                    continue;
                }
            }
            putEight(out, x, lookUpEight(group, k, plain ? nullptr : &lookup, inked));
            x += 8;
        }
        for (; x < w; ++x) {
            const uint32_t result = convertPixel(lookup, row + 4 * x);
            tailInked |= result;
            out.put(x, result);
        }
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), inked);
    for (uint32_t v : lanes)
        tailInked |= v;
    return tailInked;
}
#endif

// Every pixel's C, M, Y and K into the planes; answers every result or-ed.
uint32_t convertBandRows(int width, int rows, const ColorControl &control, const uint8_t *pixels, uint8_t *const planes[5])
{
#if defined(__x86_64__)
    if (control.gridAndOutputOnly() && hasAvx2())
        return convertRowsEight(width, rows, control, pixels, planes);
#endif
    return convertRows(width, rows, control, pixels, planes);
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
        built = built && buildColour(controls->image.emplace(controls->table), info.Image, info) &&
            buildColour(controls->graph.emplace(controls->table), info.Graph, info) &&
            buildColour(controls->text.emplace(controls->table), info.Text, info);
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
#if defined(__x86_64__)
        if (hasAvx2())
            x = smoothBlocksAvx2(top, bottom, width, threshold);
#endif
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

void dcmConvertBand(int width, int rows, const DcmInfo &info, const uint8_t *pixels, uint8_t *const planes[5], int results[4])
{
    for (int j = 0; j < 4; ++j)
        results[j] = -1;
    if (!info.wColor) {
        std::memcpy(planes[3], pixels, size_t(rows) * size_t((width + 7) / 8) * 8);
        return;
    }
    const uint32_t inked = convertBandRows(width, rows, *info.pImageControl, pixels, planes);
    for (int j = 0; j < 4; ++j) {
        const int slot = info.wPlaneType == 1 ? 3 - j : j;
        results[slot] = (inked >> (8 * j)) & 0xFF ? 0 : -1;
    }
}

} // namespace tw::escpages
