#include "engine/raster/InkRaster.h"

#include "engine/raster/LaneWorkers.h"
#include "platform/core/CpuFeatures.h"
#include "platform/core/VectorIntrinsics.h"

#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace tw {

namespace {

// The first u of 0.1, 0.2, ... with u^power >= target, plus 0.5, truncated;
// 0 for a target of 0. Starts from the closed form and steps to the first.
uint8_t searchTable(double target, double power)
{
    if (target <= 0)
        return 0;
    auto reaches = [&](long k) { return std::pow(double(k) / 10, power) >= target; };
    long k = std::max(1L, long(std::ceil(10 * std::pow(target, 1 / power))));
    while (k > 1 && reaches(k - 1))
        --k;
    while (!reaches(k))
        ++k;
    return uint8_t(std::min(255L, long(double(k) / 10 + 0.5)));
}

InkTables buildTables()
{
    InkTables t;
    const double blackScale = std::pow(255.0, -0.8);
    for (int v = 0; v < 256; ++v) {
        t.tone[size_t(v)] = searchTable(v * 15.968719422671311, 1.5);
        t.black[size_t(v)] = searchTable(v * blackScale, 0.2);
    }
    for (int k = 0; k < 256; ++k)
        for (int n = 0; n < 256; ++n)
            t.ratio[size_t(k)][size_t(n)] = k < 255 && n <= 255 - k ? uint8_t(n * 255 / (255 - k)) : 0;
    return t;
}

struct Ink {
    int16_t value[InkRaster::PlaneCount]; // yellow, cyan, magenta, black
    bool set; // replaces what the planes hold
};

template <bool Sepia> inline Ink colourInk(uint32_t rgb, const InkTables &t)
{
    int r = t.tone[rgb >> 16], g = t.tone[(rgb >> 8) & 255], b = t.tone[rgb & 255];
    if (Sepia) {
        const int i = 30 * r + 59 * g + 11 * b; // 100 I
        r = i * 240 / 25500;
        g = i * 200 / 25500;
        b = i * 145 / 25500;
    }
    if ((r | g | b) == 0)
        return {{0, 0, 0, 255}, true};
    const int k = t.black[size_t(255 - std::max({r, g, b}))];
    const auto &q = t.ratio[size_t(k)];
    return {{q[size_t(255 - b - k)], q[size_t(255 - r - k)], q[size_t(255 - g - k)], int16_t(k)}, false};
}

inline int16_t blackInk(uint32_t rgb, const InkTables &t)
{
    const int i = 30 * t.tone[rgb >> 16] + 59 * t.tone[(rgb >> 8) & 255] + 11 * t.tone[rgb & 255];
    return int16_t(255 - i / 100);
}

#if defined(__x86_64__)
#define TW_AVX512VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi")))

// A table of 256 bytes in four vectors, looked up for 64 bytes at once.
struct ByteTable {
    __m512i part[4];
};

TW_AVX512VBMI inline ByteTable vectorTable(const std::array<uint8_t, 256> &table)
{
    ByteTable t;
    for (int i = 0; i < 4; ++i)
        t.part[i] = _mm512_loadu_si512(table.data() + 64 * i);
    return t;
}

TW_AVX512VBMI inline __m512i lookUp(const ByteTable &t, __m512i index)
{
    const __m512i low = _mm512_permutex2var_epi8(t.part[0], index, t.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(t.part[2], index, t.part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// trunc(255 n / d) for d > 0 (the lanes of `some`), else 0. Single precision
// gives it exactly: 255 n / d is whole or at least 1/255 short of the next
// whole number, far more than the rounding of a quotient below 256.
TW_AVX512VBMI inline __m512i ratioOf(__m512i n, __m512 d, __mmask16 some)
{
    const __m512 q = _mm512_div_ps(_mm512_mul_ps(_mm512_cvtepi32_ps(n), _mm512_set1_ps(255.0f)), d);
    return _mm512_maskz_cvttps_epi32(some, q);
}

// Pixels of an RGB32 row lying next to each other, sixteen at a time, as
// convertRun below gives them (without sepia). Answers how many it did.
template <bool Colour> TW_AVX512VBMI int convertSixteens(const uint8_t *p, int count, int16_t *out)
{
    const InkTables &t = InkTables::shared();
    const ByteTable tone = vectorTable(t.tone), black = vectorTable(t.black);
    const __m512i byte = _mm512_set1_epi32(255);
    // 11 B + 59 G, then 30 R, in each pixel's pair of words.
    const __m512i weights = _mm512_set1_epi32(30 << 16 | 59 << 8 | 11);
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512i toned = lookUp(tone, _mm512_loadu_si512(p + 4 * x));
        if constexpr (Colour) {
            const __m512i b = _mm512_and_si512(toned, byte), g = _mm512_and_si512(_mm512_srli_epi32(toned, 8), byte),
                          r = _mm512_and_si512(_mm512_srli_epi32(toned, 16), byte);
            const __m512i most = _mm512_max_epu32(_mm512_max_epu32(r, g), b);
            const __m512i k = _mm512_and_si512(lookUp(black, _mm512_sub_epi32(byte, most)), byte);
            const __m512i d = _mm512_sub_epi32(byte, k);
            const __mmask16 some = _mm512_test_epi32_mask(d, d);
            const __m512 df = _mm512_cvtepi32_ps(d);
            const __m512i yellow = ratioOf(_mm512_sub_epi32(d, b), df, some), cyan = ratioOf(_mm512_sub_epi32(d, r), df, some),
                          magenta = ratioOf(_mm512_sub_epi32(d, g), df, some);
            // Yellow, cyan, magenta and black bytes of each pixel, widened to words.
            const __m512i ink = _mm512_or_si512(_mm512_or_si512(yellow, _mm512_slli_epi32(cyan, 8)),
                                                _mm512_or_si512(_mm512_slli_epi32(magenta, 16), _mm512_slli_epi32(k, 24)));
            _mm512_storeu_si512(out + 4 * x, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(ink)));
            _mm512_storeu_si512(out + 4 * x + 32, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(ink, 1)));
        } else {
            const __m512i pairs = _mm512_maddubs_epi16(toned, weights);
            const __m512i i = _mm512_madd_epi16(pairs, _mm512_set1_epi16(1)); // 100 I
            // trunc(i / 100) as (i 5243) >> 19, exact for i <= 25500.
            const __m512i whole = _mm512_srli_epi32(_mm512_mullo_epi32(i, _mm512_set1_epi32(5243)), 19);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x), _mm512_cvtepi32_epi16(_mm512_sub_epi32(byte, whole)));
        }
    }
    return x;
}
#endif

