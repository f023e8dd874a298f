/*
 * Converts rows of a rendered band to packed RGB, to separate R, G and B planes or to grey bytes,
 * and tells for each row whether it is all white. ImageRectSpans::build first turns image
 * rectangles into sorted column spans per row. The RGB converters then take such spans, toning the
 * pixels inside them sepia and copying those between them. White is found without early exits, by
 * ANDing all pixels while they are copied. The vector loops only speed this up: each leaves its
 * remaining pixels to the plainer loops after it.
 */
#include "engine/raster/BandConversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tw {

namespace {

// The first integer i with i >= v, kept within [lo, hi].
int ceilClamped(float v, int lo, int hi)
{
    const double c = std::ceil(double(v));
    if (!(c > lo)) // NaN too
        return lo;
    // The comparison is made in double, before the cast, because converting a value too large for
    // an int would be undefined. Within the limits 3.2 gives 4 and 3.0 stays 3.
    return c >= hi ? hi : int(c);
}

#if defined(__x86_64__)
// The same with one byte shuffle for four pixels; x runs up to where a
// 16-byte store still ends inside the row.
__attribute__((target("ssse3"))) uint32_t packRgbWordsShuffled(const uint8_t *in, uint8_t *out, int count, int &x)
{
    // In memory a pixel is B, G, R, A, so 2, 1, 0 picks R, G, B and skips A. An index of -128
    // writes a zero byte, which leaves the last four of the 16 bytes zero.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -128, -128, -128, -128);
    __m128i all = _mm_set1_epi32(-1);
    // A step yields 12 bytes but stores 16, so six pixels (18 bytes) must be left; five would give
    // only 15. The four extra zero bytes are overwritten by the pixels that follow.
    for (; x + 6 <= count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 4 * x));
        all = _mm_and_si128(all, pixels);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x), _mm_shuffle_epi8(pixels, order));
    }
    // Folds the four words into one: 0x4E swaps the 64-bit halves and 0xB1 swaps neighbouring
    // words, after which the lowest word holds the AND of all four.
    all = _mm_and_si128(all, _mm_shuffle_epi32(all, 0x4E));
    all = _mm_and_si128(all, _mm_shuffle_epi32(all, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(all));
}

// Eight pixels a step: each half shuffled, then the two 12-byte halves
// joined.
__attribute__((target("avx2"))) uint32_t packRgbWordsShuffled8(const uint8_t *in, uint8_t *out, int count, int &x)
{
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -128, -128, -128, -128, 2, 1, 0, 6, 5, 4, 10,
                                           9, 8, 14, 13, 12, -128, -128, -128, -128);
    // The byte shuffle cannot cross the 128-bit halves, so each half ends in a zero word. Taking
    // words 0, 1, 2, 4, 5, 6 closes the gap and makes 24 bytes in a row; the two words after them
    // are zero.
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    __m256i all = _mm256_set1_epi32(-1);
    // Here 32 bytes are stored for 24 useful ones, so 11 pixels (33 bytes) must be left; ten would
    // give only 30.
    for (; x + 11 <= count; x += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 4 * x));
        all = _mm256_and_si256(all, pixels);
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, order), join);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 3 * x), packed);
    }
    __m128i half = _mm_and_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
    half = _mm_and_si128(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_and_si128(half, _mm_shuffle_epi32(half, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(half));
}

// Sixteen RGB32 pixels a step into R, G and B planes: each quarter's
// bytes shuffled into its B, G, R and A words, the words of the four
// quarters then gathered per plane. Answers the AND of the words.
__attribute__((target("ssse3"))) uint32_t splitRgbWordsShuffled(const uint8_t *in, uint8_t *r, uint8_t *g, uint8_t *b, int count,
                                                                int &x)
{
    // Groups the bytes of four pixels by channel: four B, four G, four R, then four A.
    const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    __m128i all = _mm_set1_epi32(-1);
    // Each plane gets exactly 16 bytes a step, so unlike the packed loops this one needs no spare
    // pixels beyond its own.
    for (; x + 16 <= count; x += 16) {
        const auto *p = reinterpret_cast<const __m128i *>(in + 4 * x);
        const __m128i q0 = _mm_loadu_si128(p), q1 = _mm_loadu_si128(p + 1);
        const __m128i q2 = _mm_loadu_si128(p + 2), q3 = _mm_loadu_si128(p + 3);
        all = _mm_and_si128(all, _mm_and_si128(_mm_and_si128(q0, q1), _mm_and_si128(q2, q3)));
        const __m128i s0 = _mm_shuffle_epi8(q0, order), s1 = _mm_shuffle_epi8(q1, order);
        const __m128i s2 = _mm_shuffle_epi8(q2, order), s3 = _mm_shuffle_epi8(q3, order);
        // The low unpack pairs the B and G words of two quarters, the high one their R and A
        // words. The 64-bit unpacks below then join four words of one channel; A is never stored.
        const __m128i bg01 = _mm_unpacklo_epi32(s0, s1), ra01 = _mm_unpackhi_epi32(s0, s1);
        const __m128i bg23 = _mm_unpacklo_epi32(s2, s3), ra23 = _mm_unpackhi_epi32(s2, s3);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b + x), _mm_unpacklo_epi64(bg01, bg23));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(g + x), _mm_unpackhi_epi64(bg01, bg23));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(r + x), _mm_unpacklo_epi64(ra01, ra23));
    }
    all = _mm_and_si128(all, _mm_shuffle_epi32(all, 0x4E));
    all = _mm_and_si128(all, _mm_shuffle_epi32(all, 0xB1));
    return uint32_t(_mm_cvtsi128_si32(all));
}

