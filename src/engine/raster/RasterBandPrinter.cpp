#include "engine/raster/RasterBandPrinter.h"

#include "engine/job/PrintResult.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace tw {

int RasterBandPrinter::printerEndPage()
{
    return sendText(QByteArray("\f"));
}

int RasterBandPrinter::BandGeometry::bandCount() const
{
    if (bandSize <= 0)
        return 0;
    if (endsWithEmptyBand)
        return extent() / bandSize + 1;
    return (extent() + bandSize - 1) / bandSize;
}

int RasterBandPrinter::BandGeometry::rowsOf(int band) const
{
    return std::clamp(extent() - band * bandSize, 0, bandSize);
}

RasterBandPrinter::BandGeometry RasterBandPrinter::bandGeometry(const oKarunDraw &source, int bandSize,
                                                                PixelFormat format)
{
    const CGRect content = source.contentRect();
    BandGeometry g;
    g.width = std::max(0, int(std::floor(content.size.width)));
    g.height = std::max(0, int(std::floor(content.size.height)));
    g.bandSize = bandSize;
    g.format = format;
    return g;
}

RasterBandPrinter::BandGeometry RasterBandPrinter::pclLipsGeometry(const oKarunDraw &source,
                                                                   PixelFormat format) const
{
    BandGeometry g = bandGeometry(source, mode() == 1 ? 64 : 128, format);
    g.endsWithEmptyBand = true;
    g.skipsWhiteBands = true;
    return g;
}

RasterJobSettings RasterBandPrinter::jobSettings() const
{
    RasterJobSettings s;
    s.resolution = resolution();
    s.paperCode = paperCode();
    s.orientation = orientation();
    s.duplex = duplex();
    s.color = color();
    return s;
}

int RasterBandPrinter::runBands(oKarunDraw *source, const DrawCallback &callback, const BandGeometry &g,
                                const BandSteps &steps)
{
    const int rowBytes = g.drawWidth() * bytesPerPixel(g.format);
    const size_t bitmapBytes = size_t(rowBytes) * size_t(std::max(g.drawHeight(), 0));
    auto bitmap = allocate(bitmapBytes, true);
    if (!bitmap)
        return PrintResult::OutOfMemory;
    setProgress(0.0f);
    if (printCancel())
        return PrintResult::Cancelled;
    if (steps.begin) {
        if (int r = steps.begin())
            return r;
    }
    // One band's share of the page; a page within one band is one share.
    const float share = g.extent() > g.bandSize ? float(g.bandSize) / float(g.extent()) : 1.0f;
    for (int band = 0; band < g.bandCount(); ++band) {
        setProgress(std::min(1.0f, progress() + share));
        auto context = CGContext::createBitmap(bitmap.get(), g.drawWidth(), g.drawHeight(), rowBytes, g.format);
        if (!context)
            return PrintResult::OutOfMemory;
        const int rows = g.rowsOf(band);
        if (g.whiteBelowPage && rows < g.bandSize)
            std::memset(bitmap.get(), 255, bitmapBytes);
        if (g.strips) {
            // The strip's columns of the whole page height.
            context->translateCTM(float(-band * g.bandSize), 0);
            drawBand(*context, source, callback, 0, g.height, g.height);
        } else {
            drawBand(*context, source, callback, band, g.bandSize, g.height);
        }
        const Band b{context->pixels(), band, band * g.bandSize, rows, g.strips};
        const bool white = steps.convert(b);
        if (printCancel())
            return PrintResult::Cancelled;
        if (!(white && g.skipsWhiteBands)) {
            if (int r = steps.emit(b))
                return r;
        }
        if (steps.finish) {
            if (int r = steps.finish(b))
                return r;
        }
    }
    setProgress(1.0f);
    return 0;
}

void RasterBandPrinter::takeImageRects(const oKarunDraw &source)
{
    m_imageCount = source.drawImageCount();
    m_imageRects = source.drawImageRectArray();
}

void RasterBandPrinter::refreshImageRects(const oKarunDraw &source)
{
    if (source.drawImageCount() != m_imageCount)
        takeImageRects(source);
}

const ImageRectSpans &RasterBandPrinter::imageSpans(const oKarunDraw &source, int width, int firstRow, int rows,
                                                    bool turned)
{
    m_spans.build(m_imageRects, m_imageRects ? m_imageCount : 0, source.contentRect(), width, firstRow, rows, turned);
    return m_spans;
}

bool RasterBandPrinter::packRgbBand(const oKarunDraw &source, const Band &band, int width, int bandRows, bool sepia,
                                    uint8_t *out)
{
    const size_t rowBytes = 3 * size_t(width);
    if (band.rows < bandRows)
        std::memset(out + size_t(band.rows) * rowBytes, 255, size_t(bandRows - band.rows) * rowBytes);
    refreshImageRects(source);
    const ImageRectSpans *spans = sepia ? &imageSpans(source, width, band.first, band.rows) : nullptr;
    bool white = true;
    for (int i = 0; i < band.rows; ++i) {
        uint8_t *row = out + size_t(i) * rowBytes;
        const bool rowWhite = spans ? convertRgbRow(band.pixels, i, row, spans->begin(i), spans->end(i))
                                    : convertRgbRow(band.pixels, i, row, nullptr, nullptr);
        white = white && rowWhite;
    }
    return white;
}

bool RasterBandPrinter::packGreyBand(const Band &band, int width, int bandRows, bool ink, uint8_t *out)
{
    const size_t rowBytes = size_t(width);
    if (band.rows < bandRows)
        std::memset(out + size_t(band.rows) * rowBytes, ink ? 0 : 255, size_t(bandRows - band.rows) * rowBytes);
    bool white = true;
    for (int i = 0; i < band.rows; ++i) {
        uint8_t *row = out + size_t(i) * rowBytes;
        const bool rowWhite = ink ? invertGreyRow(band.pixels, i, row) : copyGreyRow(band.pixels, i, row);
        white = white && rowWhite;
    }
    return white;
}

std::unique_ptr<uint8_t[]> RasterBandPrinter::allocate(size_t bytes, bool zeroed)
{
    bytes = std::max<size_t>(bytes, 1);
    return std::unique_ptr<uint8_t[]>(zeroed ? new (std::nothrow) uint8_t[bytes]() : new (std::nothrow) uint8_t[bytes]);
}

} // namespace tw