// Pixels [from, to) of a printed row as P values a pixel (the planes in use,
// colour in the order of InkRaster::Plane), a pixel whose ink replaces the
// planes' error holding exactly that ink.
template <bool Colour, bool Sepia> void convertRun(PixelRun run, int from, int to, int16_t *out)
{
#if defined(__x86_64__)
    if (!Sepia && run.step == 4 && to > from && hasAvx512Vbmi())
        from += convertSixteens<Colour>(run.first + 4 * from, to - from, out + (Colour ? 4 : 1) * from);
#endif
    const InkTables &t = InkTables::shared();
    const uint8_t *p = run.first + run.step * from;
    for (int x = from; x < to; ++x, p += run.step) {
        const uint32_t rgb = PixelAccess::rgbAt(p);
        if constexpr (Colour) {
            const Ink ink = colourInk<Sepia>(rgb, t);
            std::memcpy(out + 4 * x, ink.value, sizeof ink.value);
        } else {
            out[x] = blackInk(rgb, t);
        }
    }
}

void convertPixels(PixelRun run, int from, int width, bool colour, const ImageRectSpans::Span *span,
                   const ImageRectSpans::Span *spanEnd, int16_t *out)
{
    if (!colour) {
        convertRun<false, false>(run, from, width, out);
        return;
    }
    int x = from;
    for (; span != spanEnd; ++span) {
        const int begin = std::max(span->begin, x);
        if (span->end <= begin)
            continue;
        convertRun<true, false>(run, x, begin, out);
        convertRun<true, true>(run, begin, span->end, out);
        x = span->end;
    }
    convertRun<true, false>(run, x, width, out);
}

// The first pixel of a printed row that is not white, or width.
int firstNonWhite(PixelRun run, int width)
{
    const uint8_t *p = run.first;
    for (int x = 0; x < width; ++x, p += run.step)
        if (PixelAccess::rgbAt(p) != 0xFFFFFFu)
            return x;
    return width;
}

// The values worked on at once: the P planes of G = L / P dot rows, row j of
// a group two dots behind row j - 1, so that what row j - 1 gives below is
// complete when row j reaches it and the rows' chains run side by side. Eight
// lanes everywhere; sixteen where the processor has AVX2, thirty-two where it
// has AVX-512. One kernel serves all three: each width's copy is compiled for
// its instruction set.
using Lanes8 = int16_t __attribute__((vector_size(16)));
using Lanes16 = int16_t __attribute__((vector_size(32)));
using Lanes32 = int16_t __attribute__((vector_size(64)));
using TwoValues = int16_t __attribute__((vector_size(4)));
template <class V> constexpr int kLaneCount = int(sizeof(V) / sizeof(V{}[0]));
// Vectors a step: two hide the latency of a step's chain where registers
// allow, for four planes (black alone already has 32 rows to a vector).
template <int P> constexpr int kVectors32 = P == 4 ? 2 : 1;
constexpr int kMostValues = 64; // values a step

// The values a step of the kernel for vectors of `lanes` lanes and P planes.
int valuesAStep(int lanes, int planes) { return lanes == 32 && planes == 4 ? 32 * kVectors32<4> : lanes; }

// Inlined into the kernel of each instruction set, so that no vector crosses
// a call (whose passing would differ between them).
#define TW_KERNEL inline __attribute__((always_inline))
// A loop over a step's vectors, unrolled so that each vector stays in registers.
#define TW_EACH_VECTOR _Pragma("GCC unroll 4")

// What a thread's group needs to diffuse.
struct GroupSteps {
    const int16_t *staged; // L values a step, or a pair of steps when `halved`
    int halved; // 1: steps 2m and 2m + 1 take the same values (doubled pixels)
    int16_t *above;
    int16_t *below;
    uint16_t *words; // the dots, a word of 16 steps a lane (the first step high), L words each
    int n; // dots a row
    int rows;
    int replacesFrom; // from this dot on, a set pixel of row 0 replaces what `above` gives (n: none)
};

