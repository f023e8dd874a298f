#include "engine/encoders/postscript/PrinterPostscript.h"

#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"
#include "platform/core/CpuFeatures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tw {

namespace {

constexpr int kBandRows = 64;
constexpr double kPointsPerDot = 72.0 / 300.0;

// The image rectangles flipped to rows counted from the top of the drawn
// page (`height` rows), tested with the 1-based column and row of a pixel.
class SepiaMask {
public:
    SepiaMask() = default;
    SepiaMask(const oKarunDraw &source, int width, int height) : m_width(width)
    {
        const CGAffineTransform flip = CGAffineTransformMake(1, 0, 0, -1, 0, float(height));
        for (unsigned i = 0; i < source.drawImageCount(); ++i)
            m_rects.push_back(CGRectApplyAffineTransform(source.drawImageRectArray()[i], flip));
    }
    bool empty() const { return m_rects.empty(); }

    // Per pixel of the page row (0 the top row) into mask (width bytes): 1
    // inside an image rectangle. Reads nothing but the rectangles taken at
    // the start, so that every lane can ask at once.
    void row(int pageRow, uint8_t *mask) const
    {
        std::fill_n(mask, m_width, 0);
        const float y = float(pageRow + 1);
        for (const CGRect &r : m_rects) {
            if (!(y >= r.origin.y && y < r.origin.y + r.size.height))
                continue;
            const int x0 = std::max(0, int(std::floor(r.origin.x)) - 2);
            const int x1 = std::min(m_width, int(std::ceil(r.origin.x + r.size.width)) + 1);
            for (int x = x0; x < x1; ++x)
                if (CGRectContainsPoint(r, CGPointMake(float(x + 1), y)))
                    mask[x] = 1;
        }
    }

private:
    int m_width = 0;
    std::vector<CGRect> m_rects;
};

constexpr int kAscii85Columns = 80;

// The five base-85 characters of a group, most significant first: the
// group split at 85^2 first, so that the two halves' divisions do not wait
// on each other.
inline void base85Digits(uint32_t v, uint8_t digits[5])
{
    constexpr uint32_t k85Squared = 85 * 85;
    const uint32_t high = v / k85Squared, low = v % k85Squared;
    const uint32_t top = high / k85Squared, middle = high % k85Squared;
    digits[0] = uint8_t('!' + top);
    digits[1] = uint8_t('!' + middle / 85);
    digits[2] = uint8_t('!' + middle % 85);
    digits[3] = uint8_t('!' + low / 85);
    digits[4] = uint8_t('!' + low % 85);
}

// The ASCII85 characters as they are written: a line feed after every 80.
struct Ascii85Out {
    uint8_t *o;
    int column = 0;

    void put(uint8_t c)
    {
        *o++ = c;
        if (++column == kAscii85Columns) {
            *o++ = '\n';
            column = 0;
        }
    }
    // A group of four bytes, most significant first: "z" when zero, else its
    // five digits.
    void group(uint32_t v)
    {
        if (v == 0) {
            put('z');
            return;
        }
        uint8_t digits[5];
        base85Digits(v, digits);
        if (column + 5 < kAscii85Columns) {
            std::memcpy(o, digits, 5);
            o += 5;
            column += 5;
            return;
        }
        for (uint8_t c : digits)
            put(c);
    }
    // The 80 characters of sixteen groups, none of them "z": the line feed
    // goes where the column reaches 80, and the column ends where it began.
    void line(const uint8_t *chars)
    {
        const int first = kAscii85Columns - column;
        std::memcpy(o, chars, size_t(first));
        o[first] = '\n';
        std::memcpy(o + first + 1, chars + first, size_t(column));
        o += kAscii85Columns + 1;
    }
};

inline uint32_t bigEndian32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    return v;
}

