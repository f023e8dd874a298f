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

// Pixels [from, to) of a printed row into the planes' rows (two each and two
// values a pixel when doubled).
template <bool Colour, bool Sepia, int Scale>
void convertRun(PixelRun run, int from, int to, int16_t *const rows[InkRaster::PlaneCount][2])
{
    const InkTables &t = InkTables::shared();
    const uint8_t *p = run.first + run.step * from;
    for (int x = from; x < to; ++x, p += run.step) {
        const uint32_t rgb = PixelAccess::rgbAt(p);
        if constexpr (Colour) {
            const Ink ink = colourInk<Sepia>(rgb, t);
            for (int plane = 0; plane < InkRaster::PlaneCount; ++plane)
                for (int s = 0; s < Scale; ++s)
                    for (int d = 0; d < Scale; ++d) {
                        int16_t &v = rows[plane][s][Scale * x + d];
                        v = int16_t(ink.set ? ink.value[plane] : v + ink.value[plane]);
                    }
        } else {
            const int16_t k = blackInk(rgb, t);
            for (int s = 0; s < Scale; ++s)
                for (int d = 0; d < Scale; ++d)
                    rows[InkRaster::Black][s][Scale * x + d] = k;
        }
    }
}

template <int Scale>
void convertPixels(PixelRun run, int from, int width, bool colour, const ImageRectSpans::Span *span,
                const ImageRectSpans::Span *spanEnd, int16_t *const rows[InkRaster::PlaneCount][2])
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

// Diffuses one row of n values into dots (packed Bits a dot, first dot in
// the high bits) and, with Below, into the next row. Answers whether any
// error went below.
template <int Bits, bool Below>
bool diffuseRow(int16_t *cur, int16_t *next, int n, uint8_t *dots)
{
    constexpr int kPerWord = 64 / Bits;
    int carry = 0;          // to the right
    int belowLeft = 0;      // gathered for next[x - 1]
    int belowHere = 0;      // gathered for next[x]
    int given = 0;
    uint64_t word = 0;
    int filled = 0;
    for (int x = 0; x < n; ++x) {
        const int v = cur[x] + carry;
        const int dot = v >= 128;
        const int e = v - (255 & -dot);
        const int f5 = (5 * e) / 16, f3 = (3 * e) / 16;
        carry = f5;
        if constexpr (Below) {
            if (x > 0)
                next[x - 1] = int16_t(next[x - 1] + belowLeft + f3);
            belowLeft = belowHere + f5;
            belowHere = f3;
            given |= f5;
        }
        word = (word << Bits) | uint64_t(dot);
        if (++filled == kPerWord) {
            storeWord(dots, word);
            dots += 8;
            word = 0;
            filled = 0;
        }
    }
    if constexpr (Below) {
        if (n > 0)
            next[n - 1] = int16_t(next[n - 1] + belowLeft);
    }
    if (filled)
        storeWord(dots, word << (Bits * (kPerWord - filled)));
    return given != 0;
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
        std::fill_n(m_values.get(), std::size_t(PlaneCount) * 4 * std::size_t(m_dotsWide), int16_t(0));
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
    m_values.reset(static_cast<int16_t *>(
        std::calloc(std::size_t(PlaneCount) * 4 * std::size_t(std::max(m_dotsWide, 1)), sizeof(int16_t))));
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
    int16_t *rows[PlaneCount][2] = {};
    for (int plane = firstPlane(); plane < PlaneCount; ++plane)
        for (int s = 0; s < m_scale; ++s)
            rows[plane][s] = values(plane, row * m_scale + s);
    for (int s = 0; s < m_scale; ++s)
        m_dirty[size_t(slot(row * m_scale + s))] = true;
    if (m_scale == 2)
        convertPixels<2>(run, from, m_layout.width, m_layout.colour, span, spanEnd, rows);
    else
        convertPixels<1>(run, from, m_layout.width, m_layout.colour, span, spanEnd, rows);
}

void InkRaster::halftoneRow(int r, bool last)
{
    const bool below = !last || m_layout.carriesError;
    const bool dirty = m_dirty[size_t(slot(r))];
    bool given = false;
    for (int plane = firstPlane(); plane < PlaneCount; ++plane) {
        uint8_t *out = dotRow(plane, r);
        if (!dirty) {
            std::memset(out, 0, m_dotStride);
            continue;
        }
        int16_t *cur = values(plane, r);
        int16_t *next = values(plane, r + 1);
        if (m_layout.bitsPerDot == 2)
            given |= below ? diffuseRow<2, true>(cur, next, m_dotsWide, out)
                           : diffuseRow<2, false>(cur, next, m_dotsWide, out);
        else
            given |= below ? diffuseRow<1, true>(cur, next, m_dotsWide, out)
                           : diffuseRow<1, false>(cur, next, m_dotsWide, out);
        std::fill_n(cur, m_dotsWide, int16_t(0));
    }
    m_dirty[size_t(slot(r))] = false;
    if (given)
        m_dirty[size_t(slot(r + 1))] = true;
}

} // namespace tw