#endif

// `count` pixels of native words 0xFFRRGGBB as R, G, B bytes, four pixels
// at a time; answers the AND of the words.
uint32_t packRgbWords(const uint8_t *__restrict in, uint8_t *__restrict out, int count)
{
    // Swaps R and B and drops the top byte: 0xFF112233 becomes 0x00332211, which a little-endian
    // store writes as 11, 22, 33.
    const auto rgb = [](uint32_t v) { return ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16); };
    uint32_t all = 0xFFFFFFFFu;
    int x = 0;
#if defined(__x86_64__)
    // x is passed by reference, so each loop goes on where the one before stopped. The second
    // result must be ANDed in with &=, or the pixels of the first loop would be lost from the
    // white test.
    if (hasAvx2())
        all = packRgbWordsShuffled8(in, out, count, x);
    if (hasSsse3())
        all &= packRgbWordsShuffled(in, out, count, x);
#endif
    // The word stores below give R, G, B order only on a little-endian machine; elsewhere the byte
    // loop does the whole run.
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 4 <= count; x += 4) {
            uint32_t w[4];
            std::memcpy(w, in + 4 * x, sizeof w);
            all &= w[0] & w[1] & w[2] & w[3];
            const uint32_t a = rgb(w[0]), b = rgb(w[1]), c = rgb(w[2]), d = rgb(w[3]);
            // Four 3-byte pixels fill three words: the first holds all of a and the R of b, the
            // second G and B of b with R and G of c, the third the B of c and all of d.
            const uint32_t packed0 = a | b << 24, packed1 = b >> 8 | c << 16, packed2 = c >> 16 | d << 8;
            std::memcpy(out + 3 * x, &packed0, 4);
            std::memcpy(out + 3 * x + 4, &packed1, 4);
            std::memcpy(out + 3 * x + 8, &packed2, 4);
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

// `count` pixels of native words 0xFFRRGGBB into R, G and B planes;
// answers the AND of the words.
uint32_t splitRgbWords(const uint8_t *__restrict in, uint8_t *__restrict r, uint8_t *__restrict g, uint8_t *__restrict b,
                       int count, CoderPath path)
{
    uint32_t all = 0xFFFFFFFFu;
    int x = 0;
#if defined(__x86_64__)
    // Other paths take the scalar loop for the whole run, with the same bytes and the same answer.
    if (path == CoderPath::Fastest && hasSsse3())
        all = splitRgbWordsShuffled(in, r, g, b, count, x);
#else
    (void)path;
#endif
    for (; x < count; ++x) {
        uint32_t w;
        std::memcpy(&w, in + 4 * x, 4);
        all &= w;
        r[x] = uint8_t(w >> 16);
        g[x] = uint8_t(w >> 8);
        b[x] = uint8_t(w);
    }
    return all;
}

} // namespace