#if defined(__x86_64__)
// Eight quotients by 85^2 of 32-bit words: the 64-bit product with
// ceil(2^44 / 7225), which is exact for every 32-bit word.
__attribute__((target("avx2"))) inline __m256i dividedBy7225(__m256i x)
{
    const __m256i magic = _mm256_set1_epi32(int(2434904643u));
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(x, magic), 44);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), magic), 44);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// The 40 characters of eight groups (none zero) into out, as base85Digits
// gives them: the group split at 85^2 twice, then both halves below 85^2
// split at 85 in 16-bit lanes ((x 12337) >> 20 is x / 85 there).
__attribute__((target("avx2"))) void base85Eight(__m256i v, uint8_t *out)
{
    const __m256i k7225 = _mm256_set1_epi32(7225);
    const __m256i high = dividedBy7225(v), top = dividedBy7225(high);
    const __m256i low = _mm256_sub_epi32(v, _mm256_mullo_epi32(high, k7225));
    const __m256i middle = _mm256_sub_epi32(high, _mm256_mullo_epi32(top, k7225));
    const __m256i halves = _mm256_or_si256(low, _mm256_slli_epi32(middle, 16));
    const __m256i quotients = _mm256_srli_epi16(_mm256_mulhi_epu16(halves, _mm256_set1_epi16(12337)), 4);
    const __m256i remainders = _mm256_sub_epi16(halves, _mm256_mullo_epi16(quotients, _mm256_set1_epi16(85)));
    // Per group, digits 3, 4, 1, 2 in its four bytes; digit 0 is top's low byte.
    const __m256i digits = _mm256_or_si256(quotients, _mm256_slli_epi16(remainders, 8));
    // Per half (four groups): characters 0 .. 15, then 16 .. 19.
    const __m256i topAt = _mm256_setr_epi8(0, -128, -128, -128, -128, 4, -128, -128, -128, -128, 8, -128, -128, -128, -128, 12, 0,
                                           -128, -128, -128, -128, 4, -128, -128, -128, -128, 8, -128, -128, -128, -128, 12);
    const __m256i digitsAt = _mm256_setr_epi8(-128, 2, 3, 0, 1, -128, 6, 7, 4, 5, -128, 10, 11, 8, 9, -128, -128, 2, 3, 0, 1,
                                              -128, 6, 7, 4, 5, -128, 10, 11, 8, 9, -128);
    const __m256i restAt =
        _mm256_setr_epi8(14, 15, 12, 13, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 14, 15, 12, 13,
                         -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m256i bang = _mm256_set1_epi8('!');
    const __m256i head =
        _mm256_add_epi8(_mm256_or_si256(_mm256_shuffle_epi8(top, topAt), _mm256_shuffle_epi8(digits, digitsAt)), bang);
    const __m256i rest = _mm256_add_epi8(_mm256_shuffle_epi8(digits, restAt), bang);
    const uint32_t rest0 = uint32_t(_mm256_extract_epi32(rest, 0)), rest1 = uint32_t(_mm256_extract_epi32(rest, 4));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(head));
    std::memcpy(out + 16, &rest0, 4);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 20), _mm256_extracti128_si256(head, 1));
    std::memcpy(out + 36, &rest1, 4);
}

// Eight 32-bit words of in, most significant byte first.
__attribute__((target("avx2"))) inline __m256i bigEndianWords(const uint8_t *in)
{
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10,
                                           9, 8, 15, 14, 13, 12);
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in)), order);
}

// The whole 64-byte blocks of in, a line's sixteen groups each; a block
// with a zero group goes group by group. Answers the bytes taken.
__attribute__((target("avx2"))) size_t ascii85Blocks(const uint8_t *in, size_t length, Ascii85Out &out)
{
    alignas(32) uint8_t chars[kAscii85Columns];
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        const __m256i a = bigEndianWords(in + i), b = bigEndianWords(in + i + 32);
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi32(a, zero), _mm256_cmpeq_epi32(b, zero)))) {
            for (size_t k = 0; k < 64; k += 4)
                out.group(bigEndian32(in + i + k));
            continue;
        }
        if (out.column == 0) {
            base85Eight(a, out.o);
            base85Eight(b, out.o + 40);
            out.o[kAscii85Columns] = '\n';
            out.o += kAscii85Columns + 1;
        } else {
            base85Eight(a, chars);
            base85Eight(b, chars + 40);
            out.line(chars);
        }
    }
    return i;
}

#endif

inline uint64_t load64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Per byte of a word, its high bit set when the byte is zero, without
// carries from one byte to the next.
inline uint64_t zeroBytes(uint64_t x)
{
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((x & low7) + low7) | x | low7);
}

// Bytes at [i, i + 128) equal to in[i], stopping at the end.
size_t repeatAt(const uint8_t *in, size_t length, size_t i)
{
    const size_t limit = std::min(length, i + 128);
    const uint64_t same = 0x0101010101010101ull * in[i];
    size_t j = i + 1;
    while (j + 8 <= limit && load64(in + j) == same)
        j += 8;
    while (j < limit && in[j] == in[i])
        ++j;
    return j - i;
}