// A vector of the same width in 64-bit lanes.
template <class V> struct QuadsOf;
template <> struct QuadsOf<Lanes8> {
    using type = int64_t __attribute__((vector_size(16)));
};
template <> struct QuadsOf<Lanes16> {
    using type = int64_t __attribute__((vector_size(32)));
};
template <> struct QuadsOf<Lanes32> {
    using type = int64_t __attribute__((vector_size(64)));
};

// The lanes of a row from those of the row before it (every row takes what
// the row before it gave below): a vector's first row from the last row of
// `before`.
template <int P, class V, std::size_t... I> TW_KERNEL V shiftLanes(V before, V given, std::index_sequence<I...>)
{
    constexpr int L = kLaneCount<V>;
    return __builtin_shufflevector(before, given, (int(I) < P ? L - P + int(I) : L + int(I) - P)...);
}

// The same, four planes moved as one 64-bit lane (a shorter instruction chain).
template <int P, class V> TW_KERNEL V shiftRows(V before, V given)
{
    if constexpr (P == 4) {
        using Quads = typename QuadsOf<V>::type;
        const Quads rows = shiftLanes<1>(Quads(before), Quads(given), std::make_index_sequence<kLaneCount<V> / 4>());
        return V(rows);
    } else {
        return shiftLanes<P>(before, given, std::make_index_sequence<kLaneCount<V>>());
    }
}

// P values from `first` in the last P lanes: four planes spread to every
// 64-bit lane, one plane read with the values before it (final too, the
// error row having room before its first value).
template <int P, class V> TW_KERNEL V rowFrom(const int16_t *first)
{
    if constexpr (P == 4) {
        using Quads = typename QuadsOf<V>::type;
        int64_t four;
        std::memcpy(&four, first, sizeof four);
        const Quads quads = Quads{} + four;
        return (V)quads;
    } else {
        V v;
        std::memcpy(&v, first - (kLaneCount<V> - 1), sizeof v);
        return v;
    }
}

// 2j for the lanes of row j, the first row `row`.
template <int P, class V> TW_KERNEL V rowSkews(int row)
{
    int16_t skew[kLaneCount<V>];
    for (int l = 0; l < kLaneCount<V>; ++l)
        skew[l] = int16_t(2 * (row + l / P));
    V v;
    std::memcpy(&v, skew, sizeof v);
    return v;
}

// A share of error k e / 16 added to a value and the sum truncated toward
// zero: trunc(v + k e / 16), with p = k e. The share's sixteenths are
// dropped downward when the sum is positive and upward when it is not.
template <class V> TW_KERNEL V addShare(V v, V p)
{
    const V round = (((v << 4) + p) >> 15) & 15;
    return v + ((p + round) >> 4);
}

