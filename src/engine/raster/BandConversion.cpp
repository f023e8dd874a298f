#include "engine/raster/BandConversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tw {

namespace {

// The first integer i with i >= v, kept within [lo, hi].
int ceilClamped(float v, int lo, int hi)
{
    const double c = std::ceil(double(v));
    if (!(c > lo))   // NaN too
        return lo;
    return c >= hi ? hi : int(c);
}

// `count` pixels of native words 0xFFRRGGBB as R, G, B bytes, four pixels
// into three words at a time; answers the AND of the words.
uint32_t packRgbWords(const uint8_t *__restrict in, uint8_t *__restrict out, int count)
{
    const auto rgb = [](uint32_t v) { return ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16); };
    uint32_t all = 0xFFFFFFFFu;
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 4 <= count; x += 4) {
            uint32_t w[4];
            std::memcpy(w, in + 4 * x, sizeof w);
            all &= w[0] & w[1] & w[2] & w[3];
            const uint32_t a = rgb(w[0]), b = rgb(w[1]), c = rgb(w[2]), d = rgb(w[3]);
            const uint32_t packed[3] = {a | b << 24, b >> 8 | c << 16, c >> 16 | d << 8};
            std::memcpy(out + 3 * x, packed, sizeof packed);
        }
    }
    for (; x < count; ++x) {
        uint32_t w;
        std::memcpy(&w, in + 4 * x, 4);
        all &= w;
        out[3 * x] = uint8_t(w >> 16);
        out[3 * x + 1] = uint8_t(w >> 8);
        out[3 * x + 2] = uint8_t(w);
    }
    return all;
}

} // namespace

CGRect turnedRect(CGRect flipped, CGRect contentRect)
{
    const float h = std::floor(contentRect.size.height);
    return CGRectApplyAffineTransform(flipped, CGAffineTransformMake(0, 1, -1, 0, h, 0));
}

PixelRun printedRow(const PixelAccess &band, bool turned, int row)
{
    const std::ptrdiff_t pixel = bytesPerPixel(band.format());
    if (!turned)
        return {band.row(row), pixel};
    return {band.row(band.height() - 1) + pixel * row, -std::ptrdiff_t(band.bytesPerRow())};
}

void ImageRectSpans::build(const CGRect *rects, unsigned count, CGRect contentRect, int width, int firstRow,
                           int rows, bool turned)
{
    m_spans.clear();
    m_rowStart.assign(size_t(std::max(rows, 0)) + 1, 0);
    if (!rects || count == 0 || rows <= 0)
        return;

    m_boxes.clear();
    const float h = std::floor(contentRect.size.height);
    const CGAffineTransform flip = CGAffineTransformMake(1, 0, 0, -1, 0, h);
    const int lastRow = firstRow + rows;
    for (unsigned i = 0; i < count; ++i) {
        CGRect f = CGRectApplyAffineTransform(rects[i], flip);
        if (turned)
            f = turnedRect(f, contentRect);
        const Box b = {ceilClamped(f.origin.x, 0, width), ceilClamped(f.origin.x + f.size.width, 0, width),
                       ceilClamped(f.origin.y, firstRow, lastRow),
                       ceilClamped(f.origin.y + f.size.height, firstRow, lastRow)};
        if (b.x0 < b.x1 && b.y0 < b.y1)
            m_boxes.push_back(b);
    }

    for (int i = 0; i < rows; ++i) {
        const int row = firstRow + i;
        m_scratch.clear();
        for (const Box &b : m_boxes)
            if (row >= b.y0 && row < b.y1)
                m_scratch.push_back({b.x0, b.x1});
        std::sort(m_scratch.begin(), m_scratch.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
        for (const Span &s : m_scratch) {
            if (int(m_spans.size()) > m_rowStart[size_t(i)] && m_spans.back().end >= s.begin)
                m_spans.back().end = std::max(m_spans.back().end, s.end);
            else
                m_spans.push_back(s);
        }
        m_rowStart[size_t(i) + 1] = int(m_spans.size());
    }
}

void sepiaTone(uint8_t r, uint8_t g, uint8_t b, uint8_t out[3])
{
    const float grey = 0.299f * float(r) + 0.587f * float(g) + 0.114f * float(b);
    out[0] = uint8_t(grey * 240.0f / 255.0f);
    out[1] = uint8_t(grey * 200.0f / 255.0f);
    out[2] = uint8_t(grey * 145.0f / 255.0f);
}

bool convertRgbRow(const PixelAccess &band, int y, uint8_t *out, const ImageRectSpans::Span *spans,
                   const ImageRectSpans::Span *spansEnd)
{
    const int width = band.width();
    unsigned all = 255;
    const uint8_t *row = band.row(y);
    auto copy = [&](int from, int to) {
        uint8_t *o = out + 3 * from;
        if (band.format() == PixelFormat::RGB32) {
            const uint32_t words = packRgbWords(row + 4 * from, o, to - from);
            all &= (words & 0xFFFFFFu) == 0xFFFFFFu ? 255u : 0u;
            return;
        }
        for (int x = from; x < to; ++x, o += 3) {
            const uint8_t r = band.red(x, y), g = band.green(x, y), b = band.blue(x, y);
            all &= unsigned(r & g & b);
            o[0] = r;
            o[1] = g;
            o[2] = b;
        }
    };
    int x = 0;
    bool toned = false;
    for (const ImageRectSpans::Span *s = spans; s != spansEnd; ++s) {
        copy(x, s->begin);
        for (int c = s->begin; c < s->end; ++c)
            sepiaTone(band.red(c, y), band.green(c, y), band.blue(c, y), out + 3 * c);
        toned = toned || s->end > s->begin;
        x = s->end;
    }
    copy(x, width);
    return all == 255 && !toned;
}

bool copyGreyRow(const PixelAccess &band, int y, uint8_t *out)
{
    const uint8_t *row = band.row(y);
    const int width = band.width();
    unsigned all = 255;
    for (int x = 0; x < width; ++x) {
        all &= row[x];
        out[x] = row[x];
    }
    return all == 255;
}

bool invertGreyRow(const PixelAccess &band, int y, uint8_t *out)
{
    const uint8_t *row = band.row(y);
    const int width = band.width();
    unsigned ink = 0;
    for (int x = 0; x < width; ++x) {
        const uint8_t v = uint8_t(255 - row[x]);
        ink |= v;
        out[x] = v;
    }
    return ink == 0;
}

} // namespace tw