// Maps a point (x, y) to (h - y, x), so width and height change places. With h = 100, a rectangle
// at (10, 20) of 30 by 40 becomes one at (40, 10) of 40 by 30.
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
    // A turned row is a column of the band read from the bottom up: it starts in the last band row
    // and steps back by one row's bytes. row must then be below the band's width, not its height.
    return {band.row(band.height() - 1) + pixel * row, -std::ptrdiff_t(band.bytesPerRow())};
}

void ImageRectSpans::build(const CGRect *rects, unsigned count, CGRect contentRect, int width, int firstRow, int rows,
                           bool turned)
{
    m_spans.clear();
    // Row i owns the spans from m_rowStart[i] up to m_rowStart[i + 1], hence one entry more than
    // rows. Filling it with zeros before the early return leaves each row an empty range.
    m_rowStart.assign(size_t(std::max(rows, 0)) + 1, 0);
    if (!rects || count == 0 || rows <= 0)
        return;

    m_boxes.clear();
    const float h = std::floor(contentRect.size.height);
    // Turns y upside down, to h - y. Transforming the whole rectangle keeps its origin at the
    // smaller coordinates, which the box below relies on.
    const CGAffineTransform flip = CGAffineTransformMake(1, 0, 0, -1, 0, h);
    const int lastRow = firstRow + rows;
    for (unsigned i = 0; i < count; ++i) {
        CGRect f = CGRectApplyAffineTransform(rects[i], flip);
        if (turned)
            f = turnedRect(f, contentRect);
        // Both edges are rounded up and the end is exclusive, so 2.3 to 5.0 covers columns 3 and
        // 4. Rectangles that share an edge therefore neither overlap nor leave a gap.
        const Box b = {ceilClamped(f.origin.x, 0, width), ceilClamped(f.origin.x + f.size.width, 0, width),
                       ceilClamped(f.origin.y, firstRow, lastRow), ceilClamped(f.origin.y + f.size.height, firstRow, lastRow)};
        if (b.x0 < b.x1 && b.y0 < b.y1)
            m_boxes.push_back(b);
    }

    for (int i = 0; i < rows; ++i) {
        const int row = firstRow + i;
        m_scratch.clear();
        for (const Box &b : m_boxes)
            if (row >= b.y0 && row < b.y1)
                m_scratch.push_back({b.x0, b.x1});
        // The merge below looks only at the last span, which is enough only when the spans come in
        // order of their begin.
        std::sort(m_scratch.begin(), m_scratch.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
        for (const Span &s : m_scratch) {
            // The first test keeps a row from merging into the last span of the row above.
            // Touching spans join as well: 2 to 5 and 5 to 9 become 2 to 9. The max keeps the
            // longer end when one span lies inside another.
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
    // The weights add up to 1, so grey stays in the byte range, and the casts below cut off the
    // fraction. A grey of 100 gives 94, 78, 56. White is toned too, so a toned pixel never comes
    // out white.
    const float grey = 0.299f * float(r) + 0.587f * float(g) + 0.114f * float(b);
    out[0] = uint8_t(grey * 240.0f / 255.0f);
    out[1] = uint8_t(grey * 200.0f / 255.0f);
    out[2] = uint8_t(grey * 145.0f / 255.0f);
}

namespace {

// Walks row y of an RGB band: the columns between the spans go through
// copy(from, to), which answers whether they were all white, the toned
// ones through tone(column, sepia). Answers whether the row came out white
// with nothing toned.
template <class Copy, class Tone>
bool walkRgbRow(const PixelAccess &band, int y, const ImageRectSpans::Span *spans, const ImageRectSpans::Span *spansEnd,
                const Copy &copy, const Tone &tone)
{
    bool white = true, toned = false;
    int x = 0;
    for (const ImageRectSpans::Span *s = spans; s != spansEnd; ++s) {
        // copy stands before && because it must run even when the row is already known not to be
        // white; the other way round, pixels would be left out. The spans must be sorted, apart
        // and within the width, as build leaves them.
        white = copy(x, s->begin) && white;
        for (int c = s->begin; c < s->end; ++c) {
            uint8_t sepia[3];
            sepiaTone(band.red(c, y), band.green(c, y), band.blue(c, y), sepia);
            tone(c, sepia);
        }
        toned = toned || s->end > s->begin;
        x = s->end;
    }
    white = copy(x, band.width()) && white;
    return white && !toned;
}

// The top byte is ignored, so only the colour bits decide. A run without pixels leaves all bits
// set and counts as white.
bool whiteWords(uint32_t all) { return (all & 0xFFFFFFu) == 0xFFFFFFu; }

} // namespace

// out needs three bytes for each pixel of the band's width. Copied and toned pixels both go to
// their own column's place, so the spans do not shift anything.
bool convertRgbRow(const PixelAccess &band, int y, uint8_t *out, const ImageRectSpans::Span *spans,
                   const ImageRectSpans::Span *spansEnd)
{
    const uint8_t *row = band.row(y);
    const auto copy = [&](int from, int to) {
        uint8_t *o = out + 3 * from;
        if (band.format() == PixelFormat::RGB32)
            return whiteWords(packRgbWords(row + 4 * from, o, to - from));
        unsigned all = 255;
        for (int x = from; x < to; ++x, o += 3) {
            const uint8_t r = band.red(x, y), g = band.green(x, y), b = band.blue(x, y);
            all &= unsigned(r & g & b);
            o[0] = r;
            o[1] = g;
            o[2] = b;
        }
        return all == 255;
    };
    const auto tone = [&](int c, const uint8_t sepia[3]) { std::memcpy(out + 3 * c, sepia, 3); };
    return walkRgbRow(band, y, spans, spansEnd, copy, tone);
}

bool convertRgbRowToPlanes(const PixelAccess &band, int y, uint8_t *planes, const ImageRectSpans::Span *spans,
                           const ImageRectSpans::Span *spansEnd, CoderPath path)
{
    const int width = band.width();
    // The three planes lie one after another, each width bytes long, so planes needs three times
    // the width.
    uint8_t *r = planes, *g = planes + width, *b = planes + 2 * size_t(width);
    const uint8_t *row = band.row(y);
    const auto copy = [&](int from, int to) {
        if (band.format() == PixelFormat::RGB32)
            return whiteWords(splitRgbWords(row + 4 * from, r + from, g + from, b + from, to - from, path));
        unsigned all = 255;
        for (int x = from; x < to; ++x) {
            r[x] = band.red(x, y);
            g[x] = band.green(x, y);
            b[x] = band.blue(x, y);
            all &= unsigned(r[x] & g[x] & b[x]);
        }
        return all == 255;
    };
    const auto tone = [&](int c, const uint8_t sepia[3]) {
        r[c] = sepia[0];
        g[c] = sepia[1];
        b[c] = sepia[2];
    };
    return walkRgbRow(band, y, spans, spansEnd, copy, tone);
}

// Judges the band's own pixels without writing any. Sepia spans are not considered, so a white row
// that would be toned still counts as white here.
bool isRgbRowWhite(const PixelAccess &band, int y)
{
    const int width = band.width();
    if (band.format() != PixelFormat::RGB32) {
        unsigned all = 255;
        for (int x = 0; x < width; ++x)
            all &= unsigned(band.red(x, y) & band.green(x, y) & band.blue(x, y));
        return all == 255;
    }
    // The words ANDed over the whole row, without exits: four at a time
    // with the instructions every x86-64 processor has, the rest one by one.
    const uint8_t *row = band.row(y);
    uint32_t all = 0xFFFFFFFFu;
    int x = 0;
#if defined(__x86_64__)
    __m128i words = _mm_set1_epi32(-1);
    for (; x + 4 <= width; x += 4)
        words = _mm_and_si128(words, _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 4 * x)));
    words = _mm_and_si128(words, _mm_shuffle_epi32(words, 0x4E));
    words = _mm_and_si128(words, _mm_shuffle_epi32(words, 0xB1));
    all = uint32_t(_mm_cvtsi128_si32(words));
#endif
    for (; x < width; ++x) {
        uint32_t w;
        std::memcpy(&w, row + 4 * x, 4);
        all &= w;
    }
    return whiteWords(all);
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

// Turns a scale where 255 is white into one where 0 is: 200 becomes 55. A row is white when the OR
// of the inverted bytes is still 0.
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