// The error diffusion of a group of G = K L / P dot rows (rows ... G - 1 idle
// in a last short group), in K vectors of L lanes whose chains run side by
// side. Step t works on dot t - 2j of row j; a row's lanes are idle outside
// its dots. Its values are staged, converted, P values a row a step; row 0
// adds what `above` holds, and the last row sets what it gives below into
// `below`. With Rounding::Shares each share is truncated and added (what
// `below` holds at dot x: the sum of the last row's shares for it, set once
// its last share is in); with Rounding::EachSum each share is added and the
// sum truncated, in the order the shares come (below-right, below,
// below-left, then from the left): `below` then holds the last row's error
// of dot x + 1, and the chains keep the errors of the three steps before.
template <int P, class V, int K, InkRaster::Rounding R> struct GroupDiffusion {
    static constexpr int L = kLaneCount<V>;
    static constexpr int W = K * L; // values a step
    static constexpr int G = W / P;
    // The chains as they stand between chunks of steps: the error carried
    // right, the shares below-left and below so far, whether any error went
    // below, what the row above gave, and the dots of the word in hand.
    struct Chains {
        V carry[K]{}, left[K]{}, here[K]{}, gave[K]{}, down[K]{}, bits[K]{};
        V error1[K]{}, error2[K]{}, error3[K]{}; // EachSum: the errors of steps t - 1, t - 2, t - 3
    };
    GroupSteps g;
    Chains chains;

    TW_KERNEL int steps() const { return g.n + 2 * (g.rows - 1) + 1; }
    // Steps [from, to); Edge: some lanes are idle. The chains stay in
    // registers: nothing written in the loop can alias them.
    template <bool Edge> TW_KERNEL void run(int from, int to)
    {
        Chains s = chains;
        auto &[c, left, here, gave, down, bits, error1, error2, error3] = s;
        V skews[K];
        TW_EACH_VECTOR
        for (int k = 0; k < K; ++k)
            skews[k] = rowSkews<P, V>(k * L / P);
        const int lag = 2 * (g.rows - 1) + 1;
        const int16_t *staged = g.staged, *above = g.above;
        int16_t *below = g.below;
        for (int t = from; t < to; ++t) {
            V v[K];
            TW_EACH_VECTOR
            for (int k = 0; k < K; ++k) {
                V in;
                std::memcpy(&in, staged + W * (t >> g.halved) + L * k, sizeof in);
                if constexpr (R == InkRaster::Rounding::EachSum) {
                    // The row above's errors of dots x - 1, x and x + 1.
                    const V belowRight = shiftRows<P>(k ? error3[k - 1] : rowFrom<P, V>(above + P * (t - 2)), error3[k]);
                    const V below = shiftRows<P>(k ? error2[k - 1] : rowFrom<P, V>(above + P * (t - 1)), error2[k]);
                    const V belowLeft = shiftRows<P>(k ? error1[k - 1] : rowFrom<P, V>(above + P * t), error1[k]);
                    V x = addShare(in, (belowRight << 1) + belowRight);
                    x = addShare(x, (below << 2) + below);
                    x = addShare(x, (belowLeft << 1) + belowLeft);
                    v[k] = addShare(x, (error1[k] << 2) + error1[k]);
                } else {
                    const V before = k ? down[k - 1] : rowFrom<P, V>(above + P * t);
                    v[k] = (in + c[k]) + shiftRows<P>(before, down[k]);
                }
            }
            TW_EACH_VECTOR
            for (int k = 0; k < K; ++k) {
                if constexpr (Edge)
                    v[k] &= (skews[k] <= int16_t(t)) & (skews[k] > int16_t(t - g.n)) & (skews[k] < int16_t(2 * g.rows));
                const V dot = v[k] > 127;
                const V e = v[k] - (dot & 255);
                if constexpr (R == InkRaster::Rounding::EachSum) {
                    error3[k] = error2[k];
                    error2[k] = error1[k];
                    error1[k] = e;
                    gave[k] |= e;
                } else {
                    const V round = (e >> 15) & 15; // the shares truncate toward 0
                    const V f5 = ((e << 2) + e + round) >> 4, f3 = ((e << 1) + e + round) >> 4;
                    c[k] = f5;
                    down[k] = left[k] + f3;
                    left[k] = here[k] + f5;
                    here[k] = f3;
                    gave[k] |= f5;
                }
                bits[k] = bits[k] + bits[k] - dot;
            }
            if ((t & 15) == 15)
                TW_EACH_VECTOR
            for (int k = 0; k < K; ++k)
                std::memcpy(g.words + W * (t >> 4) + L * k, &bits[k], sizeof bits[k]);
            int16_t *out = below + P * (t - lag);
            const V(&given)[K] = R == InkRaster::Rounding::EachSum ? error1 : down;
            if constexpr (Edge) {
                int16_t lanes[W];
                std::memcpy(lanes, given, sizeof lanes);
                std::memcpy(out, lanes + P * (g.rows - 1), P * sizeof(int16_t));
            } else if constexpr (P == 1) {
                *out = given[K - 1][L - 1];
            } else {
                const auto last = __builtin_shufflevector(given[K - 1], given[K - 1], L - 4, L - 3, L - 2, L - 1);
                std::memcpy(out, &last, sizeof last);
            }
        }
        chains = s;
    }
    // Steps [from, to), the idle ones apart.
    TW_KERNEL void runSteps(int from, int to)
    {
        const int fullFrom = g.rows == G ? 2 * (G - 1) : to, fullTo = g.rows == G ? g.n : to;
        const int a = std::clamp(fullFrom, from, to), b = std::clamp(fullTo, a, to);
        run<true>(from, a);
        run<false>(a, b);
        run<true>(b, to);
    }
    // Writes the last part word and two empty words after it.
    TW_KERNEL void endWords()
    {
        const int count = steps(), part = count & 15;
        uint16_t *word = g.words + W * (count >> 4);
        if (part) {
            TW_EACH_VECTOR
            for (int k = 0; k < K; ++k) {
                const V last = chains.bits[k] << (16 - part);
                std::memcpy(word + L * k, &last, sizeof last);
            }
            word += W;
        }
        std::memset(word, 0, 2 * W * sizeof(uint16_t));
    }
    // The values below the last row that are final after `t` steps.
    TW_KERNEL int doneBelow(int t) const { return t >= steps() ? g.n : std::clamp(t - 2 * g.rows + 1, 0, g.n); }
    TW_KERNEL bool lastRowGaveError() const
    {
        int16_t lanes[W];
        std::memcpy(lanes, chains.gave, sizeof lanes);
        bool any = false;
        for (int p = 0; p < P; ++p)
            any |= lanes[P * (g.rows - 1) + p] != 0;
        return any;
    }
};

// A group's progress as the threads share it: how far it has got, and the
// threads asleep until it gets further.
struct Signal {
    std::atomic<int> *done = nullptr;
    std::atomic<int> *sleepers = nullptr;
};
void waitFor(Signal above, int need);
void tell(Signal mine, int done);

// Dots [from, to) of the row above, once final: where row 0's pixel is set
// (black alone: every pixel), its ink replaces the error they give. Row 0
// takes step t's values at lanes 0 .. P - 1 of step t's staged values.
template <int P> void replaceCarried(const GroupSteps &g, int values, int from, int to)
{
    for (int t = std::max(from, g.replacesFrom); t < std::min(to, g.n); ++t)
        if (P == 1 || g.staged[std::size_t(values) * std::size_t(t >> g.halved) + InkRaster::Black] == 255)
            std::fill_n(g.above + P * t, P, int16_t(0));
}

