#include "platform/graphics/GreyConversion.h"

#include "platform/core/CpuFeatures.h"
#include "platform/core/VectorIntrinsics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// Every step below rounds as Qt's does: no multiply and add may be fused
// (the file is built with -ffp-contract=off; the vector loop spells out
// each operation).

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
    float weighted[3][256]; // red, green, blue: linear light times its weight
    // The grey of each step of linear light, and three bytes more: the AVX2
    // loop reads a 32-bit word at each step and keeps its low byte.
    uint8_t grey[kSteps + 4];

    // For the AVX2 loop, whose lookups are gathers: the first sum of
    // colourGrey for each red and green at once (index 256 red + green, the
    // middle bytes of a pixel word), one gather instead of two.
    float redGreen[256 * 256];

    // For the AVX-512 loop, which looks up bytes and words only:
    // byte k of each weighted entry (planes[colour][k][value]) ...
    uint8_t planes[3][4][256];
    // ... and the grey of a step as a binary search over the first step of
    // each grey g = 1 .. 255: level l (l = 0 .. 7, bit b = 128 >> l) holds,
    // for each j, the first step of grey 2 b j + b. The grey table only
    // rises, so the grey of a step is the count of those first steps at or
    // below it.
    alignas(64) uint16_t search[8][128];
};

uint16_t tableEntry(const Transfer &t, int step)
{
    return uint16_t(std::lround(double(t.apply(float(step / double(kSteps)))) * kLinearScale));
}

void buildSearch(GreyTables &t)
{
    uint16_t first[256]; // first[g]: the first step whose grey is g or more
    for (int g = 0, step = 0; g < 256; ++g) {
        while (step <= kSteps && t.grey[step] < g)
            ++step;
        first[g] = uint16_t(step);
    }
    for (int level = 0; level < 8; ++level) {
        const int bit = 128 >> level;
        for (int j = 0; j < 128; ++j)
            t.search[level][j] = 2 * bit * j + bit < 256 ? first[2 * bit * j + bit] : 0;
    }
}

// Made once, on the heap: the tables are too large for a thread's stack.
const GreyTables *buildTables()
{
    auto *made = new GreyTables{};
    GreyTables &t = *made;
    for (int v = 0; v < 256; ++v) {
        const float linear = float(tableEntry(kSrgb, 16 * v)) * (1.0f / kLinearScale);
        for (int c = 0; c < 3; ++c) {
            t.weighted[c][v] = linear * kWeight[c];
            uint32_t bits;
            std::memcpy(&bits, &t.weighted[c][v], 4);
            for (int k = 0; k < 4; ++k)
                t.planes[c][k][v] = uint8_t(bits >> (8 * k));
        }
    }
    for (int rg = 0; rg < 256 * 256; ++rg)
        t.redGreen[rg] = t.weighted[0][rg >> 8] + t.weighted[1][rg & 255];
    const Transfer inverse = kSrgb.inverted();
    for (int step = 0; step <= kSteps; ++step)
        t.grey[step] = uint8_t((tableEntry(inverse, step) + 0x80) >> 8);
    buildSearch(t);
    return made;
}

const GreyTables &tables()
{
    static const GreyTables *const t = buildTables();
    return *t;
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
inline bool neutral(uint32_t w) { return ((w ^ (w >> 8)) & 0xFFFFu) == 0; }

// Pixels [x, width) the plain way, into grey bytes, or ink bytes (255 -
// grey) when Ink. Answers the AND of the greys.
template <bool Ink> unsigned plainRun(const GreyTables &t, const uint8_t *rgb, int x, int width, uint8_t *out)
{
    constexpr int kBlock = 16;
    unsigned all = 255;
    const auto put = [&](int at, uint8_t g) {
        all &= g;
        out[at] = Ink ? uint8_t(~g) : g;
    };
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
                put(x + i, uint8_t(wordAt(p + 4 * i)));
        } else {
            for (int i = 0; i < n; ++i)
                put(x + i, colourGrey(t, wordAt(p + 4 * i)));
        }
        x += n;
    }
    return all;
}

