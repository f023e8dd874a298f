#include "engine/raster/RasterBandPrinter.h"

#include "engine/job/PrintResult.h"
#include "engine/raster/LaneWorkers.h"
#include "platform/graphics/GreyConversion.h"
#include "platform/graphics/PixelMemory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace tw {

int RasterBandPrinter::printerEndPage() { return sendText(QByteArray("\f")); }

int RasterBandPrinter::BandGeometry::bandCount() const
{
    if (bandSize <= 0)
        return 0;
    if (endsWithEmptyBand)
        return extent() / bandSize + 1;
    return (extent() + bandSize - 1) / bandSize;
}

int RasterBandPrinter::BandGeometry::rowsOf(int band) const { return std::clamp(extent() - band * bandSize, 0, bandSize); }

RasterBandPrinter::BandGeometry RasterBandPrinter::bandGeometry(const oKarunDraw &source, int bandSize, PixelFormat format)
{
    const CGRect content = source.contentRect();
    BandGeometry g;
    g.width = std::max(0, int(std::floor(content.size.width)));
    g.height = std::max(0, int(std::floor(content.size.height)));
    g.bandSize = bandSize;
    g.format = format;
    return g;
}

RasterBandPrinter::BandGeometry RasterBandPrinter::turningGeometry(oKarunDraw &source, int bandSize, PixelFormat format) const
{
    BandGeometry g = bandGeometry(source, bandSize, format);
    g.sidesExchanged = source.isRotate();
    g.strips = orientation() != 0 || g.sidesExchanged;
    if (g.sidesExchanged)
        std::swap(g.width, g.height);
    return g;
}

CGRect RasterBandPrinter::drawnContent(const oKarunDraw &source) const
{
    CGRect content = source.contentRect();
    if (m_isRotate)
        std::swap(content.size.width, content.size.height);
    return content;
}