#if defined(__x86_64__)
// Moves k to the first of three equal bytes in a row before limit, 32
// starts a step, or to limit when there is none, and answers true; answers
// false with k before limit where fewer than 34 bytes are left.
__attribute__((target("avx2"))) bool tripleStart(const uint8_t *in, size_t length, size_t limit, size_t &k)
{
    for (; k < limit && k + 34 <= length; k += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + k + 1));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + k + 2));
        uint32_t triples = uint32_t(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, b), _mm256_cmpeq_epi8(b, c))));
        if (limit - k < 32)
            triples &= (1u << (limit - k)) - 1;
        if (triples) {
            k += size_t(std::countr_zero(triples));
            return true;
        }
    }
    if (k < limit)
        return false;
    k = limit;
    return true;
}
#endif

// The end of the literal bytes starting at `start` (which begins no run):
// the first k of three equal bytes in a row, at most 128 bytes on.
size_t literalEnd(const uint8_t *in, size_t length, size_t start)
{
    const size_t limit = std::min(length, start + 128);
    size_t k = start + 1;
#if defined(__x86_64__)
    if (hasAvx2() && tripleStart(in, length, limit, k))
        return k;
#endif
    // Eight neighbour tests a word: byte b of the difference is zero when
    // in[k + b] equals in[k + b + 1]; two such bytes in a row start three equal
    // bytes. A word finds starts k .. k + 6, so the next word starts 7 on.
    for (; k + 7 <= limit && k + 9 <= length; k += 7) {
        const uint64_t pairs = zeroBytes(load64(in + k) ^ load64(in + k + 1));
        const uint64_t triples = std::endian::native == std::endian::little ? pairs & (pairs >> 8) : pairs & (pairs << 8);
        if (triples) {
            const int b =
                std::endian::native == std::endian::little ? std::countr_zero(triples) / 8 : std::countl_zero(triples) / 8;
            return k + size_t(b);
        }
    }
    for (; k < limit; ++k)
        if (k + 2 < length && in[k] == in[k + 1] && in[k] == in[k + 2])
            break;
    return k;
}

// RunLengthDecode form of the bytes: a repeat of two or more bytes as one
// pair, literal bytes up to the next three equal bytes; with Write false
// only the size is counted.
template <bool Write> size_t encodeRuns(const uint8_t *in, size_t length, uint8_t *out)
{
    size_t n = 0;
    size_t i = 0;
    while (i < length) {
        const size_t run = repeatAt(in, length, i);
        if (run >= 2) {
            if constexpr (Write) {
                out[n] = uint8_t(257 - run);
                out[n + 1] = in[i];
            }
            n += 2;
            i += run;
            continue;
        }
        const size_t end = literalEnd(in, length, i);
        const size_t count = end - i;
        if constexpr (Write) {
            out[n] = uint8_t(count - 1);
            std::memcpy(out + n + 1, in + i, count);
        }
        n += 1 + count;
        i = end;
    }
    if constexpr (Write)
        out[n] = 128;
    return n + 1;
}

// Copies the band's pixels into bytes (grey, or red, green, blue); with
// sepia, pixels inside the image rectangles are toned (mask: a row's worth
// of the lane's own bytes). Answers whether the copy is all white.
bool copyBand(const PixelAccess &pixels, uint8_t *out, bool color, const SepiaMask *sepia, uint8_t *mask, int firstPageRow)
{
    bool white = true;
    const int w = pixels.width();
    for (int y = 0; y < pixels.height(); ++y, out += size_t(w) * (color ? 3 : 1)) {
        if (!color) {
            white = copyGreyRow(pixels, y, out) && white;
            continue;
        }
        white = convertRgbRow(pixels, y, out, nullptr, nullptr) && white;
        if (!sepia)
            continue;
        sepia->row(firstPageRow + y, mask);
        for (int x = 0; x < w; ++x) {
            if (!mask[x])
                continue;
            uint8_t *o = out + 3 * x;
            const double grey = 0.299 * o[0] + 0.587 * o[1] + 0.114 * o[2];
            o[0] = uint8_t(int(grey * 240 / 255));
            o[1] = uint8_t(int(grey * 200 / 255));
            o[2] = uint8_t(int(grey * 145 / 255));
            white = false;
        }
    }
    return white;
}

} // namespace

