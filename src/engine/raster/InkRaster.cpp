#include "engine/raster/InkRaster.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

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
    int16_t value[InkRaster::PlaneCount];   // yellow, cyan, magenta, black
    bool set;                               // replaces what the planes hold
};

template <bool Sepia>
inline Ink colourInk(uint32_t rgb, const InkTables &t)
{
    int r = t.tone[rgb >> 16], g = t.tone[(rgb >> 8) & 255], b = t.tone[rgb & 255];
    if (Sepia) {
        const int i = 30 * r + 59 * g + 11 * b;   // 100 I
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

// Pixels [from, to) of a printed row into the planes' rows (two rows and two
// values a pixel when doubled). A row holds the planes in use interleaved:
// dot i of plane p at [i * planes + p], colour in the order of InkRaster::Plane.
template <bool Colour, bool Sepia, int Scale>
void convertRun(PixelRun run, int from, int to, int16_t *const rows[2])
{
    const InkTables &t = InkTables::shared();
    const uint8_t *p = run.first + run.step * from;
    // The pixel's ink is worked out once and written into its Scale x Scale dots.
    for (int x = from; x < to; ++x, p += run.step) {
        const uint32_t rgb = PixelAccess::rgbAt(p);
        if constexpr (Colour) {
            const Ink ink = colourInk<Sepia>(rgb, t);
            for (int s = 0; s < Scale; ++s)
                for (int d = 0; d < Scale; ++d) {
                    int16_t *v = rows[s] + (Scale * x + d) * InkRaster::PlaneCount;
                    for (int plane = 0; plane < InkRaster::PlaneCount; ++plane)
                        v[plane] = int16_t(ink.value[plane] + (ink.set ? 0 : v[plane]));
                }
        } else {
            const int16_t black = blackInk(rgb, t);
            for (int s = 0; s < Scale; ++s)
                for (int d = 0; d < Scale; ++d)
                    rows[s][Scale * x + d] = black;
        }
    }
}

template <int Scale>
void convertPixels(PixelRun run, int from, int width, bool colour, const ImageRectSpans::Span *span,
                   const ImageRectSpans::Span *spanEnd, int16_t *const rows[2])
{
    if (!colour) {
        convertRun<false, false, Scale>(run, from, width, rows);
        return;
    }
    int x = from;
    for (; span != spanEnd; ++span) {
        const int begin = std::max(span->begin, x);
        if (span->end <= begin)
            continue;
        convertRun<true, false, Scale>(run, x, begin, rows);
        convertRun<true, true, Scale>(run, begin, span->end, rows);
        x = span->end;
    }
    convertRun<true, false, Scale>(run, x, width, rows);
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

inline void storeWord(uint8_t *out, uint64_t word)
{
    qToBigEndian(word, out);
}

// The right, below-left, below and below-right shares of an error:
// trunc(5e/16) and trunc(3e/16).
template <class T>
inline T shareOf(T e, int weight)
{
    const T w = e * weight;
    return (w + ((w >> 31) & 15)) >> 4;
}

// Four planes' values of one dot, as stored and as worked on.
using FourValues = int16_t __attribute__((vector_size(8)));
using FourPlanes = int __attribute__((vector_size(16)));

// Diffuses one row of n values of P planes (interleaved) into dots (packed
// Bits a dot, first dot in the high bits, one dot row a plane) and, with
// Below, into the next row. V holds the P planes' values of one dot (int for
// one plane; a vector of four for four, so that their chains run together).
// Answers whether any error went below.
template <int Bits, bool Below, int P, class V>
bool diffuseRow(const int16_t *cur, int16_t *next, int n, uint8_t *const *dots)
{
    auto load = [](const int16_t *at) {
        if constexpr (P == 1) {
            return V(*at);
        } else {
            FourValues h;
            std::memcpy(&h, at, sizeof h);
            return __builtin_convertvector(h, V);
        }
    };
    auto store = [](int16_t *at, V v) {
        if constexpr (P == 1) {
            *at = int16_t(v);
        } else {
            const FourValues h = __builtin_convertvector(v, FourValues);
            std::memcpy(at, &h, sizeof h);
        }
    };
    constexpr int kPerWord = 64 / Bits;
    V carry{}, belowLeft{}, belowHere{}, given{};
    uint64_t word[P] = {};
    int filled = 0;
    std::size_t out = 0;
    for (int x = 0; x < n; ++x) {
        const V v = load(cur + x * P) + carry;
        V dot;   // 1 or 0 (a vector comparison gives -1 or 0)
        if constexpr (P == 1)
            dot = v >= 128;
        else
            dot = -(v >= 128);
        const V e = v - (dot * 255);
        const V f5 = shareOf(e, 5), f3 = shareOf(e, 3);
        carry = f5;
        if constexpr (Below) {
            if (x > 0)
                store(next + (x - 1) * P, load(next + (x - 1) * P) + belowLeft + f3);
            belowLeft = belowHere + f5;
            belowHere = f3;
            given |= f5;
        }
        for (int p = 0; p < P; ++p) {
            if constexpr (P == 1)
                word[p] = (word[p] << Bits) | uint64_t(dot);
            else
                word[p] = (word[p] << Bits) | uint64_t(dot[p]);
        }
        if (++filled == kPerWord) {
            for (int p = 0; p < P; ++p) {
                storeWord(dots[p] + out, word[p]);
                word[p] = 0;
            }
            out += 8;
            filled = 0;
        }
    }
    if constexpr (Below) {
        if (n > 0)
            store(next + (n - 1) * P, load(next + (n - 1) * P) + belowLeft);
    }
    for (int p = 0; p < P; ++p)
        if (filled)
            storeWord(dots[p] + out, word[p] << (Bits * (kPerWord - filled)));
    if constexpr (P == 1)
        return given != 0;
    else
        return (given[0] | given[1] | given[2] | given[3]) != 0;
}

template <int Bits>
bool diffuseRow(int planes, bool below, const int16_t *cur, int16_t *next, int n, uint8_t *const *dots)
{
    if (planes == 1)
        return below ? diffuseRow<Bits, true, 1, int>(cur, next, n, dots)
                     : diffuseRow<Bits, false, 1, int>(cur, next, n, dots);
    return below ? diffuseRow<Bits, true, 4, FourPlanes>(cur, next, n, dots)
                 : diffuseRow<Bits, false, 4, FourPlanes>(cur, next, n, dots);
}

} // namespace

const InkTables &InkTables::shared()
{
    static const InkTables tables = buildTables();
    return tables;
}

bool InkRaster::setUp(const Layout &layout)
{
    m_ringBase = 0;
    m_dirty.fill(false);
    if (m_ready && layout == m_layout) {
        std::fill_n(m_values.get(), 4 * valuesWide(), int16_t(0));
        return true;
    }
    m_ready = false;
    m_layout = layout;
    m_scale = layout.doubled ? 2 : 1;
    m_dotsWide = layout.width * m_scale;
    const int bits = layout.bitsPerDot;
    m_lineBytes = int((std::size_t(m_dotsWide) + 7) / 8 * std::size_t(bits));
    m_dotStride = (std::size_t(m_lineBytes) + 7) / 8 * 8 + 8;
    m_dotRows = layout.bandRows * m_scale;
    m_dots.reset(static_cast<uint8_t *>(std::calloc(std::size_t(PlaneCount) * std::size_t(m_dotRows), m_dotStride)));
    m_values.reset(static_cast<int16_t *>(std::calloc(4 * std::max<std::size_t>(valuesWide(), 1), sizeof(int16_t))));
    m_ready = m_dots && m_values;
    return m_ready;
}

bool InkRaster::convert(const PixelAccess &band, bool turned, int rows, const ImageRectSpans *spans)
{
    m_skipping = true;
    rows = std::clamp(rows, 0, m_layout.bandRows);
    const int outRows = rows * m_scale;
    if (rows > 0)
        convertRow(band, turned, 0, spans);
    for (int i = 0; i < rows; ++i) {
        if (i + 1 < rows)
            convertRow(band, turned, i + 1, spans);
        for (int s = 0; s < m_scale; ++s) {
            const int r = i * m_scale + s;
            halftoneRow(r, r == outRows - 1);
        }
    }
    for (int plane = firstPlane(); plane < PlaneCount; ++plane)
        for (int r = outRows; r < m_dotRows; ++r)
            std::memset(dotRow(plane, r), 0, m_dotStride);
    if (m_layout.carriesError)
        m_ringBase = slot(outRows);
    return m_skipping;
}

void InkRaster::convertRow(const PixelAccess &band, bool turned, int row, const ImageRectSpans *spans)
{
    const PixelRun run = printedRow(band, turned, row);
    const bool sepia = m_layout.colour && m_layout.sepia && spans;
    const ImageRectSpans::Span *span = sepia ? spans->begin(row) : nullptr;
    const ImageRectSpans::Span *spanEnd = sepia ? spans->end(row) : nullptr;
    int from = 0;
    if (m_skipping) {
        from = firstNonWhite(run, m_layout.width);
        if (span != spanEnd)
            from = std::min(from, std::max(span->begin, 0));
        if (from >= m_layout.width)
            return;
        m_skipping = false;
    }
    int16_t *rows[2] = {};
    for (int s = 0; s < m_scale; ++s)
        rows[s] = values(row * m_scale + s);
    for (int s = 0; s < m_scale; ++s)
        m_dirty[size_t(slot(row * m_scale + s))] = true;
    if (m_scale == 2)
        convertPixels<2>(run, from, m_layout.width, m_layout.colour, span, spanEnd, rows);
    else
        convertPixels<1>(run, from, m_layout.width, m_layout.colour, span, spanEnd, rows);
}

void InkRaster::halftoneRow(int r, bool last)
{
    const int first = firstPlane();
    if (!m_dirty[size_t(slot(r))]) {
        for (int plane = first; plane < PlaneCount; ++plane)
            std::memset(dotRow(plane, r), 0, m_dotStride);
        return;
    }
    const bool below = !last || m_layout.carriesError;
    uint8_t *out[PlaneCount];
    for (int plane = first; plane < PlaneCount; ++plane)
        out[plane - first] = dotRow(plane, r);
    const int planes = PlaneCount - first;
    const bool given = m_layout.bitsPerDot == 2 ? diffuseRow<2>(planes, below, values(r), values(r + 1), m_dotsWide, out)
                                                : diffuseRow<1>(planes, below, values(r), values(r + 1), m_dotsWide, out);
    std::fill_n(values(r), valuesWide(), int16_t(0));
    m_dirty[size_t(slot(r))] = false;
    if (given)
        m_dirty[size_t(slot(r + 1))] = true;
}

} // namespace tw
