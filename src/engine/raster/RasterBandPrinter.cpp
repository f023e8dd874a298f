#include "engine/raster/RasterBandPrinter.h"

#include "engine/job/PrintResult.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tw {

int RasterBandPrinter::printerEndPage()
{
    return sendText(QByteArray("\f"));
}

RasterBandPrinter::Page RasterBandPrinter::pageOf(const oKarunDraw &source) const
{
    const CGRect content = source.contentRect();
    Page page;
    page.width = std::max(0, int(std::floor(content.size.width)));
    page.height = std::max(0, int(std::floor(content.size.height)));
    page.bandRows = mode() == 1 ? 64 : 128;
    return page;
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

int RasterBandPrinter::runBands(oKarunDraw *source, const DrawCallback &callback, const Page &page,
                                uint8_t *bitmap, PixelFormat format, const BandEncoder &encode)
{
    const int rowBytes = page.width * bytesPerPixel(format);
    // One band's share of the page; a page lower than a band is one share.
    const float share = page.height > page.bandRows ? float(page.bandRows) / float(page.height) : 1.0f;
    for (int band = 0; band < page.bandCount(); ++band) {
        setProgress(std::min(1.0f, progress() + share));
        auto context = CGContext::createBitmap(bitmap, page.width, page.bandRows, rowBytes, format);
        if (!context)
            return PrintResult::OutOfMemory;
        drawBand(*context, source, callback, band, page.bandRows, page.height);
        if (int r = encode(context->pixels(), page.pageRows(band), band * page.bandRows))
            return r;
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

const ImageRectSpans &RasterBandPrinter::imageSpans(const oKarunDraw &source, int width, int firstRow, int rows)
{
    m_spans.build(m_imageRects, m_imageRects ? m_imageCount : 0, source.contentRect(), width, firstRow, rows);
    return m_spans;
}

std::unique_ptr<uint8_t[]> RasterBandPrinter::allocate(size_t bytes, bool zeroed)
{
    bytes = std::max<size_t>(bytes, 1);
    return std::unique_ptr<uint8_t[]>(zeroed ? new (std::nothrow) uint8_t[bytes]() : new (std::nothrow) uint8_t[bytes]);
}

} // namespace tw
