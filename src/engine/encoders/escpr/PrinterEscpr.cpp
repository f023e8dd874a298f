#include "engine/encoders/escpr/PrinterEscpr.h"
#include "engine/job/EngineLogging.h"

#include "engine/job/PrintResult.h"
#include "engine/encoders/escpr/EscprHost.h"
#include "platform/core/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// exactGrey of eight RGB32 pixels a step, each grey three times into out;
// x / 1000 is ((x >> 3) 33555) >> 22 for every sum up to 255 000. Answers
// the pixels done: the rest, fewer than eleven, are left to the caller.
__attribute__((target("avx2"))) int greyPixels(const uint8_t *row, int width, uint8_t *out)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    const __m256i blueRed = _mm256_set1_epi32(299 << 16 | 114); // pixel bytes B, G, R, A
    const __m256i green = _mm256_set1_epi32(587);
    const __m256i magic = _mm256_set1_epi32(33555);
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -128, -128, -128, -128, 0, 0, 0, 4, 4, 4, 8, 8,
                                            8, 12, 12, 12, -128, -128, -128, -128);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    int x = 0;
    for (; x + 11 <= width; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + 4 * x));
        const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(v, lowBytes), blueRed),
                                             _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(v, 8), lowBytes), green));
        const __m256i grey = _mm256_srli_epi32(_mm256_mulhi_epu16(_mm256_srli_epi32(sum, 3), magic), 6);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(grey, spread), join);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 3 * x), bytes);
    }
    return x;
}
#endif

// How the pixels of a band become the printer's RGB: grey when colour is
// off; with colour and the sepia effect, sepia inside the page's image
// rectangles (spans of the band's rows, or of the page's rows for a strip)
// and unchanged outside. The grey level is the truncated 0.299 R + 0.587 G +
// 0.114 B, in exact integer arithmetic (so that white and every grey stay
// themselves), and the sepia tone is taken from it.
class ColourRule {
public:
    using Span = ImageRectSpans::Span;

    ColourRule(bool color, bool sepia) : m_color(color), m_sepia(color && sepia) {}

    bool tonesImages() const { return m_sepia; }

    // The pixel at page column x into out; spans: those of its page row, or
    // none when nothing is toned.
    void convert(uint8_t r, uint8_t g, uint8_t b, int x, const Span *spans, const Span *spansEnd, uint8_t *out) const
    {
        const int grey = exactGrey(r, g, b);
        if (!m_color) {
            out[0] = out[1] = out[2] = uint8_t(grey);
        } else if (std::any_of(spans, spansEnd, [x](const Span &s) { return x >= s.begin && x < s.end; })) {
            toneSepia(grey, out);
        } else {
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }

    // Band row `bandRow` of an upright band into out: the row's words packed
    // or turned grey a row at a time, then the pixels inside the spans toned.
    void convertRow(const PixelAccess &band, int bandRow, const Span *spans, const Span *spansEnd, uint8_t *out) const
    {
        if (!m_color) {
            greyRow(band.row(bandRow), band.width(), out);
            return;
        }
        convertRgbRow(band, bandRow, out, nullptr, nullptr);
        for (const Span *s = spans; s != spansEnd; ++s)
            for (uint8_t *o = out + 3 * s->begin; o != out + 3 * s->end; o += 3)
                toneSepia(exactGrey(o[0], o[1], o[2]), o);
    }

private:
    static void toneSepia(int grey, uint8_t *out)
    {
        out[0] = uint8_t(grey * 240 / 255);
        out[1] = uint8_t(grey * 200 / 255);
        out[2] = uint8_t(grey * 145 / 255);
    }
    static void greyRow(const uint8_t *row, int width, uint8_t *out)
    {
        int x = 0;
#if defined(__x86_64__)
        if (hasAvx2())
            x = greyPixels(row, width, out);
#endif
        for (out += 3 * x; x < width; ++x, out += 3) {
            const uint32_t rgb = PixelAccess::rgbAt(row + 4 * x);
            out[0] = out[1] = out[2] = uint8_t(exactGrey(int(rgb >> 16), int((rgb >> 8) & 255), int(rgb & 255)));
        }
    }

    bool m_color, m_sepia;
};

// The band's printed rows as the library's RGB rows: an upright band's a
// row at a time; a quarter-turned strip's pixel by pixel, each pixel toned by
// the spans of its page row. spans: of the band's rows (a strip: of the
// page's rows), null when nothing is toned.
void convertBand(const RasterBandPrinter::Band &band, const ColourRule &rule, const ImageRectSpans *spans, uint8_t *out)
{
    const int width = band.printedWidth();
    for (int r = 0; r < band.rows; ++r) {
        uint8_t *o = out + std::size_t(r) * std::size_t(width) * 3;
        if (!band.turned) {
            rule.convertRow(band.pixels, r, spans ? spans->begin(r) : nullptr, spans ? spans->end(r) : nullptr, o);
            continue;
        }
        const PixelRun run = band.printedRow(r);
        const uint8_t *p = run.first;
        for (int j = 0; j < width; ++j, p += run.step, o += 3) {
            const uint32_t rgb = PixelAccess::rgbAt(p);
            const int y = band.pageRow(r, j);
            rule.convert(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), band.pageColumn(r, j),
                         spans ? spans->begin(y) : nullptr, spans ? spans->end(y) : nullptr, o);
        }
    }
}