// Diffuses a group a chunk of steps at a time, each once the group above
// (when there is one) has set the values its row 0 takes, telling the group
// below how far it has got. Answers whether the last row gave error below.
template <int P, class V, int K, InkRaster::Rounding R>
TW_KERNEL bool diffuseGroup(const GroupSteps &steps, int chunk, Signal above, Signal mine)
{
    GroupDiffusion<P, V, K, R> d{steps, {}};
    const int count = d.steps();
    for (int from = 0; from < count; from += chunk) {
        const int to = std::min(count, from + chunk);
        if (above.done)
            waitFor(above, std::min(steps.n, to));
        if (steps.replacesFrom < steps.n)
            replaceCarried<P>(steps, d.W, from, to);
        d.runSteps(from, to);
        tell(mine, d.doneBelow(to));
    }
    d.endWords();
    return d.lastRowGaveError();
}

using DiffuseGroup = bool (*)(const GroupSteps &, int, Signal, Signal);

template <int P, InkRaster::Rounding R> bool diffuseGroup8(const GroupSteps &steps, int chunk, Signal above, Signal mine)
{
    return diffuseGroup<P, Lanes8, 1, R>(steps, chunk, above, mine);
}

#if defined(__x86_64__)
template <int P, InkRaster::Rounding R>
__attribute__((target("avx2"))) bool diffuseGroup16(const GroupSteps &steps, int chunk, Signal above, Signal mine)
{
    return diffuseGroup<P, Lanes16, 1, R>(steps, chunk, above, mine);
}

template <int P, InkRaster::Rounding R>
__attribute__((target("avx512f,avx512bw,avx512vl"))) bool diffuseGroup32(const GroupSteps &steps, int chunk, Signal above,
                                                                         Signal mine)
{
    return diffuseGroup<P, Lanes32, kVectors32<P>, R>(steps, chunk, above, mine);
}
#endif

template <int P, InkRaster::Rounding R> DiffuseGroup diffusionOf(int lanes)
{
#if defined(__x86_64__)
    if (lanes == 32)
        return &diffuseGroup32<P, R>;
    if (lanes == 16)
        return &diffuseGroup16<P, R>;
#endif
    (void)lanes;
    return &diffuseGroup8<P, R>;
}

// The 8 bits of a byte each doubled to binary 01, the first bit highest.
constexpr std::array<uint16_t, 256> kSpread = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned b = 0; b < 8; ++b)
            t[v] |= uint16_t(((v >> b) & 1) << (2 * b));
    return t;
}();

// One lane's dots from a group's words into a dot row of lineBytes: Bits a
// dot, the first dot in the high bits, a dot as binary 1 or 01. Dot x of the
// row was taken at step x + skew; the words hold 0 past the row's last dot.
template <int Bits> void packLane(const uint16_t *words, int lanes, int skew, int lineBytes, uint8_t *out)
{
    const std::size_t stride = std::size_t(lanes);
    const uint16_t *w = words + std::size_t(skew >> 4) * stride;
    const int shift = 16 - (skew & 15);
    uint32_t high = *w;
    auto next = [&] {
        w += stride;
        const uint32_t low = *w;
        const uint32_t sixteen = ((high << 16 | low) >> shift) & 0xFFFFu;
        high = low;
        return Bits == 1 ? sixteen : uint32_t(kSpread[sixteen >> 8]) << 16 | kSpread[sixteen & 255];
    };
    constexpr int bytes = 2 * Bits; // of 16 dots
    const int whole = lineBytes / bytes;
    for (int k = 0; k < whole; ++k, out += bytes) {
        if constexpr (Bits == 1)
            qToBigEndian(uint16_t(next()), out);
        else
            qToBigEndian(next(), out);
    }
    if (const int rest = lineBytes - whole * bytes) {
        const uint32_t last = next();
        for (int i = 0; i < rest; ++i)
            out[i] = uint8_t(last >> (8 * (bytes - 1 - i)));
    }
}

// Waits until the group above has set its values below `need`. While the
// group above moves on (its last step is less than kStill old) the wait
// spins: that group is a chunk ahead and its next step comes within
// microseconds, far sooner than a sleeping thread is woken (tens to hundreds
// of microseconds on a virtual machine whose processors sleep). Once it
// stands still (its thread waits for a processor, or for the group above
// it; the band loop is drawing the next band) the thread sleeps until told,
// leaving its processor to the threads that work instead of burning it.
void waitFor(Signal above, int need)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto kStill = std::chrono::microseconds(20);
    int seen = above.done->load(std::memory_order_acquire);
    Clock::time_point moved = Clock::now();
    for (int spins = 1; seen < need; ++spins) {
#if defined(__SSE2__)
        _mm_pause();
#endif
        if (const int now = above.done->load(std::memory_order_acquire); now != seen) {
            seen = now;
            moved = Clock::now();
        } else if (spins % 16 == 0 && Clock::now() - moved > kStill) {
            break;
        }
    }
    if (seen >= need)
        return;
    // Counted before the last look, so that tell() either wakes this thread
    // or has already set what it sees.
    above.sleepers->fetch_add(1, std::memory_order_seq_cst);
    for (int seen = above.done->load(std::memory_order_seq_cst); seen < need; seen = above.done->load(std::memory_order_seq_cst))
        above.done->wait(seen, std::memory_order_acquire);
    above.sleepers->fetch_sub(1, std::memory_order_relaxed);
}