RasterBandPrinter::BandGeometry RasterBandPrinter::pclLipsGeometry(const oKarunDraw &source, PixelFormat format) const
{
    BandGeometry g = bandGeometry(source, bandRows(), format);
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

// One buffer for each lane, all in one block kept from page to page. The
// block is fresh from the kernel, so it reads as zeros until written: a lane
// that is never used costs nothing, and one used first needs no clearing.
struct RasterBandPrinter::LaneBlock {
    // The outputs are sized for a band's worst case, of which most bands
    // use a part: in small pages. The bitmaps are drawn whole: in huge pages.
    explicit LaneBlock(bool smallPages = false) : smallPages(smallPages) {}
    bool smallPages;
    PixelMemory bytes;
    size_t stride = 0; // from one lane's buffer to the next
    int lanes = 0;
    size_t size = 0; // this page's bytes a lane

    // False when the memory is not there; `fresh` tells whether the block was made anew.
    bool reserve(int count, size_t perLane, bool *fresh = nullptr)
    {
        const size_t needed = (std::max<size_t>(perLane, 1) + 63) / 64 * 64; // lanes a cache line apart
        const bool grow = count > lanes || needed > stride;
        if (grow) {
            bytes.reset();
            stride = std::max(stride, needed);
            lanes = std::max(lanes, count);
            bytes =
                smallPages ? allocateZeroedSmallPages(stride * size_t(lanes)) : allocateZeroedPixelMemory(stride * size_t(lanes));
            if (!bytes) {
                stride = 0;
                lanes = 0;
                return false;
            }
        }
        if (fresh)
            *fresh = grow;
        size = perLane;
        return true;
    }
    uint8_t *lane(int i) const { return bytes.get() + size_t(i) * stride; }
};

// A band in hand: its bitmap (in the printer's block of them), the context
// drawing into it, the drawn band, whether convert found it white, and the
// image rectangles as they stood when it was drawn. A grey band is drawn in
// RGB32 (Qt's fast path) and made grey once drawn.
struct RasterBandPrinter::Lane {
    uint8_t *bitmap = nullptr; // the band as its convert step reads it
    size_t bitmapBytes = 0;
    uint8_t *drawn = nullptr; // a grey band's RGB32 drawing; null for the other formats
    size_t drawnBytes = 0;
    std::unique_ptr<CGContext> context;
    Band band{PixelAccess(nullptr, 0, 0, 0, PixelFormat::Gray8), 0, 0, 0};
    bool white = false;
    std::vector<CGRect> rects;
    CGRect contentRect = CGRectZero;
    ImageRectSpans spans;
    bool drawnOn = false; // its drawing bitmap has been written since it was fresh
    bool inHand = false; // holds a band of this page not yet emitted
    bool used = false; // has held a band of this page
    double convertSeconds = 0; // its last band's convert step took

    // Black, as the first band of a page starts.
    void clear();
    uint8_t *target() const { return drawn ? drawn : bitmap; }
    size_t targetBytes() const { return drawn ? drawnBytes : bitmapBytes; }
};

RasterBandPrinter::RasterBandPrinter(Sender *sender)
    : Printer(sender), m_bitmaps(std::make_unique<LaneBlock>()), m_drawings(std::make_unique<LaneBlock>()),
      m_outputs(std::make_unique<LaneBlock>(true))
{
}

RasterBandPrinter::~RasterBandPrinter() = default;

int RasterBandPrinter::bandLanes() { return LaneWorkers::freeLanes(); }

bool RasterBandPrinter::reserveLaneOutputs(int lanes, size_t bytes) { return m_outputs->reserve(lanes, bytes); }

uint8_t *RasterBandPrinter::laneOutput(int lane) const { return m_outputs->lane(lane); }

bool RasterBandPrinter::reserveLanes(int lanes, const BandGeometry &g, bool packsGrey)
{
    const bool grey = g.format == PixelFormat::Gray8;
    const size_t pixels = size_t(g.drawWidth()) * size_t(std::max(g.drawHeight(), 0));
    // A band whose grey goes straight into the output has no grey bitmap.
    const size_t bitmapBytes = grey && packsGrey ? 0 : pixels * size_t(bytesPerPixel(g.format));
    bool freshBitmaps = false, freshDrawings = false;
    if (!m_bitmaps->reserve(lanes, bitmapBytes, &freshBitmaps) ||
        (grey && !m_drawings->reserve(lanes, 4 * pixels, &freshDrawings)))
        return false;
    while (int(m_lanes.size()) < lanes)
        m_lanes.push_back(std::make_shared<Lane>());
    for (int i = 0; i < lanes; ++i) {
        Lane &lane = *m_lanes[size_t(i)];
        lane.bitmap = m_bitmaps->lane(i);
        lane.bitmapBytes = m_bitmaps->size;
        lane.drawn = grey ? m_drawings->lane(i) : nullptr;
        lane.drawnBytes = grey ? m_drawings->size : 0;
        // A grey band's bitmap is written whole from its drawing: only the drawing matters.
        if (grey ? freshDrawings : freshBitmaps)
            lane.drawnOn = false;
        lane.inHand = false;
        lane.used = false;
    }
    return true;
}

void RasterBandPrinter::Lane::clear()
{
    // Black; a grey band is read from R, G and B only, whatever the unused byte holds.
    if (drawnOn)
        std::memset(target(), 0, targetBytes());
}

int RasterBandPrinter::drawLane(Lane &lane, int index, oKarunDraw *source, const DrawCallback &callback, const BandGeometry &g,
                                const BandSteps &steps, int band, const Lane *before)
{
    const bool grey = g.format == PixelFormat::Gray8;
    uint8_t *target = lane.target();
    const size_t targetBytes = lane.targetBytes();
    if (grey)
        lane.context = CGContext::createGreyBitmap(target, g.drawWidth(), g.drawHeight(), 4 * g.drawWidth());
    else
        lane.context =
            CGContext::createBitmap(target, g.drawWidth(), g.drawHeight(), g.drawWidth() * bytesPerPixel(g.format), g.format);
    if (!lane.context)
        return PrintResult::OutOfMemory;
    // A lane's first band of the page starts on a black bitmap; clearing it
    // here rather than all lanes before the first band lets the lanes
    // already drawn convert meanwhile.
    if (!lane.used)
        lane.clear();
    lane.used = true;
    lane.drawnOn = true;
    const int rows = g.rowsOf(band);
    if (g.whiteEveryBand || (g.whiteBelowPage && rows < g.bandSize))
        std::memset(target, 255, targetBytes);
    else if (rows < g.bandSize && before && before != &lane) // what one bitmap would hold
        std::memcpy(target, before->target(), targetBytes);
    CGContext &context = *lane.context;
    if (steps.place)
        steps.place(context);
    if (g.strips) {
        // The strip's columns of the whole page height.
        context.translateCTM(float(-band * g.bandSize), 0);
        Printer::drawBand(context, source, callback, 0, g.height, g.height);
    } else {
        Printer::drawBand(context, source, callback, band, g.bandSize, g.height);
    }
    if (m_laneSnapshots) {
        refreshImageRects(*source);
        lane.rects.assign(m_imageRects, m_imageRects ? m_imageRects + m_imageCount : m_imageRects);
        lane.contentRect = drawnContent(*source);
    }
    const PixelAccess pixels(lane.bitmapBytes ? lane.bitmap : nullptr, g.drawWidth(), g.drawHeight(),
                             g.drawWidth() * bytesPerPixel(g.format), g.format);
    lane.band = Band{pixels, band, band * g.bandSize, rows, g.strips, index};
    return 0;
}

void RasterBandPrinter::convertLane(Lane &lane, const BandSteps &steps)
{
    lane.band.drawn = lane.drawn && steps.packsGrey ? lane.drawn : nullptr;
    if (lane.drawn && !steps.packsGrey) {
        const PixelAccess &grey = lane.band.pixels;
        for (int y = 0; y < grey.height(); ++y)
            greyFromRgb32(lane.drawn + 4 * size_t(y) * size_t(grey.width()), grey.width(),
                          lane.bitmap + size_t(y) * size_t(grey.bytesPerRow()));
    }
    lane.white = steps.convert(lane.band);
}

int RasterBandPrinter::emitLane(const Lane &lane, const BandGeometry &g, const BandSteps &steps)
{
    if (!(lane.white && g.skipsWhiteBands)) {
        if (int r = steps.emit(lane.band))
            return r;
    }
    return steps.finish ? steps.finish(lane.band) : 0;
}

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How many bands to keep in hand: enough for the converting to keep up with
// the drawing (a band's converting time over its drawing time, and the band
// being drawn), measured as the page goes. Each lane more costs a bitmap and
// an output whose first touch the kernel must fill, and a thread.
class LanePace {
public:
    explicit LanePace(int lanes) : m_lanes(lanes) {}
    void drew(double seconds) { m_draw = mean(m_draw, seconds); }
    void converted(double seconds) { m_convert = mean(m_convert, seconds); }
    int bandsInHand() const
    {
        const int least = std::min(2, m_lanes);
        if (m_draw <= 0 || m_convert <= 0)
            return least;
        return int(std::clamp(std::ceil(m_convert / m_draw) + 1, double(least), double(m_lanes)));
    }

private:
    static double mean(double was, double now) { return was > 0 ? (3 * was + now) / 4 : now; }
    int m_lanes;
    double m_draw = 0, m_convert = 0;
};

} // namespace