PrinterPostscript::Paper PrinterPostscript::paperForCode(unsigned code)
{
    switch (code) {
    case 1:
        return {"Letter", 612, 792};
    case 2:
        return {"A3", 842, 1190};
    case 3:
        return {"A5", 420, 595};
    case 4:
        return {"B4", 729, 1032};
    case 5:
        return {"B5", 516, 729};
    case 6:
        return {"Half Letter", 396, 612};
    case 7:
        return {"Legal", 612, 1008};
    default:
        return {"A4", 595, 842};
    }
}

int PrinterPostscript::printerBeginJob()
{
    const Paper paper = paperForCode(paperCode());
    float w = paper.width, h = paper.height;
    if (orientation() == 1)
        std::swap(w, h);
    const char *lines[] = {
        "%!PS-Adobe-3.0\n",
        "%%BeginSetup\n",
        "%%BeginFeature: *Duplex DuplexNoTumble\n",
        duplex() ? "<< /Duplex true\n" : "<< /Duplex false\n",
        "/Tumble false\n",
        ">> setpagedevice\n",
        "%%EndFeature\n",
    };
    for (const char *line : lines)
        if (int r = sendText(QByteArray(line)))
            return r;
    setPaperSize(CGSizeMake(w, h));
    const QByteArray rest[] = {
        cformat("%%%%BeginFeature: *PageSize %s\n", paper.name),
        cformat("2 dict dup /PageSize [%f %f] put dup /ImagingBBox null put setpagedevice\n", double(w), double(h)),
        QByteArray("%%EndFeature\n"),
        QByteArray("%%EndSetup\n"),
    };
    for (const QByteArray &line : rest)
        if (int r = sendText(line))
            return r;
    return 0;
}

int PrinterPostscript::printerEndPage() { return sendText(QByteArray("showpage\n")); }

int PrinterPostscript::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    return color() ? printerSendImageColor(source, callback) : printerSendImageMono(source, callback);
}

int PrinterPostscript::printerSendImageMono(oKarunDraw *source, const DrawCallback &callback)
{
    return sendImage(source, callback, false);
}

int PrinterPostscript::printerSendImageColor(oKarunDraw *source, const DrawCallback &callback)
{
    return sendImage(source, callback, true);
}

bool PrinterPostscript::reserveBandBuffers(int lanes, size_t bandBytes, int width)
{
    if (m_bandBuffers.size() < size_t(lanes))
        m_bandBuffers.resize(size_t(lanes));
    for (BandBuffers &lane : m_bandBuffers) {
        if (lane.capacity >= bandBytes && lane.maskCapacity >= size_t(width))
            continue;
        lane = BandBuffers();
        lane.copy = allocate(bandBytes, false);
        lane.rle = allocate(runLengthWorstCase(bandBytes), false);
        lane.text = allocate(ascii85WorstCase(bandBytes), false);
        lane.mask = allocate(size_t(width), false);
        if (!lane.copy || !lane.rle || !lane.text || !lane.mask) {
            lane = BandBuffers();
            return false;
        }
        lane.capacity = bandBytes;
        lane.maskCapacity = size_t(width);
    }
    return true;
}

void PrinterPostscript::BandBuffers::code(size_t length)
{
    // Run-length coded into a buffer of the worst case's size, sent raw when that is not shorter.
    const size_t coded = runLengthEncode(copy.get(), length, rle.get());
    runLength = coded < length;
    textLength = ascii85Encode(runLength ? rle.get() : copy.get(), runLength ? coded : length, text.get());
}