// Sets how far the group has got, waking the threads asleep on it: a wake-up
// is a system call, spent only when one sleeps.
void tell(Signal mine, int done)
{
    mine.done->store(done, std::memory_order_seq_cst);
    if (mine.sleepers->load(std::memory_order_seq_cst) > 0)
        mine.done->notify_all();
}

// Waits until a band has no groups left.
void waitForNone(std::atomic<int> &left)
{
    for (int l = left.load(std::memory_order_acquire); l > 0; l = left.load(std::memory_order_acquire))
        left.wait(l, std::memory_order_acquire);
}

} // namespace

const InkTables &InkTables::shared()
{
    static const InkTables tables = buildTables();
    return tables;
}

InkRaster::InkRaster(int threads, int lanes)
    : m_threads(std::clamp(threads > 0 ? threads : LaneWorkers::coreLanes(), 1, kMaxThreads))
{
    if (lanes != 8 && hasAvx2())
        m_laneCount = 16;
    if ((lanes == 0 || lanes == 32) && hasAvx512())
        m_laneCount = 32;
}

InkRaster::~InkRaster()
{
    // Set before the count moves, so that a thread that sees the count has
    // moved also sees the stop.
    m_stopping.store(true, std::memory_order_seq_cst);
    tell(Signal{&m_queuedGroups, &m_queueSleepers}, m_queuedGroups.load(std::memory_order_relaxed) + 1);
    for (std::thread &t : m_workers)
        t.join();
}

bool InkRaster::setUp(const Layout &layout)
{
    m_pageGroup = m_queuedGroups.load(std::memory_order_relaxed);
    if (m_ready && layout == m_layout) {
        std::fill_n(m_errors.get(), kRing * m_errorStride, int16_t(0));
        return true;
    }
    m_ready = false;
    m_layout = layout;
    m_scale = layout.doubled ? 2 : 1;
    m_dotsWide = std::max(layout.width, 0) * m_scale;
    const int bits = layout.bitsPerDot == 2 ? 2 : 1;
    m_lineBytes = int((std::size_t(m_dotsWide) + 7) / 8 * std::size_t(bits));
    m_dotStride = (std::size_t(m_lineBytes) + 7) / 8 * 8 + 8;
    m_dotRows = std::max(layout.bandRows, 0) * m_scale;
    // Room of two dots a row of a group before and after each ring row.
    m_errorRoom = std::size_t(2 * kMostValues);
    m_errorStride = std::size_t(m_dotsWide) * std::size_t(planes()) + 2 * m_errorRoom;
    m_stageSteps = std::size_t(m_dotsWide) + 2 * kMostValues;
    m_wordsPerLane = ((m_stageSteps + 15) / 16 + 3) * kMostValues;
    const auto threads = std::size_t(m_threads);
    m_dots.reset(static_cast<uint8_t *>(std::calloc(std::size_t(PlaneCount) * std::size_t(m_dotRows), m_dotStride)));
    m_errors.reset(static_cast<int16_t *>(std::calloc(kRing * m_errorStride, sizeof(int16_t))));
    // A thread's staged steps, then its converted pixel row and room after
    // it, each a whole number of the widest vectors.
    m_laneValues =
        (m_stageSteps + (std::size_t(std::max(layout.width, 0)) * 4 + kMostValues - 1) / kMostValues + 1) * kMostValues;
    m_pixels.reset(static_cast<int16_t *>(std::aligned_alloc(sizeof(Lanes32), threads * m_laneValues * sizeof(int16_t))));
    m_words.reset(static_cast<uint16_t *>(std::calloc(threads * m_wordsPerLane, sizeof(uint16_t))));
    // Room for the groups of every band in hand and one band more, so that
    // a group's entry is set only when nobody looks at the one before in it.
    m_progressCount = (kBandsInHand + 1) * (m_dotRows / 2 + 1);
    m_progress = std::make_unique<Progress[]>(std::size_t(m_progressCount));
    m_bandOfGroup = std::make_unique<int[]>(std::size_t(m_progressCount));
    m_halftoneGroup = halftoneGroupFor(layout);
    m_ready = m_dots && m_errors && m_pixels && m_words;
    if (m_ready)
        std::fill_n(m_pixels.get(), threads * m_laneValues, int16_t(0));
    // The threads start with the first page and stay for the next ones.
    for (int lane = int(m_workers.size()); m_threads > 1 && lane < m_threads; ++lane)
        m_workers.emplace_back([this, lane] { work(lane); });
    return m_ready;
}

int16_t *InkRaster::errors(int group) const
{
    return m_errors.get() + std::size_t(group & (kRing - 1)) * m_errorStride + m_errorRoom;
}