#if defined(__x86_64__)
// The vector loop takes 64 pixels a step with byte and word permutes: the
// processors that have them gather slowly, and table lookups are all the
// work here.
#define TW_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// A table of 256 bytes in four vectors, looked up for 64 bytes at once.
TW_VBMI inline __m512i lookUp(const uint8_t *table, __m512i index)
{
    const __m512i low = _mm512_permutex2var_epi8(_mm512_loadu_si512(table), index, _mm512_loadu_si512(table + 64));
    const __m512i high = _mm512_permutex2var_epi8(_mm512_loadu_si512(table + 128), index, _mm512_loadu_si512(table + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// Byte `k` of 64 pixel words, in pixel order.
TW_VBMI inline __m512i channel(const __m512i words[4], int k)
{
    alignas(64) static constexpr auto kPick = [] {
        std::array<uint8_t, 64> pick{};
        for (int j = 0; j < 64; ++j)
            pick[size_t(j)] = uint8_t(4 * (j & 31));
        return pick;
    }();
    const __m512i pick = _mm512_add_epi8(_mm512_load_si512(kPick.data()), _mm512_set1_epi8(char(k)));
    const __m512i low = _mm512_permutex2var_epi8(words[0], pick, words[1]);
    const __m512i high = _mm512_permutex2var_epi8(words[2], pick, words[3]);
    return _mm512_mask_blend_epi8(0xFFFFFFFF00000000ull, low, high);
}

// The weighted linear light of 64 values of colour c, as four vectors of
// sixteen floats: vector q holds the values 16 i + 4 q .. 16 i + 4 q + 3 of
// each 128-bit lane i (the order the byte and word interleaves leave, undone
// by the packs in greyOfSteps' callers).
TW_VBMI inline void weighted(const GreyTables &t, int c, __m512i values, __m512 out[4])
{
    __m512i b[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        b[k] = lookUp(t.planes[c][k], values);
    const __m512i low01 = _mm512_unpacklo_epi8(b[0], b[1]), high01 = _mm512_unpackhi_epi8(b[0], b[1]);
    const __m512i low23 = _mm512_unpacklo_epi8(b[2], b[3]), high23 = _mm512_unpackhi_epi8(b[2], b[3]);
    out[0] = _mm512_castsi512_ps(_mm512_unpacklo_epi16(low01, low23));
    out[1] = _mm512_castsi512_ps(_mm512_unpackhi_epi16(low01, low23));
    out[2] = _mm512_castsi512_ps(_mm512_unpacklo_epi16(high01, high23));
    out[3] = _mm512_castsi512_ps(_mm512_unpackhi_epi16(high01, high23));
}

// colourGrey's sum, clamp and step for sixteen pixels.
TW_VBMI inline __m512i stepOf(__m512 r, __m512 g, __m512 b)
{
    const __m512 y = _mm512_add_ps(_mm512_add_ps(r, g), b);
    const __m512 clamped = _mm512_max_ps(_mm512_min_ps(y, _mm512_set1_ps(1.0f)), _mm512_setzero_ps());
    return _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(clamped, _mm512_set1_ps(float(kSteps))), _mm512_set1_ps(0.5f)));
}

// One level of the search for N vectors of 32 steps (words) at once, so
// that their chains of dependent lookups overlap: adds `bit` to each grey
// where its step reaches the first step of grey + bit.
template <int Level, int N> TW_VBMI inline void searchLevel(const GreyTables &t, const __m512i (&steps)[N], __m512i (&grey)[N])
{
    constexpr int kBit = 128 >> Level;
    const uint16_t *level = t.search[Level];
    const __m512i part0 = _mm512_load_si512(level), part1 = _mm512_load_si512(level + 32);
    const __m512i part2 = _mm512_load_si512(level + 64), part3 = _mm512_load_si512(level + 96);
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i) {
        const __m512i j = _mm512_srli_epi16(grey[i], 8 - Level);
        __m512i first;
        if constexpr (Level < 6) {
            first = _mm512_permutexvar_epi16(j, part0);
        } else if constexpr (Level == 6) {
            first = _mm512_permutex2var_epi16(part0, j, part1);
        } else {
            const __m512i low = _mm512_permutex2var_epi16(part0, j, part1);
            const __m512i high = _mm512_permutex2var_epi16(part2, j, part3);
            first = _mm512_mask_blend_epi16(_mm512_test_epi16_mask(j, _mm512_set1_epi16(64)), low, high);
        }
        grey[i] = _mm512_mask_add_epi16(grey[i], _mm512_cmpge_epu16_mask(steps[i], first), grey[i], _mm512_set1_epi16(kBit));
    }
}

// The greys of N vectors of 32 steps.
template <int N> TW_VBMI inline void greyOfSteps(const GreyTables &t, const __m512i (&steps)[N], __m512i (&grey)[N])
{
    for (int i = 0; i < N; ++i)
        grey[i] = _mm512_setzero_si512();
    searchLevel<0>(t, steps, grey);
    searchLevel<1>(t, steps, grey);
    searchLevel<2>(t, steps, grey);
    searchLevel<3>(t, steps, grey);
    searchLevel<4>(t, steps, grey);
    searchLevel<5>(t, steps, grey);
    searchLevel<6>(t, steps, grey);
    searchLevel<7>(t, steps, grey);
}

// The steps of 64 pixels as two vectors of words (packing the words and
// then the bytes lane by lane puts the pixels back in order). Answers false,
// and the greys in `neutral`, when all are neutral.
TW_VBMI inline bool stepsOf64(const GreyTables &t, const uint8_t *p, __m512i *steps, __m512i &neutral)
{
    __m512i words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = _mm512_loadu_si512(p + 64 * i);
    const __m512i r = channel(words, 2), g = channel(words, 1), b = channel(words, 0);
    if ((_mm512_cmpneq_epi8_mask(r, g) | _mm512_cmpneq_epi8_mask(g, b)) == 0) {
        neutral = b;
        return false;
    }
    __m512 wr[4], wg[4], wb[4];
    weighted(t, 0, r, wr);
    weighted(t, 1, g, wg);
    weighted(t, 2, b, wb);
    steps[0] = _mm512_packus_epi32(stepOf(wr[0], wg[0], wb[0]), stepOf(wr[1], wg[1], wb[1]));
    steps[1] = _mm512_packus_epi32(stepOf(wr[2], wg[2], wb[2]), stepOf(wr[3], wg[3], wb[3]));
    return true;
}

// The greys of 128 pixels, as two vectors of 64.
TW_VBMI inline void greyOf128(const GreyTables &t, const uint8_t *p, __m512i out[2])
{
    __m512i steps[4], grey[4];
    const bool colour0 = stepsOf64(t, p, steps, out[0]);
    const bool colour1 = stepsOf64(t, p + 256, steps + 2, out[1]);
    if (!colour0 && !colour1)
        return;
    if (!colour0)
        steps[0] = steps[1] = _mm512_setzero_si512();
    if (!colour1)
        steps[2] = steps[3] = _mm512_setzero_si512();
    greyOfSteps(t, steps, grey);
    if (colour0)
        out[0] = _mm512_packus_epi16(grey[0], grey[1]);
    if (colour1)
        out[1] = _mm512_packus_epi16(grey[2], grey[3]);
}

// Pixels [x, width) 128 at a time, the last ones padded with white;
// answers the AND of their greys.
template <bool Ink> TW_VBMI unsigned wideRun(const GreyTables &t, const uint8_t *rgb, int width, uint8_t *out, int &x)
{
    __m512i all = _mm512_set1_epi8(-1);
    alignas(64) uint8_t padded[512];
    for (; x < width; x += 128) {
        const int n = std::min(128, width - x);
        const uint8_t *p = rgb + 4 * size_t(x);
        if (n < 128) {
            std::memset(padded, 255, sizeof padded);
            std::memcpy(padded, p, 4 * size_t(n));
            p = padded;
        }
        __m512i grey[2];
        greyOf128(t, p, grey);
        for (int i = 0; i < 2 && 64 * i < n; ++i) {
            const int m = std::min(64, n - 64 * i);
            const __mmask64 in = m == 64 ? ~0ull : (1ull << m) - 1;
            all = _mm512_and_si512(all, grey[i]);
            _mm512_mask_storeu_epi8(out + x + 64 * i, in, Ink ? _mm512_xor_si512(grey[i], _mm512_set1_epi8(-1)) : grey[i]);
        }
    }
    return _mm512_cmpneq_epi8_mask(all, _mm512_set1_epi8(-1)) == 0 ? 255u : 0u;
}

// The AVX2 loop: 32 pixels a step, eight to a vector, each vector with a
// colour pixel through colourGrey's lookups as gathers.
#define TW_AVX2 __attribute__((target("avx2")))

// The greys of eight pixels, each in the low byte of its word.
TW_AVX2 inline __m256i greyOf8(const GreyTables &t, __m256i words)
{
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256i b = _mm256_and_si256(words, byte);
    if (_mm256_testz_si256(_mm256_xor_si256(words, _mm256_srli_epi32(words, 8)), _mm256_set1_epi32(0xFFFF)))
        return b;
    // Eight pixels of one colour (a filled shape): its grey found once.
    const auto first = uint32_t(_mm256_cvtsi256_si32(words));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(words, _mm256_set1_epi32(int(first)))) == -1)
        return _mm256_set1_epi32(colourGrey(t, first));
    const __m256i rg = _mm256_and_si256(_mm256_srli_epi32(words, 8), _mm256_set1_epi32(0xFFFF));
    const __m256 y = _mm256_add_ps(_mm256_i32gather_ps(t.redGreen, rg, 4), _mm256_i32gather_ps(t.weighted[2], b, 4));
    const __m256 clamped = _mm256_max_ps(_mm256_min_ps(y, _mm256_set1_ps(1.0f)), _mm256_setzero_ps());
    const __m256i step =
        _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, _mm256_set1_ps(float(kSteps))), _mm256_set1_ps(0.5f)));
    return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int *>(t.grey), step, 1), byte);
}

