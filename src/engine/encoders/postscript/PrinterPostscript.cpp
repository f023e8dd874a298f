#include "engine/encoders/postscript/PrinterPostscript.h"

#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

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

// Copies the band's pixels into bytes (grey, or red, green, blue); with
// sepia, pixels inside the image rectangles are toned. Answers whether the
// copy is all white.
bool copyBand(const PixelAccess &pixels, uint8_t *out, bool color, SepiaMask *sepia, int firstPageRow)
{
    bool white = true;
    const int w = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        const std::vector<uint8_t> *mask = sepia ? &sepia->row(firstPageRow + y) : nullptr;
        if (!color) {
            const uint8_t *row = pixels.row(y);
            std::memcpy(out, row, size_t(w));
            if (white)
                for (int x = 0; x < w && white; ++x)
                    white = row[x] == 255;
            out += w;
            continue;
        }
        for (int x = 0; x < w; ++x) {
            int r = pixels.red(x, y), g = pixels.green(x, y), b = pixels.blue(x, y);
            if (mask && (*mask)[size_t(x)]) {
                const double grey = 0.299 * r + 0.587 * g + 0.114 * b;
                r = int(grey * 240 / 255);
                g = int(grey * 200 / 255);
                b = int(grey * 145 / 255);
                white = false;
            } else if (white) {
                white = (r & g & b) == 255;
            }
            *out++ = uint8_t(r);
            *out++ = uint8_t(g);
            *out++ = uint8_t(b);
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
    const bool useRunLength = runLengthEncode(band, length, nullptr) < length;
    const uint8_t *data = band;
    size_t dataLength = length;
    if (useRunLength) {
        dataLength = runLengthEncode(band, length, rle);
        data = rle;
    }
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
    size_t n = 0;
    size_t i = 0;
    auto runAt = [&](size_t at) {
        size_t j = at + 1;
        while (j < length && j - at < 128 && in[j] == in[at])
            ++j;
        return j - at;
    };
    while (i < length) {
        const size_t run = runAt(i);
        if (run >= 2) {
            if (out) {
                out[n] = uint8_t(257 - run);
                out[n + 1] = in[i];
            }
            n += 2;
            i += run;
            continue;
        }
        // Literal bytes up to the next run of three or more.
        const size_t start = i;
        while (i < length && i - start < 128) {
            if (i + 2 < length && in[i] == in[i + 1] && in[i] == in[i + 2])
                break;
            ++i;
        }
        const size_t count = i - start;
        if (out) {
            out[n] = uint8_t(count - 1);
            std::memcpy(out + n + 1, in + start, count);
        }
        n += 1 + count;
    }
    if (out)
        out[n] = 128;
    return n + 1;
}

size_t PrinterPostscript::ascii85WorstCase(size_t length)
{
    const size_t chars = (length + 3) / 4 * 5;
    return chars + chars / 80 + 2;
}

size_t PrinterPostscript::ascii85Encode(const uint8_t *in, size_t length, uint8_t *out)
{
    size_t n = 0;
    int column = 0;
    auto put = [&](uint8_t c) {
        out[n++] = c;
        if (++column == 80) {
            out[n++] = '\n';
            column = 0;
        }
    };
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const uint32_t v = uint32_t(in[i]) << 24 | uint32_t(in[i + 1]) << 16 | uint32_t(in[i + 2]) << 8 | in[i + 3];
        if (v == 0) {
            put('z');
            continue;
        }
        char digits[5];
        uint32_t rest = v;
        for (int d = 4; d >= 0; --d) {
            digits[d] = char('!' + rest % 85);
            rest /= 85;
        }
        for (char c : digits)
            put(uint8_t(c));
    }
    const size_t tail = length - i;
    if (tail > 0) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < tail ? in[i + k] : 0);
        char digits[5];
        for (int d = 4; d >= 0; --d) {
            digits[d] = char('!' + v % 85);
            v /= 85;
        }
        for (size_t k = 0; k <= tail; ++k)
            put(uint8_t(digits[k]));
    }
    return n;
}

} // namespace tw