int InkRaster::queue(const PixelAccess &pixels, bool turned, int rows, const ImageRectSpans *spans,
                     const std::vector<uint8_t *> *placed)
{
    const int ticket = m_tickets++;
    Band &band = bandOf(ticket);
    {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [&] { return !band.inHand; });
        band.inHand = true;
    }
    band.pixels = &pixels;
    band.turned = turned;
    band.spans = m_layout.colour && m_layout.sepia ? spans : nullptr;
    band.placed = placed && !placed->empty() ? placed : nullptr;
    band.rows = std::clamp(rows, 0, m_layout.bandRows);
    band.groups = 0;
    band.replacesCarry = false;
    findFirstPixel(band);
    const int outRows = band.rows * m_scale;
    const int firstGroup = m_queuedGroups.load(std::memory_order_relaxed);
    // A band whose first row has ink follows on: whatever error the band
    // above gives, its rows are all halftoned. Any other needs to know.
    const bool followsOn = m_layout.carriesError && band.firstRow == 0 && outRows > 0 && m_dotsWide > 0;
    bool carried = followsOn;
    if (!followsOn) {
        waitForBandBefore(ticket);
        // A group queued on this page means a band before this one.
        carried = firstGroup > m_pageGroup && bandOf(ticket - 1).givesError;
        if (!m_layout.carriesError)
            std::fill_n(errors(firstGroup) - m_errorRoom, m_errorStride, int16_t(0));
    }
    // Rows above the first pixel that is not white, with no error coming
    // into them, give no dots and no error.
    band.startRow = carried ? 0 : band.firstRow;
    band.givesError = carried;
    clearDotRows(band, 0, std::min(band.startRow, band.rows) * m_scale);
    clearDotRows(band, outRows, m_dotRows);
    if (band.startRow < band.rows && m_dotsWide > 0) {
        const int groupRows = valuesAStep(m_laneCount, planes()) / planes();
        band.groups = (outRows - band.startRow * m_scale + groupRows - 1) / groupRows;
        band.replacesCarry = carried && band.firstRow == 0;
    }
    band.firstGroup = firstGroup;
    band.left.store(band.groups, std::memory_order_relaxed);
    for (int g = firstGroup; g < firstGroup + band.groups; ++g) {
        m_progress[std::size_t(g % m_progressCount)].done.store(0, std::memory_order_relaxed);
        m_bandOfGroup[std::size_t(g % m_progressCount)] = ticket;
    }
    if (band.groups > 0)
        tell(Signal{&m_queuedGroups, &m_queueSleepers}, firstGroup + band.groups);
    // With no threads of its own, the caller halftones the band now.
    if (m_workers.empty()) {
        for (int group = takeGroup(false); group >= 0; group = takeGroup(false))
            runGroup(0, group);
    }
    return ticket;
}

bool InkRaster::finish(int ticket)
{
    Band &band = bandOf(ticket);
    waitForNone(band.left);
    const bool white = band.firstRow >= band.rows;
    {
        std::lock_guard lock(m_mutex);
        band.inHand = false;
    }
    m_released.notify_all();
    return white;
}

void InkRaster::waitForBandBefore(int ticket)
{
    if (ticket > 0)
        waitForNone(bandOf(ticket - 1).left);
}

void InkRaster::work(int lane)
{
    LaneWorkers::bindToProcessor(lane, m_threads);
    for (int group = takeGroup(true); group >= 0; group = takeGroup(true))
        runGroup(lane, group);
}

int InkRaster::takeGroup(bool wait)
{
    int next = m_nextGroup.load(std::memory_order_relaxed);
    for (;;) {
        if (m_stopping.load(std::memory_order_acquire))
            return -1;
        if (next < m_queuedGroups.load(std::memory_order_acquire)) {
            if (m_nextGroup.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel))
                return m_stopping.load(std::memory_order_acquire) ? -1 : next;
            continue;
        }
        if (!wait)
            return -1;
        waitFor(Signal{&m_queuedGroups, &m_queueSleepers}, next + 1);
        next = m_nextGroup.load(std::memory_order_relaxed);
    }
}

void InkRaster::runGroup(int lane, int group)
{
    Band &band = bandOf(m_bandOfGroup[std::size_t(group % m_progressCount)]);
    (this->*m_halftoneGroup)(band, lane, group);
    if (band.left.fetch_sub(1, std::memory_order_acq_rel) == 1)
        band.left.notify_all();
}

void InkRaster::findFirstPixel(Band &band) const
{
    const int width = m_layout.width;
    for (int row = 0; row < band.rows; ++row) {
        int from = firstNonWhite(printedRow(*band.pixels, band.turned, row), width);
        if (band.spans && band.spans->begin(row) != band.spans->end(row))
            from = std::min(from, std::max(band.spans->begin(row)->begin, 0));
        if (from < width) {
            band.firstRow = row;
            band.firstColumn = from;
            return;
        }
    }
    band.firstRow = band.rows;
    band.firstColumn = width;
}

void InkRaster::convertPixelRow(const Band &band, int row, int16_t *out) const
{
    const int width = m_layout.width;
    const int from = row < band.firstRow ? width : row == band.firstRow ? band.firstColumn : 0;
    std::fill_n(out, std::size_t(from) * std::size_t(planes()), int16_t(0));
    if (from >= width)
        return;
    const ImageRectSpans::Span *span = band.spans ? band.spans->begin(row) : nullptr;
    const ImageRectSpans::Span *spanEnd = band.spans ? band.spans->end(row) : nullptr;
    convertPixels(printedRow(*band.pixels, band.turned, row), from, width, m_layout.colour, span, spanEnd, out);
}