// Pixels [x, width) 32 at a time while 32 are left; answers the AND of their greys.
template <bool Ink> TW_AVX2 unsigned avx2Run(const GreyTables &t, const uint8_t *rgb, int width, uint8_t *out, int &x)
{
    __m256i all = _mm256_set1_epi8(-1);
    // The packs below leave the words of four pixels in this order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; x + 32 <= width; x += 32) {
        const auto *p = reinterpret_cast<const __m256i *>(rgb + 4 * size_t(x));
        const __m256i g0 = greyOf8(t, _mm256_loadu_si256(p)), g1 = greyOf8(t, _mm256_loadu_si256(p + 1));
        const __m256i g2 = greyOf8(t, _mm256_loadu_si256(p + 2)), g3 = greyOf8(t, _mm256_loadu_si256(p + 3));
        const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(g0, g1), _mm256_packus_epi32(g2, g3));
        const __m256i grey = _mm256_permutevar8x32_epi32(packed, order);
        all = _mm256_and_si256(all, grey);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), Ink ? _mm256_xor_si256(grey, _mm256_set1_epi8(-1)) : grey);
    }
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_set1_epi8(-1))) == -1 ? 255u : 0u;
}
#endif

template <bool Ink> bool greyRow(const uint8_t *rgb, int width, uint8_t *out, GreyLoop loop)
{
    const GreyTables &t = tables();
    int x = 0;
    unsigned all = 255;
#if defined(__x86_64__)
    if (loop == GreyLoop::Avx512Vbmi && hasAvx512Vbmi())
        all = wideRun<Ink>(t, rgb, width, out, x);
    else if (loop == GreyLoop::Avx2 && hasAvx2())
        all = avx2Run<Ink>(t, rgb, width, out, x);
#else
    (void)loop;
#endif
    return (all & plainRun<Ink>(t, rgb, x, width, out)) == 255;
}

GreyLoop fastestGreyLoop()
{
    if (hasAvx512Vbmi())
        return GreyLoop::Avx512Vbmi;
    return hasAvx2() ? GreyLoop::Avx2 : GreyLoop::Plain;
}

} // namespace

uint8_t greyOfRgb(uint32_t rgb) { return neutral(rgb) ? uint8_t(rgb) : colourGrey(tables(), rgb); }

bool greyFromRgb32(const uint8_t *rgb, int width, uint8_t *out, bool ink, CoderPath path)
{
    return greyFromRgb32(rgb, width, out, ink, path == CoderPath::Fastest ? fastestGreyLoop() : GreyLoop::Plain);
}

bool greyFromRgb32(const uint8_t *rgb, int width, uint8_t *out, bool ink, GreyLoop loop)
{
    return ink ? greyRow<true>(rgb, width, out, loop) : greyRow<false>(rgb, width, out, loop);
}

bool greyLoopRuns(GreyLoop loop)
{
    switch (loop) {
    case GreyLoop::Avx512Vbmi:
        return hasAvx512Vbmi();
    case GreyLoop::Avx2:
        return hasAvx2();
    case GreyLoop::Plain:
        break;
    }
    return true;
}

} // namespace tw