int PrinterPostscript::sendImage(oKarunDraw *source, const DrawCallback &callback, bool color)
{
    const CGRect content = source->contentRect();
    // A turned page is drawn with its sides exchanged and printed a quarter
    // turn clockwise into the content's place: its left edge at the top.
    const bool turned = source->isRotate();
    BandGeometry page = bandGeometry(*source, kBandRows, color ? PixelFormat::RGB32 : PixelFormat::Gray8);
    if (turned)
        std::swap(page.width, page.height);
    page.whiteBelowPage = true; // every band goes out whole, 64 rows
    page.skipsWhiteBands = true;
    const int width = page.width;
    const size_t bandBytes = size_t(width) * (color ? 3 : 1) * kBandRows;
    BandSteps steps;
    // Each band is copied and coded on its lane, into the lane's buffers.
    steps.lanes = bandLanes();
    if (!reserveBandBuffers(steps.lanes, bandBytes, width))
        return PrintResult::OutOfMemory;

    const float x = fixedMargins() ? 60 : content.origin.x;
    const float y = fixedMargins() ? 60 : content.origin.y;
    const double left = x * kPointsPerDot, bottom = paperSize().height - (y + content.size.height) * kPointsPerDot;
    const QByteArray setup[] = {
        QByteArray(color ? "/DeviceRGB setcolorspace\n" : "/DeviceGray setcolorspace\n"),
        turned ? cformat("%f %f translate\n-90 rotate\n", left, bottom + content.size.height * kPointsPerDot)
               : cformat("%f %f translate\n", left, bottom),
        cformat("%f %f scale\n", width * kPointsPerDot, kBandRows * kPointsPerDot),
    };
    for (const QByteArray &line : setup)
        if (int r = sendText(line))
            return r;

    // The image rectangles of each band as they stand once it is drawn: the
    // page source places them while it draws. The loop draws the bands in
    // page order, once each.
    std::vector<SepiaMask> sepia(color && Printer::sepia() ? size_t(page.bandCount()) : 0);
    size_t drawn = 0;
    const DrawCallback draw = sepia.empty() ? callback : DrawCallback([&](CGContext &c) {
        if (callback)
            callback(c);
        if (drawn < sepia.size())
            sepia[drawn++] = SepiaMask(*source, width, page.height);
    });

    steps.convert = [&](const Band &band) {
        BandBuffers &lane = m_bandBuffers[size_t(band.lane)];
        const size_t k = size_t(band.first / kBandRows);
        const SepiaMask *mask = k < sepia.size() && !sepia[k].empty() ? &sepia[k] : nullptr;
        if (copyBand(band.pixels, lane.copy.get(), color, mask, lane.mask.get(), band.first))
            return true;
        lane.code(bandBytes);
        return false;
    };
    steps.emit = [&](const Band &band) {
        return sendBandImage(m_bandBuffers[size_t(band.lane)], width, page.height - band.first, color);
    };
    steps.finish = [&](const Band &) { return sendText(QByteArray("\n")); };
    return runBands(source, draw, page, steps);
}

int PrinterPostscript::sendBandImage(const BandBuffers &band, int width, int rowsLeft, bool color)
{
    const QByteArray parts[] = {
        QByteArray("<<\n /ImageType 1\n"),
        cformat(" /Width %d /Height %d\n", width, kBandRows),
        QByteArray(color ? " /BitsPerComponent 8\n /Decode [0 1 0 1 0 1]\n" : " /BitsPerComponent 8\n /Decode [0 1]\n"),
        cformat(" /ImageMatrix [%d 0 0 -%d 0 %d]\n", width, kBandRows, rowsLeft),
        QByteArray(band.runLength ? "/DataSource currentfile /ASCII85Decode filter /RunLengthDecode filter\n"
                                  : "/DataSource currentfile /ASCII85Decode filter\n"),
        QByteArray(">>\nimage\n"),
    };
    for (const QByteArray &part : parts)
        if (int r = sendText(part))
            return r;
    if (int r = sendBytes(band.text.get(), band.textLength))
        return r;
    return sendText(QByteArray("~>\n"));
}

size_t PrinterPostscript::hexAsciiencode(const uint8_t *in, uint8_t *out, size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = uint8_t(digits[in[i] >> 4]);
        out[2 * i + 1] = uint8_t(digits[in[i] & 15]);
    }
    return 2 * length;
}

size_t PrinterPostscript::runLengthEncode(const uint8_t *in, size_t length, uint8_t *out)
{
    return out ? encodeRuns<true>(in, length, out) : encodeRuns<false>(in, length, nullptr);
}

size_t PrinterPostscript::ascii85WorstCase(size_t length)
{
    const size_t chars = (length + 3) / 4 * 5;
    return chars + chars / 80 + 2;
}

size_t PrinterPostscript::ascii85Encode(const uint8_t *in, size_t length, uint8_t *out)
{
    Ascii85Out text{out};
    size_t i = 0;
#if defined(__x86_64__)
    if (hasAvx2())
        i = ascii85Blocks(in, length, text);
#endif
    for (; i + 4 <= length; i += 4)
        text.group(bigEndian32(in + i));
    const size_t tail = length - i;
    if (tail > 0) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < tail ? in[i + k] : 0);
        uint8_t digits[5];
        base85Digits(v, digits);
        for (size_t k = 0; k <= tail; ++k)
            text.put(digits[k]);
    }
    return size_t(text.o - out);
}

} // namespace tw