namespace {

// A row's converted pixels into the lanes of its dot row, pixel x at step
// x + skew (the row's own lanes at `to`), W values a step.
template <int P> void stage(const int16_t *pixels, int width, int16_t *to, int values)
{
    for (int x = 0; x < width; ++x)
        std::memcpy(to + std::size_t(values) * std::size_t(x), pixels + P * x, P * sizeof(int16_t));
}

// The same for both dot rows j and j + 1 of a doubled pixel row, at pairs of
// steps: row j takes pixel x at x + j, row j + 1 at x + j + 1, so each pair
// of steps holds pixels x and x - 1 side by side. Pixels -1 and width are
// read (the buffer has room on both sides) into lanes that are idle.
template <int P> void stagePair(const int16_t *pixels, int width, int16_t *to, int values)
{
    using Two = std::conditional_t<P == 4, Lanes8, TwoValues>;
    for (int x = 0; x <= width; ++x) {
        Two two;
        std::memcpy(&two, pixels + P * (x - 1), sizeof two);
        if constexpr (P == 4)
            two = __builtin_shufflevector(two, two, 4, 5, 6, 7, 0, 1, 2, 3);
        else
            two = __builtin_shufflevector(two, two, 1, 0);
        std::memcpy(to + std::size_t(values) * std::size_t(x), &two, sizeof two);
    }
}

} // namespace

template <int P, int Scale, int Bits, InkRaster::Rounding R> void InkRaster::halftoneGroup(Band &band, int lane, int group)
{
    const int W = valuesAStep(m_laneCount, P), G = W / P;
    const int n = m_dotsWide;
    const int inBand = group - band.firstGroup;
    const int firstDotRow = band.startRow * Scale + G * inBand;
    const int rows = std::min(G, band.rows * Scale - firstDotRow);
    int16_t *staged = m_pixels.get() + std::size_t(lane) * m_laneValues;
    int16_t *pixels = staged + m_stageSteps * kMostValues;
    uint16_t *words = m_words.get() + std::size_t(lane) * m_wordsPerLane;
    for (int j = 0; j < rows; j += Scale) {
        convertPixelRow(band, (firstDotRow + j) / Scale, pixels);
        if (Scale == 2 && j + 1 < rows)
            stagePair<P>(pixels, m_layout.width, staged + std::size_t(j * W + P * j), W);
        else
            stage<P>(pixels, m_layout.width, staged + std::size_t((2 / Scale) * j * W + P * j), W);
    }
    // The ink of row 0's pixels replaces the error carried into the band.
    const int replacesFrom = firstDotRow == 0 && band.replacesCarry ? Scale * std::max(band.firstColumn, 0) : n;
    const GroupSteps steps{staged, Scale - 1, errors(group), errors(group + 1), words, n, rows, replacesFrom};
    Progress &mine = m_progress[std::size_t(group % m_progressCount)];
    Progress &before = m_progress[std::size_t((group + m_progressCount - 1) % m_progressCount)];
    const Signal above = group > m_pageGroup ? Signal{&before.done, &before.sleepers} : Signal{};
    const bool gave = diffusionOf<P, R>(m_laneCount)(steps, kChunk, above, Signal{&mine.done, &mine.sleepers});
    for (int j = 0; j < rows; ++j)
        for (int p = 0; p < P; ++p)
            packLane<Bits>(words + P * j + p, W, 2 * j, m_lineBytes, dotRow(band, PlaneCount - P + p, firstDotRow + j));
    if (inBand == band.groups - 1)
        band.givesError = m_layout.carriesError && gave;
}

void (InkRaster::*InkRaster::halftoneGroupFor(const Layout &layout))(Band &, int, int)
{
    using enum Rounding;
    const bool colour = layout.colour, doubled = layout.doubled, two = layout.bitsPerDot == 2;
    // The printers that round each sum send one bit a dot, undoubled.
    if (layout.rounding == EachSum)
        return colour ? &InkRaster::halftoneGroup<4, 1, 1, EachSum> : &InkRaster::halftoneGroup<1, 1, 1, EachSum>;
    if (two)
        return colour ? (doubled ? &InkRaster::halftoneGroup<4, 2, 2, Shares> : &InkRaster::halftoneGroup<4, 1, 2, Shares>)
                      : (doubled ? &InkRaster::halftoneGroup<1, 2, 2, Shares> : &InkRaster::halftoneGroup<1, 1, 2, Shares>);
    return colour ? (doubled ? &InkRaster::halftoneGroup<4, 2, 1, Shares> : &InkRaster::halftoneGroup<4, 1, 1, Shares>)
                  : (doubled ? &InkRaster::halftoneGroup<1, 2, 1, Shares> : &InkRaster::halftoneGroup<1, 1, 1, Shares>);
}

uint8_t *InkRaster::dotRow(const Band &band, int plane, int row)
{
    if (band.placed) {
        if (uint8_t *placed = (*band.placed)[std::size_t(plane) * std::size_t(m_dotRows) + std::size_t(row)])
            return placed;
    }
    return const_cast<uint8_t *>(dots(plane, row));
}

void InkRaster::clearDotRows(const Band &band, int from, int to)
{
    for (int plane = firstPlane(); plane < PlaneCount; ++plane)
        for (int r = from; r < to; ++r)
            std::memset(dotRow(band, plane, r), 0, band.placed ? std::size_t(m_lineBytes) : m_dotStride);
}

} // namespace tw
