#include "engine/encoders/escpr/PrinterEscpr.h"

#include "engine/raster/BandConversion.h"
#include "engine/job/PrintResult.h"
#include "engine/encoders/escpr/EscprHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace tw {

namespace {

// The printer the last probe reported.
EscprPrinter g_foundPrinter;

int printerFound(EscprPrinter printer)
{
    g_foundPrinter = printer;
    return 0;
}

const char *textOrNull(const QByteArray &text) { return text.isNull() ? nullptr : text.constData(); }

// How the pixels of a band become the printer's RGB: grey when colour is
// off; with colour and the sepia effect, sepia inside the page's image
// rectangles and unchanged outside. The grey level is the truncated
// 0.299 R + 0.587 G + 0.114 B, in exact integer arithmetic (so that white
// and every grey stay themselves), and the sepia tone is taken from it.
class ColourRule {
public:
    ColourRule(bool color, bool sepia, const CGRect *rects, unsigned count, CGRect content)
        : m_color(color), m_sepia(color && sepia && rects && count > 0), m_rects(rects), m_count(count),
          m_content(content)
    {
    }

    // The image-rectangle spans of page rows firstRow .. firstRow + rows - 1.
    void prepare(int width, int firstRow, int rows)
    {
        m_firstRow = firstRow;
        if (m_sepia)
            m_spans.build(m_rects, m_count, m_content, width, firstRow, rows);
    }

    // The pixel at page column x and row y (from the top) into out.
    void convert(uint8_t r, uint8_t g, uint8_t b, int x, int y, uint8_t *out) const
    {
        const int grey = (299 * r + 587 * g + 114 * b) / 1000;
        if (!m_color) {
            out[0] = out[1] = out[2] = uint8_t(grey);
        } else if (m_sepia && inImage(x, y)) {
            out[0] = uint8_t(grey * 240 / 255);
            out[1] = uint8_t(grey * 200 / 255);
            out[2] = uint8_t(grey * 145 / 255);
        } else {
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }

private:
    bool inImage(int x, int y) const
    {
        const int i = y - m_firstRow;
        return std::any_of(m_spans.begin(i), m_spans.end(i),
                           [x](const ImageRectSpans::Span &s) { return x >= s.begin && x < s.end; });
    }

    bool m_color, m_sepia;
    const CGRect *m_rects;
    unsigned m_count;
    CGRect m_content;
    int m_firstRow = 0;
    ImageRectSpans m_spans;
};

// One band's geometry: horizontal bands of page rows, or vertical strips of
// page columns turned a quarter turn (the strip's bottom row gives each
// printed row's first pixel).
struct BandLayout {
    bool strips;
    int pageWidth, pageHeight, bandSize;
    int drawWidth() const { return strips ? bandSize : pageWidth; }
    int drawHeight() const { return strips ? pageHeight : bandSize; }
    int rowPixels() const { return strips ? pageHeight : pageWidth; }
    int extent() const { return strips ? pageWidth : pageHeight; }
};

void convertBand(const BandLayout &l, const PixelAccess &px, ColourRule &rule, int band, int rows, uint8_t *out)
{
    const int first = band * l.bandSize;
    if (!l.strips) {
        rule.prepare(l.pageWidth, first, rows);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < l.pageWidth; ++x)
                rule.convert(px.red(x, y), px.green(x, y), px.blue(x, y), x, first + y,
                             out + (std::size_t(y) * l.pageWidth + x) * 3);
        return;
    }
    rule.prepare(l.pageWidth, 0, l.pageHeight);
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < l.pageHeight; ++j) {
            const int y = l.pageHeight - 1 - j;
            rule.convert(px.red(r, y), px.green(r, y), px.blue(r, y), first + r, y,
                         out + (std::size_t(r) * l.pageHeight + j) * 3);
        }
}

// A library code as a job result: a refused band or page fails the job.
int pageResult(int code) { return code < 0 ? PrintResult::CommunicationError : 0; }

} // namespace

PrinterEscpr::PrinterEscpr(Sender *sender) : Printer(sender)
{
    setupEscpr();
    escprSetCancel(false);
}

PrinterEscpr::~PrinterEscpr()
{
    escprRelease();
}

int PrinterEscpr::setupEscpr()
{
    const EscprSystemOperations system = escprHostSystemOperations(printerFound);
    const EscprPortOperations port = escprHostPortOperations();
    return escprInitialise(EscprModeLpr, &system, &port);
}