// A library code as a job result: a refused band or page fails the job.
int pageResult(int code) { return code < 0 ? PrintResult::CommunicationError : 0; }

} // namespace

PrinterEscpr::PrinterEscpr(Sender *sender) : RasterBandPrinter(sender), m_setupResult(setupEscpr())
{
    if (m_setupResult == 0)
        escprSetCancel(false);
}

PrinterEscpr::~PrinterEscpr()
{
    // A library this adapter could not initialise may belong to another.
    if (m_setupResult == 0)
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
    a.printQuality = quality() == QualityHigh ? 4 : uint32_t(quality() + 1);
    a.paperSource = 0;
    if (layout() == LayoutMargins)
        a.topMargin = a.leftMargin = a.bottomMargin = a.rightMargin = 72;
    return a;
}

int PrinterEscpr::printerBeginJob()
{
    if (m_setupResult != 0) {
        qCWarning(lcEngine, "The ink-jet library could not be initialised (error %d)", m_setupResult);
        return m_setupResult == EscprError::Memory ? PrintResult::OutOfMemory : PrintResult::CommunicationError;
    }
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

const ImageRectSpans *PrinterEscpr::sepiaSpans(const oKarunDraw &source, const Band &band, int pageWidth, int pageHeight)
{
    if (!band.turned)
        return &imageSpans(source, band, pageWidth);
    // A strip tones each pixel by its page row: the spans of every page row.
    Band page = band;
    page.turned = false;
    page.first = 0;
    page.rows = pageHeight;
    return &imageSpans(source, page, pageWidth);
}

int PrinterEscpr::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    takeImageRects(*source);
    BandGeometry page = turningGeometry(*source, 0, PixelFormat::RGB32);
    page.bandSize = page.height < 2700 ? 256 : bandRows();
    if (page.width <= 0 || page.height <= 0) {
        setProgress(1.0f);
        return 0;
    }
    const ColourRule rule(color(), sepia());
    const int rowPixels = page.strips ? page.height : page.width;
    BandSteps steps;
    steps.lanes = std::max(1, m_lanes);
    // Each lane's band as the library's RGB rows (laneOutput), then coded
    // into the lane's coded band; the calling thread sends the coded bands.
    if (!reserveLaneOutputs(steps.lanes, std::size_t(rowPixels) * std::size_t(page.bandSize) * 3))
        return PrintResult::OutOfMemory;
    m_codedBands.resize(std::max(m_codedBands.size(), std::size_t(steps.lanes)));
    std::vector<int> codeResults(std::size_t(steps.lanes), 0);
    EscprRowCoding coding;
    const auto failure = [this](int code) {
        if (code == EscprError::Memory)
            return int(PrintResult::OutOfMemory);
        return printCancel() ? int(PrintResult::Cancelled) : int(PrintResult::CommunicationError);
    };
    steps.begin = [&] {
        const int r = escprRowCoding(&coding);
        return r < 0 ? failure(r) : 0;
    };
    steps.convert = [&](const Band &band) {
        uint8_t *rows = laneOutput(band.lane);
        convertBand(band, rule, rule.tonesImages() ? sepiaSpans(*source, band, page.width, page.height) : nullptr, rows);
        codeResults[std::size_t(band.lane)] =
            escprCodeBand(&coding, rows, uint32_t(rowPixels), uint32_t(band.rows), &m_codedBands[std::size_t(band.lane)]);
        return false;
    };
    steps.emit = [&](const Band &band) {
        int r = codeResults[std::size_t(band.lane)];
        uint32_t count = 0;
        if (r == 0)
            r = escprSendCodedBand(&m_codedBands[std::size_t(band.lane)], &count);
        return r < 0 ? failure(r) : 0;
    };
    return runBands(source, callback, page, steps);
}

} // namespace tw
