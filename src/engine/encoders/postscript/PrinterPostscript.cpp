#include "engine/encoders/postscript/PrinterPostscript.h"

#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace tw {

namespace {

constexpr int kBandRows = 64;
constexpr double kPointsPerDot = 72.0 / 300.0;

// The image rectangles flipped to rows counted from the top of the page,
// tested with the 1-based column and row of a pixel.
class SepiaMask {
public:
    SepiaMask(const oKarunDraw &source, int width)
        : m_width(width), m_mask(size_t(width))
    {
        const CGRect content = source.contentRect();
        const float h = std::floor(content.size.height);
        const CGAffineTransform flip = CGAffineTransformMake(1, 0, 0, -1, 0, h);
        for (unsigned i = 0; i < source.drawImageCount(); ++i)
            m_rects.push_back(CGRectApplyAffineTransform(source.drawImageRectArray()[i], flip));
    }
    bool empty() const { return m_rects.empty(); }

    // Per pixel of the page row (0 the top row): inside an image rectangle.
    const std::vector<uint8_t> &row(int pageRow)
    {
        std::fill(m_mask.begin(), m_mask.end(), 0);
        const float y = float(pageRow + 1);
        for (const CGRect &r : m_rects) {
            if (!(y >= r.origin.y && y < r.origin.y + r.size.height))
                continue;
            const int x0 = std::max(0, int(std::floor(r.origin.x)) - 2);
            const int x1 = std::min(m_width, int(std::ceil(r.origin.x + r.size.width)) + 1);
            for (int x = x0; x < x1; ++x)
                if (CGRectContainsPoint(r, CGPointMake(float(x + 1), y)))
                    m_mask[size_t(x)] = 1;
        }
        return m_mask;
    }

private:
    int m_width;
    std::vector<CGRect> m_rects;
    std::vector<uint8_t> m_mask;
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

// The end of the literal bytes starting at `start` (which begins no run):
// the first k of three equal bytes in a row, at most 128 bytes on.
size_t literalEnd(const uint8_t *in, size_t length, size_t start)
{
    const size_t limit = std::min(length, start + 128);
    size_t k = start + 1;
    // Eight neighbour tests a word: byte b of the difference is zero when
    // in[k + b] equals in[k + b + 1]; two such bytes in a row start three equal
    // bytes. A word finds starts k .. k + 6, so the next word starts 7 on.
    for (; k + 7 <= limit && k + 9 <= length; k += 7) {
        const uint64_t pairs = zeroBytes(load64(in + k) ^ load64(in + k + 1));
        const uint64_t triples =
            std::endian::native == std::endian::little ? pairs & (pairs >> 8) : pairs & (pairs << 8);
        if (triples) {
            const int b = std::endian::native == std::endian::little ? std::countr_zero(triples) / 8
                                                                      : std::countl_zero(triples) / 8;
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
template <bool Write>
size_t encodeRuns(const uint8_t *in, size_t length, uint8_t *out)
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
// sepia, pixels inside the image rectangles are toned. Answers whether the
// copy is all white.
bool copyBand(const PixelAccess &pixels, uint8_t *out, bool color, SepiaMask *sepia, int firstPageRow)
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
        const std::vector<uint8_t> &mask = sepia->row(firstPageRow + y);
        for (int x = 0; x < w; ++x) {
            if (!mask[size_t(x)])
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
    case 1: return {"Letter", 612, 792};
    case 2: return {"A3", 842, 1190};
    case 3: return {"A5", 420, 595};
    case 4: return {"B4", 729, 1032};
    case 5: return {"B5", 516, 729};
    case 6: return {"Half Letter", 396, 612};
    case 7: return {"Legal", 612, 1008};
    default: return {"A4", 595, 842};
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

int PrinterPostscript::printerEndPage()
{
    return sendText(QByteArray("showpage\n"));
}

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

int PrinterPostscript::sendImage(oKarunDraw *source, const DrawCallback &callback, bool color)
{
    const CGRect content = source->contentRect();
    BandGeometry page = bandGeometry(*source, kBandRows, color ? PixelFormat::RGB32 : PixelFormat::Gray8);
    page.whiteBelowPage = true;   // every band goes out whole, 64 rows
    page.skipsWhiteBands = true;
    const int width = page.width;
    const size_t bandBytes = size_t(width) * (color ? 3 : 1) * kBandRows;
    auto copy = allocate(bandBytes + 100, false);
    auto rle = allocate(runLengthWorstCase(bandBytes), false);
    auto text = allocate(ascii85WorstCase(bandBytes), false);
    if (!copy || !rle || !text)
        return PrintResult::OutOfMemory;

    const float x = tidewrenMode() == 1 ? 60 : content.origin.x;
    const float y = tidewrenMode() == 1 ? 60 : content.origin.y;
    const QByteArray setup[] = {
        QByteArray(color ? "/DeviceRGB setcolorspace\n" : "/DeviceGray setcolorspace\n"),
        cformat("%f %f translate\n", x * kPointsPerDot,
                paperSize().height - (y + content.size.height) * kPointsPerDot),
        cformat("%f %f scale\n", width * kPointsPerDot, kBandRows * kPointsPerDot),
    };
    for (const QByteArray &line : setup)
        if (int r = sendText(line))
            return r;

    std::unique_ptr<SepiaMask> sepia;
    if (color && efect() == 1 && source->drawImageCount() > 0 && source->drawImageRectArray())
        sepia = std::make_unique<SepiaMask>(*source, width);

    BandSteps steps;
    steps.convert = [&](const Band &band) {
        return copyBand(band.pixels, copy.get(), color, sepia.get(), band.first);
    };
    steps.emit = [&](const Band &band) {
        const int rowsLeft = int(content.size.height) - band.first;
        return sendBandImage(copy.get(), bandBytes, width, rowsLeft, color, rle.get(), text.get());
    };
    steps.finish = [&](const Band &) { return sendText(QByteArray("\n")); };
    return runBands(source, callback, page, steps);
}

int PrinterPostscript::sendBandImage(const uint8_t *band, size_t length, int width, int rowsLeft, bool color,
                                     uint8_t *rle, uint8_t *text)
{
    // Run-length coded into a buffer of the worst case's size, sent raw when that is not shorter.
    const size_t coded = runLengthEncode(band, length, rle);
    const bool useRunLength = coded < length;
    const uint8_t *data = useRunLength ? rle : band;
    const size_t dataLength = useRunLength ? coded : length;
    const size_t textLength = ascii85Encode(data, dataLength, text);

    const QByteArray parts[] = {
        QByteArray("<<\n /ImageType 1\n"),
        cformat(" /Width %d /Height %d\n", width, kBandRows),
        QByteArray(color ? " /BitsPerComponent 8\n /Decode [0 1 0 1 0 1]\n" : " /BitsPerComponent 8\n /Decode [0 1]\n"),
        cformat(" /ImageMatrix [%d 0 0 -%d 0 %d]\n", width, kBandRows, rowsLeft),
        QByteArray(useRunLength ? "/DataSource currentfile /ASCII85Decode filter /RunLengthDecode filter\n"
                                : "/DataSource currentfile /ASCII85Decode filter\n"),
        QByteArray(">>\nimage\n"),
    };
    for (const QByteArray &part : parts)
        if (int r = sendText(part))
            return r;
    if (int r = sendBytes(text, textLength))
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
    uint8_t *o = out;
    int column = 0;
    auto put = [&](uint8_t c) {
        *o++ = c;
        if (++column == kAscii85Columns) {
            *o++ = '\n';
            column = 0;
        }
    };
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        uint32_t v;
        std::memcpy(&v, in + i, 4);
        if constexpr (std::endian::native == std::endian::little)
            v = __builtin_bswap32(v);
        if (v == 0) {
            put('z');
            continue;
        }
        uint8_t digits[5];
        base85Digits(v, digits);
        if (column + 5 < kAscii85Columns) {
            std::memcpy(o, digits, 5);
            o += 5;
            column += 5;
        } else {
            for (uint8_t c : digits)
                put(c);
        }
    }
    const size_t tail = length - i;
    if (tail > 0) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < tail ? in[i + k] : 0);
        uint8_t digits[5];
        base85Digits(v, digits);
        for (size_t k = 0; k <= tail; ++k)
            put(digits[k]);
    }
    return size_t(o - out);
}

} // namespace tw