int RasterBandPrinter::runBands(oKarunDraw *source, const DrawCallback &callback, const BandGeometry &g, const BandSteps &steps)
{
    const int count = g.bandCount();
    const int lanes = std::clamp(steps.lanes, 1, std::max(1, count));
    if (!reserveLanes(lanes, g, steps.packsGrey))
        return PrintResult::OutOfMemory;
    setProgress(0.0f);
    if (printCancel())
        return PrintResult::Cancelled;
    if (steps.begin) {
        if (int r = steps.begin())
            return r;
    }
    // A thread a core at most: with more lanes, each thread serves several.
    const int threads = std::min(lanes, LaneWorkers::coreLanes());
    if (lanes > 1 &&
        (!m_workers || m_workers->lanes() != lanes || m_workers->threads() != threads ||
         m_workers->bound() != steps.boundWorkers))
        m_workers = std::make_shared<LaneWorkers>(lanes, threads, steps.boundWorkers);
    LaneWorkers *workers = lanes > 1 ? m_workers.get() : nullptr;
    // A failure thrown on the way (memory that ran short, in a band drawn
    // here or converted on a lane) leaves only once every lane's piece, which
    // reads `steps` and its lane, has finished.
    struct LanesFinishFirst {
        LaneWorkers *workers;
        int lanes;
        ~LanesFinishFirst()
        {
            for (int i = 0; workers && std::uncaught_exceptions() > 0 && i < lanes; ++i) {
                try {
                    workers->wait(i);
                } catch (...) { // the first failure is the one that goes on
                }
            }
        }
    } lanesFinishFirst{workers, lanes};
    m_laneSnapshots = lanes > 1;
    m_isRotate = g.sidesExchanged;
    // One band's share of the page; a page within one band is one share.
    const float share = g.extent() > g.bandSize ? float(g.bandSize) / float(g.extent()) : 1.0f;
    // The lanes in hand in page order. A band is drawn on the free lane of
    // the lowest index: when converting keeps up with drawing, the few lanes
    // used keep their buffers warm and the others are never touched.
    std::vector<int> inHand(static_cast<size_t>(lanes));
    int oldest = 0, held = 0, emitted = 0;
    LanePace pace(lanes);
    // Waits for the oldest band in hand to be converted, then sends it.
    const auto emitOldest = [&]() -> int {
        const int index = inHand[size_t(oldest)];
        oldest = (oldest + 1) % lanes;
        --held;
        ++emitted;
        Lane &lane = *m_lanes[size_t(index)];
        if (workers) {
            workers->wait(index);
            pace.converted(lane.convertSeconds);
        }
        const int r = printCancel() ? int(PrintResult::Cancelled) : emitLane(lane, g, steps);
        lane.context.reset();
        lane.inHand = false;
        return r;
    };
    int result = 0;
    const Lane *before = nullptr;
    for (int band = 0; band < count && result == 0; ++band) {
        if (held >= pace.bandsInHand() && (result = emitOldest()))
            break;
        // Bands converted meanwhile go out now, in page order.
        while (workers && held > 0 && workers->finished(inHand[size_t(oldest)])) {
            if ((result = emitOldest()))
                break;
        }
        if (result)
            break;
        // A cancelled page draws nothing more: the bands in hand would not be sent.
        if (printCancel()) {
            result = PrintResult::Cancelled;
            break;
        }
        setProgress(std::min(1.0f, progress() + share));
        int index = 0;
        while (m_lanes[size_t(index)]->inHand)
            ++index;
        Lane &lane = *m_lanes[size_t(index)];
        const auto drawStart = std::chrono::steady_clock::now();
        if ((result = drawLane(lane, index, source, callback, g, steps, band, before)))
            break;
        pace.drew(secondsSince(drawStart));
        lane.inHand = true;
        inHand[size_t((oldest + held++) % lanes)] = index;
        before = &lane;
        if (workers)
            workers->start(index, [&steps, &lane] {
                const auto start = std::chrono::steady_clock::now();
                convertLane(lane, steps);
                lane.convertSeconds = secondsSince(start);
            });
        else
            convertLane(lane, steps);
    }
    while (result == 0 && emitted < count)
        result = emitOldest();
    // The bands in hand finish converting before their lanes are left.
    for (int i = 0; workers && i < lanes; ++i)
        workers->wait(i);
    m_laneSnapshots = false;
    m_isRotate = false;
    for (const auto &lane : m_lanes)
        lane->context.reset();
    if (result == 0)
        setProgress(1.0f);
    return result;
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

const ImageRectSpans &RasterBandPrinter::imageSpans(const oKarunDraw &source, int width, int firstRow, int rows, bool turned)
{
    m_spans.build(m_imageRects, m_imageRects ? m_imageCount : 0, drawnContent(source), width, firstRow, rows, turned);
    return m_spans;
}

const ImageRectSpans &RasterBandPrinter::imageSpans(const oKarunDraw &source, const Band &band, int width)
{
    if (!m_laneSnapshots) {
        refreshImageRects(source);
        return imageSpans(source, width, band.first, band.rows, band.turned);
    }
    Lane &lane = *m_lanes[size_t(band.lane)];
    lane.spans.build(lane.rects.data(), unsigned(lane.rects.size()), lane.contentRect, width, band.first, band.rows, band.turned);
    return lane.spans;
}

bool RasterBandPrinter::packRgbBand(const oKarunDraw &source, const Band &band, int width, int bandRows, bool sepia, uint8_t *out)
{
    const ImageRectSpans *spans = bandSpans(source, band, width, sepia);
    bool white = true;
    for (int i = 0; i < bandRows; ++i) {
        const bool rowWhite = packRgbRow(band, i, width, spans, out + size_t(i) * 3 * size_t(width));
        white = white && rowWhite;
    }
    return white;
}

namespace {

// The spans of row i, none without spans.
std::pair<const ImageRectSpans::Span *, const ImageRectSpans::Span *> rowSpans(const ImageRectSpans *spans, int i)
{
    if (!spans)
        return {nullptr, nullptr};
    return {spans->begin(i), spans->end(i)};
}

// Row i of a band into the 3 x width bytes at `out` by `convert` (a row
// conversion of BandConversion.h), toned inside `spans`; a row below the
// page white.
template <class Convert>
bool rgbBandRow(const RasterBandPrinter::Band &band, int i, int width, const ImageRectSpans *spans, uint8_t *out, Convert convert)
{
    if (i >= band.rows) {
        std::memset(out, 255, 3 * size_t(width));
        return true;
    }
    const auto [first, end] = rowSpans(spans, i);
    return convert(band.pixels, i, out, first, end);
}

} // namespace

bool RasterBandPrinter::packRgbRow(const Band &band, int i, int width, const ImageRectSpans *spans, uint8_t *out)
{
    return rgbBandRow(band, i, width, spans, out, convertRgbRow);
}

bool RasterBandPrinter::splitRgbRow(const Band &band, int i, int width, const ImageRectSpans *spans, uint8_t *planes)
{
    return rgbBandRow(band, i, width, spans, planes,
                      [](const PixelAccess &pixels, int y, uint8_t *out, const ImageRectSpans::Span *first,
                         const ImageRectSpans::Span *end) { return convertRgbRowToPlanes(pixels, y, out, first, end); });
}

bool RasterBandPrinter::isWhiteRgbBand(const Band &band, const ImageRectSpans *spans)
{
    for (int i = 0; i < band.rows; ++i) {
        const auto [first, end] = rowSpans(spans, i);
        if (std::any_of(first, end, [](const ImageRectSpans::Span &s) { return s.end > s.begin; }))
            return false;
        if (!isRgbRowWhite(band.pixels, i))
            return false;
    }
    return true;
}

bool RasterBandPrinter::packGreyBand(const Band &band, int width, int bandRows, bool ink, uint8_t *out)
{
    const size_t rowBytes = size_t(width);
    if (band.rows < bandRows)
        std::memset(out + size_t(band.rows) * rowBytes, ink ? 0 : 255, size_t(bandRows - band.rows) * rowBytes);
    bool white = true;
    const size_t drawnBytes = 4 * size_t(band.pixels.width());
    for (int i = 0; i < band.rows; ++i) {
        uint8_t *row = out + size_t(i) * rowBytes;
        bool rowWhite;
        if (band.drawn)
            rowWhite = greyFromRgb32(band.drawn + size_t(i) * drawnBytes, band.pixels.width(), row, ink);
        else
            rowWhite = ink ? invertGreyRow(band.pixels, i, row) : copyGreyRow(band.pixels, i, row);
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