int PrinterEscpr::setupPrinter()
{
    EscprProbe probe;
    probe.protocol = 2;
    probe.probeMode = EscprProtocolLpr;
    probe.timeoutMs = 10000;
    std::snprintf(probe.address, sizeof probe.address, "%s", sender() ? sender()->printerAddress().constData() : "");
    g_foundPrinter = EscprPrinter();
    const int found = escprFindPrinter(&probe);
    if (found != 0)
        return found;
    return escprSelectPrinter(&g_foundPrinter);
}

uint32_t PrinterEscpr::comvertPaperCode(unsigned paperCode)
{
    static const uint32_t kSizes[] = {0, 1, 62, 0, 0, 0, 0, 0, 15, 28, 10, 16, 12, 0, 35};
    return paperCode < std::size(kSizes) ? kSizes[paperCode] : 0;
}

EscprJobAttributes PrinterEscpr::jobAttributes() const
{
    EscprJobAttributes a;
    a.version = 2;
    a.colourPlane = EscprPlaneRGB;
    a.paperSize = comvertPaperCode(paperCode());
    a.mediaType = uint32_t(media());
    a.printLayout = uint32_t(layout());
    a.printQuality = quality() == 2 ? 4 : uint32_t(quality() + 1);
    a.paperSource = 0;
    if (layout() == 0)
        a.topMargin = a.leftMargin = a.bottomMargin = a.rightMargin = 72;
    return a;
}

int PrinterEscpr::printerBeginJob()
{
    Sender *s = sender();
    if (!s || escprSetPortSettings(s->port(), textOrNull(s->queueName()), textOrNull(s->rp())) != 0)
        return PrintResult::CommunicationError;
    const int probe = setupPrinter();
    if (probe == EscprError::PrinterNotFound)
        return PrintResult::Unreachable;
    if (probe != 0)
        return PrintResult::CommunicationError;
    const EscprJobAttributes attributes = jobAttributes();
    return escprStartJob(&attributes) == 0 ? 0 : PrintResult::CommunicationError;
}

int PrinterEscpr::printerBeginPage() { return pageResult(escprStartPage()); }

int PrinterEscpr::printerEndPage() { return pageResult(escprEndPage(false)); }

int PrinterEscpr::printerEndJob() { return pageResult(escprEndJob()); }

void PrinterEscpr::setCancel() { escprSetCancel(true); }

int PrinterEscpr::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    const CGRect content = source->contentRect();
    m_isRotate = source->isRotate();
    const int width = int(std::floor(content.size.width));
    const int height = int(std::floor(content.size.height));
    const int bandSize = height < 2700 ? 256 : mode() == 1 ? 64 : 128;
    const BandLayout l{orientation() != 0 || m_isRotate, std::max(width, 0), std::max(height, 0), bandSize};
    ColourRule rule(color(), efect() == 1, source->drawImageRectArray(), source->drawImageCount(), content);

    const std::size_t drawBytes = std::size_t(l.drawWidth()) * l.drawHeight() * 4;
    const std::size_t outBytes = std::size_t(l.rowPixels()) * bandSize * 3;
    std::unique_ptr<uint8_t[]> drawing(new (std::nothrow) uint8_t[std::max<std::size_t>(drawBytes, 1)]);
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[std::max<std::size_t>(outBytes, 1)]);
    if (!drawing || !output)
        return PrintResult::OutOfMemory;
    std::fill_n(output.get(), outBytes, uint8_t(255));

    setProgress(0.0f);
    if (printCancel())
        return PrintResult::Cancelled;
    if (width <= 0 || height <= 0) {
        setProgress(1.0f);
        return 0;
    }
    const int extent = l.extent();
    for (int band = 0; band * bandSize < extent; ++band) {
        setProgress(std::min(1.0f, progress() + float(bandSize) / float(extent)));
        auto context = CGContext::createBitmap(drawing.get(), l.drawWidth(), l.drawHeight(), l.drawWidth() * 4,
                                               PixelFormat::RGB32);
        if (!context)
            return PrintResult::OutOfMemory;
        if (l.strips) {
            // The strip's columns of the whole page height.
            context->translateCTM(float(-band * bandSize), 0);
            drawBand(*context, source, callback, 0, height, height);
        } else {
            drawBand(*context, source, callback, band, bandSize, height);
        }
        const int rows = std::min(bandSize, extent - band * bandSize);
        convertBand(l, context->pixels(), rule, band, rows, output.get());
        context.reset();
        if (printCancel())
            return PrintResult::Cancelled;
        uint32_t count = uint32_t(rows);
        if (escprPrintBand(output.get(), uint32_t(l.rowPixels()), &count) < 0)
            return printCancel() ? PrintResult::Cancelled : PrintResult::CommunicationError;
    }
    setProgress(1.0f);
    return 0;
}

} // namespace tw
